// The POSIX side of the end-to-end helpers: temporary folders, the one
// runner of programs (fork and exec, each standard stream captured, on a
// pseudo-terminal or shared), a shell for ulimit, and what the system says
// when a folder is opened as a file.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <stdexcept>

#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "platform/terminal.h"

// Runs child processes with fork and execv and collects what they leave behind. start_program
// passes a RunningProgram to finish_program, and its descriptors carry the output: two nameless
// files, plus the master side of a pseudo-terminal if one is asked for. A test may poll in between
// with wait_for_output, which must not reap the child, because finish_program needs the status.
// ProcessMark finds descendants through the environment they inherit.
const bool IS_POSIX = true;
const char FOLDER_READ_FAILURE[] = "cannot read: Is a directory";
const char FOLDER_CREATE_FAILURE[] = "cannot create: Is a directory";

std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "framepack-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

std::string slurp_descriptor(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    // Rewinding makes each call return the whole text. The offset belongs to the open file and is
    // shared with a forked child; reading on puts it back behind the last byte.
    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

namespace {

int capture_file() {
    char name[] = "/tmp/framepack-capture-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("cannot make a capture file");
    // With the name gone, the file lasts only while a descriptor is open on it, so a test that
    // dies leaves nothing in /tmp.
    unlink(name);
    return fd;
}

}  // namespace

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    RunningProgram run;
    run.out_fd = capture_file();
    run.err_fd = capture_file();
    int terminal_slave = -1;
    if (options.out == Output::terminal || options.err == Output::terminal) {
        struct termios raw {};
        cfmakeraw(&raw);  // no LF to CR LF translation: the test sees the program's own bytes
        if (options.terminal_keys) {
            // cfmakeraw clears these flags, so they must be set after it: ISIG turns the VINTR
            // byte into SIGINT, and ECHO with ECHOCTL shows it as ^C.
            raw.c_lflag |= ISIG | ECHO | ECHOCTL;
            raw.c_cc[VINTR] = 0x03;
        }
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(options.terminal_columns);
        if (openpty(&run.terminal_fd, &terminal_slave, nullptr, &raw, &size) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
    }
    run.pid = fork();
    if (run.pid < 0)
        throw std::runtime_error("cannot fork");
    if (run.pid == 0) {
        // TIOCSCTTY below depends on the new session: a process has to be a session leader without
        // a controlling terminal to take one.
        if (terminal_slave >= 0)
            setsid();
        if (terminal_slave >= 0 && options.terminal_keys)
            ioctl(terminal_slave, TIOCSCTTY, 0);
        // Opened before chdir, so a relative stdin_file is looked up from the test's folder,
        // whereas execv looks up a relative program from cwd. Exit codes 125, 126 and 127 tell
        // apart a failed input, folder and start.
        int in_fd = open(options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str(), O_RDONLY);
        if (in_fd < 0)
            _exit(125);
        dup2(in_fd, 0);
        dup2(options.out == Output::terminal ? terminal_slave : run.out_fd, 1);
        // Standard output must be in place by now, because same_as_stdout copies whatever
        // descriptor 1 is at this moment.
        dup2(options.err == Output::terminal ? terminal_slave
             : options.err == Output::same_as_stdout ? 1 : run.err_fd, 2);
        if (options.ignore_interrupt)
            signal(SIGINT, SIG_IGN);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent's copy has to go: reading the master gives EIO only once no process holds the
    // slave open, and that ends the loop in finish_program.
    if (terminal_slave >= 0)
        close(terminal_slave);
    return run;
}

RunResult finish_program(RunningProgram& run, int timeout_seconds) {
    RunResult result;
    // Drained before the wait, because a child with more to write than the terminal buffers would
    // block and not exit.
    if (run.terminal_fd >= 0) {
        char chunk[4096];
        ssize_t got;
        while ((got = read(run.terminal_fd, chunk, sizeof chunk)) > 0)  // EIO once the child is gone
            result.terminal.append(chunk, static_cast<std::size_t>(got));
        close(run.terminal_fd);
    }
    int wait_status = 0;
    bool ended = false;
    for (int tries = 0; tries < timeout_seconds * 1000 && !ended; ++tries) {
        ended = waitpid(run.pid, &wait_status, WNOHANG) == run.pid;
        if (!ended)
            usleep(1000);
    }
    if (!ended) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &wait_status, 0);
        ADD_FAILURE() << "the run did not end within " << timeout_seconds << " seconds; killed";
    }
    // A child killed by SIGTERM gives status 143 and signal 15; one that exits with 143 by itself
    // gives status 143 and signal 0.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    result.out = slurp_descriptor(run.out_fd);
    result.raw_out = result.out;
    result.err = slurp_descriptor(run.err_fd);
    close(run.out_fd);
    close(run.err_fd);
    run = RunningProgram{};
    return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    RunningProgram run = start_program(program, args, options);
    return finish_program(run);
}

RunResult run_shell(const std::string& script, const std::vector<std::string>& args) {
    // sh -c takes the word after the script as $0, so the extra "sh" makes args begin at $1.
    std::vector<std::string> shell_args = {"-c", script, "sh"};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell_args);
}

std::string write_stand_ins(const TempDir& dir, const std::string& ffprobe_body, const std::string& ffmpeg_body) {
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    for (const auto& [name, body] : {std::pair{"ffprobe", ffprobe_body}, std::pair{"ffmpeg", ffmpeg_body}}) {
        const std::string script = "#!/bin/sh\n" + body + "\n";
        write_file(bin + "/" + name, Bytes(script.begin(), script.end()));
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    }
    return bin;
}

std::string black_pgm_frames(int frames) {
    return "i=0\nwhile [ $i -lt " + std::to_string(frames) +
           " ]; do printf 'P5\\n304 40\\n255\\n'; head -c 12160 /dev/zero; i=$((i+1)); done";
}

// Sources and path travel as quoted positional parameters, so sh does not split them, while codecs
// goes in bare to be split into options. Two sources become "$1" and "$2", the path "$3"; sh reads
// $10 as $1 and a 0, so at most eight sources fit. A failed ASSERT_EQ returns from this helper
// alone, not from the calling test.
void make_lavfi_clip(const std::string& path, const std::vector<std::string>& sources, const std::string& codecs) {
    std::string script = "exec ffmpeg -nostdin -v error -y";
    std::vector<std::string> args;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        script += " -f lavfi -i \"$" + std::to_string(i + 1) + "\"";
        args.push_back(sources[i]);
    }
    script += " " + codecs + " \"$" + std::to_string(sources.size() + 1) + "\"";
    args.push_back(path);
    const RunResult made = run_shell(script, args);
    ASSERT_EQ(made.status, 0) << made.err;
}

void make_lavfi_clip(const std::string& path, const std::string& picture, const std::string& sound,
                     const std::string& codecs) {
    make_lavfi_clip(path, sound.empty() ? std::vector<std::string>{picture} : std::vector<std::string>{picture, sound},
                    codecs);
}

void damage_clip(const std::string& path) {
    Bytes bytes = read_file(path);
    // The step is a ninth of the size: 200000 bytes give 20000, 42222 and so on up to 197776. A
    // clip of 20064 bytes or fewer is written back unchanged.
    for (std::size_t at = 20000; at + 64 < bytes.size(); at += bytes.size() / 9)
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 64), 0);
    write_file(path, bytes);
}

std::string decoding_errors_note(const std::string& clip) {
    return "framepack-video: " + clip + ": ffmpeg: [0-9]+ errors? while decoding, the first: [^\n]+\n";
}

std::size_t temporary_files(const std::string& dir) {
    std::size_t found = 0;
    // Adds 1 or 0 per entry, without entering subfolders. The extension runs from the last dot:
    // out.frames.lock counts, a file named just .tmp does not.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        found += entry.path().extension() == ".tmp" || entry.path().extension() == ".lock";
    return found;
}

bool wait_for_output(const RunningProgram& run, const std::string& text, int timeout_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        if (slurp_descriptor(run.out_fd).find(text) != std::string::npos)
            return true;
        // Ended (its status left for finish_program), or too long.
        siginfo_t ended{};
        // WNOWAIT looks at the ended child without reaping it. With WNOHANG waitid also returns 0
        // while the child still runs, but si_pid then stays 0, hence the second test.
        const bool gone = waitid(P_PID, static_cast<id_t>(run.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                          ended.si_pid == run.pid;
        // The text may have been written between the read above and the child's end, so the output
        // is read once more.
        if (gone || std::chrono::steady_clock::now() >= deadline)
            return slurp_descriptor(run.out_fd).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

constexpr char MARK_NAME[] = "FRAMEPACK_TEST_MARK";

// A file of /proc as its bytes.  A process that ends while it is read
// gives a read error (ESRCH), not the end: what came so far is what it was.
// (A stream would throw there.)
std::string proc_file(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return bytes;
}

// The processes but this one whose environment holds `entry`, and their
// command lines.  A zombie's environment reads as empty: it is gone but
// for its status.
std::vector<std::pair<int, std::string>> marked_processes(const std::string& entry) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        // The digits test comes first because stoi would throw on a name such as self. Skipping
        // this process keeps ~ProcessMark from killing the test.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid())
            continue;
        // Entries are separated by NUL, and the one put in front lets the first entry match too.
        // With a NUL on both sides, a mark ending in 12 is not found in one ending in 123.
        const std::string environment = '\0' + proc_file(process.path() / "environ");
        if (environment.find('\0' + entry + '\0') == std::string::npos)
            continue;
        std::string command = proc_file(process.path() / "cmdline");
        while (!command.empty() && command.back() == '\0')
            command.pop_back();
        std::replace(command.begin(), command.end(), '\0', ' ');
        found.emplace_back(std::stoi(name), command);
    }
    return found;
}

}  // namespace

ProcessMark::ProcessMark() {
    std::random_device seed;
    const std::string value = std::to_string(getpid()) + "-" + std::to_string(seed()) + std::to_string(seed());
    entry_ = std::string(MARK_NAME) + "=" + value;
    // execv passes the current environment on. /proc shows the environment a program was started
    // with, so a forked child is not found until its execv.
    setenv(MARK_NAME, value.c_str(), 1);
}

ProcessMark::~ProcessMark() {
    for (const auto& [pid, command] : marked_processes(entry_))
        kill(pid, SIGKILL);
    unsetenv(MARK_NAME);
}

std::vector<std::string> ProcessMark::living() const {
    std::vector<std::string> commands;
    for (const auto& [pid, command] : marked_processes(entry_))
        commands.push_back(command);
    return commands;
}

bool ProcessMark::wait_for(const std::string& command, std::size_t count, int timeout_seconds) const {
    return wait_until(
        [&] {
            const std::vector<std::string> commands = living();
            return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [&](const std::string& line) {
                       return line.rfind(command, 0) == 0;
                   })) >= count;
        },
        timeout_seconds);
}

// The POSIX side of the end-to-end helpers: temporary folders, processes
// run with fork and exec, a shell for ulimit, and what the system says when
// a folder is opened as a file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "e2e_helpers.h"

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
    unlink(name);
    return fd;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdin_file) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int out_fd = capture_file(), err_fd = capture_file();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        int in_fd = open(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY);
        if (in_fd < 0)
            _exit(125);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    RunResult result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = slurp_descriptor(out_fd);
    result.raw_out = result.out;
    result.err = slurp_descriptor(err_fd);
    close(out_fd);
    close(err_fd);
    return result;
}

RunResult run_shell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> shell_args = {"-c", script, "sh"};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell_args);
}


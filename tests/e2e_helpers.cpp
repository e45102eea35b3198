// Temporary folders, fixtures and process runs for the end-to-end tests.
// Programs are found through the paths CMake passes in as definitions.
#include "e2e_helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "picture/level_tables.h"
#include "picture/pack_picture.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "framepack-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken write permission away from a folder.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write fixture " + path);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) { return fs::exists(path); }

Bytes uniform_bitmap(std::uint8_t sample, std::uint8_t filler) {
    Bytes bitmap(BITMAP_SIZE, sample);
    std::fill_n(bitmap.begin(), BITMAP_HEADER_SIZE, filler);
    std::fill(bitmap.begin() + BITMAP_HEADER_SIZE + PACKED_ROWS * ROW_SAMPLES, bitmap.end(), filler);
    return bitmap;
}

Bytes patterned_bitmap(int seed) {
    Bytes bitmap(BITMAP_SIZE);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
    for (auto& byte : bitmap) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return bitmap;
}

void write_bitmap(const std::string& dir, const std::string& name, const Bytes& bytes) {
    write_file(dir + "/" + name, bytes);
}

Bytes side_data(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + i * 7 % 251);  // never 0, so zero fill shows
    return bytes;
}

namespace {

std::string slurp(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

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
                      const std::string& cwd) {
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
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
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
    result.out = slurp(out_fd);
    result.err = slurp(err_fd);
    close(out_fd);
    close(err_fd);
    return result;
}

RunResult run_framepack(const std::vector<std::string>& args, const std::string& cwd) {
    return run_program(FRAMEPACK_PATH, args, cwd);
}

RunResult run_shell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> shell_args = {"-c", script, "sh"};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell_args);
}

std::string progress_text(int last) {
    std::string text;
    for (int k = 0; k <= last; ++k)
        text += "\nFrame: " + std::to_string(k);
    return text;
}

Bytes expected_record(const Bytes& bitmap, const Bytes& side_slice) {
    static const bool tables_built = (build_level_tables(), true);
    (void)tables_built;
    BitmapBuffer buffer{};
    std::copy_n(bitmap.begin(), std::min(bitmap.size(), buffer.size()), buffer.begin());
    PictureBlock picture{};
    pack_picture(buffer, picture);
    Bytes record(picture.begin(), picture.end());
    Bytes side(SIDE_BLOCK_SIZE, 0);
    std::copy(side_slice.begin(), side_slice.end(), side.begin());
    record.insert(record.end(), side.begin(), side.end());
    return record;
}

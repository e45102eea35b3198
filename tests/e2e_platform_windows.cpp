// The Windows side of the end-to-end helpers: temporary folders, processes
// run with CreateProcess and their output caught in temporary files, and
// what the system says when a folder is opened as a file.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "e2e_helpers.h"

namespace fs = std::filesystem;

const bool IS_POSIX = false;
// Windows refuses to open a folder as a file at all.
const char FOLDER_READ_FAILURE[] = "cannot open: Permission denied";
const char FOLDER_CREATE_FAILURE[] = "cannot create: Permission denied";

std::string make_temp_dir() {
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / ("framepack-test-" + std::to_string(pick()));
        std::error_code error;
        if (fs::create_directory(dir, error))
            return dir.string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// One argument as CreateProcess's command line parser reads it back.
std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

HANDLE open_inheritable(const std::string& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + name);
    return handle;
}

constexpr int START_ATTEMPTS = 5;
constexpr DWORD START_RETRY_MS = 500;

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text streams end lines with CR LF here; the tests compare lines, and one
// of them checks the CR LF itself in raw_out.
std::string without_carriage_returns(std::string text) {
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos)
        text.erase(at, 1);
    return text;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    const std::string& cwd = options.cwd;
    const std::string& stdin_file = options.stdin_file;
    std::string command_line = quote_argument(program);
    for (const auto& arg : args)
        command_line += " " + quote_argument(arg);

    TempDir capture;
    const std::string out_name = capture / "stdout", err_name = capture / "stderr";
    HANDLE in = open_inheritable(stdin_file.empty() ? "NUL" : stdin_file, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open_inheritable(out_name, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open_inheritable(err_name, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under Wine on a busy machine a start now and then fails for a moment
    // (the server is slow to answer); the program is not what is tested
    // there, so it is tried again before the test gives up.
    BOOL started = FALSE;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < START_ATTEMPTS && !started; ++attempt) {
        if (attempt > 0)
            Sleep(START_RETRY_MS);
        started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
        if (!started)
            start_error = GetLastError();
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(start_error) + ")");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    RunResult result;
    result.status = static_cast<int>(exit_code);
    result.raw_out = slurp(out_name);
    result.out = without_carriage_returns(result.raw_out);
    result.err = without_carriage_returns(slurp(err_name));
    return result;
}

RunResult run_shell(const std::string&, const std::vector<std::string>&) {
    throw std::runtime_error("run_shell needs a POSIX shell");
}

RunningProgram start_program(const std::string&, const std::vector<std::string>&, const RunOptions&) {
    throw std::runtime_error("start_program needs POSIX processes");
}

RunResult finish_program(RunningProgram&, int) { throw std::runtime_error("finish_program needs POSIX processes"); }

std::string slurp_descriptor(int) { throw std::runtime_error("slurp_descriptor needs POSIX descriptors"); }

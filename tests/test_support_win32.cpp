// Temporary folders and child processes on Windows.

#include "test_support.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Makes a throwaway folder for a test and runs a program with its standard streams bound to NUL
// and to files. Paths and arguments stay UTF-8 in std::string and become UTF-16 just before a wide
// system call. The ChildProcess constructor builds one command line and starts the process; wait()
// then takes the exit status, closes the process handle and reads the captured output.
std::wstring wide(const std::string &text)
{
    return Utf8Path(text).wstring();
}

/// One argument as the C run-time library of the child splits its command line.
std::wstring quoted(const std::wstring &argument)
{
    // Backslashes alone need no quoting, because they are special only in front of a double quote.
    // An empty argument does need quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is held back until the next character shows its meaning. Before a
        // quote it is doubled and one more escapes the quote: a\"b gives 1 * 2 + 1 = 3
        // backslashes, then the quote. Before other characters the count stays as it was.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

HANDLE inheritable(const std::wstring &path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TempDir::TempDir()
{
    std::random_device random;
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
        const fs::path candidate =
            fs::temp_directory_path() / ("trelk-test-" + std::to_string(random() % 1000000000));
        // CreateDirectoryW fails when the name exists, so the folder of another run is not adopted
        // and the loop draws a new number.
        if (CreateDirectoryW(candidate.wstring().c_str(), nullptr))
            path_ = Utf8Name(candidate);
    }
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary folder");
    for (char &c : path_) {
        if (c == '\\')
            c = '/';
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have made files read-only; they go all the same.
    for (auto it = fs::recursive_directory_iterator(Utf8Path(path_), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(Utf8Path(path_), ignored);
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const RunOptions &options)
{
    std::wstring commandLine = quoted(wide(program));
    for (const std::string &arg : args)
        commandLine += L" " + quoted(wide(arg));
    capturesOutput_ = options.standardOutput.empty();
    timeoutSeconds_ = options.timeoutSeconds;
    const std::string outPath = capturesOutput_ ? capture_ / "stdout" : options.standardOutput;
    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable(wide(capture_ / "stderr"), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring workDir = options.workDir.empty() ? std::wstring() : wide(options.workDir);
    // CreateProcessW may write into the command line, hence data() of a non-const string. With no
    // application name given, the program is taken from the first argument.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP, nullptr,
                       workDir.empty() ? nullptr : workDir.c_str(), &startup, &process)) {
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        pid_ = static_cast<long>(process.dwProcessId);
    } else {
        ADD_FAILURE() << "cannot start " << program << ": Windows error " << GetLastError();
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
}

RunResult ChildProcess::wait()
{
    RunResult result;
    if (process_ != nullptr) {
        const HANDLE process = static_cast<HANDLE>(process_);
        if (WaitForSingleObject(process, static_cast<DWORD>(timeoutSeconds_) * 1000) !=
            WAIT_OBJECT_0) {
            ADD_FAILURE() << "the program did not end within " << timeoutSeconds_ << " s";
            TerminateProcess(process, 255);
            // TerminateProcess returns before the process has ended; without this second wait the
            // exit code could still be STILL_ACTIVE instead of 255.
            WaitForSingleObject(process, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process);
        process_ = nullptr;
    }
    readCaptured(result);
    return result;
}

std::string MissingFileReason()
{
    wchar_t *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of a buffer it
    // allocates, so it is given the address of text, and LocalFree has to release the buffer.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring reason(text, length);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' ||
                               reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    return Utf8Name(std::filesystem::path(reason));
}

RunResult RunTrelk2dat(const std::vector<std::string> &args, const RunOptions &options)
{
    return RunProgram(TRELK2DAT_PATH, args, options);
}

/*
 * Reads the port names file and replaces it whole, using the Windows API. A change locks a byte of
 * a lock file beside it, reads the present text as a plain reader would, passes it to the caller's
 * function, writes the result to a new file and moves that over the old one. Readers do not take
 * the lock, so a reader and a writer can meet at the moment of the move; both retry for a short
 * time when Windows reports the file as held. Handles are held by an owner class that closes them
 * on every return, which also frees the lock.
 */
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "board/port/net_port_file.h"
#include "res/translation.h"

namespace {

// The longest a writer polls for the lock before it gives up and reports that another program
// keeps it.
constexpr auto kLockWait = std::chrono::seconds(5);
// A reader or a virus scanner may have the file open for a moment, and a
// reader may come in the moment of a rename.
constexpr auto kReplaceWait = std::chrono::milliseconds(500);

// Asks for the length first, then converts. The size is passed explicitly, so no terminator is
// counted: the two bytes of "é" give one wide character. Empty input gives 0 and so an empty
// string.
std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// INVALID_HANDLE_VALUE, not null, stands for "none" here, as CreateFileW returns it on failure.
// Not copyable, or the same handle would be closed twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace

std::optional<std::string> ReadPortNamesText(const std::string& file, std::string* problem) {
    problem->clear();
    // Shared for deleting too, so that a writer's rename is never refused;
    // the moment of a rename may refuse us instead, and is waited out.
    const std::wstring path = Wide(file);
    const auto openBy = std::chrono::steady_clock::now() + kReplaceWait;
    HANDLE opened = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (;;) {
        opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Taken at once, before another call can change it; it means something only if the open
        // failed.
        error = GetLastError();
        // Access denied may be just the moment of a rename, so it is retried as well. A lasting
        // denial is therefore reported only after the 500 ms are over.
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (opened != INVALID_HANDLE_VALUE || !held || std::chrono::steady_clock::now() >= openBy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Handle h(opened);
    if (h.Get() == INVALID_HANDLE_VALUE) {
        // Absent is not a problem: *problem stays empty, and a writer then starts from empty text.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) *problem = file + ": " + ErrorText(error);
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // Pipes and consoles can be opened by name too; only a disk file gets past this.
    if (GetFileType(h.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(h.Get(), &size)) {
        *problem = TrFormat("{0} is not a regular file", {file});
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kPortNamesFileLimit) {
        *problem = TrFormat("{0} is larger than {1} bytes", {file, std::to_string(kPortNamesFileLimit)});
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    // The size was checked above, but the file may have grown since, so the limit is kept here as
    // well. Only reaching the end of the file within it returns the text.
    while (text.size() <= kPortNamesFileLimit) {
        DWORD n = 0;
        if (!ReadFile(h.Get(), buf, sizeof buf, &n, nullptr)) {
            *problem = file + ": " + ErrorText(GetLastError());
            return std::nullopt;
        }
        if (n == 0) return text;
        text.append(buf, n);
    }
    *problem = TrFormat("{0} is larger than {1} bytes", {file, std::to_string(kPortNamesFileLimit)});
    return std::nullopt;
}

bool ChangePortNamesFile(const std::string& file, const PortNamesChange& change, std::string* error) {
    const auto cannot = [&](const std::string& what, const std::string& why) {
        *error = TrFormat("cannot write {0}: {1}", {what, why});
        return false;
    };
    const std::wstring path = Wide(file);
    const std::size_t slash = path.find_last_of(L"\\/");
    // Makes the last directory of the path only: for C:\a\b\names it creates b, and C:\a must
    // exist. The result is ignored, since it also fails when the directory is already there; a
    // missing one shows when the lock file is opened.
    if (slash != std::wstring::npos) CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);

    const std::string lockPath = file + ".lock";
    // Opened with full sharing, so that every writer can open it; what keeps them apart is the
    // byte lock below, not the open.
    const Handle lock(CreateFileW(Wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (lock.Get() == INVALID_HANDLE_VALUE) return cannot(lockPath, ErrorText(GetLastError()));
    const auto lockBy = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        OVERLAPPED at{};
        // Locks one byte at offset 0, taken from the zeroed OVERLAPPED. The range may lie past the
        // end of the file, so the lock file can stay empty.
        if (LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        if (std::chrono::steady_clock::now() >= lockBy) return cannot(file, Tr("another program keeps it locked"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The lock goes with the handle.

    std::string problem;
    const std::optional<std::string> text = ReadPortNamesText(file, &problem);
    // An unreadable file must not be taken for an empty one, or the change would replace its
    // names.
    if (!problem.empty()) return cannot(file, problem);
    const std::optional<std::string> changed = change(text.value_or(std::string()), error);
    if (!changed) return false;

    // CREATE_NEW fails on anything already there, a link included: a name
    // left by a writer that died is passed over.
    std::string temp;
    std::wstring tempPath;
    HANDLE created = INVALID_HANDLE_VALUE;
    // Process id, tick count and attempt number make up the name. Only a name already taken leads
    // to another try; other errors, such as a missing right, would fail the same way each time.
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = file + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(GetTickCount64()) + "." +
               std::to_string(attempt) + ".new";
        tempPath = Wide(temp);
        created = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    {
        // This block ends before the move on purpose: the file was opened without sharing, and
        // could not be renamed while out still holds it.
        const Handle out(created);
        if (out.Get() == INVALID_HANDLE_VALUE) return cannot(temp, ErrorText(GetLastError()));
        DWORD written = 0;
        if (!WriteFile(out.Get(), changed->data(), static_cast<DWORD>(changed->size()), &written, nullptr) ||
            written != changed->size() || !FlushFileBuffers(out.Get())) {
            const DWORD why = GetLastError();
            DeleteFileW(tempPath.c_str());
            return cannot(temp, ErrorText(why));
        }
    }
    const auto replaceBy = std::chrono::steady_clock::now() + kReplaceWait;
    // Replaces the old file in one step, still under the lock, and returns only once the move is
    // on the disk. Something else may have the target open for a moment, so a held file is tried
    // again every 10 ms until replaceBy.
    while (!MoveFileExW(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD why = GetLastError();
        const bool held = why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION;
        if (!held || std::chrono::steady_clock::now() >= replaceBy) {
            DeleteFileW(tempPath.c_str());
            return cannot(file, ErrorText(why));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

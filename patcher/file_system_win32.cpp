// The file layer on Windows, through the ANSI entry points. Every
// GetLastError code becomes a FileError here and nowhere else.
#include <algorithm>
#include <utility>

#include "file_system.h"
#include "windows_api.h"

namespace pk2 {
namespace {

// Virus scanners and indexers open new files for a moment; a rename or an
// open refused meanwhile is tried again for about a second.
constexpr int RetryCount = 10;
constexpr DWORD RetryPauseMs = 100;

// The system's text for code, without the trailing period and line break.
std::string SystemText(DWORD code) {
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' ||
                             text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}

FileResult Failed(const char* operation, const std::string& path, DWORD code) {
    return FileResult::Failure({operation, path, static_cast<int>(code), SystemText(code)});
}

FileResult FailedNow(const char* operation, const std::string& path) {
    return Failed(operation, path, GetLastError());
}

bool IsPassingRefusal(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

// Runs attempt, which returns a GetLastError code or 0, until it succeeds,
// fails for another reason or has been tried RetryCount times.
template <typename Attempt>
DWORD WithRetries(Attempt attempt) {
    for (int tries = 1;; ++tries) {
        const DWORD code = attempt();
        if (code == 0 || tries == RetryCount || !IsPassingRefusal(code)) return code;
        Sleep(RetryPauseMs);
    }
}

// Opens without sharing, as every file of the run is opened.
HANDLE OpenUnshared(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

DWORD OpenWithRetries(const std::string& path, DWORD access, DWORD disposition, HANDLE& handle) {
    return WithRetries([&]() -> DWORD {
        handle = OpenUnshared(path, access, disposition);
        return handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    });
}

// Replaces to with from in one rename that is on the disk when it returns.
DWORD MoveOver(const std::string& from, const std::string& to) {
    return WithRetries([&]() -> DWORD {
        const BOOL moved = MoveFileExA(from.c_str(), to.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        return moved ? 0 : GetLastError();
    });
}

// Removes a temporary file left by an interrupted run, read-only or not.
void RemoveStale(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~Win32InputFile() override { CloseHandle(handle_); }

    HANDLE handle() const { return handle_; }

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(handle_, buffer, wanted, &count, nullptr)) return FailedNow("read", path_);
        delivered = count;
        return FileResult::Success();
    }

private:
    HANDLE handle_;
    std::string path_;
};

class Win32ReplacementFile final : public ReplacementFile {
public:
    Win32ReplacementFile(HANDLE handle, std::string target)
        : handle_(handle), target_(std::move(target)), temporary_(TemporaryPathFor(target_)) {}

    ~Win32ReplacementFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!committed_) DeleteFileA(temporary_.c_str());
    }

    FileResult Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD count = 0;
            if (!WriteFile(handle_, bytes.data(), wanted, &count, nullptr)) {
                return FailedNow("write", temporary_);
            }
            bytes.remove_prefix(count);
        }
        return FileResult::Success();
    }

    FileResult Complete() override {
        if (completed_) return FileResult::Success();
        // The file is closed even when its flush fails: a second flush could
        // report success for data the first one lost.
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (handle == INVALID_HANDLE_VALUE)
            return Failed("flush", temporary_, ERROR_INVALID_HANDLE);
        const bool flushed = FlushFileBuffers(handle);
        const DWORD code = GetLastError();
        const bool closed = CloseHandle(handle);
        if (!flushed) return Failed("flush", temporary_, code);
        if (!closed) return FailedNow("close", temporary_);
        completed_ = true;
        return FileResult::Success();
    }

    FileResult Commit() override {
        if (FileResult completed = Complete(); !completed.ok) return completed;
        if (const DWORD code = MoveOver(temporary_, target_); code != 0) {
            return Failed("rename", temporary_, code);
        }
        committed_ = true;
        return FileResult::Success();
    }

private:
    HANDLE handle_;
    std::string target_;
    std::string temporary_;
    bool completed_ = false;
    bool committed_ = false;
};

class Win32FileSystem final : public FileSystem {
public:
    char PathSeparator() const override { return '\\'; }
    bool FileExists(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                             std::string& content) override;
    FileResult OpenForReading(const std::string& path, std::unique_ptr<InputFile>& file) override;
    FileResult CreateFolder(const std::string& path) override;
    FileResult BeginReplacement(const std::string& path,
                                std::unique_ptr<ReplacementFile>& file) override;
    FileResult CopyFile(const std::string& from, const std::string& to) override;
};

// Flushes a file that CopyFileA has written. The copy takes the source's
// read-only attribute, which would refuse the write access that a flush
// needs; the backup is left writable, as the patch refuses read-only
// originals anyway and a writable backup is simpler to restore from.
FileResult FlushCopied(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return FailedNow("set attributes", path);
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const DWORD code = OpenWithRetries(path, GENERIC_WRITE, OPEN_EXISTING, handle)) {
        return Failed("open", path, code);
    }
    const bool flushed = FlushFileBuffers(handle);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return flushed ? FileResult::Success() : Failed("flush", path, code);
}

}  // namespace

bool Win32FileSystem::FileExists(const std::string& path) {
    // A search pattern would find other files than the one named.
    if (path.empty() || path.find_first_of("*?") != std::string::npos) return false;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    constexpr DWORD NotAFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (found.dwFileAttributes & NotAFile) == 0;
}

bool Win32FileSystem::IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

FileResult Win32FileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                          std::string& content) {
    // Read-write access first, which also keeps out anyone who would write the
    // file; a file that refuses writing is still read with read access alone.
    HANDLE handle = OpenUnshared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        if (const DWORD code = OpenWithRetries(path, GENERIC_READ, OPEN_EXISTING, handle)) {
            return Failed("open", path, code);
        }
    }
    Win32InputFile file(handle, path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return FailedNow("size", path);
    if (size.QuadPart > maxBytes) return Failed("read", path, ERROR_FILE_TOO_LARGE);
    content.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    return ReadExactly(file, path, content);
}

FileResult Win32FileSystem::OpenForReading(const std::string& path,
                                           std::unique_ptr<InputFile>& file) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const DWORD code = OpenWithRetries(path, GENERIC_READ, OPEN_EXISTING, handle)) {
        return Failed("open", path, code);
    }
    file = std::make_unique<Win32InputFile>(handle, path);
    return FileResult::Success();
}

FileResult Win32FileSystem::CreateFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return FileResult::Success();
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileResult::Success();
    }
    return Failed("create folder", path, code);
}

FileResult Win32FileSystem::BeginReplacement(const std::string& path,
                                             std::unique_ptr<ReplacementFile>& file) {
    const std::string temporary = TemporaryPathFor(path);
    // A temporary file left by an interrupted run is ours to replace.
    RemoveStale(temporary);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const DWORD code = OpenWithRetries(temporary, GENERIC_WRITE, CREATE_NEW, handle)) {
        return Failed("create", temporary, code);
    }
    file = std::make_unique<Win32ReplacementFile>(handle, path);
    return FileResult::Success();
}

FileResult Win32FileSystem::CopyFile(const std::string& from, const std::string& to) {
    const std::string temporary = TemporaryPathFor(to);
    RemoveStale(temporary);
    if (!CopyFileA(from.c_str(), temporary.c_str(), FALSE)) {
        const DWORD code = GetLastError();
        RemoveStale(temporary);
        return Failed("copy", from, code);
    }
    FileResult result = FlushCopied(temporary);
    if (result.ok) {
        if (const DWORD code = MoveOver(temporary, to)) result = Failed("rename", temporary, code);
    }
    if (!result.ok) RemoveStale(temporary);
    return result;
}

std::unique_ptr<FileSystem> NewPlatformFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace pk2

// The file layer on Windows, through the wide entry points: paths are UTF-8
// above this file and UTF-16 below it. Every GetLastError code becomes a
// FileError here and nowhere else.
#include <algorithm>
#include <utility>

#include "file_system.h"
#include "win32_calls.h"
#include "windows_api.h"
#include "windows_text.h"

namespace pk2 {
namespace {

// Looked up at run time: Windows XP, which has junctions, lacks the call.
DWORD WINAPI FinalPathName(HANDLE handle, LPWSTR path, DWORD length, DWORD flags) {
    using FinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    const auto finalPath = OptionalKernel32Function<FinalPath>("GetFinalPathNameByHandleW");
    if (!finalPath) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    return finalPath(handle, path, length, flags);
}

}  // namespace

Win32Calls win32Calls = {
    .CloseHandle = ::CloseHandle,
    .CopyFileW = ::CopyFileW,
    .CreateDirectoryW = ::CreateDirectoryW,
    .CreateFileW = ::CreateFileW,
    .DeleteFileW = ::DeleteFileW,
    .FindClose = ::FindClose,
    .FindFirstFileW = ::FindFirstFileW,
    .FlushFileBuffers = ::FlushFileBuffers,
    .FormatMessageW = ::FormatMessageW,
    .GetCurrentDirectoryW = ::GetCurrentDirectoryW,
    .GetDiskFreeSpaceExW = ::GetDiskFreeSpaceExW,
    .GetEnvironmentVariableW = ::GetEnvironmentVariableW,
    .GetFileAttributesW = ::GetFileAttributesW,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .GetFileSizeEx = ::GetFileSizeEx,
    .GetFinalPathNameByHandleW = FinalPathName,
    .GetFullPathNameW = ::GetFullPathNameW,
    .GetNamedSecurityInfoW = ::GetNamedSecurityInfoW,
    .GetSecurityDescriptorControl = ::GetSecurityDescriptorControl,
    .LocalFree = ::LocalFree,
    .MoveFileExW = ::MoveFileExW,
    .ReadFile = ::ReadFile,
    .RemoveDirectoryW = ::RemoveDirectoryW,
    .SetFileAttributesW = ::SetFileAttributesW,
    .SetNamedSecurityInfoW = ::SetNamedSecurityInfoW,
    .Sleep = ::Sleep,
    .WriteFile = ::WriteFile,
};

namespace {

// Virus scanners and indexers open new files for a moment; a rename or an
// open refused meanwhile is tried again for about a second.
constexpr int RetryCount = 10;
constexpr DWORD RetryPauseMs = 100;

// From this length on, a path is handed to the system in its \\?\ form,
// which lifts the old limits of 260 characters for files and 248 for
// folders; shorter paths go unchanged, as the system has always taken them.
constexpr std::size_t LongPathLength = MAX_PATH - 12;

// The system's text for code, without the trailing period and line break.
std::string SystemText(DWORD code) {
    wchar_t buffer[512] = {};
    const DWORD length =
        win32Calls.FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, 512, nullptr);
    std::string text = ToUtf8Lenient(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' ||
                             text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}

// A sharing violation outlasts the retries only while another program keeps
// the file open, and the system's text does not say what to do about it.
FileResult Failed(FileOperation operation, const std::string& path, DWORD code) {
    std::string reason = SystemText(code);
    if (code == ERROR_SHARING_VIOLATION) {
        reason += " (another program has the file open: close it, then try again)";
    }
    return FileResult::Failure({operation, path, static_cast<int>(code), std::move(reason)});
}

FileResult FailedNow(FileOperation operation, const std::string& path) {
    return Failed(operation, path, GetLastError());
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The absolute, tidied form of a path, or empty when the system gives none.
std::wstring FullPathOf(const std::wstring& wide) {
    const DWORD needed = win32Calls.GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = win32Calls.GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

// The absolute form of a long path with the prefix that lifts the length
// limit; the prefix also turns off the system's tidying of the path (slashes,
// dots, "..", trailing blanks), so the path is tidied here first. Device
// names and relative results are left as they were.
std::wstring LongForm(const std::wstring& wide) {
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
    const std::wstring full = FullPathOf(wide);
    if (full.size() < LongPathLength) return wide;
    const bool drive = full.size() >= 3 && full[1] == L':' && full[2] == L'\\';
    if (drive) return L"\\\\?\\" + full;
    const bool share =
        StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") && !StartsWith(full, L"\\\\.\\");
    return share ? L"\\\\?\\UNC" + full.substr(1) : wide;
}

// The one way from a path of the program to a path of the system. A path
// that has no exact UTF-16 form, or that holds a NUL, at which the system
// would end it, names no file: it is an error, never a look-alike name.
FileResult SystemPath(FileOperation operation, const std::string& path, std::wstring& wide) {
    const auto refused = [&](DWORD code, const char* reason) {
        return FileResult::Failure({operation, path, static_cast<int>(code), reason});
    };
    if (path.find('\0') != std::string::npos) {
        return refused(ERROR_INVALID_NAME, "the path holds a NUL character");
    }
    if (!ToUtf16(path, wide)) {
        return refused(ERROR_NO_UNICODE_TRANSLATION, "the path is not valid UTF-8 text");
    }
    wide = LongForm(wide);
    return FileResult::Success();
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
        win32Calls.Sleep(RetryPauseMs);
    }
}

// Opens without sharing, as every file of the run is opened, and a link
// itself rather than what it leads to, so that no open goes through one.
HANDLE OpenUnshared(const std::wstring& path, DWORD access, DWORD disposition) {
    return win32Calls.CreateFileW(path.c_str(), access, 0, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

DWORD OpenWithRetries(const std::wstring& path, DWORD access, DWORD disposition, HANDLE& handle) {
    return WithRetries([&]() -> DWORD {
        handle = OpenUnshared(path, access, disposition);
        return handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    });
}

// Replaces to with from in one rename that is on the disk when it returns.
DWORD MoveOver(const std::wstring& from, const std::wstring& to) {
    return WithRetries([&]() -> DWORD {
        const BOOL moved = win32Calls.MoveFileExW(
            from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        return moved ? 0 : GetLastError();
    });
}

// Removes a temporary file left by an interrupted run, read-only or not.
void RemoveStale(const std::wstring& path) {
    win32Calls.SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    win32Calls.DeleteFileW(path.c_str());
}

DWORD AttributesOf(const std::string& path) {
    std::wstring wide;
    if (!SystemPath(FileOperation::Inspect, path, wide).ok) return INVALID_FILE_ATTRIBUTES;
    return win32Calls.GetFileAttributesW(wide.c_str());
}

// A symbolic link, a junction or another reparse point.
bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileResult LinkRefused(FileOperation operation, const std::string& path) {
    return FileResult::Failure({operation, path, static_cast<int>(ERROR_CANT_ACCESS_FILE),
                                "it is a link, which is not followed"});
}

// A path without its trailing separators, a drive's root excepted.
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           path[path.size() - 2] != ':') {
        path.pop_back();
    }
    return path;
}

// A drive's root, "C:" or "C:\\": the volume itself, which the system may
// show as a reparse point (a mounted volume) but which no one can plant.
bool IsDriveRoot(const std::string& path) {
    const std::string entry = WithoutTrailingSeparator(path);
    return entry.ends_with(':') || entry.ends_with(":\\");
}

// Refuses a write into a folder that is a link: it would land where the
// link leads. The working folder (no folder in path) is where the run is.
FileResult RefuseLinkedFolder(FileOperation operation, const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0) return FileResult::Success();
    const std::string folder = path.substr(0, separator);
    if (IsDriveRoot(folder) || !IsLink(AttributesOf(folder))) return FileResult::Success();
    return LinkRefused(operation, folder);
}

// Refuses a handle that an open with FILE_FLAG_OPEN_REPARSE_POINT gave to a
// link itself, closing it.
FileResult RefuseOpenedLink(const std::string& path, HANDLE& handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win32Calls.GetFileInformationByHandle(handle, &info) || !IsLink(info.dwFileAttributes)) {
        return FileResult::Success();
    }
    win32Calls.CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE));
    return LinkRefused(FileOperation::Open, path);
}

// Opens an entry only to ask about it, whatever it is and whoever has it open.
HANDLE OpenToInspect(const std::wstring& path, DWORD flags) {
    return win32Calls.CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

FileIdentity IdentityOf(const std::wstring& path) {
    const HANDLE handle = OpenToInspect(path, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known =
        handle != INVALID_HANDLE_VALUE && win32Calls.GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE) win32Calls.CloseHandle(handle);
    if (!known) return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Where a link finally leads, as a path without the \\?\ prefix.
std::string LinkTargetOf(const std::wstring& path) {
    const HANDLE handle = OpenToInspect(path, 0);
    std::wstring target(32768, L'\0');
    const DWORD length =
        handle == INVALID_HANDLE_VALUE
            ? 0
            : win32Calls.GetFinalPathNameByHandleW(
                  handle, target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (handle != INVALID_HANDLE_VALUE) win32Calls.CloseHandle(handle);
    if (length == 0 || length >= target.size()) return "a place the system does not name";
    target.resize(length);
    if (StartsWith(target, L"\\\\?\\UNC\\")) target = L"\\" + target.substr(7);
    if (StartsWith(target, L"\\\\?\\")) target = target.substr(4);
    return ToUtf8Lenient(target);
}

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~Win32InputFile() override { win32Calls.CloseHandle(handle_); }

    HANDLE handle() const { return handle_; }

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        DWORD count = 0;
        if (!win32Calls.ReadFile(handle_, buffer, wanted, &count, nullptr))
            return FailedNow(FileOperation::Read, path_);
        delivered = count;
        return FileResult::Success();
    }

    FileResult Size(std::uint64_t& bytes) override {
        LARGE_INTEGER size{};
        if (!win32Calls.GetFileSizeEx(handle_, &size)) return FailedNow(FileOperation::Size, path_);
        bytes = static_cast<std::uint64_t>(size.QuadPart);
        return FileResult::Success();
    }

private:
    HANDLE handle_;
    std::string path_;
};

// The paths of a replacement: the target and its temporary file, each in the
// program's form for messages and in the system's form for calls.
struct ReplacementPaths {
    std::string target;
    std::string temporary;
    std::wstring systemTarget;
    std::wstring systemTemporary;
};

FileResult ReplacementPathsFor(FileOperation operation, const std::string& path,
                               ReplacementPaths& paths) {
    paths.target = path;
    paths.temporary = TemporaryPathFor(path);
    const FileResult target = SystemPath(operation, paths.target, paths.systemTarget);
    return target.ok ? SystemPath(operation, paths.temporary, paths.systemTemporary) : target;
}

// Gives the closed file at path the access list of the file at like, which
// is what a file carries of its own beyond what its folder passes on to new
// files: the list's own entries, and whether it takes the folder's at all;
// the entries it inherited are those of path's folder. Only where the system
// lets this user (a volume without access lists, or a share that keeps the
// right to change them, leaves the file with what its folder gives it).
void TakeAccessList(const std::wstring& like, const std::wstring& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (win32Calls.GetNamedSecurityInfoW(like.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, &list, nullptr,
                                         &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    win32Calls.GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION taken =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    win32Calls.SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, taken,
                                     nullptr, nullptr, list, nullptr);
    win32Calls.LocalFree(descriptor);
}

class Win32ReplacementFile final : public ReplacementFile {
public:
    // The content takes like's access list once it is complete.
    Win32ReplacementFile(HANDLE handle, ReplacementPaths paths, std::wstring like)
        : handle_(handle), paths_(std::move(paths)), like_(std::move(like)) {}

    ~Win32ReplacementFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) win32Calls.CloseHandle(handle_);
        if (!committed_) win32Calls.DeleteFileW(paths_.systemTemporary.c_str());
    }

    FileResult Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD count = 0;
            if (!win32Calls.WriteFile(handle_, bytes.data(), wanted, &count, nullptr)) {
                return FailedNow(FileOperation::Write, paths_.temporary);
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
            return Failed(FileOperation::Flush, paths_.temporary, ERROR_INVALID_HANDLE);
        const bool flushed = win32Calls.FlushFileBuffers(handle);
        const DWORD code = GetLastError();
        const bool closed = win32Calls.CloseHandle(handle);
        if (!flushed) return Failed(FileOperation::Flush, paths_.temporary, code);
        if (!closed) return FailedNow(FileOperation::Close, paths_.temporary);
        if (!like_.empty()) TakeAccessList(like_, paths_.systemTemporary);
        completed_ = true;
        return FileResult::Success();
    }

    FileResult Commit() override {
        if (FileResult completed = Complete(); !completed.ok) return completed;
        if (const DWORD code = MoveOver(paths_.systemTemporary, paths_.systemTarget); code != 0) {
            return Failed(FileOperation::Rename, paths_.temporary, code);
        }
        committed_ = true;
        return FileResult::Success();
    }

private:
    HANDLE handle_;
    ReplacementPaths paths_;
    std::wstring like_;
    bool completed_ = false;
    bool committed_ = false;
};

// A file in the folder that only one run can have open: created by this run,
// opened without sharing and deleted by the system when its handle closes,
// however the process ends.
class Win32FolderLock final : public FolderLock {
public:
    explicit Win32FolderLock(HANDLE handle) : handle_(handle) {}
    ~Win32FolderLock() override { win32Calls.CloseHandle(handle_); }

private:
    HANDLE handle_;
};

constexpr char LockFileName[] = "pk2devpatch.lock";
// What a lock file holds, so that one left by a power cut is known as ours.
constexpr char LockMarker[] = "pk2devpatch folder lock\r\n";

class Win32FileSystem final : public FileSystem {
public:
    char PathSeparator() const override { return '\\'; }
    std::string WorkingFolder() override;
    std::string PerUserFolderOf(const std::string& folder) override;
    bool IsPerUserFolder(const std::string& folder) override;
    bool FileExists(const std::string& path) override;
    PathInfo Inspect(const std::string& path) override;
    LockOutcome LockFolder(const std::string& folder, std::unique_ptr<FolderLock>& lock,
                           FileError& error) override;
    LockOutcome PeekLock(const std::string& folder, FileError& error) override;
    FileResult CheckWritable(const std::string& folder) override;
    bool FreeBytes(const std::string& folder, std::uint64_t& bytes) override;
    bool IsReadOnly(const std::string& path) override;
    FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                             FileContent& content) override;
    FileResult OpenForReading(const std::string& path, std::unique_ptr<InputFile>& file) override;
    FileResult CreateFolder(const std::string& path) override;
    using FileSystem::BeginReplacement;
    FileResult BeginReplacement(const std::string& path, const std::string& like,
                                std::unique_ptr<ReplacementFile>& file) override;
    FileResult CopyFile(const std::string& from, const std::string& to) override;
    FileResult MoveWithoutReplacing(const std::string& from, const std::string& to) override;
    FileResult RemoveEmptyFolder(const std::string& path) override;
    FileResult RemoveEmptyFile(const std::string& path) override;
    FileResult FlushFolder(const std::string&) override { return FileResult::Success(); }
};

// Flushes a file that CopyFileW has written. The copy takes the source's
// read-only attribute, which would refuse the write access that a flush
// needs; the backup is left writable, as the patch refuses read-only
// originals anyway and a writable backup is simpler to restore from.
FileResult FlushCopied(const std::wstring& systemPath, const std::string& path) {
    const DWORD attributes = win32Calls.GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !win32Calls.SetFileAttributesW(systemPath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return FailedNow(FileOperation::SetAttributes, path);
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const DWORD code = OpenWithRetries(systemPath, GENERIC_WRITE, OPEN_EXISTING, handle)) {
        return Failed(FileOperation::Open, path, code);
    }
    const bool flushed = win32Calls.FlushFileBuffers(handle);
    const DWORD code = GetLastError();
    win32Calls.CloseHandle(handle);
    return flushed ? FileResult::Success() : Failed(FileOperation::Flush, path, code);
}

// Opens an existing file to read it, retrying passing refusals.
FileResult OpenExisting(const std::string& path, DWORD access, HANDLE& handle) {
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Open, path, wide); !converted.ok)
        return converted;
    if (const DWORD code = OpenWithRetries(wide, access, OPEN_EXISTING, handle)) {
        return Failed(FileOperation::Open, path, code);
    }
    return FileResult::Success();
}

// What FindFirstFileW takes as a pattern rather than as a name: a name in
// which any of these stands would find other files than the one named.
bool IsSearchPattern(const std::wstring& path) {
    const std::size_t start = StartsWith(path, L"\\\\?\\") ? 4 : 0;
    return path.find_first_of(L"*?<>\"", start) != std::wstring::npos;
}

}  // namespace

std::string Win32FileSystem::WorkingFolder() {
    const DWORD needed = win32Calls.GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : win32Calls.GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed) return ".\\";
    folder.resize(length);
    if (folder.back() != L'\\') folder += L'\\';
    return ToUtf8Lenient(folder);
}

// Windows keeps the files that a program without administrator rights and
// without a manifest writes under a protected folder in the user's own
// %LOCALAPPDATA%\VirtualStore, below the path they have on their drive.
namespace {

// Where this user's per-user copies are kept, and the full path of folder,
// without a trailing separator; false when either cannot be told.
bool StoreAndFolder(const std::string& folder, std::wstring& store, std::wstring& full) {
    store.assign(MAX_PATH, L'\0');
    const DWORD got = win32Calls.GetEnvironmentVariableW(L"LOCALAPPDATA", store.data(), MAX_PATH);
    std::wstring wide;
    if (got == 0 || got >= MAX_PATH || !ToUtf16(folder.empty() ? "." : folder, wide)) return false;
    store.resize(got);
    store += L"\\VirtualStore";
    full = FullPathOf(wide);
    while (!full.empty() && full.back() == L'\\') full.pop_back();
    return true;
}

}  // namespace

std::string Win32FileSystem::PerUserFolderOf(const std::string& folder) {
    std::wstring store, full;
    // Only a folder on a drive letter is virtualised.
    if (!StoreAndFolder(folder, store, full) || full.size() < 2 || full[1] != L':') return {};
    return ToUtf8Lenient(store + full.substr(2) + L'\\');
}

bool Win32FileSystem::IsPerUserFolder(const std::string& folder) {
    std::wstring store, full;
    if (!StoreAndFolder(folder, store, full)) return false;
    full += L'\\';
    store += L'\\';
    // Both come from the system, which spells a path alike but for the case
    // of its letters.
    const auto folded = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
    return full.size() >= store.size() &&
           std::equal(store.begin(), store.end(), full.begin(),
                      [&](wchar_t a, wchar_t b) { return folded(a) == folded(b); });
}

bool Win32FileSystem::FileExists(const std::string& path) {
    std::wstring wide;
    if (path.empty() || !SystemPath(FileOperation::Find, path, wide).ok || IsSearchPattern(wide))
        return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = win32Calls.FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    win32Calls.FindClose(search);
    constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    return (found.dwFileAttributes & NotAFile) == 0;
}

PathInfo Win32FileSystem::Inspect(const std::string& path) {
    const std::string entry = WithoutTrailingSeparator(path);
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Inspect, entry, wide); !converted.ok) {
        return PathInfo::Unknown(converted.error);
    }
    const DWORD attributes = win32Calls.GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_DIRECTORY) {
            return PathInfo::Of(PathKind::Absent);
        }
        return PathInfo::Unknown(Failed(FileOperation::Inspect, entry, code).error);
    }
    if (IsLink(attributes) && !IsDriveRoot(entry)) return PathInfo::LinkTo(LinkTargetOf(wide));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathInfo::FolderWith(IdentityOf(wide));
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathInfo::Of(PathKind::Other);
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
        return PathInfo::Of(PathKind::HiddenFile);
    }
    return PathInfo::Of(PathKind::File);
}

namespace {

// What stands at the lock's name.
enum class LockFile {
    Absent,
    Held,      // another run's, or one being deleted by the run that let it go
    Stale,     // left by a run cut short: empty, or holding the marker
    InTheWay,  // anything else, which is not ours to touch
    Failed,
};

// Looks at what stands at the lock's name without following a link, without
// deleting anything and sharing all with anyone, so that the look keeps no
// one out: a held lock file, opened unshared, refuses even this open.
LockFile LookAtLockFile(const std::wstring& wide, const std::string& path, FileError& error) {
    const DWORD attributes = win32Calls.GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return LockFile::Absent;
        error = Failed(FileOperation::Lock, path, code).error;
        return LockFile::Failed;
    }
    if (IsLink(attributes) || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        return LockFile::InTheWay;
    }
    const HANDLE handle = win32Calls.CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) return LockFile::Held;
        error = Failed(FileOperation::Lock, path, code).error;
        return LockFile::Failed;
    }
    char content[sizeof LockMarker] = {};
    DWORD count = 0;
    const bool read = win32Calls.ReadFile(handle, content, sizeof content, &count, nullptr);
    win32Calls.CloseHandle(handle);
    const std::string_view held(content, count);
    const bool ours = read && (held.empty() || held == std::string_view(LockMarker));
    return ours ? LockFile::Stale : LockFile::InTheWay;
}

// What LockFolder makes of what stands at the lock's name; Held means it
// may create the lock file there, as it has done or may do now.
LockOutcome LockOutcomeOf(LockFile found, const std::string& path, FileError& error) {
    switch (found) {
        case LockFile::Absent:
        case LockFile::Stale: return LockOutcome::Held;
        case LockFile::Held: return LockOutcome::Busy;
        case LockFile::InTheWay: error.path = path; return LockOutcome::InTheWay;
        case LockFile::Failed: break;
    }
    return LockOutcome::Failed;
}

// Removes the lock file of a run cut short, which LookAtLockFile found.
LockOutcome RemoveStaleLock(const std::wstring& wide, const std::string& path, FileError& error) {
    if (win32Calls.DeleteFileW(wide.c_str())) return LockOutcome::Held;
    if (GetLastError() == ERROR_SHARING_VIOLATION) return LockOutcome::Busy;
    error = FailedNow(FileOperation::Delete, path).error;
    return LockOutcome::Failed;
}

// The lock file's path in the program's form and in the system's.
bool LockPathOf(const std::string& folder, std::string& path, std::wstring& wide,
                FileError& error) {
    path = folder + LockFileName;
    const FileResult converted = SystemPath(FileOperation::Lock, path, wide);
    if (!converted.ok) error = converted.error;
    return converted.ok;
}

HANDLE CreateLockFile(const std::wstring& wide) {
    const HANDLE handle = win32Calls.CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        win32Calls.WriteFile(handle, LockMarker, sizeof LockMarker - 1, &written, nullptr);
    }
    return handle;
}

}  // namespace

// The lock file is created new, so the lock never opens, empties or deletes
// a file it did not make; one left behind by a run cut short is replaced.
LockOutcome Win32FileSystem::LockFolder(const std::string& folder,
                                        std::unique_ptr<FolderLock>& lock, FileError& error) {
    std::string path;
    std::wstring wide;
    if (!LockPathOf(folder, path, wide, error)) return LockOutcome::Failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HANDLE handle = CreateLockFile(wide);
        if (handle != INVALID_HANDLE_VALUE) {
            lock = std::make_unique<Win32FolderLock>(handle);
            return LockOutcome::Held;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = Failed(FileOperation::Lock, path, code).error;
            return LockOutcome::Failed;
        }
        // Gone meanwhile, or removed now: the next attempt may create it.
        const LockFile found = LookAtLockFile(wide, path, error);
        const LockOutcome outcome = found == LockFile::Stale ? RemoveStaleLock(wide, path, error)
                                                             : LockOutcomeOf(found, path, error);
        if (outcome != LockOutcome::Held) return outcome;
    }
    return LockOutcome::Busy;
}

// Where no lock file stands, LockFolder creates one; where a stale one
// stands, it replaces it. Neither is done here.
LockOutcome Win32FileSystem::PeekLock(const std::string& folder, FileError& error) {
    std::string path;
    std::wstring wide;
    if (!LockPathOf(folder, path, wide, error)) return LockOutcome::Failed;
    return LockOutcomeOf(LookAtLockFile(wide, path, error), path, error);
}

// Opening the folder for adding and removing names makes the system check
// its access list, the share's rights and a write-protected volume without
// writing anything.
FileResult Win32FileSystem::CheckWritable(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Write, path, wide); !converted.ok)
        return converted;
    const HANDLE handle = win32Calls.CreateFileW(
        wide.c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FailedNow(FileOperation::Write, path);
    win32Calls.CloseHandle(handle);
    return FileResult::Success();
}

// The bytes left to this user, within any quota, as the user's writes may
// take; a share's folder is named with a closing separator, as the call asks.
bool Win32FileSystem::FreeBytes(const std::string& folder, std::uint64_t& bytes) {
    std::string path = folder.empty() ? "." : folder;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    std::wstring wide;
    ULARGE_INTEGER available{};
    if (!SystemPath(FileOperation::Inspect, path, wide).ok ||
        !win32Calls.GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) {
        return false;
    }
    bytes = available.QuadPart;
    return true;
}

// Without MOVEFILE_REPLACE_EXISTING the rename fails where a name is taken;
// a rename moves a link itself, not what it leads to.
FileResult Win32FileSystem::MoveWithoutReplacing(const std::string& from, const std::string& to) {
    std::wstring source, target;
    FileResult result = SystemPath(FileOperation::Move, from, source);
    if (result.ok) result = SystemPath(FileOperation::Move, to, target);
    if (!result.ok) return result;
    const DWORD code = WithRetries([&]() -> DWORD {
        return win32Calls.MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : GetLastError();
    });
    return code == 0 ? FileResult::Success() : Failed(FileOperation::Move, from, code);
}

FileResult Win32FileSystem::RemoveEmptyFolder(const std::string& path) {
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Remove, path, wide); !converted.ok)
        return converted;
    if (!win32Calls.RemoveDirectoryW(wide.c_str())) return FailedNow(FileOperation::Remove, path);
    return FileResult::Success();
}

// The file is opened without sharing to be looked at, so that nothing
// writes it between the look and the removal but in the moment after.
FileResult Win32FileSystem::RemoveEmptyFile(const std::string& path) {
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Remove, path, wide); !converted.ok)
        return converted;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (FileResult opened = OpenExisting(path, GENERIC_READ, handle); !opened.ok) return opened;
    if (FileResult opened = RefuseOpenedLink(path, handle); !opened.ok) return opened;
    LARGE_INTEGER size{};
    const bool sized = win32Calls.GetFileSizeEx(handle, &size);
    const DWORD code = GetLastError();
    win32Calls.CloseHandle(handle);
    if (!sized) return Failed(FileOperation::Size, path, code);
    if (size.QuadPart != 0) return Failed(FileOperation::Remove, path, ERROR_DIR_NOT_EMPTY);
    if (!win32Calls.DeleteFileW(wide.c_str())) return FailedNow(FileOperation::Remove, path);
    return FileResult::Success();
}

bool Win32FileSystem::IsReadOnly(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

FileResult Win32FileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                          FileContent& content) {
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::Open, path, wide); !converted.ok)
        return converted;
    // Read-write access first, which also keeps out anyone who would write the
    // file; a file that refuses writing is still read with read access alone.
    HANDLE handle = OpenUnshared(wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        if (FileResult opened = OpenExisting(path, GENERIC_READ, handle); !opened.ok) {
            return opened;
        }
    }
    if (FileResult opened = RefuseOpenedLink(path, handle); !opened.ok) return opened;
    Win32InputFile file(handle, path);
    LARGE_INTEGER size{};
    if (!win32Calls.GetFileSizeEx(handle, &size)) return FailedNow(FileOperation::Size, path);
    if (size.QuadPart > maxBytes) return Failed(FileOperation::Read, path, ERROR_FILE_TOO_LARGE);
    std::string copy(static_cast<std::size_t>(size.QuadPart), '\0');
    FileResult read = ReadExactly(file, path, copy);
    if (read.ok) content = FileContent(std::move(copy));
    return read;
}

FileResult Win32FileSystem::OpenForReading(const std::string& path,
                                           std::unique_ptr<InputFile>& file) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (FileResult opened = OpenExisting(path, GENERIC_READ, handle); !opened.ok) return opened;
    if (FileResult opened = RefuseOpenedLink(path, handle); !opened.ok) return opened;
    file = std::make_unique<Win32InputFile>(handle, path);
    return FileResult::Success();
}

FileResult Win32FileSystem::CreateFolder(const std::string& path) {
    std::wstring wide;
    if (FileResult converted = SystemPath(FileOperation::CreateFolder, path, wide); !converted.ok) {
        return converted;
    }
    if (FileResult refused = RefuseLinkedFolder(FileOperation::CreateFolder, path); !refused.ok) {
        return refused;
    }
    if (win32Calls.CreateDirectoryW(wide.c_str(), nullptr)) return FileResult::Success();
    const DWORD code = GetLastError();
    const DWORD attributes = win32Calls.GetFileAttributesW(wide.c_str());
    if (IsLink(attributes)) return LinkRefused(FileOperation::CreateFolder, path);
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileResult::Success();
    }
    return Failed(FileOperation::CreateFolder, path, code);
}

FileResult Win32FileSystem::BeginReplacement(const std::string& path, const std::string& like,
                                             std::unique_ptr<ReplacementFile>& file) {
    ReplacementPaths paths;
    if (FileResult converted = ReplacementPathsFor(FileOperation::Create, path, paths);
        !converted.ok) {
        return converted;
    }
    if (FileResult refused = RefuseLinkedFolder(FileOperation::Create, path); !refused.ok)
        return refused;
    // A temporary file left by an interrupted run is ours to replace; a link
    // there is deleted itself, and the new file is made only where nothing is.
    RemoveStale(paths.systemTemporary);
    // Where no ordinary file stands at like, the new file has what its folder
    // gives it.
    std::wstring model;
    if (SystemPath(FileOperation::Create, like, model).ok) {
        const DWORD attributes = win32Calls.GetFileAttributesW(model.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            IsLink(attributes)) {
            model.clear();
        }
    } else {
        model.clear();
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const DWORD code =
            OpenWithRetries(paths.systemTemporary, GENERIC_WRITE, CREATE_NEW, handle)) {
        return Failed(FileOperation::Create, paths.temporary, code);
    }
    file = std::make_unique<Win32ReplacementFile>(handle, std::move(paths), std::move(model));
    return FileResult::Success();
}

FileResult Win32FileSystem::CopyFile(const std::string& from, const std::string& to) {
    std::wstring source;
    ReplacementPaths paths;
    FileResult result = SystemPath(FileOperation::Copy, from, source);
    if (result.ok) result = ReplacementPathsFor(FileOperation::Copy, to, paths);
    if (result.ok && IsLink(win32Calls.GetFileAttributesW(source.c_str())))
        result = LinkRefused(FileOperation::Copy, from);
    if (result.ok) result = RefuseLinkedFolder(FileOperation::Copy, to);
    if (!result.ok) return result;
    RemoveStale(paths.systemTemporary);
    // Made only where nothing is, so that a link there is never written through.
    if (!win32Calls.CopyFileW(source.c_str(), paths.systemTemporary.c_str(), TRUE)) {
        const DWORD code = GetLastError();
        RemoveStale(paths.systemTemporary);
        return Failed(FileOperation::Copy, from, code);
    }
    // A copy keeps its original's access list: it is open to no one more.
    TakeAccessList(source, paths.systemTemporary);
    result = FlushCopied(paths.systemTemporary, paths.temporary);
    if (result.ok) {
        if (const DWORD code = MoveOver(paths.systemTemporary, paths.systemTarget)) {
            result = Failed(FileOperation::Rename, paths.temporary, code);
        }
    }
    if (!result.ok) RemoveStale(paths.systemTemporary);
    return result;
}

std::string SystemReason(int code) { return SystemText(static_cast<DWORD>(code)); }

std::unique_ptr<FileSystem> NewPlatformFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace pk2

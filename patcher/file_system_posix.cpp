// The file layer on POSIX systems. Every errno becomes a FileError here and
// nowhere else.
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "file_system.h"

namespace pk2 {
namespace {

FileResult Failed(const char* operation, const std::string& path, int code) {
    return FileResult::Failure({operation, path, code, std::strerror(code)});
}

FileResult FailedNow(const char* operation, const std::string& path) {
    return Failed(operation, path, errno);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a completed rename survive a power cut.
FileResult SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailedNow("open", folder);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd);
    return synced ? FileResult::Success() : Failed("flush", folder, code);
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixInputFile() override { ::close(fd_); }

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        ssize_t count;
        do count = ::read(fd_, buffer, capacity);
        while (count < 0 && errno == EINTR);
        if (count < 0) return FailedNow("read", path_);
        delivered = static_cast<std::size_t>(count);
        return FileResult::Success();
    }

private:
    int fd_;
    std::string path_;
};

class PosixReplacementFile final : public ReplacementFile {
public:
    PosixReplacementFile(int fd, std::string target)
        : fd_(fd), target_(std::move(target)), temporary_(TemporaryPathFor(target_)) {}

    ~PosixReplacementFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temporary_.c_str());
    }

    int fd() const { return fd_; }

    FileResult Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return FailedNow("write", temporary_);
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return FileResult::Success();
    }

    FileResult Complete() override {
        if (completed_) return FileResult::Success();
        // The file is closed even when its flush fails: a second flush could
        // report success for data the first one lost.
        const int fd = std::exchange(fd_, -1);
        if (fd < 0) return Failed("flush", temporary_, EBADF);
        const bool flushed = ::fsync(fd) == 0;
        const int code = errno;
        const bool closed = ::close(fd) == 0;
        if (!flushed) return Failed("flush", temporary_, code);
        if (!closed) return FailedNow("close", temporary_);
        completed_ = true;
        return FileResult::Success();
    }

    FileResult Commit() override {
        if (FileResult completed = Complete(); !completed.ok) return completed;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            return FailedNow("rename", temporary_);
        }
        committed_ = true;
        // The new content is in place; a failed folder flush only leaves the
        // rename less sure to survive a power cut, and cannot be undone.
        SyncFolderOf(target_);
        return FileResult::Success();
    }

private:
    int fd_;
    std::string target_;
    std::string temporary_;
    bool completed_ = false;
    bool committed_ = false;
};

// Lets the kernel copy from in to out without passing the bytes through this
// process: a clone that shares the blocks where the file system offers one,
// else copy_file_range for as much as it will take. True when the clone made
// the whole copy; otherwise the read/write loop copies whatever is left from
// where the kernel stopped, and reports a fault the kernel met as it meets it.
bool CopiedInKernel(int in, int out) {
#ifdef FICLONE
    if (::ioctl(out, FICLONE, in) == 0) return true;
#endif
#ifdef __linux__
    while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
    }
#endif
    return false;
}

// Copies the rest of source, from where it has been read to, into target.
FileResult CopyRest(InputFile& source, ReplacementFile& target) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        std::size_t delivered = 0;
        FileResult result = source.Read(buffer.data(), buffer.size(), delivered);
        if (!result.ok || delivered == 0) return result;
        result = target.Write({buffer.data(), delivered});
        if (!result.ok) return result;
    }
}

// Creates the temporary file beside path, with path's permissions.
FileResult StartReplacement(const std::string& path, std::unique_ptr<PosixReplacementFile>& file) {
    const std::string temporary = TemporaryPathFor(path);
    // A temporary file left by an interrupted run is ours to replace.
    ::unlink(temporary.c_str());
    struct stat info {};
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0666;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return FailedNow("create", temporary);
    file = std::make_unique<PosixReplacementFile>(fd, path);
    return FileResult::Success();
}

class PosixFileSystem final : public FileSystem {
public:
    char PathSeparator() const override { return '/'; }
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

}  // namespace

bool PosixFileSystem::FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileSystem::IsReadOnly(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

FileResult PosixFileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                          std::string& content) {
    std::unique_ptr<InputFile> file;
    FileResult opened = OpenForReading(path, file);
    if (!opened.ok) return opened;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FailedNow("size", path);
    if (info.st_size > maxBytes) return Failed("read", path, EFBIG);
    content.assign(static_cast<std::size_t>(info.st_size), '\0');
    return ReadExactly(*file, path, content);
}

FileResult PosixFileSystem::OpenForReading(const std::string& path,
                                           std::unique_ptr<InputFile>& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FailedNow("open", path);
    file = std::make_unique<PosixInputFile>(fd, path);
    return FileResult::Success();
}

FileResult PosixFileSystem::CreateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return SyncFolderOf(path);
    if (errno != EEXIST) return FailedNow("create folder", path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FileResult::Success();
    return Failed("create folder", path, ENOTDIR);
}

FileResult PosixFileSystem::BeginReplacement(const std::string& path,
                                             std::unique_ptr<ReplacementFile>& file) {
    std::unique_ptr<PosixReplacementFile> replacement;
    FileResult result = StartReplacement(path, replacement);
    file = std::move(replacement);
    return result;
}

FileResult PosixFileSystem::CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailedNow("open", from);
    PosixInputFile source(in, from);
    std::unique_ptr<PosixReplacementFile> target;
    FileResult result = StartReplacement(to, target);
    if (!result.ok) return result;
    if (!CopiedInKernel(in, target->fd())) result = CopyRest(source, *target);
    return result.ok ? target->Commit() : result;
}

std::unique_ptr<FileSystem> NewPlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace pk2

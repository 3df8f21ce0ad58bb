// The file layer on POSIX systems. Every errno becomes a FileError here and
// nowhere else.
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

#include "file_system.h"

namespace pk2 {
namespace {

FileResult Failed(FileOperation operation, const std::string& path, int code) {
    return FileResult::Failure({operation, path, code, SystemReason(code)});
}

FileResult FailedNow(FileOperation operation, const std::string& path) {
    return Failed(operation, path, errno);
}

// An open descriptor, closed when dropped.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A path without its trailing slashes, the root excepted.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder that holds path's last name, and that name.
struct Placement {
    std::string folder;
    std::string name;
};

Placement PlacementOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Opens the folder that a write goes into without following a link in its
// own name, so a planted link cannot send the write elsewhere; every write
// then names its file relative to this descriptor.
FileResult OpenFolderOf(const Placement& placement, Descriptor& folder) {
    folder = Descriptor(
        ::open(placement.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder.valid() ? FileResult::Success()
                          : FailedNow(FileOperation::OpenFolder, placement.folder);
}

// Makes a completed rename or creation in folder survive a power cut.
FileResult SyncFolder(const Descriptor& folder, const std::string& path) {
    if (::fsync(folder.get()) == 0 || errno == EINVAL) return FileResult::Success();
    return FailedNow(FileOperation::Flush, path);
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixInputFile() override { ::close(fd_); }

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        ssize_t count;
        do count = ::read(fd_, buffer, capacity);
        while (count < 0 && errno == EINTR);
        if (count < 0) return FailedNow(FileOperation::Read, path_);
        delivered = static_cast<std::size_t>(count);
        return FileResult::Success();
    }

    FileResult Size(std::uint64_t& bytes) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return FailedNow(FileOperation::Size, path_);
        bytes = static_cast<std::uint64_t>(info.st_size);
        return FileResult::Success();
    }

private:
    int fd_;
    std::string path_;
};

// The times of a file's last write and last change, under each system's name.
#ifdef __APPLE__
const timespec& WriteTime(const struct stat& info) { return info.st_mtimespec; }
const timespec& ChangeTime(const struct stat& info) { return info.st_ctimespec; }
#else
const timespec& WriteTime(const struct stat& info) { return info.st_mtim; }
const timespec& ChangeTime(const struct stat& info) { return info.st_ctim; }
#endif

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether two looks at one file saw the same content: its size and the
// times of its last write and last change.
bool SameContent(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && SameTime(WriteTime(a), WriteTime(b)) &&
           SameTime(ChangeTime(a), ChangeTime(b));
}

// A file's pages in the page cache, mapped read-only: reading the file then
// copies nothing and needs no memory of its own. The file stays open, so that
// whether it has been written since can be asked of the file itself.
class PosixMapping final : public FileContent::Mapping {
public:
    PosixMapping(Descriptor file, std::string path, const struct stat& read, const void* address)
        : file_(std::move(file)),
          path_(std::move(path)),
          read_(read),
          bytes_(static_cast<const char*>(address), static_cast<std::size_t>(read.st_size)) {}
    ~PosixMapping() override { ::munmap(const_cast<char*>(bytes_.data()), bytes_.size()); }

    std::string_view Bytes() const override { return bytes_; }
    int fd() const { return file_.get(); }
    const std::string& path() const { return path_; }
    bool Holds(std::string_view part) const {
        const std::less_equal<const char*> notAfter;
        return notAfter(bytes_.data(), part.data()) &&
               notAfter(part.data() + part.size(), bytes_.data() + bytes_.size());
    }

    FileResult StillAsRead() const override {
        struct stat now {};
        if (::fstat(file_.get(), &now) != 0) return FailedNow(FileOperation::Read, path_);
        return SameContent(read_, now) ? FileResult::Success() : ChangedWhileRead(path_);
    }

private:
    Descriptor file_;
    std::string path_;
    struct stat read_;
    std::string_view bytes_;
};

// A position in a file, as copy_file_range takes it where there is one.
#ifdef __linux__
using FileOffset = loff_t;
#else
using FileOffset = off_t;
#endif

// Large writes go in steps of this size, each handed to the disk at once.
constexpr std::size_t WritebackStepBytes = 8 << 20;
// The least that is worth a kernel copy rather than a write.
constexpr std::size_t KernelCopyMinBytes = 64 << 10;
// The smallest file whose pages are worth dropping from the page cache.
constexpr std::uint64_t LeaveCacheMinBytes = 1 << 20;

// Asks the system to start writing bytes [offset, offset + count) of a file
// to the disk without waiting for them; only the flush makes them durable.
void StartWriteback(int fd, std::uint64_t offset, std::size_t count) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)count;
#endif
}

// Drops the pages of a file of size bytes from the page cache once nothing
// in the run reads them again: the memory then holds the next file's pages,
// which costs far less than fresh memory where a machine hands out memory
// lazily. A small file keeps its pages, as dropping them means a pass over
// every processor's page lists, which costs more than their memory is worth.
// Only a hint, so a refusal changes nothing.
void LeaveCache(int fd, std::uint64_t size) {
#ifdef POSIX_FADV_DONTNEED
    if (size >= LeaveCacheMinBytes) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)fd;
    (void)size;
#endif
}

class PosixReplacementFile final : public ReplacementFile {
public:
    PosixReplacementFile(int fd, Descriptor folder, std::string target)
        : fd_(fd),
          folder_(std::move(folder)),
          target_(std::move(target)),
          temporary_(TemporaryPathFor(target_)),
          name_(PlacementOf(target_).name),
          temporaryName_(PlacementOf(temporary_).name) {}

    ~PosixReplacementFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
    }

    int fd() const { return fd_; }
    // Whether the content, once on the disk, is dropped from the page cache.
    void KeepCached() { leavesCache_ = false; }

    FileResult WriteFrom(const FileContent& content, std::string_view bytes) override {
        const auto* mapping = dynamic_cast<const PosixMapping*>(content.mapping());
        // A few bytes cost less to write than to ask the kernel to copy.
        if (mapping == nullptr || bytes.size() < KernelCopyMinBytes || !mapping->Holds(bytes)) {
            return Write(bytes);
        }
        return CopyFromFile(*mapping, bytes);
    }

    FileResult Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t count =
                ::write(fd_, bytes.data(), std::min(bytes.size(), WritebackStepBytes));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return FailedNow(FileOperation::Write, temporary_);
            bytes.remove_prefix(static_cast<std::size_t>(count));
            Written(static_cast<std::size_t>(count));
        }
        return FileResult::Success();
    }

    // Has the kernel append up to count bytes of the file in, read from
    // *offset (or from its own position when offset is null), in steps.
    // Returns how many it copied before the source ended or it declined.
    std::uint64_t CopyInKernel(int in, FileOffset* offset, std::uint64_t count) {
        std::uint64_t copied = 0;
#ifdef __linux__
        while (copied < count) {
            const ssize_t step =
                ::copy_file_range(in, offset, fd_, nullptr,
                                  std::min<std::uint64_t>(count - copied, WritebackStepBytes), 0);
            if (step < 0 && errno == EINTR) continue;
            if (step <= 0) break;
            copied += static_cast<std::uint64_t>(step);
            Written(static_cast<std::size_t>(step));
        }
#else
        (void)in;
        (void)offset;
#endif
        return copied;
    }

    // Copies bytes of mapping's file in the kernel, page cache to page cache,
    // which is faster and steadier than writing the same bytes from this
    // process's view of them. Where the kernel stops short of them, a file
    // that has changed is said to have; otherwise the system could not copy
    // between these two files, and the rest is written from the view.
    FileResult CopyFromFile(const PosixMapping& mapping, std::string_view bytes) {
        auto offset = static_cast<FileOffset>(bytes.data() - mapping.Bytes().data());
        bytes.remove_prefix(CopyInKernel(mapping.fd(), &offset, bytes.size()));
        if (bytes.empty()) return FileResult::Success();
        // A file cut short has lost what is missing, which is then to be read
        // neither way.
        if (FileResult still = mapping.StillAsRead(); !still.ok) return still;
        return Write(bytes);
    }

    // Starts the disk on each full step of bytes written, so that it writes
    // while the run goes on and the flush at completion has less left to
    // wait for; the flush takes whatever is left.
    void Written(std::size_t count) {
        written_ += count;
        if (written_ - handedToDisk_ < WritebackStepBytes) return;
        StartWriteback(fd_, handedToDisk_, static_cast<std::size_t>(written_ - handedToDisk_));
        handedToDisk_ = written_;
    }

    FileResult Complete() override {
        if (completed_) return FileResult::Success();
        // The file is closed even when its flush fails: a second flush could
        // report success for data the first one lost.
        const int fd = std::exchange(fd_, -1);
        if (fd < 0) return Failed(FileOperation::Flush, temporary_, EBADF);
        const bool flushed = ::fsync(fd) == 0;
        const int code = errno;
        if (flushed && leavesCache_) LeaveCache(fd, written_);
        const bool closed = ::close(fd) == 0;
        if (!flushed) return Failed(FileOperation::Flush, temporary_, code);
        if (!closed) return FailedNow(FileOperation::Close, temporary_);
        completed_ = true;
        return FileResult::Success();
    }

    FileResult Commit() override {
        if (FileResult renamed = Rename(); !renamed.ok) return renamed;
        // The new content is in place; a failed folder flush only leaves the
        // rename less sure to survive a power cut, and cannot be undone.
        SyncFolder(folder_, target_);
        return FileResult::Success();
    }

    // Completes the content and renames it over the target, leaving the
    // folder unflushed.
    FileResult Rename() {
        if (FileResult completed = Complete(); !completed.ok) return completed;
        if (::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) {
            return FailedNow(FileOperation::Rename, temporary_);
        }
        committed_ = true;
        return FileResult::Success();
    }

private:
    int fd_;
    Descriptor folder_;
    std::string target_;
    std::string temporary_;
    std::string name_;
    std::string temporaryName_;
    bool completed_ = false;
    bool committed_ = false;
    bool leavesCache_ = true;
    std::uint64_t written_ = 0;
    std::uint64_t handedToDisk_ = 0;
};

// flock on the folder's own descriptor: no file is made, and the system
// drops the lock when the process ends, however it ends.
class PosixFolderLock final : public FolderLock {
public:
    explicit PosixFolderLock(Descriptor folder) : folder_(std::move(folder)) {}

private:
    Descriptor folder_;
};

// The folder whose own descriptor holds the lock, opened as the lock opens
// it, so that a look at the lock fails where the lock would.
bool OpenLockedFolder(const std::string& folder, Descriptor& descriptor, std::string& path,
                      FileError& error) {
    path = folder.empty() ? "." : WithoutTrailingSlash(folder);
    descriptor = Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.valid()) error = FailedNow(FileOperation::Lock, path).error;
    return descriptor.valid();
}

// Whether the kernel's table of locks holds a flock on the inode ino of the
// device dev, shared or not: either keeps LockFolder out. The table names
// the device by its major and minor numbers in hexadecimal, which st_dev
// packs in a way of its own. A lock the table does not show, or a table
// that cannot be read, counts as none: a peek must never take the lock, not
// even a shared one, as a run starting in that instant would find it busy.
bool FlockListed(dev_t dev, ino_t ino) {
    std::ifstream table("/proc/locks");
    std::ostringstream inode;
    inode << std::hex << std::setfill('0') << std::setw(2) << major(dev) << ':' << std::setw(2)
          << minor(dev) << ':' << std::dec << ino;
    for (std::string line; std::getline(table, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line
        // has "->" after the number, and holds nothing.
        std::istringstream fields(line);
        std::string number, type, mode, access, pid, at;
        fields >> number >> type >> mode >> access >> pid >> at;
        if (type == "FLOCK" && at == inode.str()) return true;
    }
    return false;
}

// Lets the kernel copy from in to out without passing the bytes through this
// process: a clone that shares the blocks where the file system offers one,
// else copy_file_range for as much as it will take of the size bytes the
// file held when opened. True when the clone made the whole copy; otherwise
// the read/write loop copies whatever is left from where the kernel stopped,
// and reports a fault the kernel met as it meets it.
bool CopiedInKernel(int in, std::uint64_t size, PosixReplacementFile& out) {
#ifdef FICLONE
    if (::ioctl(out.fd(), FICLONE, in) == 0) return true;
#endif
    out.CopyInKernel(in, nullptr, size);
    return false;
}

// Maps all of a file, its pages read in at once where the system can do so.
const void* MapWhole(int fd, std::size_t size) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* address = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    return address == MAP_FAILED ? nullptr : address;
}

// Gives the open file at fd the owner and group given where this process may
// set them (root may; any user may give his file a group he belongs to),
// then the permission bits, which a change of owner may have cleared.
FileResult TakeAttributes(int fd, uid_t owner, gid_t group, mode_t bits, const std::string& path) {
    // Not a failure when neither may be set: the file keeps those it was made
    // with. Kept in a value, as the fortified fchown must not be ignored.
    [[maybe_unused]] const bool given =
        ::fchown(fd, owner, group) == 0 || ::fchown(fd, static_cast<uid_t>(-1), group) == 0;
    if (::fchmod(fd, bits) == 0) return FileResult::Success();
    const int code = errno;
    // A file system whose permissions are fixed by its mount refuses any
    // change, and then has the bits of the file it stands for already.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) == bits) return FileResult::Success();
    return Failed(FileOperation::SetPermissions, path, code);
}

// Creates the temporary file beside path, in the folder opened without
// following a link, with what the ordinary file at like has, or else what a
// new file gets. A temporary file left by an interrupted run is ours to
// replace; a link there is removed, not followed.
FileResult StartReplacement(const std::string& path, const std::string& like,
                            std::unique_ptr<PosixReplacementFile>& file) {
    const Placement placement = PlacementOf(path);
    const std::string temporary = TemporaryPathFor(path);
    const std::string temporaryName = PlacementOf(temporary).name;
    Descriptor folder;
    if (FileResult opened = OpenFolderOf(placement, folder); !opened.ok) return opened;
    ::unlinkat(folder.get(), temporaryName.c_str(), 0);
    struct stat model {};
    const bool modelled = ::lstat(like.c_str(), &model) == 0 && S_ISREG(model.st_mode);
    // Open to its owner alone until it has the model's bits.
    Descriptor created(::openat(folder.get(), temporaryName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                modelled ? 0600 : 0666));
    if (!created.valid()) return FailedNow(FileOperation::Create, temporary);
    file = std::make_unique<PosixReplacementFile>(created.Release(), std::move(folder), path);
    if (!modelled) return FileResult::Success();
    return TakeAttributes(file->fd(), model.st_uid, model.st_gid, model.st_mode & 07777, temporary);
}

// Gives the folder just made in folder what folder has: its owner, group
// and permission bits, the sticky bit included, which keeps other users from
// removing the copies in a folder they may write.
FileResult TakeFolderAttributes(const Descriptor& folder, const Placement& placement,
                                const std::string& path) {
    struct stat model {};
    if (::fstat(folder.get(), &model) != 0)
        return FailedNow(FileOperation::CreateFolder, placement.folder);
    const Descriptor made(::openat(folder.get(), placement.name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.valid()) return FailedNow(FileOperation::CreateFolder, path);
    return TakeAttributes(made.get(), model.st_uid, model.st_gid, model.st_mode & 01777, path);
}

class PosixFileSystem final : public FileSystem {
public:
    char PathSeparator() const override { return '/'; }
    std::string WorkingFolder() override;
    std::string PerUserFolderOf(const std::string&) override { return {}; }
    bool IsPerUserFolder(const std::string&) override { return false; }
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
    FileResult FlushFolder(const std::string& path) override;
};

}  // namespace

std::string PosixFileSystem::WorkingFolder() {
    std::string path(256, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return "./";
        path.resize(2 * path.size());
    }
    path.resize(std::strlen(path.c_str()));
    return path.back() == '/' ? path : path + '/';
}

bool PosixFileSystem::FileExists(const std::string& path) {
    return Inspect(path).kind == PathKind::File;
}

PathInfo PosixFileSystem::Inspect(const std::string& path) {
    const std::string entry = WithoutTrailingSlash(path);
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PathInfo::Of(PathKind::Absent);
        return PathInfo::Unknown(FailedNow(FileOperation::Inspect, entry).error);
    }
    if (S_ISREG(info.st_mode)) return PathInfo::Of(PathKind::File);
    if (S_ISDIR(info.st_mode)) {
        return PathInfo::FolderWith({static_cast<std::uint64_t>(info.st_dev), info.st_ino});
    }
    if (!S_ISLNK(info.st_mode)) return PathInfo::Of(PathKind::Other);
    std::vector<char> target(static_cast<std::size_t>(info.st_size) + 256);
    const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
    return PathInfo::LinkTo(std::string(target.data(), length > 0 ? length : 0));
}

LockOutcome PosixFileSystem::LockFolder(const std::string& folder,
                                        std::unique_ptr<FolderLock>& lock, FileError& error) {
    Descriptor descriptor;
    std::string path;
    if (!OpenLockedFolder(folder, descriptor, path, error)) return LockOutcome::Failed;
    if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return LockOutcome::Busy;
        error = FailedNow(FileOperation::Lock, path).error;
        return LockOutcome::Failed;
    }
    lock = std::make_unique<PosixFolderLock>(std::move(descriptor));
    return LockOutcome::Held;
}

LockOutcome PosixFileSystem::PeekLock(const std::string& folder, FileError& error) {
    Descriptor descriptor;
    std::string path;
    if (!OpenLockedFolder(folder, descriptor, path, error)) return LockOutcome::Failed;
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        error = FailedNow(FileOperation::Lock, path).error;
        return LockOutcome::Failed;
    }
    return FlockListed(info.st_dev, info.st_ino) ? LockOutcome::Busy : LockOutcome::Held;
}

// The effective user's rights, as the kernel will judge the writes; a
// read-only mount answers EROFS.
FileResult PosixFileSystem::CheckWritable(const std::string& folder) {
    const std::string path = folder.empty() ? "." : WithoutTrailingSlash(folder);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return FailedNow(FileOperation::Write, path);
    }
    return FileResult::Success();
}

// rename() replaces what stands at its target; a second name made by
// linkat, which refuses a name that is taken, and the old one removed do not.
FileResult PosixFileSystem::MoveWithoutReplacing(const std::string& from, const std::string& to) {
    const Placement source = PlacementOf(from);
    const Placement target = PlacementOf(to);
    Descriptor sourceFolder, targetFolder;
    if (FileResult opened = OpenFolderOf(source, sourceFolder); !opened.ok) return opened;
    if (FileResult opened = OpenFolderOf(target, targetFolder); !opened.ok) return opened;
    if (::linkat(sourceFolder.get(), source.name.c_str(), targetFolder.get(), target.name.c_str(),
                 0) != 0) {
        return FailedNow(FileOperation::Move, from);
    }
    if (FileResult synced = SyncFolder(targetFolder, to); !synced.ok) return synced;
    if (::unlinkat(sourceFolder.get(), source.name.c_str(), 0) != 0)
        return FailedNow(FileOperation::Move, from);
    return SyncFolder(sourceFolder, from);
}

FileResult PosixFileSystem::RemoveEmptyFolder(const std::string& path) {
    if (::rmdir(WithoutTrailingSlash(path).c_str()) != 0)
        return FailedNow(FileOperation::Remove, path);
    return FileResult::Success();
}

// The file is looked at through its folder, so that what is removed is the
// empty file that was looked at, not a link or a file put there meanwhile by
// a rename.
FileResult PosixFileSystem::RemoveEmptyFile(const std::string& path) {
    const Placement placement = PlacementOf(path);
    Descriptor folder;
    if (FileResult opened = OpenFolderOf(placement, folder); !opened.ok) return opened;
    struct stat info {};
    if (::fstatat(folder.get(), placement.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return FailedNow(FileOperation::Remove, path);
    }
    if (!S_ISREG(info.st_mode) || info.st_size != 0)
        return Failed(FileOperation::Remove, path, ENOTEMPTY);
    if (::unlinkat(folder.get(), placement.name.c_str(), 0) != 0)
        return FailedNow(FileOperation::Remove, path);
    return FileResult::Success();
}

// The blocks left to users other than root, as a user's writes may take.
bool PosixFileSystem::FreeBytes(const std::string& folder, std::uint64_t& bytes) {
    struct statvfs volume {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &volume) != 0) return false;
    bytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    return true;
}

bool PosixFileSystem::IsReadOnly(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

FileResult PosixFileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                          FileContent& content) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return FailedNow(FileOperation::Open, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return FailedNow(FileOperation::Size, path);
    if (info.st_size > maxBytes) return Failed(FileOperation::Read, path, EFBIG);
    const auto size = static_cast<std::size_t>(info.st_size);
    // An empty file has nothing to map; one the system will not map is read.
    if (const void* address = size > 0 ? MapWhole(fd.get(), size) : nullptr) {
        content = FileContent(std::make_unique<PosixMapping>(std::move(fd), path, info, address));
        return FileResult::Success();
    }
    PosixInputFile file(fd.Release(), path);
    std::string copy(size, '\0');
    FileResult read = ReadExactly(file, path, copy);
    if (read.ok) content = FileContent(std::move(copy));
    return read;
}

FileResult PosixFileSystem::OpenForReading(const std::string& path,
                                           std::unique_ptr<InputFile>& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FailedNow(FileOperation::Open, path);
    file = std::make_unique<PosixInputFile>(fd, path);
    return FileResult::Success();
}

FileResult PosixFileSystem::CreateFolder(const std::string& path) {
    const Placement placement = PlacementOf(path);
    Descriptor folder;
    if (FileResult opened = OpenFolderOf(placement, folder); !opened.ok) return opened;
    if (::mkdirat(folder.get(), placement.name.c_str(), 0700) == 0) {
        FileResult result = TakeFolderAttributes(folder, placement, path);
        return result.ok ? SyncFolder(folder, placement.folder) : result;
    }
    if (errno != EEXIST) return FailedNow(FileOperation::CreateFolder, path);
    struct stat info {};
    if (::fstatat(folder.get(), placement.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode)) {
        return FileResult::Success();
    }
    return Failed(FileOperation::CreateFolder, path, S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR);
}

FileResult PosixFileSystem::BeginReplacement(const std::string& path, const std::string& like,
                                             std::unique_ptr<ReplacementFile>& file) {
    std::unique_ptr<PosixReplacementFile> replacement;
    FileResult result = StartReplacement(path, like, replacement);
    file = std::move(replacement);
    return result;
}

FileResult PosixFileSystem::CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return FailedNow(FileOperation::Open, from);
    PosixInputFile source(in, from);
    std::unique_ptr<PosixReplacementFile> target;
    FileResult result = StartReplacement(to, from, target);
    if (!result.ok) return result;
    // The copy is what the run reads on, as the source is to be replaced.
    target->KeepCached();
    std::uint64_t size = 0;
    result = source.Size(size);
    if (result.ok && !CopiedInKernel(in, size, *target)) result = CopyRest(source, *target);
    if (result.ok) LeaveCache(in, size);
    return result.ok ? target->Rename() : result;
}

FileResult PosixFileSystem::FlushFolder(const std::string& path) {
    Descriptor folder(::open(WithoutTrailingSlash(path).c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return FailedNow(FileOperation::Flush, path);
    return SyncFolder(folder, path);
}

std::string SystemReason(int code) { return std::strerror(code); }

std::unique_ptr<FileSystem> NewPlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace pk2

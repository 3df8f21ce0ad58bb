// The POSIX file layer on real files: a replacement is whole on the disk
// before it takes its place, a backup copy is exact whichever way the
// kernel copies it, on file systems of three kinds mounted for the test, and
// a look at the folder's lock tells what taking it would, and takes nothing.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "test_support.h"

namespace pk2::test {
namespace {

// A file system of its own, mounted below the test's folder for its lifetime.
class MountedDisk {
public:
    MountedDisk(const std::filesystem::path& at, const std::string& mount) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = std::system((mount + " '" + at.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~MountedDisk() {
        if (mounted_) std::system(("umount '" + at_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// True when every byte of the file lies in blocks it shares with another file.
bool SharesAllBlocks(const std::filesystem::path& path) {
    constexpr unsigned MaxExtents = 64;
    std::vector<char> buffer(sizeof(fiemap) + MaxExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = MaxExtents;
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool mapped = fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    if (fd >= 0) ::close(fd);
    if (!mapped || map->fm_mapped_extents == 0) return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
        if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) return false;
    }
    return true;
}

// Bytes of every value, in a length that is no multiple of a block or of a
// read buffer.
std::string Content() {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (3 << 20) + 4097; ++i) bytes += char(i * 7 + i / 251);
    return bytes;
}

// How many of the file's pages are in the page cache.
std::size_t CachedPages(const std::filesystem::path& path) {
    const std::size_t size = std::filesystem::file_size(path);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const int fd = ::open(path.c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    std::vector<unsigned char> resident((size + page - 1) / page);
    ::mincore(map, size, resident.data());
    ::munmap(map, size);
    std::size_t cached = 0;
    for (unsigned char pageState : resident) cached += pageState & 1;
    return cached;
}

// Writes a file and flushes it, so that its pages are cached and clean.
void WriteFlushed(const std::filesystem::path& path, const std::string& content) {
    WriteBytes(path, content);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

class PosixFileSystemTest : public FolderTest {};

// Runs step on a thread of its own and gives its result, or nothing when it
// has not returned within a second: a loop that retries every error, not
// only an interrupted call, would spin there for ever.
std::optional<FileResult> WithinASecond(std::function<FileResult()> step) {
    auto outcome = std::make_shared<std::promise<FileResult>>();
    std::future<FileResult> result = outcome->get_future();
    std::thread([outcome, step = std::move(step)] { outcome->set_value(step()); }).detach();
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
    return result.get();
}

// A read or a write that the system refuses is an error that names the file
// and the system's reason, at once.
TEST_F(PosixFileSystemTest, AFailedReadOrWriteIsAnErrorNamingTheFile) {
    const std::string folder = (folder_ / "a folder").string();
    std::filesystem::create_directory(folder);
    std::unique_ptr<InputFile> input;
    ASSERT_TRUE(files_->OpenForReading(folder, input).ok) << "a folder opens, but reads fail";
    const std::optional<FileResult> read = WithinASecond([&] {
        char byte = 0;
        std::size_t delivered = 0;
        return input->Read(&byte, 1, delivered);
    });
    ASSERT_TRUE(read) << "the read did not return";
    EXPECT_FALSE(read->ok);
    EXPECT_EQ(read->error.path, folder);
    EXPECT_EQ(read->error.reason, std::strerror(EISDIR));

    // A file size limit makes the kernel refuse the write with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4096, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string path = (folder_ / "big").string();
    std::unique_ptr<ReplacementFile> file;
    const std::optional<FileResult> write = WithinASecond([&] {
        const FileResult begun = files_->BeginReplacement(path, file);
        return begun.ok ? file->Write(std::string(64 * 1024, 'x')) : begun;
    });
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_TRUE(write) << "the write did not return";
    EXPECT_FALSE(write->ok);
    EXPECT_EQ(write->error.path, TemporaryPathFor(path));
    EXPECT_EQ(write->error.reason, std::strerror(EFBIG));
}

TEST_F(PosixFileSystemTest, AReplacementIsWholeOnTheDiskBeforeItTakesThePlaceOfTheFile) {
    const std::string content = Content();
    for (bool completeFirst : {true, false}) {
        SCOPED_TRACE(completeFirst ? "completed, then committed" : "committed at once");
        const std::filesystem::path path = folder_ / "file";
        WriteBytes(path, "old");
        std::unique_ptr<ReplacementFile> replacement;
        ASSERT_TRUE(files_->BeginReplacement(path.string(), replacement).ok);
        ASSERT_TRUE(replacement->Write(content.substr(0, 100)).ok);
        ASSERT_TRUE(replacement->Write(content.substr(100)).ok);
        if (completeFirst) {
            ASSERT_TRUE(replacement->Complete().ok);
            EXPECT_TRUE(ReadBytes(TemporaryPathFor(path.string())) == content);
            EXPECT_EQ(ReadBytes(path), "old");
            EXPECT_FALSE(replacement->Write("more").ok) << "a completed file takes no more";
        }
        ASSERT_TRUE(replacement->Commit().ok);
        replacement.reset();
        EXPECT_TRUE(ReadBytes(path) == content);
        EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(path.string())));
    }
}

TEST_F(PosixFileSystemTest, ABackupIsExactWhicheverWayTheKernelCopiesIt) {
    const bool root = ::geteuid() == 0;
    const std::filesystem::path image = folder_ / "xfs.img";
    struct Case {
        const char* name;
        std::filesystem::path from;  // a folder
        std::string mount;           // how to mount a file system at from, or empty
        bool shared;                 // the copy shares its blocks with the original
    };
    const Case cases[] = {
        {"one file system: copy_file_range", folder_ / "here", "", false},
        {"from another file system: the read/write loop", folder_ / "tmpfs",
         "mount -t tmpfs -o size=16m tmpfs", false},
        {"a file system that clones: shared blocks", folder_ / "xfs",
         "truncate -s 320m '" + image.string() + "' && mkfs.xfs -q -m reflink=1 '" +
             image.string() + "' && mount -o loop '" + image.string() + "'",
         true},
    };
    const std::string content = Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MountedDisk> disk;
        if (!c.mount.empty()) {
            if (!root) continue;
            disk.emplace(c.from, c.mount);
            if (!disk->mounted()) {
                std::cout << "not tested, as nothing could be mounted: " << c.name << "\n";
                continue;
            }
        }
        std::filesystem::create_directories(c.from);
        // Beside the original on a file system that clones, else in the test's folder.
        const std::filesystem::path to = (c.shared ? c.from : folder_) / "backup";
        WriteBytes(c.from / "original", content);
        WriteBytes(to, "an older backup");
        ASSERT_TRUE(files_->CopyFile((c.from / "original").string(), to.string()).ok);
        EXPECT_TRUE(ReadBytes(to) == content) << "the copy differs from the original";
        EXPECT_EQ(SharesAllBlocks(to), c.shared);
        EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(to.string())));
        std::filesystem::remove(to);
    }
}

// A file read whole is mapped, not copied, and copied on from the file's own
// pages. A write to the file afterwards shows in them, so it must be noticed:
// nothing made from a moving file may pass for its content.
TEST_F(PosixFileSystemTest, AFileReadWholeIsMappedAndAWriteToItIsNoticed) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;  // or none
    };
    const Case cases[] = {
        {"left alone", nullptr},
        {"rewritten in place, same size",
         [](const std::filesystem::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "x", 1, 5000), 1);
             ::close(fd);
         }},
        {"grown",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         }},
        {"shortened",
         [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 4096); }},
    };
    const std::string content = Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder_ / "original";
        WriteFlushed(path, content);
        FileContent read;
        ASSERT_TRUE(files_->ReadWholeFile(path.string(), content.size(), read).ok);
        ASSERT_NE(read.mapping(), nullptr);
        if (c.change) c.change(path);
        const FileResult still = read.StillAsRead();
        EXPECT_EQ(still.ok, c.change == nullptr);
        if (!still.ok) {
            EXPECT_EQ(still.error.reason, "the file changed while it was read");
        }

        // A piece of the middle, then the rest, copied from the file itself.
        std::unique_ptr<ReplacementFile> copy;
        ASSERT_TRUE(files_->BeginReplacement((folder_ / "copy").string(), copy).ok);
        const std::string_view bytes = read.Bytes();
        FileResult written = copy->WriteFrom(read, bytes.substr(0, 100));
        if (written.ok) written = copy->WriteFrom(read, bytes.substr(100));
        if (std::string_view(c.name) == "shortened") {
            EXPECT_EQ(written.error.reason, "the file changed while it was read")
                << "the bytes cut off are nowhere to be copied from";
            continue;
        }
        ASSERT_TRUE(written.ok) << written.error.reason;
        ASSERT_TRUE(copy->Commit().ok);
        EXPECT_TRUE(ReadBytes(folder_ / "copy") == ReadBytes(path).substr(0, content.size()));
    }
}

// The run reads the backups and nothing else it has written or copied from,
// so the rest leave the page cache and their memory serves the next file.
TEST_F(PosixFileSystemTest, OnlyWhatTheRunReadsAgainStaysInThePageCache) {
    struct statfs disk {};
    ::statfs(folder_.c_str(), &disk);
    if (disk.f_type == 0x01021994) GTEST_SKIP() << "a tmpfs keeps every page it holds";
    const std::string content = Content();
    WriteFlushed(folder_ / "original", content);
    const std::size_t pages = CachedPages(folder_ / "original");
    ASSERT_GT(pages, 0u);
    ASSERT_TRUE(
        files_->CopyFile((folder_ / "original").string(), (folder_ / "backup").string()).ok);
    EXPECT_EQ(CachedPages(folder_ / "original"), 0u) << "the source, which is to be replaced";
    EXPECT_GT(CachedPages(folder_ / "backup"), pages / 2) << "the copy, which is read on";

    std::unique_ptr<ReplacementFile> replacement;
    ASSERT_TRUE(files_->BeginReplacement((folder_ / "new").string(), replacement).ok);
    ASSERT_TRUE(replacement->Write(content).ok);
    ASSERT_TRUE(replacement->Complete().ok);
    EXPECT_EQ(CachedPages(TemporaryPathFor((folder_ / "new").string())), 0u)
        << "a completed replacement, which nothing reads";
}

// Another run: a child process that takes the folder's lock through the file
// layer and holds it until it is dropped.
class RunInAChild {
public:
    RunInAChild(FileSystem& files, const std::string& folder) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(release[1]);
            std::unique_ptr<FolderLock> lock;
            FileError error;
            const char held = files.LockFolder(folder, lock, error) == LockOutcome::Held;
            [[maybe_unused]] const ssize_t said = ::write(ready[1], &held, 1);
            char byte = 0;
            [[maybe_unused]] const ssize_t told = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held;
        ::close(ready[0]);
        release_ = release[1];
    }
    ~RunInAChild() { Drop(); }
    bool held() const { return held_; }
    void Drop() {
        if (release_ >= 0) ::close(std::exchange(release_, -1));
        if (child_ > 0) ::waitpid(std::exchange(child_, -1), nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// A peek gives the outcome that taking the lock then has, whoever holds it:
// this process, another one, on the test's disk or on a tmpfs, whose device
// numbers the kernel's table of locks writes differently; and the lock, once
// dropped, is free again.
TEST_F(PosixFileSystemTest, APeekAtTheLockTellsWhatTakingItWould) {
    enum class Holder { Nobody, ThisProcess, AChild };
    struct Case {
        const char* name;
        const char* folder;  // below the test's folder
        const char* mount;   // a file system to mount there, or empty
        Holder holder;
        LockOutcome outcome;
    };
    const Case cases[] = {
        {"free", "free", "", Holder::Nobody, LockOutcome::Held},
        {"held by this process", "here", "", Holder::ThisProcess, LockOutcome::Busy},
        {"held by another process", "there", "", Holder::AChild, LockOutcome::Busy},
        {"held on a tmpfs", "tmpfs", "mount -t tmpfs -o size=1m tmpfs", Holder::AChild,
         LockOutcome::Busy},
        {"no such folder", "missing", "", Holder::Nobody, LockOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path at = folder_ / c.folder;
        std::optional<MountedDisk> disk;
        if (*c.mount) {
            disk.emplace(at, c.mount);
            if (!disk->mounted()) {
                std::cout << "not tested, as nothing could be mounted: " << c.name << "\n";
                continue;
            }
        } else if (c.outcome != LockOutcome::Failed) {
            std::filesystem::create_directory(at);
        }
        const std::string folder = at.string() + "/";
        std::unique_ptr<FolderLock> held;
        std::optional<RunInAChild> child;
        FileError error;
        if (c.holder == Holder::ThisProcess) {
            ASSERT_EQ(files_->LockFolder(folder, held, error), LockOutcome::Held);
        }
        if (c.holder == Holder::AChild) {
            ASSERT_TRUE(child.emplace(*files_, folder).held());
        }

        EXPECT_EQ(files_->PeekLock(folder, error), c.outcome);
        if (c.outcome == LockOutcome::Failed) {
            EXPECT_EQ(error.path, at.string());
            EXPECT_EQ(error.reason, std::strerror(ENOENT));
        }
        std::unique_ptr<FolderLock> taken;
        FileError takenError;
        EXPECT_EQ(files_->LockFolder(folder, taken, takenError), c.outcome);
        EXPECT_EQ(takenError.path, error.path);
        taken.reset();

        held.reset();
        if (child) child->Drop();
        if (c.outcome == LockOutcome::Busy) {
            EXPECT_EQ(files_->PeekLock(folder, error), LockOutcome::Held) << "once dropped";
        }
    }
}

// A peek takes nothing, not even a shared lock for a moment: a run that
// starts while another peeks, again and again, always gets the lock.
TEST_F(PosixFileSystemTest, APeekNeverKeepsARunOut) {
    std::atomic<bool> done = false;
    std::atomic<int> peeks = 0;
    std::thread peeker([&] {
        while (!done) {
            FileError error;
            files_->PeekLock(Prefix(), error);
            ++peeks;
        }
    });
    while (peeks == 0) std::this_thread::yield();
    int kept = 0;
    for (int run = 0; run < 20000 || peeks < 2000; ++run) {
        std::unique_ptr<FolderLock> lock;
        FileError error;
        if (files_->LockFolder(Prefix(), lock, error) != LockOutcome::Held) ++kept;
    }
    done = true;
    peeker.join();
    EXPECT_EQ(kept, 0) << "runs kept out of " << peeks << " peeks";
}

}  // namespace
}  // namespace pk2::test

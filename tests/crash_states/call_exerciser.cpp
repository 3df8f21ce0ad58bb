// Makes one of each kind of call that the call recorder follows, in the
// folder given, so that a test can check that the recorded log adds up to
// what the calls did. Exits 1 at the first call that fails.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Check(int result, const char* call) {
    if (result < 0) {
        std::perror(call);
        std::exit(1);
    }
    return result;
}

// A file made, written in several ways through two descriptors, flushed and
// renamed, all relative to the descriptor of a new folder.
void WriteInNewFolder(int folder) {
    Check(mkdirat(folder, "sub", 0777), "mkdirat");
    const int sub = Check(openat(folder, "sub", O_RDONLY | O_DIRECTORY | O_NOFOLLOW), "openat");
    const int fd =
        Check(openat(sub, "a.tmp", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644), "openat");
    Check(static_cast<int>(write(fd, "hello ", 6)), "write");
    iovec pieces[] = {{const_cast<char*>("wor"), 3}, {const_cast<char*>("ld"), 2}};
    Check(static_cast<int>(writev(fd, pieces, 2)), "writev");
    Check(static_cast<int>(pwrite(fd, "H", 1, 0)), "pwrite");
    const int copy = Check(dup(fd), "dup");
    Check(static_cast<int>(write(copy, "!?", 2)), "write");
    Check(ftruncate(fd, 12), "ftruncate");
    Check(fdatasync(copy), "fdatasync");
    Check(close(copy), "close");
    Check(close(fd), "close");
    Check(renameat(sub, "a.tmp", sub, "a"), "renameat");
    Check(fsync(sub), "fsync");
    Check(close(sub), "close");
    Check(fsync(folder), "fsync");
}

// A copy made by the kernel: a clone where the file system has one, else
// copy_file_range and sendfile.
void CopyInKernel(int folder) {
    const int in = Check(openat(folder, "sub/a", O_RDONLY), "openat");
    const int out = Check(openat(folder, "b", O_WRONLY | O_CREAT | O_TRUNC, 0644), "openat");
    if (ioctl(out, FICLONE, in) != 0) {
        Check(static_cast<int>(copy_file_range(in, nullptr, out, nullptr, 5, 0)),
              "copy_file_range");
        off_t from = 5;
        Check(static_cast<int>(sendfile(out, in, &from, 7)), "sendfile");
    }
    Check(fsync(out), "fsync");
    Check(close(out), "close");
    Check(close(in), "close");
}

// Names removed and moved, some of the data never flushed.
void RemoveAndMove(int folder, const std::string& path) {
    Check(flock(folder, LOCK_EX), "flock");
    Check(unlinkat(folder, "stale", 0), "unlinkat");
    Check(unlinkat(folder, "empty", AT_REMOVEDIR), "unlinkat");
    const int fd = Check(creat((path + "/c").c_str(), 0644), "creat");
    Check(static_cast<int>(write(fd, "unflushed", 9)), "write");
    Check(close(fd), "close");
    Check(renameat2(AT_FDCWD, (path + "/c").c_str(), folder, "d", RENAME_NOREPLACE), "renameat2");
    Check(rename((path + "/old").c_str(), (path + "/moved").c_str()), "rename");
    Check(fsync(folder), "fsync");
    Check(mkdir((path + "/late").c_str(), 0777), "mkdir");
    Check(flock(folder, LOCK_UN), "flock");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int folder = Check(open(argv[1], O_RDONLY | O_DIRECTORY), "open");
    WriteInNewFolder(folder);
    CopyInKernel(folder);
    RemoveAndMove(folder, argv[1]);
    Check(close(folder), "close");
    return 0;
}

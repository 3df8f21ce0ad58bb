/* The least a crash-safe patch of a device folder costs as a whole process:
 * the copies, flushes and renames the patch makes, in its order, and nothing
 * else. A C program, so that it loads no more than the C library.
 * Usage: process_floor FOLDER (holding PK2DeviceFile.dat and the readme). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const Device = "PK2DeviceFile.dat";
static const char *const Readme = "PicKit 2 Readme.txt";

static void Fail(const char *what, const char *path) {
    perror(path);
    fprintf(stderr, "process_floor: %s failed\n", what);
    exit(1);
}

/* Copies from into a new to, in the kernel, and flushes it. */
static void Copy(int fromFolder, const char *from, int toFolder, const char *to) {
    const int in = openat(fromFolder, from, O_RDONLY | O_CLOEXEC);
    const int out = openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    struct stat status;
    if (in < 0 || out < 0 || fstat(in, &status) != 0) Fail("open", from);
    for (off_t left = status.st_size; left > 0;) {
        const ssize_t copied = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
        if (copied <= 0) Fail("copy", from);
        left -= copied;
    }
    if (fsync(out) != 0) Fail("flush", to);
    close(in);
    close(out);
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || mkdirat(folder, "Saved", 0755) != 0) Fail("mkdir", argv[1]);
    if (fsync(folder) != 0) Fail("flush", argv[1]);
    const int saved = openat(folder, "Saved", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0) Fail("open", "Saved");
    Copy(folder, Device, saved, Device);
    Copy(folder, Readme, saved, Readme);
    if (fsync(saved) != 0) Fail("flush", "Saved");
    /* Each new file from its saved copy, renamed over the old one. */
    const char *const order[] = {Readme, Device};
    for (int i = 0; i < 2; ++i) {
        Copy(saved, order[i], folder, "new.tmp");
        if (renameat(folder, "new.tmp", folder, order[i]) != 0) Fail("rename", order[i]);
        if (fsync(folder) != 0) Fail("flush", argv[1]);
    }
    return 0;
}

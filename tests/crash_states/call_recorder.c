// Preloaded into a program, records every call that changes files below one
// folder, with the bytes written, so that the states a power cut may leave
// can be rebuilt afterwards. Set CALL_RECORDER_ROOT to the folder and
// CALL_RECORDER_LOG to the log file.
//
// Each record is one line "kind<TAB>fd<TAB>fd2<TAB>number<TAB>path<TAB>path2<TAB>length"
// followed by length bytes of data. Paths are absolute, with symbolic links
// of their folders resolved; a call that fails changed nothing and is left out.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Room for a resolved path: a folder of up to PATH_MAX and a name.
enum { TrackedLimit = 65536, PathSize = 2 * PATH_MAX + 2 };

// Held by Emit from the header to the last byte of data, so that records of two threads cannot mix
// in the log.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t once = PTHREAD_ONCE_INIT;
// Stays -1 when a setting is missing or the log cannot be opened; the calls then still work but
// nothing is recorded.
static int logFd = -1;
// Kept in the form realpath gives, without symbolic links, so that it can be compared with the
// paths from Resolve and /proc/self/fd as plain text.
static char root[PATH_MAX];
static size_t rootLength;
static unsigned char tracked[TrackedLimit];  // 1: the descriptor is of a file below root

// The next definition of name, bypassing this library.
static void* Real(const char* name) {
    // RTLD_NEXT searches only the libraries loaded after this one, so the search cannot come back
    // to the wrapper that asked.
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        static const char message[] = "call_recorder: a call is missing\n";
        (void)!write(2, message, sizeof message - 1);
        abort();
    }
    return found;
}

// Declares real_name, the definition of name that this library hides.
#define REAL(name)                                    \
    static __typeof__(&name) real_##name;             \
    if (!real_##name) {                               \
        void* symbol = Real(#name);                   \
        memcpy(&real_##name, &symbol, sizeof symbol); \
    }

static void Start(void) {
    const char* folder = getenv("CALL_RECORDER_ROOT");
    const char* log = getenv("CALL_RECORDER_LOG");
    if (!folder || !log || !realpath(folder, root)) return;
    rootLength = strlen(root);
    // The plain open would lead through Opened to Recording, and so to pthread_once while Start is
    // still running inside it, which would wait forever.
    REAL(open);
    // O_APPEND keeps what an existing log holds and puts each write at its end. O_CLOEXEC keeps
    // the descriptor out of programs started by exec.
    logFd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Once this returns nonzero, root, rootLength and logFd are set, so Below must only be used after
// it. A thread that comes while another runs Start waits for it to end.
static int Recording(void) {
    pthread_once(&once, Start);
    return logFd >= 0;
}

// The character after the prefix decides: with root /a/b, both /a/b and /a/b/c are below, but
// /a/bc is not.
static int Below(const char* path) {
    return strncmp(path, root, rootLength) == 0 && (path[rootLength] == '/' || !path[rootLength]);
}

// The range test comes first, so a failed descriptor of -1 never reaches the array.
static int IsTracked(int fd) { return fd >= 0 && fd < TrackedLimit && tracked[fd]; }

static void SetTracked(int fd, int value) {
    if (fd >= 0 && fd < TrackedLimit) tracked[fd] = (unsigned char)value;
}

// Asks the kernel for the name the open file has now, so a file renamed after it was opened gives
// its new name. path must have room for PATH_MAX bytes; on failure it becomes empty, which Below
// refuses.
static void PathOfDescriptor(int fd, char* path) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no final zero, so one byte is kept back for it.
    const ssize_t length = readlink(link, path, PATH_MAX - 1);
    path[length < 0 ? 0 : length] = '\0';
}

// Writes the two texts with a slash between into out; a path too long for
// out leaves it empty, which lies below no folder.
static void Join(char* out, size_t size, const char* first, const char* second) {
    // snprintf returns the length it needed without the final zero, so a result equal to size
    // already means that a character was cut.
    if (snprintf(out, size, "%s/%s", first, second) >= (int)size) out[0] = '\0';
}

// The absolute path that (folder, path) names, its folder part resolved; the
// last part is kept as it is, since it may not exist yet or any more.
static void Resolve(int folder, const char* path, char* resolved) {
    char joined[PathSize];
    char base[PATH_MAX] = "";
    // An absolute path ignores folder, as in the calls themselves. base stays empty, so "/x/c" is
    // joined to "//x/c"; realpath later turns the folder "//x" into "/x".
    if (path[0] != '/') {
        if (folder == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) base[0] = '\0';
        } else {
            PathOfDescriptor(folder, base);
        }
    }
    Join(joined, sizeof joined, base, path);
    // Slashes at the end are dropped, or "sub/" would have an empty last part. A lone "/" is kept.
    size_t end = strlen(joined);
    while (end > 1 && joined[end - 1] == '/') joined[--end] = '\0';
    char* slash = strrchr(joined, '/');
    // There is no slash when, for one, Join found the path too long and left it empty. The result
    // is then empty too.
    if (!slash) {
        resolved[0] = '\0';
        return;
    }
    *slash = '\0';
    char parent[PATH_MAX];
    // Only the folder is resolved: rename and unlink act on a symbolic link itself, and resolving
    // the whole path would name its target instead. For "/x" the folder part is empty and stands
    // for "/".
    if (!realpath(joined[0] ? joined : "/", parent)) {
        // A folder that cannot be resolved keeps its text as joined.
        Join(resolved, PathSize, joined, slash + 1);
    } else {
        // The root folder is passed as an empty text, since Join adds the slash itself: "/x" and
        // not "//x".
        Join(resolved, PathSize, strcmp(parent, "/") == 0 ? "" : parent, slash + 1);
    }
}

// Writes one record whole. With pieces 0 the data is never looked at and may be null; path and
// path2 must be texts, empty where there is none.
static void Emit(const char* kind, int fd, int fd2, long long number, const char* path,
                 const char* path2, const struct iovec* data, int pieces) {
    size_t length = 0;
    for (int i = 0; i < pieces; ++i) length += data[i].iov_len;
    // Each path is shorter than PathSize. The longest kind has 12 characters, the two descriptors
    // up to 11 each, number and length up to 20 each, and there are 7 separators: 81 in all, so
    // 128 is enough.
    char header[2 * PathSize + 128];
    const int headerLength = snprintf(header, sizeof header, "%s\t%d\t%d\t%lld\t%s\t%s\t%zu\n",
                                      kind, fd, fd2, number, path, path2, length);
    // The writes below go through this library's own write. They are not recorded because logFd
    // was opened by real_open, which sets no mark in tracked; with a mark they would enter Emit
    // again and wait for a lock their own thread holds.
    pthread_mutex_lock(&lock);
    (void)!write(logFd, header, (size_t)headerLength);
    for (int i = 0; i < pieces; ++i) {
        const char* bytes = data[i].iov_base;
        // write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
        for (size_t done = 0; done < data[i].iov_len;) {
            const ssize_t count = write(logFd, bytes + done, data[i].iov_len - done);
            if (count <= 0) break;
            done += (size_t)count;
        }
    }
    pthread_mutex_unlock(&lock);
}

// A call on a descriptor of a file below root.
static void EmitOnDescriptor(const char* kind, int fd, int fd2, long long number,
                             const struct iovec* data, int pieces) {
    char path[PATH_MAX];
    // Looked up for each record, so the path is the one the file has at that moment and not the
    // one it was opened by.
    PathOfDescriptor(fd, path);
    Emit(kind, fd, fd2, number, path, "", data, pieces);
}

static void EmitOnPaths(const char* kind, long long number, const char* path, const char* path2) {
    // One end below root is enough, so a file moved into or out of the folder is recorded as well.
    if (Below(path) || (path2[0] && Below(path2))) Emit(kind, -1, -1, number, path, path2, 0, 0);
}

// Hands fd back unchanged, a failed one included, so that the open wrappers can return its result
// directly.
static int Opened(int fd, int flags) {
    if (fd < 0 || !Recording()) return fd;
    char path[PATH_MAX];
    PathOfDescriptor(fd, path);
    const int below = Below(path);
    // Set for files outside root too, to clear a mark left by an earlier file that had the same
    // number.
    SetTracked(fd, below);
    if (below) {
        struct stat info;
        // For an open, the fd2 field holds 1 for a folder and 0 otherwise, and number holds the
        // flags, which tell whether the call could create or empty the file.
        const int folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        Emit("open", fd, folder, flags, path, "", 0, 0);
    }
    return fd;
}

// Callers pass a mode only with these flags, and reading an argument that was not passed is
// undefined. __O_TMPFILE is the bare bit: O_TMPFILE also contains O_DIRECTORY and would match
// every open of a folder that uses that flag.
static mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

// mode is passed on even when it is 0 for want of an argument, since open ignores it without the
// flags that need it.
#define OPEN_CALL(name)                                       \
    int name(const char* path, int flags, ...) {              \
        va_list arguments;                                    \
        va_start(arguments, flags);                           \
        const mode_t mode = ModeArgument(flags, arguments);   \
        va_end(arguments);                                    \
        REAL(name);                                           \
        return Opened(real_##name(path, flags, mode), flags); \
    }
// folder needs no Resolve here, because Opened takes the path from the new descriptor.
#define OPENAT_CALL(name)                                             \
    int name(int folder, const char* path, int flags, ...) {          \
        va_list arguments;                                            \
        va_start(arguments, flags);                                   \
        const mode_t mode = ModeArgument(flags, arguments);           \
        va_end(arguments);                                            \
        REAL(name);                                                   \
        return Opened(real_##name(folder, path, flags, mode), flags); \
    }
// The names with 64 are separate symbols that programs may be linked to, so each needs a wrapper
// of its own.
OPEN_CALL(open)
OPEN_CALL(open64)
OPENAT_CALL(openat)
OPENAT_CALL(openat64)

#define FORTIFIED_OPEN(name, plain) \
    int name(const char* path, int flags) { return plain(path, flags, 0); }
#define FORTIFIED_OPENAT(name, plain) \
    int name(int folder, const char* path, int flags) { return plain(folder, path, flags, 0); }
FORTIFIED_OPEN(__open_2, open)
FORTIFIED_OPEN(__open64_2, open64)
FORTIFIED_OPENAT(__openat_2, openat)
FORTIFIED_OPENAT(__openat64_2, openat64)

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
// Goes through creat and so through open, where it is recorded once, as an open with O_CREAT and
// O_TRUNC.
int creat64(const char* path, mode_t mode) { return creat(path, mode); }

// Moving by 0 from the current place returns the position and leaves it where it was.
static off64_t PositionOf(int fd) { return lseek64(fd, 0, SEEK_CUR); }

// Data that a call put at offset of fd, given as pieces of memory.
static void Wrote(int fd, off64_t offset, const struct iovec* data, int pieces, ssize_t count) {
    if (count <= 0 || !Recording() || !IsTracked(fd)) return;
    // The pieces are copied so that their lengths can be cut without touching the caller's array.
    struct iovec taken[64];
    int used = 0;
    // Shares count out over the pieces in order. With pieces of 3 and 2 bytes and a count of 4,
    // the first is taken whole and the second cut to 1.
    for (ssize_t left = count; left > 0 && used < pieces && used < 64; ++used) {
        taken[used] = data[used];
        if ((ssize_t)taken[used].iov_len > left) taken[used].iov_len = (size_t)left;
        left -= (ssize_t)taken[used].iov_len;
    }
    EmitOnDescriptor("write", fd, -1, offset, taken, used);
}

// The same, for data the kernel moved from source at sourceOffset: read back.
static void CopiedInto(int fd, off64_t offset, int source, off64_t sourceOffset, ssize_t count) {
    if (count <= 0 || !Recording() || !IsTracked(fd)) return;
    char* bytes = malloc((size_t)count);
    ssize_t got = 0;
    while (bytes && got < count) {
        // Read from source, since fd may be open for writing only. pread leaves the position of
        // source alone, so the program does not notice.
        const ssize_t part = pread(source, bytes + got, (size_t)(count - got), sourceOffset + got);
        if (part <= 0) break;
        got += part;
    }
    // Holds only the bytes really read, which are fewer than count if source ends early.
    const struct iovec data = {bytes, (size_t)got};
    EmitOnDescriptor("write", fd, -1, offset, &data, 1);
    free(bytes);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    REAL(write);
    const ssize_t count = real_write(fd, bytes, size);
    // The IsTracked test also lets the log's own writes pass without a record.
    if (count > 0 && IsTracked(fd)) {
        const struct iovec data = {(void*)bytes, size};
        // The start is worked out after the call, which is right for O_APPEND too, where the
        // kernel picks the place. After "hello " and then "world" the position is 11, so the
        // second write began at 11 - 5 = 6.
        Wrote(fd, PositionOf(fd) - count, &data, 1, count);
    }
    return count;
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    REAL(pwrite);
    const ssize_t count = real_pwrite(fd, bytes, size, offset);
    const struct iovec data = {(void*)bytes, size};
    // pwrite does not move the position, so the offset is taken from the argument. Wrote itself
    // drops failed calls and untracked descriptors.
    Wrote(fd, offset, &data, 1, count);
    return count;
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
    return pwrite(fd, bytes, size, offset);
}

ssize_t writev(int fd, const struct iovec* data, int pieces) {
    REAL(writev);
    const ssize_t count = real_writev(fd, data, pieces);
    // Same reckoning as in write: the position after the call less the bytes written.
    if (count > 0 && IsTracked(fd)) Wrote(fd, PositionOf(fd) - count, data, pieces, count);
    return count;
}

ssize_t pwritev(int fd, const struct iovec* data, int pieces, off_t offset) {
    REAL(pwritev);
    const ssize_t count = real_pwritev(fd, data, pieces, offset);
    Wrote(fd, offset, data, pieces, count);
    return count;
}

ssize_t copy_file_range(int source, off64_t* sourceOffset, int fd, off64_t* offset, size_t size,
                        unsigned flags) {
    REAL(copy_file_range);
    // Both offsets must be read before the call, which moves them on. An offset of 5 is 12 after 7
    // bytes are copied, and the data would be read back from the wrong place.
    const off64_t from = sourceOffset ? *sourceOffset : PositionOf(source);
    const off64_t to = offset ? *offset : PositionOf(fd);
    const ssize_t count = real_copy_file_range(source, sourceOffset, fd, offset, size, flags);
    CopiedInto(fd, to, source, from, count);
    return count;
}

ssize_t sendfile64(int fd, int source, off64_t* sourceOffset, size_t size) {
    REAL(sendfile64);
    const off64_t from = sourceOffset ? *sourceOffset : PositionOf(source);
    // The target has no offset argument, so its own position counts; it too must be read before
    // the call.
    const off64_t to = PositionOf(fd);
    const ssize_t count = real_sendfile64(fd, source, sourceOffset, size);
    CopiedInto(fd, to, source, from, count);
    return count;
}

// The form with the system's own offset: where that has 32 bits, it goes
// through the 64-bit one above.
ssize_t sendfile(int fd, int source, off_t* sourceOffset, size_t size) {
    // Without an offset the kernel uses and moves the position of source, so there is nothing to
    // hand back.
    if (!sourceOffset) return sendfile64(fd, source, NULL, size);
    off64_t offset = *sourceOffset;
    // Recorded inside sendfile64, so not again here. The call moves on the local copy, which is
    // then stored back for the caller.
    const ssize_t count = sendfile64(fd, source, &offset, size);
    *sourceOffset = (off_t)offset;
    return count;
}

// The new size goes into number, and the record carries no data.
static void Resized(int fd, off_t size) {
    if (Recording() && IsTracked(fd)) EmitOnDescriptor("truncate", fd, -1, size, 0, 0);
}

int ftruncate(int fd, off_t size) {
    REAL(ftruncate);
    const int result = real_ftruncate(fd, size);
    if (result == 0) Resized(fd, size);
    return result;
}

int ftruncate64(int fd, off64_t size) { return ftruncate(fd, size); }

// Space reserved past the end reads as zeros, like a file made longer.
static void Reserved(int fd, int mode, off_t offset, off_t size) {
    struct stat info;
    // Mode 0 may lengthen the file. Reserving 100 bytes at 50 in a file of 100 makes it 150, equal
    // to offset + size, and is recorded; a file of 200 stays at 200 and is not. If the file
    // already ended exactly there, the record only repeats its size.
    if (mode == 0 && IsTracked(fd) && fstat(fd, &info) == 0 && info.st_size == offset + size) {
        Resized(fd, info.st_size);
    }
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
    REAL(fallocate);
    const int result = real_fallocate(fd, mode, offset, size);
    if (result == 0) Reserved(fd, mode, offset, size);
    return result;
}

int fallocate64(int fd, int mode, off64_t offset, off64_t size) {
    return fallocate(fd, mode, offset, size);
}

int posix_fallocate(int fd, off_t offset, off_t size) {
    REAL(posix_fallocate);
    const int result = real_posix_fallocate(fd, offset, size);
    // posix_fallocate returns an error number rather than -1, but 0 still means success. It has no
    // mode, so 0 is passed.
    if (result == 0) Reserved(fd, 0, offset, size);
    return result;
}

int posix_fallocate64(int fd, off64_t offset, off64_t size) {
    return posix_fallocate(fd, offset, size);
}

// A clone makes the target hold the source's bytes: recorded as data written.
static void Cloned(int fd, unsigned long request, const void* argument) {
    struct stat info;
    if (request == FICLONE) {
        // For FICLONE the argument is the source descriptor itself, not an address.
        const int source = (int)(intptr_t)argument;
        if (fstat(source, &info) != 0) return;
        // Recorded as a truncate to 0 and then one write of the whole source. An empty source
        // leaves only the truncate, since CopiedInto skips a count of 0.
        Resized(fd, 0);
        CopiedInto(fd, 0, source, 0, info.st_size);
    } else if (request == FICLONERANGE) {
        const struct file_clone_range* range = argument;
        off_t length = (off_t)range->src_length;
        // A length of 0 means up to the end of the source: with 100 bytes and src_offset 40, the
        // length becomes 60.
        if (length == 0 && fstat((int)range->src_fd, &info) == 0) {
            length = info.st_size - (off_t)range->src_offset;
        }
        CopiedInto(fd, (off_t)range->dest_offset, (int)range->src_fd, (off_t)range->src_offset,
                   length);
    }
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    // Read as a pointer whatever the request, and passed on as it came; Cloned gives it a meaning
    // only for the two clone requests.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    REAL(ioctl);
    const int result = real_ioctl(fd, request, argument);
    if (result == 0 && Recording() && IsTracked(fd)) Cloned(fd, request, argument);
    return result;
}

static void Flushed(int fd, int result) {
    // Folders opened below root are tracked too, so flushing a folder, which makes its names
    // durable, is recorded in the same way.
    if (result == 0 && Recording() && IsTracked(fd)) EmitOnDescriptor("sync", fd, -1, 0, 0, 0);
}

int fsync(int fd) {
    REAL(fsync);
    const int result = real_fsync(fd);
    Flushed(fd, result);
    return result;
}

int fdatasync(int fd) {
    REAL(fdatasync);
    const int result = real_fdatasync(fd);
    Flushed(fd, result);
    return result;
}

// Starts write-back only: it makes nothing durable, so it is recorded as such.
int sync_file_range(int fd, off64_t offset, off64_t size, unsigned flags) {
    REAL(sync_file_range);
    const int result = real_sync_file_range(fd, offset, size, flags);
    if (result == 0 && Recording() && IsTracked(fd)) {
        EmitOnDescriptor("writeback", fd, -1, 0, 0, 0);
    }
    return result;
}

void sync(void) {
    REAL(sync);
    real_sync();
    // Concerns no single file, so it goes straight to Emit; EmitOnPaths would drop it for its
    // empty path.
    if (Recording()) Emit("syncall", -1, -1, 0, "", "", 0, 0);
}

int syncfs(int fd) {
    REAL(syncfs);
    const int result = real_syncfs(fd);
    if (result == 0 && Recording()) Emit("syncall", -1, -1, 0, "", "", 0, 0);
    return result;
}

int close(int fd) {
    REAL(close);
    const int wasTracked = IsTracked(fd) && Recording();
    char path[PATH_MAX] = "";
    // Must come before the real close, after which the link in /proc/self/fd is gone.
    if (wasTracked) PathOfDescriptor(fd, path);
    // Cleared before the real close: once the number is free, another thread may open a file under
    // it, and clearing afterwards would wipe out that file's mark.
    SetTracked(fd, 0);
    const int result = real_close(fd);
    // The descriptor is gone even when close reports an error.
    if (wasTracked) Emit("close", fd, -1, 0, path, "", 0, 0);
    return result;
}

static int Duplicated(int fd, int copy) {
    // dup2 of a descriptor onto itself changes nothing, so it leaves no record.
    if (copy >= 0 && copy != fd && Recording()) {
        // dup2 and dup3 silently close what copy was before. Its old mark is still set here, but
        // its link already shows the new file, so the path is left empty.
        if (IsTracked(copy)) Emit("close", copy, -1, 0, "", "", 0, 0);
        // Set even when fd is not tracked, so that no mark of the earlier file stays on copy.
        SetTracked(copy, IsTracked(fd));
        if (IsTracked(fd)) EmitOnDescriptor("dup", fd, copy, 0, 0, 0);
    }
    return copy;
}

int dup(int fd) {
    REAL(dup);
    return Duplicated(fd, real_dup(fd));
}

int dup2(int fd, int copy) {
    REAL(dup2);
    return Duplicated(fd, real_dup2(fd, copy));
}

int dup3(int fd, int copy, int flags) {
    REAL(dup3);
    return Duplicated(fd, real_dup3(fd, copy, flags));
}

static int Controlled(int fd, int command, int result) {
    // Only these two commands return a new descriptor, which then counts like one made by dup.
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) return Duplicated(fd, result);
    return result;
}

// Some commands take a number, some an address and some nothing, so the third argument is fetched
// as a pointer and passed on unread.
#define FCNTL_CALL(name)                                                    \
    int name(int fd, int command, ...) {                                    \
        va_list arguments;                                                  \
        va_start(arguments, command);                                       \
        void* argument = va_arg(arguments, void*);                          \
        va_end(arguments);                                                  \
        REAL(name);                                                         \
        return Controlled(fd, command, real_##name(fd, command, argument)); \
    }
FCNTL_CALL(fcntl)
FCNTL_CALL(fcntl64)

// The calls on names: resolved before the call, recorded after it succeeded.
#define NAME_CALL_AT(kind, number, folder, path, call)                     \
    do {                                                                   \
        int ready = Recording();                                           \
        char resolved[PathSize];                                           \
        if (ready) Resolve(folder, path, resolved);                        \
        const int result = call;                                           \
        if (ready && result == 0) EmitOnPaths(kind, number, resolved, ""); \
        return result;                                                     \
    } while (0)

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    REAL(renameat2);
    // Asked once and kept, so that source and target are read after the call only if they were
    // filled before it.
    const int ready = Recording();
    char source[PathSize], target[PathSize];
    if (ready) {
        Resolve(fromFolder, from, source);
        Resolve(toFolder, to, target);
    }
    const int result = real_renameat2(fromFolder, from, toFolder, to, flags);
    // The flags go into number, so that an exchange of two names can be told from a plain rename.
    if (ready && result == 0) EmitOnPaths("rename", flags, source, target);
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    // rename and renameat both end in renameat2, so each is recorded once and in the same form.
    return renameat2(fromFolder, from, toFolder, to, 0);
}

int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int folder, const char* path, int flags) {
    REAL(unlinkat);
    // The macro makes the call between resolving and recording, and returns from this function
    // itself. It needs real_unlinkat, so REAL must come first.
    NAME_CALL_AT((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", 0, folder, path,
                 real_unlinkat(folder, path, flags));
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }
int rmdir(const char* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

int remove(const char* path) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder is unlinked as a link. If it
    // fails, unlinkat is called without the flag and reports the error.
    const int folder = lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
    return unlinkat(AT_FDCWD, path, folder ? AT_REMOVEDIR : 0);
}

int mkdirat(int folder, const char* path, mode_t mode) {
    REAL(mkdirat);
    NAME_CALL_AT("mkdir", 0, folder, path, real_mkdirat(folder, path, mode));
}

int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

int truncate(const char* path, off_t size) {
    REAL(truncate);
    // There is no descriptor to name here, hence a kind apart from "truncate"; the size is in
    // number as there.
    NAME_CALL_AT("truncatepath", size, AT_FDCWD, path, real_truncate(path, size));
}

// Builds the benchmark's device folders and copies files as cp does.
#include "bench_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "device_image_builder.h"

namespace bench {
namespace {

// Generates device images and readmes of a chosen size, sets up a fresh folder for a measurement,
// copies and flushes files with plain system calls, and runs programs to learn their time and
// memory. The generated contents take their names from one numbering function, so the anchor is
// the one name that breaks the pattern. The file routines share helpers that throw with the path
// and errno. PrepareFolder belongs before the timed step, since it rebuilds the folder and flushes
// it.
constexpr char Anchor[] = "PIC16F1933";
constexpr std::size_t RecordBodyBytes = 202;
// Every part but the anchor is in a family the new parts are not in.
constexpr std::uint16_t OtherFamily = 3;

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Names start "PIC18F", so none of them contains the anchor's name.
std::string PartName(std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "PIC18F%07zu", index);
    return name;
}

// O_CLOEXEC keeps the descriptor out of programs started by CostOfRun. The mode 0644 matters only
// when flags contain O_CREAT.
int OpenOrFail(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) Fail("open", path);
    return fd;
}

void WriteAll(int fd, const char* bytes, std::size_t size, const fs::path& path) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was taken; an
        // interrupted call has written nothing and is repeated.
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) Fail("write", path);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void SyncAndClose(int fd, const fs::path& path) {
    if (::fsync(fd) != 0) Fail("fsync", path);
    if (::close(fd) != 0) Fail("close", path);
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pk2-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string itself holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    fs::remove_all(path_, ignored);
}

std::string SyntheticDeviceFile(std::size_t totalBytes, double anchorFraction) {
    pk2::test::DeviceImageBuilder builder;
    builder.notes = "Synthetic device file for the patch benchmark";
    // A generated name has 13 characters, so a record takes 1 + 13 + 202 = 216 bytes; 1 MiB gives
    // 4854 records. totalBytes must cover at least one record, because count - 1 is unsigned.
    const std::size_t recordBytes = 1 + PartName(0).size() + RecordBodyBytes;
    const std::size_t count = totalBytes / recordBytes;
    const auto anchorIndex = static_cast<std::size_t>(anchorFraction * (count - 1));
    builder.partNames.resize(count);
    builder.partFamilies.assign(count, OtherFamily);
    for (std::size_t i = 0; i < count; ++i) builder.partNames[i] = PartName(i);
    builder.partNames[anchorIndex] = Anchor;
    builder.partFamilies[anchorIndex] = pk2::test::DeviceImageBuilder::DefaultFamily;
    return builder.Build();
}

std::string ManyLineReadme(std::size_t totalBytes) {
    std::string text = "PicKit 2 Programmer Software readme\r\n\r\nDevice File Version 1.62.00\r\n";
    text.reserve(totalBytes + 64);
    const std::size_t lineBytes = 2 * PartName(0).size() + 3 + 2;
    const std::size_t lineCount = totalBytes / lineBytes;
    const std::size_t anchorLine = lineCount - lineCount / 20;
    for (std::size_t line = 4; line <= lineCount; ++line) {
        text += PartName(2 * line) + "   " + (line == anchorLine ? Anchor : PartName(2 * line + 1));
        text += "\r\n";
    }
    return text;
}

std::string OneLineReadme(std::size_t totalBytes) {
    std::string text;
    text.reserve(totalBytes + 64);
    // Each step adds 16 bytes and the loop stops 32 short, which leaves room for the last name,
    // the anchor and CR LF within totalBytes.
    for (std::size_t i = 0; text.size() + 32 < totalBytes; ++i) text += PartName(i) + "   ";
    return text + Anchor + "\r\n";
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    const int fd = OpenOrFail(path, O_WRONLY | O_CREAT | O_TRUNC);
    WriteAll(fd, bytes.data(), bytes.size(), path);
    SyncAndClose(fd, path);
}

void PrepareFolder(const fs::path& source, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (const char* name : {DeviceName, ReadmeName}) {
        fs::copy_file(source / name, folder / name);
    }
    const int fd = OpenOrFail(folder, O_RDONLY | O_DIRECTORY);
    // syncfs flushes the whole file system holding folder, including the removal of the previous
    // copy, so that work does not fall into the next timing.
    if (::syncfs(fd) != 0) Fail("syncfs", folder);
    ::close(fd);
}

void CopyAsCp(const fs::path& from, const fs::path& to) {
    const int in = OpenOrFail(from, O_RDONLY);
    const int out = OpenOrFail(to, O_WRONLY | O_CREAT | O_TRUNC);
    if (::ioctl(out, FICLONE, in) != 0) {
        // Null offsets make both file positions advance, so the read loop below continues wherever
        // this one stopped, whether at the end, on an error or at the very first call.
        while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
        }
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t count = ::read(in, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) Fail("read", from);
            if (count == 0) break;
            WriteAll(out, buffer.data(), static_cast<std::size_t>(count), to);
        }
    }
    ::close(in);
    SyncAndClose(out, to);
}

void SyncFolder(const fs::path& folder) {
    const int fd = OpenOrFail(folder, O_RDONLY | O_DIRECTORY);
    if (::fsync(fd) != 0) Fail("fsync", folder);
    ::close(fd);
}

RunCost CostOfRun(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers refer into arguments, which outlives the call. The array is built before fork
    // so that the child allocates nothing.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // A child whose execv fails leaves through _exit with 127, without flushing stdio buffers
        // copied from the parent; the status check then throws.
        const int null = ::open("/dev/null", O_RDWR);
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, stream);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) Fail("run", arguments[0]);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " did not run to a successful end");
    }
    // Linux reports ru_maxrss in KiB, hence the factor 1024.
    return {seconds, static_cast<std::size_t>(usage.ru_maxrss) * 1024};
}

std::size_t PeakResidentBytesOfRun(const std::string& program, const fs::path& folder) {
    return CostOfRun({program, "--yes", "--no-wait", folder.string()}).peakResidentBytes;
}

}  // namespace bench

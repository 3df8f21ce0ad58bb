// The files the patch benchmark works on: synthetic device folders, a fresh
// copy of one per measurement, and the fsynced copy that is the floor.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline constexpr char DeviceName[] = "PK2DeviceFile.dat";
inline constexpr char ReadmeName[] = "PicKit 2 Readme.txt";

// A new folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A device image of about totalBytes in records of 1 + name + 202 bytes,
// with the anchor record at anchorFraction (0 first, 1 last) of them.
std::string SyntheticDeviceFile(std::size_t totalBytes, double anchorFraction);
// A CRLF readme of about totalBytes in lines of 31 bytes, with the version on
// line 3 and the anchor on one late line.
std::string ManyLineReadme(std::size_t totalBytes);
// A readme that is one line of about totalBytes, naming the anchor near its end.
std::string OneLineReadme(std::size_t totalBytes);

void WriteFile(const fs::path& path, const std::string& bytes);

// Replaces folder with a copy of the two files of source, all on the disk,
// so that a measurement starts with nothing left to flush.
void PrepareFolder(const fs::path& source, const fs::path& folder);

// Copies from to to, over its content, as cp does: a clone of the blocks
// where the file system offers one, else copy_file_range, else a read/write
// loop; then fsyncs it, as sync FILE does.
void CopyAsCp(const fs::path& from, const fs::path& to);

// Makes the names in folder durable.
void SyncFolder(const fs::path& folder);

// What a program run to its end cost: its wall time, from the start of the
// process to its exit, and its peak resident size.
struct RunCost {
    double seconds;
    std::size_t peakResidentBytes;
};

// Runs arguments[0] with the arguments, its standard streams on /dev/null,
// and throws unless it exits with 0.
RunCost CostOfRun(const std::vector<std::string>& arguments);

// Runs the console program on folder without pauses; its peak resident size.
std::size_t PeakResidentBytesOfRun(const std::string& program, const fs::path& folder);

}  // namespace bench

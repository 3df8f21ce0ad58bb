// Shared fixtures of the patcher tests: a fresh temporary folder, a host that
// records every call, and builders of device images and readmes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "file_system.h"
#include "patch_host.h"
#include "refusal.h"

namespace pk2::test {

// How a read-only file is made writable on this platform, as the messages say.
// A read-only file is so by an attribute on Windows, by its permission bits
// elsewhere.
#ifdef _WIN32
inline constexpr char MakeWritable[] = "Clear its read-only attribute";
inline constexpr bool ReadOnlyByAttribute = true;
#else
inline constexpr char MakeWritable[] = "Give its owner the right to write it (chmod u+w)";
inline constexpr bool ReadOnlyByAttribute = false;
#endif

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string LittleEndian32(std::uint32_t value);
// The four new records, one after another, as the patch writes them.
std::string BuiltInRecordBytes();
// Leaves the file readable by its owner alone: read-only on every platform.
void MakeReadOnly(const std::filesystem::path& path);
// Every file below folder with its content ("<folder>" for a folder), by
// path relative to it, sorted.
std::vector<std::pair<std::string, std::string>> FolderSnapshot(
    const std::filesystem::path& folder);

// A device image laid out as the programmer software reads it: the header,
// families, level-6 part records naming listed families, and scripts.
// Everything is settable so a test can build exactly the file it needs.
struct DeviceImageBuilder {
    // The family of the four built-in records: the 15th family record, as in
    // the published files, where each family's id equals its position.
    static constexpr std::uint16_t DefaultFamily = 14;
    // The highest script number that the built-in records name.
    static constexpr std::size_t DefaultScripts = 261;

    std::uint32_t major = 1;
    std::uint32_t minor = 62;
    std::uint32_t revision = 0;
    std::string notes = "notes";
    std::uint8_t layoutLevel = 6;
    // The id field of each family record, which nothing looks parts up by.
    std::vector<std::uint16_t> familyIds = PositionIds(DefaultFamily + 1);
    // The name of each family by index; the others are "Family " and the id.
    std::vector<std::string> familyNames;
    std::vector<std::string> partNames = {"PIC16F1829", "PIC16F1933", "PIC16F1934"};
    // The family number (a position) of each part by index; parts beyond it
    // are in DefaultFamily.
    std::vector<std::uint16_t> partFamilies;
    std::vector<std::string> scriptComments = std::vector<std::string>(DefaultScripts, "a script");
    // 16-bit numbers to set in the body of each PIC16F1933 record, by body offset.
    std::map<std::uint64_t, std::uint16_t> anchorNumbers;
    // The counts as stored; each is the number of its records unless set.
    std::optional<std::int32_t> familiesCount, partsCount, scriptsCount;
    std::string trailer;  // bytes after the last script

    // A length, 7 bits a byte with the top bit marking continuation.
    static std::string NotesLengthPrefix(std::uint64_t length);
    // 0, 1, ... count - 1.
    static std::vector<std::uint16_t> PositionIds(std::size_t count);
    // A record of the built-in records' body, with its own family number and
    // device id: it names the scripts they name.
    static std::string Record(const std::string& name, std::uint16_t family = DefaultFamily);
    std::string PartRecord(std::size_t index) const;
    std::int32_t StoredPartsCount() const;
    // Everything before the first family.
    std::string Header() const;
    std::string Families() const;
    std::string Scripts() const;
    std::string Build() const;
};

// The status lines of a complete run on an unpatched 1.62 device folder at
// prefix, given the two lines that report its backups.
std::vector<std::string> CompleteRunLines(const std::string& prefix,
                                          const std::string& deviceBackupLine,
                                          const std::string& readmeBackupLine);

// The same, when both backups are copied now into prefix + "Saved" + separator.
std::vector<std::string> CompleteRunLines(const std::string& prefix, char separator);

// Every host call, in order, as one readable line each.
class RecordingHost final : public PatchHost {
public:
    bool agree = true;
    std::string locatedFolder;
    std::vector<std::string> calls;
    // What the run handed over, as values.
    std::vector<StatusLine> lines;
    std::vector<RunError> errors;
    std::optional<RunStop> stop;  // why the run stopped, once it has

    void ShowStatus(const StatusLine& line, int pauseMs) override;
    bool AskAgreement(Question question) override;
    void ShowError(const RunError& error) override;
    std::string LocateDeviceFile() override;
    void RunStopped(RunStop why) override {
        calls.push_back("close");
        stop = why;
    }
    void RunCompleted() override { calls.push_back("enable"); }

    // Completed, or stopped with nothing to do.
    bool EndedWell() const {
        return (!calls.empty() && calls.back() == "enable") || stop == RunStop::AlreadyDone;
    }
    // Only the texts of the status lines.
    std::vector<std::string> StatusLines() const;
    // The text of the first error shown, or empty.
    std::string ErrorText() const;
    // The first error shown as a refusal of the folder or of the device
    // file, or as a stage's failure; null when it is none of that kind.
    const FolderRefusal* FolderRefusalShown() const;
    const DeviceFileRefusal* DeviceFileRefusalShown() const;
    const StageFailure* FailureShown() const;
};

// What a gate found: the refusal's kind, the path it names below the test's
// folder, and its other facts as Facts gives them.
struct Found {
    std::variant<FolderRefusal::Kind, DeviceFileRefusal::Kind> kind;
    std::string file = "PK2DeviceFile.dat";
    std::string facts = "";
};

// By the kind: where a link leads, the other path named, what makes a file
// read-only, the versions, why a readme cannot be edited, or what stands at
// the path.
std::string Facts(const FolderRefusal& refusal);
// By the kind: the version, the parts listed, the layout level, the damage
// and the saved copy, or the misfit.
std::string Facts(const DeviceFileRefusal& refusal);

// The facts of a read-only file's refusal on this platform.
inline const std::string ReadOnlyFacts =
    ReadOnlyByAttribute ? "by attribute" : "by permission bits";

// That the host was shown one error, the refusal found, of the folder prefix;
// <folder> in the facts stands for the prefix.
void ExpectFound(const RecordingHost& host, Found found, const std::string& prefix);

// A fresh folder per test, removed afterwards, with the platform file layer.
class FolderTest : public ::testing::Test {
public:
    FolderTest();
    ~FolderTest() override;

    // The folder as a device folder prefix: its path and a separator.
    std::string Prefix() const;
    std::filesystem::path DevicePath() const { return folder_ / "PK2DeviceFile.dat"; }
    std::filesystem::path ReadmePath() const { return folder_ / "PicKit 2 Readme.txt"; }
    std::filesystem::path SavedPath(const char* name) const { return folder_ / "Saved" / name; }
    // Every file below the folder with its content, for before/after checks.
    std::vector<std::pair<std::string, std::string>> Snapshot() const;

    std::filesystem::path folder_;
    std::unique_ptr<FileSystem> files_ = NewPlatformFileSystem();
};

}  // namespace pk2::test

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
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "device_image_builder.h"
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

// A short readme as the published ones begin: the version on line 3, and the
// anchor part's name on the line that the new list goes before.
inline const std::string ShortReadme =
    "Readme\r\n\r\nDevice File Version 1.62.00\r\nPIC16F1933\r\n";

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// text as UTF-16 bytes after their byte-order mark, in either byte order.
std::string Utf16(std::u16string_view text, bool bigEndian = false);
// The same for ASCII text.
std::string Utf16(std::string_view ascii, bool bigEndian = false);
// The four new records, one after another, as the patch writes them.
std::string BuiltInRecordBytes();
// The two files of a device folder, as bytes.
struct DeviceFolderFiles {
    std::string device, readme;
};

// What must hold however a run in folder stopped: each of the two files is
// its original or its patched form, and each copy in Saved is its original.
void ExpectWholeFiles(const std::filesystem::path& folder, const DeviceFolderFiles& original,
                      const DeviceFolderFiles& patched, const std::string& context);

// Leaves the file readable by its owner alone: read-only on every platform.
void MakeReadOnly(const std::filesystem::path& path);
// Every file below folder with its content ("<folder>" for a folder), by
// path relative to it, sorted.
std::vector<std::pair<std::string, std::string>> FolderSnapshot(
    const std::filesystem::path& folder);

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
    bool moveCopies = false;  // the answer to a question other than the agreement
    // The answers to the folder question, one a question; the last one
    // answers every further question.
    std::vector<std::string> locatedFolders{""};
    bool asksAgain = false;
    std::vector<std::string> calls;
    // What the run handed over, as values.
    std::vector<StatusLine> lines;
    std::vector<RunError> errors;
    std::optional<RunStop> stop;                // why the run stopped, once it has
    std::optional<std::string> ownPatchFolder;  // where the patch found its own patch
    bool restoreWouldPutBack = false;           // there, as the patch judged

    void ShowStatus(const StatusLine& line, int pauseMs) override;
    bool AskAgreement(Question question) override;
    void ShowError(const RunError& error) override;
    bool AskToMovePerUserCopies(const std::string& store) override;
    std::string LocateDeviceFile() override;
    void FoundOwnPatch(const DeviceFolder& deviceFolder, bool putsBack) override {
        ownPatchFolder = deviceFolder.Prefix();
        restoreWouldPutBack = putsBack;
    }
    bool AsksAgainAfter(const std::string& picked, RunKind run) override;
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
    // The first error shown as a refusal, as a refusal of the record
    // Record, or as a stage's failure; null when it is none of that kind.
    const Refusal* RefusalShown() const;
    template <class Record>
    const Record* RefusalAs() const;
    const StageFailure* FailureShown() const;
};

template <class Record, class Family>
constexpr bool IsRecordOf = false;
template <class Record, class... Records>
constexpr bool IsRecordOf<Record, std::variant<Records...>> = (std::is_same_v<Record, Records> ||
                                                               ...);

template <class Record>
const Record* RecordingHost::RefusalAs() const {
    const Refusal* refusal = RefusalShown();
    if (refusal == nullptr) return nullptr;
    return std::visit(
        [](const auto& family) -> const Record* {
            if constexpr (IsRecordOf<Record, std::decay_t<decltype(family)>>) {
                return std::get_if<Record>(&family);
            } else {
                return nullptr;
            }
        },
        *refusal);
}

// What a gate found: the refusal's record, the path it names first below the
// test's folder (none for a record that names no path), and its other facts
// as FactsOf gives them.
struct Found {
    std::type_index record;
    std::optional<std::string> file = "PK2DeviceFile.dat";
    std::string facts = "";
};

// The record a refusal holds.
std::type_index RecordOf(const Refusal& refusal);

// A refusal's first path, when its record names one, and its other facts:
// for a record shared by several kinds which one it is, where a link leads,
// the other path named, what makes a file read-only, the versions, why a
// readme cannot be edited, what stands at the path, the damage, the parts
// listed, the misfit, the system's reason.
struct Facts {
    std::optional<std::string> path;
    std::string facts;
};
Facts FactsOf(const Refusal& refusal);

// The run whose way on a refusal's words say, for a record whose words
// depend on it.
std::optional<RunKind> RunOf(const Refusal& refusal);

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
    // The folder as the runs take it.
    DeviceFolder Folder() const { return DeviceFolderFor(Prefix(), *files_); }
    std::filesystem::path DevicePath() const { return folder_ / "PK2DeviceFile.dat"; }
    std::filesystem::path ReadmePath() const { return folder_ / "PicKit 2 Readme.txt"; }
    std::filesystem::path SavedPath(const char* name) const { return folder_ / "Saved" / name; }
    // Every file below the folder with its content, for before/after checks.
    std::vector<std::pair<std::string, std::string>> Snapshot() const;

    std::filesystem::path folder_;
    std::unique_ptr<FileSystem> files_ = NewPlatformFileSystem();
};

}  // namespace pk2::test

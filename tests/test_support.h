// Shared fixtures of the patcher tests: a fresh temporary folder, a host that
// records every call, and builders of device images and readmes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "patch_host.h"

namespace pk2::test {

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string LittleEndian32(std::uint32_t value);
// Leaves the file readable by its owner alone: read-only on every platform.
void MakeReadOnly(const std::filesystem::path& path);
// Every file below folder with its content ("<folder>" for a folder), by
// path relative to it, sorted.
std::vector<std::pair<std::string, std::string>> FolderSnapshot(
    const std::filesystem::path& folder);

// A device image with the header the patch reads; everything is settable so
// a test can build exactly the file it needs.
struct DeviceImageBuilder {
    std::uint32_t major = 1;
    std::uint32_t minor = 62;
    std::uint32_t revision = 0;
    std::string notes = "notes";
    std::uint32_t partsCount = 3;
    std::vector<std::string> partNames = {"PIC16F1829", "PIC16F1933", "PIC16F1934"};
    std::string trailer = std::string("\x02\x00\x00\x00\xAA\xBB", 6);

    // The notes length, 7 bits a byte with the top bit marking continuation.
    static std::string NotesLengthPrefix(std::uint64_t length);
    static std::string Record(const std::string& name);
    // Everything before the first record.
    std::string Header() const;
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

    void ShowStatus(std::string_view text, int pauseMs) override;
    bool AskAgreement(std::string_view text, std::string_view caption) override;
    void ShowError(std::string_view text, std::string_view caption) override;
    std::string LocateDeviceFile() override;
    void CloseMainDialog() override { calls.push_back("close"); }
    void EnableOkButton() override { calls.push_back("enable"); }

    // Only the texts of the status lines.
    std::vector<std::string> StatusLines() const;
    // The text of the first error shown, or empty.
    std::string ErrorText() const;
};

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

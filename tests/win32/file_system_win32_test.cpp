// The Windows file layer on real files: what counts as a present file, the
// unshared open, and replacements and copies that leave no temporary file.
#include <gtest/gtest.h>

#include <string>

#include "file_system.h"
#include "patch_run.h"
#include "test_support.h"
#include "windows_api.h"

namespace pk2::test {
namespace {

// Every byte value, a few times over, so no translation goes unnoticed.
std::string AllBytes() {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    }
    return bytes + "\r\n\n\r";
}

class Win32FileSystemTest : public FolderTest {
protected:
    std::string PathOf(const std::string& name) const { return Prefix() + name; }

    std::string MakeFile(const std::string& name, std::string_view content,
                         DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        WriteBytes(folder_ / name, content);
        const std::string path = PathOf(name);
        EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        return path;
    }

    static bool Exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    static void ExpectFailure(const FileResult& result, const char* operation,
                              const std::string& path, DWORD code) {
        ASSERT_FALSE(result.ok);
        EXPECT_EQ(result.error.operation, operation);
        EXPECT_EQ(result.error.path, path);
        EXPECT_EQ(result.error.code, static_cast<int>(code));
        // The system's own text, without its closing period and line break.
        EXPECT_FALSE(result.error.reason.empty());
        EXPECT_EQ(result.error.reason.find_last_of(".\r\n"), std::string::npos)
            << result.error.reason;
    }
};

struct PresenceCase {
    const char* name;
    bool folder;        // a folder instead of a file
    DWORD attributes;   // of the file; 0 creates nothing
    const char* query;  // the path asked about, in the folder
    bool present;
};

void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }

class PresenceTest : public Win32FileSystemTest,
                     public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(PresenceTest, CountsOnlyVisibleOrdinaryFilesOfExactlyThatName) {
    const PresenceCase& c = GetParam();
    if (c.folder) std::filesystem::create_directory(folder_ / "PK2DeviceFile.dat");
    if (c.attributes != 0) MakeFile("PK2DeviceFile.dat", "x", c.attributes);
    EXPECT_EQ(files_->FileExists(PathOf(c.query)), c.present);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PresenceTest,
    ::testing::Values(
        PresenceCase{"Ordinary", false, FILE_ATTRIBUTE_NORMAL, "PK2DeviceFile.dat", true},
        PresenceCase{"ReadOnly", false, FILE_ATTRIBUTE_READONLY, "PK2DeviceFile.dat", true},
        PresenceCase{"Archived", false, FILE_ATTRIBUTE_ARCHIVE, "PK2DeviceFile.dat", true},
        PresenceCase{"Hidden", false, FILE_ATTRIBUTE_HIDDEN, "PK2DeviceFile.dat", false},
        PresenceCase{"System", false, FILE_ATTRIBUTE_SYSTEM, "PK2DeviceFile.dat", false},
        PresenceCase{"Folder", true, 0, "PK2DeviceFile.dat", false},
        PresenceCase{"Missing", false, 0, "PK2DeviceFile.dat", false},
        PresenceCase{"OtherLetterCase", false, FILE_ATTRIBUTE_NORMAL, "pk2devicefile.DAT", true},
        PresenceCase{"StarPattern", false, FILE_ATTRIBUTE_NORMAL, "PK2Device*.dat", false},
        PresenceCase{"QuestionPattern", false, FILE_ATTRIBUTE_NORMAL, "PK2DeviceFile.da?", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32FileSystemTest, ReadOnlyIsTheReadOnlyAttribute) {
    EXPECT_TRUE(files_->IsReadOnly(MakeFile("a", "x", FILE_ATTRIBUTE_READONLY)));
    EXPECT_TRUE(
        files_->IsReadOnly(MakeFile("b", "x", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)));
    EXPECT_FALSE(files_->IsReadOnly(MakeFile("c", "x", FILE_ATTRIBUTE_ARCHIVE)));
    EXPECT_FALSE(files_->IsReadOnly(PathOf("missing")));
}

TEST_F(Win32FileSystemTest, ReadsWritableAndReadOnlyFilesWhole) {
    for (const DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        const std::string path =
            MakeFile("file" + std::to_string(attributes), AllBytes(), attributes);
        std::string content;
        const FileResult read = files_->ReadWholeFile(path, AllBytes().size(), content);
        ASSERT_TRUE(read.ok) << read.error.reason;
        EXPECT_EQ(content, AllBytes());
    }
}

TEST_F(Win32FileSystemTest, RefusesAFileLongerThanTheLimit) {
    const std::string path = MakeFile("file", AllBytes());
    std::string content;
    ExpectFailure(files_->ReadWholeFile(path, AllBytes().size() - 1, content), "read", path,
                  ERROR_FILE_TOO_LARGE);
}

TEST_F(Win32FileSystemTest, AFileHeldOpenElsewhereIsNotRead) {
    const std::string path = MakeFile("file", AllBytes());
    const HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::string content;
    ExpectFailure(files_->ReadWholeFile(path, 1 << 20, content), "open", path,
                  ERROR_SHARING_VIOLATION);
    std::unique_ptr<InputFile> input;
    ExpectFailure(files_->OpenForReading(path, input), "open", path, ERROR_SHARING_VIOLATION);
    CloseHandle(other);
}

TEST_F(Win32FileSystemTest, AFileOpenForReadingIsKeptFromOthers) {
    const std::string path = MakeFile("file", "x");
    const auto openShared = [&] {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    std::unique_ptr<InputFile> input;
    ASSERT_TRUE(files_->OpenForReading(path, input).ok);
    EXPECT_EQ(openShared(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    input.reset();
    const HANDLE other = openShared();
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
}

TEST_F(Win32FileSystemTest, CreatesAFolderOnceAndAcceptsItAfterwards) {
    ASSERT_TRUE(files_->CreateFolder(PathOf("Saved")).ok);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Saved"));
    EXPECT_TRUE(files_->CreateFolder(PathOf("Saved")).ok);
}

TEST_F(Win32FileSystemTest, AFileInTheFoldersPlaceIsAnError) {
    const std::string path = MakeFile("Saved", "file");
    ExpectFailure(files_->CreateFolder(path), "create folder", path, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(folder_ / "Saved"), "file");
}

TEST_F(Win32FileSystemTest, ACommittedReplacementTakesThePlaceOfTheOldFile) {
    const std::string path = MakeFile("file", "old");
    // A read-only temporary file left by an earlier run does not stand in the way.
    MakeFile("file.tmp", "stale", FILE_ATTRIBUTE_READONLY);
    std::unique_ptr<ReplacementFile> replacement;
    ASSERT_TRUE(files_->BeginReplacement(path, replacement).ok);
    ASSERT_TRUE(replacement->Write(AllBytes().substr(0, 100)).ok);
    ASSERT_TRUE(replacement->Write(AllBytes().substr(100)).ok);
    // Completed, the content is whole and closed under its temporary name.
    ASSERT_TRUE(replacement->Complete().ok);
    EXPECT_EQ(ReadBytes(folder_ / "file.tmp"), AllBytes());
    EXPECT_EQ(ReadBytes(folder_ / "file"), "old");
    const FileResult committed = replacement->Commit();
    ASSERT_TRUE(committed.ok) << committed.error.reason;
    replacement.reset();
    EXPECT_EQ(ReadBytes(folder_ / "file"), AllBytes());
    EXPECT_FALSE(Exists(TemporaryPathFor(path)));
}

TEST_F(Win32FileSystemTest, AnAbandonedReplacementLeavesTheOldFileAlone) {
    const std::string path = MakeFile("file", "old");
    std::unique_ptr<ReplacementFile> replacement;
    ASSERT_TRUE(files_->BeginReplacement(path, replacement).ok);
    ASSERT_TRUE(replacement->Write("new").ok);
    replacement.reset();
    EXPECT_EQ(ReadBytes(folder_ / "file"), "old");
    EXPECT_FALSE(Exists(TemporaryPathFor(path)));
}

TEST_F(Win32FileSystemTest, CopiesAreExactAndLeaveNoTemporaryFile) {
    std::filesystem::create_directory(folder_ / "Saved");
    for (const DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        const std::string name = "file" + std::to_string(attributes);
        const std::string from = MakeFile(name, AllBytes(), attributes);
        const std::string to = PathOf("Saved\\" + name);
        const FileResult copied = files_->CopyFile(from, to);
        ASSERT_TRUE(copied.ok) << copied.error.reason;
        EXPECT_EQ(ReadBytes(folder_ / "Saved" / name), AllBytes());
        EXPECT_FALSE(Exists(TemporaryPathFor(to)));
        // A backup is left writable, whatever its original was.
        EXPECT_FALSE(files_->IsReadOnly(to));
    }
}

TEST_F(Win32FileSystemTest, CopyingAMissingFileCreatesNothing) {
    const std::string from = PathOf("missing");
    const std::string to = PathOf("copy");
    ExpectFailure(files_->CopyFile(from, to), "copy", from, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(to));
    EXPECT_FALSE(Exists(TemporaryPathFor(to)));
}

TEST_F(Win32FileSystemTest, AHiddenReadmeIsNeitherSavedNorReplaced) {
    const std::string device = DeviceImageBuilder{}.Build();
    WriteBytes(DevicePath(), device);
    MakeFile("PicKit 2 Readme.txt", "hidden notes", FILE_ATTRIBUTE_HIDDEN);
    RecordingHost host;
    PatchRun(host, *files_, Prefix());
    EXPECT_EQ(host.calls.back(), "close");
    EXPECT_NE(host.ErrorText().find("is not an ordinary file"), std::string::npos)
        << host.ErrorText();
    EXPECT_EQ(ReadBytes(ReadmePath()), "hidden notes");
    EXPECT_EQ(ReadBytes(DevicePath()), device);
}

}  // namespace
}  // namespace pk2::test

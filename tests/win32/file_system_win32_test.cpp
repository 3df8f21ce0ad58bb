// The Windows file layer on real files: what counts as a present file, the
// unshared open, replacements and copies that leave no temporary file, and
// paths of any script and length named exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_system.h"
#include "patch_description.h"
#include "patch_run.h"
#include "restore_run.h"
#include "run_words.h"
#include "test_support.h"
#include "wide_files.h"
#include "windows_api.h"

// The access lists as text, once windows_api.h has undone CopyFile.
#include <sddl.h>

namespace pk2::test {
namespace {

// Every byte value, a few times over, so no translation goes unnoticed.
std::string AllBytes() {
    // The result is 4 × 256 + 4 = 1028 bytes, and tests use that size as an exact read limit. It
    // holds lone and paired CR and LF, NUL and byte 26, so a layer that opened files in text mode
    // would change the length or stop early.
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    }
    return bytes + "\r\n\n\r";
}

// Fixture for tests that set up and inspect files through direct system calls, while the layer
// under test is reached through files_. Keeping the two apart means a wrong answer from the layer
// cannot also hide in the check.
class Win32FileSystemTest : public FolderTest {
protected:
    // Joined by plain concatenation, so Prefix() has to end in a separator.
    std::string PathOf(const std::string& name) const { return Prefix() + name; }

    // The content is written before the attributes are set, because a read-only file could not be
    // opened for writing afterwards. The attribute check is an EXPECT since an ASSERT cannot be
    // used in a function that returns a value.
    std::string MakeFile(const std::string& name, std::string_view content,
                         DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        WriteBytes(folder_ / name, content);
        const std::string path = PathOf(name);
        EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        return path;
    }

    // Asks the system directly, so a hidden or system file counts here although files_->FileExists
    // denies it. That makes it fit to prove that no temporary file is left, whatever its
    // attributes.
    static bool Exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    static void ExpectFailure(const FileResult& result, const char* operation,
                              const std::string& path, DWORD code) {
        // The ASSERT leaves only this helper: it keeps the error fields from being checked on a
        // success, but the calling test goes on.
        ASSERT_FALSE(result.ok);
        EXPECT_EQ(OperationWords(result.error.operation), operation);
        EXPECT_EQ(result.error.path, path);
        EXPECT_EQ(result.error.code, static_cast<int>(code));
        // The system's own text, without its closing period and line break.
        EXPECT_FALSE(result.error.reason.empty());
        // find_last_of looks for any of the three characters anywhere in the text, so a period or
        // line break in the middle fails as well as one at the end.
        EXPECT_EQ(result.error.reason.find_last_of(".\r\n"), std::string::npos)
            << result.error.reason;
    }
};

// One row sets up at most one entry, always under the same name, and then asks about query. A row
// with folder false and attributes 0 leaves the test folder without it. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct PresenceCase {
    const char* name;
    bool folder;        // a folder instead of a file
    DWORD attributes;   // of the file; 0 creates nothing
    const char* query;  // the path asked about, in the folder
    bool present;
};

// GoogleTest finds this by argument type when it prints a parameter. Without it the struct would
// be shown as raw bytes, pointers included.
void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }

class PresenceTest : public Win32FileSystemTest,
                     public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(PresenceTest, CountsOnlyVisibleOrdinaryFilesOfExactlyThatName) {
    const PresenceCase& c = GetParam();
    // A folder row has attributes 0, so the next line does not try to write a file over the
    // folder.
    if (c.folder) std::filesystem::create_directory(folder_ / "PK2DeviceFile.dat");
    if (c.attributes != 0) MakeFile("PK2DeviceFile.dat", "x", c.attributes);
    EXPECT_EQ(files_->FileExists(PathOf(c.query)), c.present);
}

// The two pattern rows guard against a lookup by directory search: PK2Device*.dat matches the real
// PK2DeviceFile.dat as a wildcard, yet no file has that exact name, so the answer must be false.
// Letter case is different: Windows compares names without regard to it, so pk2devicefile.DAT is
// the same file.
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

// The access list of the file at path, as SDDL text; empty when it cannot
// be read.
std::string AccessListOf(const std::filesystem::path& path) {
    // The system allocates the descriptor and, further down, the text. Both belong to the caller
    // and go back through LocalFree. The early return has nothing to free, as the call failed.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    std::wstring list;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        list = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    // Copying each wide character into a char loses nothing here, because the SDDL text of an
    // access list is plain ASCII.
    return std::string(list.begin(), list.end());
}

// Gives the file at path the access list of the SDDL text, its own alone.
bool SetAccessList(const std::filesystem::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    // list will point into the descriptor rather than to memory of its own, so the descriptor may
    // be freed only after the list has been set on the file.
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    // The PROTECTED flag cuts the file off from entries inherited from its folder. Without it the
    // system would merge those in, and the list read back would differ from the text given. The
    // const_cast is there because the function takes a non-const path.
    const DWORD set =
        SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    return set == ERROR_SUCCESS;
}

// A file the patch or the restore replaces keeps the access list of the one
// it replaces, and a copy in Saved its original's: a list of its own is not
// lost to what the folder passes on to new files.
TEST_F(Win32FileSystemTest, ReplacedFilesAndTheirCopiesKeepTheirAccessLists) {
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    WriteBytes(ReadmePath(), "Readme\r\n\r\nDevice File Version 1.62.00\r\nPIC16F1933\r\n");
    // In SDDL, D:P is a protected access list, and (A;;FA;;;WD) allows full access to everyone.
    // The readme gets a second entry, read access for the Users group, so the two lists differ and
    // one file receiving the other's list would be noticed.
    ASSERT_TRUE(SetAccessList(DevicePath(), L"D:P(A;;FA;;;WD)"));
    ASSERT_TRUE(SetAccessList(ReadmePath(), L"D:P(A;;FA;;;WD)(A;;FR;;;BU)"));
    const std::string device = AccessListOf(DevicePath());
    const std::string readme = AccessListOf(ReadmePath());
    // The list is read back before anything is judged by it. On a file system that does not store
    // access lists the comparisons below would say nothing about the patch, so the test is skipped
    // rather than failed.
    if (device != "D:P(A;;FA;;;WD)") {
        GTEST_SKIP() << "this Wine keeps no access list here: " << device;
    }
    RecordingHost patch;
    PatchRun(patch, *files_, Folder());
    // A run that completes has "enable" as its last host call, and one that stops has "close". The
    // tests in this file use that last call to tell the two apart.
    ASSERT_EQ(patch.calls.back(), "enable") << patch.ErrorText();
    EXPECT_EQ(AccessListOf(DevicePath()), device);
    EXPECT_EQ(AccessListOf(ReadmePath()), readme);
    EXPECT_EQ(AccessListOf(SavedPath("PK2DeviceFile.dat")), device);
    EXPECT_EQ(AccessListOf(SavedPath("PicKit 2 Readme.txt")), readme);
    // Put back with the saved copy's list, over a file that has another.
    ASSERT_TRUE(SetAccessList(DevicePath(), L"D:P(A;;FA;;;BU)"));
    // The restore gets a host of its own, so calls.back() and ErrorText() cannot come from the
    // patch before it.
    RecordingHost restore;
    RestoreRun(restore, *files_, Folder());
    ASSERT_EQ(restore.calls.back(), "enable") << restore.ErrorText();
    EXPECT_EQ(AccessListOf(DevicePath()), device);
    EXPECT_EQ(AccessListOf(ReadmePath()), readme);
}

TEST_F(Win32FileSystemTest, ReadOnlyIsTheReadOnlyAttribute) {
    EXPECT_TRUE(files_->IsReadOnly(MakeFile("a", "x", FILE_ATTRIBUTE_READONLY)));
    EXPECT_TRUE(
        files_->IsReadOnly(MakeFile("b", "x", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)));
    EXPECT_FALSE(files_->IsReadOnly(MakeFile("c", "x", FILE_ATTRIBUTE_ARCHIVE)));
    // GetFileAttributes reports a missing file as a value with all bits set, the read-only bit
    // among them. An implementation that tested the bit without checking for failure first would
    // answer true here.
    EXPECT_FALSE(files_->IsReadOnly(PathOf("missing")));
}

TEST_F(Win32FileSystemTest, ReadsWritableAndReadOnlyFilesWhole) {
    // The attribute value goes into the file name, giving file128 and file1, so the second round
    // does not have to write over the file of the first.
    for (const DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        const std::string path =
            MakeFile("file" + std::to_string(attributes), AllBytes(), attributes);
        FileContent content;
        // The limit is exactly the file's size, which must still be accepted. Together with the
        // next test this fixes the boundary: 1028 bytes pass a limit of 1028 and fail one of 1027.
        const FileResult read = files_->ReadWholeFile(path, AllBytes().size(), content);
        ASSERT_TRUE(read.ok) << read.error.reason;
        EXPECT_EQ(content.Bytes(), AllBytes());
    }
}

TEST_F(Win32FileSystemTest, RefusesAFileLongerThanTheLimit) {
    const std::string path = MakeFile("file", AllBytes());
    FileContent content;
    // The operation is "read" and not "open": the file itself can be opened, and it is its length
    // that is refused.
    ExpectFailure(files_->ReadWholeFile(path, AllBytes().size() - 1, content), "read", path,
                  ERROR_FILE_TOO_LARGE);
}

TEST_F(Win32FileSystemTest, AFileHeldOpenElsewhereIsNotRead) {
    const std::string path = MakeFile("file", AllBytes());
    // Share mode 0 refuses every other open of the file until this handle is closed, even within
    // the same process.
    const HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    FileContent content;
    // The limit of 1 MiB is far above the 1028 bytes of the file, so its length cannot be what
    // makes the read fail.
    ExpectFailure(files_->ReadWholeFile(path, 1 << 20, content), "open", path,
                  ERROR_SHARING_VIOLATION);
    std::unique_ptr<InputFile> input;
    ExpectFailure(files_->OpenForReading(path, input), "open", path, ERROR_SHARING_VIOLATION);
    CloseHandle(other);
}

// What the releasing thread needs. The struct stays on the stack of the test, which must therefore
// wait for the thread before the struct goes out of scope.
struct HeldFile {
    HANDLE file;
    DWORD ms;
};

// Thread entry point. Once the thread is started it owns the handle and is the one place that
// closes it; the test must not close it as well.
DWORD WINAPI CloseWhenHeldLongEnough(void* parameter) {
    const HeldFile* held = static_cast<const HeldFile*>(parameter);
    Sleep(held->ms);
    CloseHandle(held->file);
    return 0;
}

// Another program (a virus scanner, an indexer) that holds a file of the run
// for a moment delays the run; one that holds it for longer stops it, with
// the advice to close that program, and nothing changed. A handle held by a
// thread of this process is refused by the same share check as another
// process's.
TEST_F(Win32FileSystemTest, AFileHeldForAMomentDelaysTheRunAndOneHeldLongerStopsIt) {
    struct Case {
        const char* name;
        const char* held;  // below the test's folder
        DWORD heldMs;
        bool completes;
    };
    // The two times lie on either side of the layer's patience: it has to keep trying for more
    // than 300 ms and give up before 3000 ms. A change to the waiting time must stay between them,
    // or one half of the rows fails.
    const Case cases[] = {
        {"device file, a moment", "PK2DeviceFile.dat", 300, true},
        {"readme, a moment", "PicKit 2 Readme.txt", 300, true},
        {"saved copy, a moment", "Saved\\PK2DeviceFile.dat", 300, true},
        {"device file, longer", "PK2DeviceFile.dat", 3000, false},
        {"readme, longer", "PicKit 2 Readme.txt", 3000, false},
        {"saved copy, longer", "Saved\\PK2DeviceFile.dat", 3000, false},
    };
    const std::string image = DeviceImageBuilder{}.Build();
    const std::string readme = "a\r\nb\r\nc 1.62.00\r\nPIC16F1933\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts afresh, since a completed run has changed the files. Saved is filled
        // with exact copies of the originals, so the run meets existing backups, and holding one
        // of them open also matters to it.
        std::filesystem::remove_all(folder_ / "Saved");
        std::filesystem::create_directory(folder_ / "Saved");
        for (const auto& at : {folder_, folder_ / "Saved"}) {
            WriteBytes(at / "PK2DeviceFile.dat", image);
            WriteBytes(at / "PicKit 2 Readme.txt", readme);
        }
        // Taken before the file is held, and compared only after the thread has let go, because a
        // file held with share mode 0 cannot be opened to be read.
        const auto before = FolderSnapshot(folder_);
        const HANDLE held = CreateFileA(PathOf(c.held).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        HeldFile hold{held, c.heldMs};
        const HANDLE release = CreateThread(nullptr, 0, CloseWhenHeldLongEnough, &hold, 0, nullptr);
        ASSERT_NE(release, nullptr);
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        // The wait comes before any check. It keeps hold alive while the thread uses it, and makes
        // sure the file is closed before the folder is compared or cleared for the next row. In
        // the longer rows the run has to have given up before the handle is released.
        WaitForSingleObject(release, INFINITE);
        CloseHandle(release);
        EXPECT_EQ(host.calls.back(), c.completes ? "enable" : "close") << host.ErrorText();
        if (!c.completes) {
            EXPECT_NE(host.ErrorText().find("another program has the file open: close it"),
                      std::string::npos)
                << host.ErrorText();
            EXPECT_EQ(FolderSnapshot(folder_), before);
        }
    }
}

TEST_F(Win32FileSystemTest, AFileOpenForReadingIsKeptFromOthers) {
    const std::string path = MakeFile("file", "x");
    // This open allows others to read and write, so a refusal can only come from the sharing that
    // the layer's own handle denies.
    const auto openShared = [&] {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    std::unique_ptr<InputFile> input;
    ASSERT_TRUE(files_->OpenForReading(path, input).ok);
    EXPECT_EQ(openShared(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Destroying the InputFile has to close its handle; the open that follows succeeds only then.
    input.reset();
    const HANDLE other = openShared();
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
}

// A look at the folder's lock gives what taking it would, and changes
// nothing: the lock file of a run cut short stays until a run replaces it.
TEST_F(Win32FileSystemTest, APeekAtTheLockTellsWhatTakingItWould) {
    // outcome is expected twice, from the peek and from a real attempt to take the lock. The held
    // row needs no content, as LockFolder creates the lock file itself.
    struct Case {
        const char* name;
        const char* content;  // of a file at the lock's name, or nullptr
        bool folder;          // a folder there instead
        bool held;            // by a run of this process
        LockOutcome outcome;
    };
    // What stands at the lock's name decides. An empty file or one with exactly the lock's own
    // text counts as a leftover and may be taken over. Any other text, or a folder, is InTheWay
    // and is never replaced.
    const Case cases[] = {
        {"free", nullptr, false, false, LockOutcome::Held},
        {"held by a run", nullptr, false, true, LockOutcome::Busy},
        {"left empty by a run cut short", "", false, false, LockOutcome::Held},
        {"left by a run cut short", "pk2devpatch folder lock\r\n", false, false, LockOutcome::Held},
        {"a file of another program", "settings\r\n", false, false, LockOutcome::InTheWay},
        {"a folder", nullptr, true, false, LockOutcome::InTheWay},
    };
    const std::filesystem::path lockFile = folder_ / "pk2devpatch.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used because the previous row may have left a folder there instead of a
        // file, or nothing at all.
        std::filesystem::remove_all(lockFile);
        if (c.content) WriteBytes(lockFile, c.content);
        if (c.folder) std::filesystem::create_directory(lockFile);
        std::unique_ptr<FolderLock> held;
        FileError error;
        if (c.held) {
            // The first lock is held by this same process, and the second attempt must still be
            // Busy. The lock therefore has to work between two runs of one process, not only
            // between processes.
            ASSERT_EQ(files_->LockFolder(Prefix(), held, error), LockOutcome::Held);
        }

        EXPECT_EQ(files_->PeekLock(Prefix(), error), c.outcome);
        // The error names a path only when something is in the way. For Held and Busy it stays
        // empty.
        EXPECT_EQ(error.path, c.outcome == LockOutcome::InTheWay ? PathOf("pk2devpatch.lock") : "");
        if (c.content) {
            EXPECT_EQ(ReadBytes(lockFile), c.content) << "the peek changed it";
        }
        EXPECT_EQ(std::filesystem::is_directory(lockFile), c.folder);
        // The real attempt comes after the checks on the peek, since taking the lock may replace
        // the leftover file whose content was just compared.
        std::unique_ptr<FolderLock> taken;
        FileError takenError;
        EXPECT_EQ(files_->LockFolder(Prefix(), taken, takenError), c.outcome);
        EXPECT_EQ(takenError.path, error.path);
        // Both locks are dropped before the last peek. A row that was Busy must then be free, and
        // a leftover that was taken over must not block the next run; only a foreign file or
        // folder keeps its outcome.
        taken.reset();
        held.reset();
        EXPECT_EQ(files_->PeekLock(Prefix(), error),
                  c.outcome == LockOutcome::InTheWay ? c.outcome : LockOutcome::Held)
            << "once dropped";
    }
}

// The bytes the system leaves this user on the folder's disk, as the standard
// library also tells them; no answer for a folder that is not there.
TEST_F(Win32FileSystemTest, TellsTheFreeBytesOfAFoldersDisk) {
    const std::uint64_t available = std::filesystem::space(folder_).available;
    // The folder is named with and without its trailing separator, and the empty path has to get
    // an answer too.
    for (const std::string& folder : {Prefix(), folder_.string(), std::string()}) {
        SCOPED_TRACE(folder);
        std::uint64_t bytes = 0;
        ASSERT_TRUE(files_->FreeBytes(folder, bytes));
        // Other programs write the disk meanwhile.
        EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(available), available / 100.0);
    }
    std::uint64_t bytes = 0;
    EXPECT_FALSE(files_->FreeBytes(PathOf("missing\\"), bytes));
}

TEST_F(Win32FileSystemTest, CreatesAFolderOnceAndAcceptsItAfterwards) {
    ASSERT_TRUE(files_->CreateFolder(PathOf("Saved")).ok);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Saved"));
    // The second call finds the folder already there and must still report success, so a run can
    // call this without looking first.
    EXPECT_TRUE(files_->CreateFolder(PathOf("Saved")).ok);
}

TEST_F(Win32FileSystemTest, AFileInTheFoldersPlaceIsAnError) {
    const std::string path = MakeFile("Saved", "file");
    // CreateDirectory fails with ERROR_ALREADY_EXISTS for an existing folder and for a file alike.
    // The layer has to tell the two apart: the folder is accepted, the file is reported with that
    // code.
    ExpectFailure(files_->CreateFolder(path), "create folder", path, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(folder_ / "Saved"), "file");
}

TEST_F(Win32FileSystemTest, ACommittedReplacementTakesThePlaceOfTheOldFile) {
    const std::string path = MakeFile("file", "old");
    // A read-only temporary file left by an earlier run does not stand in the way.
    MakeFile("file.tmp", "stale", FILE_ATTRIBUTE_READONLY);
    std::unique_ptr<ReplacementFile> replacement;
    ASSERT_TRUE(files_->BeginReplacement(path, replacement).ok);
    // The content is written as 100 bytes and then the remaining 928, so a Write that started
    // again at the beginning of the file would be caught.
    ASSERT_TRUE(replacement->Write(AllBytes().substr(0, 100)).ok);
    ASSERT_TRUE(replacement->Write(AllBytes().substr(100)).ok);
    // Completed, the content is whole and closed under its temporary name.
    ASSERT_TRUE(replacement->Complete().ok);
    EXPECT_EQ(ReadBytes(folder_ / "file.tmp"), AllBytes());
    EXPECT_EQ(ReadBytes(folder_ / "file"), "old");
    // Commit follows Complete: until this call the old file is still in place under its own name,
    // so a run can prepare its replacements before it changes anything.
    const FileResult committed = replacement->Commit();
    ASSERT_TRUE(committed.ok) << committed.error.reason;
    // The object is destroyed before the checks, to show that its clean-up after a commit removes
    // neither the new file nor leaves the temporary one.
    replacement.reset();
    EXPECT_EQ(ReadBytes(folder_ / "file"), AllBytes());
    EXPECT_FALSE(Exists(TemporaryPathFor(path)));
}

TEST_F(Win32FileSystemTest, AnAbandonedReplacementLeavesTheOldFileAlone) {
    const std::string path = MakeFile("file", "old");
    std::unique_ptr<ReplacementFile> replacement;
    ASSERT_TRUE(files_->BeginReplacement(path, replacement).ok);
    ASSERT_TRUE(replacement->Write("new").ok);
    // Destroying the object without Complete and Commit is how a replacement is given up, and its
    // destructor has to delete the temporary file.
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
    // Of the two paths, the error must name the source, as that is the one that is missing.
    ExpectFailure(files_->CopyFile(from, to), "copy", from, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(to));
    EXPECT_FALSE(Exists(TemporaryPathFor(to)));
}

TEST_F(Win32FileSystemTest, AHiddenReadmeIsNeitherSavedNorReplaced) {
    const std::string device = DeviceImageBuilder{}.Build();
    WriteBytes(DevicePath(), device);
    MakeFile("PicKit 2 Readme.txt", "hidden notes", FILE_ATTRIBUTE_HIDDEN);
    RecordingHost host;
    PatchRun(host, *files_, Folder());
    // The layer does not count a hidden readme as present, yet the run may not treat it as absent.
    // It must stop with a message before it touches the device file, which is itself in order.
    EXPECT_EQ(host.calls.back(), "close");
    EXPECT_NE(host.ErrorText().find("is not an ordinary file"), std::string::npos)
        << host.ErrorText();
    EXPECT_EQ(ReadBytes(ReadmePath()), "hidden notes");
    EXPECT_EQ(ReadBytes(DevicePath()), device);
}

// The version stands on the third line, as in the other readmes patched here, and the PIC16F1933
// line follows it. A run changes 1.62.00 to 1.62.01 and inserts its device list between the two.
const std::string Readme = "Programmer readme\r\n\r\nDevice File Version 1.62.00\r\nPIC16F1933\r\n";

// Device folders to patch, named by UTF-8 paths ending in a backslash, and
// runs on them through the real file layer.
class FolderRunTest : public Win32FileSystemTest {
protected:
    // The files are made through the wide helpers, since these folder names may not survive the
    // ANSI calls that MakeFile uses.
    static void MakeDeviceFolder(const std::string& folder) {
        MakeFolders(folder);
        WriteWide(folder + "PK2DeviceFile.dat", DeviceImageBuilder{}.Build());
        WriteWide(folder + "PicKit 2 Readme.txt", Readme);
    }

    // What a complete run leaves in a device folder.
    std::vector<std::pair<std::string, std::string>> PatchedFiles() const {
        // The expected files come from a real run in a folder with a plain short name. Comparing
        // against them shows that the name or length of a path makes no difference; what the
        // patched content should be is checked elsewhere.
        const std::string plain = Prefix() + "plain\\";
        MakeDeviceFolder(plain);
        RecordingHost host;
        PatchRun(host, *files_, DeviceFolderFor(plain, *files_));
        EXPECT_EQ(host.calls.back(), "enable");
        return FilesBelow(plain);
    }
};

// Names that the ANSI code page cannot hold; Łódź's best-fit ANSI form is
// Lódz, the other folder of the pair, which must not be touched.
TEST_F(FolderRunTest, PatchesExactlyTheFolderNamedInAnyScript) {
    const auto patched = PatchedFiles();
    for (const char* name : {"Łódź", "Программатор", "编程器 v2"}) {
        SCOPED_TRACE(name);
        const std::string folder = Prefix() + name + "\\";
        const std::string lookAlike = Prefix() + "Lódz\\";
        MakeDeviceFolder(folder);
        MakeDeviceFolder(lookAlike);
        // Taken anew in each round, after both folders have been written again, so a round is not
        // judged by what an earlier one did.
        const auto untouched = FilesBelow(lookAlike);
        RecordingHost host;
        PatchRun(host, *files_, DeviceFolderFor(folder, *files_));
        EXPECT_EQ(host.StatusLines(), CompleteRunLines(folder, '\\'));
        EXPECT_EQ(FilesBelow(folder), patched);
        EXPECT_EQ(FilesBelow(lookAlike), untouched);
    }
}

struct UnnamableCase {
    const char* name;
    // A std::string and not a pointer, because one case holds a NUL in the middle, where a C
    // string would end.
    std::string path;  // appended to the test's folder
    DWORD code;
    const char* reason;
};

void PrintTo(const UnnamableCase& c, std::ostream* out) { *out << c.name; }

class UnnamablePathTest : public FolderRunTest,
                          public ::testing::WithParamInterface<UnnamableCase> {};

// A path that has no exact system form is an error, however it is used, and
// nothing is created under any other name.
TEST_P(UnnamablePathTest, IsAnErrorForEveryOperation) {
    const UnnamableCase& c = GetParam();
    // This file is the valid source of the last copy below, and also a trap: the NUL case cut off
    // at its NUL reads Lodz, so a layer that passed the path on as a C string would find this file
    // and report it present.
    MakeFile("Lodz", "x");
    const std::string path = PathOf(c.path);
    const auto before = Snapshot();
    EXPECT_FALSE(files_->FileExists(path));
    EXPECT_FALSE(files_->IsReadOnly(path));
    FileContent content;
    std::unique_ptr<InputFile> input;
    std::unique_ptr<ReplacementFile> replacement;
    // All six operations run while this list is built, in the order written, each paired with the
    // words its error must carry. The two copies try the bad path once as source and once as
    // target.
    const std::vector<std::pair<FileResult, const char*>> results = {
        {files_->ReadWholeFile(path, 100, content), "open"},
        {files_->OpenForReading(path, input), "open"},
        {files_->CreateFolder(path), "create folder"},
        {files_->BeginReplacement(path, replacement), "create"},
        {files_->CopyFile(path, PathOf("copy")), "copy"},
        {files_->CopyFile(PathOf("Lodz"), path), "copy"}};
    for (const auto& [result, operation] : results) {
        ASSERT_FALSE(result.ok) << operation;
        EXPECT_EQ(OperationWords(result.error.operation), operation);
        EXPECT_EQ(result.error.code, static_cast<int>(c.code));
        EXPECT_EQ(result.error.reason, c.reason);
    }
    EXPECT_EQ(Snapshot(), before);
}

// The literals are split after the hex escapes because d is itself a hex digit, and "\xC5dz" would
// be read as one longer escape. C5 needs a continuation byte and d is none. F3 is ó in code page
// 1252 but starts a four-byte sequence in UTF-8. ED A0 80 decodes to D800, a surrogate, which
// UTF-8 forbids. The length 9 of the NUL case is 4 + 1 + 4.
INSTANTIATE_TEST_SUITE_P(Paths, UnnamablePathTest,
                         ::testing::Values(UnnamableCase{"LoneUtf8Byte",
                                                         "L\xC5"
                                                         "dz",
                                                         ERROR_NO_UNICODE_TRANSLATION,
                                                         "the path is not valid UTF-8 text"},
                                           UnnamableCase{"AnsiByte",
                                                         "L\xF3"
                                                         "dz",
                                                         ERROR_NO_UNICODE_TRANSLATION,
                                                         "the path is not valid UTF-8 text"},
                                           UnnamableCase{"EncodedSurrogate",
                                                         "L\xED\xA0\x80"
                                                         "dz",
                                                         ERROR_NO_UNICODE_TRANSLATION,
                                                         "the path is not valid UTF-8 text"},
                                           UnnamableCase{"Nul", std::string("Lodz\0.txt", 9),
                                                         ERROR_INVALID_NAME,
                                                         "the path holds a NUL character"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LongPathCase {
    const char* name;
    std::size_t folderLength;  // of the device folder's path, without its separator
    bool readmeHeldOpen;       // by another program, so that the run stops at its backup
};

void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }

class LongPathTest : public FolderRunTest, public ::testing::WithParamInterface<LongPathCase> {
protected:
    // The fixture's own clean-up cannot reach these paths.
    void TearDown() override { RemoveTree(Prefix() + "long\\"); }
    // The length leaves out the separator, but the path returned ends in one, so a file name can
    // be appended directly.
    std::string FolderOfLength(std::size_t length) const {
        return LongFolder(Prefix() + "long", length);
    }
};

TEST_P(LongPathTest, PatchesOrStopsAndLeavesNoTemporaryFile) {
    const LongPathCase& c = GetParam();
    const auto patched = PatchedFiles();
    const std::string folder = FolderOfLength(c.folderLength);
    MakeDeviceFolder(folder);
    HANDLE readme = INVALID_HANDLE_VALUE;
    if (c.readmeHeldOpen) {
        // Opened through the wide, long form, as the longer folders put the readme beyond what an
        // ordinary path may hold. Share mode 0 keeps the run from reading it.
        readme = CreateFileW(LongWide(folder + "PicKit 2 Readme.txt").c_str(), GENERIC_READ, 0,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(readme, INVALID_HANDLE_VALUE);
    }
    RecordingHost host;
    PatchRun(host, *files_, DeviceFolderFor(folder, *files_));
    // Released before the checks, because FilesBelow reads the folder's files and would be refused
    // the readme.
    if (readme != INVALID_HANDLE_VALUE) CloseHandle(readme);
    if (c.readmeHeldOpen) {
        EXPECT_EQ(host.calls.back(), "close");
        // For a stopped run only the temporary names are checked, since a folder or backup made
        // before the stop may remain.
        for (const auto& [name, content] : FilesBelow(folder)) {
            EXPECT_FALSE(name.ends_with(".tmp")) << name;
        }
    } else {
        EXPECT_EQ(host.StatusLines(), CompleteRunLines(folder, '\\'));
        EXPECT_EQ(FilesBelow(folder), patched);
    }
    // The same folder, named in the long form by the user.
    EXPECT_TRUE(files_->FileExists("\\\\?\\" + folder + "PK2DeviceFile.dat"));
}

// An ordinary path holds at most 259 characters, and the lengths make different files cross that
// limit. The readme's name has 19 characters: in a folder of 236 its path has 236 + 1 + 19 = 256
// and fits, but with .tmp it has 260 and does not. The device file's name has 17, so at 241 its
// path has exactly 259. At 200 everything fits, and at 300 nothing does.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LongPathTest,
    ::testing::Values(LongPathCase{"Folder200", 200, false}, LongPathCase{"Folder231", 231, false},
                      LongPathCase{"Folder236", 236, false}, LongPathCase{"Folder241", 241, false},
                      LongPathCase{"Folder245", 245, false}, LongPathCase{"Folder259", 259, false},
                      LongPathCase{"Folder300", 300, false},
                      LongPathCase{"Folder236Stopped", 236, true},
                      LongPathCase{"Folder300Stopped", 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32FileSystemTest, AHiddenOrSystemDeviceFileIsNamedAndLeftAlone) {
    for (const DWORD attributes : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(attributes);
        // Setting attributes replaces the earlier ones, so in the second round the file is a
        // system file only and no longer hidden.
        const std::string path =
            MakeFile("PK2DeviceFile.dat", DeviceImageBuilder{}.Build(), attributes);
        const auto before = Snapshot();
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        // The whole message is compared, path included, so the user learns which file was found,
        // why it does not count and how to change that.
        EXPECT_EQ(host.ErrorText(), "No devicefile found, exiting now...\nLooked for " + path +
                                        ": it is a hidden or system file, which does not count. "
                                        "Clear its hidden and system attributes to patch it.\n"
                                        "Nothing was changed.");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(Win32FileSystemTest, AHiddenOrSystemBackupIsKeptAndMustBeACopy) {
    struct Case {
        const char* name;
        const char* backup;  // which file's backup stands there already
        DWORD attributes;
        bool copy;  // a copy of the file beside Saved, or another file
    };
    // FileExists denies hidden and system files, yet the run has to notice such a backup: an exact
    // copy is kept and the run goes on, any other content stops it.
    const Case cases[] = {
        {"hidden device file copy", "PK2DeviceFile.dat", FILE_ATTRIBUTE_HIDDEN, true},
        {"system device file copy", "PK2DeviceFile.dat", FILE_ATTRIBUTE_SYSTEM, true},
        {"hidden other device file", "PK2DeviceFile.dat", FILE_ATTRIBUTE_HIDDEN, false},
        // Last, as a read-only file stands in the way of clearing the folder.
        {"hidden read-only readme copy", "PicKit 2 Readme.txt",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, true},
    };
    const std::string device = DeviceImageBuilder{}.Build();
    const std::string readme = "a\r\nb\r\nc 1.62.00\r\nPIC16F1933\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This removes the test folder itself, and create_directories makes it again together with
        // Saved.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "Saved");
        WriteBytes(DevicePath(), device);
        WriteBytes(ReadmePath(), readme);
        const bool isDevice = std::string(c.backup) == "PK2DeviceFile.dat";
        const std::string kept = c.copy ? (isDevice ? device : readme) : "another file";
        const std::string backup = MakeFile(std::string("Saved\\") + c.backup, kept, c.attributes);
        const auto before = Snapshot();
        // Read from the system and not taken from the case, so the later comparison is between two
        // answers of the same call.
        const DWORD attributes = GetFileAttributesA(backup.c_str());
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        EXPECT_EQ(ReadBytes(folder_ / "Saved" / c.backup), kept);
        EXPECT_EQ(GetFileAttributesA(backup.c_str()), attributes);
        if (!c.copy) {
            EXPECT_EQ(host.calls.back(), "close");
            EXPECT_NE(host.ErrorText().find("holds another device file"), std::string::npos)
                << host.ErrorText();
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        ASSERT_EQ(host.calls.back(), "enable") << host.ErrorText();
        const std::vector<std::string> lines = host.StatusLines();
        // The backup of the device file is reported on the third status line and that of the
        // readme on the fourth, hence the indexes 2 and 3.
        EXPECT_EQ(lines[isDevice ? 2 : 3], "Skipping copying of: " + backup + " (already present)");
        // Skipping a backup must not skip the patch. The third line goes from 1.62.00 to 1.62.01,
        // and the device list line and a line with a single space are inserted before PIC16F1933.
        EXPECT_EQ(ReadBytes(ReadmePath()), "a\r\nb\r\nc 1.62.01\r\n" + std::string(DeviceListLine) +
                                               "\r\n \r\nPIC16F1933\r\n");
    }
}

}  // namespace
}  // namespace pk2::test

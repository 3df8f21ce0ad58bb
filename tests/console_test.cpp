// The console program run as a user runs it: arguments, answers on standard
// input, lines on standard output and standard error, and the exit status.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "patch_run.h"
#include "test_support.h"

namespace pk2::test {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ConsoleTest : public FolderTest {
public:
    ConsoleTest() {
        device_ = folder_ / "device";
        std::filesystem::copy(SAMPLE_FOLDER, device_);
    }

    // Runs the program in workingFolder with the given input and arguments.
    Outcome Run(const std::string& input, const std::string& arguments,
                const std::filesystem::path& workingFolder) {
        WriteBytes(folder_ / "in", input);
        // A run that hangs fails with status 124 instead of stalling the suite.
        const std::string command =
            "cd '" + workingFolder.string() + "' && timeout 60 '" CONSOLE_PROGRAM "' " + arguments +
            " < '" + (folder_ / "in").string() + "' > '" + (folder_ / "out").string() + "' 2> '" +
            (folder_ / "err").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(folder_ / "out"),
                ReadBytes(folder_ / "err")};
    }

    std::string DeviceFolderContent() {
        return ReadBytes(device_ / "PK2DeviceFile.dat") +
               ReadBytes(device_ / "PicKit 2 Readme.txt");
    }

    std::filesystem::path device_;
};

TEST_F(ConsoleTest, PatchesTheSampleLikeTheRunItself) {
    const Outcome outcome = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    std::string expected;
    for (const std::string& line : CompleteRunLines("device/", '/')) expected += line + "\n";
    EXPECT_EQ(outcome.out, expected);

    std::filesystem::copy(SAMPLE_FOLDER, folder_ / "direct");
    RecordingHost host;
    PatchRun(host, *files_, (folder_ / "direct").string() + "/");
    EXPECT_EQ(DeviceFolderContent(), ReadBytes(folder_ / "direct" / "PK2DeviceFile.dat") +
                                         ReadBytes(folder_ / "direct" / "PicKit 2 Readme.txt"));
}

TEST_F(ConsoleTest, AsksForAgreementAndForTheFolder) {
    struct Case {
        const char* name;
        std::string input;
        const char* arguments;
        bool inDeviceFolder;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"yes", "yes\n", "--no-wait device", false, 0, ""},
        {"y in the device folder", " Y \n", "--no-wait", true, 0, ""},
        {"no", "no\n", "--no-wait device", false, 1, ""},
        {"end of input", "", "--no-wait device", false, 1, ""},
        {"folder typed in", "y\ndevice\n", "--no-wait", false, 0, ""},
        {"folder prompt cancelled", "y\n\n", "--no-wait", false, 1,
         "Error: No devicefile found, exiting now...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        const std::string before = DeviceFolderContent();
        const Outcome outcome = Run(c.input, c.arguments, c.inDeviceFolder ? device_ : folder_);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.err, c.error);
        EXPECT_EQ(DeviceFolderContent() != before, c.exitCode == 0);
    }
}

TEST_F(ConsoleTest, ShowsErrorsWithTheirLineBreaks) {
    std::string image = ReadBytes(device_ / "PK2DeviceFile.dat");
    image[4] = 59;
    WriteBytes(device_ / "PK2DeviceFile.dat", image);
    const Outcome outcome = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "Found device file version: 1.59.00\n");
    EXPECT_EQ(outcome.err,
              "Error: Unsupported version, exiting now... \n"
              "Please update your PicKit to version 1.6x and re-apply patch\n");
}

TEST_F(ConsoleTest, TakesTheDeviceFileForItsFolderAndWaitsForAnotherRun) {
    const std::string before = DeviceFolderContent();
    std::unique_ptr<FolderLock> otherRun;
    FileError error;
    ASSERT_EQ(files_->LockFolder((device_ / "").string(), otherRun, error), LockOutcome::Held);
    Outcome outcome = Run("", "--yes --no-wait device/PK2DeviceFile.dat", folder_);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err,
              "Error: Another run of the patch is using the folder device/. Let it finish, then "
              "run the patch again if it did not complete.\nNothing was changed.\n");
    EXPECT_EQ(DeviceFolderContent(), before);
    EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
    otherRun.reset();
    outcome = Run("", "--yes --no-wait device/PK2DeviceFile.dat", folder_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.ends_with("device file version 1.62.01\n")) << outcome.out;
}

TEST_F(ConsoleTest, APipeWhereAFileBelongsIsNeitherReadNorReplaced) {
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"PK2DeviceFile.dat",
         "PK2DeviceFile.dat: it is a device, a pipe or a socket, not an ordinary file."},
        {"PicKit 2 Readme.txt",
         "PicKit 2 Readme.txt is not an ordinary file: it is a device, a pipe or a socket."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        std::filesystem::remove(device_ / c.name);
        // Opening a pipe to read it would wait for a writer that never comes.
        ASSERT_EQ(::mkfifo((device_ / c.name).c_str(), 0600), 0);
        const Outcome outcome = Run("", "--yes --no-wait device", folder_);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
        EXPECT_TRUE(std::filesystem::is_fifo(device_ / c.name));
        EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
    }
}

TEST_F(ConsoleTest, RefusesUnknownArguments) {
    for (const char* arguments :
         {"--frobnicate", "device device", "-y", "--check --restore", "--check --yes",
          "--check --no-wait", "--restore --no-wait", "--restore --restore"}) {
        const Outcome outcome = Run("", arguments, folder_);
        EXPECT_EQ(outcome.exitCode, 2) << arguments;
        EXPECT_TRUE(outcome.err.starts_with("Usage: pk2devpatch")) << arguments;
    }
    const Outcome help = Run("", "--help", folder_);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: pk2devpatch"));
    EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
}

TEST_F(ConsoleTest, CheckReportsTheSampleAndWritesNothing) {
    const auto before = FolderSnapshot(device_);
    const Outcome outcome = Run("", "--check device", folder_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "Device file: device/PK2DeviceFile.dat\n"
              "  version 1.62.00, " +
                  std::to_string(ReadBytes(device_ / "PK2DeviceFile.dat").size()) +
                  " bytes\n"
                  "  layout level 6, 16 families, 6 parts, 262 scripts\n"
                  "  PIC16F1826: not listed\n"
                  "  PIC16LF1826: not listed\n"
                  "  PIC16F1827: not listed\n"
                  "  PIC16LF1827: not listed\n"
                  "  the new parts name the family and the 23 scripts that PIC16F1933 names\n"
                  "Readme: device/PicKit 2 Readme.txt\n"
                  "  line 3 would get 1 as its last character\n"
                  "  1 line names PIC16F1933; the new parts would be listed before each\n"
                  "Saved: no copies\n"
                  "Verdict: the patch would go through; the About box would then show device "
                  "file version 1.62.01\n");
    EXPECT_EQ(FolderSnapshot(device_), before);
}

// The verdict of --check is the run's own: the refusal it gives, word for
// word, or a complete patch.
TEST_F(ConsoleTest, CheckGivesTheVerdictOfTheRunAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        const char* reportLine;  // a line the report must hold
    };
    const auto edit = [](std::size_t offset, char byte) {
        return [=](const std::filesystem::path& folder) {
            std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
            device[offset] = byte;
            WriteBytes(folder / "PK2DeviceFile.dat", device);
        };
    };
    const auto patch = [this](const std::filesystem::path&) {
        ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
    };
    const Case cases[] = {
        {"the sample", [](const std::filesystem::path&) {}, "Saved: no copies"},
        {"patched", patch, "  PIC16LF1827: listed"},
        {"minor 59", edit(4, 59), "  version 1.59.00, 9192 bytes"},
        {"level 5", edit(13 + 43 + 12, 5), "  layout level 5, 16 families, 6 parts, 262 scripts"},
        {"bytes after the last script",
         [](const std::filesystem::path& folder) {
             std::ofstream(folder / "PK2DeviceFile.dat", std::ios::app | std::ios::binary)
                 .write("\0\0\0\0", 4);
         },
         "  4 bytes follow the last script; the patch would keep them as they are"},
        {"the anchor in another family",
         [](const std::filesystem::path& folder) {
             std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
             device[device.find("PIC16F1933") + 10] = 13;
             WriteBytes(folder / "PK2DeviceFile.dat", device);
         },
         "  PIC16F1826 names another family than PIC16F1933 does at body offset 0: 14 against "
         "13"},
        {"lists a part",
         [](const std::filesystem::path& folder) {
             std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
             device.replace(device.find("PIC16F1823"), 10, "PIC16F1827");
             WriteBytes(folder / "PK2DeviceFile.dat", device);
         },
         "  PIC16F1827: listed"},
        {"cut short",
         [](const std::filesystem::path& folder) {
             std::filesystem::resize_file(folder / "PK2DeviceFile.dat", 1000);
         },
         "  damaged at offset 952: part 1 of 6 runs past the end of the file"},
        {"no readme",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "PicKit 2 Readme.txt");
         },
         "  missing: the patch would write an empty readme"},
        {"read-only readme",
         [](const std::filesystem::path& folder) { MakeReadOnly(folder / "PicKit 2 Readme.txt"); },
         "Readme: device/PicKit 2 Readme.txt"},
        {"an older saved readme",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder / "Saved");
             WriteBytes(folder / "Saved" / "PicKit 2 Readme.txt", "a\r\nb\r\nc1\r\n");
         },
         "  line 3 ends in 1 already and would stay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        c.prepare(device_);
        const auto before = FolderSnapshot(device_);
        const Outcome check = Run("", "--check device", folder_);
        EXPECT_EQ(FolderSnapshot(device_), before) << "--check wrote nothing";
        EXPECT_NE(check.out.find(std::string(c.reportLine) + "\n"), std::string::npos) << check.out;

        const Outcome run = Run("", "--yes --no-wait device", folder_);
        EXPECT_EQ(check.exitCode, run.exitCode);
        const std::string refused = "Verdict: the patch would be refused:\n";
        const std::size_t verdict = check.out.find(refused);
        if (run.exitCode == 0) {
            EXPECT_EQ(verdict, std::string::npos) << check.out;
        } else {
            ASSERT_NE(verdict, std::string::npos) << check.out;
            EXPECT_EQ("Error: " + check.out.substr(verdict + refused.size()), run.err);
            EXPECT_EQ(FolderSnapshot(device_), before);
        }
    }
}

TEST_F(ConsoleTest, CheckWithoutAFolderLooksOnlyInTheWorkingFolder) {
    const Outcome elsewhere = Run("device\n", "--check", folder_);
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_EQ(elsewhere.out, "");
    EXPECT_EQ(elsewhere.err,
              "No PK2DeviceFile.dat in the working folder; name its folder: pk2devpatch --check "
              "FOLDER\n");
    const Outcome here = Run("", "--check", device_);
    EXPECT_EQ(here.exitCode, 0);
    EXPECT_TRUE(here.out.starts_with("Device file: PK2DeviceFile.dat\n")) << here.out;
}

TEST_F(ConsoleTest, RestorePutsTheOriginalsBackWhenTheUserAgrees) {
    const std::string original = DeviceFolderContent();
    ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
    const std::string patched = DeviceFolderContent();
    struct Case {
        const char* name;
        const char* input;
        const char* arguments;
        int exitCode;
        const std::string& content;
    };
    const Case cases[] = {
        {"declined", "n\n", "--restore device", 1, patched},
        {"end of input", "", "--restore device", 1, patched},
        {"agreed", "y\n", "--restore device", 0, original},
        {"again, with --yes", "", "--restore --yes device", 0, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run(c.input, c.arguments, folder_);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with("PK2DeviceFile.dat: ")) << outcome.out;
        EXPECT_TRUE(DeviceFolderContent() == c.content);
    }
    std::filesystem::remove_all(device_ / "Saved");
    const Outcome nothing = Run("", "--restore --yes device", folder_);
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_TRUE(nothing.err.starts_with("Error: There is no saved device file")) << nothing.err;
}

}  // namespace
}  // namespace pk2::test

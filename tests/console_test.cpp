// The console program run as a user runs it: arguments, answers on standard
// input, lines on standard output and standard error, and the exit status.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "exit_status.h"
#include "patch_description.h"
#include "patch_run.h"
#include "printable_text.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

// What one run of the program left behind. RunCommand fills out and err from the files the shell
// redirected to, so each holds the whole text of its stream, and the tests can compare it exactly.
struct Outcome {
    // Stays -1 when the shell did not end by a normal exit. The program's own statuses run from 0
    // to 5, and no test expects -1, so such an end fails the check of the status.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test gets a fresh fixture and so its own copy of the sample in folder_/device. Most tests
// run the program in folder_ and name the copy by the relative path device, which is why the
// expected messages say "device/". The files in, out and err lie in folder_ beside that copy, so a
// snapshot of device_ does not see them change. Every run writes them anew, so an Outcome has to
// be taken by value before the next run.
class ConsoleTest : public FolderTest {
public:
    ConsoleTest() {
        // The path is used both ways: whole by the test's own file calls, and as the plain word
        // device on the program's command line.
        device_ = folder_ / "device";
        std::filesystem::copy(SAMPLE_FOLDER, device_);
    }

    // Runs the program in workingFolder with the given input and arguments.
    // With program false, arguments is the whole command, program included.
    Outcome Run(const std::string& input, const std::string& arguments,
                const std::filesystem::path& workingFolder, bool program = true) {
        // Standard input is the ordinary file in, which is no terminal, so the program must not
        // ask anything here. The redirection follows the last command of the line Command builds,
        // so it belongs to timeout and through it to the program, not to the cd before it.
        return RunCommand(input, Command(arguments, workingFolder, program, "") + " < '" +
                                     (folder_ / "in").string() + "'");
    }

    // The same with standard input a terminal, on which input is typed.
    Outcome RunAtTerminal(const std::string& input, const std::string& arguments,
                          const std::filesystem::path& workingFolder) {
        // In the foreground, where the terminal lets the program read.
        const std::string command = Command(arguments, workingFolder, true, "--foreground ");
        // script runs the command on a terminal of its own: -e hands back the command's exit
        // status, -q keeps script quiet, and the record goes to /dev/null. The command's own
        // redirections stand inside the quotes, so only standard input is the terminal, while out
        // and err stay files. What the terminal echoes goes to the outer /dev/null and never mixes
        // with the program's text. The command stands in double quotes, so the arguments must hold
        // no double quote, dollar sign or backquote.
        return RunCommand(input, "script -qec \"" + command + "\" /dev/null < '" +
                                     (folder_ / "in").string() + "' > /dev/null");
    }

    // The bytes of both files, the device file first, as one string for comparing before with
    // after. It says nothing of Saved or of any other file, so a test that must show that no trace
    // is left needs a snapshot of the folder instead.
    std::string DeviceFolderContent() {
        return ReadBytes(device_ / "PK2DeviceFile.dat") +
               ReadBytes(device_ / "PicKit 2 Readme.txt");
    }

    // Public because the prepare functions of the case tables reach it through a ConsoleTest
    // reference; a test's class, which derives from this one, could not reach a protected member
    // that way.
    std::filesystem::path device_;

private:
    // A run that hangs fails with status 124 instead of stalling the suite.
    // Its home folder is the test's folder, so that ~ means a folder it made.
    std::string Command(const std::string& arguments, const std::filesystem::path& workingFolder,
                        bool program, const std::string& timeoutOptions) {
        // The && keeps the program from running in the wrong folder when the cd fails. HOME is set
        // for this one command only. Paths stand in single quotes, so spaces in them hold, but a
        // single quote in one would break the command. When program is false, HOME and the time
        // limit still apply to the whole command given as arguments.
        return "cd '" + workingFolder.string() + "' && HOME='" + folder_.string() + "' timeout " +
               timeoutOptions + "60 " + (program ? "'" CONSOLE_PROGRAM "' " : "") + arguments +
               " > '" + (folder_ / "out").string() + "' 2> '" + (folder_ / "err").string() + "'";
    }

    // The input is written first, since the shell opens it as the command starts. std::system
    // returns a wait status, not an exit status: an exit with 3 must be taken out with
    // WEXITSTATUS, which means something only when WIFEXITED holds. The time limit's 124 comes
    // back as an ordinary exit code and so fails the test's comparison.
    Outcome RunCommand(const std::string& input, const std::string& command) {
        WriteBytes(folder_ / "in", input);
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(folder_ / "out"),
                ReadBytes(folder_ / "err")};
    }
};

// Patches one copy through the program and a second one by calling PatchRun directly, then
// compares the bytes. A difference would mean that the console layer changes what the patch does.
TEST_F(ConsoleTest, PatchesTheSampleLikeTheRunItself) {
    const Outcome outcome = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    std::string expected;
    // The expected output is built whole, each line with its line end, so a missing line and an
    // extra one both fail the comparison.
    for (const std::string& line : CompleteRunLines("device/", '/')) expected += line + "\n";
    EXPECT_EQ(outcome.out, expected);

    // The second copy must be made from the sample, not from device_, which the program has
    // patched by now. The folder is handed over with a slash at its end, the form in which the
    // messages show folders too.
    std::filesystem::copy(SAMPLE_FOLDER, folder_ / "direct");
    RecordingHost host;
    PatchRun(host, *files_, DeviceFolderFor((folder_ / "direct").string() + "/", *files_));
    EXPECT_EQ(DeviceFolderContent(), ReadBytes(folder_ / "direct" / "PK2DeviceFile.dat") +
                                         ReadBytes(folder_ / "direct" / "PicKit 2 Readme.txt"));
}

// Questions go to standard error, and are asked only at a terminal: the
// standard output holds the status lines alone.
TEST_F(ConsoleTest, AsksForAgreementAndForTheFolderOnlyAtATerminal) {
    // The question ends without a line end, because the answer is typed on the same line. The
    // terminal's echo of that answer is not part of standard error, so in the expected text the
    // next message follows the question directly.
    const std::string disclaimer =
        "Agree:\nThis utility is provided 'as is' for the PIC community\nand is used without "
        "warranties at your own risk.\nAnswer y to go on [y/N] ";
    // The question as it reads when no folder was found to offer. An empty answer cancels here;
    // where a folder is offered, an empty answer takes it.
    const std::string folderQuestion = "Folder of PK2DeviceFile.dat (empty to cancel): ";
    const std::string notAsked =
        "Error: Standard input is not a terminal, so nothing can be asked; --yes agrees without "
        "asking.\n";
    // The field error is the whole of standard error, not a part of it. The field inDeviceFolder
    // picks the working folder: device_ itself, or folder_ above it.
    struct Case {
        const char* name;
        bool atTerminal;
        std::string input;
        const char* arguments;
        bool inDeviceFolder;
        int exitCode;
        std::string error;
    };
    // An answer of no gives the question and then "Cancelled.", while the end of input gives a
    // line end before it: nobody typed one, so the program must close the question's line itself.
    // " Y \n" shows that blanks and letter case do not matter. The folder ~/device is device_,
    // since Command sets HOME to folder_. The cases called a pipe get an ordinary file as input,
    // which is no terminal either.
    const Case cases[] = {
        {"yes", true, "yes\n", "device", false, 0, disclaimer},
        {"y in the device folder", true, " Y \n", "", true, 0, disclaimer},
        {"no", true, "no\n", "device", false, 4, disclaimer + "Cancelled.\n"},
        {"end of input", true, "", "device", false, 4, disclaimer + "\nCancelled.\n"},
        {"folder typed in", true, "y\ndevice\n", "", false, 0, disclaimer + folderQuestion},
        {"folder dropped in, in double quotes", true, "y\n  \"device\" \n", "", false, 0,
         disclaimer + folderQuestion},
        {"folder in single quotes", true, "y\n'device'\n", "", false, 0,
         disclaimer + folderQuestion},
        {"folder prompt cancelled", true, "y\n\n", "", false, 4,
         disclaimer + folderQuestion + "Cancelled.\n"},
        {"end of input at the folder prompt", true, "y\n", "", false, 4,
         disclaimer + folderQuestion + "\nCancelled.\n"},
        {"a folder in the home folder", true, "y\n~/device\n", "", false, 0,
         disclaimer + folderQuestion},
        {"input a pipe", false, "y\n", "device", false, 4, notAsked},
        {"input a pipe, agreed by --yes", false, "", "--yes device", false, 0, ""},
        {"input a pipe, no folder", false, "device\n", "--yes", false, 3,
         "Error: PK2DeviceFile.dat is not in the working folder, and standard input is not a "
         "terminal to ask for its folder; name it: pk2devpatch FOLDER\nNothing was changed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old copy must go first, or the copy below would throw at the first file that exists
        // already. This also removes the Saved folder of the case before, which would change what
        // the next run does.
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        const std::string before = DeviceFolderContent();
        const std::filesystem::path where = c.inDeviceFolder ? device_ : folder_;
        const std::string arguments = std::string("--no-wait ") + c.arguments;
        // The terminal cases are the ones in which a question may appear; the others must end
        // without one, even where the input holds an answer such as "y".
        const Outcome outcome = c.atTerminal ? RunAtTerminal(c.input, arguments, where)
                                             : Run(c.input, arguments, where);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.err, c.error);
        // Ties the stream to the result: status lines appear exactly when the patch went through.
        // With exit code 4, standard output must be empty, and the check after it demands that the
        // files be unchanged.
        EXPECT_EQ(outcome.out.empty(), c.exitCode != 0) << outcome.out;
        EXPECT_EQ(DeviceFolderContent() != before, c.exitCode == 0);
    }
}

// With no folder named and no device file in the working folder, the device
// file is looked for where the command-line programmer software finds it: in
// the folders of PATH. --check and --restore say where they work; the patch
// offers the folder as the answer to its question, and patches it only when
// the answer is taken.
TEST_F(ConsoleTest, LooksForTheDeviceFileWhereTheCommandLineProgrammerFindsIt) {
    // The renaming leaves no folder device, so the device file can be found only under its new
    // name, through the search.
    const std::filesystem::path programmer = folder_ / "programmer";
    std::filesystem::rename(device_, programmer);
    const std::filesystem::path elsewhere = folder_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The search of PATH and /usr/share/pk2 itself, which stops at the first
    // folder that holds a device file: this test's own.
    ::unsetenv("PK2DEVPATCH_FOLDERS");
    // Copied into a string before setenv replaces the value, since the pointer getenv returns may
    // not outlive that. The old value stays at the end of the new one, so the shell still finds
    // timeout and script. A folder in which this test puts nothing comes first, so the search has
    // to go past it.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + programmer.string() + ":" + path).c_str(),
             1);
    // Both --check and --restore must say this on standard error, word for word, when they work on
    // a folder the user did not name.
    const std::string said = "No PK2DeviceFile.dat in " + elsewhere.string() + "/; working on " +
                             programmer.string() +
                             "/, where the command-line programmer software finds it.\n";
    const std::string original = ReadBytes(programmer / "PK2DeviceFile.dat");

    // --check says what the patch run as it was, naming no folder, would do.
    const Outcome check = Run("", "--check", elsewhere);
    // The check reports on the folder it found, yet its status is 3, because a patch run that
    // names no folder would be refused. The end of the report has to give the command that would
    // go through.
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_EQ(check.err, said);
    EXPECT_TRUE(
        check.out.starts_with("Device file: " + programmer.string() + "/PK2DeviceFile.dat\n"))
        << check.out;
    EXPECT_TRUE(check.out.ends_with(
        "Verdict: the patch would be refused:\nPK2DeviceFile.dat is not in " + elsewhere.string() +
        "/; the patch works on " + programmer.string() + "/ only when it is named: pk2devpatch " +
        programmer.string() + "/, which would go through.\n"))
        << check.out;
    // --yes agrees to the patch but not to a folder the user did not name. With no terminal to
    // confirm it, the run is refused, and the found folder appears only as advice in the message.
    const Outcome yes = Run("", "--yes --no-wait", elsewhere);
    EXPECT_EQ(yes.exitCode, 3);
    EXPECT_EQ(yes.err,
              "Error: PK2DeviceFile.dat is not in the working folder, and standard input "
              "is not a terminal to ask for its folder; name it: pk2devpatch " +
                  programmer.string() + "/\nNothing was changed.\n");

    // The input ends right after the agreement, so the folder question meets the end of input and
    // cancels with status 4. An empty line would not do here, since it accepts the folder in the
    // brackets.
    const Outcome cancelled = RunAtTerminal("y\n", "--no-wait", elsewhere);
    EXPECT_EQ(cancelled.exitCode, 4);
    EXPECT_NE(cancelled.err.find("Folder of PK2DeviceFile.dat [" + programmer.string() +
                                 "/] (Ctrl-D to cancel): "),
              std::string::npos)
        << cancelled.err;
    EXPECT_EQ(ReadBytes(programmer / "PK2DeviceFile.dat"), original) << "not taken, not patched";

    // The same input with one more line end: the y agrees, and the empty line takes the folder
    // offered.
    const Outcome taken = RunAtTerminal("y\n\n", "--no-wait", elsewhere);
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_NE(ReadBytes(programmer / "PK2DeviceFile.dat"), original);

    // Works because the run before it left its copies in programmer/Saved. The original bytes must
    // be back, which the later comparisons rely on.
    const Outcome restored = Run("", "--restore --yes", elsewhere);
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.err, said);
    EXPECT_EQ(ReadBytes(programmer / "PK2DeviceFile.dat"), original);

    // A restore in a folder that has its Saved stays there.
    std::filesystem::create_directory(elsewhere / "Saved");
    // The Saved made here is empty, so there is nothing to put back, and the run is refused with
    // 3. Had the search still gone to the programmer's folder, the message would name that one.
    const Outcome here = Run("", "--restore --yes", elsewhere);
    EXPECT_EQ(here.exitCode, 3);
    // Saved is named by the working folder's whole path.
    EXPECT_TRUE(here.err.starts_with("Error: There is no saved device file " +
                                     (elsewhere / "Saved" / "PK2DeviceFile.dat").string() +
                                     " to put back."))
        << here.err;
    ::setenv("PATH", path.c_str(), 1);

    // PK2DEVPATCH_FOLDERS names the folders to look in instead.
    ::setenv("PK2DEVPATCH_FOLDERS",
             ((folder_ / "none").string() + ":" + programmer.string()).c_str(), 1);
    // PATH has its old value again, so only the variable can lead to the programmer's folder. Its
    // first entry names a folder this test does not make, and the search must go on to the second.
    EXPECT_EQ(Run("", "--check", elsewhere).err, said);
}

// Every name below folder, the folder too, with its modification and change
// times and its bytes.
std::vector<std::string> NamesTimesAndBytes(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    // Uses lstat, so a link is recorded by its own times and not by those of its target. The
    // change time counts because a program can set a modification time back but not a change time:
    // even a write that was undone shows. Access times are left out, since reading may move them.
    const auto add = [&](const std::filesystem::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        entries.push_back(path.string() + " " + std::to_string(info.st_mtim.tv_nsec) + " " +
                          std::to_string(info.st_mtime) + " " +
                          std::to_string(info.st_ctim.tv_nsec) + " " +
                          std::to_string(info.st_ctime) + " " + ReadBytes(path));
    };
    add(folder);
    // The iterator goes down into folders but does not follow links to folders, and it leaves out
    // the starting folder, which is why that one is added by itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        add(entry.path());
    }
    // The order in which a folder lists its entries is not specified, so two lists can be compared
    // only once they are sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// --check says the patch would be refused where the patch could not write,
// and the patch refuses it in the same words before it writes; neither
// leaves a trace.
TEST_F(ConsoleTest, CheckAndPatchRefuseAFolderThatCannotBeWritten) {
    // One way to make a folder unwritable, with the command that meets it. The field prepare runs
    // on a fresh copy of the sample, before the snapshot is taken.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(ConsoleTest&)> prepare;
        std::string program;  // the command that starts the program
        const char* reason;
    };
    // Permission bits do not stop root, so the cases must be built differently for root and for an
    // ordinary user.
    const bool root = ::geteuid() == 0;
    const std::string program = "'" CONSOLE_PROGRAM "'";
    // Root runs the first two as another user, who starts a copy of the program
    // in this folder: the build may lie where that user cannot reach it.
    std::string asAnotherUser = program;
    if (root) {
        std::filesystem::copy_file(CONSOLE_BINARY, folder_ / "pk2devpatch");
        // The group and the extra groups are dropped along with the user; otherwise a group right
        // left over from root could still let the program write.
        asAnotherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups " CONSOLE_EMULATOR "'" +
                        (folder_ / "pk2devpatch").string() + "'";
    }
    const Case cases[] = {
        {"a folder of another owner", false,
         [root](ConsoleTest& t) {
             // As root nothing needs changing: the copy belongs to root, and the program runs as
             // another user. An ordinary user owns the copy and must take the write permission
             // from himself.
             if (!root) std::filesystem::permissions(t.device_, std::filesystem::perms(0555));
         },
         asAnotherUser, "Permission denied"},
        {"a read-only Saved", false,
         [root](ConsoleTest& t) {
             std::filesystem::create_directory(t.device_ / "Saved");
             // As root, the folder is opened to everyone so that Saved alone is what stops the
             // other user. Without this the case would only repeat the one before it.
             if (root) std::filesystem::permissions(t.device_, std::filesystem::perms(0777));
             std::filesystem::permissions(t.device_ / "Saved", std::filesystem::perms(0555));
         },
         asAnotherUser, "Permission denied"},
        {"a read-only file system", true,
         [](ConsoleTest& t) {
             const std::string mount = "mount -t tmpfs tmpfs '" + t.device_.string() + "'";
             // The mount hides the copy made before it, so the sample has to be copied in again
             // while the file system can still be written; only then is it made read-only. A
             // failed ASSERT in here ends this function only, not the loop that called it.
             ASSERT_EQ(std::system(mount.c_str()), 0);
             for (const auto& entry : std::filesystem::directory_iterator(SAMPLE_FOLDER)) {
                 std::filesystem::copy(entry.path(), t.device_ / entry.path().filename());
             }
             const std::string readOnly = "mount -o remount,ro '" + t.device_.string() + "'";
             ASSERT_EQ(std::system(readOnly.c_str()), 0);
         },
         program, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        c.prepare(*this);
        // Taken after prepare, whose own changes must not count as traces of the program.
        const auto before = NamesTimesAndBytes(device_);
        const Outcome check = Run("", c.program + " --check device", folder_, false);
        const Outcome patch = Run("", c.program + " --yes --no-wait device", folder_, false);
        // Compared while the file system is still mounted: after the umount below, the folder
        // would show the files that were hidden beneath it.
        EXPECT_EQ(NamesTimesAndBytes(device_), before);
        // The result is ignored, since most cases have nothing mounted. It must come before the
        // permissions are set, which would throw on a read-only file system, and the permissions
        // must be back before the next case can delete the folder.
        std::system(("umount '" + device_.string() + "' 2>/dev/null").c_str());
        std::filesystem::permissions(device_, std::filesystem::perms(0755));
        EXPECT_EQ(check.exitCode, 3);
        EXPECT_NE(
            check.out.find("Verdict: the patch would be refused:\nThe patch could not write in "
                           "the folder device/"),
            std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find(c.reason), std::string::npos) << check.out;
        // What the folder holds is reported all the same.
        EXPECT_NE(check.out.find("\n  version 1.62.00, "), std::string::npos) << check.out;
        // Status 3 and the same reason as in the check: the patch found the obstacle before its
        // first write, which the unchanged snapshot confirms.
        EXPECT_EQ(patch.exitCode, 3);
        EXPECT_NE(patch.err.find(c.reason), std::string::npos) << patch.err;
    }
}

// The restore refuses a folder it could not write before it shows its plan
// or asks, in the patch's words, rather than failing once agreed.
TEST_F(ConsoleTest, RestoreRefusesAFolderThatCannotBeWrittenBeforeItAsks) {
    // Root is stopped by a read-only file system and anyone else by the permission bits, so the
    // test runs for both, with only the reason in the message differing.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(std::system(("mount -t tmpfs tmpfs '" + device_.string() + "'").c_str()), 0);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
    }
    // The patch has to run while the folder can be written, so that Saved exists and the restore
    // has something to do. Without it, the run could end for want of copies and would say nothing
    // about writing.
    ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
    if (root) {
        ASSERT_EQ(std::system(("mount -o remount,ro '" + device_.string() + "'").c_str()), 0);
    } else {
        std::filesystem::permissions(device_, std::filesystem::perms(0555));
    }
    const auto before = NamesTimesAndBytes(device_);
    // The y stands ready at a terminal, so a program that asked too early would get its agreement
    // and go on. The question must not show in standard error.
    const Outcome restore = RunAtTerminal("y\n", "--restore device", folder_);
    EXPECT_EQ(NamesTimesAndBytes(device_), before);
    std::system(("umount '" + device_.string() + "' 2>/dev/null").c_str());
    std::filesystem::permissions(device_, std::filesystem::perms(0755));
    EXPECT_EQ(restore.exitCode, 3);
    EXPECT_TRUE(
        restore.err.starts_with("Error: The restore could not write in the folder "
                                "device/: " +
                                std::string(root ? "Read-only file system" : "Permission denied")))
        << restore.err;
    EXPECT_EQ(restore.err.find("Put the saved copies back"), std::string::npos) << restore.err;
}

TEST_F(ConsoleTest, ShowsErrorsWithTheirLineBreaks) {
    std::string image = ReadBytes(device_ / "PK2DeviceFile.dat");
    // Byte 4 holds the minor version: the sample's 62 becomes 59, and 1.62.00 reads as 1.59.00,
    // below the 1.6x the patch accepts.
    image[4] = 59;
    WriteBytes(device_ / "PK2DeviceFile.dat", image);
    const Outcome outcome = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(outcome.exitCode, 3);
    // The version line is printed before the refusal and goes to standard output; only the refusal
    // itself goes to standard error.
    EXPECT_EQ(outcome.out, "Found device file version: 1.59.00\n");
    EXPECT_EQ(outcome.err,
              "Error: Unsupported version, exiting now... \n"
              "Please update the PICkit 2 software to a version that comes with device file 1.6x, "
              "then run the patch.\n"
              "The device file is version 1.59.00; 1.6x is the version of the device file, which "
              "comes with later versions of the PICkit 2 software.\n");
}

TEST_F(ConsoleTest, TakesTheDeviceFileForItsFolderAndWaitsForAnotherRun) {
    const std::string before = DeviceFolderContent();
    std::unique_ptr<FolderLock> otherRun;
    FileError error;
    // The test itself plays the other run: as long as otherRun holds the lock, the program must be
    // refused. The path ends in a slash because of the empty last part.
    ASSERT_EQ(files_->LockFolder((device_ / "").string(), otherRun, error), LockOutcome::Held);
    Outcome outcome = Run("", "--yes --no-wait device/PK2DeviceFile.dat", folder_);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.err,
              "Error: Another run of the patch is using the folder device/. Let it finish, then "
              "run the patch again if it did not complete.\nNothing was changed.\n");
    EXPECT_EQ(DeviceFolderContent(), before);
    // Saved must not exist yet, so the lock is taken before anything is created in the folder.
    EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
    // Giving up the lock is the only change between the two runs, so the same command going
    // through now shows that the lock alone stood in the way.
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
    // The two files are refused in different words, so each case has its own text. A program that
    // opened the pipe would hang until the time limit and come back with 124 instead of 3.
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
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
        // The pipe must still be a pipe: replacing a file by renaming a new one over it would have
        // put an ordinary file there.
        EXPECT_TRUE(std::filesystem::is_fifo(device_ / c.name));
        EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
    }
}

// Each usage error is one line naming the problem, then where help is.
TEST_F(ConsoleTest, NamesTheProblemOfAUsageError) {
    struct Case {
        const char* arguments;
        const char* problem;
    };
    // The '' is removed by the shell and reaches the program as an empty argument. In the case
    // with --, the word --yes after it is an operand, and since device is the folder already, it
    // is one too many. Some cases name a valid folder and agree with --yes, so the usage check has
    // to come before any work.
    const Case cases[] = {
        {"--frobnicate", "unrecognized option '--frobnicate'"},
        {"-y", "invalid option -- 'y'"},
        {"--check=device", "option '--check' doesn't allow an argument"},
        {"device device", "extra operand 'device'"},
        {"''", "the folder argument is empty"},
        {"--check --restore", "--check and --restore cannot be given together"},
        {"--yes --check device", "--check takes no --yes"},
        {"--check --no-wait", "--check takes no --no-wait"},
        {"--restore --wait", "--restore takes no --wait"},
        {"--check device -- --yes", "extra operand '--yes'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = Run("", c.arguments, folder_);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "pk2devpatch: " + std::string(c.problem) + "\nTry 'pk2devpatch --help'.\n");
    }
    // Checked once after all the cases, which share one folder: a run that had started the patch
    // would have left Saved behind.
    EXPECT_FALSE(std::filesystem::exists(device_ / "Saved"));
}

// Where to report bugs, as --help ends: the maintainer's address of a
// published release, else the home page, else only that it is a local build.
std::string BugReportLines() {
    const std::string address = PROGRAM_BUG_ADDRESS;
    const std::string homePage = PROGRAM_HOME_PAGE;
    std::string lines = !address.empty() ? "Report bugs to: " + address + "\n"
                        : homePage.empty()
                            ? "Report bugs to whoever built this program: it is a local build.\n"
                            : "Report bugs through the home page; this program is a local build.\n";
    // Added to whichever line came first, so a build with both an address and a home page shows
    // two lines.
    if (!homePage.empty()) lines += "Home page: <" + homePage + ">\n";
    return lines;
}

// --help and --version as GNU's programs write them, which help2man makes
// the manual page of: no line wider than a terminal of 80 columns.
TEST_F(ConsoleTest, ShowsHelpAndVersionOnStandardOutput) {
    // Begins with an empty line and ends with one, so finding it shows that the table stands as a
    // paragraph of its own and that no status is missing or added in between.
    const std::string exitStatuses =
        "\nExit status:\n"
        "  0  complete; for --check, the patch would go through\n"
        "  1  failed; the message says what state the files are in\n"
        "  2  a usage error\n"
        "  3  refused before anything was changed; for --check, it would be refused\n"
        "  4  declined, or not asked: standard input is not a terminal and no --yes\n"
        "  5  nothing to do: already patched (for --check too), or nothing to restore\n"
        "\n";
    const std::string version = "pk2devpatch " PROGRAM_VERSION "\n" PROGRAM_COPYRIGHT "\n";
    const std::string licence =
        "License MIT: MIT License <https://spdx.org/licenses/MIT.html>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    struct Case {
        const char* arguments;
        std::string start;
        std::string middle;
        std::string end;
    };
    // --check --help shows that help wins over the action given with it. --version needs no middle
    // part: an empty string is found in any text. Its end is the whole expected output, so start
    // and end together leave little room for anything else.
    const Case cases[] = {
        {"--help", "Usage: pk2devpatch [", exitStatuses, "\n\n" + BugReportLines()},
        {"-h", "Usage: pk2devpatch [", exitStatuses, "\n\n" + BugReportLines()},
        {"--check --help", "Usage: pk2devpatch [", exitStatuses, "\n\n" + BugReportLines()},
        {"--version", version, "", version + licence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = Run("", c.arguments, folder_);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.out.starts_with(c.start)) << outcome.out;
        EXPECT_NE(outcome.out.find(c.middle), std::string::npos) << outcome.out;
        EXPECT_TRUE(outcome.out.ends_with(c.end)) << outcome.out;
        std::istringstream lines(outcome.out);
        // Lines may have 79 characters at most, which leaves the last column of the terminal free.
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(std::string_view(PROGRAM_COPYRIGHT).starts_with("Copyright (c) 20"));
    // The whole command line is examined before help is shown, so a bad option after --help still
    // gives status 2.
    EXPECT_EQ(Run("", "--help --bogus", folder_).exitCode, 2) << "a problem after it is still one";
    // The parts it adds, as the patch's description names them.
    EXPECT_NE(Run("", "--help", folder_)
                  .out.find("\nAdds " + PartNamesInProse() + " to PK2DeviceFile.dat\n"),
              std::string::npos);
    // After --, what looks like an option is the folder.
    std::filesystem::rename(device_, folder_ / "--device");
    // The folder was renamed to --device, so the run can succeed only if the word after -- is
    // taken as a name and not as an option.
    const Outcome named = Run("", "--yes --no-wait -- --device", folder_);
    EXPECT_EQ(named.exitCode, 0) << named.err;
}

// Scripts can tell each end apart by the exit status alone.
TEST_F(ConsoleTest, EndsWithTheExitStatusOfWhatHappened) {
    // The order of these runs matters, since each starts from the state the one before it left:
    // the patch makes the second patch a 5, and the restore makes the second restore a 5.
    EXPECT_EQ(Run("", "--check device", folder_).exitCode, 0);
    EXPECT_EQ(Run("", "--yes device", folder_).exitCode, 0);
    EXPECT_EQ(Run("", "--yes device", folder_).exitCode, 5) << "already patched";
    EXPECT_EQ(Run("", "--check device", folder_).exitCode, 5) << "already patched";
    EXPECT_EQ(Run("", "--restore --yes device", folder_).exitCode, 0);
    EXPECT_EQ(Run("", "--restore --yes device", folder_).exitCode, 5) << "nothing to restore";
    // Neither --yes nor a terminal is there, and still the status is 5 and not 4: the restore
    // looks for work before it thinks of asking.
    EXPECT_EQ(Run("", "--restore device", folder_).exitCode, 5) << "nothing to ask either";
    std::filesystem::remove(device_ / "PK2DeviceFile.dat");
    EXPECT_EQ(Run("", "--yes device", folder_).exitCode, 3);
    EXPECT_EQ(Run("", "--check device", folder_).exitCode, 3);
    // The device file is gone here as well, but the run ends with 4 instead of 3, because
    // agreement comes first and cannot be asked for without a terminal.
    EXPECT_EQ(Run("", "device", folder_).exitCode, 4) << "not asked";
    EXPECT_EQ(Run("", "--bogus", folder_).exitCode, 2);
}

TEST_F(ConsoleTest, CheckReportsTheSampleAndWritesNothing) {
    const auto before = FolderSnapshot(device_);
    const Outcome outcome = Run("", "--check device", folder_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The whole report is compared. The size is read from the file, but the counts of families,
    // parts and scripts belong to the sample, so another sample would need new numbers here.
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
                  "  8-bit text with CR LF line ends\n"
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
    // Each case changes a fresh copy, lets --check report on it and then runs the patch on the
    // same folder, so that prediction and result can be compared.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        const char* reportLine;  // a line the report must hold
    };
    // The function it returns must hold copies of offset and byte, since these parameters are gone
    // by the time the case runs.
    const auto edit = [](std::size_t offset, char byte) {
        return [=](const std::filesystem::path& folder) {
            std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
            device[offset] = byte;
            WriteBytes(folder / "PK2DeviceFile.dat", device);
        };
    };
    const auto readme = [](std::string bytes) {
        return [=](const std::filesystem::path& folder) {
            WriteBytes(folder / "PicKit 2 Readme.txt", bytes);
        };
    };
    const auto patch = [this](const std::filesystem::path&) {
        ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
    };
    // Texts with zero bytes are given with their length, or they would stop at the first zero: the
    // little-endian readme has 2 bytes of mark and 6 characters of 2 bytes, 14 in all. Its literal
    // is split after \xFE because the letter a that follows would be read as one more hex digit.
    // The big-endian one has 2 bytes of mark, 2 for the a and 1 left over, which makes the odd 5.
    const Case cases[] = {
        {"the sample", [](const std::filesystem::path&) {}, "Saved: no copies"},
        {"patched", patch, "  PIC16LF1827: listed"},
        {"minor 59", edit(4, 59), "  version 1.59.00, 9192 bytes"},
        {"level 5", edit(13 + 43 + 12, 5), "  layout level 5, 16 families, 6 parts, 262 scripts"},
        {"bytes after the last script",
         [](const std::filesystem::path& folder) {
             // Appends, so that everything before the four bytes stays as it was and the layout
             // can still be read to its end.
             std::ofstream(folder / "PK2DeviceFile.dat", std::ios::app | std::ios::binary)
                 .write("\0\0\0\0", 4);
         },
         "  4 bytes follow the last script; the patch would keep them as they are"},
        {"the anchor in another family",
         [](const std::filesystem::path& folder) {
             std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
             // The name has 10 characters, so this is the byte right after it, where the family
             // stands in the report's comparison. Setting it to 13 while the other part keeps 14
             // gives the report's "14 against 13".
             device[device.find("PIC16F1933") + 10] = 13;
             WriteBytes(folder / "PK2DeviceFile.dat", device);
         },
         "  PIC16F1826 names another family than PIC16F1933 does at body offset 0: 14 against "
         "13"},
        {"lists a part",
         [](const std::filesystem::path& folder) {
             std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
             // Both names have 10 characters, so no byte after the name moves and the file keeps a
             // valid layout.
             device.replace(device.find("PIC16F1823"), 10, "PIC16F1827");
             WriteBytes(folder / "PK2DeviceFile.dat", device);
         },
         "  PIC16F1827: listed"},
        {"cut short",
         [](const std::filesystem::path& folder) {
             // The report names offset 952, from which part 1 does not fit into the 1000 bytes
             // left, and not the place where the file ends.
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
             // Only the saved readme's third line ends in 1; the one in the folder is still the
             // sample's. The report speaks of a line that ends in 1 already, so it is the saved
             // copy that the patch starts from.
             WriteBytes(folder / "Saved" / "PicKit 2 Readme.txt", "a\r\nb\r\nc1.62.01\r\n");
         },
         "  line 3 ends in 1 already and would stay"},
        {"a readme that is a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "PicKit 2 Readme.txt");
             std::filesystem::create_directory(folder / "PicKit 2 Readme.txt");
         },
         "  not an ordinary file: it is a folder"},
        {"a readme that is a pipe",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "PicKit 2 Readme.txt");
             ASSERT_EQ(::mkfifo((folder / "PicKit 2 Readme.txt").c_str(), 0644), 0);
         },
         "  not an ordinary file: it is a device, a pipe or a socket"},
        {"a third line that shows no version", readme("a\r\nb\r\nPIC16F1933      PIC16F1934\r\n"),
         "  line 3 shows no device file version and would stay as it is"},
        {"a readme patched already",
         readme("a\r\nb\r\n1.62.01\r\n" + std::string(DeviceListLine) + "\r\n \r\nPIC16F1933\r\n"),
         "  it lists the new parts already; the patch would leave it as it is"},
        {"a UTF-16 readme with LF line ends",
         readme(std::string("\xFF\xFE"
                            "a\0\n\0b\0\n\0c\0\n\0",
                            14)),
         "  UTF-16 text (little-endian, with byte-order mark) with LF line ends; the patch would "
         "keep both"},
        {"mixed line ends", readme("a\r\nb\nc\r\n"),
         "  8-bit text with mixed line ends; the patch would end every line with CR LF"},
        {"a UTF-16 readme of odd length", readme(std::string("\xFE\xFF\0a\0", 5)),
         "  cannot be edited: it is UTF-16 text (big-endian, with byte-order mark) of 5 bytes, an "
         "odd number, so its last character is cut in half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        c.prepare(device_);
        // Taken after prepare and used twice: the check must leave the folder like this, and so
        // must a patch that is refused.
        const auto before = FolderSnapshot(device_);
        const Outcome check = Run("", "--check device", folder_);
        EXPECT_EQ(FolderSnapshot(device_), before) << "--check wrote nothing";
        // The line end is part of what is searched for, so the report line must end there; further
        // words after it would fail the case.
        EXPECT_NE(check.out.find(std::string(c.reportLine) + "\n"), std::string::npos) << check.out;

        const Outcome run = Run("", "--yes --no-wait device", folder_);
        EXPECT_EQ(check.exitCode, run.exitCode);
        const std::string refused = "Verdict: the patch would be refused:\n";
        const std::size_t verdict = check.out.find(refused);
        // Only a patch that went through may lack the refusal in the report. The case patched
        // already ends with a status other than 0 too, so it takes the other branch and must have
        // its message foretold as well.
        if (run.exitCode == 0) {
            EXPECT_EQ(verdict, std::string::npos) << check.out;
        } else {
            ASSERT_NE(verdict, std::string::npos) << check.out;
            // Everything after the verdict line, to the end of the report, must be the run's error
            // text once "Error: " is put before it. A report that added something after the
            // verdict would fail here.
            EXPECT_EQ("Error: " + check.out.substr(verdict + refused.size()), run.err);
            EXPECT_EQ(FolderSnapshot(device_), before);
        }
    }
}

TEST_F(ConsoleTest, CheckWithoutAFolderLooksOnlyInTheWorkingFolder) {
    // The input holds a folder's name that would work, but --check does not ask, so it must go
    // unread.
    const Outcome elsewhere = Run("device\n", "--check", folder_);
    EXPECT_EQ(elsewhere.exitCode, 3);
    EXPECT_EQ(elsewhere.out, "");
    EXPECT_EQ(elsewhere.err, "No PK2DeviceFile.dat in " + folder_.string() +
                                 "/; name its folder: pk2devpatch --check FOLDER\n");
    // In the device file's own folder the report gives the bare file name, with no folder before
    // it.
    const Outcome here = Run("", "--check", device_);
    EXPECT_EQ(here.exitCode, 0);
    EXPECT_TRUE(here.out.starts_with("Device file: PK2DeviceFile.dat\n")) << here.out;
}

// The program's own advice, followed: a readme edited after the patch is
// kept by the restore, Saved is moved aside, and the next patch finds the
// readme patched already and leaves it as it is, its list line once.
TEST_F(ConsoleTest, FollowingItsOwnAdviceListsTheNewPartsOnce) {
    const std::filesystem::path readme = device_ / "PicKit 2 Readme.txt";
    ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
    // Added to the readme the patch wrote, so the file is now neither the saved copy nor that copy
    // as patched. This is how the restore sees that a user has changed it.
    WriteBytes(readme, ReadBytes(readme) + "my own notes\r\n");
    const std::string edited = ReadBytes(readme);
    // Status 0, although the readme stays as edited: the device file is put back, and that is a
    // complete restore.
    ASSERT_EQ(Run("", "--restore --yes device", folder_).exitCode, 0);
    // Saved still holds the copies of the first patch while the readme has moved on, so the patch
    // refuses and gives the advice that the next step follows.
    const Outcome refused = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("aside (rename it)"), std::string::npos) << refused.err;
    std::filesystem::rename(device_ / "Saved", device_ / "Saved.old");
    const Outcome patched = Run("", "--yes --no-wait device", folder_);
    EXPECT_EQ(patched.exitCode, 0) << patched.err;
    EXPECT_NE(patched.out.find("The readme file lists the new parts already, so it is left as it "
                               "is\n"),
              std::string::npos)
        << patched.out;
    EXPECT_EQ(ReadBytes(readme), edited);
}

// Lost output fails the run, as GNU's close_stdout has it: a script that
// saves a report to a full disk, or to no file at all, is told so.
TEST_F(ConsoleTest, FailsWhenStandardOutputCannotBeWritten) {
    struct Case {
        const char* name;
        const char* arguments;
        // Set for --restore, which needs copies in Saved before it has anything to do and to
        // report.
        bool patchedFirst;
    };
    const Case cases[] = {
        {"--check", "--check device", false},
        {"--help", "--help", false},
        {"--version", "--version", false},
        {"the patch", "--yes --no-wait device", false},
        {"--restore", "--restore --yes device", true},
    };
    // On Linux, each write to /dev/full fails as on a full disk; >&- starts the program with no
    // standard output at all. The two give different errors, and the message must carry the right
    // one.
    const std::pair<const char*, const char*> outputs[] = {
        {">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const Case& c : cases) {
        for (const auto& [redirect, reason] : outputs) {
            SCOPED_TRACE(std::string(c.name) + " " + redirect);
            std::filesystem::remove_all(device_);
            std::filesystem::copy(SAMPLE_FOLDER, device_);
            if (c.patchedFirst) {
                ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
            }
            // The inner redirection is applied after the one Command adds, so it wins, while
            // standard error still goes to the file err. exec puts the program in the shell's
            // place, so the status is the program's own.
            const Outcome outcome = Run("",
                                        "sh -c \"exec '" CONSOLE_PROGRAM "' " +
                                            std::string(c.arguments) + " " + redirect + "\"",
                                        folder_, false);
            // The status is 1 even where the work itself was done, as for the patch, whose files
            // may be changed already. The message is looked for at the end because other errors
            // may stand before it.
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(
                outcome.err.ends_with("pk2devpatch: write error: " + std::string(reason) + "\n"))
                << outcome.err;
        }
    }
}

// A folder's name with bytes a terminal would act on reaches it escaped, in
// the status lines, the report and the errors alike, one line each.
TEST_F(ConsoleTest, ShowsControlBytesInNamesEscaped) {
    // Holds an escape character, a line feed, a carriage return, a delete character and a byte
    // that is not valid UTF-8. The line feed must be escaped too, or one message would take up two
    // lines.
    const std::string name = "esc\x1B[31m new\nline cr\r del\x7F bad\xFF";
    const std::string shown = Printable(name);
    ASSERT_EQ(shown, "esc\\x1B[31m new\\nline cr\\r del\\x7F bad\\xFF");
    std::filesystem::copy(SAMPLE_FOLDER, folder_ / name);
    // The line feed is not among the bytes searched for, since it ends each proper line of output.
    const auto raw = [](const std::string& text) {
        return text.find_first_of("\x1B\r\x7F\xFF") != std::string::npos;
    };
    // In single quotes the shell passes all these bytes on unchanged, so the program gets the real
    // name.
    const std::string folder = "'" + name + "'";
    const Outcome check = Run("", "--check " + folder, folder_);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(check.out.starts_with("Device file: " + shown + "/PK2DeviceFile.dat\n"))
        << check.out;
    const Outcome patch = Run("", "--yes --no-wait " + folder, folder_);
    EXPECT_EQ(patch.exitCode, 0) << patch.err;
    std::string expected;
    for (const std::string& line : CompleteRunLines(shown + "/", '/')) expected += line + "\n";
    EXPECT_EQ(patch.out, expected);
    // The patch above left copies to put back, so the restore gets as far as looking at the file,
    // which it must refuse by its escaped name.
    MakeReadOnly(folder_ / name / "PK2DeviceFile.dat");
    const Outcome refused = Run("", "--restore --yes " + folder, folder_);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.err.starts_with("Error: " + shown + "/PK2DeviceFile.dat is read-only."))
        << refused.err;
    const Outcome usage = Run("", "device " + folder, folder_);
    EXPECT_EQ(usage.err, "pk2devpatch: extra operand '" + shown + "'\nTry 'pk2devpatch --help'.\n");
    for (const Outcome* outcome : {&check, &patch, &refused, &usage}) {
        EXPECT_FALSE(raw(outcome->out) || raw(outcome->err));
    }
}

// What is named must be the device file by its exact name, and what stands
// at its name an ordinary file; a link is not followed, nor sent after.
TEST_F(ConsoleTest, RefusesANameThatIsNotTheDeviceFilesOwn) {
    struct Case {
        const char* name;
        std::function<void(ConsoleTest&)> prepare;
        const char* arguments;
        std::string said;
        std::string notSaid;
    };
    // The first case changes nothing in the folder and only spells the name differently. In the
    // second, a program that followed the link would read zeros without end. The field notSaid is
    // searched for in both streams: in the first case it shows that no file was opened, in the
    // second that the user is not sent to the link's target.
    const Case cases[] = {
        {"the name in other letters", [](ConsoleTest&) {},
         "--yes --no-wait device/pk2devicefile.dat",
         "device/pk2devicefile.dat is not the device file: this program patches only a file named "
         "PK2DeviceFile.dat.",
         "Found device file"},
        {"a link to a device",
         [](ConsoleTest& t) {
             std::filesystem::remove(t.device_ / "PK2DeviceFile.dat");
             std::filesystem::create_symlink("/dev/zero", t.device_ / "PK2DeviceFile.dat");
         },
         "--yes --no-wait device",
         "Looked for device/PK2DeviceFile.dat: it is a link to /dev/zero, and the patch does not "
         "work through a link.\n",
         "Run it on the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        c.prepare(*this);
        const auto before = NamesTimesAndBytes(device_);
        const Outcome outcome = Run("", c.arguments, folder_);
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(c.notSaid), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.find(c.notSaid), std::string::npos) << outcome.out;
        EXPECT_EQ(NamesTimesAndBytes(device_), before);
    }
}

// A path's permission bits, owner and group, as ls shows them.
std::string ModeAndOwner(const std::filesystem::path& path) {
    struct stat info {};
    // Gives a word and not a mode, so that a missing file compares unequal to one that exists and
    // the failed check says why.
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    char mode[8];
    // The mask strips the file type from the mode: 0100644 becomes 0644. Four digits and the end
    // of the string fit into the 8 bytes.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string(mode) + " " + std::to_string(info.st_uid) + ":" +
           std::to_string(info.st_gid);
}

// Whether another user may read the file at path.
bool OthersCanRead(const std::filesystem::path& path) {
    // User 65534 runs without extra groups, so for files of other owners only the bits for others
    // count. Changing the user takes root, so callers must be root.
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups cat '" + path.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// The patch and the restore replace each file with one that has the old
// one's permission bits, owner and group, whatever the umask (as under sudo
// with a tight one); the copies in Saved are open to no one the originals
// are not, and Saved has what its folder has.
TEST_F(ConsoleTest, KeepsEachFilesModeOwnerAndGroupWhateverTheUmask) {
    const bool root = ::geteuid() == 0;
    const group* users = ::getgrnam("users");
    // Only root may give a file to a group it does not belong to. Without root, or where there is
    // no group users, the case runs with the own group and still tests the bits.
    const gid_t shared = root && users ? users->gr_gid : ::getegid();
    struct Case {
        const char* name;
        const char* umask;
        unsigned folderMode, deviceMode, readmeMode;
        gid_t group;
    };
    // Under umask 077 a new file asked for with 0666 comes out as 0600, so the 0664 expected in
    // the second case can only be there if the program sets it itself. The third case works the
    // other way: umask 022 would give 0644, and the readme must stay at 0600, its copy in Saved as
    // well.
    const Case cases[] = {
        {"umask 027, files open to all", "027", 0755, 0644, 0644, ::getegid()},
        {"umask 077, a folder shared with a group", "077", 0775, 0664, 0664, shared},
        {"umask 022, a readme for its owner alone", "022", 0755, 0644, 0600, ::getegid()},
    };
    const std::filesystem::path device = device_ / "PK2DeviceFile.dat";
    const std::filesystem::path readme = device_ / "PicKit 2 Readme.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        for (const auto& [path, mode] :
             {std::pair{device_, c.folderMode}, std::pair{device, c.deviceMode},
              std::pair{readme, c.readmeMode}}) {
            // An owner of -1 leaves the owner unchanged, so only the group is set.
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), c.group), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        }
        const std::string folder = ModeAndOwner(device_);
        const std::string deviceFile = ModeAndOwner(device);
        const std::string readmeFile = ModeAndOwner(readme);
        // The umask is set in a shell of its own, so this process keeps its own. The double quote
        // opened here is closed by each of the two commands that use the text.
        const std::string under =
            "sh -c \"umask " + std::string(c.umask) + "; exec '" + CONSOLE_PROGRAM "' --yes ";
        const Outcome patch = Run("", under + "--no-wait device\"", folder_, false);
        ASSERT_EQ(patch.exitCode, 0) << patch.err;
        EXPECT_EQ(ModeAndOwner(device), deviceFile);
        EXPECT_EQ(ModeAndOwner(readme), readmeFile);
        EXPECT_EQ(ModeAndOwner(device_ / "Saved"), folder);
        EXPECT_EQ(ModeAndOwner(device_ / "Saved" / "PK2DeviceFile.dat"), deviceFile);
        EXPECT_EQ(ModeAndOwner(device_ / "Saved" / "PicKit 2 Readme.txt"), readmeFile);
        if (root) {
            EXPECT_TRUE(OthersCanRead(device));
            // Bit 04 is the read permission for others: 0644 has it, 0600 does not. The check runs
            // a real reader, so the bits are tested by their effect too.
            EXPECT_EQ(OthersCanRead(readme), (c.readmeMode & 04) != 0);
        }
        // Put back with what the saved copies have, over files of other bits.
        ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
        // The device file has mode 0600 at this point, so the mode expected below can come only
        // from its copy in Saved, not from the file that is replaced.
        const Outcome restore = Run("", under + "--restore device\"", folder_, false);
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_EQ(ModeAndOwner(device), deviceFile);
        EXPECT_EQ(ModeAndOwner(readme), readmeFile);
    }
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
        // A reference to one of the two strings above, which must outlive the table.
        const std::string& content;
    };
    // The cases share one folder and depend on their order: the two that are not agreed to leave
    // it patched, the third restores it, and the fourth finds nothing left to do.
    const Case cases[] = {
        {"declined", "n\n", "--restore device", 4, patched},
        {"end of input", "", "--restore device", 4, patched},
        {"agreed", "y\n", "--restore device", 0, original},
        {"again, with --yes: nothing to do", "", "--restore --yes device", 5, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunAtTerminal(c.input, c.arguments, folder_);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with("PK2DeviceFile.dat: ")) << outcome.out;
        // Compared inside EXPECT_TRUE, so a failure does not print the binary content of the
        // files.
        EXPECT_TRUE(DeviceFolderContent() == c.content);
    }
    // Without the folder Saved the message is a different one from that for files already
    // restored, but the status is 5 in both cases.
    std::filesystem::remove_all(device_ / "Saved");
    const Outcome nothing = Run("", "--restore --yes device", folder_);
    EXPECT_EQ(nothing.exitCode, 5);
    EXPECT_EQ(nothing.out, "Nothing to restore: there is no backup folder device/Saved.\n");
    EXPECT_EQ(nothing.err, "");
}

// Each file is put back or left as it was before the run.
TEST_F(ConsoleTest, RestoreJudgesEachFileOnItsOwn) {
    const std::string original = DeviceFolderContent();
    const std::string device = ReadBytes(device_ / "PK2DeviceFile.dat");
    const std::string readme = ReadBytes(device_ / "PicKit 2 Readme.txt");
    const std::string readmeLine =
        "PicKit 2 Readme.txt: \"Device File Version 1.62.01\" back to \"Device File Version "
        "1.62.00\"\n";
    const std::string restored =
        "Restored: device/PK2DeviceFile.dat\nRestored: device/PicKit 2 Readme.txt\n";
    // Declared outside the table, so that the lock taken by one case's prepare is still held when
    // the program runs.
    std::unique_ptr<FolderLock> otherRun;
    struct Case {
        const char* name;
        std::function<void()> prepare;  // after a patch
        const char* arguments;
        int exitCode;
        std::string out;
        std::string err;
        bool deviceRestored;  // else as before the run
        bool readmeRestored;
    };
    // Cutting the device file to 20 bytes leaves a notes field that starts at offset 12 and does
    // not fit, and damage does not keep the file from being replaced. The changed readme is kept
    // while the device file is still restored, with status 0. The third case puts both originals
    // back by hand, so it must end with 5 although it has neither --yes nor a terminal.
    const Case cases[] = {
        {"device file cut short",
         [&] { WriteBytes(device_ / "PK2DeviceFile.dat", device.substr(0, 20)); },
         "--restore --yes device", 0,
         "PK2DeviceFile.dat: damaged at offset 12: the notes field runs past the end of the file; "
         "it will be replaced by its saved copy, 1.62.00\n" +
             readmeLine + restored,
         "", true, true},
        {"readme changed by hand",
         [&] { WriteBytes(device_ / "PicKit 2 Readme.txt", readme + "my own notes\r\n"); },
         "--restore --yes device", 0,
         "PK2DeviceFile.dat: 1.62.01 back to 1.62.00\nPicKit 2 Readme.txt: changed since the patch "
         "(it is neither its saved copy nor that copy as the patch rewrites it), so it is kept as "
         "it is\nRestored: device/PK2DeviceFile.dat\n",
         "", true, false},
        {"already restored, asking nothing",
         [&] {
             WriteBytes(device_ / "PK2DeviceFile.dat", device);
             WriteBytes(device_ / "PicKit 2 Readme.txt", readme);
         },
         "--restore device", 5,
         "PK2DeviceFile.dat: already as its copy in Saved\nPicKit 2 Readme.txt: already as its "
         "copy in Saved\nNothing to restore: the files are already as the restore would leave "
         "them.\n",
         "", false, false},
        {"another run holds the folder",
         [&] {
             FileError error;
             ASSERT_EQ(files_->LockFolder((device_ / "").string(), otherRun, error),
                       LockOutcome::Held);
         },
         "--restore --yes device", 3, "",
         "Error: Another run of the patch is using the folder device/. Let it finish, then run the "
         "restore again.\nNothing was changed.\n",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        ASSERT_EQ(Run("", "--yes --no-wait device", folder_).exitCode, 0);
        c.prepare();
        // Read after prepare, since a file that is not restored must stay as prepare left it and
        // not as the patch wrote it.
        const std::string deviceBefore = ReadBytes(device_ / "PK2DeviceFile.dat");
        const std::string readmeBefore = ReadBytes(device_ / "PicKit 2 Readme.txt");
        const Outcome outcome = Run("", c.arguments, folder_);
        // Gives up the lock one case may hold; for the others there is nothing to release. Kept
        // any longer, it would make the patch of a following case fail.
        otherRun.reset();
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_TRUE(ReadBytes(device_ / "PK2DeviceFile.dat") ==
                    (c.deviceRestored ? device : deviceBefore));
        EXPECT_EQ(ReadBytes(device_ / "PicKit 2 Readme.txt"),
                  c.readmeRestored ? readme : readmeBefore);
    }
}

// One folder after another: --check exits as the patch then does, since both
// decide from the same look at the folder, and --restore refuses before it
// asks anything, unless there is a way back to ask about.
TEST_F(ConsoleTest, CheckForetellsThePatchAndTheRestoreRefusesBeforeItAsks) {
    const bool root = ::geteuid() == 0;
    // Set through env for the one command, so a value that another test left in this process's
    // environment does not reach the program.
    const std::string program = "env PK2DEVPATCH_FOLDERS= '" CONSOLE_PROGRAM "'";
    std::string asAnotherUser = program;
    if (root) {
        std::filesystem::copy_file(CONSOLE_BINARY, folder_ / "pk2devpatch");
        asAnotherUser =
            "env PK2DEVPATCH_FOLDERS= setpriv --reuid=65534 --regid=65534 "
            "--clear-groups " CONSOLE_EMULATOR "'" +
            (folder_ / "pk2devpatch").string() + "'";
    }
    std::unique_ptr<FolderLock> otherRun;
    const auto readme = [](ConsoleTest& t) { return t.device_ / "PicKit 2 Readme.txt"; };
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(ConsoleTest&)> prepare;
        // A reference, so program and asAnotherUser must be complete before the table is built and
        // live as long as it does.
        const std::string& program;
        int check;    // the exit status of --check, and of the patch after it
        int restore;  // of --restore after them; 4 only where it asks
        // The default is empty, and an empty string is found at the start of any text, so a case
        // without a text of its own passes that check.
        const char* checkSays = "";
        const char* restoreSays = "";
    };
    // The sample shows how the numbers hang together: --check gives 0, the patch then gives 0 and
    // fills Saved, and so the restore has something to ask about and ends with 4 for want of a
    // terminal. Where the patch is refused with 3 and leaves no Saved, the restore ends with 5, as
    // there is nothing to restore.
    const Case cases[] = {
        // Patched by the run before it, so the restore has its way back.
        {"the sample", false, [](ConsoleTest&) {}, program, 0, 4},
        {"a patched folder", false,
         [](ConsoleTest& t) {
             ASSERT_EQ(t.Run("", "--yes --no-wait device", t.folder_).exitCode, 0);
         },
         program, 5, 4},
        {"a damaged device file", false,
         [](ConsoleTest& t) {
             std::filesystem::resize_file(t.device_ / "PK2DeviceFile.dat", 4000);
         },
         program, 3, 5},
        {"a readme that is a folder", false,
         [&](ConsoleTest& t) {
             std::filesystem::remove(readme(t));
             std::filesystem::create_directory(readme(t));
         },
         program, 3, 5},
        {"a readme that is a FIFO", false,
         [&](ConsoleTest& t) {
             std::filesystem::remove(readme(t));
             ASSERT_EQ(::mkfifo(readme(t).c_str(), 0644), 0);
         },
         program, 3, 5},
        {"a readme that is a link", false,
         [&](ConsoleTest& t) {
             // The readme is moved out of the folder and linked back, so its content can still be
             // read through the link. It is the link itself that must be refused.
             std::filesystem::rename(readme(t), t.folder_ / "elsewhere.txt");
             std::filesystem::create_symlink(t.folder_ / "elsewhere.txt", readme(t));
         },
         program, 3, 5},
        // The program runs as another user than the one who made Saved.
        {"a Saved this user may not read", true,
         [](ConsoleTest& t) {
             std::filesystem::create_directory(t.device_ / "Saved");
             std::filesystem::copy_file(t.device_ / "PK2DeviceFile.dat",
                                        t.device_ / "Saved" / "PK2DeviceFile.dat");
             // The folder is open to all and Saved to its owner alone, so it is the look into
             // Saved that fails, not writing beside it.
             std::filesystem::permissions(t.device_, std::filesystem::perms(0777));
             std::filesystem::permissions(t.device_ / "Saved", std::filesystem::perms(0700));
         },
         asAnotherUser, 3, 3, "\nSaved: cannot be read: inspect of device/Saved/",
         "Could not read the saved device file device/Saved/PK2DeviceFile.dat: inspect of "
         "device/Saved/PK2DeviceFile.dat failed: Permission denied"},
        {"a read-only folder", false,
         [root](ConsoleTest& t) {
             if (!root) std::filesystem::permissions(t.device_, std::filesystem::perms(0555));
         },
         asAnotherUser, 3, 5},
        // Saved holds the way back, and the restore still refuses before it asks.
        {"a patched read-only device file", false,
         [](ConsoleTest& t) {
             ASSERT_EQ(t.Run("", "--yes --no-wait device", t.folder_).exitCode, 0);
             // Made read-only only after the patch, which had to replace the file. The patch then
             // has nothing to do and gives 5, while the restore would have to replace the file and
             // is refused with 3.
             MakeReadOnly(t.device_ / "PK2DeviceFile.dat");
         },
         program, 5, 3},
        {"a folder another run holds", false,
         [&](ConsoleTest& t) {
             FileError error;
             ASSERT_EQ(t.files_->LockFolder((t.device_ / "").string(), otherRun, error),
                       LockOutcome::Held);
         },
         program, 3, 3, "Another run of the patch is using the folder",
         "Another run of the patch is using the folder"},
        // A small disk with no room left beside the files.
        {"a full disk", true,
         [](ConsoleTest& t) {
             const std::string disk = "'" + t.device_.string() + "'";
             ASSERT_EQ(std::system(("mount -t tmpfs -o size=64k tmpfs " + disk).c_str()), 0);
             std::filesystem::copy(SAMPLE_FOLDER, t.device_);
             // Asks for far more than the 64k there are, so head writes until the disk is full and
             // then fails. That failure is intended, so its status is not looked at.
             std::system(("head -c 1M /dev/zero > " + disk + "/filler 2>/dev/null").c_str());
         },
         program, 3, 5, "\nVerdict: the patch would be refused:\nThere is not room enough"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            // Printed, so that a run without root does not look as if it had covered these cases.
            std::cout << "Skipped without root: " << c.name << "\n";
            continue;
        }
        std::filesystem::remove_all(device_);
        std::filesystem::copy(SAMPLE_FOLDER, device_);
        c.prepare(*this);
        const Outcome check = Run("", c.program + " --check device", folder_, false);
        const Outcome patch = Run("", c.program + " --yes --no-wait device", folder_, false);
        // Runs last on purpose: what it finds in Saved is what the patch before it left. It has
        // neither --yes nor a terminal, so it can change nothing and ends with 4 wherever it gets
        // as far as asking.
        const Outcome restore = Run("", c.program + " --restore device", folder_, false);
        otherRun.reset();
        // Unmounting comes before the permissions are set, so that the folder beneath gets them;
        // only then can the next case delete it.
        std::system(("umount '" + device_.string() + "' 2>/dev/null").c_str());
        std::filesystem::permissions(device_, std::filesystem::perms(0755));
        EXPECT_EQ(check.exitCode, c.check) << check.out << check.err;
        EXPECT_EQ(patch.exitCode, c.check) << patch.err;
        EXPECT_EQ(restore.exitCode, c.restore) << restore.out << restore.err;
        // Checked in both directions: the message that nothing can be asked stands there exactly
        // when the status says so. A refusal with 3 that had tried to ask first would fail here.
        EXPECT_EQ(restore.err.find("nothing can be asked") != std::string::npos,
                  c.restore == ExitDeclined)
            << restore.err;
        EXPECT_NE(check.out.find(c.checkSays), std::string::npos) << check.out;
        EXPECT_NE(restore.err.find(c.restoreSays), std::string::npos) << restore.err;
    }
}

}  // namespace
}  // namespace pk2::test

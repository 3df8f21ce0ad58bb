// pk2devpatch.exe as a user starts it from cmd or a script: folder names in
// any script, quoted as cmd passes them, of any length, and answers piped in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_system.h"
#include "gui_driver.h"
#include "run_words.h"
#include "test_support.h"
#include "wide_files.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

const std::string ConsoleProgram = WindowsPath(CONSOLE_PROGRAM);
const std::string SampleFolder = WindowsPath(SAMPLE_FOLDER) + "\\";

struct Outcome {
    long exitCode = -1;
    std::string out;
    std::string err;
};

// The lines of a complete run as the program writes them to a file.
std::string CompleteRunOutput(const std::string& prefix) {
    std::string output;
    for (const std::string& line : CompleteRunLines(prefix, '\\')) output += line + "\r\n";
    return output;
}

class ConsoleTest : public FolderTest {
protected:
    // A copy of the sample device folder at the UTF-8 path folder.
    static void CopySampleTo(const std::string& folder) { CopyFiles(SampleFolder, folder); }

    std::string FolderNamed(const std::string& name) const { return Prefix() + name + "\\"; }

    // Runs the program with the arguments as they stand on its command line
    // and input as its standard input, in the test's folder.
    Outcome Run(const std::string& arguments, const std::string& input = "",
                const std::string& program = ConsoleProgram) const {
        return Run(Wide(arguments), input, program);
    }

    // The same with the arguments as UTF-16, as Windows hands them over.
    Outcome Run(const std::wstring& arguments, const std::string& input = "",
                const std::string& program = ConsoleProgram) const {
        WriteBytes(folder_ / "in", input);
        Outcome outcome;
        {
            Process console(program, arguments, folder_,
                            {folder_ / "in", folder_ / "out", folder_ / "err"});
            outcome.exitCode = console.WaitForExit();
        }
        outcome.out = ReadBytes(folder_ / "out");
        outcome.err = ReadBytes(folder_ / "err");
        return outcome;
    }

    // What a complete run leaves in a copy of the sample.
    std::vector<std::pair<std::string, std::string>> PatchedSample() const {
        const std::string plain = FolderNamed("plain");
        CopySampleTo(plain);
        EXPECT_EQ(Run("--yes --no-wait plain").exitCode, 0);
        return FilesBelow(plain);
    }
};

struct NameCase {
    const char* name;
    const char* folder;     // created below the test's folder
    const char* arguments;  // with %F for the folder's path, as typed in cmd
    const char* input;      // standard input, with %F likewise
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

std::string WithFolder(std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find("%F")) != std::string::npos;) text.replace(at, 2, folder);
    return text;
}

class FolderNameTest : public ConsoleTest, public ::testing::WithParamInterface<NameCase> {};

// Łódź's best-fit ANSI form is Lódz, the other folder beside it, which must
// never be touched.
TEST_P(FolderNameTest, PatchesExactlyTheFolderNamed) {
    const NameCase& c = GetParam();
    const auto patched = PatchedSample();
    const std::string folder = FolderNamed(c.folder);
    const std::string lookAlike = FolderNamed("Lódz");
    CopySampleTo(folder);
    CopySampleTo(lookAlike);
    const auto untouched = FilesBelow(lookAlike);
    const std::string path = folder.substr(0, folder.size() - 1);
    const Outcome outcome = Run(WithFolder(c.arguments, path), WithFolder(c.input, path));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.ends_with(CompleteRunOutput(folder))) << outcome.out;
    EXPECT_EQ(FilesBelow(folder), patched);
    EXPECT_EQ(FilesBelow(lookAlike), untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderNameTest,
    ::testing::Values(
        NameCase{"Polish", "Łódź", "--yes --no-wait \"%F\"", ""},
        NameCase{"Cyrillic", "Программатор", "--yes --no-wait %F", ""},
        NameCase{"Chinese", "编程器", "--no-wait --yes %F", ""},
        // cmd passes a quoted folder's closing backslash on, before the quote.
        NameCase{"QuotedWithBackslashLast", "Programmer v2", "--yes --no-wait \"%F\\\"", ""},
        NameCase{"QuotedWithBackslashFirst", "Programmer v2", "\"%F\\\" --yes --no-wait", ""},
        NameCase{"UnquotedWithBackslash", "Łódź", "--yes --no-wait %F\\", ""},
        NameCase{"QuotedInTheMiddle", "Programmer v2", "--yes \"%F\" --no-wait", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is asked through a pipe: neither the disclaimer nor the folder.
TEST_F(ConsoleTest, AsksNothingThroughAPipe) {
    const std::string folder = FolderNamed("Lódz");
    CopySampleTo(folder);
    const auto untouched = FilesBelow(folder);
    const Outcome disclaimer = Run("--no-wait \"" + folder + "\"", "y\r\n");
    EXPECT_EQ(disclaimer.exitCode, 4);
    EXPECT_EQ(disclaimer.out, "");
    EXPECT_EQ(disclaimer.err,
              "Error: Standard input is not a terminal, so nothing can be asked; --yes agrees "
              "without asking.\r\n");
    const Outcome located = Run("--yes --no-wait", folder + "\r\n");
    EXPECT_EQ(located.exitCode, 3);
    EXPECT_EQ(located.err,
              "Error: PK2DeviceFile.dat is not in the working folder, and standard input is not a "
              "terminal to ask for its folder; name it: pk2devpatch FOLDER\r\nNothing was "
              "changed.\r\n");
    EXPECT_EQ(FilesBelow(folder), untouched);
}

// Lost output fails the run with the system's reason, as on Linux: here a
// standard output that the system refuses to write, Wine's full device.
TEST_F(ConsoleTest, FailsWhenStandardOutputCannotBeWritten) {
    const std::string folder = FolderNamed("full");
    CopySampleTo(folder);
    for (const char* arguments : {"--version", "--check full"}) {
        SCOPED_TRACE(arguments);
        WriteBytes(folder_ / "in", "");
        long exitCode = -1;
        {
            Process console(ConsoleProgram, arguments, folder_,
                            {folder_ / "in", "Z:\\dev\\full", folder_ / "err"});
            ASSERT_TRUE(console.started());
            exitCode = console.WaitForExit();
        }
        EXPECT_EQ(exitCode, 1);
        const std::string err = ReadBytes(folder_ / "err");
        EXPECT_TRUE(err.starts_with("pk2devpatch: write error: ")) << err;
        EXPECT_TRUE(err.ends_with("\r\n") && err.find("system error") == std::string::npos) << err;
    }
}

// --help in Windows' terms: cmd's examples with Windows paths, none of other
// systems' folders, and every line whole in a console of 80 columns.
TEST_F(ConsoleTest, HelpSpeaksOfWindowsOnly) {
    const Outcome help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: pk2devpatch [--yes]")) << help.out;
    for (const std::string& line :
         {"Adds " + PartNamesInProse() + " to PK2DeviceFile.dat",
          R"(  pk2devpatch --check "C:\Program Files (x86)\Microchip\PICkit 2 v2")"s,
          "  3  refused before anything changed; for --check, the patch would be refused"s,
          "/restore, /yes, /wait, /no-wait, /help, /?, /h, /version. Any other word that"s}) {
        EXPECT_NE(help.out.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
    for (const char* other : {"Linux", "macOS", "/usr/share", "PATH", "~/", "$ "}) {
        EXPECT_EQ(help.out.find(other), std::string::npos) << other;
    }
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.ends_with('\r')) << line;
        EXPECT_LT(line.size(), 81u) << line;
    }
}

// A copy under another name, as the zip ships the 32-bit build, calls itself
// by that name in its usage and its messages.
TEST_F(ConsoleTest, CallsItselfByItsFileName) {
    const std::filesystem::path copy = folder_ / "pk2devpatch-32bit.EXE";
    std::filesystem::copy_file(ConsoleProgram, copy);
    const std::string program = copy.string();
    EXPECT_TRUE(Run("--help", "", program).out.starts_with("Usage: pk2devpatch-32bit [--yes]"));
    EXPECT_NE(Run("/?", "", program).out.find("\r\n  pk2devpatch-32bit --check \"C:\\"),
              std::string::npos);
    EXPECT_TRUE(Run("--version", "", program).out.starts_with("pk2devpatch-32bit 1."));
    EXPECT_EQ(Run("/bogus", "", program).err,
              "pk2devpatch-32bit: unrecognized option '/bogus'\r\n"
              "Try 'pk2devpatch-32bit --help'.\r\n");
    const Outcome check = Run("--check", "", program);
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_TRUE(check.err.ends_with("; name its folder: pk2devpatch-32bit --check FOLDER\r\n"))
        << check.err;
}

struct SlashCase {
    const char* name;
    const char* slashed;  // with %F for the folder's path
    const char* dashed;   // what it stands for
};

void PrintTo(const SlashCase& c, std::ostream* out) { *out << c.name; }

class SlashOptionTest : public ConsoleTest, public ::testing::WithParamInterface<SlashCase> {};

// Windows' own form of an option is that option, in capitals or not, and
// never a folder: each run leaves what its dashed form leaves and says the
// same.
TEST_P(SlashOptionTest, DoesWhatTheDashedFormDoes) {
    const SlashCase& c = GetParam();
    const std::string folder = FolderNamed("device");
    const std::string path = "\"" + folder.substr(0, folder.size() - 1) + "\"";
    std::vector<Outcome> outcomes;
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    for (const char* arguments : {c.slashed, c.dashed}) {
        CopySampleTo(folder);
        outcomes.push_back(Run(WithFolder(arguments, path)));
        results.push_back(FilesBelow(folder));
        RemoveTree(folder);
    }
    EXPECT_EQ(outcomes[0].exitCode, outcomes[1].exitCode);
    EXPECT_NE(outcomes[0].exitCode, 2) << outcomes[0].err;
    EXPECT_EQ(outcomes[0].out, outcomes[1].out);
    EXPECT_EQ(outcomes[0].err, outcomes[1].err);
    EXPECT_EQ(results[0], results[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SlashOptionTest,
    ::testing::Values(SlashCase{"Check", "/check %F", "--check %F"},
                      SlashCase{"CheckInCapitals", "/CHECK %F", "--check %F"},
                      SlashCase{"Patch", "/yes /No-Wait %F", "--yes --no-wait %F"},
                      SlashCase{"Restore", "/Restore /YES %F", "--restore --yes %F"},
                      SlashCase{"Help", "/?", "--help"}, SlashCase{"HelpByName", "/H", "-h"},
                      SlashCase{"Version", "/version", "--version"}),
    [](const auto& info) { return std::string(info.param.name); });

// A word of one / that is no option is a usage error, not a folder; after
// -- it is a folder.
TEST_F(ConsoleTest, RefusesASlashWordThatIsNoOption) {
    const struct {
        const char* arguments;
        const char* problem;
    } cases[] = {
        {"/bogus", "unrecognized option '/bogus'"},
        {"/check=x", "unrecognized option '/check=x'"},
        {"/--yes", "unrecognized option '/--yes'"},
        {"/check /restore", "--check and --restore cannot be given together"},
        {"/check /yes", "--check takes no --yes"},
        {"-- /check /yes", "extra operand '/yes'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "pk2devpatch: " + std::string(c.problem) + "\r\nTry 'pk2devpatch --help'.\r\n");
    }
}

// Half of a surrogate pair has no UTF-8 form, so an argument that holds one
// names nothing; the usage error says which argument it is.
TEST_F(ConsoleTest, AnArgumentWithNoUtf8FormIsAUsageError) {
    const Outcome outcome = Run(L"--check \xD800");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "pk2devpatch: argument 2 holds a character that has no UTF-8 form\r\nTry "
              "'pk2devpatch --help'.\r\n");
}

// The options and exit statuses of every platform, and Windows' own /?.
TEST_F(ConsoleTest, TakesTheOptionsAndEndsWithTheExitStatusesOfEveryPlatform) {
    const Outcome help = Run("/?");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: pk2devpatch")) << help.out;
    const Outcome version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("pk2devpatch ")) << version.out;
    const Outcome bogus = Run("--bogus");
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.err,
              "pk2devpatch: unrecognized option '--bogus'\r\nTry 'pk2devpatch --help'.\r\n");
    const std::string folder = FolderNamed("codes");
    CopySampleTo(folder);
    const std::string quoted = " \"" + folder.substr(0, folder.size() - 1) + "\"";
    EXPECT_EQ(Run("--yes" + quoted).exitCode, 0);
    EXPECT_EQ(Run("--yes" + quoted).exitCode, 5);
    EXPECT_EQ(Run("--restore --yes" + quoted).exitCode, 0);
    EXPECT_EQ(Run("--restore --yes" + quoted).exitCode, 5);
    WriteWide(folder + "PK2DeviceFile.dat", "not a device file");
    EXPECT_EQ(Run("--yes" + quoted).exitCode, 3);
}

TEST_F(ConsoleTest, PatchesAFolderWhosePathHas300Characters) {
    const auto patched = PatchedSample();
    const std::string folder = LongFolder(Prefix() + "long", 300);
    CopySampleTo(folder);
    const Outcome outcome = Run("--yes --no-wait " + folder);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, CompleteRunOutput(folder));
    EXPECT_EQ(FilesBelow(folder), patched);
    RemoveTree(Prefix() + "long\\");
}

// Types text into the console window that this process is attached to.
void TypeIntoConsole(const std::wstring& text) {
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text) {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = c;
            keys.push_back(key);
        }
    }
    DWORD written = 0;
    WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written);
    CloseHandle(input);
}

// The console window's screen as one text, row after row: a line longer
// than a row goes on in the next one.
std::string ConsoleScreen() {
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(output, &screen);
    std::wstring text;
    for (SHORT row = 0; row <= screen.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(screen.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output, line.data(), screen.dwSize.X, COORD{0, row}, &read);
        text += line.substr(0, read);
    }
    CloseHandle(output);
    return Utf8(text);
}

constexpr char AskedForEnter[] = "Press Enter to close this window.";

// Types Enter once the program in the console this process is attached to
// asks for it before it ends, if it does; a program that found this process
// attached already when it started shares its console and does not ask.
void EnterWhenAsked(const Process& console) {
    if (WaitUntil([&] {
            return !console.running() || ConsoleScreen().find(AskedForEnter) != std::string::npos;
        }) &&
        console.running()) {
        TypeIntoConsole(L"\r");
    }
}

// Runs the program in a console window of its own, in an empty folder, with
// typed at the folder question; the exit code and what the window shows.
Outcome RunInConsoleWindow(const std::filesystem::path& work, const std::wstring& typed) {
    std::filesystem::create_directory(work);
    Process console(ConsoleProgram, "--yes --no-wait", work, {}, true);
    Outcome outcome;
    FreeConsole();
    if (!console.started() || !WaitUntil([&] { return AttachConsole(console.id()) != 0; })) {
        return outcome;
    }
    TypeIntoConsole(typed + L"\r");
    EnterWhenAsked(console);
    outcome.exitCode = console.WaitForExit();
    outcome.out = ConsoleScreen();
    FreeConsole();
    return outcome;
}

// Started by a double-click, the program has a console window of its own,
// which closes as soon as it ends: it waits for Enter first, so that the
// result can be read.
TEST_F(ConsoleTest, InAConsoleWindowOfItsOwnItWaitsForEnterBeforeItEnds) {
    const auto patched = PatchedSample();
    const std::string folder = FolderNamed("own console");
    CopySampleTo(folder);
    Process console(ConsoleProgram, "--yes --no-wait \"" + folder + "\"", folder_, {}, true);
    ASSERT_TRUE(console.started());
    // Patched, it has long looked whose console it is; only then is this
    // process attached to read it.
    ASSERT_TRUE(WaitUntil([&] { return FilesBelow(folder) == patched; }));
    FreeConsole();
    ASSERT_TRUE(WaitUntil([&] { return AttachConsole(console.id()) != 0; }));
    EXPECT_TRUE(WaitUntil([&] { return ConsoleScreen().find(AskedForEnter) != std::string::npos; }))
        << ConsoleScreen();
    Sleep(300);
    EXPECT_TRUE(console.running());
    TypeIntoConsole(L"\r");
    EXPECT_EQ(console.WaitForExit(), 0);
    FreeConsole();
}

// A console window takes typed text as UTF-16 and shows it so; a code page
// in between would turn "Müller" into other bytes, naming no folder.
TEST_F(ConsoleTest, AFolderTypedAtAConsoleWindowIsTheFolderPatched) {
    const auto patched = PatchedSample();
    const std::string folder = FolderNamed("Müller Łódź 编程器");
    CopySampleTo(folder);
    const Outcome outcome = RunInConsoleWindow(folder_ / "work", Wide(folder));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(FilesBelow(folder), patched);
    const std::string created = "Creating: " + folder + "PK2DeviceFile.dat";
    EXPECT_NE(outcome.out.find(created), std::string::npos) << outcome.out;
}

// Half of a surrogate pair has no UTF-8 form, so it names no folder.
TEST_F(ConsoleTest, ATypedCharacterWithNoUtf8FormIsRefused) {
    const Outcome outcome = RunInConsoleWindow(folder_ / "work", Wide(Prefix()) + L"\xD800");
    EXPECT_EQ(outcome.exitCode, 4);
    for (const char* line :
         {"Error: The folder name that was read is not UTF-8 text, so it names no folder.",
          "Error: No devicefile found, exiting now..."}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
    }
}

// A per-user copy of the device file, which programs without administrator
// rights and without a manifest read instead, is one of the things --check
// reports.
TEST_F(ConsoleTest, CheckNamesAPerUserCopyOfTheDeviceFile) {
    const std::string folder = FolderNamed("per-user");
    CopySampleTo(folder);
    const std::string store = NewPlatformFileSystem()->PerUserFolderOf(folder);
    ASSERT_FALSE(store.empty());
    CopyFiles(SampleFolder, store);
    const Outcome check = Run("--check \"" + folder.substr(0, folder.size() - 1) + "\"");
    RemoveTree(store);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    std::string expected;
    for (const char* name : {"PK2DeviceFile.dat", "PicKit 2 Readme.txt"}) {
        expected += "Per-user copy: " + store + name +
                    " (programs that run without administrator rights and without a manifest "
                    "read it instead)\r\n";
    }
    EXPECT_NE(check.out.find("\r\n" + expected + "Verdict:"), std::string::npos) << check.out;
}

// --check reads through the same wide calls and writes nothing, not even the
// lock it holds while it reads; --restore puts the originals back.
TEST_F(ConsoleTest, ChecksPatchesAndRestoresAFolderOfAnyName) {
    const std::string folder = FolderNamed("Łódź");
    CopySampleTo(folder);
    const auto original = FilesBelow(folder);
    const std::string path = folder.substr(0, folder.size() - 1);
    const Outcome check = Run("--check \"" + path + "\"");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(check.out.starts_with("Device file: " + folder + "PK2DeviceFile.dat\r\n"))
        << check.out;
    EXPECT_NE(check.out.find("\r\nVerdict: the patch would go through;"), std::string::npos);
    EXPECT_EQ(FilesBelow(folder), original);

    ASSERT_EQ(Run("--yes --no-wait \"" + path + "\"").exitCode, 0);
    const Outcome patched = Run("--check \"" + path + "\"");
    EXPECT_EQ(patched.exitCode, 5);
    EXPECT_TRUE(patched.out.ends_with(
        "Verdict: the patch would be refused:\r\nAlready patched, exiting now... \r\n"))
        << patched.out;

    const Outcome restore = Run("--restore --yes \"" + path + "\"");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_TRUE(restore.out.starts_with("PK2DeviceFile.dat: 1.62.01 back to 1.62.00\r\n"))
        << restore.out;
    for (const auto& [name, content] : original) {
        EXPECT_EQ(ReadWide(folder + name), content) << name;
        EXPECT_EQ(ReadWide(folder + "Saved\\" + name), content) << name;
    }
}

// For each folder, --check run as the patch would be run exits as the patch
// then does, and --restore refuses before it asks unless it has something to
// put back that it may write.
TEST_F(ConsoleTest, CheckForetellsThePatchAndTheRestoreRefusesBeforeItAsks) {
    std::unique_ptr<FolderLock> otherRun;
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        int check;    // the exit status of --check, and of the patch after it
        int restore;  // of --restore after them; 4 only where it asks
    };
    const Case cases[] = {
        {"sample", [](const std::string&) {}, 0, 4},
        {"patched",
         [&](const std::string& folder) {
             ASSERT_EQ(Run("--yes --no-wait \"" + folder + "\"").exitCode, 0);
         },
         5, 4},
        {"damaged",
         [](const std::string& folder) {
             std::filesystem::resize_file(std::filesystem::u8path(folder + "\\PK2DeviceFile.dat"),
                                          4000);
         },
         3, 5},
        {"readme-folder",
         [](const std::string& folder) {
             const auto readme = std::filesystem::u8path(folder + "\\PicKit 2 Readme.txt");
             std::filesystem::remove(readme);
             std::filesystem::create_directory(readme);
         },
         3, 5},
        {"read-only",
         [](const std::string& folder) {
             MakeReadOnly(std::filesystem::u8path(folder + "\\PK2DeviceFile.dat"));
         },
         3, 5},
        {"held",
         [&](const std::string& folder) {
             FileError error;
             ASSERT_EQ(files_->LockFolder(folder + "\\", otherRun, error), LockOutcome::Held);
         },
         3, 3},
        // Saved holds the way back, and the restore still refuses before it asks.
        {"patched-read-only",
         [&](const std::string& folder) {
             ASSERT_EQ(Run("--yes --no-wait \"" + folder + "\"").exitCode, 0);
             MakeReadOnly(std::filesystem::u8path(folder + "\\PK2DeviceFile.dat"));
         },
         5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string named = FolderNamed(c.name);
        CopySampleTo(named);
        const std::string folder = named.substr(0, named.size() - 1);
        c.prepare(folder);
        const Outcome check = Run("--check \"" + folder + "\"");
        const Outcome patch = Run("--yes --no-wait \"" + folder + "\"");
        const Outcome restore = Run("--restore \"" + folder + "\"");
        otherRun.reset();
        EXPECT_EQ(check.exitCode, c.check) << check.out << check.err;
        EXPECT_EQ(patch.exitCode, c.check) << patch.err;
        EXPECT_EQ(restore.exitCode, c.restore) << restore.out << restore.err;
        EXPECT_EQ(restore.err.find("nothing can be asked") != std::string::npos, c.restore == 4)
            << restore.err;
    }
}

}  // namespace
}  // namespace pk2::test

// pk2devpatch-gui as a user meets it: started in a copy of the sample folder
// and worked through its dialog, message boxes and open-file prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_driver.h"
#include "run_words.h"
#include "test_support.h"
#include "wide_files.h"

namespace pk2::test {
namespace {

constexpr int FilterComboId = 0x470;  // cmb1
constexpr char UndoCaption[] = "Undo:";
constexpr char RestoreCaption[] = "Restore:";
constexpr char SwitchesCaption[] = "Switches:";
constexpr int FileNameId = 0x47C;  // cmb13
constexpr int MessageTextId = 0xFFFF;

const std::string GuiProgram = WindowsPath(GUI_PROGRAM);
const std::string ConsoleProgram = WindowsPath(CONSOLE_PROGRAM);
const std::string SampleFolder = WindowsPath(SAMPLE_FOLDER);

// How the dialog marks a list item that continues the line before it (its
// item data), after a blank or within a word, and the continuation's indent.
constexpr LRESULT AfterBlank = 1, WithinWord = 2;
constexpr std::size_t ContinuationIndent = 4;

// The status lines whole, as the run gave them, however the list wrapped them.
std::vector<std::string> StatusLines(HWND dialog) {
    const HWND list = GetDlgItem(dialog, StatusListId);
    const std::vector<std::string> items = ListBoxLines(list);
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const LRESULT joint = SendMessageW(list, LB_GETITEMDATA, index, 0);
        if (joint != AfterBlank && joint != WithinWord) {
            lines.push_back(items[index]);
        } else if (!lines.empty()) {
            lines.back() +=
                (joint == AfterBlank ? " " : "") + items[index].substr(ContinuationIndent);
        }
    }
    return lines;
}

// The status lines as pasted: each ended by CR LF.
std::string PastedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines the dialog shows before it asks for the device file, when it is
// not in start.
std::vector<std::string> LocateLines(const std::filesystem::path& start,
                                     const std::string& softwareFolder = "") {
    const std::string point = "Point to it in the PICkit 2 software's folder";
    return {"PK2DeviceFile.dat is not in " + start.string() + ".",
            softwareFolder.empty() ? point + "."
                                   : point + ", where the prompt opens: " + softwareFolder};
}

// The lines of a run that asked for the device file first, with the
// software's folder not looked at: another test may make one meanwhile.
std::vector<std::string> LocatedRunLines(HWND dialog, const std::filesystem::path& start,
                                         const std::vector<std::string>& runLines) {
    std::vector<std::string> lines = StatusLines(dialog);
    if (lines.size() >= 2 &&
        lines[1].starts_with("Point to it in the PICkit 2 software's folder")) {
        lines[1] = LocateLines(start)[1];
    }
    std::vector<std::string> expected = LocateLines(start);
    expected.insert(expected.end(), runLines.begin(), runLines.end());
    EXPECT_EQ(lines, expected);
    return lines;
}

std::string MessageText(HWND box) { return WindowText(GetDlgItem(box, MessageTextId)); }

// A control's text as it is now; GetWindowText of another process's window
// gives the text it was made with.
std::string ControlText(HWND control) {
    wchar_t text[512] = {};
    SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        WaitLimitMs, nullptr);
    return Utf8(text);
}

// Whether a message box's text, laid out in the message box font as the box
// lays it out, fits its text control: nothing of it is cut off.
bool ShowsWholeText(HWND box) {
    const HWND text = GetDlgItem(box, MessageTextId);
    RECT client{};
    GetClientRect(text, &client);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HDC context = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(context, font);
    RECT needed{0, 0, client.right, 0};
    DrawTextW(context, Wide(MessageText(box)).c_str(), -1, &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(context, previous);
    ReleaseDC(nullptr, context);
    DeleteObject(font);
    return needed.right <= client.right && needed.bottom <= client.bottom;
}

bool WithinWorkArea(HWND window) {
    RECT area{}, work{};
    GetWindowRect(window, &area);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return area.left >= work.left && area.top >= work.top && area.right <= work.right &&
           area.bottom <= work.bottom;
}

// The text without its blanks and line breaks, which a layout may change.
std::string Squeezed(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r'; });
    return text;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Waits until the dialog has handled every message posted to it so far.
bool HandledPostedMessages(HWND dialog) {
    const HWND ok = GetDlgItem(dialog, OkButtonId);
    PostMessageW(ok, BM_SETSTATE, TRUE, 0);
    const bool handled =
        WaitUntil([&] { return (SendMessageW(ok, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; });
    PostMessageW(ok, BM_SETSTATE, FALSE, 0);
    return handled;
}

void PostKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

// Esc and WM_CLOSE, which must never end the dialog.
void PostEscAndClose(HWND dialog) {
    PostKey(dialog, VK_ESCAPE);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
}

class GuiTest : public FolderTest {
protected:
    std::filesystem::path CopyOfSample(const char* name) const {
        const std::filesystem::path copy = folder_ / name;
        std::filesystem::copy(SampleFolder, copy, std::filesystem::copy_options::recursive);
        return copy;
    }

    // The files that the console program writes into a fresh copy of the sample.
    std::vector<std::pair<std::string, std::string>> ConsoleResult() const {
        return FolderSnapshot(PatchedCopy("console"));
    }

    // An empty folder to start a run in that is pointed elsewhere.
    std::filesystem::path EmptyFolder() const {
        const std::filesystem::path work = folder_ / "work";
        std::filesystem::create_directory(work);
        return work;
    }

    // Agrees to the disclaimer once it is shown.
    static void Agree(const Process& gui) {
        const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
        ASSERT_TRUE(agreement);
        PressButton(agreement, IDOK);
    }

    // A copy of the sample that the console program has patched.
    std::filesystem::path PatchedCopy(const char* name) const {
        const std::filesystem::path copy = CopyOfSample(name);
        Process console(ConsoleProgram, "--yes --no-wait", copy);
        EXPECT_EQ(console.WaitForExit(), 0);
        return copy;
    }

    // The files that the console program's --restore leaves in a patched copy.
    std::vector<std::pair<std::string, std::string>> ConsoleRestoreResult() const {
        const std::filesystem::path folder = PatchedCopy("console-restore");
        Process console(ConsoleProgram, "--restore --yes", folder);
        EXPECT_EQ(console.WaitForExit(), 0);
        return FolderSnapshot(folder);
    }

    // The restore's lines on a patched copy of the sample at prefix: its
    // plan, and once done what it put back.
    static std::vector<std::string> RestoreLines(const std::string& prefix, bool done) {
        std::vector<std::string> lines = {
            "PK2DeviceFile.dat: 1.62.01 back to 1.62.00",
            "PicKit 2 Readme.txt: \"Device File Version 1.62.01\" back to \"Device File "
            "Version 1.62.00\""};
        if (done) {
            lines.push_back("Restored: " + prefix + "PK2DeviceFile.dat");
            lines.push_back("Restored: " + prefix + "PicKit 2 Readme.txt");
        }
        return lines;
    }

    // Agrees to the restore's own question once its plan is shown, and waits
    // for the restore to complete: the dialog, or null when a step failed.
    static HWND AgreeToTheRestore(const Process& gui, const std::string& prefix) {
        const HWND question = gui.WaitForTopLevel(RestoreCaption);
        const HWND dialog = gui.FindTopLevel(DialogCaption, true);
        if (!question || !dialog) return nullptr;
        EXPECT_EQ(MessageText(question),
                  "Put the saved copies back over these files?\rPress 'OK' to continue...");
        const std::vector<std::string> lines = StatusLines(dialog);
        const std::vector<std::string> plan = RestoreLines(prefix, false);
        EXPECT_TRUE(lines.size() >= plan.size() &&
                    std::equal(plan.begin(), plan.end(), lines.end() - plan.size()))
            << testing::PrintToString(lines);
        PressButton(question, IDOK);
        return RunCompleted(dialog) ? dialog : nullptr;
    }

    // Picks other, a file of another name than the device file's, in prompt:
    // a box says why (that only the device file can be done, "patched" or
    // "restored"), and once it is dismissed the prompt opens again. That
    // prompt, or null.
    static HWND PickAnotherFile(const Process& gui, HWND prompt, const std::filesystem::path& other,
                                const std::string& done) {
        if (!Pick(prompt, other.string())) return nullptr;
        const HWND box = gui.WaitForTopLevel(ErrorCaption);
        if (!box) return nullptr;
        EXPECT_EQ(Squeezed(MessageText(box)),
                  Squeezed(other.string() +
                           " is not the device file: only a file named PK2DeviceFile.dat can be " +
                           done + ". Pick that file."));
        EXPECT_TRUE(ShowsWholeText(box));
        if (!WaitUntil([&] { return !IsWindow(prompt); })) return nullptr;
        PressButton(box, IDOK);
        if (!WaitUntil([&] { return !IsWindow(box); })) return nullptr;
        return gui.WaitForTopLevel(PromptCaption);
    }

    // The device file and the readme are the sample's, byte for byte.
    static void ExpectOriginals(const std::filesystem::path& folder) {
        for (const char* name : {"PK2DeviceFile.dat", "PicKit 2 Readme.txt"}) {
            EXPECT_EQ(ReadBytes(folder / name),
                      ReadBytes(std::filesystem::path(SampleFolder) / name))
                << name;
        }
    }
};

TEST_F(GuiTest, CompleteRunShowsEveryLineAndWritesWhatTheConsoleProgramWrites) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    ASSERT_TRUE(dialog);
    const ULONGLONG shown = GetTickCount64();
    PostEscAndClose(dialog);

    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    RECT area{}, work{};
    GetWindowRect(dialog, &area);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR(area.left + area.right, work.left + work.right, 2);
    EXPECT_NEAR(area.top + area.bottom, work.top + work.bottom, 2);
    EXPECT_FALSE(OkEnabled(dialog));

    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    ASSERT_TRUE(agreement);
    const ULONGLONG waited = GetTickCount64() - shown;
    EXPECT_GE(waited, 300u);
    EXPECT_LT(waited, 5000u);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(MessageText(agreement),
              "This utility is provided 'as is' for the PIC community\r"
              "and is used without warranties at your own risk.\r"
              "Press 'OK' to continue...");
    EXPECT_TRUE(StatusLines(dialog).empty());
    // The run is under way: not even Alt+F4 may end the dialog now.
    PostEscAndClose(dialog);
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    PressButton(agreement, IDOK);

    ASSERT_TRUE(RunCompleted(dialog));
    EXPECT_EQ(StatusLines(dialog), CompleteRunLines("", '\\'));
    EXPECT_EQ(FolderSnapshot(folder), expectedFiles);

    // Every line fits the list: it shows no horizontal scroll bar.
    EXPECT_FALSE(GetWindowLongW(GetDlgItem(dialog, StatusListId), GWL_STYLE) & WS_HSCROLL);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

struct EndRequestCase {
    const char* name;
    void (*post)(HWND dialog);  // once the run has completed
};

void PrintTo(const EndRequestCase& c, std::ostream* out) { *out << c.name; }

class EndRequestTest : public GuiTest, public ::testing::WithParamInterface<EndRequestCase> {};

// Once the result can be read, Esc and a close request end the dialog as OK
// does.
TEST_P(EndRequestTest, AfterTheRunEndsTheDialogLikeOk) {
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    Agree(gui);
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    ASSERT_TRUE(RunCompleted(dialog));
    GetParam().post(dialog);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EndRequestTest,
    ::testing::Values(EndRequestCase{"Esc", [](HWND d) { PostKey(d, VK_ESCAPE); }},
                      EndRequestCase{"CloseRequest",
                                     [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether window lies above other in the z-order of top-level windows.
bool Above(HWND window, HWND other) {
    for (HWND below = GetWindow(window, GW_HWNDNEXT); below;
         below = GetWindow(below, GW_HWNDNEXT)) {
        if (below == other) return true;
    }
    return false;
}

// The disclaimer is owned by the dialog, which is disabled while it is open:
// a click on the dialog neither covers the disclaimer nor reaches the dialog.
TEST_F(GuiTest, TheDisclaimerStaysInFrontOfTheDialogUntilItIsAnswered) {
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    ASSERT_TRUE(agreement);
    const HWND dialog = gui.FindTopLevel(DialogCaption, true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(GetWindow(agreement, GW_OWNER), dialog);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    RECT area{};
    GetWindowRect(dialog, &area);
    // A click near the dialog's bottom left corner, which the box does not cover.
    SetCursorPos(area.left + 20, area.bottom - 20);
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof click[0]);
    // The dialog raised over everything, as another program may raise it, but
    // not activated: nothing a user does activates a disabled window (a click,
    // the task bar, Alt+Tab activate the disclaimer), and under Wine an
    // activated one rises over the disclaimer a moment later.
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Checked once the dialog has handled the messages that came before: the
    // order that lasts, not a passing one.
    ASSERT_TRUE(HandledPostedMessages(dialog));
    EXPECT_TRUE(Above(agreement, dialog));
    EXPECT_TRUE(IsWindow(agreement));
    EXPECT_FALSE(IsWindowEnabled(dialog));
    PressButton(agreement, IDCANCEL);
    EXPECT_EQ(gui.WaitForExit(), 4);
}

// A hidden device file in the start folder is reported at once, not taken
// for an empty folder to search in.
TEST_F(GuiTest, AHiddenDeviceFileInTheStartFolderIsReportedWithoutThePrompt) {
    const std::filesystem::path folder = CopyOfSample("gui");
    const std::string device = (folder / "PK2DeviceFile.dat").string();
    SetFileAttributesW(Wide(device).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const auto before = FolderSnapshot(folder);
    Process gui(GuiProgram, "", folder);
    Agree(gui);
    const HWND box = gui.WaitForTopLevel(ErrorCaption);
    ASSERT_TRUE(box);
    EXPECT_FALSE(gui.FindTopLevel(PromptCaption, false));
    EXPECT_EQ(Squeezed(MessageText(box)),
              Squeezed("No devicefile found, exiting now...Looked for " + folder.string() +
                       "\\PK2DeviceFile.dat: it is a hidden or system file, which does not "
                       "count. Clear its hidden and system attributes to patch it.Nothing was "
                       "changed."));
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 3);
    SetFileAttributesW(Wide(device).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

struct StopCase {
    const char* name;
    int patchedOffset;  // a byte of the device file to change, or -1
    char patchedByte;
    bool agree;
    int exitCode;
    const char* error;  // the error box's text, or null for none
    // A name the sample's part PIC16F1823 gets instead of its own, or null.
    const char* renamedPart = nullptr;
    int keptBytes = -1;  // how much of the device file is left, or -1 for all
    std::size_t statusLines = 1;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StoppedRunTest : public GuiTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRunTest, EndsTheDialogAndLeavesTheFolderAsItWas) {
    const StopCase& c = GetParam();
    const std::filesystem::path folder = CopyOfSample("gui");
    if (c.patchedOffset >= 0) {
        std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
        device[c.patchedOffset] = c.patchedByte;
        WriteBytes(folder / "PK2DeviceFile.dat", device);
    }
    if (c.renamedPart) {
        std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
        const std::size_t name = device.find("PIC16F1823");
        ASSERT_NE(name, std::string::npos);
        device.replace(name, 10, c.renamedPart);
        WriteBytes(folder / "PK2DeviceFile.dat", device);
    }
    if (c.keptBytes >= 0) {
        WriteBytes(folder / "PK2DeviceFile.dat",
                   ReadBytes(folder / "PK2DeviceFile.dat").substr(0, c.keptBytes));
    }
    const auto before = FolderSnapshot(folder);
    Process gui(GuiProgram, "", folder);
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    ASSERT_TRUE(agreement);
    PressButton(agreement, c.agree ? IDOK : IDCANCEL);
    if (c.error) {
        const HWND box = gui.WaitForTopLevel(ErrorCaption);
        ASSERT_TRUE(box);
        EXPECT_EQ(MessageText(box), c.error);
        EXPECT_TRUE(ShowsWholeText(box));
        const HWND dialog = gui.FindTopLevel(DialogCaption, true);
        EXPECT_FALSE(IsWindowEnabled(dialog));  // the error box is modal to the program
        EXPECT_EQ(StatusLines(dialog).size(), c.statusLines);
        PressButton(box, IDOK);
    }
    EXPECT_EQ(gui.WaitForExit(), c.exitCode);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedRunTest,
    ::testing::Values(StopCase{"CancelAtAgreement", -1, 0, false, 4, nullptr},
                      StopCase{"AlreadyPatched", 8, 1, true, 5,
                               "Already patched, exiting now... \rThe device file "
                               "PK2DeviceFile.dat is version 1.62.01 and lists PIC16F1827 "
                               "already, with a record of its own: nothing to do.",
                               "PIC16F1827"},
                      StopCase{"UnsupportedVersion", 4, 59, true, 3,
                               "Unsupported version, exiting now... \r"
                               "Please update the PICkit 2 software to a version that comes "
                               "with device file 1.6x, then run the patch.\r"
                               "The device file is version 1.59.00; 1.6x is the version of the "
                               "device file, which comes with later versions of the PICkit 2 "
                               "software."},
                      StopCase{"HeaderCutShort", -1, 0, true, 3,
                               "The device file PK2DeviceFile.dat is damaged at offset 0: the "
                               "header ends before its notes field.\rReinstall the PICkit 2 "
                               "software to get a sound device file, then run the patch "
                               "again.\rNothing was changed.",
                               nullptr, 8, 0},
                      StopCase{"AlreadyListsAPart", -1, 0, true, 5,
                               "Already patched, exiting now... \r"
                               "The device file already lists PIC16F1827.\rNothing was changed.",
                               "PIC16F1827"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, WithoutADeviceFileThePromptAsksAndCancelEndsTheRun) {
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    Process gui(GuiProgram, "", work);
    Agree(gui);
    const HWND prompt = gui.WaitForTopLevel(PromptCaption);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(ComboBoxLines(GetDlgItem(prompt, FilterComboId)),
              std::vector<std::string>{"PK2 Device file"});
    PressButton(prompt, IDCANCEL);
    const HWND box = gui.WaitForTopLevel(ErrorCaption);
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageText(box), "No devicefile found, exiting now...");
    EXPECT_TRUE(ShowsWholeText(box));
    LocatedRunLines(gui.FindTopLevel(DialogCaption, true), work, {});
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 4);
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

TEST_F(GuiTest, APickInTheNewFolderPatchesThatFolder) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    const std::filesystem::path device = CopyOfSample("device");
    Process gui(GuiProgram, "", work);
    const HWND dialog = AgreePickAndComplete(gui, (device / "PK2DeviceFile.dat").string());
    ASSERT_TRUE(dialog);
    LocatedRunLines(dialog, work, CompleteRunLines(device.string() + "\\", '\\'));
    EXPECT_EQ(FolderSnapshot(device), expectedFiles);
    EXPECT_TRUE(std::filesystem::is_empty(work));
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// The prompt's filter shows only the device file, but another name can be
// typed: that file is refused by its name, the device file beside it is not
// patched in its place, and the prompt asks again.
TEST_F(GuiTest, APickOfAnotherFileSaysWhyAndAsksAgain) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path device = CopyOfSample("device");
    const std::filesystem::path other = device / "PK2DeviceFile 1.50.dat";
    const std::string otherBytes = ReadBytes(device / "PK2DeviceFile.dat");
    WriteBytes(other, otherBytes);
    const std::filesystem::path work = EmptyFolder();
    Process gui(GuiProgram, "", work);
    Agree(gui);
    HWND prompt = gui.WaitForTopLevel(PromptCaption);
    ASSERT_TRUE(prompt);
    prompt = PickAnotherFile(gui, prompt, other, "patched");
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(Pick(prompt, (device / "PK2DeviceFile.dat").string()));
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    ASSERT_TRUE(RunCompleted(dialog));
    LocatedRunLines(dialog, work, CompleteRunLines(device.string() + "\\", '\\'));
    std::filesystem::remove(other);
    EXPECT_EQ(FolderSnapshot(device), expectedFiles);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// Where the PICkit 2 software is installed, the prompt opens in its folder
// with the device file's name filled in, so that Open alone picks it: the
// folder its uninstall entry names, else its usual folder under
// %ProgramFiles(x86)%, else under %ProgramFiles% (where there is no
// %ProgramFiles(x86)%, as on 32-bit Windows: a 32-bit program on 64-bit
// Windows gets %ProgramFiles(x86)% as its %ProgramFiles%, a 64-bit one
// %ProgramW6432%). The variables point into the test's folder; the uninstall
// entry, in the registry's 32-bit view as the software's installer writes
// it, is removed again.
TEST_F(GuiTest, ThePromptOpensInTheSoftwaresFolderWithTheDeviceFileNamed) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path nowhere = folder_ / "no software";
    std::filesystem::create_directory(nowhere);
    struct Case {
        const char* name;
        std::filesystem::path programFilesX86;  // empty: no such variable
        std::filesystem::path programFiles, installed;
        bool registered;
    };
    const std::filesystem::path x86 = folder_ / "x86", native = folder_ / "native";
    const std::filesystem::path usual = std::filesystem::path("Microchip") / "PICkit 2 v2";
    const Case cases[] = {
        {"uninstall entry", nowhere, nowhere, folder_ / "installed here", true},
        {"ProgramFiles(x86)", x86, nowhere, x86 / usual, false},
        {"ProgramFiles", {}, native, native / usual, false},
    };
    const std::wstring entry =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\pk2devpatch test " +
        std::to_wstring(GetCurrentProcessId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.installed.parent_path());
        std::filesystem::copy(SampleFolder, c.installed, std::filesystem::copy_options::recursive);
        SetEnvironmentVariableW(L"ProgramFiles(x86)", c.programFilesX86.empty()
                                                          ? nullptr
                                                          : c.programFilesX86.wstring().c_str());
        for (const wchar_t* variable : {L"ProgramFiles", L"ProgramW6432"}) {
            SetEnvironmentVariableW(variable, c.programFiles.wstring().c_str());
        }
        HKEY key = nullptr;
        if (c.registered) {
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, nullptr, 0,
                                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            for (const auto& [name, value] :
                 {std::pair<const wchar_t*, std::wstring>{L"DisplayName", L"PICkit 2 v2.61"},
                  {L"InstallLocation", c.installed.wstring() + L"\\"}}) {
                RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            }
            RegCloseKey(key);
        }
        const std::filesystem::path work = EmptyFolder();
        Process gui(GuiProgram, "", work);
        Agree(gui);
        const HWND prompt = gui.WaitForTopLevel(PromptCaption);
        // The dialog has looked: the entry goes before other tests' prompts
        // open in its folder.
        if (c.registered) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), KEY_WOW64_32KEY, 0);
        ASSERT_TRUE(prompt);
        EXPECT_TRUE(WaitUntil(
            [&] { return ControlText(GetDlgItem(prompt, FileNameId)) == "PK2DeviceFile.dat"; }));
        PressButton(prompt, IDOK);
        const HWND dialog = gui.WaitForTopLevel(DialogCaption);
        ASSERT_TRUE(RunCompleted(dialog)) << PastedLines(StatusLines(dialog));
        std::vector<std::string> expected = LocateLines(work, c.installed.string());
        const std::vector<std::string> run = CompleteRunLines(c.installed.string() + "\\", '\\');
        expected.insert(expected.end(), run.begin(), run.end());
        EXPECT_EQ(StatusLines(dialog), expected);
        EXPECT_EQ(FolderSnapshot(c.installed), expectedFiles);
        PressButton(dialog, OkButtonId);
        EXPECT_EQ(gui.WaitForExit(), 0);
        // Another test's prompt may have opened in the folder meanwhile and
        // hold it a while: the fixture removes what is left of its own.
        std::error_code held;
        std::filesystem::remove_all(c.installed, held);
        std::filesystem::remove_all(work, held);
    }
}

// A per-user copy of the device file: the About box line says which copy
// programs without administrator rights read, and a question offers to move
// the copies into a Saved beside them; Yes moves them, No leaves them and
// says how to move them by hand. The store is in the test's Wine prefix.
TEST_F(GuiTest, APerUserCopyIsNamedAndMovedAsideOnlyWhenTheUserSaysYes) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const std::filesystem::path folder = CopyOfSample(yes ? "yes" : "no");
        const std::string store = NewPlatformFileSystem()->PerUserFolderOf(folder.string() + "\\");
        ASSERT_FALSE(store.empty());
        CopyFiles(SampleFolder + "\\", store);
        const auto copies = FilesBelow(store);
        Process gui(GuiProgram, "", folder);
        Agree(gui);
        const HWND question = gui.WaitForTopLevel("Move:");
        ASSERT_TRUE(question);
        EXPECT_EQ(Squeezed(MessageText(question)),
                  Squeezed("Move the per-user copies into " + store +
                           "Saved, so that every program reads the patched files?\rThey can be "
                           "moved back from there."));
        PressButton(question, yes ? IDYES : IDNO);
        const HWND dialog = gui.WaitForTopLevel(DialogCaption);
        ASSERT_TRUE(RunCompleted(dialog));
        const std::vector<std::string> lines = StatusLines(dialog);
        const auto about = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("PicKit2 'About' box");
        });
        ASSERT_NE(about, lines.end());
        EXPECT_EQ(*about,
                  "PicKit2 'About' box should now display device file version 1.62.01 when "
                  "PicKit2 runs as administrator; run without administrator rights, it "
                  "reads the per-user copy " +
                      store + "PK2DeviceFile.dat instead, which the patch left as it was.");
        std::vector<std::pair<std::string, std::string>> left = FilesBelow(store);
        RemoveTree(store);
        if (yes) {
            EXPECT_EQ(lines.back(), "Moved: " + store + "PicKit 2 Readme.txt to " + store +
                                        "Saved\\PicKit 2 Readme.txt");
            std::vector<std::pair<std::string, std::string>> moved = {{"Saved", "<folder>"}};
            for (const auto& [name, bytes] : copies) moved.emplace_back("Saved\\" + name, bytes);
            EXPECT_EQ(left, moved);
        } else {
            EXPECT_EQ(lines.back(),
                      "The per-user copies are left as they are. To have every program read the "
                      "patched files, move them into " +
                          store + "Saved yourself.");
            EXPECT_EQ(left, copies);
        }
        PressButton(dialog, OkButtonId);
        EXPECT_EQ(gui.WaitForExit(), 0);
    }
}

// The width in pixels of the widest of lines in the dialog's font.
LONG WidestLine(const std::vector<std::string>& lines) {
    const HDC context = GetDC(nullptr);
    LOGFONTW description{};
    description.lfHeight = -MulDiv(8, GetDeviceCaps(context, LOGPIXELSY), 72);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    wcscpy(description.lfFaceName, L"MS Shell Dlg");
    const HFONT font = CreateFontIndirectW(&description);
    const HGDIOBJ previous = SelectObject(context, font);
    LONG widest = 0;
    for (const std::string& line : lines) {
        const std::wstring wide = Wide(line);
        SIZE size{};
        GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(context, previous);
    ReleaseDC(nullptr, context);
    DeleteObject(font);
    return widest;
}

TEST_F(GuiTest, APickInTheSavedOfAPatchedFolderIsRefusedAndChangesNothing) {
    const std::filesystem::path device = CopyOfSample("device");
    Process console(ConsoleProgram, "--yes --no-wait", device);
    ASSERT_EQ(console.WaitForExit(), 0);
    const auto patched = FolderSnapshot(device);
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    Process gui(GuiProgram, "", work);
    Agree(gui);
    const HWND prompt = gui.WaitForTopLevel(PromptCaption);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(Pick(prompt, (device / "Saved" / "PK2DeviceFile.dat").string()));
    const HWND box = gui.WaitForTopLevel(ErrorCaption);
    ASSERT_TRUE(box);
    const std::string folder = device.string() + "\\";
    EXPECT_EQ(Squeezed(MessageText(box)),
              Squeezed("The folder " + folder +
                       "Saved\\ is the backup folder Saved of the device "
                       "folder " +
                       folder +
                       ": it holds the originals kept there. Run the patch "
                       "on " +
                       folder + " instead.Nothing was changed."));
    EXPECT_TRUE(WithinWorkArea(box));
    EXPECT_TRUE(ShowsWholeText(box));
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 3);
    EXPECT_EQ(FolderSnapshot(device), patched);
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

TEST_F(GuiTest, AltF4BeforeTheFirstTickEndsTheDialogUntouched) {
    const std::filesystem::path folder = CopyOfSample("gui");
    const auto before = FolderSnapshot(folder);
    Process gui(GuiProgram, "", folder);
    // Posted as soon as the dialog exists, so it is handled before the 500 ms tick.
    const HWND dialog = gui.WaitForTopLevel(DialogCaption, false);
    ASSERT_TRUE(dialog);
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(gui.WaitForExit(), 4);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

// Folder names in any script, and Łódź's best-fit ANSI form Lódz beside it,
// which must not be touched.
TEST_F(GuiTest, APickInAFolderOfAnyScriptPatchesExactlyThatFolder) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    const std::string lookAlike = Prefix() + "Lódz\\";
    CopyFiles(SampleFolder + "\\", lookAlike);
    const auto untouched = FilesBelow(lookAlike);
    for (const char* name : {"Łódź", "Программатор", "编程器"}) {
        SCOPED_TRACE(name);
        const std::string device = Prefix() + name + "\\";
        CopyFiles(SampleFolder + "\\", device);
        Process gui(GuiProgram, "", work);
        const HWND dialog = AgreePickAndComplete(gui, device + "PK2DeviceFile.dat");
        ASSERT_TRUE(dialog);
        LocatedRunLines(dialog, work, CompleteRunLines(device, '\\'));
        EXPECT_EQ(FilesBelow(device), expectedFiles);
        EXPECT_EQ(FilesBelow(lookAlike), untouched);
        PressButton(dialog, OkButtonId);
        EXPECT_EQ(gui.WaitForExit(), 0);
    }
}

// A message box breaks lines only at blanks; a long path alone would make it
// wider than the screen.
TEST_F(GuiTest, AnErrorBoxWithALongPathKeepsWithinTheScreenAndShowsAllOfIt) {
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    const std::string device = LongFolder(Prefix() + "long", 220);
    CopyFiles(SampleFolder + "\\", device);
    const std::string devicePath = device + "PK2DeviceFile.dat";
    SetFileAttributesW(Wide(devicePath).c_str(), FILE_ATTRIBUTE_READONLY);
    const auto before = FilesBelow(device);
    Process gui(GuiProgram, "", work);
    Agree(gui);
    const HWND prompt = gui.WaitForTopLevel(PromptCaption);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(Pick(prompt, devicePath));
    const HWND box = gui.WaitForTopLevel(ErrorCaption);
    ASSERT_TRUE(box);
    EXPECT_EQ(Squeezed(MessageText(box)),
              Squeezed(devicePath +
                       " is read-only. Clear its read-only attribute and run the patch again."
                       "Nothing was changed."));
    EXPECT_TRUE(WithinWorkArea(box));
    EXPECT_TRUE(ShowsWholeText(box));
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 3);
    SetFileAttributesW(Wide(devicePath).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FilesBelow(device), before);
}

struct CloseRequestCase {
    const char* name;
    void (*post)(HWND dialog);  // while the run is under way
};

void PrintTo(const CloseRequestCase& c, std::ostream* out) { *out << c.name; }

class CloseRequestTest : public GuiTest, public ::testing::WithParamInterface<CloseRequestCase> {};

// The run holds the dialog's thread, so what is posted meanwhile waits in the
// queue; it must be dropped, not handled once the result is on the screen.
TEST_P(CloseRequestTest, MadeDuringTheRunIsDroppedAndThenOkTakesEnter) {
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    ASSERT_TRUE(dialog);
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    ASSERT_TRUE(agreement);
    PressButton(agreement, IDOK);
    // The box gone, the run holds the thread for two seconds; nothing that
    // needs the dialog to answer a message may be asked of it meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(agreement); }));
    Sleep(300);
    ASSERT_FALSE(OkEnabled(dialog));
    GetParam().post(dialog);
    ASSERT_TRUE(RunCompleted(dialog));
    ASSERT_TRUE(HandledPostedMessages(dialog));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(StatusLines(dialog), CompleteRunLines("", '\\'));

    const HWND ok = GetDlgItem(dialog, OkButtonId);
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(OkButtonId, DC_HASDEFID));
    EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Other tests' windows may hold the screen; the dialog, active, gives
    // the focus back to the control it last had.
    EXPECT_TRUE(WaitUntil([&] {
        SetForegroundWindow(dialog);
        return FocusOf(dialog) == ok;
    }));
    // Enter on the list, where the focus was during the run, presses OK too.
    PostKey(GetDlgItem(dialog, StatusListId), VK_RETURN);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CloseRequestTest,
    ::testing::Values(CloseRequestCase{"SystemClose",
                                       [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                      CloseRequestCase{"AltF4",
                                       [](HWND d) {
                                           // The Alt key is down: bit 29 of the key's flags.
                                           PostMessageW(d, WM_SYSKEYDOWN, VK_F4, 0x20000001);
                                           PostMessageW(d, WM_SYSKEYUP, VK_F4, 0xE0000001);
                                       }},
                      CloseRequestCase{"ClickOnOk",
                                       [](HWND d) {
                                           const HWND ok = GetDlgItem(d, OkButtonId);
                                           PostMessageW(ok, WM_LBUTTONDOWN, MK_LBUTTON,
                                                        MAKELPARAM(5, 5));
                                           PostMessageW(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                                       }},
                      CloseRequestCase{"EnterAndEsc",
                                       [](HWND d) {
                                           PostKey(GetDlgItem(d, StatusListId), VK_RETURN);
                                           PostEscAndClose(d);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// A patched folder whose Saved holds the originals: the dialog offers to put
// them back instead of only saying it is patched, and Yes runs the restore
// with its own plan and question; No leaves everything as it was.
class UndoOfferTest : public GuiTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoOfferTest, PutsTheOriginalsBackOnlyWhenTheUserAgrees) {
    const bool yes = GetParam();
    const auto restored = ConsoleRestoreResult();
    const std::filesystem::path folder = PatchedCopy("gui");
    const auto patched = FolderSnapshot(folder);
    Process gui(GuiProgram, "", folder);
    Agree(gui);
    const HWND offer = gui.WaitForTopLevel(UndoCaption);
    ASSERT_TRUE(offer);
    EXPECT_FALSE(gui.FindTopLevel(ErrorCaption, false));
    EXPECT_EQ(Squeezed(MessageText(offer)),
              Squeezed("Already patched, exiting now... The originals are kept in " +
                       folder.string() + "\\Saved.Put the saved copies back, undoing the patch?"));
    PressButton(offer, yes ? IDYES : IDNO);
    if (!yes) {
        EXPECT_EQ(gui.WaitForExit(), 5);
        EXPECT_EQ(FolderSnapshot(folder), patched);
        return;
    }
    const HWND dialog = AgreeToTheRestore(gui, "");
    ASSERT_TRUE(dialog);
    std::vector<std::string> lines = {"Found device file version: 1.62.01"};
    for (const std::string& line : RestoreLines("", true)) lines.push_back(line);
    EXPECT_EQ(StatusLines(dialog), lines);
    ExpectOriginals(folder);
    EXPECT_EQ(FolderSnapshot(folder), restored);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, UndoOfferTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

struct RestoreSwitchCase {
    const char* name;
    const char* switches;   // %F stands for the patched folder
    bool startInFolder;     // else in an empty folder
    bool pick;              // the device file is picked in the open-file prompt
    bool pickAnotherFirst;  // after a file of another name beside it
};

void PrintTo(const RestoreSwitchCase& c, std::ostream* out) { *out << c.name; }

class RestoreSwitchTest : public GuiTest,
                          public ::testing::WithParamInterface<RestoreSwitchCase> {};

// /restore goes straight to the restore, with no disclaimer: in the folder
// named, the start folder, or the one picked in the prompt, which asks again
// after a file of another name as the patch's does.
TEST_P(RestoreSwitchTest, RestoresWithTheRestoresOwnPlanAndQuestion) {
    const RestoreSwitchCase& c = GetParam();
    const auto restored = ConsoleRestoreResult();
    const std::filesystem::path folder = PatchedCopy("gui");
    std::string switches = c.switches;
    if (const std::size_t at = switches.find("%F"); at != std::string::npos) {
        switches.replace(at, 2, "\"" + folder.string() + "\"");
    }
    const std::filesystem::path start = c.startInFolder ? folder : EmptyFolder();
    const std::filesystem::path other = folder / "PK2DeviceFile 1.50.dat";
    if (c.pickAnotherFirst) WriteBytes(other, ReadBytes(folder / "PK2DeviceFile.dat"));
    Process gui(GuiProgram, switches, start);
    if (c.pick) {
        HWND prompt = gui.WaitForTopLevel(PromptCaption);
        ASSERT_TRUE(prompt);
        if (c.pickAnotherFirst) prompt = PickAnotherFile(gui, prompt, other, "restored");
        ASSERT_TRUE(prompt);
        ASSERT_TRUE(Pick(prompt, (folder / "PK2DeviceFile.dat").string()));
    }
    const std::string prefix = c.startInFolder ? "" : folder.string() + "\\";
    const HWND dialog = AgreeToTheRestore(gui, prefix);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(gui.FindTopLevel(AgreementCaption, false));
    if (c.pick) {
        LocatedRunLines(dialog, start, RestoreLines(prefix, true));
    } else {
        EXPECT_EQ(StatusLines(dialog), RestoreLines(prefix, true));
    }
    ExpectOriginals(folder);
    std::filesystem::remove(other);
    EXPECT_EQ(FolderSnapshot(folder), restored);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RestoreSwitchTest,
    ::testing::Values(RestoreSwitchCase{"NamedFolder", "/restore %F", false, false, false},
                      RestoreSwitchCase{"StartFolder", "--restore", true, false, false},
                      RestoreSwitchCase{"PickedFolder", "/RESTORE", false, true, false},
                      RestoreSwitchCase{"PickedAfterAnotherFile", "/restore", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder never patched has nothing to restore: a box that says so, and
// the console's status for nothing to do.
TEST_F(GuiTest, RestoreOfAnUnpatchedFolderSaysThereIsNothingToRestore) {
    const std::filesystem::path folder = CopyOfSample("gui");
    const auto before = FolderSnapshot(folder);
    Process gui(GuiProgram, "/restore", folder);
    const HWND box = gui.WaitForTopLevel(RestoreCaption);
    ASSERT_TRUE(box);
    const std::string line =
        "Nothing to restore: there is no backup folder " + folder.string() + "\\Saved.";
    EXPECT_EQ(Squeezed(MessageText(box)), Squeezed(line));
    EXPECT_EQ(StatusLines(gui.FindTopLevel(DialogCaption, true)), std::vector<std::string>{line});
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 5);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

struct SwitchesCase {
    const char* name;
    const char* switches;
    const char* firstLine;  // of the box that lists the switches
    int exitCode;
};

void PrintTo(const SwitchesCase& c, std::ostream* out) { *out << c.name; }

class SwitchesTest : public GuiTest, public ::testing::WithParamInterface<SwitchesCase> {};

// Anything but /restore [FOLDER] lists the switches, and runs nothing.
TEST_P(SwitchesTest, ListsTheSwitchesAndRunsNothing) {
    const SwitchesCase& c = GetParam();
    const std::filesystem::path folder = CopyOfSample("gui");
    const auto before = FolderSnapshot(folder);
    Process gui(GuiProgram, c.switches, folder);
    const HWND box = gui.WaitForTopLevel(SwitchesCaption);
    ASSERT_TRUE(box);
    const std::string text = MessageText(box);
    EXPECT_TRUE(text.starts_with(c.firstLine)) << text;
    EXPECT_NE(text.find("/restore [FOLDER], or --restore [FOLDER]"), std::string::npos) << text;
    const std::string adds = "(none) adds " + PartNamesInProse() + " to PK2DeviceFile.dat";
    EXPECT_NE(Squeezed(text).find(Squeezed(adds)), std::string::npos) << text;
    EXPECT_FALSE(gui.FindTopLevel(DialogCaption, false));
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), c.exitCode);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchesTest,
    ::testing::Values(SwitchesCase{"Unknown", "/patch", "Unknown switch: /patch\r", 2},
                      SwitchesCase{"FolderWithoutRestore", "here",
                                   "A folder is taken only after /restore: here\r", 2},
                      SwitchesCase{"TwoFolders", "/restore here there",
                                   "Only one folder can be given: there\r", 2},
                      SwitchesCase{"Help", "/?", "Switches of this program:\r", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The window as every other window: its system menu, its close button and
// icon, message boxes with the icon of their kind, the status lines copied,
// and a keyboard path to everything.

// A menu the process shows (the system menu, a context menu), or null.
HWND OpenMenu(const Process& gui) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND window = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); window;
             window = FindWindowExW(nullptr, window, L"#32768", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == gui.id() && IsWindowVisible(window)) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

// How far apart two pictures of one size are: the sum of their channels'
// differences.
long long Difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    long long sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (const int shift : {0, 8, 16}) {
            sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                            static_cast<int>((b[i] >> shift) & 0xFF));
        }
    }
    return sum;
}

// An icon as a window draws it at width x height on a background of one
// colour (0x00RRGGBB, as the pixels are read).
std::vector<DWORD> IconOn(HICON icon, LONG width, LONG height, DWORD background) {
    return DrawnPixels(width, height, [&](HDC memory) {
        const HBRUSH brush = CreateSolidBrush(
            RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
        const RECT all{0, 0, width, height};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    });
}

// Whether pixels show a picture: near enough, an eighth of the scale a
// channel at most on the mean, for the blending of its edges.
bool Shows(const std::vector<DWORD>& pixels, const std::vector<DWORD>& picture) {
    return Difference(pixels, picture) < static_cast<long long>(pixels.size()) * 3 * 32;
}

// A window moved so that the corner of its part at offset (from the
// window's corner) is at the screen's point at: there no other test's
// window, all of them in the middle of the screen, can cover it.
void MoveTo(HWND window, POINT offset, POINT at) {
    SetWindowPos(window, nullptr, at.x - offset.x, at.y - offset.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog of a run agreed to and completed, or null.
HWND CompletedDialog(const Process& gui) {
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    if (!agreement) return nullptr;
    PressButton(agreement, IDOK);
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    return RunCompleted(dialog) ? dialog : nullptr;
}

// Alt+Space opens the system menu, and C in it chooses Close, which after
// the run ends the dialog as OK does; the caption shows the program's icon,
// which the taskbar and Alt+Tab show for a window that no other owns.
TEST_F(GuiTest, TheCaptionShowsTheProgramsIconAndTheSystemMenuCloses) {
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    const HWND dialog = CompletedDialog(gui);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU);
    EXPECT_FALSE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindow(dialog, GW_OWNER));

    // The caption at the bottom left corner of the screen, where the icon
    // is looked for in its first pixels.
    const LONG width = GetSystemMetrics(SM_CXSMICON), height = GetSystemMetrics(SM_CYSMICON);
    const LONG band = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
    MoveTo(dialog, {0, 0}, {0, GetSystemMetrics(SM_CYSCREEN) - band});
    const HMODULE program =
        LoadLibraryExW(Wide(GuiProgram).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program);
    const auto icon =
        static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, width, height, 0));
    ASSERT_TRUE(icon);
    const auto captionShowsIcon = [&] {
        const LONG top = GetSystemMetrics(SM_CYSCREEN) - band;
        for (LONG y = top; y + height <= top + band; ++y) {
            for (LONG x = 1; x < 2 * width; ++x) {
                const DWORD background = ScreenPixels({x - 1, y}, 1, 1)[0];
                if (Shows(ScreenPixels({x, y}, width, height),
                          IconOn(icon, width, height, background))) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(captionShowsIcon));
    DestroyIcon(icon);
    FreeLibrary(program);

    PostMessageW(dialog, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    const HWND menu = OpenMenu(gui);
    ASSERT_TRUE(menu);
    PostKey(menu, 'C');
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// The icon a message box shows, as the MB_ICON flag that gives it, or 0;
// the box is moved to the top left corner of the screen to be looked at.
UINT IconKind(HWND box) {
    HWND shown = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
            shown = child;
        }
    }
    if (!shown) return 0;
    RECT area{}, iconArea{};
    GetWindowRect(box, &area);
    GetWindowRect(shown, &iconArea);
    const POINT at{8, 8};
    MoveTo(box, {iconArea.left - area.left, iconArea.top - area.top}, at);
    const LONG width = iconArea.right - iconArea.left, height = iconArea.bottom - iconArea.top;
    UINT kind = 0;
    std::vector<DWORD> before;
    WaitUntil([&] {
        // Until the moved box is painted there, the corner shows what was
        // there before, maybe of one colour: only two readings alike that
        // show more than one colour are looked at.
        const std::vector<DWORD> pixels = ScreenPixels(at, width, height);
        const DWORD background = ScreenPixels({at.x - 2, at.y}, 1, 1)[0];
        const bool painted =
            pixels == before && !Shows(pixels, std::vector<DWORD>(pixels.size(), background));
        before = pixels;
        if (!painted) return false;
        long long nearest = -1;
        for (const auto& [flag, name] : {std::pair{MB_ICONERROR, IDI_ERROR},
                                         {MB_ICONWARNING, IDI_WARNING},
                                         {MB_ICONQUESTION, IDI_QUESTION},
                                         {MB_ICONINFORMATION, IDI_INFORMATION}}) {
            const std::vector<DWORD> icon =
                IconOn(LoadIconA(nullptr, name), width, height, background);
            const long long difference = Difference(pixels, icon);
            if (Shows(pixels, icon) && (nearest < 0 || difference < nearest)) {
                nearest = difference;
                kind = flag;
            }
        }
        return kind != 0;
    });
    return kind;
}

struct BoxKindCase {
    const char* name;
    void (*prepare)(const std::filesystem::path& folder);
    bool agree;
    bool pick;  // the run starts in an empty folder, and the prompt is cancelled
    UINT icon;
    int exitCode;
};

// Every message box shows the icon of its kind, under the caption it has
// always had, and the program ends with the console program's status. One
// test takes them in turn: each box is looked at in the same corner. (A
// failure, an error, cannot be made from outside once the checks have
// passed: the checks open every file the run needs first.)
TEST_F(GuiTest, EachMessageBoxShowsTheIconOfItsKind) {
    const BoxKindCase cases[] = {
        {"disclaimer, a question", [](const std::filesystem::path&) {}, false, false,
         MB_ICONQUESTION, 4},
        {"refused, a warning",
         [](const std::filesystem::path& folder) {
             WriteBytes(folder / "PK2DeviceFile.dat", "not a device file");
         },
         true, false, MB_ICONWARNING, 3},
        // Without its Saved, so that the way back is not offered.
        {"nothing to do, information",
         [](const std::filesystem::path& folder) {
             Process console(ConsoleProgram, "--yes --no-wait", folder);
             console.WaitForExit();
             std::filesystem::remove_all(folder / "Saved");
         },
         true, false, MB_ICONINFORMATION, 5},
        {"no device file given, information", [](const std::filesystem::path&) {}, true, true,
         MB_ICONINFORMATION, 4},
    };
    for (const BoxKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = CopyOfSample(c.name);
        c.prepare(folder);
        const std::filesystem::path start = c.pick ? folder / "empty" : folder;
        std::filesystem::create_directories(start);
        Process gui(GuiProgram, "", start);
        const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
        ASSERT_TRUE(agreement);
        if (!c.agree) {
            EXPECT_EQ(IconKind(agreement), c.icon);
            PressButton(agreement, IDCANCEL);
        } else {
            PressButton(agreement, IDOK);
            if (c.pick) {
                const HWND prompt = gui.WaitForTopLevel(PromptCaption);
                ASSERT_TRUE(prompt);
                PressButton(prompt, IDCANCEL);
            }
            const HWND box = gui.WaitForTopLevel(ErrorCaption);
            ASSERT_TRUE(box);
            EXPECT_EQ(IconKind(box), c.icon);
            PressButton(box, IDOK);
        }
        EXPECT_EQ(gui.WaitForExit(), c.exitCode);
    }
}

// The clipboard's text, or empty; the clipboard is emptied.
std::string TakeClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = Utf8(wide);
            GlobalUnlock(data);
        }
    }
    EmptyClipboard();
    CloseClipboard();
    return text;
}

// Ctrl+C on the list, and its menu's "Copy all lines" from the mouse and
// from the keyboard, put every status line on the clipboard.
TEST_F(GuiTest, TheStatusLinesCanBeCopiedWithCtrlCAndTheListsMenu) {
    const std::filesystem::path folder = CopyOfSample("gui");
    Process gui(GuiProgram, "", folder);
    const HWND dialog = CompletedDialog(gui);
    ASSERT_TRUE(dialog);
    const HWND list = GetDlgItem(dialog, StatusListId);
    const std::string expected = PastedLines(CompleteRunLines("", '\\'));
    TakeClipboardText();

    // Ctrl+C gives the control with the focus the character 3.
    for (const HWND focus : {list, GetDlgItem(dialog, OkButtonId)}) {
        PostMessageW(focus, WM_CHAR, 'C' - '@', 1);
        EXPECT_TRUE(WaitUntil([&] {
            HandledPostedMessages(dialog);
            return IsClipboardFormatAvailable(CF_UNICODETEXT);
        }));
        EXPECT_EQ(TakeClipboardText(), expected);
    }

    const std::pair<const char*, void (*)(HWND)> openings[] = {
        {"right click",
         [](HWND l) {
             PostMessageW(l, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
             PostMessageW(l, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
         }},
        // Shift+F10 and the menu key, as the system gives them to the list.
        {"keyboard",
         [](HWND l) { PostMessageW(l, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(l), -1); }},
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        open(list);
        const HWND menu = OpenMenu(gui);
        ASSERT_TRUE(menu);
        PostKey(menu, 'A');
        EXPECT_TRUE(WaitUntil([&] {
            HandledPostedMessages(dialog);
            return IsClipboardFormatAvailable(CF_UNICODETEXT);
        }));
        EXPECT_EQ(TakeClipboardText(), expected);
    }
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// A line wider than the list, as a long folder path gives, wraps into items
// that each fit it, so that every line can be read without a mouse once Tab
// has taken the focus to the list; Ctrl+C still copies the lines whole.
TEST_F(GuiTest, LongLinesWrapToFitTheListAndAreCopiedWhole) {
    const std::string device = LongFolder(Prefix() + "long words", 200);
    CopyFiles(SampleFolder + "\\", device);
    const std::filesystem::path work = EmptyFolder();
    Process gui(GuiProgram, "", work);
    const HWND dialog = AgreePickAndComplete(gui, device + "PK2DeviceFile.dat");
    ASSERT_TRUE(dialog);
    const HWND list = GetDlgItem(dialog, StatusListId);
    const std::vector<std::string> lines =
        LocatedRunLines(dialog, work, CompleteRunLines(device, '\\'));
    RECT client{};
    GetClientRect(list, &client);
    ASSERT_GT(WidestLine(lines), client.right);
    const std::vector<std::string> items = ListBoxLines(list);
    EXPECT_GT(items.size(), lines.size());
    for (const std::string& item : items) EXPECT_LE(WidestLine({item}), client.right) << item;
    EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL);

    PostKey(dialog, VK_TAB);
    ASSERT_TRUE(WaitUntil([&] {
        SetForegroundWindow(dialog);
        return FocusOf(dialog) == list;
    }));
    TakeClipboardText();
    PostMessageW(list, WM_CHAR, 'C' - '@', 1);
    EXPECT_TRUE(WaitUntil([&] {
        HandledPostedMessages(dialog);
        return IsClipboardFormatAvailable(CF_UNICODETEXT);
    }));
    // The second line names another test's install when one is made meanwhile.
    EXPECT_EQ(TakeClipboardText(), PastedLines(StatusLines(dialog)));
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// The manifest compiled into a program, or empty.
std::string ManifestOf(const std::string& program) {
    const HMODULE image = LoadLibraryExW(Wide(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found =
        image ? FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    const HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    std::string manifest = bytes ? std::string(bytes, SizeofResource(image, found)) : "";
    if (image) FreeLibrary(image);
    return manifest;
}

// Windows reads these before the program runs: who it runs as, and whether
// its paths may pass 260 characters where the system allows it.
TEST(ManifestTest, EachProgramNamesItsRightsAndTakesLongPaths) {
    for (const auto& [program, level] :
         {std::pair{GuiProgram, "highestAvailable"}, std::pair{ConsoleProgram, "asInvoker"}}) {
        SCOPED_TRACE(program);
        const std::string manifest = ManifestOf(program);
        EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"" + std::string(level) + "\""),
                  std::string::npos);
        EXPECT_NE(manifest.find("<longPathAware "
                                "xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                "WindowsSettings\">true</longPathAware>"),
                  std::string::npos);
    }
}

// A string of a program's version information, or empty.
std::string VersionString(const std::string& program, const char* name) {
    const std::wstring path = Wide(program);
    DWORD unused = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &unused));
    if (info.empty() || !GetFileVersionInfoW(path.c_str(), 0, info.size(), info.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904E4\\" + Wide(name);
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
    return Utf8(static_cast<const wchar_t*>(value));
}

// The widths of the images of a program's first icon (0 for 256 pixels).
std::vector<int> IconWidths(const std::string& program) {
    const HMODULE image = LoadLibraryExW(Wide(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found =
        image ? FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) : nullptr;
    const HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
    const auto* group = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    std::vector<int> widths;
    // RT_GROUP_ICON: 6 bytes of header, the count at offset 4, then 14 bytes an image.
    const int count = group ? group[4] | group[5] << 8 : 0;
    for (int i = 0; i < count; ++i) widths.push_back(group[6 + 14 * i]);
    if (image) FreeLibrary(image);
    return widths;
}

// Without it Windows stretches the dialog's pixels above 100%; the dialog's
// own DPI tests run under Wine, which never stretches.
TEST(ManifestTest, TheDialogProgramDrawsItselfAtTheSystemsDpi) {
    EXPECT_NE(ManifestOf(GuiProgram)
                  .find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                        "WindowsSettings\">true</dpiAware>"),
              std::string::npos);
}

// What Explorer shows of a program: its icon at every size, and version
// information that names it, its maker and its file as it ships.
TEST(ProgramInfoTest, EachProgramHasTheIconAndFullVersionInformation) {
    // As the zip names them: the 32-bit window program is the one at its top.
    const bool build32 = sizeof(void*) == 4;
    const struct {
        std::string program;
        std::string name;
        std::string shippedAs;
        std::string kind;  // what the description adds to the patch's summary
    } programs[] = {
        {GuiProgram, "pk2devpatch-gui",
         build32 ? "PK2 Device File Patch.exe" : "pk2devpatch-gui.exe", ""},
        {ConsoleProgram, "pk2devpatch", build32 ? "pk2devpatch-32bit.exe" : "pk2devpatch.exe",
         " (console)"},
    };
    for (const auto& [program, name, shippedAs, kind] : programs) {
        SCOPED_TRACE(program);
        EXPECT_EQ(IconWidths(program), (std::vector<int>{16, 32, 48, 0}));
        EXPECT_EQ(VersionString(program, "OriginalFilename"), shippedAs);
        EXPECT_EQ(VersionString(program, "InternalName"), name);
        EXPECT_EQ(VersionString(program, "FileVersion"), PROJECT_VERSION);
        EXPECT_EQ(VersionString(program, "ProductVersion"), PROJECT_VERSION);
        EXPECT_EQ(VersionString(program, "ProductName"), "pk2devpatch");
        EXPECT_EQ(VersionString(program, "CompanyName"), "The pk2devpatch authors");
        EXPECT_EQ(VersionString(program, "LegalCopyright"),
                  "Copyright (c) 2026 The pk2devpatch authors. MIT License.");
        EXPECT_EQ(VersionString(program, "FileDescription"),
                  "Adds " + PartNamesInProse() + " to PK2DeviceFile.dat" + kind);
    }
}

}  // namespace
}  // namespace pk2::test

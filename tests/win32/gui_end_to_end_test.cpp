// pk2devpatch-gui as a user meets it: started in a copy of the sample folder
// and worked through its dialog, message boxes and open-file prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_driver.h"
#include "test_support.h"
#include "wide_files.h"

namespace pk2::test {
namespace {

constexpr int FilterComboId = 0x470;  // cmb1
constexpr int FileNameId = 0x47C;     // cmb13
constexpr int MessageTextId = 0xFFFF;

const std::string GuiProgram = WindowsPath(GUI_PROGRAM);
const std::string ConsoleProgram = WindowsPath(CONSOLE_PROGRAM);
const std::string SampleFolder = WindowsPath(SAMPLE_FOLDER);

std::vector<std::string> StatusLines(HWND dialog) {
    return ListBoxLines(GetDlgItem(dialog, StatusListId));
}

std::string MessageText(HWND box) { return WindowText(GetDlgItem(box, MessageTextId)); }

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

// Types a path into the open-file prompt and chooses Open.
void Pick(HWND prompt, const std::string& path) {
    const HWND fileName = GetDlgItem(prompt, FileNameId);
    ASSERT_TRUE(fileName);
    const std::wstring wide = Wide(path);
    SendMessageTimeoutW(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_ABORTIFHUNG, WaitLimitMs, nullptr);
    PressButton(prompt, IDOK);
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
        const std::filesystem::path folder = CopyOfSample("console");
        Process console(ConsoleProgram, "--yes --no-wait", folder);
        EXPECT_EQ(console.WaitForExit(), 0);
        return FolderSnapshot(folder);
    }

    // Agrees to the disclaimer once it is shown.
    static void Agree(const Process& gui) {
        const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
        ASSERT_TRUE(agreement);
        PressButton(agreement, IDOK);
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
    EXPECT_FALSE(style & WS_SYSMENU);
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

    // The button's pushed look, posted after Esc and WM_CLOSE, shows once they are handled.
    PostEscAndClose(dialog);
    const HWND ok = GetDlgItem(dialog, OkButtonId);
    PostMessageA(ok, BM_SETSTATE, TRUE, 0);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(ok, BM_GETSTATE, 0, 0) & BST_PUSHED; }));
    EXPECT_TRUE(IsWindow(dialog));
    PostMessageA(ok, BM_SETSTATE, FALSE, 0);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

struct StopCase {
    const char* name;
    int patchedOffset;  // a byte of the device file to change, or -1
    char patchedByte;
    bool agree;
    const char* error;  // the error box's text, or null for none
    // A name the sample's part PIC16F1823 gets instead of its own, or null.
    const char* renamedPart = nullptr;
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
        EXPECT_EQ(StatusLines(dialog).size(), 1u);
        PressButton(box, IDOK);
    }
    EXPECT_EQ(gui.WaitForExit(), 0);
    EXPECT_EQ(FolderSnapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedRunTest,
    ::testing::Values(StopCase{"CancelAtAgreement", -1, 0, false, nullptr},
                      StopCase{"AlreadyPatched", 8, 1, true, "Already patched, exiting now... ",
                               "PIC16F1827"},
                      StopCase{"UnsupportedVersion", 4, 59, true,
                               "Unsupported version, exiting now... \r"
                               "Please update your PicKit to version 1.6x and re-apply patch"},
                      StopCase{"AlreadyListsAPart", -1, 0, true,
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
    EXPECT_TRUE(StatusLines(gui.FindTopLevel(DialogCaption, true)).empty());
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

TEST_F(GuiTest, APickInTheNewFolderPatchesThatFolder) {
    const auto expectedFiles = ConsoleResult();
    const std::filesystem::path work = folder_ / "work";
    std::filesystem::create_directory(work);
    const std::filesystem::path device = CopyOfSample("device");
    Process gui(GuiProgram, "", work);
    Agree(gui);
    const HWND prompt = gui.WaitForTopLevel(PromptCaption);
    ASSERT_TRUE(prompt);
    Pick(prompt, (device / "PK2DeviceFile.dat").string());

    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    ASSERT_TRUE(RunCompleted(dialog));
    EXPECT_EQ(StatusLines(dialog), CompleteRunLines(device.string() + "\\", '\\'));
    EXPECT_EQ(FolderSnapshot(device), expectedFiles);
    EXPECT_TRUE(std::filesystem::is_empty(work));
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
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
    Pick(prompt, (device / "Saved" / "PK2DeviceFile.dat").string());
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
    EXPECT_EQ(gui.WaitForExit(), 0);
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
    EXPECT_EQ(gui.WaitForExit(), 0);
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
        Agree(gui);
        const HWND prompt = gui.WaitForTopLevel(PromptCaption);
        ASSERT_TRUE(prompt);
        Pick(prompt, device + "PK2DeviceFile.dat");
        const HWND dialog = gui.WaitForTopLevel(DialogCaption);
        ASSERT_TRUE(RunCompleted(dialog));
        EXPECT_EQ(StatusLines(dialog), CompleteRunLines(device, '\\'));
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
    Pick(prompt, devicePath);
    const HWND box = gui.WaitForTopLevel(ErrorCaption);
    ASSERT_TRUE(box);
    EXPECT_EQ(
        Squeezed(MessageText(box)),
        Squeezed(devicePath + " is read-only. Clear its read-only attribute and re-apply the patch."
                              "Nothing was changed."));
    EXPECT_TRUE(WithinWorkArea(box));
    EXPECT_TRUE(ShowsWholeText(box));
    PressButton(box, IDOK);
    EXPECT_EQ(gui.WaitForExit(), 0);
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

}  // namespace
}  // namespace pk2::test

// Runs a program of this project as a separate process and works its windows
// from outside, as a person would: finding them by caption, reading, pressing.
#include "gui_driver.h"

#include <algorithm>

#include "windows_text.h"

namespace pk2::test {
namespace {

// Pause between two checks in WaitUntil: with WaitLimitMs at 20000, one wait makes at most about
// 4000 checks.
constexpr DWORD PollMs = 5;

// Handed to MatchWindow through EnumWindows's LPARAM. The caption is held by reference, so a
// Search must not outlive the string it was made with.
struct Search {
    DWORD processId;
    const std::string& caption;
    bool mustBeVisible;
    HWND found = nullptr;
};

// TRUE goes on to the next window and FALSE ends the enumeration, so the first match is the one
// kept.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    Search& search = *reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The owner is compared first, so text is read only from windows of the wanted process.
    if (owner != search.processId || WindowText(window) != search.caption) return TRUE;
    if (search.mustBeVisible && !IsWindowVisible(window)) return TRUE;
    search.found = window;
    return FALSE;
}

// Another process's list text arrives intact only through the wide message.
std::vector<std::string> ReadLines(HWND control, UINT countMessage, UINT lengthMessage,
                                   UINT textMessage) {
    std::vector<std::string> lines;
    DWORD_PTR count = 0;
    // The time limit and SMTO_ABORTIFHUNG keep a hung program from blocking the test. A count that
    // cannot be read gives no lines, just as an empty list does.
    if (!SendMessageTimeoutW(control, countMessage, 0, 0, SMTO_ABORTIFHUNG, WaitLimitMs, &count)) {
        return lines;
    }
    for (WPARAM index = 0; index < count; ++index) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(control, lengthMessage, index, 0, SMTO_ABORTIFHUNG, WaitLimitMs,
                            &length);
        // One character more than the length, because the control also writes a terminating null.
        std::wstring wide(length + 1, L'\0');
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(control, textMessage, index, reinterpret_cast<LPARAM>(wide.data()),
                            SMTO_ABORTIFHUNG, WaitLimitMs, &copied);
        // Cuts off the terminator: a 5-character item has a buffer of 6 and ends at 5. The smaller
        // value is taken because an error result of -1 is huge when read as unsigned.
        wide.resize(std::min<DWORD_PTR>(copied, length));
        lines.push_back(Utf8(wide));
    }
    return lines;
}

}  // namespace

std::wstring Wide(const std::string& text) { return ToUtf16Lenient(text); }

std::string Utf8(const std::wstring& text) { return ToUtf8Lenient(text); }

// "/home/a" becomes "Z:\home\a", while "C:/a" already has its drive and becomes "C:\a".
std::string WindowsPath(const std::string& hostPath) {
    std::string path = hostPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.starts_with('\\') ? "Z:" + path : path;
}

bool WaitUntil(const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + WaitLimitMs;
    while (!done()) {
        // One last check after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (GetTickCount64() > end) return done();
        Sleep(PollMs);
    }
    return true;
}

namespace {

HANDLE InheritableFile(const std::filesystem::path& path, bool forReading) {
    // The TRUE makes the handle inheritable; without it the child process could not use the file
    // as a standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), forReading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ,
                       &inherit, forReading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

Process::Process(const std::string& program, const std::wstring& arguments,
                 const std::filesystem::path& folder, const StandardFiles& files, bool ownConsole) {
    // The quotes keep a program path with blanks together as one argument. The string is not const
    // because CreateProcessW may write into the buffer it is given.
    std::wstring commandLine =
        Wide("\"" + program + "\"") + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool redirected = !files.input.empty() || !files.output.empty() || !files.error.empty();
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        const auto open = [&](const std::filesystem::path& path, bool forReading, DWORD which) {
            // STARTF_USESTDHANDLES replaces all three streams at once, so a stream without a file
            // must be given this process's own handle.
            if (path.empty()) return GetStdHandle(which);
            standardHandles_.push_back(InheritableFile(path, forReading));
            return standardHandles_.back();
        };
        startup.hStdInput = open(files.input, true, STD_INPUT_HANDLE);
        startup.hStdOutput = open(files.output, false, STD_OUTPUT_HANDLE);
        startup.hStdError = open(files.error, false, STD_ERROR_HANDLE);
    }
    const DWORD flags = ownConsole ? CREATE_NEW_CONSOLE : 0;
    if (!CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, redirected,
                        flags, nullptr, folder.wstring().c_str(), &startup, &info_)) {
        // Zeroed so that started() is false and the destructor leaves the process handles alone.
        info_ = {};
    }
}

Process::~Process() {
    // Closed before the started() check, since these files are opened even when the program then
    // fails to start.
    for (const HANDLE handle : standardHandles_) CloseHandle(handle);
    if (!started()) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
        // TerminateProcess returns before the process is gone; waiting lets it release its files
        // and folder before the test goes on.
        WaitForSingleObject(info_.hProcess, WaitLimitMs);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// A process that never started gives -1 too. Since long has 32 bits on Windows, an exit code of
// 0xFFFFFFFF would look the same.
long Process::WaitForExit() {
    if (!started() || WaitForSingleObject(info_.hProcess, WaitLimitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
}

HWND Process::FindTopLevel(const std::string& caption, bool mustBeVisible) const {
    Search search{info_.dwProcessId, caption, mustBeVisible};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Process::WaitForTopLevel(const std::string& caption, bool mustBeVisible) const {
    HWND found = nullptr;
    // The lambda stores each result in found, so the last check's window, or null, is what the
    // caller gets.
    WaitUntil([&] { return (found = FindTopLevel(caption, mustBeVisible)) != nullptr; });
    return found;
}

// For another process's window this reads the stored caption without sending it a message, so a
// busy program cannot block the call.
std::string WindowText(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

std::vector<std::string> ListBoxLines(HWND list) {
    return ReadLines(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

std::vector<std::string> ComboBoxLines(HWND combo) {
    return ReadLines(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

void PressButton(HWND dialog, int id) {
    // Posted, not sent: the handler may open a modal box, and a sent message would not return
    // until that box closed. Callers must therefore wait for the effect themselves.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Pick(HWND prompt, const std::string& path) {
    constexpr int FileNameId = 0x47C;  // cmb13 of the open-file prompt
    const HWND fileName = GetDlgItem(prompt, FileNameId);
    if (!fileName) return false;
    const std::wstring wide = Wide(path);
    // Sent rather than posted, so the name is in the box before the button press is queued.
    SendMessageTimeoutW(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_ABORTIFHUNG, WaitLimitMs, nullptr);
    PressButton(prompt, IDOK);
    return true;
}

std::vector<DWORD> DrawnPixels(LONG width, LONG height, const std::function<void(HDC)>& draw) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;  // top row first
    format.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so a 3 x 2 picture is exactly 6 consecutive
    // DWORDs.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP picture = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, picture);
    draw(memory);
    // GDI may batch drawing calls; without the flush the bitmap's memory could be read before they
    // are carried out.
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    // Copied now because deleting the bitmap frees the memory that bits points to.
    std::vector<DWORD> pixels(first, first + width * height);
    // A bitmap must be out of the device context before it is deleted.
    SelectObject(memory, previous);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Copies what the screen shows, including any other window that covers the area.
std::vector<DWORD> ScreenPixels(POINT corner, LONG width, LONG height) {
    return DrawnPixels(width, height, [&](HDC memory) {
        const HDC screen = GetDC(nullptr);
        BitBlt(memory, 0, 0, width, height, screen, corner.x, corner.y, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, OkButtonId)); }

bool RunCompleted(HWND dialog) {
    WaitUntil([&] { return !IsWindow(dialog) || OkEnabled(dialog); });
    // Checked again because the wait also ends when the dialog is gone or the time is up; both
    // give false.
    return IsWindow(dialog) && OkEnabled(dialog);
}

HWND AgreePickAndComplete(const Process& gui, const std::string& path) {
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    if (!agreement) return nullptr;
    PressButton(agreement, IDOK);
    const HWND prompt = gui.WaitForTopLevel(PromptCaption);
    if (!prompt || !Pick(prompt, path)) return nullptr;
    const HWND dialog = gui.WaitForTopLevel(DialogCaption);
    // A null dialog counts as gone, so RunCompleted returns false at once instead of waiting out
    // the limit.
    return RunCompleted(dialog) ? dialog : nullptr;
}

}  // namespace pk2::test

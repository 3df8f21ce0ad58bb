// Runs a program of this project as a separate process and works its windows
// from outside, as a person would: finding them by caption, reading, pressing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "windows_api.h"

namespace pk2::test {

// Every wait of the tests ends after this long, so a hang fails the test.
inline constexpr DWORD WaitLimitMs = 20000;

// How pk2devpatch-gui's windows are found.
inline constexpr char DialogCaption[] = "Patch utility for PicKit2 device file.";
inline constexpr char AgreementCaption[] = "Agree:";
inline constexpr char ErrorCaption[] = "Error:";
inline constexpr char PromptCaption[] = "Locate PK2 device file:";
inline constexpr int StatusListId = 1001;
inline constexpr int OkButtonId = 1002;

// The Windows form of a host path given at build time; Wine shows / as Z:\.
std::string WindowsPath(const std::string& hostPath);

// UTF-8 text both ways, for the wide calls of the tests.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// Polls done until it holds or WaitLimitMs has passed; returns done().
bool WaitUntil(const std::function<bool()>& done);

// Files that stand for a console program's standard streams; an empty path
// leaves that stream as it is.
struct StandardFiles {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path error;
};

class Process {
public:
    // Starts program (a UTF-8 path) with the arguments (UTF-8, as they go on
    // its command line) in folder, in a console window of its own if asked;
    // started() tells whether it did.
    Process(const std::string& program, const std::string& arguments,
            const std::filesystem::path& folder, const StandardFiles& files = {},
            bool ownConsole = false)
        : Process(program, Wide(arguments), folder, files, ownConsole) {}
    // The arguments as UTF-16, which may hold what no UTF-8 text can.
    Process(const std::string& program, const std::wstring& arguments,
            const std::filesystem::path& folder, const StandardFiles& files = {},
            bool ownConsole = false);
    ~Process();  // ends the process if it is still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    DWORD id() const { return info_.dwProcessId; }
    // The exit code, or -1 when the process has not ended within WaitLimitMs.
    long WaitForExit();
    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // The process's top-level window with exactly this caption, or null.
    HWND FindTopLevel(const std::string& caption, bool mustBeVisible) const;
    // FindTopLevel, waited for up to WaitLimitMs.
    HWND WaitForTopLevel(const std::string& caption, bool mustBeVisible = true) const;

private:
    PROCESS_INFORMATION info_{};
    std::vector<HANDLE> standardHandles_;
};

// A window's text, as UTF-8.
std::string WindowText(HWND window);
// The lines of another process's list box, or of its combo box's list, as UTF-8.
std::vector<std::string> ListBoxLines(HWND list);
std::vector<std::string> ComboBoxLines(HWND combo);
// Presses a dialog's or message box's button by its command id.
void PressButton(HWND dialog, int id);
// Types a path into the open-file prompt and chooses Open; false when the
// prompt has no file name box.
bool Pick(HWND prompt, const std::string& path);

// The pixels of width x height drawn by draw into a bitmap, top row first,
// each 0x00RRGGBB.
std::vector<DWORD> DrawnPixels(LONG width, LONG height, const std::function<void(HDC)>& draw);
// The pixels on screen of width x height at corner.
std::vector<DWORD> ScreenPixels(POINT corner, LONG width, LONG height);

bool OkEnabled(HWND dialog);
// Waits for the end of the run: OK enabled, or the dialog gone.
bool RunCompleted(HWND dialog);
// Agrees, picks path in the open-file prompt and waits for the run to
// complete: the dialog, or null when a step failed.
HWND AgreePickAndComplete(const Process& gui, const std::string& path);

}  // namespace pk2::test

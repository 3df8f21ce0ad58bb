// The main dialog: its window, its status list and OK button, the start
// timer that starts the patch run, and the run's host on this dialog.
#include "main_dialog.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "locator.h"
#include "patch_host.h"
#include "patch_run.h"
#include "windows_api.h"

namespace {

// The one dialog of the process; set once CreateDialogIndirectParamA returns.
HWND MainDialogHandle = nullptr;

constexpr char DialogTitle[] = "Patch utility for PicKit2 device file.";
constexpr DWORD DialogStyle =
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK;
constexpr UINT_PTR StartTimerId = 0xFFFFFEED;
constexpr UINT StartDelayMs = 500;

struct ControlLayout {
    const char* className;
    int id;
    const char* text;
    int x, y, width, height;  // dialog units
    DWORD style;
    DWORD exStyle;
};

constexpr int OkButtonId = 1002;
constexpr ControlLayout StatusList{"LISTBOX",
                                   1001,
                                   nullptr,
                                   10,
                                   5,
                                   425,
                                   275,
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOSEL | LBS_NOTIFY,
                                   WS_EX_CLIENTEDGE};
constexpr ControlLayout OkButton{
    "BUTTON", OkButtonId, "OK", 210,
    300,      30,         15,   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
    0};

// Whether the run is under way, kept in the dialog's user data: the run
// needs the dialog until it ends, so it must not be closed meanwhile.
void SetRunInProgress(HWND dialog, bool running) {
    SetWindowLongPtrA(dialog, DWLP_USER, running ? 1 : 0);
}

bool RunInProgress(HWND dialog) { return GetWindowLongPtrA(dialog, DWLP_USER) != 0; }

class DialogHost final : public pk2::PatchHost {
public:
    explicit DialogHost(HWND dialog) : dialog_(dialog) {}

    void ShowStatus(std::string_view text, int pauseMs) override {
        const std::string line(text);
        SendDlgItemMessageA(dialog_, StatusList.id, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(line.c_str()));
        // No messages are handled during the run, so the line is painted now.
        RedrawWindow(dialog_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(static_cast<DWORD>(pauseMs));
    }

    bool AskAgreement(std::string_view text, std::string_view caption) override {
        return MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(),
                           MB_OKCANCEL) == IDOK;
    }

    void ShowError(std::string_view text, std::string_view caption) override {
        MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(),
                    MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
    }

    std::string LocateDeviceFile() override { return LocateDeviceFileWithPrompt(dialog_); }
    void CloseMainDialog() override { DestroyWindow(dialog_); }
    void EnableOkButton() override { EnableWindow(GetDlgItem(dialog_, OkButtonId), TRUE); }

private:
    HWND dialog_;
};

void OnInitDialog(HWND dialog) { SetTimer(dialog, StartTimerId, StartDelayMs, nullptr); }

void OnTimer(HWND dialog) {
    KillTimer(dialog, StartTimerId);
    DialogHost host(dialog);
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    SetRunInProgress(dialog, true);
    pk2::PatchRun(host, *files);
    if (IsWindow(dialog)) SetRunInProgress(dialog, false);
}

// Only a click on OK ends the dialog; IDOK, IDCANCEL (Esc) and the IDCANCEL
// that WM_CLOSE turns into do nothing.
void OnCommand(HWND dialog, WPARAM wParam) {
    if (LOWORD(wParam) == OkButtonId && HIWORD(wParam) == BN_CLICKED) DestroyWindow(dialog);
}

// Alt+F4 ends the dialog before and after the run, and is ignored during it.
INT_PTR OnSysCommand(HWND dialog, WPARAM wParam) {
    if ((wParam & 0xFFF0) != SC_CLOSE) return FALSE;
    if (!RunInProgress(dialog)) DestroyWindow(dialog);
    return TRUE;
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // The messages of the dialog's creation come before its controls exist;
    // RunMainDialog sends WM_INITDIALOG itself once they do.
    if (dialog != MainDialogHandle) return FALSE;
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(dialog); return FALSE;
        case WM_TIMER: OnTimer(dialog); return FALSE;
        case WM_COMMAND: OnCommand(dialog, wParam); return FALSE;
        case WM_SYSCOMMAND: return OnSysCommand(dialog, wParam);
        default: return FALSE;
    }
}

void AppendText(std::vector<WORD>& words, std::string_view text) {
    for (char c : text) words.push_back(static_cast<unsigned char>(c));
    words.push_back(0);
}

// A DLGTEMPLATEEX with no items; its texts are ASCII, so widening is exact.
std::vector<WORD> MainDialogTemplate() {
    std::vector<WORD> words = {1, 0xFFFF, 0, 0, 0, 0};  // version, signature, help id, exStyle
    words.push_back(LOWORD(DialogStyle));
    words.push_back(HIWORD(DialogStyle));
    words.insert(words.end(), {0, 0, 0, 450, 325, 0, 0});  // items, x, y, cx, cy, menu, class
    AppendText(words, DialogTitle);
    words.insert(words.end(), {8, 400, MAKEWORD(FALSE, ANSI_CHARSET)});  // points, weight, italic
    AppendText(words, "MS Sans Serif");
    return words;
}

void AddControl(HWND dialog, const ControlLayout& layout) {
    RECT area{layout.x, layout.y, layout.x + layout.width, layout.y + layout.height};
    MapDialogRect(dialog, &area);
    const HWND control =
        CreateWindowExA(layout.exStyle, layout.className, layout.text, layout.style, area.left,
                        area.top, area.right - area.left, area.bottom - area.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
                        GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), TRUE);
}

void RunModalLoop(HWND dialog) {
    MSG message;
    while (IsWindow(dialog) && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int RunMainDialog() {
    const std::vector<WORD> dialogTemplate = MainDialogTemplate();
    MainDialogHandle = CreateDialogIndirectParamA(
        GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(dialogTemplate.data()),
        nullptr, MainDialogProc, 0);
    if (!MainDialogHandle) return 0;
    AddControl(MainDialogHandle, StatusList);
    AddControl(MainDialogHandle, OkButton);
    EnableWindow(GetDlgItem(MainDialogHandle, OkButtonId), FALSE);
    SendMessageA(MainDialogHandle, WM_INITDIALOG, 0, 0);
    ShowWindow(MainDialogHandle, SW_SHOW);
    RunModalLoop(MainDialogHandle);
    return 0;
}

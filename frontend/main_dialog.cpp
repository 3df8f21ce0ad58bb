// The main dialog: its window, its status list and OK button, the start
// timer that starts the patch run, and the run's host on this dialog.
#include "main_dialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"
#include "locator.h"
#include "message_layout.h"
#include "patch_host.h"
#include "patch_run.h"
#include "windows_api.h"
#include "windows_text.h"

namespace {

// The one dialog of the process; set once CreateDialogIndirectParamW returns.
HWND MainDialogHandle = nullptr;

constexpr char DialogTitle[] = "Patch utility for PicKit2 device file.";
constexpr DWORD DialogStyle =
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK;
constexpr UINT_PTR StartTimerId = 0xFFFFFEED;
constexpr UINT StartDelayMs = 500;

struct ControlLayout {
    const wchar_t* className;
    int id;
    const wchar_t* text;
    int x, y, width, height;  // dialog units
    DWORD style;
    DWORD exStyle;
};

constexpr int OkButtonId = 1002;
constexpr ControlLayout StatusList{
    L"LISTBOX",
    1001,
    nullptr,
    10,
    5,
    425,
    275,
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
    WS_EX_CLIENTEDGE};
constexpr ControlLayout OkButton{
    L"BUTTON", OkButtonId, L"OK", 210,
    300,       30,         15,    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
    0};

// Whether the run is under way, kept in the dialog's user data: the run
// needs the dialog until it ends, so it must not be closed meanwhile.
void SetRunInProgress(HWND dialog, bool running) {
    SetWindowLongPtrW(dialog, DWLP_USER, running ? 1 : 0);
}

bool RunInProgress(HWND dialog) { return GetWindowLongPtrW(dialog, DWLP_USER) != 0; }

// OK is enabled once the run has completed; only then may Esc and a close
// request end the dialog, as OK does.
bool RunCompleted(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, OkButtonId)); }

// A list box scrolls sideways only as far as its horizontal extent, which
// it never sets itself: it grows with each line wider than the lines before.
void WidenListFor(HWND list, const std::wstring& line) {
    const HDC dc = GetDC(list);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    TEXTMETRICW metrics{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    // The list draws its lines a little way in from its left edge.
    const LONG needed = size.cx + metrics.tmAveCharWidth;
    if (needed > SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0)) {
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(needed), 0);
    }
}

// A message box's text, its lines broken by CR as the boxes have always shown
// them.
std::wstring BoxText(std::string_view text) {
    std::wstring shown = pk2::ToUtf16Lenient(text);
    std::replace(shown.begin(), shown.end(), L'\n', L'\r');
    return shown;
}

// Keys, clicks and close requests that reached the dialog while the run held
// its thread wait in the queue; handled afterwards, an Alt+F4 or a click
// given during the run would end the dialog before its result can be read.
void DropInputMadeDuringRun() {
    MSG message;
    for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYFIRST, WM_KEYLAST},
                                      {WM_MOUSEFIRST, WM_MOUSELAST},
                                      {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK},
                                      {WM_SYSCOMMAND, WM_SYSCOMMAND},
                                      {WM_CLOSE, WM_CLOSE}}) {
        while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
        }
    }
}

class DialogHost final : public pk2::PatchHost {
public:
    explicit DialogHost(HWND dialog) : dialog_(dialog) {}

    void ShowStatus(std::string_view text, int pauseMs) override {
        const std::wstring line = pk2::ToUtf16Lenient(text);
        const HWND list = GetDlgItem(dialog_, StatusList.id);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        WidenListFor(list, line);
        // No messages are handled during the run, so the line is painted now.
        RedrawWindow(dialog_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(static_cast<DWORD>(pauseMs));
    }

    // Owned by the dialog, which it disables while it is open, so that the
    // window can neither cover it nor be clicked meanwhile.
    bool AskAgreement(std::string_view text, std::string_view caption) override {
        return MessageBoxW(dialog_,
                           BoxText(std::string(text) + "\nPress 'OK' to continue...").c_str(),
                           pk2::ToUtf16Lenient(caption).c_str(), MB_OKCANCEL) == IDOK;
    }

    void ShowError(std::string_view text, std::string_view caption) override {
        const std::wstring shown = FittedToScreen(BoxText(text));
        MessageBoxW(nullptr, shown.c_str(), pk2::ToUtf16Lenient(caption).c_str(),
                    MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
    }

    std::string LocateDeviceFile() override { return LocateDeviceFileWithPrompt(dialog_); }
    void RunStopped(pk2::RunStop) override { DestroyWindow(dialog_); }
    // OK is enabled once the run has returned and the input made meanwhile
    // is dropped, so that what the user does from then on counts.
    void RunCompleted() override { completed_ = true; }
    bool completed() const { return completed_; }

private:
    HWND dialog_;
    bool completed_ = false;
};

// Enabled, OK becomes the default button and takes the focus, so that Enter
// ends the dialog.
void EnableOk(HWND dialog) {
    const HWND ok = GetDlgItem(dialog, OkButtonId);
    EnableWindow(ok, TRUE);
    SendMessageW(dialog, DM_SETDEFID, OkButtonId, 0);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
}

void OnInitDialog(HWND dialog) { SetTimer(dialog, StartTimerId, StartDelayMs, nullptr); }

void OnTimer(HWND dialog) {
    KillTimer(dialog, StartTimerId);
    DialogHost host(dialog);
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    SetRunInProgress(dialog, true);
    pk2::PatchRun(host, *files);
    if (!IsWindow(dialog)) return;
    DropInputMadeDuringRun();
    SetRunInProgress(dialog, false);
    if (host.completed()) EnableOk(dialog);
}

// A click on OK ends the dialog, and so does Esc (IDCANCEL) once the run
// has completed.
void OnCommand(HWND dialog, WPARAM wParam) {
    const bool ok = LOWORD(wParam) == OkButtonId && HIWORD(wParam) == BN_CLICKED;
    if (ok || (LOWORD(wParam) == IDCANCEL && RunCompleted(dialog))) DestroyWindow(dialog);
}

// A close request (the system's, or Task Manager's "End task") ends the
// dialog once the run has completed. It is answered here, not turned into
// an IDCANCEL that could wait in the queue until after the run.
INT_PTR OnClose(HWND dialog) {
    if (RunCompleted(dialog)) DestroyWindow(dialog);
    return TRUE;
}

// Alt+F4 ends the dialog before and after the run, and is dropped during it.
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
        case WM_CLOSE: return OnClose(dialog);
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
    // MS Shell Dlg is Microsoft Sans Serif, the TrueType MS Sans Serif, or the
    // dialog face of the system's language: it grows with the DPI, and with
    // no one character set Windows finds glyphs for a name in any script.
    words.insert(words.end(),
                 {8, 400, MAKEWORD(FALSE, DEFAULT_CHARSET)});  // points, weight, italic
    AppendText(words, "MS Shell Dlg");
    return words;
}

void AddControl(HWND dialog, const ControlLayout& layout) {
    RECT area{layout.x, layout.y, layout.x + layout.width, layout.y + layout.height};
    MapDialogRect(dialog, &area);
    const HWND control =
        CreateWindowExW(layout.exStyle, layout.className, layout.text, layout.style, area.left,
                        area.top, area.right - area.left, area.bottom - area.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
                        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), TRUE);
}

// The list's height cut to whole lines once, as a list box does itself; left
// to it, a list with a horizontal scroll bar would shrink again each time the
// bar comes or goes.
void FitToWholeLines(HWND list) {
    RECT window{}, client{};
    GetWindowRect(list, &window);
    GetClientRect(list, &client);
    const LRESULT line = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    if (line <= 0) return;
    const LONG cut = client.bottom % static_cast<LONG>(line);
    SetWindowPos(list, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - cut,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void RunModalLoop(HWND dialog) {
    MSG message;
    while (IsWindow(dialog) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int RunMainDialog() {
    const std::vector<WORD> dialogTemplate = MainDialogTemplate();
    MainDialogHandle = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
        nullptr, MainDialogProc, 0);
    if (!MainDialogHandle) return 0;
    AddControl(MainDialogHandle, StatusList);
    FitToWholeLines(GetDlgItem(MainDialogHandle, StatusList.id));
    AddControl(MainDialogHandle, OkButton);
    EnableWindow(GetDlgItem(MainDialogHandle, OkButtonId), FALSE);
    SendMessageW(MainDialogHandle, WM_INITDIALOG, 0, 0);
    ShowWindow(MainDialogHandle, SW_SHOW);
    RunModalLoop(MainDialogHandle);
    return 0;
}

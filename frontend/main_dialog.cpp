// The main dialog: its window, its status list and OK button, the start
// timer that starts the run, and the run's host on this dialog.
#include "main_dialog.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "file_system.h"
#include "locator.h"
#include "message_layout.h"
#include "patch_host.h"
#include "patch_run.h"
#include "run_words.h"
#include "status_words.h"
#include "undo_offer.h"
#include "windows_api.h"
#include "windows_text.h"

// After windows.h, which windows_api.h includes.
#include <windowsx.h>

namespace {

// The one dialog of the process; set once CreateDialogIndirectParamW returns.
HWND MainDialogHandle = nullptr;

constexpr char DialogTitle[] = "Patch utility for PicKit2 device file.";
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER |
                              DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK;
constexpr UINT_PTR StartTimerId = 0xFFFFFEED;
constexpr UINT StartDelayMs = 500;
constexpr int ProgramIconId = 1;  // resources/program_info.rc
constexpr UINT_PTR CopyAllLinesCommand = 1;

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
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
    WS_EX_CLIENTEDGE};
constexpr ControlLayout OkButton{
    L"BUTTON", OkButtonId, L"OK", 210,
    300,       30,         15,    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
    0};

// What the dialog keeps between its messages, in its user data: what it
// runs, whether the run is under way (the run needs the dialog until it
// ends, so it must not be closed meanwhile), and the exit status, which a
// dialog closed before the run has started leaves as declined.
struct DialogState {
    DialogTask task;
    bool running = false;
    int exitStatus = pk2::ExitDeclined;
};

DialogState& StateOf(HWND dialog) {
    return *reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// OK is enabled once the run has completed; only then may Esc and a close
// request end the dialog, as OK does.
bool RunCompleted(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, OkButtonId)); }

// How a list item continues the line before it, kept as its item data so
// that a copy gives the lines whole.
enum ItemJoint : LPARAM { StartsLine = 0, AfterBlank = 1, WithinWord = 2 };
constexpr wchar_t ContinuationIndent[] = L"    ";

struct ListItem {
    std::wstring text;
    ItemJoint joint;
};

// The width that a list item may take without a horizontal scroll bar,
// leaving room for a vertical one that more lines will bring.
int ItemWidth(HWND list, HDC dc) {
    RECT client{};
    GetClientRect(list, &client);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const bool barShown = GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL;
    return client.right - metrics.tmAveCharWidth - (barShown ? 0 : GetSystemMetrics(SM_CXVSCROLL));
}

// The line in items that each fit the list: broken at the last blank that
// fits, or in a word wider than the list after its last fitting backslash,
// each item after the first indented.
std::vector<ListItem> WrappedForList(HWND list, std::wstring_view line) {
    const HDC dc = GetDC(list);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    const int width = ItemWidth(list, dc);
    std::vector<ListItem> items;
    ItemJoint joint = StartsLine;
    for (;;) {
        const std::wstring lead = joint == StartsLine ? L"" : ContinuationIndent;
        const std::wstring shown = lead + std::wstring(line);
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(dc, shown.c_str(), static_cast<int>(shown.size()), width, &fit,
                              nullptr, &size);
        if (static_cast<std::size_t>(fit) >= shown.size()) {
            items.push_back({shown, joint});
            break;
        }
        const std::size_t room = std::max<std::size_t>(fit, lead.size() + 1) - lead.size();
        const std::size_t blank = line.rfind(L' ', room);
        const bool atBlank =
            blank != std::wstring_view::npos && blank > 0 && blank + 1 < line.size();
        const std::size_t backslash = line.substr(0, room).rfind(L'\\');
        const std::size_t cut =
            atBlank
                ? blank
                : (backslash != std::wstring_view::npos && backslash > 0 ? backslash + 1 : room);
        items.push_back({lead + std::wstring(line.substr(0, cut)), joint});
        line.remove_prefix(atBlank ? cut + 1 : cut);
        joint = atBlank ? AfterBlank : WithinWord;
    }
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    return items;
}

// Adds a status line to the list, in as many items as it needs to be read
// without scrolling sideways, and paints it at once: no messages are handled
// during the run.
void AddLine(HWND dialog, std::string_view text) {
    const HWND list = GetDlgItem(dialog, StatusList.id);
    for (const ListItem& item : WrappedForList(list, pk2::ToUtf16Lenient(text))) {
        const LRESULT index =
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), item.joint);
    }
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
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

// The icon of the box that tells why a run stopped: a failure is an error;
// a refusal, which left everything as it was, a warning; nothing to do, or
// no device file given, a piece of information.
UINT IconFor(pk2::RunStop why) {
    switch (why) {
        case pk2::RunStop::Declined:
        case pk2::RunStop::AlreadyDone: return MB_ICONINFORMATION;
        case pk2::RunStop::Refused: return MB_ICONWARNING;
        case pk2::RunStop::Failed: break;
    }
    return MB_ICONERROR;
}

struct ErrorBox {
    std::wstring text;
    std::wstring caption;
};

class DialogHost final : public pk2::PatchHost {
public:
    DialogHost(HWND dialog, DialogState& state) : dialog_(dialog), state_(state) {}

    void ShowStatus(const pk2::StatusLine& status, int pauseMs) override {
        AddLine(dialog_, pk2::StatusText(status));
        Sleep(static_cast<DWORD>(pauseMs));
    }

    // Owned by the dialog, which it disables while it is open, so that the
    // window can neither cover it nor be clicked meanwhile.
    bool AskAgreement(pk2::Question question) override {
        const std::string text = pk2::QuestionText(question);
        return MessageBoxW(dialog_, BoxText(text + "\nPress 'OK' to continue...").c_str(),
                           pk2::ToUtf16Lenient(pk2::QuestionCaption(question)).c_str(),
                           MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    }

    // The run's error is followed by RunStopped, which says why the run
    // stopped; the box waits for it, so that it shows the icon of that kind.
    void ShowError(const pk2::RunError& error) override {
        error_ = ErrorBox{FittedToScreen(BoxText(pk2::ErrorText(error, pk2::Platform::Windows))),
                          pk2::ToUtf16Lenient(pk2::ErrorCaption)};
    }

    // The first time, the list says why a file is asked for, and where to
    // look; the prompt opens in the PICkit 2 software's folder when it is
    // there, looked for again at each prompt, as it may be gone since.
    std::string LocateDeviceFile() override {
        const std::wstring software = SoftwareFolder();
        if (!asked_) {
            asked_ = true;
            AddLine(dialog_, pk2::NotInStartFolderLine(pk2::ToUtf8Lenient(CurrentFolder())));
            AddLine(dialog_, pk2::PointToDeviceFileLine(pk2::ToUtf8Lenient(software)));
        }
        return LocateDeviceFileWithPrompt(dialog_, software.empty() ? CurrentFolder() : software);
    }
    bool AsksAgainAfter(const std::string& picked, pk2::RunKind run) override {
        MessageBoxW(dialog_, FittedToScreen(BoxText(pk2::WrongPickText(picked, run))).c_str(),
                    pk2::ToUtf16Lenient(pk2::ErrorCaption).c_str(), MB_OK | MB_ICONWARNING);
        return true;
    }
    bool AskToMovePerUserCopies(const std::string& store) override {
        return MessageBoxW(dialog_,
                           FittedToScreen(BoxText(pk2::MovePerUserCopiesQuestion(store))).c_str(),
                           pk2::ToUtf16Lenient(pk2::MoveCaption).c_str(),
                           MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    void RunStopped(pk2::RunStop why) override {
        if (error_) {
            MessageBoxW(nullptr, error_->text.c_str(), error_->caption.c_str(),
                        MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | IconFor(why));
        }
        state_.exitStatus = pk2::ExitStatusOf(why);
        DestroyWindow(dialog_);
    }
    // OK is enabled once the run has returned and the input made meanwhile
    // is dropped, so that what the user does from then on counts.
    void RunCompleted() override {
        completed_ = true;
        state_.exitStatus = pk2::ExitComplete;
    }
    bool completed() const { return completed_; }

private:
    HWND dialog_;
    DialogState& state_;
    std::optional<ErrorBox> error_;
    bool asked_ = false;  // the prompt has been opened once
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
    DialogState& state = StateOf(dialog);
    DialogHost host(dialog, state);
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    state.running = true;
    RunDialogTask(dialog, state.task, host, *files);
    state.running = false;
    if (!IsWindow(dialog)) return;
    DropInputMadeDuringRun();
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
    if (!StateOf(dialog).running) DestroyWindow(dialog);
    return TRUE;
}

// The status lines whole, each ended by CR LF, as they were before the list
// wrapped them.
std::wstring AllLines(HWND list) {
    std::wstring text;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        // LB_GETTEXT writes the line's terminator as well: that of the string.
        std::wstring item(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, index, 0)),
                          L'\0');
        SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(item.data()));
        const LRESULT joint = SendMessageW(list, LB_GETITEMDATA, index, 0);
        if (joint == StartsLine) {
            text += (index == 0 ? L"" : L"\r\n") + item;
            continue;
        }
        text += (joint == AfterBlank ? L" " : L"") + item.substr(std::size(ContinuationIndent) - 1);
    }
    return count == 0 ? text : text + L"\r\n";
}

// Every status line, each ended by CR LF, onto the clipboard as text, so
// that the lines can be pasted into a question on a forum; a beep when the
// clipboard is held by another program.
void CopyAllLines(HWND dialog) {
    const std::wstring text = AllLines(GetDlgItem(dialog, StatusList.id));
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    bool copied = false;
    if (OpenClipboard(dialog)) {
        EmptyClipboard();
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* const place = memory ? GlobalLock(memory) : nullptr;
        if (place) {
            std::memcpy(place, text.c_str(), bytes);
            GlobalUnlock(memory);
            copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (memory && !copied) GlobalFree(memory);
        CloseClipboard();
    }
    if (!copied) MessageBeep(MB_ICONWARNING);
}

// The list's menu, at the pointer, or at the list's top left corner when
// asked for from the keyboard (Shift+F10, the menu key).
void OnContextMenu(HWND dialog, WPARAM wParam, LPARAM lParam) {
    const HWND list = GetDlgItem(dialog, StatusList.id);
    if (reinterpret_cast<HWND>(wParam) != list) return;
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == -1) {
        at = {0, 0};
        ClientToScreen(list, &at);
    }
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, CopyAllLinesCommand, L"Copy &all lines");
    const BOOL chosen = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x,
                                       at.y, 0, dialog, nullptr);
    DestroyMenu(menu);
    if (chosen == static_cast<BOOL>(CopyAllLinesCommand)) CopyAllLines(dialog);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The messages of the dialog's creation come before its controls exist;
    // RunMainDialog sends WM_INITDIALOG itself once they do.
    if (dialog != MainDialogHandle) return FALSE;
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(dialog); return FALSE;
        case WM_TIMER: OnTimer(dialog); return FALSE;
        case WM_COMMAND: OnCommand(dialog, wParam); return FALSE;
        case WM_SYSCOMMAND: return OnSysCommand(dialog, wParam);
        case WM_CLOSE: return OnClose(dialog);
        case WM_CONTEXTMENU: OnContextMenu(dialog, wParam, lParam); return TRUE;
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

// The list shows no selection, so that its keys only scroll it, and Ctrl+C
// (the character it gives) on the list or OK copies every line: each line,
// wrapped to the list's width, can be read and copied without a mouse.
bool HandledListKey(HWND dialog, const MSG& message) {
    const HWND list = GetDlgItem(dialog, StatusList.id);
    if (message.message == WM_CHAR && message.wParam == 'C' - '@' &&
        (message.hwnd == list || message.hwnd == GetDlgItem(dialog, OkButtonId))) {
        CopyAllLines(dialog);
        return true;
    }
    if (message.hwnd != list || message.message != WM_KEYDOWN) return false;
    struct Scroll {
        WPARAM key;
        UINT bar;
        WORD step;
    };
    constexpr Scroll Scrolls[] = {
        {VK_UP, WM_VSCROLL, SB_LINEUP},
        {VK_DOWN, WM_VSCROLL, SB_LINEDOWN},
        {VK_PRIOR, WM_VSCROLL, SB_PAGEUP},
        {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
    };
    for (const Scroll& scroll : Scrolls) {
        if (scroll.key != message.wParam) continue;
        SendMessageW(list, scroll.bar, MAKEWPARAM(scroll.step, 0), 0);
        return true;
    }
    return false;
}

// The icon of the program's file in the caption, the taskbar and Alt+Tab.
void SetProgramIcons(HWND dialog) {
    const struct {
        WPARAM which;
        int width, height;
    } icons[] = {{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}, {ICON_BIG, SM_CXICON, SM_CYICON}};
    for (const auto& icon : icons) {
        const HANDLE image =
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIconId), IMAGE_ICON,
                       GetSystemMetrics(icon.width), GetSystemMetrics(icon.height), LR_SHARED);
        SendMessageW(dialog, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(image));
    }
}

void RunModalLoop(HWND dialog) {
    MSG message;
    while (IsWindow(dialog) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (HandledListKey(dialog, message) || IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int RunMainDialog(const DialogTask& task) {
    const std::vector<WORD> dialogTemplate = MainDialogTemplate();
    MainDialogHandle = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
        nullptr, MainDialogProc, 0);
    if (!MainDialogHandle) return pk2::ExitFailed;
    DialogState state{.task = task};
    SetWindowLongPtrW(MainDialogHandle, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    SetProgramIcons(MainDialogHandle);
    AddControl(MainDialogHandle, StatusList);
    FitToWholeLines(GetDlgItem(MainDialogHandle, StatusList.id));
    AddControl(MainDialogHandle, OkButton);
    EnableWindow(GetDlgItem(MainDialogHandle, OkButtonId), FALSE);
    SendMessageW(MainDialogHandle, WM_INITDIALOG, 0, 0);
    ShowWindow(MainDialogHandle, SW_SHOW);
    RunModalLoop(MainDialogHandle);
    return state.exitStatus;
}

// pk2devpatch-gui: the patch run in a dialog window.
// The program's entry point; it reads neither its command line nor its show state.
#include "dll_search.h"
#include "main_dialog.h"
#include "windows_api.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    pk2::RestrictDllSearchToSystem32();
    return RunMainDialog();
}

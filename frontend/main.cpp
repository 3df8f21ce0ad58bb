// pk2devpatch-gui: the patch run, or its undoing, in a dialog window.
// The program's entry point; it reads its switches, not its show state.
#include "dll_search.h"
#include "main_dialog.h"
#include "switches.h"
#include "windows_api.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    pk2::RestrictDllSearchToSystem32();
    const Switches switches = ReadSwitches();
    if (switches.help || !switches.problem.empty()) return ShowSwitches(switches);
    return RunMainDialog(switches.task);
}

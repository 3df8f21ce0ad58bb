// Walks pk2devpatch-gui through a complete run for scripts/screenshots,
// stopping at the agreement box and at the end while the picture is taken.
#include <iostream>
#include <string>

#include "gui_driver.h"

namespace {

// Tells the script which view is on screen and waits until it has its picture.
void Pause(const char* view) {
    std::cout << view << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pk2::test;
    if (argc != 3) {
        std::cerr << "usage: screenshot_driver PROGRAM FOLDER\n";
        return 2;
    }
    Process gui(argv[1], "", argv[2]);
    const HWND agreement = gui.WaitForTopLevel(AgreementCaption);
    if (!agreement) return 1;
    Pause("agreement");
    const HWND dialog = gui.FindTopLevel(DialogCaption, true);
    PressButton(agreement, IDOK);
    if (!RunCompleted(dialog)) return 1;
    Pause("complete");
    PressButton(dialog, OkButtonId);
    return gui.WaitForExit() == 0 ? 0 : 1;
}

// pk2devpatch-gui at the display's DPI, as dpi_under_wine.sh sets it (96, 144
// or 192, named in PK2_TEST_DPI): the window and its text grow with it,
// nothing is cut off, and names in other scripts are drawn as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gui_driver.h"
#include "wide_files.h"

namespace pk2::test {
namespace {

const std::string GuiProgram = WindowsPath(GUI_PROGRAM);
const std::string SampleFolder = WindowsPath(SAMPLE_FOLDER);

// The dialog at 96 DPI in the pinned fonts: the size it had in MS Sans Serif.
constexpr SIZE ClientAt96{675, 528};
constexpr LONG LineAt96 = 13;

int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

LONG Scaled(LONG at96, int dpi) { return MulDiv(at96, dpi, 96); }

// Starts the program in an empty folder, agrees, picks the device file in
// folder, and hands the dialog of the completed run to look; then ends the
// program. A picked file's lines name it by its path.
void WithCompletedRun(const std::string& folder, const std::function<void(HWND)>& look) {
    const std::string work = "C:\\pk2dpi\\work\\";
    MakeFolders(work);
    Process gui(GuiProgram, "", Wide(work));
    const HWND dialog = AgreePickAndComplete(gui, folder + "PK2DeviceFile.dat");
    ASSERT_TRUE(dialog);
    look(dialog);
    PressButton(dialog, OkButtonId);
    EXPECT_EQ(gui.WaitForExit(), 0);
}

// A fresh copy of the sample's files in a folder of that name.
std::string CopyOfSample(const std::string& name) {
    const std::string folder = "C:\\pk2dpi\\" + name + "\\";
    RemoveTree(folder);
    CopyFiles(SampleFolder + "\\", folder);
    return folder;
}

// A control's rectangle in its dialog's client coordinates.
RECT PlaceIn(HWND dialog, HWND control) {
    RECT area{};
    GetWindowRect(control, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The pixels on screen of the status line that holds text, once painted:
// read until they hold something and two readings 100 ms apart agree.
std::vector<DWORD> PixelsOfLine(HWND dialog, const std::string& text) {
    const HWND list = GetDlgItem(dialog, StatusListId);
    const std::vector<std::string> lines = ListBoxLines(list);
    LONG index = 0;
    while (index < static_cast<LONG>(lines.size()) &&
           lines[index].find(text) == std::string::npos) {
        ++index;
    }
    EXPECT_LT(index, static_cast<LONG>(lines.size())) << "no status line holds " << text;
    const LONG height = static_cast<LONG>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const LONG top = static_cast<LONG>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    POINT corner{0, (index - top) * height};
    EXPECT_TRUE(corner.y >= 0 && corner.y + height <= client.bottom) << "the line is not in view";
    ClientToScreen(list, &corner);

    std::vector<DWORD> pixels = ScreenPixels(corner, client.right, height);
    const bool painted = WaitUntil([&] {
        Sleep(100);
        std::vector<DWORD> again = ScreenPixels(corner, client.right, height);
        const bool steady = again == pixels;
        pixels = std::move(again);
        return steady && std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) !=
                             pixels.end();
    });
    EXPECT_TRUE(painted) << "the line never showed steady text";
    return pixels;
}

class DpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("PK2_TEST_DPI");
        ASSERT_TRUE(wanted) << "run by dpi_under_wine.sh, which sets PK2_TEST_DPI";
        dpi_ = std::atoi(wanted);
        ASSERT_EQ(ScreenDpi(), dpi_);
    }
    int dpi_ = 0;
};

TEST_F(DpiTest, TheWindowAndItsTextGrowInProportionAndNothingIsCutOff) {
    WithCompletedRun(CopyOfSample("layout"), [&](HWND dialog) {
        RECT client{};
        GetClientRect(dialog, &client);
        const HWND list = GetDlgItem(dialog, StatusListId);
        const HWND ok = GetDlgItem(dialog, OkButtonId);
        const LONG line = static_cast<LONG>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        // Its text grows with the DPI, as far as whole pixels let the font
        // grow, and the window with its text: within a pixel or two of its
        // size at 96 DPI, and in proportion above it.
        EXPECT_NEAR(line, Scaled(LineAt96, dpi_), dpi_ / 96);
        EXPECT_NEAR(client.right, Scaled(ClientAt96.cx, dpi_), 2 + client.right / 100);
        EXPECT_NEAR(client.bottom, MulDiv(ClientAt96.cy, line, LineAt96), 2 + client.bottom / 100);

        const RECT listPlace = PlaceIn(dialog, list);
        const RECT okPlace = PlaceIn(dialog, ok);
        EXPECT_TRUE(Inside(listPlace, client));
        EXPECT_TRUE(Inside(okPlace, client));
        EXPECT_LE(listPlace.bottom, okPlace.top);
        EXPECT_GE(okPlace.bottom - okPlace.top, line);
        RECT listClient{};
        GetClientRect(list, &listClient);
        EXPECT_EQ(listClient.bottom % line, 0) << "a line of the list is cut off";
    });
}

// Two names that differ in one script only: drawn as text, their lines
// differ; drawn as the boxes of missing glyphs, they would not.
TEST_F(DpiTest, CyrillicAndCjkNamesAreDrawnAsText) {
    const std::vector<std::string> names = {"дом中文", "сад中文", "дом日本"};
    std::vector<std::vector<DWORD>> drawn;
    for (const std::string& name : names) {
        WithCompletedRun(CopyOfSample(name),
                         [&](HWND dialog) { drawn.push_back(PixelsOfLine(dialog, name)); });
    }
    ASSERT_EQ(drawn.size(), names.size());
    EXPECT_NE(drawn[0], drawn[1]) << "Cyrillic letters are not drawn";
    EXPECT_NE(drawn[0], drawn[2]) << "CJK characters are not drawn";
}

}  // namespace
}  // namespace pk2::test

// A screen composed the way the windows will compose theirs: a message
// window and a menu with a cursor, text in several colours, Japanese and
// Latin. The picture is always written (screenshot_window.png in the test
// output folder) so a person can look at it; the CRC pins it.
#include <gtest/gtest.h>

#include <string>

#include "media/GR_System.h"
#include "support/BoardCheck.h"
#include "support/DemoSkin.h"

using namespace kivo;

namespace {

// A window's sheet: the skin's palette, its contents in palette indices.
void MakeWindowSheet(TQyrSystemGraphic& g, TNimbraSheet& sheet, int32_t w, int32_t h) {
    sheet.SetSize(w, h);
    sheet.Palette = g.System.Palette;
    sheet.UpdateColorTable();
    sheet.Transparent = 1;
    g.DrawWindow(sheet, 0, 0, w, h);
}

} // namespace

TEST(SystemGraphicScreenshot, WindowsWithCursorAndText) {
    TQyrSystemGraphic g;
    kivo::test::MakeDemoSkin(g.System);
    TNimbraBoard board(320, 240);
    board.FillRect(Bounds(0, 0, 320, 240), g.BackgroundColor());

    // A menu, tiled background, with the cursor on its second line.
    g.BackgroundMode = 1;
    TNimbraSheet menu;
    MakeWindowSheet(g, menu, 120, 104);
    g.DrawCursor(menu, Bounds(4, 22, 112, 16), 0);
    const char* items[] = {"\x83\x41\x83\x43\x83\x65\x83\x80", "Skill $B", "\x91\x95\x94\xf5", "Save",
                           "\x8f\x49\x82\xed\x82\xe9"};
    const int colours[] = {0, 0, 3, 0, 2};
    for (int i = 0; i < 5; ++i) g.DrawText(menu, 12, 6 + 16 * i, items[i], colours[i]);
    board.Draw(8, 8, menu, menu.GetBoundsRect());

    // A status line with the other cursor blink frame.
    g.BackgroundMode = 0;
    TNimbraSheet status;
    MakeWindowSheet(g, status, 176, 56);
    g.DrawCursor(status, Bounds(4, 4, 168, 24), 1);
    g.DrawText(status, 10, 8, "Alex  Lv 12  HP 120/150", 1);
    g.DrawText(status, 10, 28, "\x8f\xf3\x91\xd4: \x93\xc5 $a  MP 8", 4);
    board.Draw(136, 8, status, status.GetBoundsRect());

    // A message window, stretched background, four lines in five colours.
    TNimbraSheet message;
    MakeWindowSheet(g, message, 304, 80);
    g.DrawText(message, 8, 6,
               "\x97\x45\x8e\xd2\x83\x41\x83\x8c\x83\x93\x82\xcd\x48\x50\x20\x31\x32\x30\x82\xcc\x8f\x9d"
               "\x82\xf0\x95\x89\x82\xc1\x82\xbd\x21",
               0);
    g.DrawText(message, 8, 22,
               "Level 5 \x82\xc9\x8f\xe3\x82\xaa\x82\xc1\x82\xbd\x81\x42 \x8d\x55\x8c\x82\x97\xcd+3", 6);
    g.DrawText(message, 8, 38,
               "\xb6\xc0\xb6\xc5 \xa6 \xc2\xb6\xb3 \xc3\xbd\xc4 1234 $H $n$z $$100", 5);
    g.DrawText(message, 8, 54, "The quick brown fox jumps over the lazy dog.", 8);
    board.Draw(8, 152, message, message.GetBoundsRect());

    const std::string path = kivo::test::TestOutputDir() + "/screenshot_window.png";
    ASSERT_TRUE(kivo::test::WriteBoardPng(board, path));
    EXPECT_TRUE(kivo::test::BoardMatches(board, 0xe3c3581c, "screenshot_window_mismatch"));
}

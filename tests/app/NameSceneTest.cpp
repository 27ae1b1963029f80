/*
 * Plays the name entry scene in a scripted test game and checks what its two windows hold and
 * draw. TNameRun queues the change to the scene, the tests queue key presses and callbacks by
 * frame number, and Game.Run then plays them. The callbacks copy the scene's state with GridNow
 * while the game runs, and most checks follow after Run. The frame f is chained from one group of
 * keys to the next, so a key added in the middle moves the later ones along.
 */
#include "app/QS_Name.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/NimbraSheet.h"
#include "platform/KeyState.h"
#include "platform/ShiftJis.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// In test play the title's window is open from frame 61; the name scene is
// asked for then and has faded in (steps of 20) a few frames later.
constexpr int64_t TitleOpen = 62;
constexpr int64_t Ready = TitleOpen + 12;
// Frames between two key presses.
constexpr int64_t Gap = 6;

// Constructing a run queues the scene change but plays nothing, so a test can still queue work at
// TitleOpen - 1, such as naming actor 1 before the scene is asked for.
struct TNameRun : TSceneScenario {
    explicit TNameRun(int page = 0, bool showCurrent = false) {
        Game.Arguments = {"TestPlay", "", "Window"};
        // The page and the flag are captured by value because the callback runs after the
        // constructor has returned. The scene number is set last, when what the name scene is to
        // work with is in place.
        Game.At(TitleOpen, [page, showCurrent] {
            NameScene->Actor = 1;
            NameScene->Page = page;
            NameScene->ShowCurrentName = showCurrent ? 1 : 0;
            GameSystem->Scene = scName;
        });
    }
};

// The scene as it stood at one frame. A column, row or page of -1 means that the name scene was
// not started then.
struct TGridState {
    int Scene = -1;
    std::string Name;
    int Column = -1;
    int Row = -1;
    int Page = -1;
    int CursorWidth = 0;
    int ViewMargin = 0;
};

TGridState GridNow() {
    TGridState s;
    s.Scene = GameSystem->Scene;
    // The windows are read while the scene is started; otherwise the defaults stay, which is how a
    // test sees that the scene has ended.
    if (!NameScene->Started) return s;
    s.Name = NameScene->ViewWindow.Name;
    s.Column = NameScene->InputWindow.CellColumn;
    s.Row = NameScene->InputWindow.CellRow;
    s.Page = NameScene->InputWindow.Page;
    s.CursorWidth = NameScene->InputWindow.CursorWidth;
    s.ViewMargin = NameScene->ViewWindow.LeftMargin;
    return s;
}

TEST(NameCharacters, TwoPagesOfCharactersAndTheCommandRow) {
    for (int page = 0; page < NameGridPages; ++page) {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < NameGridColumns; ++column) {
                const std::string entry = NameCharacter(page, row, column);
                ASSERT_EQ(entry.size(), 2u) << page << " " << row << " " << column;
                EXPECT_TRUE(IsShiftJisLeadByte(static_cast<uint8_t>(entry[0])));
            }
        // Row 8 has blanks in columns 0 to 5 and commands in 6 and 8. Columns 7 and 9 are empty
        // strings, the cells that the cursor skips in the tests below.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(std::string(NameCharacter(page, 8, column)), "\x81\x40");
        EXPECT_EQ(NameCharacter(page, 8, 6)[0], '<');
        EXPECT_EQ(NameCharacter(page, 8, 8)[0], '<');
        EXPECT_EQ(std::string(NameCharacter(page, 8, 7)), "");
        EXPECT_EQ(std::string(NameCharacter(page, 8, 9)), "");
    }
    // Pages run from 0 to 1 and rows from 0 to 8; one past either end gives an empty string.
    EXPECT_EQ(std::string(NameCharacter(2, 0, 0)), "");
    EXPECT_EQ(std::string(NameCharacter(0, 9, 0)), "");
}

TEST(NameScene, EntersASixCellNameWithPagesAndDeletions) {
    TNameRun s;
    std::vector<TGridState> states;
    // Looks one frame before the given one, so the state is that left by the earlier keys, ahead
    // of those that start at f.
    auto probe = [&](int64_t frame) { s.Game.At(frame - 1, [&] { states.push_back(GridNow()); }); };
    int64_t f = Ready;
    probe(f);
    f = s.Keys({vkReturn, vkRight, vkReturn}, f); // two cells of page 0
    probe(f);
    f = s.Keys({vkEscape}, f); // the second one deleted
    probe(f);
    // Up wraps to row 8; right five times to the page switch.
    f = s.Keys({vkUp, vkRight, vkRight, vkRight, vkRight, vkRight}, f);
    probe(f);
    // Return turns to page 1 and Down wraps to row 0, where columns 6 and 5 are entered. Up wraps
    // back to row 8, whose blank counts as a character: the name now has four cells.
    f = s.Keys({vkReturn, vkDown, vkReturn, vkLeft, vkReturn, vkUp, vkReturn}, f);
    probe(f);
    // Right from the page switch skips the empty column onto done; left
    // from done skips it back.
    f = s.Keys({vkRight, vkRight}, f);
    probe(f);
    f = s.Keys({vkLeft}, f);
    probe(f);
    // The second Return here fills the sixth cell, and the cursor jumps to done at column 8 of row
    // 8.
    f = s.Keys({vkReturn, vkDown, vkReturn, vkReturn}, f); // page 0, two cells: full
    probe(f);
    f = s.Keys({vkUp, vkReturn}, f); // refused with the buzzer
    probe(f);
    f = s.Keys({vkDown, vkReturn}, f); // done
    TGridState end;
    std::string written;
    s.Game.At(f + 25, [&] {
        end = GridNow();
        written = GamePlayer->ItemByID(1)->GetName();
    });
    s.Game.Run(f + 30);

    const std::string a = "\x82\x9F", b = "\x82\xA0", g = "\x82\x66", ff = "\x82\x65",
                      blank = "\x81\x40", c = "\x82\xA5";
    // Asserted, since the checks below index all nine states.
    ASSERT_EQ(states.size(), 9u);
    EXPECT_EQ(states[0].Scene, scName);
    EXPECT_EQ(states[0].Name, "");
    // The left margin is 48 plus 16 for each cell entered: two cells give 80 and six give 144.
    EXPECT_EQ(states[0].ViewMargin, 48);
    EXPECT_EQ(states[1].Name, a + b);
    EXPECT_EQ(states[1].ViewMargin, 80);
    EXPECT_EQ(states[2].Name, a);
    EXPECT_EQ(states[3].Column, 6);
    EXPECT_EQ(states[3].Row, 8);
    // The cursor is 36 wide on a command and 12 on a character cell.
    EXPECT_EQ(states[3].CursorWidth, 36);
    EXPECT_EQ(states[4].Page, 1);
    EXPECT_EQ(states[4].Name, a + g + ff + blank);
    EXPECT_EQ(states[4].Column, 5);
    EXPECT_EQ(states[4].Row, 8);
    EXPECT_EQ(states[4].CursorWidth, 12);
    EXPECT_EQ(states[5].Column, 8);
    EXPECT_EQ(states[5].Row, 8);
    EXPECT_EQ(states[6].Column, 6);
    EXPECT_EQ(states[7].Page, 0);
    EXPECT_EQ(states[7].Name, a + g + ff + blank + c + c);
    EXPECT_EQ(states[7].Column, 8);
    EXPECT_EQ(states[7].Row, 8);
    EXPECT_EQ(states[7].ViewMargin, 144);
    EXPECT_EQ(states[8].Name, a + g + ff + blank + c + c);
    EXPECT_EQ(states[8].Row, 7);
    // Back on the map, the scene reset, the actor named.
    EXPECT_EQ(end.Scene, scField);
    EXPECT_EQ(end.Column, -1);
    EXPECT_EQ(written, a + g + ff + blank + c + c);
}

TEST(NameScene, DoneOnAnEmptyNameShowsTheCurrentNameAgain) {
    TNameRun s(1, false);
    TGridState first, after;
    std::string current;
    s.Game.At(TitleOpen - 1, [] { GamePlayer->ItemByID(1)->SetName("\x82\x60\x82\x92"); });
    s.Game.At(Ready - 1, [&] {
        first = GridNow();
        current = GamePlayer->ItemByID(1)->GetName();
    });
    // Cancel on the empty name only sounds; left from the first blank wraps
    // past the empty last column onto done.
    int64_t f = s.Keys({vkEscape, vkUp, vkLeft, vkReturn}, Ready);
    s.Game.At(f, [&] { after = GridNow(); });
    s.Game.Run(f + 2);
    EXPECT_EQ(first.Page, 1);
    // With ShowCurrentName off the entry starts empty although the actor has a name.
    EXPECT_EQ(first.Name, "");
    EXPECT_EQ(after.Scene, scName);
    EXPECT_EQ(after.Column, 8);
    EXPECT_EQ(after.Name, current);
    EXPECT_EQ(after.ViewMargin, 80);
}

// The name windows draw their cursor in their first cell wherever it
// stands: that cell drawn without it, the window against its texts.
::testing::AssertionResult NameWindowLooks(TQyrWindow& w,
                                           const std::function<void(TQyrWindow&)>& texts,
                                           const std::string& name) {
    w.DrawCursorCell(0, false);
    return test::WindowLooks(w, texts, name);
}

TEST(NameScene, TheNameAndTheGridLookAsLaidOut) {
    TNameRun s(1, false);
    s.Press(Ready, vkReturn);
    s.Game.At(Ready + Gap, [&] {
        EXPECT_TRUE(NameWindowLooks(
            NameScene->ViewWindow,
            [](TQyrWindow& ref) {
                ref.DrawText(48, 8, "\x82\x60", 0, true);
                for (int i = 1; i < 6; ++i)
                    ref.DrawText(48 + 16 * i, 8, "\x81\x51", 0, true);
            },
            "name_view"));
        EXPECT_TRUE(NameWindowLooks(
            NameScene->InputWindow,
            [](TQyrWindow& ref) {
                for (int row = 0; row < 9; ++row)
                    for (int column = 0; column < 10; ++column) {
                        // A page takes 9 rows of 10 entries, so page 1 starts at index 90.
                        const char* entry =
                            NameCharacters[static_cast<size_t>(90 + 10 * row + column)];
                        // Columns are 24 apart with 6 more between the two halves: column 4 starts
                        // at 104 and column 5 at 134.
                        ref.DrawText(24 * column + (column < 5 ? 8 : 14), 16 * row + 8, entry, 0,
                                     true);
                    }
            },
            "name_grid_page_1"));
    });
    s.Game.Run(Ready + Gap + 1);
}

TEST(NameScene, TheShownNameKeepsTheTwoByteCellsBeforeAOneByteCharacter) {
    TNameRun s(0, true);
    TGridState first;
    s.Game.At(TitleOpen - 1, [] {
        // The literal is split because b is a hex digit and would otherwise be read as part of the
        // \x60 escape.
        GamePlayer->ItemByID(1)->SetName("\x82\x60"
                                         "b\x82\x61");
    });
    s.Game.At(Ready - 1, [&] { first = GridNow(); });
    s.Game.Run(Ready);
    EXPECT_EQ(first.Page, 0);
    // The one-byte b ends the name taken over, and the two-byte cell after it is dropped too. One
    // cell is left, so the margin is 48 + 16 = 64.
    EXPECT_EQ(first.Name, "\x82\x60");
    EXPECT_EQ(first.ViewMargin, 64);
}

} // namespace
} // namespace kivo

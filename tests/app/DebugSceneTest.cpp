/*
 * Drives the debug scene with simulated key presses in a test play run and checks the switches,
 * variables, list positions and window pictures that result. TDebugRun prepares the data and asks
 * for the scene once the title is open. A test then chains calls to Keys, each starting at the
 * frame the previous one returned, and hangs probes between them with At. Nothing happens until
 * Run plays the schedule, so all keys and probes must be registered before it. The probes read the
 * global DebugState, DebugScene and GameSystem while the game is alive.
 */
#include "app/QS_Debug.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_Switch.h"
#include "data/QD_Variable.h"
#include "game/QGD_System.h"
#include "media/NimbraSheet.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TSceneScenario;
using test::WindowLooks;

// Formats with a single number ignore b. The result is cut at 63 characters, which is ample for
// the short names and ranges used here.
std::string Text(const char* format, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// In test play the title's window is open from frame 61; the debug scene is
// asked for then and needs no fade.
constexpr int64_t TitleOpen = 62;
// Frame 64, two after the scene is requested; key presses sent earlier could still reach the
// title.
constexpr int64_t Ready = TitleOpen + 2;

// The demo game with 250 named switches and 30 named variables.
struct TDebugRun : TSceneScenario {
    TDebugRun()
        : TSceneScenario([] {
              for (int id = 1; id <= 250; ++id)
                  DbSwitch->FindOrAddItem(id)->Name = Text("S%d", id);
              for (int id = 1; id <= 30; ++id)
                  DbVariable->FindOrAddItem(id)->Name = Text("V%d", id);
          }) {
        Game.Arguments = {"TestPlay", "", "Window"};
        Game.At(TitleOpen, [] {
            // The state is global and keeps its place when the scene is left, so it is cleared to
            // make every run start on the first range of switches.
            DebugState = {};
            GameSystem->Scene = scDebug;
        });
    }
};

// A copy of the scene at one frame, needed because the checks run after the game has moved on. The
// -1 values mark fields that were never filled.
struct TDebugNow {
    int Scene = -1;
    int Mode = -1;
    int Range = -1;
    int Left = -1;
    int Right = -1;
    bool LeftActive = false;
    bool RightActive = false;
    bool ValueActive = false;
    std::string Digits;
    int Switch1 = -1;
    int Variable1 = -1;
};

TDebugNow DebugNow() {
    TDebugNow s;
    s.Scene = GameSystem->Scene;
    s.Mode = DebugState.Mode;
    // Switches and variables keep separate ranges, and Range() answers for the list that Mode
    // selects. A range is counted from 0 and covers ten ids: range 20 is ids 201 to 210.
    s.Range = DebugState.Range();
    s.Left = DebugScene->LeftWindow.Cursor;
    s.Right = DebugScene->RightWindow.Cursor;
    s.LeftActive = DebugScene->LeftWindow.Active != 0;
    s.RightActive = DebugScene->RightWindow.Active != 0;
    s.ValueActive = DebugScene->ValueWindow.Active != 0 && DebugScene->ValueWindow.IsVisible();
    // Read just while the editor is visible; otherwise Digits stays empty.
    if (DebugScene->ValueWindow.IsVisible()) s.Digits = DebugScene->ValueWindow.Digits();
    s.Switch1 = GameSystem->GetSwitch(1);
    s.Variable1 = GameSystem->GetVariable(1);
    return s;
}

TEST(DebugScene, TogglesASwitchPagesAndSetsAVariableThenLeaves) {
    TDebugRun s;
    std::vector<TDebugNow> at;
    // Looks one frame before the next keys begin, when the earlier ones have taken effect. The
    // frame is passed by value, so later changes to f do not move a probe already registered.
    auto probe = [&](int64_t frame) { s.Game.At(frame - 1, [&] { at.push_back(DebugNow()); }); };
    int64_t f = Ready;
    probe(f);                                    // 0
    f = s.Keys({vkReturn, vkReturn}, f);         // switch 1 on
    probe(f);                                    // 1
    // A page holds ten ranges, so two steps right go from range 0 to range 20. The next step right
    // leaves the switches for the variables.
    f = s.Keys({vkEscape, vkRight, vkRight}, f); // switch page 2
    probe(f);                                    // 2
    f = s.Keys({vkRight}, f);                    // variables, page 0
    probe(f);                                    // 3
    f = s.Keys({vkLeft}, f);                     // back: the last switch page
    probe(f);                                    // 4
    // Down moves to range 21, row 1 of the page, and the row is kept when Right changes the list,
    // which gives variable range 1.
    f = s.Keys({vkDown, vkRight}, f);            // row 1 of the variables
    probe(f);                                    // 5
    f = s.Keys({vkUp, vkReturn, vkReturn}, f);   // the editor on variable 1
    probe(f);                                    // 6
    // The editor starts on the last digit: Up makes it 1, Left goes to the tens, and two more Ups
    // make 2 there.
    f = s.Keys({vkUp, vkLeft, vkUp, vkUp}, f);   // +0000021
    probe(f);                                    // 7
    // Six steps left lead from the tens digit to the sign, where Down turns plus into minus. The
    // variable itself stays 0 until Return stores the number.
    f = s.Keys({vkLeft, vkLeft, vkLeft, vkLeft, vkLeft, vkLeft, vkDown}, f); // the sign
    probe(f);                                                                // 8
    f = s.Keys({vkReturn}, f);                                               // stored
    probe(f);                                                                // 9
    f = s.Keys({vkEscape, vkEscape}, f);                                     // left, then away
    TDebugNow end;
    s.Game.At(f + 2, [&] { end = DebugNow(); });
    s.Game.Run(f + 4);

    // Stops before the indexing below if a probe did not run. The indexes match the numbers noted
    // beside the probes.
    ASSERT_EQ(at.size(), 10u);
    EXPECT_EQ(at[0].Scene, scDebug);
    EXPECT_TRUE(at[0].LeftActive);
    EXPECT_EQ(at[0].Mode, 0);
    EXPECT_EQ(at[0].Switch1, 0);
    EXPECT_TRUE(at[1].RightActive);
    EXPECT_EQ(at[1].Switch1, 1);
    EXPECT_TRUE(at[2].LeftActive);
    EXPECT_FALSE(at[2].RightActive);
    EXPECT_EQ(at[2].Mode, 0);
    EXPECT_EQ(at[2].Range, 20);
    EXPECT_EQ(at[3].Mode, 1);
    EXPECT_EQ(at[3].Range, 0);
    EXPECT_EQ(at[4].Mode, 0);
    EXPECT_EQ(at[4].Range, 20);
    EXPECT_EQ(at[5].Mode, 1);
    EXPECT_EQ(at[5].Range, 1);
    EXPECT_EQ(at[5].Left, 1);
    EXPECT_TRUE(at[6].ValueActive);
    EXPECT_EQ(at[6].Range, 0);
    EXPECT_EQ(at[6].Digits, "+0000000");
    EXPECT_EQ(at[7].Digits, "+0000021");
    EXPECT_EQ(at[8].Digits, "-0000021");
    EXPECT_EQ(at[8].Variable1, 0);
    EXPECT_FALSE(at[9].ValueActive);
    EXPECT_TRUE(at[9].RightActive);
    EXPECT_EQ(at[9].Variable1, -21);
    // Back on the map with the values kept, and the place in the lists.
    EXPECT_EQ(end.Scene, scField);
    EXPECT_EQ(end.Switch1, 1);
    EXPECT_EQ(end.Variable1, -21);
    EXPECT_EQ(end.Mode, 1);
}

TEST(DebugScene, TheRangesAndTheLastSwitchesLookAsLaidOut) {
    TDebugRun s;
    // Left onto the last switch page, then down to its last range.
    const int64_t lastPage = s.Keys({vkLeft, vkLeft, vkUp}, Ready);
    s.Game.At(lastPage, [&] {
        // A failed assertion leaves just this callback, and the rest of the schedule still runs.
        ASSERT_EQ(DebugState.Mode, 0);
        ASSERT_EQ(DebugState.SwitchRange, 29);
        // Switch 250 is the last named one and lies outside both ranges compared here, 291 to 300
        // and 141 to 150, so turning it on must not show in either picture.
        GameSystem->SetSwitch(250, 1);
        DebugScene->RightWindow.Refresh();
        EXPECT_TRUE(WindowLooks(
            DebugScene->LeftWindow,
            [](TQyrWindow& ref) {
                for (int i = 0; i < 10; ++i) {
                    // The last page starts at range 20: row 0 reads 0201-0210 and row 9 reads
                    // 0291-0300, past the 250 switches that exist.
                    const int a = 200 + 10 * i + 1;
                    const std::string line = Text("S\001[\001%.4d-%.4d\001]", a, a + 9);
                    ref.DrawText(8, 16 * i + 8, line, 0, true);
                }
            },
            "debug_switch_ranges"));
        // Switches 291..300 do not exist: an empty window.
        EXPECT_TRUE(WindowLooks(
            DebugScene->RightWindow, [](TQyrWindow&) {}, "debug_no_ids"));
    });
    // Starts one frame later so that the comparison above sees the page before it changes. Down
    // wraps from range 29 to 20, Left goes a page back to 10, and four Downs reach 14.
    const int64_t range = s.Keys({vkDown, vkLeft, vkDown, vkDown, vkDown, vkDown}, lastPage + 1);
    s.Game.At(range, [&] {
        ASSERT_EQ(DebugState.Mode, 0);
        ASSERT_EQ(DebugState.SwitchRange, 14);
        EXPECT_TRUE(WindowLooks(
            DebugScene->RightWindow,
            [](TQyrWindow& ref) {
                for (int i = 0; i < 10; ++i) {
                    // Range 14 begins at 14 * 10 + 1 = 141. None of its ten switches was set, so
                    // every row shows OFF.
                    const int id = 141 + i;
                    ref.DrawText(8, 16 * i + 8, Text("%.4d:S%d", id, id), 0, true);
                    ref.DrawText(180, 16 * i + 8, "[\001OFF\001]", 0, true);
                }
            },
            "debug_switches_141"));
    });
    // The run must go past the frame of the last callback, or its checks would be skipped without
    // a failure.
    s.Game.Run(range + 2);
}

} // namespace
} // namespace kivo

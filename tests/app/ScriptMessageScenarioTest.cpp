// Message, choice and number-input commands with the real message box: the
// box appears, the keys answer, and the interpreter goes on in the frame in
// which the box starts to close.
#include <gtest/gtest.h>

#include "DemoWindows.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GameMain.h"
#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "data/QD_EventScript.h"
#include "demo/DemoGame.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "game/ScripterFixture.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "platform/KeyState.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// kLog: a test command that logs p0 with the frame it ran in.
using test::kLog;
using test::TLine;

// Runs short event scripts against a real message box on the demo field, one simulated frame at a
// time. Start loads the script lines into the global interpreter, Frame moves the clock, input,
// box and interpreter on in that order, and Press spends exactly one frame with a key held. A test
// command writes its first parameter and the current FrameNumber to Log, so a test can tell both
// whether the script got past a waiting command and in which frame. The box and its link are
// reached through globals, which SetUp points at this fixture's objects and TearDown clears again.
class ScriptMessageScenario : public test::DemoWindowsTest {
protected:
    void SetUp() override {
        StartDemo(scField);
        Window = std::make_unique<TQyrMessageWindow>();
        Link = std::make_unique<TQyrMessageWindowLink>(*Window);
        MessageWindow = Window.get();
        ScriptLinks.Message = Link.get();
        Table = ScriptCommands();
        // The handler captures the fixture and reads FrameNumber when the command runs, so each
        // entry holds the frame of execution, not the frame in which the script was started.
        Table.Set(kLog, [this](TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine& l) {
            Log.emplace_back(FrameNumber, l.GetParam(0));
        });
        GameScripter->Commands = &Table;
    }
    void TearDown() override {
        // The globals are cleared before the objects they point to are destroyed, and the link
        // goes before the window it was built on.
        ScriptLinks = TQyrScriptLinks();
        MessageWindow = nullptr;
        Link.reset();
        Window.reset();
        DemoWindowsTest::TearDown();
    }

    void Start(std::initializer_list<TLine> lines) {
        GameScripter->Start(0, test::MakeScript(lines));
    }
    // One field frame as the field scene runs it: a box that is closing
    // stops counting as shown, the box updates, then the interpreter runs.
    void Frame() {
        ++FrameNumber;
        P.Timers.Tick();
        Input.Update();
        // This reads the CloseStage left by the previous frame. A close that begins in the Update
        // below is therefore handled here only one frame later, after the interpreter has already
        // had its turn.
        if (Window->CloseStage > 0) Window->Shown = 0;
        Window->Update();
        GameScripter->UpdateField();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // The release comes after the frame, so the input sees the key up only at the next Frame.
    // Pressing the same key twice needs a Frame in between to count as two presses.
    void Press(int key) {
        P.Keys.Press(key);
        Frame();
        P.Keys.Release(key);
    }

    std::unique_ptr<TQyrMessageWindow> Window;
    std::unique_ptr<TQyrMessageWindowLink> Link;
    TQyrCommandTable Table;
    int32_t FrameNumber = 0;
    std::vector<std::pair<int32_t, int32_t>> Log;
};

TEST_F(ScriptMessageScenario, TheScriptGoesOnInTheFrameTheBoxStartsToClose) {
    Start({{ecShowMessage, 0, {}, "Hello"},
           {ecMessageLine, 0, {}, "there"},
           {kLog, 0, {1}},
           {ecEnd}});
    Frame();
    EXPECT_TRUE(Window->IsVisible());
    EXPECT_EQ(Window->Lines, (std::vector<std::string>{"Hello", "there"}));
    // A box that was not on screen opens in 7 frames, then types.
    EXPECT_LT(Window->OpenStage, 8);
    Frames(30);
    EXPECT_TRUE(Window->IsOpen());
    EXPECT_TRUE(Log.empty());
    Press(vkReturn);
    EXPECT_EQ(Window->CloseStage, 1);
    // Press ran a single frame, so FrameNumber is still the one in which the box began to close.
    EXPECT_EQ(Log, (std::vector<std::pair<int32_t, int32_t>>{{FrameNumber, 1}}));
    EXPECT_FALSE(GameScripter->IsRunning());
}

// The second message is set in the same frame that ends the first, which takes CloseStage back to
// 0 before the box can disappear.
TEST_F(ScriptMessageScenario, AMessageThatFollowsAtOnceKeepsTheBoxOpen) {
    Start({{ecShowMessage, 0, {}, "One"}, {ecShowMessage, 0, {}, "Two"}, {kLog, 0, {2}}, {ecEnd}});
    Frames(30);
    Press(vkReturn);
    EXPECT_EQ(Window->Lines, (std::vector<std::string>{"Two"}));
    EXPECT_TRUE(Window->IsOpen());
    EXPECT_EQ(Window->CloseStage, 0);
    Frames(10);
    EXPECT_TRUE(Log.empty());
    Press(vkEscape);
    EXPECT_EQ(Log.size(), 1u);
}

// Two message lines and two choices share one box. One Down moves from Yes to No, so only the
// second branch runs and sets switch 2.
TEST_F(ScriptMessageScenario, AChoiceSetsASwitchInItsBranch) {
    Start({{ecShowMessage, 0, {}, "Will you help?"},
           {ecMessageLine, 0, {}, "Think well."},
           {ecShowChoices, 0, {2}},
           {ecChoiceBranch, 0, {0}, "Yes"},
           {ecControlSwitches, 1, {0, 1, 0, 0}},
           {ecChoiceBranch, 0, {1}, "No"},
           {ecControlSwitches, 1, {0, 2, 0, 0}},
           {20141, 0},
           {kLog, 0, {9}},
           {ecEnd}});
    Frame();
    EXPECT_EQ(Window->Lines,
              (std::vector<std::string>{"Will you help?", "Think well.", "  Yes", "  No"}));
    Frames(40);
    ASSERT_TRUE(Window->Active);
    Press(vkDown);
    Frame();
    EXPECT_TRUE(Log.empty());
    Press(vkReturn);
    EXPECT_EQ(GameSystem->GetSwitch(1), 0);
    EXPECT_EQ(GameSystem->GetSwitch(2), 1);
    EXPECT_EQ(Log, (std::vector<std::pair<int32_t, int32_t>>{{FrameNumber, 9}}));
}

// Three message lines and two choices make five, one more than the four that shared a box in the
// test before, so the choices wait for the message to be answered.
TEST_F(ScriptMessageScenario, ChoicesThatDoNotFitOpenTheirOwnBoxAndCancelRunsItsBranch) {
    Start({{ecShowMessage, 0, {}, "A"},
           {ecMessageLine, 0, {}, "B"},
           {ecMessageLine, 0, {}, "C"},
           {ecShowChoices, 0, {5}},
           {ecChoiceBranch, 0, {0}, "Left"},
           {kLog, 1, {0}},
           {ecChoiceBranch, 0, {1}, "Right"},
           {kLog, 1, {1}},
           {ecChoiceBranch, 0, {4}},
           {kLog, 1, {4}},
           {20141, 0},
           {ecEnd}});
    Frame();
    EXPECT_EQ(Window->Lines, (std::vector<std::string>{"A", "B", "C"}));
    Frames(30);
    // The choices follow in the frame the message closes, in the same box.
    Press(vkReturn);
    EXPECT_EQ(Window->Lines, (std::vector<std::string>{"  Left", "  Right"}));
    EXPECT_TRUE(Window->IsOpen());
    Frames(30);
    ASSERT_TRUE(Window->Active);
    // Cancel picks the branch whose parameter is 4, one less than the 5 given to the choice
    // command. That branch has no text and is not listed among the lines.
    Press(vkEscape);
    EXPECT_EQ(Log, (std::vector<std::pair<int32_t, int32_t>>{{FrameNumber, 4}}));
}

TEST_F(ScriptMessageScenario, NumberInputStoresTheNumberWhenTheBoxCloses) {
    Start(
        {{ecShowMessage, 0, {}, "How many?"}, {ecInputNumber, 0, {2, 5}}, {kLog, 0, {7}}, {ecEnd}});
    Frames(30);
    ASSERT_TRUE(Window->Active);
    EXPECT_EQ(Window->NumberDigits, 2);
    // With two digits, Up makes 10, Right moves to the units, and two more Ups make 12. Escape
    // leaves the input open, as the empty log then shows.
    for (int key : {vkUp, vkRight, vkUp, vkUp, vkEscape}) {
        Press(key);
        Frame();
    }
    EXPECT_TRUE(Log.empty());
    Press(vkReturn);
    EXPECT_EQ(GameSystem->GetVariable(5), 12);
    EXPECT_EQ(Log, (std::vector<std::pair<int32_t, int32_t>>{{FrameNumber, 7}}));
}

} // namespace
} // namespace kivo

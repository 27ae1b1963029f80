// The world's script commands run through the real command table on the
// foreground interpreter: tables of lines with the state before and after,
// and the conditional branch over its condition kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ScripterFixture.h"
#include "data/QD_Animation.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Event.h"
#include "data/QD_Item.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_ScriptCommands2.h"
#include "game/QGD_Ship.h"
#include "game/QGD_Teleport.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "support/ExpectMessage.h"
#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

using test::kAnswer;
using test::kClose;
using test::kLog;
using test::MakeScript;
using test::TLine;

// Stands in for the field scene so a command's effect can be read back without a map load or a
// drawing step. Transfers are kept in Requests, screen, message and save calls are kept as text in
// Calls in the order they came, and the bool members steer what the commands are told.
class TTestFieldLink : public TQyrFieldSceneLink {
public:
    void RequestTransfer(int32_t mapID, int32_t x, int32_t y, int32_t direction) override {
        // Kept as a row {map, x, y, direction}, so a request can be compared whole. Making a
        // request moves nobody; the party's map changes in DoTransfer.
        Requests.push_back({mapID, x, y, direction});
    }
    void DoTransfer() override {
        ++Done;
        // Takes the map of the newest request and leaves the party's coordinates alone. Called
        // before a request was made, it adds to the count and nothing more, because back() on an
        // empty vector is undefined.
        if (!Requests.empty()) GameParty->MapID = Requests.back()[0];
    }
    void RefreshEvents() override {}
    void StartBattle() override {}
    void Inn() override {}
    void CheckGameOver() override {}
    // EraseScreen and ShowScreen set Dark, so a script that erases twice finds the screen dark the
    // second time, as it would in play.
    bool ScreenDark() const override { return Dark; }
    void EraseScreen(uint8_t transition) override {
        Calls.push_back("erase " + std::to_string(transition));
        Dark = true;
    }
    void ShowScreen(uint8_t transition) override {
        Calls.push_back("show " + std::to_string(transition));
        Dark = false;
    }
    void FadeOut(uint8_t scene, double step) override {
        // The step is cut to a whole number for the text, so a step of 3.0 reads "3" and a
        // fraction would not show in a comparison.
        Calls.push_back("fade " + std::to_string(scene) + " " + std::to_string(int(step)));
    }
    void HideMessage() override { Calls.push_back("hide"); }
    bool PrepareSaveScene() override {
        Calls.push_back("save");
        // With HasSaveScene false the save command is told that no scene could be made ready, and
        // the scene must then stay as it was.
        return HasSaveScene;
    }
    std::vector<std::vector<int32_t>> Requests;
    int32_t Done = 0;
    bool Dark = false;
    bool HasSaveScene = true;
    std::vector<std::string> Calls;
};

// Fills a small database before the shared set-up runs, then gives the tests two helpers: Run for
// the first frame of a script and WaitLeft for the frames after it. Tests that must change
// something between the start and the first frame, or that expect an exception, call Start and
// FieldFrame themselves.
class WorldCommandsTest : public test::ScripterTest {
protected:
    void SetUp() override {
        // The database must be filled before ScripterTest::SetUp, which resets the save data. The
        // cases count on that reset giving them actor 1 in the party at level 1 with 100 HP.
        DbPlayer->SetItemCount(2);
        for (int32_t id = 1; id <= 2; ++id) {
            TQyrPlayerItem& actor = *DbPlayer->ItemByID(id);
            actor.Name = "Hero" + std::to_string(id);
            // The same maximum at each level from 1 to 99 makes the HP cases independent of the
            // level: 100 is reached and 101 is not.
            for (int32_t level = 1; level <= 99; ++level)
                actor.SetParameter(prMaxHP, level, 100);
        }
        DbSystem->PartyMembers.SetEntries({1});
        DbItem->SetItemCount(2);
        // Item 1 is a weapon because the cases put it into equipment slot 0. Item 2 is not handed
        // out, so it serves as the item that is not held.
        DbItem->ItemByID(1)->Type = itWeapon;
        DbSkill->SetItemCount(1);
        DbStatus->SetItemCount(2);
        ScripterTest::SetUp();
    }
    void TearDown() override {
        // Some tests point the link at a local object or a fixture member, so it must not outlive
        // them. The map tree is made with new by the one test that needs it; deleting a null
        // pointer does nothing, so the other tests pass here too.
        FieldSceneLink = nullptr;
        delete MapTree;
        MapTree = nullptr;
        ScripterTest::TearDown();
    }

    // Runs the script on the foreground interpreter for one frame.
    void Run(TQyrEventScriptList script, int32_t eventID = 0) {
        // An eventID of 0 runs the script without a map event behind it; a test that uses
        // crThisEvent or erases its event passes a real number. Lines after a command that does
        // not wait still run in this same frame.
        GameScripter->Start(eventID, script);
        FieldFrame();
    }
    // The frames after the first until the script has logged (0: it
    // logged in its first frame): the length of the wait a command set.
    int32_t WaitLeft() {
        // The Log must have been emptied before the script started, and a log line must follow the
        // command. A wait of 3 tenths gives 18: the command runs in the first frame and the line
        // after it 18 frames later. The bound ends the loop for a script that never logs, and the
        // count of 100000 then fails the comparison.
        int32_t frames = 0;
        while (Log.empty() && frames < 100000) {
            FieldFrame();
            ++frames;
        }
        return frames;
    }
};

// ---- the conditional branch ----

struct TConditionCase {
    // One condition and its expected outcome. Params[0] is the condition kind and the rest depends
    // on it; Text matters to the question about an actor's name; Setup brings about the state
    // after the save data was reset.
    const char* Name;
    std::function<void()> Setup;
    std::vector<int32_t> Params;
    std::string Text;
    bool Holds;
};

TEST_F(WorldCommandsTest, ConditionalBranchOverEveryConditionKind) {
    // Looks the actor up when a case's Setup runs, after that case's reset, rather than keeping a
    // pointer from before the loop.
    auto actor = [] { return GamePlayer->ItemByID(1); };
    // For a switch, the last number is 0 to ask for on and 1 to ask for off. For a variable, p2
    // says whether p3 is a number or the variable to read, and p4 picks the comparison: 0 to 5 are
    // =, >=, <=, >, <, !=, and 6 is false even for equal values. Timers hold frames and are asked
    // in seconds: 659 frames meet 10 seconds (600) but fall short of 11 (660).
    const std::vector<TConditionCase> cases = {
        {"switch on", [] { GameSystem->SetSwitch(3, 1); }, {0, 3, 0}, "", true},
        {"switch on asked off", [] { GameSystem->SetSwitch(3, 1); }, {0, 3, 1}, "", false},
        {"switch off asked off", [] {}, {0, 4, 1}, "", true},
        {"switch out of range reads off", [] {}, {0, -5, 0}, "", false},
        {"variable equal", [] { GameSystem->SetVariable(1, 5); }, {1, 1, 0, 5, 0}, "", true},
        {"variable >= equal variable",
         [] {
             // With p2 at 1 the operand 2 is a variable number, so 5 is compared with the 5 in
             // variable 2. Read as a plain number it would be 5 >= 2, which holds as well.
             GameSystem->SetVariable(1, 5);
             GameSystem->SetVariable(2, 5);
         },
         {1, 1, 1, 2, 1},
         "",
         true},
        {"variable <=", [] { GameSystem->SetVariable(1, 5); }, {1, 1, 0, 4, 2}, "", false},
        {"variable >", [] { GameSystem->SetVariable(1, 5); }, {1, 1, 0, 4, 3}, "", true},
        {"variable <", [] { GameSystem->SetVariable(1, 5); }, {1, 1, 0, 4, 4}, "", false},
        {"variable !=", [] { GameSystem->SetVariable(1, 5); }, {1, 1, 0, 4, 5}, "", true},
        {"variable unknown comparison",
         [] { GameSystem->SetVariable(1, 5); },
         {1, 1, 0, 5, 6},
         "",
         false},
        {"timer 1 at least", [] { GamePartyInfo->Timer1Frames = 659; }, {2, 10, 0}, "", true},
        {"timer 1 at least, short",
         [] { GamePartyInfo->Timer1Frames = 659; },
         {2, 11, 0},
         "",
         false},
        {"timer 1 at most", [] { GamePartyInfo->Timer1Frames = 600; }, {2, 9, 1}, "", false},
        {"gold at least", [] { GamePartyInfo->Gold = 50; }, {3, 50, 0}, "", true},
        {"gold at most", [] { GamePartyInfo->Gold = 50; }, {3, 49, 1}, "", false},
        {"item held", [] { GamePartyInfo->GainItem(1, 1); }, {4, 1, 0}, "", true},
        {"item held asked not", [] { GamePartyInfo->GainItem(1, 1); }, {4, 1, 1}, "", false},
        {"item equipped counts", [actor] { actor()->SetEquipmentRaw(0, 1); }, {4, 1, 0}, "", true},
        {"item not held", [] {}, {4, 2, 1}, "", true},
        {"actor in party", [] {}, {5, 1, 0}, "", true},
        {"actor not in party", [] {}, {5, 2, 0}, "", false},
        {"actor name", [] {}, {5, 1, 1}, "Hero1", true},
        {"actor name differs", [] {}, {5, 1, 1}, "Hero", false},
        {"actor level", [] {}, {5, 1, 2, 1}, "", true},
        {"actor level short", [] {}, {5, 1, 2, 2}, "", false},
        {"actor HP", [] {}, {5, 1, 3, 100}, "", true},
        {"actor HP short", [] {}, {5, 1, 3, 101}, "", false},
        {"actor knows skill", [actor] { actor()->LearnSkill(1); }, {5, 1, 4, 1}, "", true},
        {"actor does not know skill", [] {}, {5, 1, 4, 1}, "", false},
        {"actor wears item", [actor] { actor()->SetEquipmentRaw(0, 1); }, {5, 1, 5, 1}, "", true},
        {"actor has condition",
         [actor] { actor()->SetConditionTurns(2, 3); },
         {5, 1, 6, 2},
         "",
         true},
        {"actor lacks condition", [] {}, {5, 1, 6, 2}, "", false},
        {"actor unknown question", [] {}, {5, 1, 7}, "", false},
        {"party faces left", [] { GameParty->Facing = drLeft; }, {6, crParty, 3}, "", true},
        {"party does not face right",
         [] { GameParty->Facing = drLeft; },
         {6, crParty, 1},
         "",
         false},
        {"facing 4 is no direction", [] { GameParty->Facing = drUp; }, {6, crParty, 4}, "", false},
        {"rides the ship", [] { GameParty->Vehicle = 2; }, {7, 1}, "", true},
        {"does not ride the boat", [] { GameParty->Vehicle = 2; }, {7, 0}, "", false},
        {"rides the airship", [] { GameParty->Vehicle = 3; }, {7, 2}, "", true},
        // The party's vehicle kind is p1 + 1 for any p1: -1 asks for on foot.
        {"on foot asked by -1", [] {}, {7, -1}, "", true},
        {"aboard asked by -1", [] { GameParty->Vehicle = 1; }, {7, -1}, "", false},
        {"the largest p1 names no kind", [] {}, {7, 2147483647}, "", false},
        {"not started by key", [] {}, {8}, "", false},
        {"music never looped", [] {}, {9}, "", false},
        {"timer 2 at least", [] { GamePartyInfo->Timer2Frames = 120; }, {10, 2, 0}, "", true},
        {"timer 2 at least, short",
         [] { GamePartyInfo->Timer2Frames = 120; },
         {10, 3, 0},
         "",
         false},
        {"unknown kind", [] {}, {11, 0, 0}, "", false},
    };
    for (const TConditionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops what the case before left behind: without it the skill learned in one case would
        // still be known in the case that asks for its absence. The Log belongs to the fixture and
        // not to the save data, so it is emptied separately.
        Data->ResetAll();
        Log.clear();
        c.Setup();
        Run(MakeScript({{ecConditionalBranch, 0, c.Params, c.Text},
                        {kLog, 1, {1}},
                        {ecElseBranch, 0},
                        {kLog, 1, {2}},
                        {kClose, 0},
                        {kLog, 0, {3}},
                        {ecEnd}}));
        // The 3 after the group must be logged in both outcomes. A list such as {1, 2, 3} would
        // mean that the else was entered after the then, and a missing 3 that the closing line was
        // not found.
        EXPECT_EQ(Logged(), (std::vector<int32_t>{c.Holds ? 1 : 2, 3}));
    }
}

TEST_F(WorldCommandsTest, ConditionalBranchReadsTheStartKeyAndRaisesForAMissingActor) {
    GameScripter->Start(
        0, MakeScript({{ecConditionalBranch, 0, {8}}, {kLog, 1, {1}}, {kClose, 0}, {ecEnd}}));
    // The flag sits in the script's top frame, which exists once Start has run, so it has to be
    // set between Start and the first FieldFrame. This is why Run is not used here.
    GameScripter->TopFrame().StartedByKey = 1;
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));

    // The database has two actors, so asking about actor 9 raises an exception instead of counting
    // as a condition that fails.
    GameScripter->Start(0, MakeScript({{ecConditionalBranch, 0, {5, 9, 0}}, {kClose, 0}, {ecEnd}}));
    EXPECT_THROW(FieldFrame(), Exception);
}

TEST_F(WorldCommandsTest, ConditionalBranchesNestAndTheElseIsSkippedAfterTheThen) {
    // Switch 1 is on and switch 2 off: the outer condition enters its then, the inner one its
    // else, which logs 2. The outer else then has to be passed over, which leaves 4. The indent is
    // what ties an else line to its own condition.
    GameSystem->SetSwitch(1, 1);
    Run(MakeScript({{ecConditionalBranch, 0, {0, 1, 0}},
                    {ecConditionalBranch, 1, {0, 2, 0}},
                    {kLog, 2, {1}},
                    {ecElseBranch, 1},
                    {kLog, 2, {2}},
                    {kClose, 1},
                    {ecElseBranch, 0},
                    {kLog, 1, {3}},
                    {kClose, 0},
                    {kLog, 0, {4}},
                    {ecEnd}}));
    EXPECT_EQ(Logged(), (std::vector<int32_t>{2, 4}));
}

TEST_F(WorldCommandsTest, ResultBranchesMatchTheirOutcome) {
    struct TCase {
        // Answer is the byte left at the group's indent, Codes are the branch lines in order, and
        // Taken is the position of the branch expected to run, or -1 when no branch fits.
        int32_t Answer;
        std::vector<int32_t> Codes;
        int32_t Taken;
    };
    // The byte is matched against the branch's place in its group: 0 takes the first, 1 the
    // second, 2 the third. An answer of 3 fits none of the battle branches, so the whole group is
    // skipped.
    const std::vector<TCase> cases = {
        {0, {ecVictoryBranch, ecEscapeBranch, ecDefeatBranch}, 0},
        {1, {ecVictoryBranch, ecEscapeBranch, ecDefeatBranch}, 1},
        {2, {ecVictoryBranch, ecEscapeBranch, ecDefeatBranch}, 2},
        {3, {ecVictoryBranch, ecEscapeBranch, ecDefeatBranch}, -1},
        {0, {ecShopTradedBranch, ecShopNoTradeBranch}, 0},
        {1, {ecShopTradedBranch, ecShopNoTradeBranch}, 1},
        {0, {ecInnStayBranch, ecInnDeclineBranch}, 0},
        {1, {ecInnStayBranch, ecInnDeclineBranch}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Codes[0] + c.Answer);
        Log.clear();
        // kAnswer writes the byte at indent 0, the indent of the branch lines that follow, in
        // place of a real battle, shop or inn. The body of branch i logs i, so the logged number
        // names the branch that ran.
        std::vector<TLine> lines = {{kAnswer, 0, {c.Answer}}};
        for (size_t i = 0; i < c.Codes.size(); ++i) {
            lines.push_back({c.Codes[i]});
            lines.push_back({kLog, 1, {static_cast<int32_t>(i)}});
        }
        lines.push_back({kClose});
        lines.push_back({ecEnd});
        Run(MakeScript(lines));
        EXPECT_EQ(Logged(), c.Taken < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.Taken});
    }
}

// ---- screen ----

struct TCommandCase {
    // One command line with its expected effect. Check runs after the script's first frame, before
    // a wait has passed. Wait is compared in the tables that put a log line after the command and
    // call WaitLeft; the tables without one leave it unchecked.
    const char* Name;
    TLine Line;
    // Frames of the wait the command leaves (0: none).
    int32_t Wait;
    std::function<void()> Check;
};

TEST_F(WorldCommandsTest, ScreenCommands) {
    // The checks fetch the picture by number at the time they run, so they see the state after the
    // reset and the command of their own case.
    auto picture = [](int32_t n) { return GamePicture->ItemByNumber(n); };
    // Durations are given in tenths of a second, six frames each: 5 gives 30 frames, 3 gives 18
    // and 2 gives 12. A wait over a duration of zero still takes one frame. A flash that repeats
    // and a shake in the long mode do not hold the script, even with the wait flag set.
    const std::vector<TCommandCase> cases = {
        {"tint with wait",
         {ecTintScreen, 0, {10, 20, 30, 40, 5, 1}},
         30,
         [] {
             EXPECT_EQ(GameScreen->TintTarget, (std::array<int32_t, 4>{10, 20, 30, 40}));
             // Still the full 30 after the frame, because FieldFrame runs the interpreters and
             // does not advance the screen's own effects.
             EXPECT_EQ(GameScreen->TintFrames, 30);
         }},
        {"tint in no time waits a frame",
         {ecTintScreen, 0, {0, 0, 0, 0, 0, 1}},
         1,
         [] { EXPECT_EQ(GameScreen->TintRed(), 0); }},
        {"tint without wait", {ecTintScreen, 0, {50, 50, 50, 50, 2, 0}}, 0, [] {}},
        {"flash once with wait",
         {ecFlashScreen, 0, {31, 0, 5, 20, 3, 1}},
         18,
         [] {
             EXPECT_EQ(GameScreen->FlashRed, 31);
             EXPECT_EQ(GameScreen->FlashBlue, 5);
             // The line ends before the mode parameter, and the missing value works as mode 0, the
             // single flash.
             EXPECT_EQ(GameScreen->FlashMode, 0);
         }},
        {"flash repeating does not wait",
         {ecFlashScreen, 0, {31, 0, 0, 20, 3, 1, 1}},
         0,
         [] { EXPECT_EQ(GameScreen->FlashMode, TQyrgScreen::FlashRepeat); }},
        {"flash stop",
         {ecFlashScreen, 0, {0, 0, 0, 0, 0, 0, 2}},
         0,
         [] { EXPECT_EQ(GameScreen->FlashMode, TQyrgScreen::FlashStopped); }},
        {"flash unknown mode",
         {ecFlashScreen, 0, {31, 0, 0, 20, 3, 1, 3}},
         0,
         [] { EXPECT_EQ(GameScreen->FlashRed, 0); }},
        {"shake with wait",
         {ecShakeScreen, 0, {5, 6, 2, 1}},
         12,
         [] {
             EXPECT_EQ(GameScreen->ShakeStrength, 5);
             EXPECT_EQ(GameScreen->ShakeSpeed, 6);
         }},
        {"shake long",
         {ecShakeScreen, 0, {5, 6, 2, 1, 1}},
         0,
         [] { EXPECT_EQ(GameScreen->ShakeMode, 1); }},
        {"shake stop",
         {ecShakeScreen, 0, {5, 6, 2, 1, 2}},
         0,
         [] { EXPECT_EQ(GameScreen->ShakeFrames, 0); }},
        {"weather",
         {ecWeatherEffect, 0, {2, 1}},
         0,
         [] {
             EXPECT_EQ(GameScreen->WeatherKind, wkSnow);
             EXPECT_EQ(GameScreen->WeatherStrength, 1);
         }},
        {"show picture, bottom transparency as the top",
         {ecShowPicture, 0, {3, 0, 100, 80, 1, 150, 20, 1, 90, 80, 70, 60, 1, 5}, "Pic"},
         0,
         [picture] {
             EXPECT_EQ(picture(3)->Name, "Pic");
             EXPECT_EQ(picture(3)->X, 100);
             EXPECT_EQ(picture(3)->Y, 80);
             EXPECT_EQ(picture(3)->FixedToMap, 1);
             EXPECT_EQ(picture(3)->Zoom, 150);
             // These fourteen parameters hold no bottom transparency of their own, so the top's 20
             // is used for both. The next case has a p14 of 70, and there the bottom takes 70.
             EXPECT_EQ(picture(3)->BottomTransparency, 20);
             EXPECT_EQ(picture(3)->Tone, (std::array<double, 4>{90, 80, 70, 60}));
             EXPECT_EQ(picture(3)->Effect, peRotation);
         }},
        {"show picture, own bottom transparency",
         {ecShowPicture, 0, {4, 0, 1, 2, 0, 100, 20, 0, 100, 100, 100, 100, 0, 0, 70, 0}, "Pic"},
         0,
         [picture] { EXPECT_EQ(picture(4)->BottomTransparency, 70); }},
        {"show picture at variables",
         {ecShowPicture, 0, {5, 1, 1, 2, 0, 100, 0, 0, 100, 100, 100, 100, 0, 0}, "Pic"},
         0,
         [picture] {
             // With p1 at 1 the position 1, 2 names variables instead of pixels. The loop below
             // sets them to 40 and 50 ahead of the script.
             EXPECT_EQ(picture(5)->X, 40);
             EXPECT_EQ(picture(5)->Y, 50);
         }},
        {"move picture with wait",
         {ecMovePicture, 0, {6, 0, 10, 20, 0, 200, 30, 0, 50, 50, 50, 50, 0, 0, 5, 1}},
         30,
         [picture] {
             EXPECT_EQ(picture(6)->TargetX, 10);
             EXPECT_EQ(picture(6)->TargetZoom, 200);
             // The line carries one transparency, 30, and it becomes the target of the bottom as
             // well. The duration of 5 tenths is p14 and the wait flag p15.
             EXPECT_EQ(picture(6)->TargetBottom, 30);
             EXPECT_EQ(picture(6)->Frames, 30);
         }},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->ResetAll();
        Log.clear();
        // Set after the reset, which would clear them again. The case that shows a picture at
        // variables reads both.
        GameSystem->SetVariable(1, 40);
        GameSystem->SetVariable(2, 50);
        Run(MakeScript({c.Line, {kLog, 0, {9}}, {ecEnd}}));
        // Must come before WaitLeft, which runs further frames until the wait is over; the checks
        // are about the state in the command's own frame.
        c.Check();
        EXPECT_EQ(WaitLeft(), c.Wait);
    }
}

TEST_F(WorldCommandsTest, PictureNumbersOutsideTheSlotsAndMissingAnimationsRaise) {
    // The expected text holds a unit name and a number as part of the message, so it has to stay
    // as the program raises it.
    const std::string slots = "Assertion failure (QGD_Picture, line 526)";
    const std::string animation = "Event script referenced a battle animation that does not exist.";
    // Picture numbers 0, -1, 121 and 500 lie outside the slots for showing, moving or erasing
    // alike. Animation 7 was not added to the database, so showing it raises its own message.
    const std::vector<std::pair<TLine, std::string>> cases = {
        {{ecShowPicture, 0, {0, 0, 1, 2}, "Pic"}, slots},
        {{ecShowPicture, 0, {121, 0, 1, 2}, "Pic"}, slots},
        {{ecMovePicture, 0, {500, 0, 1, 2}}, slots},
        {{ecErasePicture, 0, {0}}, slots},
        {{ecErasePicture, 0, {-1}}, slots},
        {{ecShowAnimation, 0, {7, crParty, 1, 0}}, animation},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line.Code);
        Data->ResetAll();
        Log.clear();
        GameScripter->Start(0, MakeScript({line, {kLog, 0, {1}}, {ecEnd}}));
        EXPECT_TRUE(test::RaisesMessage([this] { FieldFrame(); }, message));
        // The exception leaves the frame before the next line, so nothing may be logged, and the
        // animation must not be marked as playing by the failed command.
        EXPECT_TRUE(Log.empty());
        EXPECT_EQ(GameScreen->AnimationPlaying, 0);
    }
}

TEST_F(WorldCommandsTest, ErasePictureTakesTheImageAway) {
    Run(MakeScript({{ecShowPicture, 0, {2, 0, 5, 6, 0, 100, 0, 0, 100, 100, 100, 100, 0, 0}, "Pic"},
                    {ecErasePicture, 0, {2}},
                    {ecEnd}}));
    // The picture's slot remains and can still be looked up after the erase; an empty name is what
    // tells that it holds no image.
    EXPECT_EQ(GamePicture->ItemByNumber(2)->Name, "");
}

TEST_F(WorldCommandsTest, PanCommands) {
    // The first parameter picks the action: 0 stops the view from following the party, 1 lets it
    // follow again, and 2 pans by a direction, a distance and a speed, with the last parameter as
    // the wait flag.
    Run(MakeScript({{ecPanScreen, 0, {0}}, {ecEnd}}));
    EXPECT_EQ(GameParty->PanFollow, 0);
    Run(MakeScript({{ecPanScreen, 0, {1}}, {ecEnd}}));
    EXPECT_EQ(GameParty->PanFollow, 1);
    Run(MakeScript({{ecPanScreen, 0, {2, 1, 2, 4, 1}}, {kLog, 0, {1}}, {ecEnd}}));
    // The target is counted from PanHomeX in units of 256 per step, so direction 1 with a distance
    // of 2 ends 512 units below home.
    EXPECT_EQ(GameParty->PanTargetX, TQyrgParty::PanHomeX - 2 * 256);
    // The expected wait is taken from the party itself and not written as a number, and it is read
    // before WaitLeft runs further frames. The check for more than zero keeps a pan that never
    // began from passing as a wait of zero.
    const int32_t panFrames = GameParty->GetPanFrames();
    EXPECT_GT(panFrames, 0);
    EXPECT_EQ(WaitLeft(), panFrames);
}

// ---- movement, waits and keys ----

TEST_F(WorldCommandsTest, MovementAndWaitCommands) {
    // The transparency command works the opposite way to the field it sets: 0 hides the party and
    // 1 shows it. The wait for all moves ends in its own frame because the map link reports no
    // forced move running, so its flag is back at 0 when the check looks. A wait of 0 tenths still
    // lasts one frame.
    const std::vector<TCommandCase> cases = {
        {"hide the party",
         {ecSetHeroTransparency, 0, {0}},
         0,
         [] { EXPECT_EQ(GameParty->Hidden, 1); }},
        {"show the party",
         {ecSetHeroTransparency, 0, {1}},
         0,
         [] { EXPECT_EQ(GameParty->Hidden, 0); }},
        {"flash the party with wait",
         {ecFlashCharacter, 0, {crParty, 31, 0, 0, 20, 2, 1}},
         12,
         [] {
             EXPECT_EQ(GameParty->FlashRed, 31);
             EXPECT_EQ(GameParty->FlashFrames, 12);
         }},
        {"move route",
         {ecSetMoveRoute, 0, {crParty, 5, 1, 0, mvRight, mvDown}},
         0,
         [] {
             EXPECT_EQ(GameParty->ForcedActive, 1);
             // Guards the next line against a null route. Inside the lambda it returns from the
             // check alone, so the loop goes on to the wait and the following cases.
             ASSERT_TRUE(GameParty->ForcedRoute);
             EXPECT_EQ(GameParty->ForcedRoute->Repeating, 1);
         }},
        {"a route for the ship the party rides moves the party",
         {ecSetMoveRoute, 0, {crShip2, 5, 0, 0, mvRight}},
         0,
         [] {
             // The party is aboard vehicle 2 in this table, so a route addressed to that ship
             // lands on the party, and the ship itself must stay without one.
             EXPECT_EQ(GameParty->ForcedActive, 1);
             EXPECT_EQ(GameShip2->ForcedActive, 0);
         }},
        {"wait for all moves",
         {ecWaitForAllMoves, 0, {}},
         0,
         [] { EXPECT_EQ(GameScripter->WaitAllMoves, 0); }},
        {"wait tenths", {ecWait, 0, {3}}, 18, [] {}},
        {"wait zero waits a frame", {ecWait, 0, {0}}, 1, [] {}},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->ResetAll();
        Log.clear();
        // Set after the reset and for each case, though the ship's route is the case that depends
        // on it.
        GameParty->Vehicle = 2;
        Run(MakeScript({c.Line, {kLog, 0, {9}}, {ecEnd}}));
        c.Check();
        EXPECT_EQ(WaitLeft(), c.Wait);
    }
}

TEST_F(WorldCommandsTest, AWaitForAKeyIgnoresThePressOfItsOwnFrame) {
    // The press is set before the script starts, so it falls into the frame that runs the wait
    // command. The two frames that follow set no new key and must not count the old press either;
    // the wait ends with the second call of Keys.
    Keys(ButtonBit(ibDecide));
    Run(MakeScript({{ecWait, 0, {0, 1}}, {kLog, 0, {1}}, {ecEnd}}));
    EXPECT_EQ(GameScripter->WaitAnyKey, 1);
    FieldFrame();
    FieldFrame();
    EXPECT_TRUE(Logged().empty());
    Keys(ButtonBit(ibDecide));
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

TEST_F(WorldCommandsTest, StopAllMovesCancelsEveryForcedRoute) {
    // Both commands run in the same frame: the route is set and then taken away, so it is gone
    // before the party could take a step.
    Run(MakeScript(
        {{ecSetMoveRoute, 0, {crParty, 5, 1, 0, mvRight}}, {ecStopAllMoves, 0, {}}, {ecEnd}}));
    EXPECT_EQ(GameParty->ForcedActive, 0);
}

TEST_F(WorldCommandsTest, KeyInputLayouts) {
    // Ten parameters, the four single directions set: one group, and shift.
    Run(MakeScript({{ecKeyInput, 0, {5, 1, 0, 0, 0, 1, 1, 1, 1, 1}}, {kLog, 0, {1}}, {ecEnd}}));
    // The four single directions combine into the one group flag, and KeyDown stays 0. The left
    // key then writes 2 into variable 5 and lets the script go on in the same frame.
    EXPECT_EQ(GameScripter->KeyDirections, 1);
    EXPECT_EQ(GameScripter->KeyDown, 0);
    EXPECT_EQ(GameScripter->KeyShift, 1);
    EXPECT_TRUE(Logged().empty());
    Keys(ButtonBit(ibLeft));
    FieldFrame();
    EXPECT_EQ(GameSystem->GetVariable(5), 2);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));

    // More than ten: digits, operators, the time into variable 7.
    Keys(0);
    // In this longer layout p2 no longer asks for the directions, so KeyDirections stays 0
    // although p2 is 1. Digits and operators are p5 and p6, the time's variable is p7 and its
    // switch p8.
    Run(MakeScript({{ecKeyInput, 0, {6, 1, 1, 0, 0, 1, 1, 7, 1, 0, 0, 0, 0, 0}}, {ecEnd}}));
    EXPECT_EQ(GameScripter->KeyDigits, 1);
    EXPECT_EQ(GameScripter->KeyOperators, 1);
    EXPECT_EQ(GameScripter->KeyDirections, 0);
    // Twelve frames without a key make two tenths of a second at six frames each. The frame of the
    // key press does not fill a third, so variable 7 gets 2. The digit 3 is stored as 13, ten
    // above its value.
    for (int32_t i = 0; i < 12; ++i)
        FieldFrame();
    Keys(ButtonBit(static_cast<TInputButton>(ibDigit0 + 3)));
    FieldFrame();
    EXPECT_EQ(GameSystem->GetVariable(6), 13);
    EXPECT_EQ(GameSystem->GetVariable(7), 2);

    // No wait: the keys held now.
    Keys(ButtonBit(ibDecide));
    // Counted before the run so that the check sees the refresh made by this command alone.
    // Without the wait flag the held decide key is read at once, giving 5, and the event pages are
    // refreshed once for the changed variable.
    const int32_t refreshes = Map.Refreshes;
    Run(MakeScript({{ecKeyInput, 0, {8, 0, 1, 1, 1}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->GetVariable(8), 5);
    EXPECT_EQ(Map.Refreshes, refreshes + 1);
}

// ---- music and sounds ----

TEST_F(WorldCommandsTest, MusicCommands) {
    // The scripts of this test build on one another with no reset between them: the song memorized
    // here is the one played again after another has been started and faded out.
    Run(MakeScript({{ecPlayBGM, 0, {2000, 80, 90, 40}, "Song"}, {ecMemorizeBGM}, {ecEnd}}));
    EXPECT_EQ(GameSystem->CurrentMusic.FileName, "Song");
    EXPECT_EQ(GameSystem->CurrentMusic.Volume, 80);
    EXPECT_EQ(GameSystem->CurrentMusic.Tempo, 90);
    EXPECT_EQ(GameSystem->CurrentMusic.Balance, 40);
    EXPECT_EQ(GameSystem->MemorizedMusic.FileName, "Song");
    // Memorizing keeps the fade-in of 2000 with the song. It is dropped later, when the memorized
    // song is played.
    EXPECT_EQ(GameSystem->MemorizedMusic.FadeIn, 2000);

    Run(MakeScript(
        {{ecPlayBGM, 0, {0, 100, 100, 50}, "Other"}, {ecFadeOutBGM, 0, {500}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->MusicStopped, 1);
    Run(MakeScript({{ecPlayMemorizedBGM}, {ecEnd}}));
    EXPECT_EQ(GameSystem->CurrentMusic.FileName, "Song");
    // Playing the memorized song sets the fade-in to 0 both in the current music and in the memory
    // itself, so a second call would start without a fade too. It also takes back the stopped mark
    // left by the fade-out.
    EXPECT_EQ(GameSystem->CurrentMusic.FadeIn, 0);
    EXPECT_EQ(GameSystem->MemorizedMusic.FadeIn, 0);
    EXPECT_EQ(GameSystem->MusicStopped, 0);

    // Sounds, the silence of every sound, and a movie without a screen to
    // play on: the music goes on.
    Run(MakeScript({{ecPlaySE, 0, {100, 100, 50}, "Beep"},
                    {ecPlaySE, 0, {}, "(OFF)"},
                    {ecPlayMovie, 0, {0, 0, 0, 320, 240}, "Missing"},
                    {kLog, 0, {1}},
                    {ecEnd}}));
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    EXPECT_EQ(GameSystem->CurrentMusic.FileName, "Song");
}

// The movie command on a real screen: a movie of the game plays and the
// script goes on; one found nowhere fails as a missing file does (its bare
// name is not opened, not even when the working folder holds a movie of
// that name), and so does a file that is no movie.
TEST_F(WorldCommandsTest, AMovieFoundNowhereFailsLikeAMissingFile) {
    TForm form;
    // Declared before the restore object below, so it is destroyed after it: locals go in reverse
    // order, and GameDraw is back to null before the object it points at is gone.
    TNimbraDraw draw{&form, Platform.Services};
    draw.SetScreenMode(smWindow);
    draw.Initialize();
    const std::string movie = test::ColourMovie("colours.avi", test::TMovieKind::Avi);
    std::filesystem::copy_file(movie, Folder.File("Movie/Clip.avi"));
    // A real movie under the bare name, without an extension, lies in what becomes the working
    // folder. If the command fell back to opening the name as it stands, this file would play and
    // the missing case would fail.
    std::filesystem::copy_file(movie, Folder.File("Missing"));
    // Has the right place and extension but no movie inside, so the search finds it and the
    // failure comes from opening it. This keeps the two error messages apart.
    Folder.Write("Movie/Junk.avi", std::string(5000, 'j'));
    // Puts back the working folder, the drawing object and the environment variable, also when the
    // test leaves early. It must be created before these are changed, because its members record
    // the old state as they are initialised.
    struct TRestore {
        std::filesystem::path Cwd = std::filesystem::current_path();
        bool HadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
        // Copied into a string because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        std::string Config = HadConfig ? std::getenv("XDG_CONFIG_HOME") : "";
        ~TRestore() {
            std::filesystem::current_path(Cwd);
            GameDraw = nullptr;
            // An unset variable and an empty one are not the same, so a variable that did not
            // exist before is removed and not set to an empty text.
            if (HadConfig)
                setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
        }
    } restore;
    std::filesystem::current_path(Folder.Path());
    GameDraw = &draw;
    // A settings store of the test's own, which registers no package: the
    // failure concerns the movie's file, or the files looked for.
    setenv("XDG_CONFIG_HOME", Folder.File("config").c_str(), 1);
    // Raised is the expected message, with "<no error>" for the movie that plays, and Concerned
    // the file the failure is about. For a movie not found, that is the pattern with both
    // extensions that were looked for.
    const struct {
        const char* Name;
        std::string Raised, Concerned;
    } cases[] = {
        {"Clip", "<no error>", ""},
        {"Missing", "DirectShow Error\r(VFW_E_NOT_FOUND)",
         Folder.Path() + "Movie/Missing.{avi,mpg}"},
        {"Junk", "DirectShow Error\r(VFW_E_INVALID_FILE_FORMAT)", Folder.Path() + "Movie/Junk.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        // Counted anew per case, because the recorder keeps its total over the loop. A movie that
        // plays must add at least one present, and one that fails must add none.
        const int presents = Platform.Display.Recorder.PresentCount;
        GameScripter->Start(
            0,
            MakeScript({{ecPlayMovie, 0, {0, 0, 0, 160, 120}, c.Name}, {kLog, 0, {1}}, {ecEnd}}));
        EXPECT_TRUE(test::RaisesMessage([this] { FieldFrame(); }, c.Raised, c.Concerned));
        const bool played = c.Raised == "<no error>";
        EXPECT_EQ(Logged(), played ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        EXPECT_EQ(Platform.Display.Recorder.PresentCount > presents, played);
        // The flag has to be down after a failure as well as after a full play, or the screen
        // would be taken for busy later.
        EXPECT_FALSE(draw.MoviePlaying);
    }
}

// ---- actors, vehicles and system settings ----

TEST_F(WorldCommandsTest, AppearanceAndSystemSettings) {
    // The first parameter names the slot to change. Music slot 6 is the game-over music and slot 7
    // does not reach the title music; sound slot 11 is the item-use sound and slot 12 changes
    // nothing. Transitions 99 and -1 are refused and leave the former choice in place.
    const std::vector<TCommandCase> cases = {
        {"actor name",
         {ecChangeActorName, 0, {1}, "Aria"},
         0,
         [] { EXPECT_EQ(GamePlayer->ItemByID(1)->GetName(), "Aria"); }},
        {"actor title",
         {ecChangeActorTitle, 0, {2}, "Knight"},
         0,
         [] { EXPECT_EQ(GamePlayer->ItemByID(2)->GetTitle(), "Knight"); }},
        {"battle music",
         {ecChangeSystemBGM, 0, {0, 10, 90, 80, 30}, "Fight"},
         0,
         [] {
             EXPECT_EQ(GameSystem->BattleMusic().FileName, "Fight");
             EXPECT_EQ(GameSystem->BattleMusic().Volume, 90);
         }},
        {"game-over music",
         {ecChangeSystemBGM, 0, {6}, "End"},
         0,
         [] { EXPECT_EQ(GameSystem->GameOverMusic().FileName, "End"); }},
        {"no title music",
         {ecChangeSystemBGM, 0, {7}, "Title"},
         0,
         [] { EXPECT_NE(GameSystem->TitleMusic().FileName, "Title"); }},
        {"cursor sound",
         {ecChangeSystemSE, 0, {0, 70, 100, 50}, "Tick"},
         0,
         [] { EXPECT_EQ(GameSystem->CursorSound().FileName, "Tick"); }},
        {"item-use sound",
         {ecChangeSystemSE, 0, {11}, "Use"},
         0,
         [] { EXPECT_EQ(GameSystem->ItemUseSound().FileName, "Use"); }},
        {"sound slot 12 does nothing", {ecChangeSystemSE, 0, {12}, "None"}, 0, [] {}},
        {"teleport erase transition",
         {ecChangeScreenTransition, 0, {0, 7}},
         0,
         [] { EXPECT_EQ(GameSystem->TeleportEraseTransition(), 7); }},
        {"battle-end show transition",
         {ecChangeScreenTransition, 0, {5, 20}},
         0,
         [] { EXPECT_EQ(GameSystem->BattleEndShowTransition(), 20); }},
        {"unknown transition does nothing",
         {ecChangeScreenTransition, 0, {1, 99}},
         0,
         [] { EXPECT_NE(GameSystem->TeleportShowTransition(), 99); }},
        {"negative transition does nothing",
         {ecChangeScreenTransition, 0, {1, -1}},
         0,
         [] { EXPECT_EQ(GameSystem->TransitionOverrides[1], TQyrgSystem::DatabaseTransition); }},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->ResetAll();
        Run(MakeScript({c.Line, {ecEnd}}));
        c.Check();
    }
    // 255 gives the choice back to the database.
    DbSystem->Transitions[3] = 12;
    // While the override of 7 stands, it hides the database's 12. Giving 255 clears the override,
    // and the getter then answers 12 again, so the database value was not overwritten.
    Run(MakeScript({{ecChangeScreenTransition, 0, {3, 7}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->BattleStartShowTransition(), 7);
    Run(MakeScript({{ecChangeScreenTransition, 0, {3, 255}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->TransitionOverrides[3], TQyrgSystem::DatabaseTransition);
    EXPECT_EQ(GameSystem->BattleStartShowTransition(), 12);
}

// ---- map changes, targets and permissions ----

TEST_F(WorldCommandsTest, MapChangesTargetsAndPermissions) {
    // The permission commands look at the low byte of the parameter: 256 has a low byte of 0 and
    // therefore forbids saving, although the number itself is not zero.
    const std::vector<TCommandCase> cases = {
        {"encounter steps",
         {ecChangeEncounterRate, 0, {25}},
         0,
         [] { EXPECT_EQ(GameMap->EncounterStepsOverride, 25); }},
        {"tile substitution",
         {ecChangeTile, 0, {1, 5, 7}},
         0,
         [] { EXPECT_EQ(GameMap->UpperSubst[5], 7); }},
        {"teleport target",
         {ecSetTeleportTarget, 0, {0, 4, 5, 6, 1, 9}},
         0,
         [] {
             // Targets are found by their map number, here 4. The leading 0 in the line asks for
             // adding; the position, the switch flag and the switch number follow the map.
             const TQyrgTeleportItem& target = *GameTeleport->ItemByID(4);
             EXPECT_EQ(target.X, 5);
             EXPECT_EQ(target.Y, 6);
             EXPECT_EQ(target.SwitchOn, 1);
             EXPECT_EQ(target.SwitchID, 9);
         }},
        {"escape target",
         {ecSetEscapeTarget, 0, {3, 1, 2, 1, 7}},
         0,
         [] {
             // There is one escape position, so its line has no add or remove number in front and
             // starts with the map.
             const TQyrgTeleportItem& escape = GameTeleport->EscapePosition();
             EXPECT_EQ(escape.MapID, 3);
             EXPECT_EQ(escape.X, 1);
             EXPECT_EQ(escape.Y, 2);
             EXPECT_EQ(escape.SwitchID, 7);
         }},
        {"no teleport",
         {ecEnableTeleport, 0, {0}},
         0,
         [] { EXPECT_EQ(GameSystem->CanTeleport, 0); }},
        {"no escape", {ecEnableEscape, 0, {0}}, 0, [] { EXPECT_EQ(GameSystem->CanEscape, 0); }},
        {"no save, low byte",
         {ecEnableSave, 0, {256}},
         0,
         [] { EXPECT_EQ(GameSystem->CanSave, 0); }},
        {"menu allowed",
         {ecEnableMainMenu, 0, {1}},
         0,
         [] { EXPECT_EQ(GameSystem->CanOpenMenu, 1); }},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Data->ResetAll();
        Run(MakeScript({c.Line, {ecEnd}}));
        c.Check();
    }
    Run(MakeScript({{ecSetTeleportTarget, 0, {1, 4}}, {ecEnd}}));
    EXPECT_EQ(GameTeleport->FindItem(4), nullptr);
}

// ---- transfers and positions ----

TEST_F(WorldCommandsTest, TransfersFromTheForegroundHappenAtOnceAndFromAParallelScriptAreAsked) {
    TTestFieldLink field;
    FieldSceneLink = &field;
    // Ownership passes to the global pointer; TearDown deletes the tree and sets the pointer to
    // null.
    MapTree = new TQyrMapTree();
    MapTree->FindOrAddItem(2);
    // Event 5 must be known to the map link, or the check that it was not turned back would pass
    // without an event that could have been turned.
    Map.Add(5);
    GameParty->MapID = 1;

    // The frames no longer belong to the old map's event: its end does not
    // turn event 5 back.
    Run(MakeScript({{ecTransferPlayer, 0, {2, 3, 4, 1}}, {kLog, 0, {1}}, {ecEnd}}), 5);
    EXPECT_EQ(field.Requests, (std::vector<std::vector<int32_t>>{{2, 3, 4, 1}}));
    // On the foreground one command both asks for the transfer and carries it out, and the script
    // then goes on in the same frame to log 1.
    EXPECT_EQ(field.Done, 1);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    EXPECT_EQ(Map.Events[0]->FacingUpdates, 0);

    // From a parallel script: only the request, and the script stops there.
    auto parallel =
        Parallel(0, MakeScript({{ecRecallLocation, 0, {1, 2, 3}}, {kLog, 0, {2}}, {ecEnd}}));
    // Set after the parallel script was started but before its first Update. The request below
    // shows 2, 8, 9, so the command reads the variables when it runs and not at the start.
    GameSystem->SetVariable(1, 2);
    GameSystem->SetVariable(2, 8);
    GameSystem->SetVariable(3, 9);
    parallel->Update();
    EXPECT_EQ(field.Requests.back(), (std::vector<int32_t>{2, 8, 9, 0}));
    // The count still stands at 1 from the foreground's transfer, and the 2 after the command is
    // not logged.
    EXPECT_EQ(field.Done, 1);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));

    // Map 0, a map the tree does not hold and an area are handed on as well:
    // the field scene fails on them.
    MapTree->FindOrAddItem(3)->NodeKind = TQyrMapTreeItem::AreaKind;
    // Map 0 for the recall case below; variables 2 and 3 keep 8 and 9 from the parallel script's
    // part, which gives the request {0, 8, 9, 0}.
    GameSystem->SetVariable(1, 0);
    // Lines without a direction hand on 0. Map 7 is not in the tree and node 3 is an area, and the
    // requests still carry these numbers unchanged.
    const std::vector<std::pair<TLine, std::vector<int32_t>>> cases = {
        {{ecTransferPlayer, 0, {0, 3, 4}}, {0, 3, 4, 0}},
        {{ecTransferPlayer, 0, {7, 3, 4, 2}}, {7, 3, 4, 2}},
        {{ecTransferPlayer, 0, {3, 3, 4}}, {3, 3, 4, 0}},
        {{ecRecallLocation, 0, {1, 2, 3}}, {0, 8, 9, 0}},
    };
    for (const auto& [line, request] : cases) {
        // Compared as a difference because the link counts over the whole test, including the
        // transfer at its start.
        const int32_t done = field.Done;
        Run(MakeScript({line, {ecEnd}}));
        EXPECT_EQ(field.Requests.back(), request);
        EXPECT_EQ(field.Done, done + 1);
    }
}

TEST_F(WorldCommandsTest, MemorizeLocationAndTileQueries) {
    GameParty->MapID = 3;
    GameParty->X = 4;
    GameParty->Y = 5;
    // The three numbers name the variables for the map, X and Y, in this order. The event query
    // looks at tile 0, 0 of a map without run-time events and answers 0 for no event.
    Run(MakeScript({{ecMemorizeLocation, 0, {1, 2, 3}}, {ecGetEventID, 0, {0, 0, 0, 4}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->GetVariable(1), 3);
    EXPECT_EQ(GameSystem->GetVariable(2), 4);
    EXPECT_EQ(GameSystem->GetVariable(3), 5);
    EXPECT_EQ(GameSystem->GetVariable(4), 0);
}

TEST_F(WorldCommandsTest, VehicleLocation) {
    EnterMap(1);
    // Vehicle 0 of the script is GameShip1. The second number, 0, means that map, X and Y are
    // plain numbers, and the last one, 2, comes out as drRight.
    Run(MakeScript({{ecSetVehicleLocation, 0, {0, 0, 3, 4, 5, 2}}, {ecEnd}}));
    EXPECT_EQ(GameShip1->MapID, 3);
    EXPECT_EQ(GameShip1->X, 4);
    EXPECT_EQ(GameShip1->Y, 5);
    EXPECT_EQ(GameShip1->MoveDir, drRight);
    // The party rides the ship: the party moves.
    GameParty->Vehicle = 2;
    // The map taken from the variable is the one the party is already on, so the command moves the
    // party by its position alone. Vehicle 1 of the script is the party's vehicle 2, one higher,
    // which makes this the ship it rides.
    GameSystem->SetVariable(1, GameParty->MapID);
    GameSystem->SetVariable(2, 7);
    GameSystem->SetVariable(3, 8);
    Run(MakeScript({{ecSetVehicleLocation, 0, {1, 1, 1, 2, 3}}, {ecEnd}}));
    EXPECT_EQ(GameParty->X, 7);
    EXPECT_EQ(GameParty->Y, 8);
    // Vehicle 2 of the script is the airship, which the party does not ride.
    Run(MakeScript({{ecSetVehicleLocation, 0, {2, 0, 4, 1, 1}}, {ecEnd}}));
    EXPECT_EQ(GameShip3->MapID, 4);
    EXPECT_EQ(GameParty->Y, 8);
}

// ---- flow ----

TEST_F(WorldCommandsTest, CallsOfCommonAndMapEvents) {
    CommonEvent(2, 0, test::MakeScript({{kLog, 0, {20}}, {ecEnd}}));
    Run(MakeScript({{ecCallEvent, 0, {0, 2}},
                    {kLog, 0, {1}},
                    {ecCallCommonEventDirect, 0, {2}},
                    {kLog, 0, {2}},
                    {ecEnd}}));
    // Each call runs the common event to its end before the caller's next line, so 20 comes before
    // 1 and again before 2. Both call commands reach the same event.
    EXPECT_EQ(Logged(), (std::vector<int32_t>{20, 1, 20, 2}));

    TQyrMap& map = EnterMap(1);
    TQyrEventItem& event = *map.Events.FindOrAddItem(5);
    event.Pages.FindOrAddItem(2)->Script.Assign(test::MakeScript({{kLog, 0, {50}}, {ecEnd}}));
    Map.Add(5);
    Log.clear();
    // For the third way of calling, where the event and the page are themselves read from
    // variables: event 5, page 2. The direct call above it reaches the same page through
    // crThisEvent, which stands for the 5 passed to Run.
    GameSystem->SetVariable(1, 5);
    GameSystem->SetVariable(2, 2);
    Run(MakeScript({{ecCallEvent, 0, {1, crThisEvent, 2}},
                    {ecCallEvent, 0, {2, 1, 2}},
                    {kLog, 0, {1}},
                    {ecEnd}}),
        5);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{50, 50, 1}));

    // A missing page raises its table's error.
    GameScripter->Start(0, MakeScript({{ecCallEvent, 0, {1, 5, 3}}, {ecEnd}}));
    // Event 5 was given a page 2 and no page 3. The call fails with an exception instead of being
    // passed over.
    EXPECT_THROW(FieldFrame(), Exception);
}

TEST_F(WorldCommandsTest, EndCommentAndReturnToTitle) {
    Run(MakeScript({{ecComment, 0, {}, "note"},
                    {ecCommentLine, 0, {}, "more"},
                    {kLog, 0, {1}},
                    {ecEndEventProcessing},
                    {kLog, 0, {2}},
                    {ecEnd}}));
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    // Ending the event processing finishes the script and not just the frame, so the 2 after it
    // cannot turn up in a later frame.
    EXPECT_FALSE(GameScripter->IsRunning());

    GameScripter->Start(0, MakeScript({{ecReturnToTitle}, {kLog, 0, {3}}, {ecEnd}}));
    // The return to the title is made by an exception that leaves the interpreter and the whole
    // frame. Code that calls FieldFrame has to let it through; the line after the command is not
    // reached.
    EXPECT_THROW(FieldFrame(), ENimbraDrawReset);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

// The commands on the run-time events of a map in play.
class WorldEventCommandsTest : public WorldCommandsTest {
protected:
    // Builds a 20 by 15 map with events 5 and 6 in three places that the commands use: the map's
    // own data, the map link and the run-time event list. They start at X equal to their number
    // and Y 2.
    void SetUp() override {
        WorldCommandsTest::SetUp();
        TQyrMap& map = EnterMap(1);
        map.Width = 20;
        map.Height = 15;
        map.LowerLayer.Resize(20, 15);
        map.UpperLayer.Resize(20, 15);
        Chips = DbChipSet->FindOrAddItem(1);
        // One terrain number for the whole tile set, so a terrain query gives 3 for a tile on the
        // map whatever chip lies there.
        Chips->Terrain.fill(3);
        GameMap->ChipSet = Chips;
        // Has to be set before the run-time events are added below, because it decides the type of
        // the items made; Live hands them out as TQyrgEventItem.
        GameMap->Events.ItemClass = &CreateCatalogItem<TQyrgEventItem>;
        for (int32_t id : {5, 6}) {
            TQyrEventItem& event = *map.Events.FindOrAddItem(id);
            event.X = id;
            event.Y = 2;
            event.Pages.FindOrAddItem(1)->Script.Assign(test::MakeScript({{ecEnd}}));
            Map.Add(id);
        }
        GameMap->Events.FindOrAddItem(5);
        GameMap->Events.FindOrAddItem(6);
    }
    // Dereferences the lookup without a check, so it is meant for events 5 and 6, which SetUp
    // creates.
    TQyrgEventItem& Live(int32_t id) { return *TQyrgEvent::ItemByID(id); }
    TQyrChipSetItem* Chips = nullptr;
};

TEST_F(WorldEventCommandsTest, EventPositionsAndQueries) {
    Run(MakeScript({{ecSetEventLocation, 0, {crThisEvent, 0, 8, 9, 2}}, {ecEnd}}), 5);
    EXPECT_EQ(Live(5).X, 8);
    EXPECT_EQ(Live(5).Y, 9);
    EXPECT_EQ(Live(5).MoveDir, drRight);

    GameSystem->SetVariable(1, 3);
    GameSystem->SetVariable(2, 4);
    Run(MakeScript({{ecSetEventLocation, 0, {6, 1, 1, 2}}, {ecEnd}}));
    EXPECT_EQ(Live(6).X, 3);
    EXPECT_EQ(Live(6).Y, 4);

    // Event 5 stands at 8, 9 and event 6 at 3, 4 before the swap. The queries run after it in the
    // same script, so the event found at 3, 4 is 5. The terrain query takes its tile from
    // variables 1 and 2, which also hold 3 and 4.
    Run(MakeScript({{ecSwapEventLocations, 0, {5, 6}},
                    {ecGetEventID, 0, {0, 3, 4, 7}},
                    {ecGetTerrainID, 0, {1, 1, 2, 8}},
                    {ecEnd}}));
    EXPECT_EQ(Live(5).X, 3);
    EXPECT_EQ(Live(6).X, 8);
    EXPECT_EQ(GameSystem->GetVariable(7), 5);
    EXPECT_EQ(GameSystem->GetVariable(8), 3);

    // A tile off the map leaves the variable.
    Run(MakeScript({{ecGetTerrainID, 0, {0, 40, 40, 8}}, {ecEnd}}));
    EXPECT_EQ(GameSystem->GetVariable(8), 3);
}

TEST_F(WorldEventCommandsTest, EraseEventMakesTheFrameEventInactiveAndGoesOn) {
    Run(MakeScript({{ecEraseEvent}, {kLog, 0, {1}}, {ecEnd}}), 6);
    // The number passed to Run decides which event is erased: 6 goes inactive and 5 is untouched.
    // The script that erased its own event is not cut off and logs its 1.
    EXPECT_EQ(Live(6).Active, 0);
    EXPECT_EQ(Live(5).Active, 1);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    // Without an event nothing is erased.
    Run(MakeScript({{ecEraseEvent}, {ecEnd}}));
    EXPECT_EQ(Live(5).Active, 1);
}

TEST_F(WorldEventCommandsTest, AnimationOnTheFrameEventAndItsWait) {
    TQyrAnimationItem& animation = *DbAnimation->FindOrAddItem(2);
    animation.Frames.FindOrAddItem(1);
    animation.Frames.FindOrAddItem(2);
    Run(MakeScript({{ecShowAnimation, 0, {2, crThisEvent, 1, 0}}, {kLog, 0, {1}}, {ecEnd}}), 5);
    EXPECT_EQ(GameScreen->AnimationPlaying, 1);
    // crThisEvent is resolved when the command runs, so the screen keeps the real number 5 as the
    // target.
    EXPECT_EQ(GameScreen->AnimationTargetID, 5);
    EXPECT_GT(animation.GetFrameCount(), 0);
    // The wait is two game frames for each frame of the animation. The check above it makes sure
    // that the count is not zero, since a wait of zero would otherwise match.
    EXPECT_EQ(WaitLeft(), 2 * animation.GetFrameCount());
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

class WorldSceneCommandsTest : public WorldCommandsTest {
protected:
    void SetUp() override {
        WorldCommandsTest::SetUp();
        // Set after the base set-up and cleared in the base TearDown, while the member Scenes
        // still exists.
        FieldSceneLink = &Scenes;
    }
    TTestFieldLink Scenes;
};

TEST_F(WorldSceneCommandsTest, EraseAndShowTheScreen) {
    // These two are what a parameter of -1 stands for: erasing then uses 4 and showing uses 6.
    GameSystem->SetTeleportEraseTransition(4);
    GameSystem->SetTeleportShowTransition(6);
    // The second erase finds the screen dark; a transition past 20 is none
    // the scenes know.
    Run(MakeScript({{ecEraseScreen, 0, {-1}},
                    {ecEraseScreen, 0, {2}},
                    {ecShowScreen, 0, {3}},
                    {ecShowScreen, 0, {-1}},
                    {ecShowScreen, 0, {21}},
                    {ecEnd}}));
    // Each of the five commands hides the message box first, even when no transition follows. The
    // second erase adds just its "hide" because the screen is already dark, and so does the show
    // with 21. The show with -1 still runs its transition 6 on a screen that is already visible.
    EXPECT_EQ(Scenes.Calls, (std::vector<std::string>{"hide", "erase 4", "hide", "hide", "show 3",
                                                      "hide", "show 6", "hide"}));
}

TEST_F(WorldSceneCommandsTest, GameOverAndTheSaveScene) {
    TQyrMusic music;
    music.FileName = "Lost";
    GameSystem->SetGameOverMusic(music);
    GameScripter->Start(0, MakeScript({{ecGameOver}, {kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(Scenes.Calls, (std::vector<std::string>{"fade 0 3"}));
    EXPECT_EQ(GameSystem->Scene, scGameOver);
    // The command also starts the game-over music, taken from the system setting changed above.
    EXPECT_EQ(GameSystem->CurrentMusic.FileName, "Lost");
    // The scene switch stops the run for the frame.
    EXPECT_TRUE(Logged().empty());

    Scenes.Calls.clear();
    // Puts the scene back by hand, as if the game-over scene had been left, so that the save
    // command starts from the field.
    GameSystem->Scene = scField;
    Run(MakeScript({{ecOpenSaveMenu}, {ecEnd}}));
    EXPECT_EQ(GameSystem->Scene, scSaveFile);
    GameSystem->Scene = scField;
    Scenes.HasSaveScene = false;
    Run(MakeScript({{ecOpenSaveMenu}, {ecEnd}}));
    // When the link cannot make the save scene ready, the command must not switch to it, or the
    // game would enter a scene that was never set up.
    EXPECT_EQ(GameSystem->Scene, scField);
}

TEST_F(WorldSceneCommandsTest, TheMenuCommandOpensTheMenuAndStopsTheFrame) {
    GameScripter->Start(0, MakeScript({{ecOpenMainMenu}, {kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(GameSystem->Scene, scMenu);
    EXPECT_TRUE(Logged().empty());
    // Back on the map the script goes on after the command.
    GameSystem->Scene = scField;
    // No new Start: the script kept its place after the menu command. The single 1 shows that it
    // goes on with the next line and does not open the menu again.
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

TEST_F(WorldSceneCommandsTest, WithoutScenesTheCommandsWait) {
    FieldSceneLink = nullptr;
    Run(MakeScript(
        {{ecEraseScreen, 0, {1}}, {ecGameOver}, {ecOpenSaveMenu}, {kLog, 0, {1}}, {ecEnd}}));
    // With no link to ask, the three commands change no scene and do not stop the run, so the log
    // line is reached in the same frame.
    EXPECT_EQ(GameSystem->Scene, scField);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

} // namespace
} // namespace kivo

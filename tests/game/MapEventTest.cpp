// The living map: run-time events with their pages, triggers and move types,
// the hero's walking, pan, encounters and terrain, the vehicles, and their
// records in the save data.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Event.h"
#include "data/QD_Ground.h"
#include "data/QD_Job.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "game/MapWorld.h"
#include "game/QGD_Event.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/ScripterFixture.h"
#include "media/MultiInput.h"
#include "platform/Geometry.h"
#include "platform/Random.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::MakeScript;

// Runs the live map frame by frame against a small hand-laid map and checks where characters
// stand, what asks to start, how the view scrolls and what the save records hold. The fixture puts
// the party at (10, 7) with the view at its home pan and feeds input through a plain object. A
// test first writes map events with Page, then creates their run-time twins with Live, sets keys
// or game state, and advances with Frames or the inherited frame calls. Both event lists and the
// game globals are shared state, so a test that loops over cases clears both lists before it
// builds the next case. The vehicle tests build on the same fixture, with terrain kinds added and
// each vehicle taken off the map.
class LiveMapTest : public test::MapWorld {
protected:
    // The base fixture has to run first, because the lines after it write through GameMap and
    // GameParty.
    void SetUp() override {
        MapWorld::SetUp();
        // Makes the event list build TQyrgEventItem objects. The cast in Live depends on it; a
        // test that needs another class replaces it before adding events.
        GameMap->Events.ItemClass = &CreateCatalogItem<TQyrgEventItem>;
        GameMap->Party = GameParty;
        GameParty->MapID = 1;
        GameParty->X = 10;
        GameParty->Y = 7;
        // Positions count 256 units to a tile, so column 10 starts at 2560; taking off the home
        // pan puts the hero at his usual place on the screen. A test that changes the layout sets
        // the scroll again in the same way.
        GameMap->SetScrollX(10 * 256 - TQyrgParty::PanHomeX);
        GameMap->SetScrollY(7 * 256 - TQyrgParty::PanHomeY);
        GameInput = &Input;
        DbGround->FindOrAddItem(1);
        // Zero steps switch random battles off, so a test that walks the hero cannot be
        // interrupted by one.
        GameMap->SetEncounterSteps(0);
    }
    void TearDown() override {
        // GameInput points at a member of the fixture, so it is cleared before that member goes
        // away.
        GameInput = nullptr;
        MapWorld::TearDown();
    }

    // A page of a map event at (x, y): the trigger, a script of one command
    // (or only its end line) and every condition off.
    TQyrEventPageItem& Page(int32_t id, int32_t page, int32_t x, int32_t y, uint8_t trigger,
                            bool script = true) {
        // Finds or adds, so a second call with the same id adds a page to the same event. The
        // position belongs to the event, not to the page: the last call's x and y win.
        TQyrEventItem& e = *Map->Events.FindOrAddItem(id);
        e.X = x;
        e.Y = y;
        TQyrEventPageItem& p = *e.Pages.FindOrAddItem(page);
        p.Trigger = trigger;
        p.Layer = clSame;
        // A script that holds only its end line counts as empty, and such a page does not start.
        // Tests about starting therefore need the default, which puts one command before the end
        // line.
        p.Script.Assign(script ? MakeScript({{10, 0, {1}}, {ecEnd}}) : MakeScript({{ecEnd}}));
        return p;
    }
    // The first call creates the run-time event from the map event of the same id and chooses its
    // page; later calls return the same object. Page must come first, since an id without a map
    // event raises the lookup error.
    TQyrgEventItem& Live(int32_t id) {
        return *static_cast<TQyrgEventItem*>(GameMap->Events.FindOrAddItem(id));
    }
    // Directions follow the number pad: 2 down, 4 left, 6 right, 8 up.
    void Hold(int32_t direction) { Input.Direction.store(direction); }
    void Press(TInputButton b) { Input.Triggered.store(ButtonBit(b)); }
    // Clears the held direction and the pressed buttons together, so neither carries over into the
    // frames that follow.
    void Release() {
        Input.Direction.store(0);
        Input.Triggered.store(0);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            Frame();
    }

    TMultiInput Input;
};

// ---- pages ----

struct TConditionCase {
    const char* Name;
    uint8_t Flag;
    // 0 is equal, 1 at least, 2 at most, 3 greater, 4 less and 5 not equal. The case with 7 shows
    // that a number outside these lets the condition hold, whatever the value.
    int32_t Comparison;
    int32_t Variable;
    // True when page 2, the one with the condition, is expected to show.
    bool Holds;
};

// Page 1 has no condition and page 2 has exactly one, so the chosen page number tells whether that
// condition held: 2 if it did, 1 if the search fell through.
TEST_F(LiveMapTest, EachConditionKindChoosesThePageOrNot) {
    const TConditionCase cases[] = {
        {"switch A on", ecSwitchA, 0, 0, true},    {"switch B off", ecSwitchB, 0, 0, false},
        {"var = 5", ecVariable, 0, 5, true},       {"var = 4", ecVariable, 0, 4, false},
        {"var >= 5", ecVariable, 1, 5, true},      {"var >= 6", ecVariable, 1, 6, false},
        {"var <= 5", ecVariable, 2, 5, true},      {"var <= 4", ecVariable, 2, 4, false},
        {"var > 4", ecVariable, 3, 4, true},       {"var > 5", ecVariable, 3, 5, false},
        {"var < 6", ecVariable, 4, 6, true},       {"var < 5", ecVariable, 4, 5, false},
        {"var != 4", ecVariable, 5, 4, true},      {"var != 5", ecVariable, 5, 5, false},
        {"comparison 7", ecVariable, 7, 99, true}, {"item held", ecItem, 0, 0, true},
        {"actor in party", ecActor, 0, 0, false},  {"timer 1 at 5 s 59", ecTimer1, 0, 0, true},
        {"timer 2 at 6 s", ecTimer2, 0, 0, false},
    };
    GameSystem->SetSwitch(1, 1);
    GameSystem->SetSwitch(2, 0);
    GameSystem->SetVariable(3, 5);
    DbItem->SetItemCount(4);
    GamePartyInfo->GainItem(4, 1);
    // A timer condition compares whole seconds at 60 frames each. 359 frames are 5 seconds and 59
    // frames, which still meets a limit of 5; 360 frames are 6 seconds and do not.
    GamePartyInfo->Timer1Frames = 359;
    GamePartyInfo->Timer2Frames = 360;
    for (const TConditionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both lists are emptied, because Live would otherwise return the previous case's event
        // with its page already chosen.
        Map->Events.Clear();
        GameMap->Events.Clear();
        Page(1, 1, 3, 3, etActionKey);
        TQyrEventCondition& cond = Page(1, 2, 3, 3, etActionKey).Condition;
        // The fields below are filled in for every case, but only the kind named by this flag is
        // looked at. That is why switch 2 being off does not spoil the case for switch 1.
        cond.Flags = c.Flag;
        cond.SwitchA = 1;
        cond.SwitchB = 2;
        cond.VariableID = 3;
        cond.VariableValue = c.Variable;
        cond.Comparison = c.Comparison;
        cond.ItemID = 4;
        // No actor has joined the party here, so the actor condition fails.
        cond.ActorID = 7;
        cond.Timer1Limit = 5;
        cond.Timer2Limit = 5;
        EXPECT_EQ(Live(1).GetPageIndex(), c.Holds ? 2 : 1);
    }
}

// A running timer re-chooses the pages each time its whole seconds drop.
TEST_F(LiveMapTest, ARunningTimerRechoosesThePagesAsItsSecondsDrop) {
    Page(1, 1, 3, 3, etActionKey);
    TQyrEventCondition& cond = Page(1, 2, 3, 3, etActionKey).Condition;
    cond.Flags = ecTimer1;
    cond.Timer1Limit = 5;
    GamePartyInfo->SetTimer(0, 6);
    GamePartyInfo->StartTimer(0, false, false);
    TQyrgEventItem& e = Live(1);
    ASSERT_EQ(e.GetPageIndex(), 1);
    // The timer starts at 6 seconds, and its first whole second lasts 60 updates. After 59 of them
    // it is still above the limit of 5; the 60th brings it to 5, and page 2 takes over without a
    // call to refresh the pages.
    for (int32_t i = 0; i < 59; ++i)
        GamePartyInfo->UpdateTimers();
    EXPECT_EQ(e.GetPageIndex(), 1);
    GamePartyInfo->UpdateTimers();
    EXPECT_EQ(GamePartyInfo->Timer1Seconds(), 5);
    EXPECT_EQ(e.GetPageIndex(), 2);
}

// Page 2 waits for switch 9, which stays off, and page 3 for switch 8. With 8 on, the search from
// the top stops at 3; with 8 off it passes 3 and 2 and ends at page 1.
TEST_F(LiveMapTest, TheHighestPageThatHoldsShowsAndAFailingOneGivesWay) {
    Page(1, 1, 4, 4, etActionKey).Direction = drLeft;
    TQyrEventPageItem& two = Page(1, 2, 4, 4, etActionKey);
    two.Condition.Flags = ecSwitchA;
    two.Condition.SwitchA = 9;
    TQyrEventPageItem& three = Page(1, 3, 4, 4, etActionKey);
    three.Condition.Flags = ecSwitchA;
    three.Condition.SwitchA = 8;
    three.Direction = drUp;
    three.CharsetName = "Three";
    GameSystem->SetSwitch(8, 1);
    TQyrgEventItem& e = Live(1);
    EXPECT_EQ(e.GetPageIndex(), 3);
    EXPECT_EQ(e.GraphicName, "Three");
    EXPECT_EQ(e.Facing, drUp);
    GameSystem->SetSwitch(8, 0);
    // The test sets the switch directly, so it also has to ask for the new choice of pages. The
    // new page brings its own direction and graphic, and page 1's empty graphic name replaces
    // "Three".
    TQyrgEvent::RefreshPages();
    EXPECT_EQ(e.GetPageIndex(), 1);
    EXPECT_EQ(e.Facing, drLeft);
    EXPECT_EQ(e.GraphicName, "");

    // No page holds: nothing is shown, nothing starts, nothing is blocked.
    Map->Events.FindItem(1)->Pages.FindItem(1)->Condition.Flags = ecSwitchB;
    // Switch 7 is off, so page 1 now fails as well and no page is left to show.
    Map->Events.FindItem(1)->Pages.FindItem(1)->Condition.SwitchB = 7;
    TQyrgEvent::RefreshPages();
    EXPECT_EQ(e.GetPageIndex(), 0);
    EXPECT_EQ(e.GetTrigger(), etNone);
    // An event without a page can be walked through; otherwise an invisible event would block its
    // tile.
    EXPECT_TRUE(e.Through);
    e.Start();
    EXPECT_FALSE(e.StartRequested());
}

// Looking up an event by id or by index raises an error when it is missing, rather than handing
// back null. Index 0 fails too, because the list is still empty.
TEST_F(LiveMapTest, AMissingEventRaisesTheLookupErrorAndAMissingPageShowsNothing) {
    EXPECT_THROW(Live(5), Exception);
    EXPECT_THROW(TQyrgEvent::ItemByID(5), Exception);
    EXPECT_THROW(TQyrgEvent::ItemByIndex(0), Exception);
}

// Pages are numbered 1..count and looked at from the count down: a gap that
// the search reaches raises the page lookup's error; one below the chosen
// page is never looked at.
TEST_F(LiveMapTest, AGapInThePageNumbersRaisesWhenTheSearchReachesIt) {
    // The search starts at the number of pages, not at the highest page number. Pages 2 and 3 make
    // a count of 2, so page 2 is asked first and page 3 is never seen. Page 2 alone makes a count
    // of 1, so the missing page 1 is asked for and raises. Pages 1 and 3 also count 2, and there
    // the missing page 2 raises.
    struct TCase {
        const char* Name;
        std::vector<int32_t> Pages;
        int32_t Failing; // the page whose condition fails, 0 none
        int32_t Shown;   // 0: the lookup raises
    } const cases[] = {
        {"page 2 alone", {2}, 0, 0},
        {"pages 2 and 3", {2, 3}, 0, 2},
        {"pages 2 and 3, page 2 failing", {2, 3}, 2, 0},
        {"pages 1 and 3", {1, 3}, 0, 0},
        {"pages 1 and 2, page 2 failing", {1, 2}, 2, 1},
    };
    // With switch 1 off, the page named by Failing, the only one given a condition, cannot hold.
    GameSystem->SetSwitch(1, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Map->Events.Clear();
        GameMap->Events.Clear();
        // A new map event holds page 1.
        Map->Events.FindOrAddItem(1)->Pages.Clear();
        for (const int32_t n : c.Pages) {
            TQyrEventCondition& cond = Page(1, n, 0, 0, etActionKey).Condition;
            cond.Flags = n == c.Failing ? ecSwitchA : 0;
            cond.SwitchA = 1;
        }
        // Guards the setup: the expected results rest on the count, which a leftover page 1 would
        // change.
        ASSERT_EQ(Map->Events.FindItem(1)->Pages.Count(), static_cast<int32_t>(c.Pages.size()));
        if (c.Shown == 0)
            EXPECT_TRUE(test::RaisesMessage(
                [this] { Live(1); }, "Event script referenced an event page that does not exist."));
        else
            EXPECT_EQ(Live(1).GetPageIndex(), c.Shown);
    }
}

// ---- starts ----

TEST_F(LiveMapTest, AnEmptyScriptNeverStartsAndAnAutoStartAsksEveryFrame) {
    // The page has a trigger but only an end line for a script, so an explicit Start leaves no
    // request.
    Page(1, 1, 2, 2, etActionKey, false);
    Live(1).Start();
    EXPECT_FALSE(Live(1).StartRequested());
    Page(2, 1, 5, 5, etAutoStart);
    TQyrgEventItem& automatic = Live(2);
    Frame();
    EXPECT_TRUE(automatic.StartRequested());
    EXPECT_TRUE(automatic.Started);
    // The request and the lock are taken back by hand, as if the script had ended. The page still
    // shows, so the next frame asks again.
    automatic.ClearStartRequest();
    automatic.ClearLock();
    Frame();
    EXPECT_TRUE(automatic.StartRequested());
}

struct TAheadCase {
    const char* Name;
    int32_t Distance;
    // Counter tiles laid in a row from the tile in front of the hero.
    int32_t Counters;
    bool Starts;
};

// The hero stands at (10, 7) and looks up. With two counters at rows 6 and 5, the event at row 4
// is reached; with four counters at rows 6 to 3, the look ahead gives up before row 2, where the
// event stands.
TEST_F(LiveMapTest, TheDecisionKeyReachesAcrossUpToThreeCounters) {
    const TAheadCase cases[] = {
        {"next tile", 1, 0, true},
        {"3 ahead over 2 counters", 3, 2, true},
        {"4 ahead over 3 counters", 4, 3, true},
        {"5 ahead over 4 counters", 5, 4, false},
        {"2 ahead without a counter", 2, 0, false},
    };
    for (const TAheadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Laid out anew for each case, so that counters from an earlier one do not remain; the
        // last case depends on having none.
        Layout(20, 15, 0);
        Map->Events.Clear();
        GameMap->Events.Clear();
        for (int32_t i = 1; i <= c.Counters; ++i)
            Upper(10, 7 - i, 5, 0x1F | PassCounter);
        Page(1, 1, 10, 7 - c.Distance, etActionKey);
        TQyrgEventItem& e = Live(1);
        GameParty->MoveDir = GameParty->Facing = drUp;
        Press(ibDecide);
        Frame();
        Release();
        EXPECT_EQ(e.StartRequested(), c.Starts);
        if (c.Starts) {
            EXPECT_TRUE(e.StartedByKey());
            // It turns to face the hero, keeping its move direction.
            EXPECT_EQ(e.Facing, drDown);
        }
    }
}

// Each of the three events stands next to the hero on a different side, so each key press tests
// one trigger alone.
TEST_F(LiveMapTest, TouchTriggersStartByWalkingOrBeingWalkedInto) {
    // Hero touch: walking into an event on the hero's layer.
    Page(1, 1, 11, 7, etHeroTouch);
    // Event touch below the hero: stepping onto it.
    Page(2, 1, 10, 8, etEventTouch).Layer = clBelow;
    // An action-key page is not started by touch.
    Page(3, 1, 9, 7, etActionKey);
    TQyrgEventItem &touch = Live(1), &below = Live(2), &key = Live(3);
    Hold(6);
    Frame();
    Release();
    // The event shares the hero's layer and blocks the step, yet the failed step is what starts
    // it. StartedByKey stays false, since no decision key was pressed.
    EXPECT_EQ(GameParty->X, 10);
    EXPECT_TRUE(touch.StartRequested());
    EXPECT_FALSE(touch.StartedByKey());
    touch.ClearStartRequest();
    touch.ClearLock();
    Hold(4);
    Frame();
    Release();
    EXPECT_FALSE(key.StartRequested());
    Hold(2);
    Frame();
    Release();
    EXPECT_EQ(GameParty->Y, 8);
    // The event below does not block, so the hero moves onto it; its start is checked once the
    // step has ended.
    FramesToStand(*GameParty);
    EXPECT_TRUE(below.StartRequested());
}

// The event starts three rows above the hero. It can walk to row 6 at most, and the next step
// toward him is blocked and becomes the start, so the distance at the end is exactly 1.
TEST_F(LiveMapTest, AnEventThatWalksIntoTheHeroStartsItself) {
    TQyrEventPageItem& p = Page(1, 1, 10, 4, etEventTouch);
    p.MoveType = emTowardHero;
    p.MoveFrequency = 8;
    TRandomGenerator random(7);
    test::TScopedRandom scoped(random);
    TQyrgEventItem& e = Live(1);
    int32_t frames = 0;
    // The bound keeps a broken move type from looping forever; the check after the loop then fails
    // instead.
    while (!e.StartRequested() && frames < 600) {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(e.StartRequested());
    EXPECT_EQ(std::abs(e.X - 10) + std::abs(e.Y - 7), 1);
}

// ---- move types ----

TEST_F(LiveMapTest, EachMoveTypeMovesAsItSaysOverManyFrames) {
    TRandomGenerator random(11);
    test::TScopedRandom scoped(random);
    // The corner gives the event that walks toward the hero a long way to go, from (18, 13) to (0,
    // 0).
    GameParty->X = 0;
    GameParty->Y = 0;
    Page(1, 1, 5, 5, etActionKey).MoveType = emStay;
    Page(2, 1, 10, 5, etActionKey).MoveType = emRandom;
    Page(3, 1, 15, 5, etActionKey).MoveType = emUpDown;
    Page(4, 1, 3, 12, etActionKey).MoveType = emLeftRight;
    Page(5, 1, 18, 13, etActionKey).MoveType = emTowardHero;
    // Event 1 is left out, since it is meant to stay. The others get the frequency used throughout
    // these tests for brisk walking, so that 1200 frames show clear movement.
    for (int32_t id = 2; id <= 5; ++id)
        Map->Events.FindItem(id)->Pages.FindItem(1)->MoveFrequency = 8;
    TQyrgEventItem &stay = Live(1), &wander = Live(2), &updown = Live(3), &sideways = Live(4),
                   &toward = Live(5);
    int32_t wanderMoves = 0, lastX = wander.X, lastY = wander.Y;
    for (int32_t f = 0; f < 1200; ++f) {
        Frame();
        // Checked in every frame rather than at the end, so even a brief step out of the column or
        // row is caught.
        EXPECT_EQ(updown.X, 15);
        EXPECT_EQ(sideways.Y, 12);
        if (wander.X != lastX || wander.Y != lastY) ++wanderMoves;
        lastX = wander.X;
        lastY = wander.Y;
    }
    EXPECT_EQ(stay.X, 5);
    EXPECT_EQ(stay.Y, 5);
    EXPECT_GT(wanderMoves, 10);
    // Only the final row is looked at, so the result depends on the seed and the number of frames;
    // changing either can bring the event back to row 5 at the end.
    EXPECT_NE(updown.Y, 5);
    // With the hero at (0, 0), the sum of the coordinates is the distance in tiles to him.
    EXPECT_LE(std::abs(toward.X) + std::abs(toward.Y), 2);
}

// The same event is watched for 120 frames twice while one script stays unfinished in the
// foreground interpreter. Only MoveDuringEvents differs between the two runs.
TEST_F(LiveMapTest, EventsWaitWhileTheForegroundInterpreterRunsUnlessTheyMayMove) {
    TRandomGenerator random(5);
    test::TScopedRandom scoped(random);
    TQyrEventPageItem& p = Page(1, 1, 5, 5, etActionKey);
    p.MoveType = emUpDown;
    p.MoveFrequency = 8;
    TQyrgEventItem& e = Live(1);
    GameScripter->Start(0, MakeScript({{10, 0, {1}}, {ecEnd}}));
    Frames(120);
    EXPECT_EQ(e.Y, 5);
    // The stop counter is 1 after 120 frames: the frames spent waiting are not added to it.
    EXPECT_EQ(e.StopCount, 1);
    GameSystem->MoveDuringEvents = 1;
    Frames(120);
    EXPECT_NE(e.Y, 5);
    GameScripter->Clear();
}

// Event 1 turns switch 9 on as the first command of its own route, which makes its page 2 hold and
// also brings up the only page of event 2. Both changes have to be visible after a single frame.
TEST_F(LiveMapTest, ARouteSwitchCommandRechoosesThePagesAndANewRouteWaits) {
    TQyrEventPageItem& p = Page(1, 1, 5, 5, etActionKey);
    p.MoveType = emOwnRoute;
    p.MoveFrequency = 8;
    for (int32_t code : {mvSwitchOn, mvRight}) {
        auto command = std::make_unique<TQyrMoveRouteItem>();
        command->Code = code;
        command->SwitchID = 9;
        // The route takes ownership of the command, so the pointer is empty afterwards.
        p.MoveRoute.AddCommand(std::move(command));
    }
    TQyrEventPageItem& two = Page(1, 2, 5, 5, etActionKey);
    two.Condition.Flags = ecSwitchA;
    two.Condition.SwitchA = 9;
    two.MoveType = emOwnRoute;
    auto step = std::make_unique<TQyrMoveRouteItem>();
    step->Code = mvDown;
    two.MoveRoute.AddCommand(std::move(step));
    TQyrEventPageItem& other = Page(2, 1, 8, 8, etActionKey);
    other.Condition.Flags = ecSwitchA;
    other.Condition.SwitchA = 9;
    TQyrgEventItem &walker = Live(1), &watcher = Live(2);
    EXPECT_EQ(watcher.GetPageIndex(), 0);
    Frame();
    EXPECT_TRUE(GameSystem->GetSwitch(9));
    EXPECT_EQ(watcher.GetPageIndex(), 1);
    EXPECT_EQ(walker.GetPageIndex(), 2);
    // The old route's step does not run; the new route starts next frame.
    EXPECT_EQ(walker.X, 5);
    // The index is back at the start for page 2's route. Had the old index been kept, the new
    // route would have begun past its only command.
    EXPECT_EQ(walker.OwnRouteIndex, 0);
    for (int32_t i = 0; i < 100 && walker.Y == 5; ++i)
        Frame();
    EXPECT_EQ(walker.Y, 6);
}

// ---- the save ----

TEST_F(LiveMapTest, TheEventsInsideTheMapRecordComeBackByteForByteOnlyOnTheSameMapFile) {
    Page(1, 1, 4, 4, etActionKey).MoveType = emRandom;
    Page(3, 1, 6, 2, etParallel);
    TQyrgEventItem& e = Live(1);
    Live(3);
    // The position, the request and the route index are all moved away from what the map event
    // gives, so the later checks can tell a restored event from a freshly created one.
    e.PlaceAt(7, e.Y);
    e.StartRequest = 1;
    e.OwnRouteIndex = 2;
    Frame();
    // The record keeps the events only if the party's saved counter equals the map's. Both are set
    // to 5 before saving and loading, which stands for an unchanged map file.
    Map->SaveCounter = 5;
    GameParty->SavedMapCounter = 5;
    const test::TBytes image = test::SaveBytes(*GameMap);
    GameMap->Events.Clear();
    test::LoadBytes(*GameMap, image);
    ASSERT_EQ(GameMap->Events.Count(), 2);
    EXPECT_EQ(Live(1).X, 7);
    EXPECT_EQ(Live(1).GetPageIndex(), 1);
    // Saving the loaded state again compares the whole record, including fields the test does not
    // check one by one.
    EXPECT_EQ(test::SaveBytes(*GameMap), image);

    // A map file saved again since: the events stay as the map file has them.
    Map->SaveCounter = 6;
    // The events are entered again from the map, as on a new map. The counters now differ, 6
    // against 5, so the saved column 7 and the saved start request are ignored and column 4 stays.
    GameMap->Events.Clear();
    GameMap->Events.FindOrAddItem(1);
    GameMap->Events.FindOrAddItem(3);
    test::LoadBytes(*GameMap, image);
    EXPECT_EQ(Live(1).X, 4);
    EXPECT_FALSE(Live(1).StartRequested());
}

// Values a record leaves out because they are the defaults come back as the
// defaults, not as the page gives them; a forced route that runs ends with
// the page's frequency.
TEST_F(LiveMapTest, AnEventMidRouteComesBackAsItWasSaved) {
    TQyrEventPageItem& page = Page(1, 1, 4, 4, etActionKey);
    page.Transparent = 1;
    page.MoveFrequency = 3;
    TQyrgEventItem& e = Live(1);
    e.RefreshPage();
    // Confirms that the page itself gives 3. Without that, the later check for 0 would not show
    // that the record won over the page.
    ASSERT_EQ(e.Transparency, 3);
    const uint8_t route[] = {mvRight, mvRight, mvDown};
    e.ForceMoveRoute(route, 3, 8, false, true);
    e.Transparency = 0;
    Frame();
    // The save has to fall in the middle of a step, so the unfinished movement is part of the
    // record as well.
    ASSERT_GT(e.Remaining, 0);
    ASSERT_EQ(e.MoveWait, 0);
    Map->SaveCounter = 5;
    GameParty->SavedMapCounter = 5;
    const test::TBytes image = test::SaveBytes(*GameMap);
    GameMap->Events.Clear();
    test::LoadBytes(*GameMap, image);
    TQyrgEventItem& loaded = Live(1);
    EXPECT_EQ(loaded.MoveWait, 0);
    EXPECT_EQ(loaded.Transparency, 0);
    // The forced route's frequency, 8, is in force while the route runs. The page's 3 has to
    // survive the save beside it, since cancelling the route puts it back.
    EXPECT_EQ(loaded.Frequency, 8);
    EXPECT_EQ(loaded.GetPageIndex(), 1);
    EXPECT_EQ(test::SaveBytes(*GameMap), image);
    loaded.CancelMoveRoute();
    EXPECT_EQ(loaded.Frequency, 3);
}

// Animation 2 flashes its target on its first frame, so one screen update is enough to see the
// colour arrive at the event.
TEST_F(LiveMapTest, AMapAnimationFlashesItsTargetEventAndNeedsTheEventToExist) {
    Page(4, 1, 3, 3, etActionKey);
    TQyrgEventItem& e = Live(4);
    TQyrAnimationItem* anim = DbAnimation->FindOrAddItem(2);
    anim->Frames.SetItemCount(3);
    TQyrAnimationTimingItem* t = anim->Timings.AddItem();
    t->Frame = 1;
    t->FlashScope = 1;
    t->FlashRed = 20;
    t->FlashGreen = 10;
    t->FlashBlue = 5;
    t->FlashStrength = 30;
    // Target 9 is neither an event on this map nor one of the special ids, so showing the
    // animation raises an error.
    EXPECT_THROW(GameScreen->ShowAnimation(2, 0, 9, false), Exception);
    GameScreen->ShowAnimation(2, 0, 4, false);
    EXPECT_EQ(GameScreen->AnimationTarget(), &e);
    GameScreen->Update();
    EXPECT_EQ(e.FlashRed, 20);
    EXPECT_EQ(e.FlashBlue, 5);
    EXPECT_GT(e.FlashLevel, 0.0);
    // The party and the vehicles are targets too; a whole-map animation has none.
    GameScreen->ShowAnimation(2, 0, crParty, false);
    EXPECT_EQ(GameScreen->AnimationTarget(), GameParty);
    GameScreen->ShowAnimation(2, 0, crShip3, false);
    EXPECT_EQ(GameScreen->AnimationTarget(), GameShip3);
    // The same id 9 is accepted here, because an animation over the whole map does not look its
    // target up.
    GameScreen->ShowAnimation(2, 0, 9, true);
    EXPECT_EQ(GameScreen->AnimationTarget(), nullptr);
    // After a load on a changed map file the gone event stops the animation.
    GameScreen->AnimationWholeMap = 0;
    // The target is still 9, but restoring stops the animation quietly where showing it would
    // raise, so a save can be loaded after its event is gone.
    GameScreen->RestoreAnimation();
    EXPECT_FALSE(GameScreen->AnimationPlaying);
}

// ---- the events by tile ----

// A map event at a random place whose page 1 always holds and whose page 2
// holds while switch 1 + id % 3 is on; the pages differ in layer, graphic (a
// tile or a sheet) and move type.
void AddWanderer(TQyrMap& map, int32_t id, int32_t w, int32_t h, std::mt19937& rng) {
    TQyrEventItem& e = *map.Events.FindOrAddItem(id);
    // The order of the draws from rng is part of the test data: adding, removing or moving one
    // changes every event that follows.
    e.X = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
    e.Y = static_cast<int32_t>(rng() % static_cast<uint32_t>(h));
    for (int32_t n = 1; n <= 2; ++n) {
        TQyrEventPageItem& p = *e.Pages.FindOrAddItem(n);
        p.Layer = static_cast<uint8_t>(rng() % 3);
        // An empty sheet name makes the event show a tile, with CharsetIndex as the tile number.
        // Half the draws give one, which supplies the tile lookups with events to find.
        p.CharsetName = rng() % 2 ? "" : "Heroes";
        p.CharsetIndex = static_cast<int32_t>(rng() % 5);
        p.MoveType = static_cast<uint8_t>(1 + rng() % 5);
        p.MoveFrequency = 7 + static_cast<int32_t>(rng() % 2);
        p.MoveSpeed = 4 + static_cast<int32_t>(rng() % 3);
        p.Script.Assign(MakeScript({{ecEnd}}));
        if (n == 2) {
            p.Condition.Flags = ecSwitchA;
            // Spreads the events over switches 1 to 3, so turning one switch changes the page of
            // about a third of them. Id 7 gives 1 + 7 % 3 = 2.
            p.Condition.SwitchA = 1 + id % 3;
        }
    }
}

// What GameMap::Setup does with the events of a new map.
void EnterEvents(const TQyrMap& map) {
    // The list is emptied first; otherwise events of the old map with the same ids would be found
    // and keep their old place and page.
    GameMap->Events.Clear();
    for (const auto& e : map.Events.Items)
        GameMap->Events.FindOrAddItem(e->ID);
}

// Every question of the tile index on every tile of a w x h map and its
// border, against a scan of every event.
void ExpectTilesAgreeWithScan(int32_t w, int32_t h) {
    // Runs from -1 to h, and x from -1 to w, one tile beyond the map on each side, because a jump
    // can carry an event outside.
    for (int32_t y = -1; y <= h; ++y)
        for (int32_t x = -1; x <= w; ++x) {
            // Collected in list order, which the index has to reproduce exactly: the questions
            // below are answered by the last event on the tile.
            std::vector<TQyrgCharacter*> here;
            for (int32_t i = 0; i < GameMap->GetEventCount(); ++i)
                if (GameMap->GetEvent(i)->X == x && GameMap->GetEvent(i)->Y == y)
                    here.push_back(GameMap->GetEvent(i));
            ASSERT_EQ(GameMap->EventTiles().At(x, y), here) << x << "," << y;
            ASSERT_EQ(GameMap->GetEventIdAt(x, y), here.empty() ? 0 : here.back()->ID);
            // First nothing is excluded, then the event found last, so the search has to go on to
            // the one before it. On an empty tile the second id is simply 1.
            for (int32_t exclude : {0, here.empty() ? 1 : here.back()->ID}) {
                int32_t tile = 0;
                // Walks from the last event to the first and stops at the first that counts:
                // solid, below the hero, showing a tile and not excluded. Its answer is 10000 plus
                // the tile number, so 0 is free to mean none.
                for (auto it = here.rbegin(); it != here.rend() && tile == 0; ++it)
                    if (!(*it)->Through && (*it)->Layer == clBelow && (*it)->GraphicName.empty() &&
                        (*it)->ID != exclude)
                        tile = 10000 + (*it)->GraphicIndex;
                ASSERT_EQ(GameMap->GetEventTileAt(x, y, exclude), tile) << x << "," << y;
            }
        }
}

// Applies 400 random changes and compares the index with a full scan after each one, so a change
// that forgets to update the index is caught at the very step that made it.
TEST_F(LiveMapTest, TheTileIndexAgreesWithAScanOfEveryEventWhateverHappens) {
    constexpr int32_t W = 20, H = 15;
    // The game's own random numbers and the test's rng are seeded separately; both are needed for
    // a failure to repeat.
    RandSeed(11);
    std::mt19937 rng(5);
    for (int32_t id = 1; id <= 40; ++id)
        AddWanderer(*Map, id, W, H, rng);
    EnterEvents(*Map);
    ExpectTilesAgreeWithScan(W, H);
    int32_t frames = 0, saves = 0, maps = 0;
    for (int32_t step = 0; step < 400; ++step) {
        // Out of 100, 60 draws run a frame, 12 turn a switch, 5 each make an event inactive, jump
        // it or place it, 4 force a route, 5 save and load, and 4 replace the whole map.
        const uint32_t r = rng() % 100;
        // The reference is into the live list. The branches for saving and for a new map empty
        // that list, so they must not use it.
        TQyrgEventItem& e =
            *TQyrgEvent::ItemByIndex(static_cast<int32_t>(rng() % GameMap->Events.Items.size()));
        const int32_t dx = static_cast<int32_t>(rng() % 5) - 2,
                      dy = static_cast<int32_t>(rng() % 5) - 2;
        if (r < 60) {
            Frame();
            ++frames;
        } else if (r < 72) {
            const int32_t s = 1 + static_cast<int32_t>(rng() % 3);
            GameSystem->SetSwitch(s, GameSystem->GetSwitch(s) ? 0 : 1);
            TQyrgEvent::RefreshPages();
        } else if (r < 77) {
            e.Active = 0;
        } else if (r < 82) {
            // The target is not wrapped or clamped, so an event near the edge may be sent off the
            // map.
            e.JumpTo(e.X + dx, e.Y + dy);
        } else if (r < 87) {
            // Adding the size before the remainder keeps the result from going negative: column 0
            // with dx -2 gives (0 - 2 + 20) % 20 = 18.
            e.SetPosition(1, (e.X + dx + W) % W, (e.Y + dy + H) % H);
        } else if (r < 91) {
            // Through on, then a step right.
            const uint8_t route[] = {mvThroughOn, mvRight};
            e.ForceMoveRoute(route, 2, 8, false, true);
        } else if (r < 96) {
            // Equal counters make the load take the events from the record instead of leaving them
            // at their map positions.
            Map->SaveCounter = 3;
            GameParty->SavedMapCounter = 3;
            const test::TBytes image = test::SaveBytes(*GameMap);
            // Each event back at its map position first, as a load finds them.
            EnterEvents(*Map);
            test::LoadBytes(*GameMap, image);
            ASSERT_EQ(test::SaveBytes(*GameMap), image);
            ++saves;
        } else {
            Map->Events.Clear();
            // The ids start anywhere from 1 to 20 and leave no gap after that, so an event's id
            // and its place in the list usually differ.
            const int32_t first = 1 + static_cast<int32_t>(rng() % 20);
            const int32_t count = 20 + static_cast<int32_t>(rng() % 40);
            for (int32_t id = first; id < first + count; ++id)
                AddWanderer(*Map, id, W, H, rng);
            EnterEvents(*Map);
            ++maps;
        }
        SCOPED_TRACE(step);
        ExpectTilesAgreeWithScan(W, H);
        // A failed ASSERT in the helper only leaves the helper. The test has to stop here itself,
        // or it would go on with the remaining steps.
        if (HasFatalFailure()) return;
    }
    // Makes sure the random choice really exercised the main branches; about 240 frames, 20 saves
    // and 16 new maps are to be expected from 400 steps.
    EXPECT_GT(frames, 100);
    EXPECT_GT(saves, 5);
    EXPECT_GT(maps, 5);
}

// Two events on one tile, the later one in list order on the layer below the
// hero showing a tile: it is the one the step test finds, and the earlier
// one's update, which takes it off the tile, leaves the later one in the way.
TEST_F(LiveMapTest, TheStepTestFindsTheLastEventOfTheTileInListOrder) {
    GameMap->Events.ItemClass = &CreateCatalogItem<test::TWalker>;
    test::TWalker& first = AddEvent(2, 4, 4);
    test::TWalker& last = AddEvent(7, 4, 4);
    for (test::TWalker* e : {&first, &last}) {
        e->Layer = clBelow;
        e->GraphicIndex = 3;
    }
    last.GraphicIndex = 5;
    // Gives upper tile 5, the one the last event shows, no open edge. The tile is placed at (1,
    // 1), away from the tiles under test.
    Upper(1, 1, 5, 0x00);
    EXPECT_EQ(GameMap->GetEventTileAt(4, 4, 0), 10005);
    // Excluding event 7 uncovers the first event, which shows tile 3.
    EXPECT_EQ(GameMap->GetEventTileAt(4, 4, 7), 10003);
    EXPECT_EQ(GameMap->GetEventIdAt(4, 4), 7);
    // The first (through, so the last's tile does not hold it) steps away
    // when it is updated; the last, showing a tile that no edge lets
    // through, still blocks the hero.
    first.Through = 1;
    const uint8_t right[] = {mvRight};
    first.ForceMoveRoute(right, 1, 8, false, false);
    Hero.SetPosition(1, 3, 4);
    // The step test itself updates the first event, whose forced route takes it to column 5 during
    // the call. The answer must still be no, because the last event remains on the tile.
    EXPECT_FALSE(Hero.CanMove(3, 4, 4, 4));
    EXPECT_EQ(first.X, 5);
    EXPECT_EQ(GameMap->EventTiles().At(4, 4), std::vector<TQyrgCharacter*>{&last});
    EXPECT_EQ(GameMap->EventTiles().At(5, 4), std::vector<TQyrgCharacter*>{&first});
}

// ---- the hero ----

TEST_F(LiveMapTest, TheHeroStepsByTheKeysAndTheViewFollows) {
    // The map is made larger than the usual one, so the view has room to scroll and does not stop
    // at an edge.
    Layout(60, 40, 0);
    GameMap->SetScrollX(10 * 256 - TQyrgParty::PanHomeX);
    const int32_t scroll = GameMap->ScrollX;
    Hold(6);
    Frame();
    EXPECT_EQ(GameParty->X, 11);
    // The step is counted as soon as it begins, not when the hero arrives.
    EXPECT_EQ(GamePartyInfo->StepCount, 1);
    FramesToStand(*GameParty);
    Release();
    EXPECT_EQ(GameMap->ScrollX, scroll + 256);
    // A blocked step counts nothing.
    Lower(10, 7, 3, 0x00);
    // The hero stands at (11, 7) by now. The upper tile at (12, 7) has no open edge, so the step
    // fails, and neither his column nor the step count changes.
    Upper(12, 7, 4, 0x00);
    Hold(6);
    Frame();
    Release();
    EXPECT_EQ(GameParty->X, 11);
    EXPECT_EQ(GamePartyInfo->StepCount, 1);
}

// On a map that loops both ways the view follows the hero round a whole lap
// in each direction, across the seam, and through a jump or a transfer
// over it: the hero stays at the pan position on the screen.
TEST_F(LiveMapTest, TheViewFollowsTheHeroAcrossTheSeamOfALoopingMap) {
    Layout(30, 20, 3);
    GameMap->SetScrollX(10 * 256 - TQyrgParty::PanHomeX);
    GameMap->SetScrollY(7 * 256 - TQyrgParty::PanHomeY);
    // Sixteen units make a pixel, so a tile of 256 units is 16 pixels wide. The 8 and 16 added
    // lead to the middle and the bottom of the tile, where a character's screen position is
    // measured.
    const int32_t panX = TQyrgParty::PanHomeX / 16 + 8, panY = TQyrgParty::PanHomeY / 16 + 16;
    ASSERT_EQ(GameParty->ScreenX(), panX);
    ASSERT_EQ(GameParty->ScreenY(), panY);
    // The number of steps equals the map's width or height, 30 or 20, so every lap crosses the
    // seam once and ends where it began, at (10, 7).
    const struct {
        const char* Name;
        int32_t Key, Steps;
    } laps[] = {{"right", 6, 30}, {"left", 4, 30}, {"down", 2, 20}, {"up", 8, 20}};
    for (const auto& lap : laps) {
        SCOPED_TRACE(lap.Name);
        for (int32_t i = 1; i <= lap.Steps; ++i) {
            SCOPED_TRACE(i);
            Hold(lap.Key);
            Frame();
            // Proves that a step is under way. If it had been refused, waiting for the hero to
            // stand would return at once and the lap would go wrong without a clear sign.
            ASSERT_GT(GameParty->Remaining, 0);
            FramesToStand(*GameParty);
            EXPECT_EQ(GameParty->ScreenX(), panX);
            EXPECT_EQ(GameParty->ScreenY(), panY);
        }
        Release();
        EXPECT_EQ(GameParty->X, 10);
        EXPECT_EQ(GameParty->Y, 7);
    }
    // A jump of two tiles over the seam, right then down.
    GameParty->SetPosition(1, 29, 19);
    // Column 31 on a map 30 wide comes out as column 1, and below, row 21 on a map 20 high as row
    // 1. The target is given beyond the edge so that the jump goes over the seam.
    ASSERT_TRUE(GameParty->JumpTo(31, 19));
    FramesToStand(*GameParty);
    EXPECT_EQ(GameParty->X, 1);
    EXPECT_EQ(GameParty->ScreenX(), panX);
    ASSERT_TRUE(GameParty->JumpTo(1, 21));
    FramesToStand(*GameParty);
    EXPECT_EQ(GameParty->Y, 1);
    EXPECT_EQ(GameParty->ScreenY(), panY);
    // A transfer over the seam on the same map, then a step back across it.
    GameParty->SetPosition(1, 29, 0);
    EXPECT_EQ(GameParty->ScreenX(), panX);
    EXPECT_EQ(GameParty->ScreenY(), panY);
    // One step right from column 29, the last one, wraps to column 0.
    Hold(6);
    Frame();
    FramesToStand(*GameParty);
    Release();
    EXPECT_EQ(GameParty->X, 0);
    EXPECT_EQ(GameParty->ScreenX(), panX);
    EXPECT_EQ(GameParty->ScreenY(), panY);
}

// Touch triggers on the hero's tile start when its step ends, whether the
// view follows the hero or a script has locked the pan.
TEST_F(LiveMapTest, TouchTriggersStartWhenTheStepEndsWithThePanLocked) {
    const struct {
        const char* Name;
        uint8_t Trigger, Layer;
        bool Follow;
    } cases[] = {
        {"hero touch below, view follows", etHeroTouch, clBelow, true},
        {"hero touch below, pan locked", etHeroTouch, clBelow, false},
        {"hero touch above, pan locked", etHeroTouch, clAbove, false},
        {"event touch below, pan locked", etEventTouch, clBelow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Layout(60, 40, 0);
        Map->Events.Clear();
        GameMap->Events.Clear();
        // Placing the hero also brings the view home, so it has to come before the pan is locked
        // and the scroll is noted.
        GameParty->SetPosition(1, 10, 7);
        GameParty->PanFollow = c.Follow ? 1 : 0;
        const int32_t scroll = GameMap->ScrollX;
        Page(1, 1, 11, 7, c.Trigger).Layer = c.Layer;
        TQyrgEventItem& e = Live(1);
        Hold(6);
        Frame();
        Release();
        // The hero already counts as being on the new tile, but the step is still being walked;
        // the trigger waits for its end.
        EXPECT_FALSE(e.StartRequested());
        FramesToStand(*GameParty);
        EXPECT_EQ(GameParty->X, 11);
        EXPECT_TRUE(e.StartRequested());
        // Shows that the lock was really in force: the view moves one tile, 256 units, only when
        // it follows.
        EXPECT_EQ(GameMap->ScrollX, c.Follow ? scroll + 256 : scroll);
    }
}

TEST_F(LiveMapTest, APanMovesTheViewAndStopsAtTheMapEdge) {
    Layout(60, 40, 0);
    GameParty->X = 30;
    GameParty->Y = 20;
    GameMap->SetScrollX(30 * 256 - TQyrgParty::PanHomeX);
    const int32_t scroll = GameMap->ScrollX;
    GameParty->StartPan(1, 3, 3);
    // Three tiles are 768 units; 48 frames at this speed make 16 units a frame.
    EXPECT_EQ(GameParty->GetPanFrames(), 48);
    Frames(48);
    EXPECT_EQ(GameMap->ScrollX, scroll + 3 * 256);
    // The pan is the hero's offset within the view, so it shrinks as the view moves right.
    EXPECT_EQ(GameParty->PanX, TQyrgParty::PanHomeX - 3 * 256);
    // Near the left edge the view cannot follow: the pan keeps its value.
    GameParty->ResetPan(6);
    Frames(30);
    GameMap->SetScrollX(0);
    GameParty->StartPan(3, 2, 6);
    const int32_t pan = GameParty->PanX;
    Frames(5);
    EXPECT_EQ(GameMap->ScrollX, 0);
    // The pan must change only as far as the view really scrolled; otherwise the two would drift
    // apart and the hero would no longer be followed correctly.
    EXPECT_EQ(GameParty->PanX, pan);
}

// A party far beyond the map at the ends of the 32-bit range, as a save or
// a transfer can put it: its steps, looks ahead, boarding, pans and the
// scroll that follows it stay in range and leave it where it stands.
TEST_F(LiveMapTest, APartyAtTheEdgesOfTheRangeStaysInRange) {
    Layout(20, 15, 0);
    for (const int32_t edge : {INT32_MAX, INT32_MIN}) {
        for (const int32_t pan : {INT32_MAX, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << edge << " panned to " << pan);
            GameParty->SetPosition(1, edge, edge);
            GameParty->SetPosition(1, edge, edge); // a transfer on the same map
            for (int32_t d = drUp; d <= drUpLeft; ++d) {
                GameParty->MoveDir = static_cast<uint8_t>(d);
                GameParty->Move(d);
                // Looking ahead from the end of the range would overflow a 32-bit coordinate; the
                // expected answer is simply that nothing is there.
                EXPECT_FALSE(GameParty->TriggerEventsAhead(etActionKey, true));
                EXPECT_FALSE(GameParty->TryBoardOrLeave());
            }
            EXPECT_EQ(GameParty->X, edge);
            EXPECT_EQ(GameParty->Y, edge);
            // Up, right, down, left: the target moves by a million tiles.
            constexpr int64_t d = int64_t{1} << 28;
            // Held in 64 bits so the expected sum cannot overflow before it is clamped. From a
            // target of INT32_MAX, panning up stays at INT32_MAX, while panning down gives
            // 2147483647 - 268435456 = 1879048191.
            const int64_t shifts[4][2] = {{0, d}, {-d, 0}, {0, -d}, {d, 0}};
            for (int32_t direction = 0; direction < 4; ++direction) {
                GameParty->PanTargetX = GameParty->PanTargetY = pan;
                GameParty->StartPan(direction, INT32_MAX, 6);
                EXPECT_EQ(GameParty->PanTargetX, SaturateToInt32(pan + shifts[direction][0]));
                EXPECT_EQ(GameParty->PanTargetY, SaturateToInt32(pan + shifts[direction][1]));
            }
            // Puts the pan at the opposite end from its target, so the distance between them is
            // larger than a 32-bit number can hold.
            GameParty->PanX = GameParty->PanY = pan == INT32_MAX ? INT32_MIN : INT32_MAX;
            GameParty->PanTargetX = GameParty->PanTargetY = pan;
            Frames(2);
            EXPECT_EQ(GameParty->X, edge);
            GameParty->ResetPan(6);
            // Jumps straight to the target that the reset has set, so the next pair of values does
            // not begin with a pan under way.
            GameParty->PanX = GameParty->PanTargetX;
            GameParty->PanY = GameParty->PanTargetY;
        }
    }
}

// Calls the encounter check directly instead of walking, so each call stands for one step. The
// map's tree node lists a single troop, which makes the result of StartEncounter certain.
TEST_F(LiveMapTest, EncounterStepsCountToABattleWithAFixedSeed) {
    DbMonGroup->SetItemCount(2);
    GameMap->SetEncounterSteps(25);
    Chips->Terrain.fill(1);
    // The test owns this tree and has to delete it and clear the global at its end, since later
    // code reads the global.
    MapTree = new TQyrMapTree();
    TQyrMapTreeItem& node = test::AddNode(*MapTree, 1, 0);
    node.Encounters.FindOrAddItem(1)->TroopID = 2;
    TRandomGenerator random(3);
    test::TScopedRandom scoped(random);
    int32_t steps = 0;
    while (!GameParty->EncounterPending && steps < 5000) {
        GameParty->CheckEncounter();
        ++steps;
    }
    EXPECT_TRUE(GameParty->EncounterPending);
    // A battle resets the count, so the next one builds up from the start.
    EXPECT_EQ(GameParty->EncounterCounter, 0);
    EXPECT_GT(steps, 1);
    // Returns the troop and takes back the pending flag in one call, so a battle cannot be started
    // twice.
    EXPECT_EQ(GameParty->StartEncounter(), 2);
    EXPECT_FALSE(GameParty->EncounterPending);
    // No steps on the map: never a battle.
    GameMap->SetEncounterSteps(0);
    for (int32_t i = 0; i < 2000; ++i)
        GameParty->CheckEncounter();
    EXPECT_FALSE(GameParty->EncounterPending);
    delete MapTree;
    MapTree = nullptr;
}

// One chance in 400 of 65536 values is 163.84, rounded to 164. The draws 0 to 163 therefore bring
// a battle and 164 does not, which the two scripted numbers test from either side.
TEST_F(LiveMapTest, TheFirstFactorOfTheEncounterChanceIsOneSixteenth) {
    GameMap->SetEncounterSteps(25);
    Chips->Terrain.fill(1);
    // p = 100 * (1/25 * 1/16) / 100: 164 chances in 65536.
    test::TScriptedRandom below({163});
    {
        test::TScopedRandom scoped(below);
        GameParty->CheckEncounter();
    }
    EXPECT_TRUE(GameParty->EncounterPending);
    GameParty->EncounterPending = 0;
    test::TScriptedRandom above({164});
    test::TScopedRandom scoped(above);
    GameParty->CheckEncounter();
    EXPECT_FALSE(GameParty->EncounterPending);
    // A step without a battle adds the terrain's rate, here 100, to the count, and the growing
    // count raises the chance of the next step.
    EXPECT_EQ(GameParty->EncounterCounter, 100);
}

// A terrain's rate at the top of its range: the count stops at the largest
// number, and the chance, far above one, brings the battle.
TEST_F(LiveMapTest, AnEncounterRateAtTheTopOfItsRange) {
    GameMap->SetEncounterSteps(25);
    Chips->Terrain.fill(1);
    DbGround->FindOrAddItem(1)->EncounterRate = INT32_MAX;
    // Adding the rate to this would pass the 32-bit limit, so the count has to stop there instead
    // of turning negative.
    GameParty->EncounterCounter = INT32_MAX - 5;
    // The highest draw there is; a battle on it means that no draw could have avoided one.
    test::TScriptedRandom top({65535});
    test::TScopedRandom scoped(top);
    GameParty->CheckEncounter();
    EXPECT_TRUE(GameParty->EncounterPending);
    EXPECT_EQ(GameParty->EncounterCounter, 0);
}

TEST_F(LiveMapTest, TerrainDamageHurtsTheMembersAndFlashesTheScreen) {
    DbPlayer->SetItemCount(1);
    DbJob->SetItemCount(1);
    TQyrPlayerItem& actor = *DbPlayer->ItemByID(1);
    // Sets the highest HP to 50 at every level, whatever level the actor starts at. The healing at
    // the end relies on that limit.
    for (int32_t level = 1; level <= 99; ++level)
        actor.SetParameter(0, level, 50);
    GamePlayer->Reset();
    GamePartyInfo->AddMember(1);
    TQyrgPlayerItem& member = *GamePartyInfo->Member(0);
    member.HP = 50;
    DbGround->FindOrAddItem(2)->Damage = 7;
    Lower(11, 7, 3, 0x0F);
    // Terrain belongs to the tile number, not to the place: lower tile 3 has its entry at 18 + 3 =
    // 21.
    Chips->Terrain[21] = 2;
    Hold(6);
    Frame();
    Release();
    EXPECT_EQ(member.HP, 43);
    EXPECT_EQ(GameScreen->FlashRed, 31);
    EXPECT_EQ(GameScreen->FlashFrames, 20);
    // The smallest damage heals, as far as the HP go.
    FramesToStand(*GameParty);
    // Negative damage heals. INT32_MIN has no positive counterpart in 32 bits, so it must not
    // simply be negated; the HP rise from 20 and stop at the limit of 50.
    DbGround->FindOrAddItem(2)->Damage = INT32_MIN;
    Lower(12, 7, 3, 0x0F);
    member.HP = 20;
    Hold(6);
    Frame();
    Release();
    EXPECT_EQ(member.HP, 50);
}

TEST_F(LiveMapTest, TheCancelKeyAsksForTheMenuWhenItIsAllowed) {
    Press(ibCancel);
    Frame();
    Release();
    EXPECT_TRUE(GameParty->MenuRequested);
    // The first frame only records the wish; the next one opens the menu and takes the request
    // back.
    Frame();
    EXPECT_FALSE(GameParty->MenuRequested);
    EXPECT_EQ(GameSystem->Scene, scMenu);
    GameSystem->Scene = scField;
    GameSystem->CanOpenMenu = 0;
    Press(ibCancel);
    Frame();
    EXPECT_FALSE(GameParty->MenuRequested);
}

// ---- vehicles ----

class VehicleTest : public LiveMapTest {
protected:
    // Runs after the basic setup and adds the terrain kinds, so a vehicle test only has to place
    // its tiles and its vehicle.
    void SetUp() override {
        LiveMapTest::SetUp();
        // Terrain 1 land, 2 water for both boats, 3 a mountain the airship
        // may cross but not land on.
        DbGround->SetItemCount(3);
        DbGround->ItemByID(2)->Ship1Passable = 1;
        DbGround->ItemByID(2)->Ship2Passable = 1;
        DbGround->ItemByID(3)->AirshipLandable = 0;
        Chips->Terrain.fill(1);
        // Map 0 keeps the vehicles away from the hero; each test puts the one it needs on map 1.
        for (TQyrgShip* ship : {GameShip1, GameShip2, GameShip3})
            ship->MapID = 0;
    }
    void Water(int32_t x, int32_t y) {
        // No edge is open, so the hero cannot walk here, while the terrain lets a boat in. Lower
        // tile 1 has terrain entry 18 + 1 = 19, and the change affects every place that shows this
        // tile.
        Lower(x, y, 1, 0x00);
        Chips->Terrain[19] = 2;
    }
};

// The water covers columns 11 to 13, with the boat at 11 and the hero on the shore at 10. The trip
// ends at 13, with land on the next tile.
TEST_F(VehicleTest, TheHeroBoardsABoatSailsAndLeavesOnlyOntoFreeLand) {
    for (int32_t x = 11; x <= 13; ++x)
        Water(x, 7);
    GameShip1->MapID = 1;
    GameShip1->X = 11;
    GameShip1->Y = 7;
    GameParty->MoveDir = GameParty->Facing = drRight;
    Press(ibDecide);
    Frame();
    Release();
    EXPECT_TRUE(GameParty->Boarding);
    FramesToStand(*GameParty);
    // Boarding is a step onto the boat's tile, and the hero counts as aboard only in a frame after
    // that step has ended.
    Frame();
    EXPECT_TRUE(GameParty->Aboard);
    EXPECT_EQ(GameParty->Vehicle, vkShip1);
    EXPECT_EQ(GameParty->X, 11);
    // On the water, and not onto land by walking.
    Hold(6);
    Frame();
    FramesToStand(*GameParty);
    // The direction is still held, so this frame begins the second step, from column 12 to 13.
    Frame();
    FramesToStand(*GameParty);
    Release();
    EXPECT_EQ(GameParty->X, 13);
    EXPECT_EQ(GameShip1->X, 13);
    Hold(6);
    Frame();
    Release();
    EXPECT_EQ(GameParty->X, 13);
    // A layer-1 event on the shore keeps the party aboard.
    Page(1, 1, 14, 7, etActionKey);
    Live(1);
    // A refusal leaves the party aboard, so the same call can be tried again once the shore is
    // clear.
    EXPECT_FALSE(GameParty->TryBoardOrLeave());
    Map->Events.Clear();
    GameMap->Events.Clear();
    EXPECT_TRUE(GameParty->TryBoardOrLeave());
    FramesToStand(*GameParty);
    Frame();
    EXPECT_FALSE(GameParty->Aboard);
    EXPECT_EQ(GameParty->X, 14);
    EXPECT_EQ(GameShip1->X, 13);
    // The party steps off to the right, and the boat it leaves behind faces left.
    EXPECT_EQ(GameShip1->Facing, drLeft);
}

TEST_F(VehicleTest, ABoatNeedsTheAboveFlagAndIsBlockedByCharacters) {
    Water(11, 7);
    Water(12, 7);
    GameShip2->MapID = 1;
    GameShip2->X = 10;
    GameShip2->Y = 7;
    EXPECT_TRUE(GameShip2->CanMove(10, 7, 11, 7));
    // All four edges of this upper tile are open, which would let the hero walk, but the tile is
    // not drawn above him, and a boat needs that.
    Upper(11, 7, 6, 0x0F);
    EXPECT_FALSE(GameShip2->CanMove(10, 7, 11, 7));
    Page(1, 1, 12, 7, etActionKey);
    Live(1);
    EXPECT_FALSE(GameShip2->CanMove(11, 7, 12, 7));
    // The airship ignores characters but needs its terrain flag.
    EXPECT_TRUE(GameShip3->CanMove(11, 7, 12, 7));
    DbGround->ItemByID(2)->AirshipPassable = 0;
    EXPECT_FALSE(GameShip3->CanMove(11, 7, 12, 7));
}

// The airship stands on the hero's own tile, so the decision key boards it at once, without the
// step that a boat needs.
TEST_F(VehicleTest, TheAirshipRisesFliesOverWallsAndLandsOnlyWhereAllowed) {
    GameShip3->MapID = 1;
    GameShip3->X = 10;
    GameShip3->Y = 7;
    Press(ibDecide);
    Frame();
    Release();
    EXPECT_TRUE(GameParty->Aboard);
    EXPECT_TRUE(GameParty->Flying);
    EXPECT_TRUE(GameParty->VehicleChanging());
    int32_t rise = 0;
    while (GameShip3->Ascent > 0 && rise < 100) {
        Frame();
        ++rise;
    }
    // The airship gains 8 units a frame, so 32 frames bring it to its full height of 256, one
    // tile.
    EXPECT_EQ(rise, 32);
    EXPECT_EQ(GameShip3->Altitude(), 256);
    // A wall on the next tile is no obstacle in the air.
    Lower(11, 7, 3, 0x00);
    Upper(11, 7, 4, 0x00);
    Chips->Terrain[21] = 3;
    Hold(6);
    Frame();
    Release();
    FramesToStand(*GameParty);
    Frame();
    EXPECT_EQ(GameParty->X, 11);
    EXPECT_EQ(GameShip3->X, 11);
    // Landing on the mountain sends it up again.
    EXPECT_TRUE(GameParty->TryBoardOrLeave());
    // Coming down takes 32 frames, and one more decides what happens on the ground. Terrain 3
    // forbids landing, so the party stays aboard and the ascent starts over.
    Frames(33);
    EXPECT_TRUE(GameParty->Aboard);
    EXPECT_GT(GameShip3->Ascent, 0);
    // More than the 32 frames of a full rise, so the airship can be steered again before the next
    // key.
    Frames(40);
    Hold(6);
    Frame();
    Release();
    FramesToStand(*GameParty);
    Frame();
    EXPECT_EQ(GameParty->X, 12);
    EXPECT_TRUE(GameParty->TryBoardOrLeave());
    Frames(33);
    EXPECT_FALSE(GameParty->Aboard);
    EXPECT_FALSE(GameParty->Flying);
    EXPECT_FALSE(GameShip3->Flying);
    EXPECT_EQ(GameParty->Vehicle, vkNone);
    EXPECT_EQ(GameParty->Facing, drDown);
}

TEST_F(VehicleTest, ChangeGraphicWithTheDatabasesOwnValuesClearsTheOverride) {
    DbSystem->AirshipGraphic = "Air";
    DbSystem->AirshipIndex = 2;
    GameShip3->ChangeGraphic("Balloon", 1);
    GameShip3->RefreshGraphic();
    EXPECT_EQ(GameShip3->GraphicName, "Balloon");
    GameShip3->ChangeGraphic("Air", 2);
    // Asking for the database's own graphic stores no override. The airship then follows the later
    // change to "Zeppelin"; a stored "Air" would have kept the old picture.
    EXPECT_EQ(GameShip3->GraphicOverride, "");
    DbSystem->AirshipGraphic = "Zeppelin";
    GameShip3->RefreshGraphic();
    EXPECT_EQ(GameShip3->GraphicName, "Zeppelin");
}

// ---- records 104..107 ----

TEST_F(VehicleTest, PartyAndVehicleRecordsWriteAndReadBackByteForByte) {
    TQyrMap file(2);
    test::FillMap(file, 25, 18, 0, 1);
    file.PanoramaOn = 0;
    file.GenEnabled = 0;
    // The file has to exist before the party's record is read, because reading it enters the
    // party's map, number 2.
    test::WriteMapFile(file, Folder.Path());
    GameParty->MapID = 2;
    // No vehicle has the number 9. It is written as it stands, and the reading side is what has to
    // turn it into no vehicle.
    GameParty->Vehicle = 9;
    GameParty->PanTargetX = 100;
    GameParty->EncounterCounter = 321;
    test::TBytes party = test::SaveBytes(*GameParty);
    TQyrgParty copy;
    test::LoadBytes(copy, party);
    // A vehicle kind that indexes nothing rides nothing.
    EXPECT_EQ(copy.Vehicle, vkNone);
    GameParty->Vehicle = vkShip2;
    GameParty->Aboard = 1;
    party = test::SaveBytes(*GameParty);
    // The same object is loaded a second time, so values from the first record must not remain in
    // it.
    test::LoadBytes(copy, party);
    EXPECT_EQ(test::SaveBytes(copy), party);
    EXPECT_EQ(copy.EncounterCounter, 321);

    for (TQyrgShip* ship : {GameShip1, GameShip2, GameShip3}) {
        ship->X = 3 + ship->Kind;
        ship->Descent = 128;
        ship->GraphicOverride = "Ship";
        ship->RefreshGraphic();
        const test::TBytes bytes = test::SaveBytes(*ship);
        TQyrgShip other(ship->Kind);
        test::LoadBytes(other, bytes);
        EXPECT_EQ(test::SaveBytes(other), bytes);
        // A descent with 128 units to go is half the full height of 256, and the altitude follows
        // from that saved value.
        EXPECT_EQ(other.Altitude(), 128);
    }
}

TEST_F(VehicleTest, APartyRecordEntersItsMapAndKeepsThePan) {
    TQyrMap file(2);
    // The fourth argument is the number of events, which the count after loading checks against.
    test::FillMap(file, 25, 18, 2, 1);
    file.PanoramaOn = 0;
    file.GenEnabled = 0;
    test::WriteMapFile(file, Folder.Path());
    GameParty->MapID = 2;
    GameParty->X = 5;
    GameParty->Y = 6;
    // Differs from the home pan, so the check after loading can tell a kept pan from one that was
    // reset.
    GameParty->PanX = 2000;
    GameParty->PanTargetX = 2000;
    file.SaveCounter = 0;
    const test::TBytes bytes = test::SaveBytes(*GameParty);
    TQyrgParty copy;
    // The map works with the party it points to, so the copy takes that place while its record is
    // read. The pointer has to be put back before the copy goes out of scope.
    GameMap->Party = &copy;
    test::LoadBytes(copy, bytes);
    EXPECT_EQ(CurrentMap->ID, 2);
    EXPECT_EQ(copy.PanX, 2000);
    EXPECT_EQ(GameMap->Events.Count(), 2);
    GameMap->Party = GameParty;
}

// Node 1 sets its own save, backdrop and music modes, while node 2 below it keeps its defaults.
// Moving to map 2 must therefore pick up the parent's values.
TEST_F(VehicleTest, AChangeOfMapTakesTheTreesInheritedSettings) {
    TQyrMap file(2);
    test::FillMap(file, 25, 18, 1, 2);
    file.PanoramaOn = 0;
    file.GenEnabled = 0;
    test::WriteMapFile(file, Folder.Path());
    MapTree = new TQyrMapTree();
    TQyrMapTreeItem& root = test::AddNode(*MapTree, 1, 0);
    root.SaveMode = 2;
    root.BackdropMode = 2;
    root.BackdropName = "Plains";
    root.MusicMode = 2;
    root.Music.FileName = "(OFF)";
    test::AddNode(*MapTree, 2, 1);
    // Set to 1 beforehand, so the later 0 can only have come from the inherited setting.
    GameSystem->CanSave = 1;
    GameParty->SetPosition(2, 4, 4);
    EXPECT_EQ(CurrentMap->ID, 2);
    EXPECT_EQ(GameMap->Events.Count(), 1);
    EXPECT_EQ(GameParty->PanX, TQyrgParty::PanHomeX);
    EXPECT_EQ(GameSystem->MapBattleBackground, "Plains");
    EXPECT_FALSE(GameSystem->CanSave);
    EXPECT_EQ(GameParty->EncounterCounter, 0);
    // The same map again: only the view moves.
    GameParty->SetPosition(2, 6, 4);
    // Column 6 begins at 1536 units, 768 short of the home pan, so the scroll would be -768. A map
    // that loops wraps it to 6400 - 768 = 5632; one that does not stops at 0.
    EXPECT_EQ(GameMap->ScrollX, GameMap->IsLoopHorizontal() ? 25 * 256 - 768 : 0);
    delete MapTree;
    MapTree = nullptr;
}

} // namespace
} // namespace kivo

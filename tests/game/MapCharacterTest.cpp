/*
 * Drives a hero and map events through steps, jumps, turns, move routes, animation, drawing and
 * saving on a small map, and checks the exact tile, pixel and frame numbers that come out. Packed
 * turns a list of command codes into a route block, and the fixture's Force hands that block to a
 * character; the route then runs as frames pass. A step or jump changes the character's tile at
 * once and leaves a distance of up to 256 units in Remaining, which later frames use up.
 * Positions, frequencies and passages therefore have to be set before the move or frame that reads
 * them.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/QD_MoveRoute.h"
#include "game/MapWorld.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/GR_ChipSet.h"
#include "media/Sonvera.h"
#include "platform/Exceptions.h"
#include "support/BoardCheck.h"
#include "support/GeneratedSheets.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::MapWorld;
using test::TBytes;
using test::TWalker;

// The packed form of a route made of these commands (operands by code:
// switch 5, graphic "Hat" 2, sound "Beep").
TDynBlock Packed(const std::vector<int32_t>& codes) {
    // Each item gets the same full set of operands whatever its code, so a test can mix switch,
    // graphic and sound commands by listing codes alone.
    TQyrMoveRoute route;
    for (int32_t code : codes) {
        auto item = std::make_unique<TQyrMoveRouteItem>();
        item->Code = code;
        item->SwitchID = 5;
        item->GraphicName = "Hat";
        item->GraphicIndex = 2;
        item->SoundName = "Beep";
        item->SoundVolume = 80;
        item->SoundTempo = 100;
        item->SoundBalance = 50;
        route.AddCommand(std::move(item));
    }
    // The block is read after Pack has run over all the added commands; an empty list of codes is
    // allowed and gives an empty route.
    route.Pack();
    return route.Packed;
}

// Starts each test with the hero at (5, 5), the point from which the expected tiles and pixels
// below are counted unless a test moves it.
class MapCharacterTest : public MapWorld {
protected:
    void SetUp() override {
        MapWorld::SetUp();
        Hero.SetPosition(1, 5, 5);
    }
    // The default frequency 8 has a move wait of 0, so the commands of a route follow each other
    // without idle frames. Tests that count waiting pass a lower frequency.
    void Force(TQyrgCharacter& c, const std::vector<int32_t>& codes, int32_t frequency = 8,
               bool repeating = false, bool skippable = false) {
        const TDynBlock packed = Packed(codes);
        c.ForceMoveRoute(packed.data(), static_cast<int32_t>(packed.size()), frequency, repeating,
                         skippable);
    }
};

// ---- steps and jumps ----

TEST_F(MapCharacterTest, StepAndJumpFramesBySpeed) {
    // Frames to use up 256 units. Speed 4 walks 32 units a frame, so 8 frames; a speed 1 jump
    // covers 8 units a frame, so 32. The jump counts 22 and 11 come from distances that do not
    // divide 256: the last frame covers only what is left.
    const int32_t steps[] = {64, 32, 16, 8, 4, 2};
    const int32_t jumps[] = {32, 22, 16, 11, 8, 4};
    for (int32_t speed = 1; speed <= 6; ++speed) {
        Hero.SetPosition(1, 5, 5);
        Hero.Speed = speed;
        Hero.Move(drRight);
        ASSERT_EQ(Hero.X, 6);
        EXPECT_EQ(FramesToStand(Hero), steps[speed - 1]) << "step, speed " << speed;
        // The hero now stands on 6, so this jump spans two tiles. Its duration depends on the
        // speed, not on the length, as Remaining starts at 256 for a jump of any width.
        ASSERT_TRUE(Hero.JumpTo(8, 5));
        EXPECT_EQ(FramesToStand(Hero), jumps[speed - 1]) << "jump, speed " << speed;
        EXPECT_EQ(Hero.X, 8);
        EXPECT_FALSE(Hero.Jumping);
    }
}

TEST_F(MapCharacterTest, ScreenPositionDuringASpeedFourStep) {
    Hero.Speed = 4;
    Hero.SetPosition(1, 5, 5);
    // The screen point is the middle of the tile's bottom edge: 5 * 16 + 8 = 88 across and (5 + 1)
    // * 16 = 96 down.
    EXPECT_EQ(Hero.ScreenX(), 88);
    EXPECT_EQ(Hero.ScreenY(), 96);
    Hero.Move(drRight);
    std::vector<int32_t> right;
    while (Hero.Remaining > 0) {
        Frame();
        right.push_back(Hero.ScreenX());
    }
    // X is already 6 when the step begins, so the picture trails behind the tile: 32 units a frame
    // are 2 pixels, from 90 up to 6 * 16 + 8 = 104.
    EXPECT_EQ(right, (std::vector<int32_t>{90, 92, 94, 96, 98, 100, 102, 104}));
    Hero.Move(drLeft);
    std::vector<int32_t> left;
    while (Hero.Remaining > 0) {
        Frame();
        left.push_back(Hero.ScreenX());
    }
    EXPECT_EQ(left, (std::vector<int32_t>{102, 100, 98, 96, 94, 92, 90, 88}));
    Hero.Move(drDown);
    Frame();
    EXPECT_EQ(Hero.ScreenY(), 96 + 2);
    // The scroll moves the picture by whole pixels.
    FramesToStand(Hero);
    // Scroll counts 16 units to a pixel and drops the fraction toward zero: 40 gives 2 pixels and
    // -17 gives -1, which moves the picture down by one.
    GameMap->ScrollX = 40;
    GameMap->ScrollY = -17;
    EXPECT_EQ(Hero.ScreenX(), 88 - 2);
    EXPECT_EQ(Hero.ScreenY(), 112 + 1);
}

// A character on a tile far beyond the map (a transfer can put it there)
// stands far off the screen, whatever the tile.
TEST_F(MapCharacterTest, ScreenPositionOfATileFarBeyondTheMap) {
    // Sixteen times any of these tiles is outside int32, so a plain product would overflow and
    // might land near the view. The result is held at 2^30 on either side instead.
    for (int32_t tile : {1149833730, INT32_MAX, INT32_MIN}) {
        Hero.SetPosition(1, tile, tile);
        EXPECT_EQ(Hero.ScreenX(), tile > 0 ? 1 << 30 : -(1 << 30)) << tile;
        EXPECT_EQ(Hero.ScreenY(), tile > 0 ? 1 << 30 : -(1 << 30)) << tile;
        EXPECT_FALSE(Hero.IsOnScreen()) << tile;
    }
}

TEST_F(MapCharacterTest, ScreenPositionOnLoopingMapsStaysNearTheView) {
    // Mode 3 loops both axes; the map is 320 by 240 pixels, exactly one view.
    Layout(20, 15, 3);
    Hero.SetPosition(1, 0, 0);
    GameMap->ScrollX = 19 * 256;
    GameMap->ScrollY = 14 * 256;
    // Unwrapped, the hero would be at 8 - 304 = -296, off the left side. One map width is added,
    // which gives 24; in the same way the height gives 16 - 224 + 240 = 32.
    EXPECT_EQ(Hero.ScreenX(), 8 - 19 * 16 + 320);
    EXPECT_EQ(Hero.ScreenY(), 16 - 14 * 16 + 240);
    // A step left across the seam.
    GameMap->ScrollX = 0;
    GameMap->ScrollY = 0;
    // The tile becomes 19 with a whole step still to go, so the raw position is 19 * 16 + 8 + 16 =
    // 328. That is one past the range, and taking off 320 leaves 8. One frame later the raw 327 is
    // inside the range and stays.
    Hero.Move(drLeft);
    EXPECT_EQ(Hero.X, 19);
    // Brought into -8 .. 327: the sprite leaves tile 0 towards the left edge,
    // then stands in for the right edge.
    EXPECT_EQ(Hero.ScreenX(), 8);
    Frame();
    EXPECT_EQ(Hero.ScreenX(), 19 * 16 + 8 + 15);
}

TEST_F(MapCharacterTest, JumpHeightArc) {
    Hero.Jumping = 1;
    // Pairs of Remaining and height. The arc is symmetric with its top of 16 pixels at half way; a
    // quarter from either end it is already at 12, so it rises fast and flattens at the top.
    const std::vector<std::pair<int32_t, int32_t>> arc = {
        {256, 0}, {192, 12}, {128, 16}, {64, 12}, {0, 0}};
    for (auto [r, h] : arc) {
        Hero.Remaining = r;
        EXPECT_EQ(Hero.JumpHeight(), h) << r;
    }
    Hero.Jumping = 0;
    EXPECT_EQ(Hero.JumpHeight(), 0);
}

TEST_F(MapCharacterTest, JumpScreenPositionRunsBetweenTheTiles) {
    Hero.Speed = 3;
    ASSERT_TRUE(Hero.JumpTo(9, 5));
    EXPECT_EQ(Hero.JumpFromX, 5);
    EXPECT_EQ(Hero.ScreenX(), 88);
    Frame();
    Frame();
    Frame(); // 48 of 256 units gone
    // The position is a weighted mean of start and target tile in units: (48 * 9 + 208 * 5) / 16 +
    // 8 = 100, that is 12 of the 64 pixels gone.
    EXPECT_EQ(Hero.ScreenX(), ((256 - 208) * 9 + 208 * 5) / 16 + 8);
    // The height of the arc is not part of ScreenY, which stays on the ground line; whoever draws
    // the jump has to take JumpHeight into account separately.
    EXPECT_EQ(Hero.ScreenY(), 96);
    EXPECT_GT(Hero.JumpHeight(), 0);
}

// ---- passability of steps ----

struct EdgeCase {
    // Passage bits of the two tiles for a step to the right: 0x04 is the right edge of the source
    // and 0x02 the left edge of the target.
    uint8_t Source, Target;
    bool Steps;
};

TEST_F(MapCharacterTest, AStepNeedsTheSourceEdgeAndTheTargetsOppositeEdge) {
    // 0x0B lacks just 0x04 and 0x0D just 0x02, so each blocked case fails on a single edge while
    // the other tile would let the step through.
    const std::vector<EdgeCase> cases = {
        {0x04, 0x02, true}, {0x0B, 0x02, false}, {0x04, 0x0D, false}, {0x0F, 0x0F, true}};
    for (const EdgeCase& c : cases) {
        Lower(5, 5, 1, c.Source);
        Lower(6, 5, 2, c.Target);
        // An open case leaves the hero on (6, 5), so each case has to begin from (5, 5) again.
        Hero.SetPosition(1, 5, 5);
        Hero.Move(drRight);
        EXPECT_EQ(Hero.X == 6, c.Steps) << int(c.Source) << " " << int(c.Target);
        EXPECT_EQ(Hero.Facing, drRight); // turns even when blocked
    }
}

TEST_F(MapCharacterTest, MapEdgesBlockUnlessTheAxisLoops) {
    Hero.SetPosition(1, 0, 0);
    Hero.Move(drLeft);
    Hero.Move(drUp);
    EXPECT_EQ(Hero.Remaining, 0);
    // Mode 2 loops the x axis alone: the step left from 0 lands on 19, while the step up from row
    // 0 still fails.
    Layout(20, 15, 2);
    Hero.Move(drLeft);
    EXPECT_EQ(Hero.X, 19);
    FramesToStand(Hero);
    Hero.Move(drUp);
    EXPECT_EQ(Hero.Y, 0);
    EXPECT_EQ(Hero.Remaining, 0);
    // Across the seam the step needs the seam's edges like any other.
    Lower(19, 0, 1, 0x0F);
    Lower(0, 0, 2, 0x0D); // no left edge
    // The missing left edge of tile 0 stops both directions: leaving it to the left fails on the
    // source edge, and entering it from 19 fails on the target's opposite edge.
    Hero.SetPosition(1, 0, 0);
    Hero.Move(drLeft);
    EXPECT_EQ(Hero.X, 0);
    Hero.SetPosition(1, 19, 0);
    Hero.Move(drRight);
    EXPECT_EQ(Hero.X, 19);
}

TEST_F(MapCharacterTest, DiagonalStepTakesEitherPath) {
    // From (5, 5) up-right: up-then-right open, right-then-up blocked.
    Lower(6, 5, 1, 0x00);
    Hero.Move(drUpRight);
    EXPECT_EQ(Hero.X, 6);
    EXPECT_EQ(Hero.Y, 4);
    EXPECT_EQ(Hero.MoveDir, drUpRight);
    FramesToStand(Hero);
    // Both paths blocked: no step, and the facing flips only when incompatible.
    Layout(20, 15, 0);
    Hero.SetPosition(1, 5, 5);
    Lower(6, 5, 1, 0x00);
    Lower(5, 4, 1, 0x00);
    // Left is the opposite of the diagonal's sideways part, so the facing turns to right although
    // no step is made. Up, tried next, is itself part of up-right and therefore stays.
    Hero.Facing = drLeft;
    Hero.Move(drUpRight);
    EXPECT_EQ(Hero.Remaining, 0);
    EXPECT_EQ(Hero.Facing, drRight);
    Hero.Facing = drUp;
    Hero.Move(drUpRight);
    EXPECT_EQ(Hero.Facing, drUp);
    // A step on the spot for a code that is no direction.
    Hero.Move(9);
    // The step is begun with its full distance although the tile does not change, so the character
    // is busy for as long as a real step would take.
    EXPECT_EQ(Hero.Remaining, 256);
    EXPECT_EQ(Hero.X, 5);
}

struct CollideCase {
    uint8_t LayerA, LayerB, NoOverlapA, NoOverlapB;
    bool Blocks;
};

TEST_F(MapCharacterTest, CharactersBlockByLayerAndNoOverlap) {
    // Equal layers block. With different layers, NoOverlap on either of the two is enough to
    // block, whether it belongs to the mover or to the one standing there.
    const std::vector<CollideCase> cases = {
        {1, 1, 0, 0, true}, {0, 1, 0, 0, false}, {0, 0, 0, 0, true},  {2, 2, 0, 0, true},
        {0, 1, 1, 0, true}, {2, 0, 0, 1, true},  {1, 2, 0, 0, false},
    };
    for (const CollideCase& c : cases) {
        GameMap->Events.Clear();
        TWalker& a = AddEvent(1, 5, 6);
        TWalker& b = AddEvent(2, 6, 6);
        a.Layer = c.LayerA;
        b.Layer = c.LayerB;
        a.NoOverlap = c.NoOverlapA;
        b.NoOverlap = c.NoOverlapB;
        // A sheet name keeps the events from counting as tiles. An event below the hero with an
        // empty name would bring in the passage of its upper chip as well, and the layer rule
        // would not be tested alone.
        a.GraphicName = b.GraphicName = "Sheet";
        a.Move(drRight);
        EXPECT_EQ(a.X == 5, c.Blocks)
            << int(c.LayerA) << int(c.LayerB) << int(c.NoOverlapA) << int(c.NoOverlapB);
    }
    // NoOverlap never applies to the party.
    GameMap->Events.Clear();
    TWalker& e = AddEvent(3, 6, 5);
    e.Layer = clAbove;
    e.NoOverlap = 1;
    e.GraphicName = "Sheet";
    Hero.Move(drRight);
    EXPECT_EQ(Hero.X, 6);
    FramesToStand(Hero);
    // Inactive, flying and "through" characters never block.
    e.SetPosition(1, 7, 5);
    e.Layer = clSame;
    for (auto change : std::vector<void (*)(TQyrgCharacter&)>{
             [](TQyrgCharacter& c) { c.Active = 0; }, [](TQyrgCharacter& c) { c.Flying = 1; },
             [](TQyrgCharacter& c) { c.Through = 1; }}) {
        // All three states are reset before one is changed, so each is shown to open the way by
        // itself.
        e.Active = 1;
        e.Flying = e.Through = 0;
        change(e);
        Hero.SetPosition(1, 6, 5);
        Hero.Move(drRight);
        EXPECT_EQ(Hero.X, 7);
    }
    // "Through" passes everything, the map's edge aside.
    Lower(8, 5, 1, 0x00);
    Hero.SetPosition(1, 7, 5);
    Hero.Through = 1;
    Hero.Move(drRight);
    EXPECT_EQ(Hero.X, 8);
    Hero.SetPosition(1, 19, 5);
    Hero.Move(drRight);
    EXPECT_EQ(Hero.X, 19);
}

TEST_F(MapCharacterTest, ABlockerIsUpdatedFirstAndMayStepAway) {
    TWalker& e = AddEvent(1, 6, 5);
    Force(e, {mvRight}); // steps right in its next update
    // Move is called without a frame in between, so e's route can run only from inside the hero's
    // step. The tile is judged after that update, when e has already gone on to 7.
    Hero.Move(drRight);
    EXPECT_EQ(e.X, 7);
    EXPECT_EQ(Hero.X, 6);
    EXPECT_TRUE(e.UpdatedThisFrame);
}

TEST_F(MapCharacterTest, ALowerTileCharacterThatCannotLeaveCollidesWithTheHerosLayer) {
    // An event on the lower layer showing upper chip 4, whose passage byte
    // lacks the left edge, blocks a character on the hero's layer.
    Chips->UpperPass[4] = 0x1D;
    TWalker& tile = AddEvent(1, 5, 6);
    tile.Layer = clBelow;
    tile.GraphicIndex = 4;
    TWalker& other = AddEvent(2, 4, 6);
    other.GraphicName = "Sheet";
    // Layers 0 and 1 would not block each other by themselves; it is the missing 0x02 that makes
    // this step collide. 0x1D does contain 0x04, so the way back to the right stays open.
    tile.Move(drLeft);
    EXPECT_EQ(tile.X, 5);
    tile.Move(drRight);
    EXPECT_EQ(tile.X, 6);
}

TEST_F(MapCharacterTest, JumpTargetsUseTheNoDirectionRuleOnEveryRow) {
    // Row 0 and row 3 tiles open on every edge but the right one.
    Chips->UpperPass[6] = 0x0B;
    Upper(5, 0, 6, 0x0B);
    Upper(5, 3, 6, 0x0B);
    Hero.SetPosition(1, 5, 2);
    // Coming from below, this jump succeeds although the right edge is closed: a landing has no
    // direction, and a tile with some edge open is accepted.
    EXPECT_TRUE(Hero.JumpTo(5, 0));
    FramesToStand(Hero);
    Hero.SetPosition(1, 5, 5);
    EXPECT_TRUE(Hero.JumpTo(5, 3));
    FramesToStand(Hero);
    // A target closed on all edges is not jumped onto; the jump turns anyway.
    Upper(8, 3, 7, 0x00);
    Hero.SetPosition(1, 5, 3);
    EXPECT_FALSE(Hero.JumpTo(8, 3));
    EXPECT_EQ(Hero.Facing, drRight);
    EXPECT_EQ(Hero.Remaining, 0);
    // A jump onto the own tile always succeeds.
    Upper(5, 3, 7, 0x00);
    // The tile under the hero is now closed on all edges, yet the jump is accepted because it does
    // not leave the tile. With no distance to judge by, the direction becomes down.
    EXPECT_TRUE(Hero.JumpTo(5, 3));
    EXPECT_EQ(Hero.MoveDir, drDown);
}

TEST_F(MapCharacterTest, JumpAcrossALoopingSeamKeepsTheStartNextToTheTarget) {
    Layout(20, 15, 2);
    Hero.SetPosition(1, 1, 5);
    ASSERT_TRUE(Hero.JumpTo(-2, 5));
    EXPECT_EQ(Hero.X, 18);
    // The target -2 wraps to 18 and the start moves by the same 20, from 1 to 21. The difference
    // stays 3 tiles, so the picture slides three tiles left instead of seventeen to the right.
    EXPECT_EQ(Hero.JumpFromX, 21);
    EXPECT_EQ(Hero.MoveDir, drLeft);
}

// ---- facing and turns ----

TEST_F(MapCharacterTest, FacingFollowsTheStepUnlessLocked) {
    struct Case {
        uint8_t Dir, Before, After;
    };
    // A diagonal keeps a facing that is one of its two parts. A facing opposite to one of them
    // flips over: with up-right, down becomes up and left becomes right.
    const std::vector<Case> cases = {
        {drUp, drDown, drUp},         {drUpRight, drDown, drUp},
        {drUpRight, drLeft, drRight}, {drUpRight, drRight, drRight},
        {drDownRight, drUp, drDown},  {drDownRight, drLeft, drRight},
        {drDownLeft, drUp, drDown},   {drDownLeft, drRight, drLeft},
        {drUpLeft, drRight, drLeft},  {drUpLeft, drDown, drUp},
        {drUpLeft, drLeft, drLeft},
    };
    for (const Case& c : cases) {
        Hero.Facing = c.Before;
        Hero.MoveDir = c.Dir;
        Hero.UpdateFacing();
        EXPECT_EQ(Hero.Facing, c.After) << int(c.Dir) << " " << int(c.Before);
    }
    Hero.FacingLocked = 1;
    Hero.Facing = drDown;
    Hero.Move(drLeft);
    EXPECT_EQ(Hero.Facing, drDown);
    EXPECT_EQ(Hero.X, 4);
}

TEST_F(MapCharacterTest, TurnsAndFacingToward) {
    struct Case {
        void (TQyrgCharacter::*Turn)();
        uint8_t From, To;
    };
    // Turning works on the four straight directions; the diagonals tried here come out as down
    // whichever way the turn goes.
    const std::vector<Case> cases = {
        {&TQyrgCharacter::TurnLeft, drUp, drLeft},
        {&TQyrgCharacter::TurnLeft, drLeft, drDown},
        {&TQyrgCharacter::TurnLeft, drRight, drUp},
        {&TQyrgCharacter::TurnLeft, drUpLeft, drDown},
        {&TQyrgCharacter::TurnRight, drUp, drRight},
        {&TQyrgCharacter::TurnRight, drLeft, drUp},
        {&TQyrgCharacter::TurnRight, drUpRight, drDown},
        {&TQyrgCharacter::TurnAround, drUp, drDown},
        {&TQyrgCharacter::TurnAround, drLeft, drRight},
        {&TQyrgCharacter::TurnAround, drUpLeft, drDown},
    };
    for (const Case& c : cases) {
        Hero.MoveDir = c.From;
        (Hero.*c.Turn)();
        EXPECT_EQ(Hero.MoveDir, c.To);
    }
    // Seen from (5, 5), the longer axis decides: (9, 6) is 4 across and 1 down, so right. On a tie
    // the vertical axis wins, as for (8, 8) and (2, 2), and the own tile gives down.
    const std::vector<std::tuple<int32_t, int32_t, uint8_t>> toward = {
        {2, 5, drLeft}, {9, 6, drRight}, {6, 1, drUp},  {5, 9, drDown},
        {8, 8, drDown}, {2, 2, drUp},    {5, 5, drDown}};
    for (auto [x, y, d] : toward) {
        Hero.FaceToward(x, y);
        EXPECT_EQ(Hero.MoveDir, d) << x << "," << y;
    }
    // On a looping map the short way round counts.
    Layout(20, 15, 3);
    Hero.SetPosition(1, 1, 1);
    // From 1 to 19 it is 18 tiles right or 2 left across the seam. Likewise row 13 is 12 down or 3
    // up.
    Hero.FaceToward(19, 1);
    EXPECT_EQ(Hero.MoveDir, drLeft);
    Hero.FaceToward(1, 13);
    EXPECT_EQ(Hero.MoveDir, drUp);
}

TEST_F(MapCharacterTest, RandomTurnsTakeTheRandomSource) {
    // The first four numbers pick up, right, left and down in that order. In the last two, 1 turns
    // right and 0 turns left, which takes the hero from up to right and back.
    test::TScriptedRandom random({0, 1, 2, 3, 1, 0});
    test::TScopedRandom scope(random);
    const uint8_t faces[] = {drUp, drRight, drLeft, drDown};
    for (uint8_t want : faces) {
        Hero.FaceRandom();
        EXPECT_EQ(Hero.MoveDir, want);
    }
    Hero.MoveDir = drUp;
    Hero.TurnLeftOrRight();
    EXPECT_EQ(Hero.MoveDir, drRight);
    Hero.TurnLeftOrRight();
    EXPECT_EQ(Hero.MoveDir, drUp);
}

// ---- move routes ----

TEST_F(MapCharacterTest, WaitThenStepWaitsHalfTheMoveWaitPlusTwenty) {
    TWalker& e = AddEvent(1, 2, 2);
    Force(e, {mvWait, mvRight}, 3);
    // The first command does not wait for these 64 frames: the very next frame runs mvWait, which
    // replaces them by 64 / 2 + 20 = 52.
    EXPECT_EQ(e.MoveWait, 64);
    Frame();
    EXPECT_EQ(e.MoveWait, 52);
    EXPECT_EQ(e.ForcedIndex, 1);
    for (int32_t frame = 2; frame <= 52; ++frame)
        Frame();
    EXPECT_EQ(e.X, 2);
    // The count has to go past the wait, not just reach it: after 52 frames e still stands, and
    // frame 53 takes the step. That step then sets the plain wait of 64 again.
    EXPECT_EQ(e.StopCount, 52);
    Frame();
    EXPECT_EQ(e.X, 3);
    EXPECT_GT(e.Remaining, 0);
    EXPECT_EQ(e.MoveWait, 64);
}

TEST_F(MapCharacterTest, ForcedRouteEndsAfterItsLastStep) {
    TWalker& e = AddEvent(1, 2, 2);
    e.Frequency = 5;
    Force(e, {mvRight}, 8);
    EXPECT_EQ(e.SavedFrequency, 5);
    EXPECT_EQ(e.Frequency, 8);
    Frame();
    EXPECT_EQ(e.X, 3);
    // The last command has been read, but the route stays in force while its step is under way.
    // Once e stands, the frequency from before the route returns, and with it the wait of 16 that
    // belongs to frequency 5.
    EXPECT_TRUE(e.ForcedActive);
    FramesToStand(e);
    EXPECT_FALSE(e.ForcedActive);
    EXPECT_EQ(e.Frequency, 5);
    EXPECT_EQ(e.MoveWait, 16);
    // An empty route is cancelled at once.
    Force(e, {}, 3);
    EXPECT_FALSE(e.ForcedActive);
    EXPECT_EQ(e.Frequency, 5);
}

TEST_F(MapCharacterTest, RepeatingRouteRunsRoundAndBlockedStepsWait) {
    TWalker& e = AddEvent(1, 2, 2);
    Force(e, {mvRight, mvLeft}, 8, true);
    Frame();
    FramesToStand(e);
    Frame();
    EXPECT_EQ(e.X, 2);
    FramesToStand(e);
    Frame();
    EXPECT_EQ(e.X, 3);
    // ForcedDone records that one full round is over; ForcedActive stays set, since a repeating
    // route runs until it is cancelled.
    EXPECT_TRUE(e.ForcedDone);
    EXPECT_TRUE(e.ForcedActive);
    // A blocked step that may not be skipped is tried again every frame.
    FramesToStand(e);
    e.CancelMoveRoute();
    Lower(4, 2, 1, 0x00);
    Force(e, {mvRight}, 8, true);
    for (int32_t i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(e.X, 3);
    // The index does not move past a command that failed, so the step goes through as soon as the
    // tile opens.
    EXPECT_EQ(e.ForcedIndex, 0);
    EXPECT_EQ(e.Remaining, 0);
    // Skippable: the failed step is passed over and the turn undone.
    e.Facing = drUp;
    // Both commands are handled in one frame: the step right fails and is dropped, and the step
    // down follows at once.
    Force(e, {mvRight, mvDown}, 8, false, true);
    Frame();
    EXPECT_EQ(e.Facing, drDown);
    EXPECT_EQ(e.Y, 3);
}

TEST_F(MapCharacterTest, MoveForwardKeepsTheFacing) {
    TWalker& e = AddEvent(1, 2, 2);
    // The two directions differ on purpose: a forward step follows MoveDir, and unlike the other
    // steps it does not bring Facing into line.
    e.MoveDir = drRight;
    e.Facing = drUp;
    Force(e, {mvForward});
    Frame();
    EXPECT_EQ(e.X, 3);
    EXPECT_EQ(e.Facing, drUp);
}

TEST_F(MapCharacterTest, TowardAndAwayFromTheHero) {
    TWalker& e = AddEvent(1, 9, 5);
    Force(e, {mvTowardHero});
    Frame();
    EXPECT_EQ(e.X, 8);
    FramesToStand(e);
    Force(e, {mvAwayFromHero});
    Frame();
    EXPECT_EQ(e.X, 9);
    EXPECT_EQ(e.Facing, drRight);
}

struct TurnCommandCase {
    int32_t Code;
    uint8_t FacingBefore;
    uint8_t Want;
};

TEST_F(MapCharacterTest, TurnCommandsSetTheFacingEvenWhenLocked) {
    const std::vector<TurnCommandCase> cases = {
        {mvFaceUp, drDown, drUp},
        {mvFaceRight, drDown, drRight},
        {mvFaceDown, drUp, drDown},
        {mvFaceLeft, drUp, drLeft},
        {mvTurnRight, drUp, drRight},
        {mvTurnLeft, drUp, drLeft},
        {mvTurnAround, drLeft, drRight},
        {mvFaceHero, drUp, drLeft},
        {mvFaceAwayFromHero, drUp, drRight},
    };
    for (const TurnCommandCase& c : cases) {
        TWalker& e = AddEvent(1, 7, 5); // the hero stands left of it
        e.FacingLocked = 1;
        e.Facing = c.FacingBefore;
        // MoveDir differs from the facing in most cases, which shows that relative turns start
        // from Facing: up turned right gives right, while down turned right would give left.
        e.MoveDir = drDown;
        Force(e, {c.Code, mvStopAnimation}, 3);
        Frame();
        EXPECT_EQ(e.Facing, c.Want) << c.Code;
        EXPECT_EQ(e.MoveDir, c.Want) << c.Code;
        // A turn waits half of the 64 frames of frequency 3, without the extra 20 of mvWait. It
        // also ends the frame's run of commands, so mvStopAnimation at index 1 has not been
        // reached.
        EXPECT_EQ(e.MoveWait, 32) << c.Code;
        EXPECT_EQ(e.ForcedIndex, 1) << c.Code;
        GameMap->Events.Clear();
    }
}

TEST_F(MapCharacterTest, JumpBlockTurnsAndMovesTheTarget) {
    TWalker& e = AddEvent(1, 2, 2);
    e.MoveDir = drRight;
    e.Facing = drRight;
    // right, turn right (to down), forward, forward-right diagonal.
    Force(e, {mvBeginJump, mvRight, mvTurnRight, mvForward, mvDownRight, mvEndJump, mvWait}, 4);
    Frame();
    EXPECT_TRUE(e.Jumping);
    EXPECT_EQ(e.X, 4);
    EXPECT_EQ(e.Y, 4);
    EXPECT_EQ(e.ForcedIndex, 6);
    EXPECT_EQ(e.MoveWait, 32);
    // Outside a block an end-jump is ignored.
    FramesToStand(e);
    e.CancelMoveRoute();
    Force(e, {mvEndJump, mvRight});
    Frame();
    EXPECT_EQ(e.X, 5);
}

TEST_F(MapCharacterTest, UnterminatedJumpBlockNeverJumps) {
    TWalker& e = AddEvent(1, 2, 2);
    Force(e, {mvBeginJump, mvRight, mvRight});
    Frame();
    EXPECT_FALSE(e.Jumping);
    EXPECT_EQ(e.X, 2);
    Frame();
    // The route runs out without an mvEndJump, so the target it had gathered is dropped and the
    // route ends as usual.
    EXPECT_FALSE(e.ForcedActive);
    EXPECT_EQ(e.X, 2);
}

TEST_F(MapCharacterTest, BlockedJumpRetriesTheBlockUnlessSkippable) {
    TWalker& e = AddEvent(1, 2, 2);
    Upper(4, 2, 9, 0x00);
    Force(e, {mvBeginJump, mvRight, mvRight, mvEndJump, mvLeft}, 8, true);
    Frame();
    // The index goes back to mvBeginJump, not to the command that failed: the target is gathered
    // anew from where the character stands at the next try.
    EXPECT_EQ(e.ForcedIndex, 0);
    EXPECT_FALSE(e.Jumping);
    e.CancelMoveRoute();
    e.MoveDir = drUp;
    e.Facing = drUp;
    Force(e, {mvBeginJump, mvRight, mvRight, mvEndJump, mvLeft}, 8, false, true);
    Frame();
    EXPECT_EQ(e.X, 1); // passed over to the step left
    EXPECT_EQ(e.Facing, drLeft);
}

TEST_F(MapCharacterTest, SettingCommandsRunTogetherInOneFrame) {
    std::vector<std::string> sounds;
    Folder.Write("Sound/Beep.wav", std::string("RIFF"));
    // The listener holds a reference to the local vector, so it has to be removed before the test
    // returns.
    SetSonveraListener([&](const TSonveraCall& call) {
        if (call.Text.find("Beep") != std::string::npos) sounds.push_back(call.Name);
    });
    TWalker& e = AddEvent(1, 2, 2);
    e.Speed = 6;
    e.Frequency = 1;
    e.Transparency = 7;
    // Values stop at their limits: speed 6 stays 6, frequency goes 1, 2, 1, 1, and transparency
    // goes 7, 7, 6, 5. The unknown code 99 is stepped over and does not end the run.
    Force(e,
          {mvLockFacing, mvSpeedUp, mvFrequencyUp, mvFrequencyDown, mvFrequencyDown, mvThroughOn,
           mvStopAnimation, mvMoreTransparent, mvLessTransparent, mvLessTransparent, mvSwitchOn,
           mvChangeGraphic, mvPlaySound, 99, mvWait},
          1);
    Frame();
    SetSonveraListener(nullptr);
    EXPECT_TRUE(e.FacingLocked);
    EXPECT_EQ(e.Speed, 6);
    EXPECT_EQ(e.Frequency, 1);
    EXPECT_TRUE(e.RouteThrough);
    EXPECT_TRUE(e.Through);
    EXPECT_TRUE(e.AnimStopped);
    EXPECT_EQ(e.Transparency, 5);
    EXPECT_EQ(GameSystem->GetSwitch(5), 1);
    EXPECT_EQ(e.GraphicName, "Hat");
    EXPECT_EQ(e.GraphicIndex, 2);
    EXPECT_FALSE(sounds.empty());
    EXPECT_EQ(e.ForcedIndex, 15);
    // Frequency 1 waits 256 frames, so mvWait gives half of that plus 20. It is the fifteenth
    // command and ends the run with the index past the last one.
    EXPECT_EQ(e.MoveWait, 128 + 20);

    e.CancelMoveRoute();
    e.Speed = 1;
    e.AnimType = caFixedNormal;
    Force(e, {mvUnlockFacing, mvSpeedDown, mvSwitchOff, mvThroughOff, mvResumeAnimation, mvWait},
          8);
    Frame();
    EXPECT_TRUE(e.FacingLocked); // fixed animation types keep the lock
    EXPECT_EQ(e.Speed, 1);
    EXPECT_EQ(GameSystem->GetSwitch(5), 0);
    EXPECT_FALSE(e.Through);
    EXPECT_FALSE(e.AnimStopped);
    e.CancelMoveRoute();
    e.AnimType = caNormal;
    Force(e, {mvUnlockFacing, mvSpeedUp, mvWait}, 8);
    Frame();
    EXPECT_FALSE(e.FacingLocked);
    EXPECT_EQ(e.Speed, 2);
}

TEST_F(MapCharacterTest, SetHiddenTakesThroughFromTheRoute) {
    Hero.Through = 1;
    Hero.SetHidden(true);
    EXPECT_TRUE(Hero.Hidden);
    // Through is worked out again from RouteThrough whenever hiding changes, so a value set by
    // hand is lost; the same happens when the hero is shown again.
    EXPECT_FALSE(Hero.Through);
    Hero.RouteThrough = 1;
    Hero.SetHidden(false);
    EXPECT_TRUE(Hero.Through);
}

// ---- animation and flash ----

TEST_F(MapCharacterTest, WalkingPatternComesToRestOnTheMiddleColumn) {
    Hero.Speed = 4; // step period 8, standing period 10
    Hero.Move(drRight);
    FramesToStand(Hero);
    EXPECT_EQ(Hero.Pattern, 2);
    // When the step ends the pattern is still on a foot; the standing period of 10 frames has to
    // pass before it moves on to 3, where it stays.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Hero.Pattern, 3);
    for (int32_t i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(Hero.Pattern, 3);
    // The stepping types keep stepping while standing.
    Hero.AnimType = caStepping;
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Hero.Pattern, 0);
    // Stopping does not freeze the foot that is showing: one frame takes pattern 0 on to 1, which
    // is a resting pattern like 3.
    Hero.AnimStopped = 1;
    Frame();
    EXPECT_EQ(Hero.Pattern, 1);
    // A spinning character turns clockwise every spin period.
    Hero.AnimStopped = 0;
    Hero.AnimType = caSpin;
    // The count starts from zero so that the first turn takes a whole spin period, 8 frames at
    // speed 4.
    Hero.AnimCount = 0;
    Hero.Facing = drLeft;
    for (int32_t i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(Hero.Facing, drUp);
    for (int32_t i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(Hero.Facing, drRight);
}

// A character saved with its frame counters at the largest number counts on
// from there without overflow: the standing count stays, the pattern turns.
TEST_F(MapCharacterTest, FrameCountersAndTileIndexFromASaveAtTheLargestNumber) {
    for (const uint8_t type : {caNormal, caStepping, caSpin}) {
        SCOPED_TRACE(static_cast<int>(type));
        Hero.AnimType = type;
        Hero.AnimStopped = 0;
        Hero.Pattern = 0;
        Hero.StopCount = INT32_MAX;
        Hero.AnimCount = INT32_MAX;
        Frame();
        EXPECT_EQ(Hero.StopCount, INT32_MAX);
        EXPECT_EQ(Hero.AnimCount, 0);
    }
    // A tile character of the largest index takes the passage of the last
    // upper chip, as every index past it does.
    Hero.AnimType = caNormal;
    Hero.Layer = clBelow;
    // An empty name on the layer below makes the hero a tile character, and its index then selects
    // a passage entry; INT32_MAX must not be used as a plain table index.
    Hero.GraphicName.clear();
    for (const int32_t index : {144, INT32_MAX}) {
        Hero.SetPosition(1, 5, 5);
        Hero.GraphicIndex = index;
        Hero.Move(drRight);
        EXPECT_EQ(Hero.X, 6) << index;
    }
}

TEST_F(MapCharacterTest, FlashFadesOverItsFrames) {
    // The level 32 falls by 32 / 4 = 8 a frame and stops at zero. The colour is left as it was, so
    // a faded flash is recognised by its level, not by its colour.
    Hero.Flash(31, 0, 10, 32.0, 4);
    std::vector<double> levels;
    for (int32_t i = 0; i < 5; ++i) {
        Frame();
        levels.push_back(Hero.FlashLevel);
    }
    EXPECT_EQ(levels, (std::vector<double>{24.0, 16.0, 8.0, 0.0, 0.0}));
    EXPECT_EQ(Hero.FlashRed, 31);
}

TEST_F(MapCharacterTest, OnScreenAndSameTile) {
    // Tile 21 puts the middle of the sprite at 344, a little beyond the 320 pixels of the view,
    // and still counts as on screen; tile 22 at 360 does not.
    Hero.SetPosition(1, 21, 5);
    EXPECT_TRUE(Hero.IsOnScreen());
    Hero.SetPosition(1, 22, 5);
    EXPECT_FALSE(Hero.IsOnScreen());
    TWalker& e = AddEvent(1, 22, 5);
    EXPECT_TRUE(e.IsAt(Hero));
    // Sharing a tile is not enough: a character still on its way into the tile is not yet at it.
    e.Remaining = 10;
    EXPECT_FALSE(e.IsAt(Hero));
}

TEST_F(MapCharacterTest, TimingTableClampsItsIndex) {
    // The limits depend on the row: move waits are indexed by a frequency from 1 to 8, distances
    // by a speed from 1 to 6. So 0 and -3 read the first entry, 9 and 7 the last.
    EXPECT_EQ(CharTimingValue(ctMoveWait, 0), 256);
    EXPECT_EQ(CharTimingValue(ctMoveWait, 9), 0);
    EXPECT_EQ(CharTimingValue(ctWalkDistance, 7), 128);
    EXPECT_EQ(CharTimingValue(ctJumpDistance, -3), 8);
    EXPECT_EQ(CharTimingValue(ctSpin, 3), 12);
}

// ---- drawing ----

TEST_F(MapCharacterTest, DrawsItsCellOnTheFootLineAndAgainOnSmallLoopingMaps) {
    test::TIndexedImage image = test::PatternImage(288, 256);
    Folder.Write("CharSet/Walker.xyz", test::IndexedXyzFile(image));
    AttachMapGraphics(*Map);
    // The map is 160 by 128 pixels, half the board each way, so the same character has to appear
    // four times.
    Layout(10, 8, 3);
    Hero.SetPosition(1, 2, 3);
    // Character 5 is the second of the second row, so its block starts at (72, 128). Pattern 2
    // adds 2 * 24 and facing left adds 3 * 32, which gives the cell at (120, 224).
    Hero.SetGraphic("Walker", 5);
    Hero.Facing = drLeft;
    Hero.Pattern = 2;
    TNimbraBoard board(320, 240);
    Hero.Draw(board);
    auto* sheets = static_cast<TQyrCharSetGraphic*>(Map->CharSetGraphic());
    const TNimbraSheet* sheet = sheets->GetSheet(sheets->IndexOf("Walker"));
    ASSERT_NE(sheet, nullptr);
    // Character 5, facing left, right foot: the sheet's cell at (120, 224);
    // centre x 40 and foot line 64 put its corner at (28, 32).
    int32_t wrong = 0, blank = 0;
    for (auto [ox, oy] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {160, 0}, {160, 128}, {0, 128}})
        for (int32_t j = 0; j < 32; ++j)
            for (int32_t i = 0; i < 24; ++i)
                if (board.GetBits()[(32 + oy + j) * 320 + 28 + ox + i] !=
                    sheet->ColorTable[image.At(120 + i, 224 + j)])
                    ++wrong;
    // Counts the pixels that are set in the row just above the sprite's top at 32; the copies must
    // not reach into it.
    for (int32_t i = 0; i < 320; ++i)
        blank += board.GetBits()[31 * 320 + i] != 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(blank, 0);
    if (wrong) test::WriteBoardPng(board, test::TestOutputDir() + "character-draw.png");
    // Nothing while not active.
    TNimbraBoard empty(320, 240);
    Hero.Active = 0;
    Hero.Draw(empty);
    EXPECT_EQ(test::BoardCrc(empty), test::BoardCrc(TNimbraBoard(320, 240)));
}

// The screen's shake moves the character with the map, and its tint and
// flash reach the sheet's screen colour control.
TEST_F(MapCharacterTest, DrawnWithTheScreensShakeAndTone) {
    test::TIndexedImage image = test::PatternImage(288, 256);
    Folder.Write("CharSet/Walker.xyz", test::IndexedXyzFile(image));
    AttachMapGraphics(*Map);
    // This map does not loop and is larger than the board, so the character is drawn once and a
    // single cell is compared.
    Layout(30, 20, 0);
    Hero.SetPosition(1, 2, 3);
    Hero.SetGraphic("Walker", 5);
    Hero.Facing = drLeft;
    Hero.Pattern = 2;
    GameScreen->ShakeX = 3;
    // The last argument 0 makes the tint take effect at once, without frames in between, so the
    // sheet has red 50 at this draw.
    GameScreen->SetTint(50, 100, 100, 100, 0);
    TNimbraBoard board(320, 240);
    Hero.Draw(board);
    auto* sheets = static_cast<TQyrCharSetGraphic*>(Map->CharSetGraphic());
    const TNimbraSheet* sheet = sheets->GetSheet(sheets->IndexOf("Walker"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ScreenToneControl.Red, 50);
    // Without the shake the cell's corner is at (28, 32).
    int32_t wrong = 0;
    for (int32_t j = 0; j < 32; ++j)
        for (int32_t i = 0; i < 24; ++i)
            if (board.GetBits()[(32 + j) * 320 + 31 + i] !=
                sheet->ColorTable[image.At(120 + i, 224 + j)])
                ++wrong;
    EXPECT_EQ(wrong, 0);
    if (wrong) test::WriteBoardPng(board, test::TestOutputDir() + "character-shake.png");
    GameScreen->ShakeX = 0;
}

// ---- the save chunks ----

TEST_F(MapCharacterTest, ChunksWriteAndReadBackByteForByte) {
    TWalker fresh(3);
    const TBytes reset = test::SaveBytes(fresh);
    // Position, map, directions, layer, animation type and speed are always written.
    EXPECT_EQ(test::ChunkCodes(reset), (std::vector<int32_t>{11, 12, 13, 21, 22, 33, 35, 37, 41}));

    // The fields are moved off their starting values, since a fresh character writes just the nine
    // chunks above and would leave the others untested.
    TWalker c(3);
    c.Active = 0;
    c.SetPosition(4, 7, 8);
    c.MoveDir = drUpLeft;
    c.Facing = drLeft;
    c.Pattern = 3;
    c.Transparency = 2;
    c.Layer = clAbove;
    c.NoOverlap = 1;
    c.AnimType = caSpin;
    c.FacingLocked = 1;
    c.Speed = 5;
    c.Frequency = 4;
    Force(c, {mvRight, mvWait, mvChangeGraphic, mvPlaySound}, 6, true, true);
    c.Hidden = c.RouteThrough = c.AnimStopped = c.Through = 1;
    c.StopCount = 9;
    c.AnimCount = 3;
    c.Remaining = 128;
    c.Jumping = 1;
    c.JumpFromX = 6;
    c.JumpFromY = -1;
    c.Started = c.Flying = c.UpdatedThisFrame = 1;
    c.SetGraphic("Sheet", 7);
    c.Flash(1, 2, 3, 4.5, 6);
    const TBytes bytes = test::SaveBytes(c);
    TWalker copy(3);
    test::LoadBytes(copy, bytes);
    // Saving the copy again compares all written fields at once. The checks after it look at the
    // route and the flash directly, as the route has to be rebuilt from its packed form.
    EXPECT_EQ(test::SaveBytes(copy), bytes);
    EXPECT_EQ(copy.ForcedRoute->GetCount(), 4);
    EXPECT_EQ(copy.ForcedRoute->GetCommand(2)->GraphicName, "Hat");
    EXPECT_DOUBLE_EQ(copy.FlashLevel, 4.5);
    // After the load the route gives back a valid frequency.
    copy.CancelMoveRoute();
    // The character had frequency 4 before its route, but after a load the route's own frequency 6
    // is what remains once it is cancelled.
    EXPECT_EQ(copy.Frequency, 6);

    // Here cut is the number of bytes kept. Whether the record loses its last byte or nearly
    // everything, the load must throw and not accept a partial record.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 5, size_t{2}}) {
        TWalker broken(3);
        EXPECT_THROW(test::LoadBytes(broken, TBytes(bytes.begin(), bytes.begin() + cut)),
                     EReadError)
            << cut;
    }
}

TEST_F(MapCharacterTest, CodesOutOfRangeAreBroughtIntoRangeOnLoad) {
    TWalker c(1);
    // Values beyond either end go to the nearest limit: frequency 0 becomes 1, speed 99 becomes 6,
    // Remaining 9999 becomes one tile. MoveDir may be a diagonal and stops at drUpLeft, while
    // Facing has four values and stops at drLeft.
    c.Frequency = 0;
    c.Speed = 99;
    c.MoveDir = 200;
    c.Facing = 9;
    c.Layer = 7;
    c.AnimType = 6;
    c.Pattern = -4;
    c.Transparency = 12;
    c.Remaining = 9999;
    c.ForcedIndex = -3;
    TWalker copy(1);
    test::LoadBytes(copy, test::SaveBytes(c));
    EXPECT_EQ(copy.Frequency, 1);
    EXPECT_EQ(copy.Speed, 6);
    EXPECT_EQ(copy.MoveDir, drUpLeft);
    EXPECT_EQ(copy.Facing, drLeft);
    EXPECT_EQ(copy.Layer, clAbove);
    EXPECT_EQ(copy.AnimType, caSpin);
    EXPECT_EQ(copy.Pattern, 0);
    EXPECT_EQ(copy.Transparency, 7);
    EXPECT_EQ(copy.Remaining, 256);
    EXPECT_EQ(copy.ForcedIndex, 0);
    // It then runs without reading outside any table.
    copy.SetPosition(1, 3, 3);
    GameMap->Events.Clear();
    // The copy is not in the map's event list, so it is updated by hand. Clearing the flag lets
    // the second call count as a new frame.
    copy.Update();
    copy.UpdatedThisFrame = 0;
    copy.Update();
}

// A record read in place writes the tile first: one that breaks off after
// it leaves the character filed at the tile it now stands on, its
// directions and the like within their ranges.
TEST_F(MapCharacterTest, ARecordThatBreaksOffLeavesTheCharacterFiledWhereItStands) {
    TWalker& e = AddEvent(3, 1, 2);
    ASSERT_EQ(GameMap->EventTiles().At(1, 2).size(), 1u);
    TWalker source(3);
    // The source is not an event of the map; it serves just to produce a record, so its position
    // is set straight into the fields.
    source.MapID = 1;
    source.X = 5;
    source.Y = 6;
    source.Facing = drLeft;
    source.Speed = 6;
    test::TBytes bytes = test::SaveBytes(source);
    // Here cut is the number of bytes taken off the end. Both lengths leave the position at the
    // front of the record readable, so the load has already moved e when it throws.
    for (const size_t cut : {size_t{3}, bytes.size() / 2}) {
        test::TBytes broken(bytes.begin(), bytes.end() - static_cast<long>(cut));
        TMemoryStream in(std::move(broken));
        EXPECT_THROW(e.LoadFromStream(in), EReadError) << cut;
        EXPECT_EQ(e.X, 5);
        EXPECT_EQ(e.Y, 6);
        EXPECT_TRUE(GameMap->EventTiles().At(1, 2).empty()) << cut;
        // The size is asserted before the first entry is read, and it also shows that e is filed
        // once and not twice.
        ASSERT_EQ(GameMap->EventTiles().At(5, 6).size(), 1u) << cut;
        EXPECT_EQ(GameMap->EventTiles().At(5, 6)[0], &e);
        EXPECT_EQ(GameMap->GetEventIdAt(5, 6), 3);
        // How far the load got depends on the cut, so the facing and speed may be old or new; what
        // is required is that they stay within range.
        EXPECT_LE(e.Facing, drLeft);
        EXPECT_GE(e.Speed, 1);
        EXPECT_LE(e.Speed, 6);
        // Back where it stood before the next cut.
        e.SetPosition(1, 1, 2);
    }
}

} // namespace
} // namespace kivo

#include <gtest/gtest.h>

#include <string>

#include "data/QD_Animation.h"
#include "data/QD_BattleMyCharacter.h"
#include "game/BattleFixture.h"
#include "game/QGD_Screen.h"
#include "media/NimbraSheet.h"
#include "support/BoardCheck.h"

namespace kivo::test {
namespace {

// The colour of a palette index below 32 in the test palette: red i << 3,
// so its RGB565 value is i << 11.
constexpr uint16_t Red(int32_t index) {
    return static_cast<uint16_t>(index << 11);
}

// Actor 1 uses battler set 1, whose pose row 0 shows row 1 of "Hero" (a
// 144 x 96 sheet): in its cell 0 a 4 x 4 block of index 24 at (10, 20), in
// cell 1 a block of index 5 at (30, 5), in cell 2 nothing. Pose row 5
// (damage) is row 0 of the sheet, empty.
class ActorBattlerTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        TIndexedImage image;
        image.Width = 144;
        image.Height = 96;
        image.Pixels.assign(144 * 96, 0);
        image.Fill(10, 48 + 20, 4, 4, 24);
        image.Fill(48 + 30, 48 + 5, 4, 4, 5);
        Folder.Write("BattleCharSet/Hero.xyz", IndexedXyzFile(image));
        DbAnimation2->SetItemCount(1);
        TQyrAnimation2Item& set = *DbAnimation2->ItemByID(1);
        for (int32_t i = 0; i < 32; ++i) {
            set.Poses.GetItem(i)->SheetName = "Hero";
            set.Poses.GetItem(i)->SheetIndex = i == 0 ? 1 : 0;
        }
        DbPlayer->ItemByID(1)->BattlerSet = 1;
        Party({1});
        GamePlayer->SetupBattlers();
    }
    TQyrgPlayerItem& Hero() { return Member(0); }
    // Runs n battle frames and lists the pose and cell after each.
    std::vector<std::pair<int32_t, int32_t>> Frames(int32_t n) {
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (int32_t i = 0; i < n; ++i) {
            GamePlayer->UpdateBattle();
            seen.emplace_back(Hero().Pose, Hero().PoseCell);
        }
        return seen;
    }
};

TEST_F(ActorBattlerTest, SheetsHoldTheRowsAndMirroredCells) {
    TNimbraSheet& sheet = Hero().PoseSheet(0);
    TNimbraSheet& mirror = Hero().PoseSheet(32);
    ASSERT_EQ(sheet.Width(), 144);
    ASSERT_EQ(sheet.Height(), 48);
    EXPECT_EQ(sheet.ScanLine(20)[10], 24);
    EXPECT_EQ(sheet.ScanLine(5)[48 + 30], 5);
    EXPECT_EQ(sheet.ScanLine(19)[10], 0);
    // Each cell mirrored in place: x within a cell becomes 47 - x.
    EXPECT_EQ(mirror.ScanLine(20)[47 - 10], 24);
    EXPECT_EQ(mirror.ScanLine(20)[47 - 13], 24);
    EXPECT_EQ(mirror.ScanLine(20)[47 - 14], 0);
    EXPECT_EQ(mirror.ScanLine(5)[48 + 47 - 30], 5);
    EXPECT_EQ(Hero().PoseSheet(5).ScanLine(20)[10], 0);
}

TEST_F(ActorBattlerTest, PoseRowsByFacing) {
    struct TCase {
        int32_t Pose, Facing, Row;
    } cases[] = {
        {0, 0, 0},  {1, 0, 1},  {1, 1, 2},   {2, 0, 2},  {2, 1, 1},  {3, 0, 1},  {4, 0, 8},
        {5, 0, 3},  {6, 0, 11}, {7, 0, 4},   {8, 0, 5},  {9, 0, 6},  {10, 0, 7}, {11, 0, 0},
        {12, 0, 8}, {13, 0, 9}, {14, 0, 10}, {15, 0, 0}, {16, 0, 9}, {17, 0, 0},
    };
    for (const TCase& c : cases) {
        Hero().Facing = c.Facing;
        EXPECT_EQ(Hero().PoseRow(c.Pose), c.Row) << c.Pose << " " << c.Facing;
    }
    // The worst condition's battler pose.
    DbStatus->ItemByID(5)->BattlerPose = 13;
    Hero().SetConditionTurns(5, 1);
    EXPECT_EQ(Hero().PoseRow(9), 13);
}

TEST_F(ActorBattlerTest, StandingAndDamagePosesFrameByFrame) {
    // Standing: the counter runs at 2 a frame; cells 0, 1, 2, 1 by 20 counts.
    auto seen = Frames(40);
    for (int32_t f = 1; f <= 40; ++f) {
        static constexpr int32_t Cycle[4] = {0, 1, 2, 1};
        EXPECT_EQ(seen[static_cast<size_t>(f - 1)], std::make_pair(0, Cycle[(2 * f / 20) % 4]))
            << f;
    }
    // Damage held 30 frames (cells 0, 1, 2, 2), then the pending pose.
    Hero().Pose = 8;
    Hero().PoseFrameCounter = 0;
    Hero().PendingPose = 13;
    seen = Frames(31);
    EXPECT_EQ(seen[8], std::make_pair(8, 0));  // t 18
    EXPECT_EQ(seen[9], std::make_pair(8, 1));  // t 20
    EXPECT_EQ(seen[19], std::make_pair(8, 2)); // t 40
    EXPECT_EQ(seen[28], std::make_pair(8, 2)); // t 58
    // t reaches 60 on frame 30: the hold is done and the counter restarts.
    EXPECT_EQ(seen[29], std::make_pair(13, 0));
    EXPECT_EQ(Hero().PoseFrameCounter, 2);
    // Back to rest: the condition pose, defending, or standing.
    struct TCase {
        int32_t Condition;
        uint8_t Basic;
        int32_t Pose;
    } rest[] = {{5, baAttack, 9}, {0, baDefend, 10}, {0, baAttack, 0}};
    for (const TCase& c : rest) {
        Hero().FullRecover();
        if (c.Condition) Hero().SetConditionTurns(c.Condition, 1);
        Hero().Action.Kind = akBasic;
        Hero().Action.BasicAction = c.Basic;
        Hero().Pose = 15;
        Hero().QueueState = 2;
        Frames(1);
        EXPECT_EQ(Hero().Pose, c.Pose);
        EXPECT_EQ(Hero().QueueState, 0);
    }
    // Defending: cells 0, 1, then 2 held.
    Hero().Action.BasicAction = baDefend;
    Hero().Pose = 10;
    Hero().PoseFrameCounter = 0;
    seen = Frames(30);
    EXPECT_EQ(seen[9].second, 1);
    EXPECT_EQ(seen[19].second, 2);
    EXPECT_EQ(seen[29].second, 2);
    // A condition pose keeps the queue state only while it is not 2.
    Hero().Pose = 9;
    Hero().QueueState = 2;
    Frames(1);
    EXPECT_EQ(Hero().QueueState, 0);
    // Changing rows, then back to rest on the next frame.
    Hero().Action.BasicAction = baAttack;
    Hero().Pose = 11;
    Hero().PoseFrameCounter = 0;
    EXPECT_EQ(Frames(2), (std::vector<std::pair<int32_t, int32_t>>{{15, 0}, {0, 0}}));
}

TEST_F(ActorBattlerTest, ConditionPoseAndRowChange) {
    Hero().PendingPose = 2;
    Hero().SetConditionPose();
    EXPECT_EQ(Hero().Pose, 2);
    Hero().PendingPose = 5;
    Hero().SetConditionPose();
    EXPECT_EQ(Hero().Pose, 15);
    Hero().SetConditionTurns(5, 1);
    Hero().SetConditionPose();
    EXPECT_EQ(Hero().Pose, 9);
    Kill(Hero());
    Hero().SetConditionPose();
    EXPECT_EQ(Hero().Pose, 7);

    struct TCase {
        TQyrBattleCondition Condition;
        int32_t Facing, From, To, Move;
    } cases[] = {
        {bcNormal, 0, 0, 1, 24},     {bcNormal, 0, 1, 0, -24}, {bcNormal, 1, 0, 1, -24},
        {bcBackAttack, 1, 0, 1, 24}, {bcPincer, 1, 1, 0, -24}, {bcSurround, 1, 1, 0, 24},
    };
    for (const TCase& c : cases) {
        BattleCondition = c.Condition;
        Hero().Facing = c.Facing;
        Hero().Row = c.From;
        Hero().DesiredRow = c.To;
        Hero().X = 100;
        Frames(1);
        EXPECT_EQ(Hero().X, 100 + c.Move) << c.Condition << " " << c.Facing;
        EXPECT_EQ(Hero().HomeX, 100 + c.Move);
        EXPECT_EQ(Hero().Row, c.To);
    }
}

// Pose 0 cell 0 of the hero standing at (100, 100): the cell's corner at
// (76, 76), so the block of index 24 covers (86..89, 96..99); facing 1 shows
// the mirrored cell, the block at x 76 + 34 = 110..113. Cell 1 puts its
// block of index 5 at (106..109, 81..84).
TEST_F(ActorBattlerTest, BodyDrawnCellByCell) {
    Hero().X = 100;
    Hero().Y = 100;
    struct TCase {
        const char* Name;
        int32_t Facing, Cell;
        int32_t BlockX, BlockY, Index;
    } cases[] = {
        {"standing", 0, 0, 86, 96, 24},
        {"standing-mirrored", 1, 0, 110, 96, 24},
        {"standing-cell1", 0, 1, 106, 81, 5},
    };
    for (const TCase& c : cases) {
        Hero().Facing = c.Facing;
        Hero().PoseCell = c.Cell;
        Hero().Pose = 0;
        TNimbraBoard board;
        board.SetSize(160, 120);
        board.FillRect(TRect{0, 0, 160, 120}, 0);
        Hero().DrawBattler(board);
        TNimbraBoard expected;
        expected.SetSize(160, 120);
        expected.FillRect(TRect{0, 0, 160, 120}, 0);
        for (int32_t y = c.BlockY; y < c.BlockY + 4; ++y)
            for (int32_t x = c.BlockX; x < c.BlockX + 4; ++x)
                expected.ScanLine(y)[x] = Red(c.Index);
        EXPECT_TRUE(BoardMatches(board, BoardCrc(expected), std::string("actor-") + c.Name))
            << c.Name;
    }
}

// Afterimages: with a movement style and the flag on, the three trail
// positions (newest first) show fading copies when both coordinates differ
// from the next newer one.
TEST_F(ActorBattlerTest, AfterimagesTrailAMovingBattler) {
    Hero().Pose = 0;
    Hero().PoseCell = 0;
    Hero().MovementStyle = 1;
    Hero().Afterimages = 1;
    TNimbraBoard board;
    board.SetSize(200, 160);
    auto drawAt = [&](int32_t x, int32_t y) {
        Hero().X = x;
        Hero().Y = y;
        board.FillRect(TRect{0, 0, 200, 160}, 0);
        Hero().DrawBattler(board);
    };
    drawAt(100, 100);
    drawAt(100, 100);
    drawAt(100, 100);
    // Standing still: no copies, only the block at (86, 96).
    drawAt(100, 100);
    int32_t lit = 0;
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 200; ++x)
            lit += board.ScanLine(y)[x] != 0;
    EXPECT_EQ(lit, 16);
    // Moving diagonally by 8 a frame: the three older places show copies.
    drawAt(108, 108);
    drawAt(116, 116);
    drawAt(124, 124);
    drawAt(132, 132);
    EXPECT_EQ(board.ScanLine(96 + 32)[86 + 32], Red(24));
    // The copies are blended over black, so darker than the battler.
    const uint16_t newest = board.ScanLine(96 + 24)[86 + 24];
    const uint16_t oldest = board.ScanLine(96 + 8)[86 + 8];
    EXPECT_NE(newest, 0);
    EXPECT_NE(oldest, 0);
    EXPECT_LT(oldest >> 11, newest >> 11);
    EXPECT_LT(newest >> 11, 24);
    EXPECT_EQ(board.ScanLine(96)[86], 0);
    // Moving along x alone leaves no copy: none at the block of (140, 132),
    // one at that of (124, 124).
    drawAt(140, 132);
    drawAt(148, 132);
    EXPECT_EQ(board.ScanLine(128)[126], 0);
    EXPECT_NE(board.ScanLine(120)[110], 0);
}

} // namespace
} // namespace kivo::test

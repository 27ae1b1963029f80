#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "data/QD_Animation.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_Item.h"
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
    TQyrSkillItem& Skill(int32_t id, uint8_t scope, int32_t power, int32_t cost) {
        TQyrSkillItem& s = *DbSkill->ItemByID(id);
        s.Scope = scope;
        s.Power = power;
        s.SPCost = cost;
        s.Variance = 0;
        return s;
    }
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
    // A row far beyond the sheet, at either end of the range, shows nothing.
    for (const int32_t row : {INT32_MAX, INT32_MIN}) {
        DbAnimation2->ItemByID(1)->Poses.GetItem(0)->SheetIndex = row;
        Hero().BuildBattlerSheets();
        EXPECT_EQ(Hero().PoseSheet(0).ScanLine(20)[10], 0) << row;
        EXPECT_EQ(Hero().PoseSheet(0).ScanLine(5)[48 + 30], 0) << row;
    }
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

// Curing, a full recovery and the battle's start each leave the pose that
// the remaining conditions call for; outside a battle the pose is left alone.
TEST_F(ActorBattlerTest, ConditionChangesSetTheConditionPose) {
    Hero().AddCondition(5);
    ASSERT_EQ(Hero().Pose, 9);
    Hero().RemoveCondition(5);
    EXPECT_EQ(Hero().Pose, 15);
    Frames(1);
    EXPECT_EQ(Hero().Pose, 0);

    Kill(Hero());
    Hero().Pose = 7;
    Hero().FullRecover();
    EXPECT_EQ(Hero().HP, 100);
    EXPECT_EQ(Hero().Pose, 15);

    // The pose of the last battle's end does not carry into the next one.
    Hero().Pose = 14;
    Hero().Prepared = 0;
    Hero().PrepareBattle();
    EXPECT_EQ(Hero().Pose, 15);
    Frames(1);
    EXPECT_EQ(Hero().Pose, 0);

    GameSystem->Scene = scField;
    Hero().SetConditionTurns(5, 1);
    Hero().Pose = 14;
    Hero().RemoveCondition(5);
    EXPECT_EQ(Hero().Pose, 14);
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

namespace kivo::test {
namespace {

// The battle scene's side of an action, recorded with the frame it came in.
class TRecordingScene : public TQyrBattleSceneLink {
public:
    explicit TRecordingScene(int32_t& frame) : Frame(frame) {}
    void RunBattleEvents(TQyrgUnitItem*, int32_t timing) override {
        Log.push_back("events " + std::to_string(timing) + " @" + std::to_string(Frame));
    }
    void StartSkillAnimation(TQyrgPlayerItem& actor) override {
        Log.push_back("skill animation @" + std::to_string(Frame));
        GameMonster->ShowAnimation(1, actor.Facing, 0);
    }
    bool RetargetIfDead(TQyrgUnitItem&) override { return true; }
    void StrikeIfValid(TQyrgPlayerItem& actor, TQyrgUnitItem& target) override {
        Log.push_back("strike " + std::to_string(target.ID) + " hand " +
                      std::to_string(actor.AttackingHand) + " @" + std::to_string(Frame));
    }
    bool StartReflectAnimation(TQyrgPlayerItem&) override { return false; }
    void ApplySkillEffects(TQyrgPlayerItem&) override {
        Log.push_back("skill effects @" + std::to_string(Frame));
    }
    bool Escaping() const override { return false; }
    bool VictoryPhase() const override { return Victory; }
    int32_t& Frame;
    std::vector<std::string> Log;
    bool Victory = false;
};

// Weapons 1 and 2 (animations 1 and 2, three frames each) for actor 1; the
// hero stands at home (196, 120), the enemy at (60, 100).
class ActorActionTest : public ActorBattlerTest {
protected:
    void SetUp() override {
        ActorBattlerTest::SetUp();
        BattleSceneLink = &Scene;
        DbAnimation->SetItemCount(2);
        for (int32_t id = 1; id <= 2; ++id)
            DbAnimation->ItemByID(id)->Frames.SetItemCount(3);
        DbItem->SetItemCount(2);
        for (int32_t id = 1; id <= 2; ++id) {
            TQyrItemItem& w = *DbItem->ItemByID(id);
            w.Type = itWeapon;
            w.Animation = id;
            w.WeaponAnimations.SetItemCount(1);
            w.WeaponAnimations.ItemByID(1)->WeaponPose = -1;
        }
        Troop(1, {{1, 60, 100}});
        GameMonster->SetupTroop(1);
        Hero().SetEquipmentRaw(esWeapon, 1);
        Hero().Action.Kind = akBasic;
        Hero().Action.BasicAction = baAttack;
        Hero().Action.TargetSide = tsOneEnemy;
        Hero().Action.TargetIndex = 0;
    }
    void TearDown() override {
        BattleSceneLink = nullptr;
        ActorBattlerTest::TearDown();
    }
    TQyrCBADataItem& Settings(int32_t item) {
        return *DbItem->ItemByID(item)->WeaponAnimations.ItemByID(1);
    }
    // The battle scene's tick for the battlers: the party, then the enemies.
    void Tick() {
        ++FrameNo;
        GamePlayer->UpdateBattle();
        GameMonster->UpdateBattle();
    }
    // Starts the action (pose 12 with its counter at 0) and runs frames until
    // the hero rests again; the poses frame by frame.
    std::vector<int32_t> Act(int32_t limit = 200) {
        Hero().Pose = 12;
        Hero().PoseFrameCounter = 0;
        std::vector<int32_t> poses;
        for (int32_t i = 0; i < limit; ++i) {
            Tick();
            poses.push_back(Hero().Pose);
            if (Hero().Pose == 0) break;
        }
        return poses;
    }
    // The frames at which the pose changed, with the new pose.
    static std::vector<std::pair<int32_t, int32_t>> Changes(const std::vector<int32_t>& poses) {
        std::vector<std::pair<int32_t, int32_t>> at;
        for (size_t i = 0; i < poses.size(); ++i)
            if (i == 0 || poses[i] != poses[i - 1])
                at.emplace_back(static_cast<int32_t>(i) + 1, poses[i]);
        return at;
    }
    using TChanges = std::vector<std::pair<int32_t, int32_t>>;
    int32_t FrameNo = 0;
    TRecordingScene Scene{FrameNo};
};

// In place: the first strike starts at once with the weapon's animation on
// the target; the strike lands once the pose has shown 30 frames (t > 59)
// and no animation plays, then rest.
TEST_F(ActorActionTest, AttackInPlaceFrameByFrame) {
    const auto poses = Act();
    EXPECT_EQ(Changes(poses), (TChanges{{1, 1}, {31, 15}, {32, 0}}));
    EXPECT_EQ(Scene.Log, (std::vector<std::string>{"strike 1 hand 0 @31", "events 2 @31"}));
    EXPECT_EQ(GameMonster->AnimationID, 1);
    EXPECT_EQ(GameMonster->AnimationTarget, 0);
    // Cells of pose 1: t div 20 (the set's speed), at most 2.
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < 25; ++i) {
        Tick();
        cells.push_back(Hero().PoseCell);
    }
    EXPECT_EQ(cells[0], 0);  // t 0
    EXPECT_EQ(cells[9], 0);  // t 18
    EXPECT_EQ(cells[10], 1); // t 20
    EXPECT_EQ(cells[20], 2); // t 40
}

TEST_F(ActorActionTest, TwoWeaponsStrikeWithEachHand) {
    Hero().TwoWeapons = 1;
    Hero().SetEquipmentRaw(esShield, 2);
    const auto poses = Act();
    EXPECT_EQ(Changes(poses), (TChanges{{1, 1}, {31, 2}, {61, 15}, {62, 0}}));
    EXPECT_EQ(Scene.Log, (std::vector<std::string>{"strike 1 hand 0 @31", "strike 1 hand 1 @61",
                                                   "events 2 @61"}));
    EXPECT_EQ(GameMonster->AnimationID, 2);
    // A weapon only in the second hand strikes with pose 2.
    Hero().TwoWeapons = 0;
    Hero().SetEquipmentRaw(esWeapon, 0);
    Hero().TwoWeapons = 1;
    Hero().SetEquipmentRaw(esShield, 2);
    Scene.Log.clear();
    EXPECT_EQ(Changes(Act()), (TChanges{{1, 2}, {31, 15}, {32, 0}}));
}

TEST_F(ActorActionTest, StrikeCountsWithExtraStrikesAttackTwiceAndCombo) {
    Settings(1).ExtraStrikes = 2;
    DbItem->ItemByID(1)->AttacksTwice = 1;
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    Tick();
    Tick();
    EXPECT_EQ(Hero().StrikeTotal, 6);
    DbBattle->Commands.SetItemCount(1);
    Hero().ChosenCommand = 1;
    Hero().ComboCommand = 1;
    Hero().ComboHits = 3;
    Tick();
    EXPECT_EQ(Hero().StrikeTotal, 18);
    // Six strikes, 30 frames apart: each waits for the pose and for the
    // weapon's animation restarted after the previous strike.
    Hero().ComboHits = 1;
    Scene.Log.clear();
    const auto poses = Act(400);
    EXPECT_EQ(Changes(poses).back(), std::make_pair(182, 0));
    ASSERT_EQ(Scene.Log.size(), 7u);
    EXPECT_EQ(Scene.Log[0], "strike 1 hand 0 @" + std::to_string(FrameNo - 181 + 30));
}

TEST_F(ActorActionTest, StrikeCountsAtTheEdgesOfTheRangeStopThere) {
    DbItem->ItemByID(1)->AttacksTwice = 1;
    DbBattle->Commands.SetItemCount(1);
    Hero().ChosenCommand = 1;
    Hero().ComboCommand = 1;
    struct TCase {
        int32_t Extra, Combo, Total;
    } cases[] = {
        {INT32_MAX, 3, INT32_MAX},
        {INT32_MIN, 3, INT32_MIN},
        {2, INT32_MAX, INT32_MAX},
        {2, INT32_MIN, INT32_MIN},
        {2, 3, 18},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Extra << " extra, combo of " << c.Combo);
        Settings(1).ExtraStrikes = c.Extra;
        Hero().ComboHits = c.Combo;
        Hero().Pose = 12;
        Hero().PoseFrameCounter = 0;
        Tick();
        Tick();
        EXPECT_EQ(Hero().StrikeTotal, c.Total);
    }
}

// Speed 1: 80 counts of flight; the missile moves a straight line toward the
// enemy and the hit animation starts on arrival (t 80); the strike lands
// when that animation has played (six enemy frames).
TEST_F(ActorActionTest, MissileFliesThenStrikes) {
    Settings(1).Ranged = 1;
    Settings(1).MissileSpeed = 1;
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    for (int32_t i = 0; i < 21; ++i)
        Tick();
    EXPECT_EQ(Hero().FlightFrames, 80);
    EXPECT_EQ(Hero().PoseFrameCounter, 40);
    // 196 + (60 - 196) x 40 div 80, 120 + (100 - 120) x 40 div 80.
    EXPECT_EQ(Hero().MissileX[0], 128);
    EXPECT_EQ(Hero().MissileY[0], 110);
    EXPECT_FALSE(GameMonster->AnimationActive);
    while (FrameNo < 41)
        Tick();
    EXPECT_TRUE(GameMonster->AnimationActive);
    while (Hero().Pose != 0 && FrameNo < 100)
        Tick();
    EXPECT_EQ(Scene.Log, (std::vector<std::string>{"strike 1 hand 0 @47", "events 2 @47"}));

    // With the return flight it hits halfway, at t 40 (frame 21).
    DbItem->ItemByID(1)->ReturnFlight = 1;
    Scene.Log.clear();
    FrameNo = 0;
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    while (FrameNo < 21)
        Tick();
    EXPECT_TRUE(GameMonster->AnimationActive);
    // At a quarter of the way round (t 20, angle 20 x 255 div 80 = 63), the
    // enemy left of the hero: the middle x 128 plus cos x half the distance.
    Hero().Pose = 1;
    Hero().PoseFrameCounter = 20;
    Hero().UpdateMissiles();
    const double half = 0.5 * std::hypot(136.0, 20.0);
    EXPECT_EQ(Hero().MissileX[0], 128 + static_cast<int32_t>(std::trunc(Cos256(63) * half)));
    EXPECT_EQ(Hero().MissileY[0], 110 - static_cast<int32_t>(std::trunc(half * Sin256(63) * 0.5)));
}

// A skill: pose 5; the scene starts the skill's animation at t 2; the
// effects apply once the pose has shown 30 frames and the animation has
// played, and the action ends on the next frame.
TEST_F(ActorActionTest, SkillWithItsAnimation) {
    Skill(1, 0, 10, 5);
    Hero().ActingKind = 1;
    Hero().ExtraStrikes = 1;
    Hero().Action.Kind = akSkill;
    Hero().Action.SkillID = 1;
    const auto poses = Act();
    EXPECT_EQ(Changes(poses), (TChanges{{1, 5}, {32, 15}, {33, 0}}));
    EXPECT_EQ(Scene.Log, (std::vector<std::string>{"skill animation @2", "skill effects @31",
                                                   "events 2 @32"}));
    EXPECT_EQ(Hero().SP, 35);
    EXPECT_EQ(Hero().PendingPose, 15);
}

// Stepping forward 13 frames (t 2..26), striking, stepping back from t 25.
TEST_F(ActorActionTest, StepForwardStrikeAndBack) {
    Hero().MovementStyle = 1;
    Hero().StepX = 150;
    Hero().StepY = 110;
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    std::vector<std::pair<int32_t, int32_t>> at;
    std::vector<int32_t> poses;
    for (int32_t i = 0; i < 60; ++i) {
        Tick();
        at.emplace_back(Hero().X, Hero().Y);
        poses.push_back(Hero().Pose);
    }
    // t 2: 196 + (-46 x 2) div 25 = 193, 120 + (-10 x 2) div 25 = 120.
    EXPECT_EQ(at[0], std::make_pair(193, 120));
    // t 24: 196 - 1104 div 25 = 152, 120 - 240 div 25 = 111.
    EXPECT_EQ(at[11], std::make_pair(152, 111));
    EXPECT_EQ(at[12], std::make_pair(150, 110));
    EXPECT_EQ(Changes(poses), (TChanges{{1, 12}, {13, 1}, {43, 13}, {56, 15}, {57, 0}}));
    // Back from t 27: 196 - 46 x 23 div 25 = 154.
    EXPECT_EQ(at[43].first, 154);
    EXPECT_EQ(at[55], std::make_pair(196, 120));
    EXPECT_EQ(Scene.Log, (std::vector<std::string>{"strike 1 hand 0 @43", "events 2 @43"}));
}

TEST_F(ActorActionTest, VictoryAndFrozenPoses) {
    Scene.Victory = true;
    Member(0).Pose = 8;
    Tick();
    EXPECT_EQ(Hero().Pose, 14);
    Kill(Hero());
    Hero().Pose = 7;
    Tick();
    EXPECT_EQ(Hero().Pose, 7);
    Scene.Victory = false;
    Hero().FullRecover();
    Hero().Pose = 12;
    Hero().PoseFrameCounter = 0;
    GameBattleScripter->PushScript(0, MakeScript({{ecEnd}}));
    Tick();
    EXPECT_EQ(Hero().Pose, 12);
    EXPECT_EQ(Hero().PoseFrameCounter, 0);
    GameBattleScripter->Clear();
}

} // namespace
} // namespace kivo::test

// The program's battle test, run the way the executable runs it: the
// command line names the troop, formation, condition and terrain; the test
// party is set up, the battle runs, and the program closes when it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameMain.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "support/GeneratedSheets.h"
#include "support/Harness.h"

namespace kivo {
namespace {

using test::TGameHarness;

// Actors 1 and 2, a medicine (item 1) and a sword (item 2), troop 1 of one
// enemy whose only page ends the battle as it begins; the test party is
// actor 2 at level 5 with the sword.
void BattleTestGame() {
    // Runs as the callback of WriteGame, or as the first step of a longer callback that then
    // overwrites some of these records, so the objects made here must exist before such a callback
    // looks them up.
    DbPlayer->SetItemCount(2);
    for (int32_t id = 1; id <= 2; ++id) {
        TQyrPlayerItem& actor = *DbPlayer->ItemByID(id);
        actor.Name = "Hero" + std::to_string(id);
        for (int32_t level = 1; level <= 99; ++level) {
            // Maximum HP depends on the level, so the HP read after the battle also proves the
            // level was applied: level 5 gives 100 + 5 = 105.
            actor.SetParameter(prMaxHP, level, 100 + level);
            actor.SetParameter(prMaxSP, level, 10);
            actor.SetParameter(prAgility, level, 20);
        }
    }
    DbItem->SetItemCount(2);
    DbItem->ItemByID(1)->Type = itMedicine;
    DbItem->ItemByID(2)->Type = itWeapon;
    DbMonster->SetItemCount(1);
    DbMonster->ItemByID(1)->Name = "Slime";
    DbMonster->ItemByID(1)->MaxHP = 30;
    DbMonster->ItemByID(1)->Agility = 20;
    DbMonGroup->SetItemCount(1);
    TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
    troop.Members.AddItem()->EnemyID = 1;
    TQyrBattleEventPageItem& page = *troop.Pages.FindOrAddItem(1);
    page.Condition.Flags = 1u << tcTurn;
    page.Script.Assign(EndedScript({{ecEndBattle}}));
    // The ordinary starting party is actor 1 and the test party below is actor 2, so the member
    // found after the run shows which of the two lists was used.
    DbSystem->PartyMembers.SetEntries({1});
    DbSystem->TestParty.Clear();
    TQyrTestPlayerItem& member = *DbSystem->TestParty.FindOrAddItem(1);
    member.ActorID = 2;
    member.Level = 5;
    // The first slot takes item 2, the sword, and is read back later through esWeapon.
    member.Equipment = {2, 0, 0, 0, 0};
}

// A small backdrop picture.
std::vector<uint8_t> Backdrop() {
    // Pixels holds one palette index per pixel, so its length has to stay Width * Height, here 8 *
    // 8 = 64.
    test::TIndexedImage image;
    image.Width = 8;
    image.Height = 8;
    image.Pixels.assign(64, 1);
    return test::IndexedXyzFile(image);
}

// Filled while the program is being destroyed and checked after Run has returned. The starting
// values differ from the expected ones, so a callback that never ran fails the checks.
struct TAfterBattle {
    int Scene = -1;
    std::vector<int32_t> Party;
    int32_t Level = 0;
    int32_t HP = 0;
    int32_t Weapon = -1;
    int32_t Medicines = -1;
    int32_t Swords = -1;
    int32_t Battles = -1;
};

TEST(BattleTestRunTest, RunsTheBattleOfTheCommandLineAndCloses) {
    TGameHarness game;
    game.WriteGame(BattleTestGame);
    // The last four arguments are troop, formation, condition and terrain, in that order: troop 1
    // with everything else at 0.
    game.Arguments = {"BattleTest", "", "Window", "1", "0", "0", "0"};
    TAfterBattle after;
    game.OnDestroying = [&] {
        after.Scene = GameSystem->Scene;
        for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k)
            after.Party.push_back(GamePartyInfo->Member(k)->ID);
        const TQyrgPlayerItem& actor = *GamePlayer->ItemByID(2);
        after.Level = actor.GetLevel();
        after.HP = actor.HP;
        after.Weapon = actor.GetEquipment(esWeapon);
        after.Medicines = GamePartyInfo->ItemCount(1);
        after.Swords = GamePartyInfo->ItemCount(2);
        after.Battles = GamePartyInfo->BattleCount;
    };
    // 2000 is a ceiling on the frames. A run that reached it would have been stopped from outside,
    // so the FramesRun check below is what proves that the program closed on its own.
    EXPECT_EQ(game.Run(2000), 0);
    EXPECT_TRUE(game.Boxes().empty());
    EXPECT_LT(game.FramesRun, 2000) << "the program closed by itself";
    EXPECT_EQ(after.Scene, scGameOver);
    EXPECT_EQ(after.Party, std::vector<int32_t>{2});
    EXPECT_EQ(after.Level, 5);
    EXPECT_EQ(after.HP, 105);
    EXPECT_EQ(after.Weapon, 2);
    // The setup puts nothing into the bag, so the 99 medicines come from the battle test itself.
    // The sword is of weapon type and stays at 0 in the bag, although actor 2 has it equipped.
    EXPECT_EQ(after.Medicines, 99);
    EXPECT_EQ(after.Swords, 0);
    EXPECT_EQ(after.Battles, 0) << "a battle test counts no battle";
}

TEST(BattleTestRunTest, TheBattleTakesTheOptionsOfAnOrdinaryEncounter) {
    TGameHarness game;
    game.WriteGame(BattleTestGame);
    game.Arguments = {"BattleTest", "", "Window", "1", "2", "1", "0"};
    // Each flag starts as the opposite of what is expected at the end, so the test cannot pass if
    // the probe at frame 21 does not run.
    bool escape = false, firstStrike = true, continues = true, eventBattle = true, erased = true;
    bool target = true;
    int32_t troop = 0, formation = 0, condition = 0;
    game.OnShown = [&] {
        // Leftovers of an event battle that the battle test must not take.
        BattleScene->CanEscape = false;
        BattleScene->FirstStrike = true;
        BattleScene->DefeatContinues = true;
        BattleScene->EventBattle = true;
        BattleScene->KeepMapErased = true;
    };
    // The first frame of the battle, before its start has run.
    game.At(21, [&] {
        // Copied at this frame because the values have to be seen after the command line was
        // applied over the leftovers, but before the battle can change them.
        escape = BattleScene->CanEscape;
        firstStrike = BattleScene->FirstStrike;
        continues = BattleScene->DefeatContinues;
        eventBattle = BattleScene->EventBattle;
        erased = BattleScene->KeepMapErased;
        target = BattleScene->ResultTarget.has_value();
        troop = BattleScene->TroopID;
        formation = BattleScene->Formation;
        condition = BattleScene->Condition;
    });
    EXPECT_EQ(game.Run(2000), 0);
    EXPECT_TRUE(escape);
    EXPECT_FALSE(firstStrike);
    EXPECT_FALSE(continues);
    EXPECT_FALSE(eventBattle);
    EXPECT_FALSE(erased);
    EXPECT_FALSE(target);
    EXPECT_EQ(troop, 1);
    // Formation 2 and condition 1 differ from each other and from the zero terrain, so swapped
    // arguments would be noticed.
    EXPECT_EQ(formation, 2);
    EXPECT_EQ(condition, 1);
}

TEST(BattleTestRunTest, ABadArgumentFailsBeforeTheBattle) {
    // Args replaces the four numbers after "Window", and every row spoils one thing. A lenient
    // parser would let several through: " 1" by skipping the blank, "1.5" by stopping at the
    // point, and 4294967296, which is 2 to the power 32, by wrapping to 0, the value for no
    // terrain.
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        // Turned on just for the terrain row, since the terrain matters when battlers are placed
        // by it. That row asks for terrain 7 while the setup makes a single one.
        bool AutoPlacement;
    } cases[] = {
        {"missing", {"1", "0", "0"}, false},
        {"not a number", {"1", "x", "0", "0"}, false},
        {"a fraction", {"1", "0", "1.5", "0"}, false},
        {"a leading blank", {" 1", "0", "0", "0"}, false},
        {"a sign alone", {"1", "-", "0", "0"}, false},
        {"past 32 bits", {"1", "0", "0", "4294967296"}, false},
        {"a terrain that does not exist", {"1", "0", "0", "7"}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGameHarness game;
        game.WriteGame([&] {
            BattleTestGame();
            DbBattle->AutoPlacement = c.AutoPlacement ? 1 : 0;
            DbGround->SetItemCount(1);
        });
        game.Arguments = {"BattleTest", "", "Window"};
        game.Arguments.insert(game.Arguments.end(), c.Args.begin(), c.Args.end());
        EXPECT_NE(game.Run(200), 0);
        // An assertion that stops the test here, because the next check indexes the first box and
        // would read past the end of an empty list.
        ASSERT_EQ(game.Boxes().size(), 1u);
        EXPECT_EQ(game.Boxes()[0].Text,
                  "Event script referenced a monster group that does not exist.");
        // The run ends after 20 frames, and the battle's first frame is 21, so the failure comes
        // before any battle frame.
        EXPECT_EQ(game.FramesRun, 20);
    }
}

TEST(BattleTestRunTest, TheTerrainGivesTheBackdropWhenBattlersArePlacedByIt) {
    // The terrain's picture is used when three things hold together: automatic placement,
    // formation 0 and a terrain other than 0. The first row meets all three, and each later row
    // breaks exactly one and falls back to the system's test backdrop.
    struct TCase {
        const char* Name;
        bool AutoPlacement;
        const char* Formation;
        const char* Terrain;
        const char* Backdrop;
    } cases[] = {
        {"placed by the terrain", true, "0", "1", "Meadow"},
        {"placed by hand", false, "0", "1", "Test"},
        {"a formation", true, "1", "1", "Test"},
        {"no terrain", true, "0", "0", "Test"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGameHarness game;
        game.WriteGame([&] {
            BattleTestGame();
            DbBattle->AutoPlacement = c.AutoPlacement ? 1 : 0;
            DbGround->SetItemCount(1);
            DbGround->ItemByID(1)->Backdrop = "Meadow";
            DbSystem->TestBattleBackdrop = "Test";
        });
        // Both pictures are written in every case, so neither choice can fail for want of a file.
        for (const char* name : {"Meadow", "Test"})
            game.Folder.Write(std::string("Backdrop/") + name + ".xyz", Backdrop());
        game.Arguments = {"BattleTest", "", "Window", "1", c.Formation, "0", c.Terrain};
        std::string backdrop;
        // Read at the battle's first frame, while the scene still exists; the string outlives the
        // run and is compared afterwards.
        game.At(21, [&] { backdrop = BattleScene->BackdropName; });
        game.Run(2000);
        EXPECT_EQ(backdrop, c.Backdrop);
    }
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST(BattleTestRunTest, ATimerThatRunsOutEndsTheBattleTestOnce) {
    // The same battle ended by its page, and by a timer of no time left that
    // runs in battle: the way out (erase, pause, close) is taken once.
    int64_t frames[2] = {};
    for (int run = 0; run < 2; ++run) {
        TGameHarness game;
        game.WriteGame([run] {
            BattleTestGame();
            // Run 0 keeps the page that ends the battle directly and serves as the reference for
            // the frame count.
            if (run == 0) return;
            TQyrBattleEventPageItem& page = *DbMonGroup->ItemByID(1)->Pages.ItemByID(1);
            // Replaces the whole script, so ecEndBattle is gone and the end has to come from the
            // timer: the first command sets it to zero time, the second starts it.
            page.Script.Assign(EndedScript(
                {{ecTimerOperation, {0, 0, 0, 0, 0, 0}}, {ecTimerOperation, {1, 0, 0, 0, 1, 0}}}));
        });
        game.Arguments = {"BattleTest", "", "Window", "1", "0", "0", "0"};
        EXPECT_EQ(game.Run(3000), 0);
        EXPECT_TRUE(game.Boxes().empty());
        frames[run] = game.FramesRun;
    }
    // Without this bound, two runs that both hit the ceiling of 3000 would have equal counts and
    // pass the comparison below. Taking the way out twice would show as a different number of
    // frames.
    EXPECT_LT(frames[0], 3000);
    EXPECT_EQ(frames[1], frames[0]);
}

} // namespace
} // namespace kivo

// The battlers' tests' world: the interpreter tests' world with a party, a
// few enemies with images, conditions for berserk and confusion, and a
// random source that gives the draws a test lists.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "data/QD_Attrib.h"
#include "data/QD_Battle.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/ScripterFixture.h"
#include "platform/Random.h"
#include "support/GeneratedSheets.h"

namespace kivo::test {

// Answers Random(64) (an enemy's bobbing phase) with 0 and every other draw
// with the next listed value; records the ranges asked for.
class TListedRandom : public IRandom {
public:
    int32_t Random(int32_t n) override {
        // The early return comes before the record, so these draws use up no listed value and do
        // not show in Asked.
        if (n == 64) return 0;
        Asked.push_back(n);
        // Calling front() on an empty deque is undefined, so an unlisted draw is reported and
        // answered with 0. ADD_FAILURE does not stop the test, and the range is already in Asked
        // by then.
        if (Values.empty()) {
            ADD_FAILURE() << "unexpected draw of Random(" << n << ")";
            return 0;
        }
        const int32_t v = Values.front();
        Values.pop_front();
        EXPECT_LT(v, n) << "listed draw out of range";
        return v;
    }
    std::deque<int32_t> Values;
    std::vector<int32_t> Asked;
};

// Conditions: 1 death, 2 berserk (restriction 2), 3 confusion (restriction
// 3), 4 unable to act (restriction 1), 5 without a restriction.
class BattleTest : public ScripterTest {
protected:
    void SetUp() override {
        DbStatus->SetItemCount(5);
        DbStatus->ItemByID(2)->Restriction = 2;
        DbStatus->ItemByID(3)->Restriction = 3;
        DbStatus->ItemByID(4)->Restriction = 1;
        DbAttrib->SetItemCount(1);
        DbSkill->SetItemCount(4);
        DbPlayer->SetItemCount(4);
        for (int32_t id = 1; id <= 4; ++id) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            a.Name = "Hero" + std::to_string(id);
            // The same values at every level, so a test can ignore levels. With 100 as the
            // maximum, a member's HP also reads as its percentage.
            for (int32_t level = 1; level <= 99; level++) {
                a.SetParameter(prMaxHP, level, 100);
                a.SetParameter(prMaxSP, level, 40);
                a.SetParameter(prAttack, level, 50);
                a.SetParameter(prDefense, level, 20);
                a.SetParameter(prSpirit, level, 20);
                a.SetParameter(prAgility, level, 20);
            }
        }
        DbSystem->PartyMembers.SetEntries({1, 2});
        DbMonster->SetItemCount(4);
        Enemy(1, "Slime", 40, 30);
        Enemy(2, "Bat", 20, 60);
        Enemy(3, "Tall", 10, 300);
        Enemy(4, "", 0, 0);
        DbMonGroup->SetItemCount(2);
        // The tables and the party list are filled before the base set-up runs; the scene and the
        // random source are set after it.
        ScripterTest::SetUp();
        SetRandom(&Draws);
        GameSystem->Scene = scBattle;
        BattleCondition = bcNormal;
        BattleFormation = 0;
        BattleTerrain = 0;
        BattleFirstStrike = false;
        Draws.Values.clear();
        Draws.Asked.clear();
    }
    void TearDown() override {
        ScripterTest::TearDown();
        // Draws is a member of this fixture and goes with it, so the global source must not keep
        // pointing at it.
        SetRandom(nullptr);
        BattleCondition = bcNormal;
        BattleFirstStrike = false;
        // SetUp does not touch this field, so a test that changes it relies on this line to put it
        // back.
        DbBattle->AutoPlacement = 0;
    }

    // An enemy with an image of w x h (none for an empty name), 100 HP,
    // 50 SP and no action patterns.
    TQyrMonsterItem& Enemy(int32_t id, const std::string& graphic, int32_t w, int32_t h) {
        TQyrMonsterItem& e = *DbMonster->ItemByID(id);
        e.Name = graphic.empty() ? "Ghost" : graphic;
        e.Graphic = graphic;
        e.MaxHP = 100;
        e.MaxSP = 50;
        e.Actions.Clear();
        if (!graphic.empty()) {
            TIndexedImage image;
            image.Width = w;
            image.Height = h;
            // A 40 x 30 image gets 1200 pixels, all of palette index 31, so none of them has index
            // 0.
            image.Pixels.assign(static_cast<size_t>(w * h), 31);
            Folder.Write("Monster/" + graphic + ".xyz", IndexedXyzFile(image));
        }
        return e;
    }

    // Only the enemy has to be given: {1} means enemy 1 at (0, 0) and shown.
    struct TMember {
        int32_t EnemyID;
        int32_t X = 0;
        int32_t Y = 0;
        bool Hidden = false;
    };
    TQyrMonGroupItem& Troop(int32_t id, std::initializer_list<TMember> members) {
        TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(id);
        // The old members go first, so a test can rebuild a troop; its pages stay as they are.
        troop.Members.Clear();
        for (const TMember& m : members) {
            TQyrMonGroupMonsterItem& row = *troop.Members.AddItem();
            row.EnemyID = m.EnemyID;
            row.X = m.X;
            row.Y = m.Y;
            row.Hidden = m.Hidden ? 1 : 0;
        }
        return troop;
    }

    void Party(std::initializer_list<int32_t> ids) {
        // Takes slot 0 until the party is empty, so there is no index for a removal to shift.
        while (GamePartyInfo->MemberCount > 0)
            GamePartyInfo->RemoveMember(GamePartyInfo->Member(0)->ID);
        for (int32_t id : ids)
            GamePartyInfo->AddMember(id);
    }
    // Slots count from 0 and actor IDs from 1: with the starting party, Member(1) is actor 2. The
    // slot must be filled, because the pointer is not checked.
    TQyrgPlayerItem& Member(int32_t slot) { return *GamePartyInfo->Member(slot); }
    TQyrgMonsterItem& Foe(int32_t index) { return *GameMonster->ItemByIndex(index); }
    void Kill(TQyrgUnitItem& battler) {
        // Death is two values here, HP 0 and condition 1, and both are written directly instead of
        // through damage.
        battler.HP = 0;
        battler.SetConditionTurns(1, 1);
    }

    TListedRandom Draws;
};

} // namespace kivo::test

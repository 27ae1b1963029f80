/*
 * Carries out the script commands that act on a running battle: escapes, combos, enemy HP, SP and
 * conditions, the background, animations, branching and the battle's end. AddBattleCommands puts
 * the handlers into a command table, and each one takes its operands from the script line by
 * position. Handlers work on shared globals: the battle scene link, the enemy list, the actors and
 * the party. Several quietly do nothing when the global they need is null, while enemy lookups by
 * position assert that the list exists. Branch results are kept in the script frame by indent, so
 * the conditional must run before its else line.
 */
#include "game/QGD_ScriptCommands3.h"

#include <algorithm>
#include <cstdint>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_ScriptCommands1.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/QGD_Unit.h"
#include "platform/Exceptions.h"

namespace kivo {

namespace {

using Line = TQyrEventScriptLine;
using Frame = TQyrgScriptData;
using Scripter = TQyrgBaseScripter;

int32_t P(const Line& line, int32_t index) {
    return line.GetParam(index);
}

int32_t Var(int32_t n) {
    // Without a game system, a variable operand counts as 0.
    return GameSystem ? GameSystem->GetVariable(n) : 0;
}

// The enemy at a 0-based troop position; a position without an enemy
// raises the enemy list's error.
TQyrgMonsterItem& EnemyAt(int32_t index) {
    Assert(GameMonster != nullptr, "QGD_ScriptCommands3", __LINE__);
    return *GameMonster->ItemByIndex(index);
}

// ---- forced flight and combos ----

// ecForceFlee
void ForceFlee(Scripter&, Frame&, const Line& line) {
    TQyrBattleSceneLink* scene = BattleSceneLink;
    if (!scene || !scene->EscapeAllowed()) return;
    // The flag is read only when the line has at least three parameters; a shorter line leaves it
    // false, so the flight goes ahead in the cases that test it.
    const bool notWhenSurrounded = line.ParamCount >= 3 && P(line, 2) != 0;
    switch (P(line, 0)) {
    case 0: {
        // This test comes before any change, so a refused flight leaves the escape chance and the
        // enemies' turn as they were.
        if (BattleCondition == bcPincer && notWhenSurrounded) return;
        scene->SetEscapeChance(100);
        scene->SetEnemiesMayAct(false);
        // The chance and the enemies' halt are already set here, so they hold even without a
        // party.
        if (!GamePartyInfo) return;
        for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k) {
            TQyrgPlayerItem* member = GamePartyInfo->Member(k);
            if (member && !member->IsIncapacitated()) scene->ForceEscape(*member);
        }
        return;
    }
    case 1:
        if (BattleCondition == bcSurround && notWhenSurrounded) return;
        scene->SetEscapeChance(100);
        if (!GameMonster) return;
        for (int32_t i = 0; i < GameMonster->Count(); ++i) {
            TQyrgMonsterItem* enemy = GameMonster->GetItem(i);
            // Dead enemies are passed over, just as incapacitated members are in the party's case.
            if (enemy && enemy->IsAlive()) scene->ForceEscape(*enemy);
        }
        return;
    case 2: {
        if (BattleCondition == bcSurround) return;
        scene->SetEscapeChance(100);
        TQyrgMonsterItem& enemy = EnemyAt(P(line, 1));
        if (enemy.IsAlive()) scene->ForceEscape(enemy);
        return;
    }
    default:
        return;
    }
}

// ecEnableCombo
void EnableCombo(Scripter&, Frame&, const Line& line) {
    // An actor number above the count is dropped here, before the lookup by ID. The handler only
    // stores the combo on the actor and performs no attack.
    if (!GamePlayer || P(line, 0) > GamePlayer->Count()) return;
    TQyrgPlayerItem& actor = *GamePlayer->ItemByID(P(line, 0));
    actor.ComboCommand = P(line, 1);
    actor.ComboHits = P(line, 2);
}

// ---- the enemies ----

// ecChangeEnemyHP
void ChangeEnemyHP(Scripter&, Frame&, const Line& line) {
    TQyrgMonsterItem& enemy = EnemyAt(P(line, 0));
    int32_t amount = 0;
    switch (P(line, 2)) {
    case 0:
        amount = P(line, 3);
        break;
    case 1:
        amount = Var(P(line, 3));
        break;
    case 2: {
        // The percentage is of the current HP, not the maximum, and the product is 64-bit so that
        // a large HP cannot overflow it. With 250 HP and 30 percent the amount is 75; with 50 HP
        // and 1 percent the division gives 0, which the clamp raises to 1.
        const int64_t part = int64_t{P(line, 3)} * enemy.HP / 100;
        amount = static_cast<int32_t>(std::clamp<int64_t>(part, 1, MaxScriptValue));
        break;
    }
    default:
        break;
    }
    // HP is saved before the change so that the death effects run only on the step from living to
    // 0. An enemy already at 0 does not play the sound again.
    const int32_t before = enemy.HP;
    if (P(line, 1) == 0)
        enemy.RecoverHP(amount);
    else if (P(line, 1) == 1)
        enemy.DamageHPByEvent(amount, P(line, 4) != 0);
    if (before >= 1 && enemy.HP == 0) {
        if (GameSystem) GameSystem->PlaySound(GameSystem->EnemyDeathSound());
        enemy.StartAppear();
    }
}

// ecChangeEnemySP
void ChangeEnemySP(Scripter&, Frame&, const Line& line) {
    TQyrgMonsterItem& enemy = EnemyAt(P(line, 0));
    // ScriptOperand resolves the amount from parameters 2 and 3. Unlike the HP command, nothing
    // further happens when SP reaches 0.
    const int32_t amount = ScriptOperand(line, 2, 3);
    if (P(line, 1) == 0)
        enemy.RecoverSP(amount);
    else if (P(line, 1) == 1)
        enemy.LoseSP(amount);
}

// ecChangeEnemyCondition
void ChangeEnemyCondition(Scripter&, Frame&, const Line& line) {
    TQyrgMonsterItem& enemy = EnemyAt(P(line, 0));
    if (P(line, 1) == 0)
        enemy.AddCondition(P(line, 2));
    else if (P(line, 1) == 1)
        enemy.RemoveCondition(P(line, 2));
}

// ecShowHiddenEnemy
void ShowHiddenEnemy(Scripter&, Frame&, const Line& line) {
    // Only the presence flag changes; HP and conditions stay as they are.
    EnemyAt(P(line, 0)).Present = 1;
}

// ---- background and animations ----

// ecChangeBattleBackground
void ChangeBattleBackground(Scripter&, Frame&, const Line& line) {
    if (BattleSceneLink) BattleSceneLink->ChangeBackground(line.Text);
}

// The party position of an actor; -1 when the actor is not in the party.
int32_t PartyIndexOf(int32_t actorID) {
    if (!GamePartyInfo) return -1;
    for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k)
        if (const TQyrgPlayerItem* member = GamePartyInfo->Member(k);
            member && member->ID == actorID)
            return k;
    return -1;
}

// ecShowBattleAnimation
void ShowBattleAnimation(Scripter& s, Frame&, const Line& line) {
    Assert(DbAnimation != nullptr, "QGD_ScriptCommands3", __LINE__);
    const TQyrAnimationItem& animation = *DbAnimation->ItemByID(P(line, 0));
    int32_t target = P(line, 1);
    if (line.ParamCount >= 5 && P(line, 3) != 0) {
        // On the party side a target of 0 or more is an actor ID and must become a party position;
        // a negative one passes through unchanged. If actor 7 stands third in the party, the
        // target becomes 2. An actor outside the party ends the command, with no animation and no
        // wait.
        if (target >= 0) {
            target = PartyIndexOf(target);
            if (target < 0) return;
        }
        if (GamePlayer) GamePlayer->ShowAnimation(animation.ID, 0, target);
    } else if (GameMonster) {
        GameMonster->ShowAnimation(animation.ID, 0, target);
    }
    // The script waits two frames for each animation frame, so 15 animation frames give a wait of
    // 30. This replaces whatever value WaitFrames held.
    if (P(line, 2) != 0) s.WaitFrames = 2 * animation.GetFrameCount();
}

// ---- the battle's conditional branch ----

bool BattleConditionHolds(const Line& line) {
    switch (P(line, 0)) {
    case 0:
        return SwitchConditionHolds(line);
    case 1:
        return VariableConditionHolds(line);
    case 2:
        Assert(GamePlayer != nullptr, "QGD_ScriptCommands3", __LINE__);
        return GamePlayer->ItemByID(P(line, 1))->CanCommand();
    case 3:
        return EnemyAt(P(line, 1)).CanCommand();
    case 4: {
        if (!BattleSceneLink) return false;
        // The side is checked along with the target number, so an equal number from a command
        // aimed at another side does not count as a match.
        const uint8_t side = BattleSceneLink->LastCommandSide();
        return (side == tsOneEnemy || side == tsAllEnemies) &&
               BattleSceneLink->LastCommandTarget() == P(line, 1);
    }
    case 5: {
        // The actor must also be the one who gave the last command; a matching ChosenCommand on
        // someone else is not enough.
        if (!BattleSceneLink || BattleSceneLink->LastCommandHero() != P(line, 1)) return false;
        Assert(GamePlayer != nullptr, "QGD_ScriptCommands3", __LINE__);
        return GamePlayer->ItemByID(P(line, 1))->ChosenCommand == P(line, 2);
    }
    default:
        return false;
    }
}

// ecBattleConditionalBranch
void BattleConditionalBranch(Scripter& s, Frame& frame, const Line& line) {
    const bool holds = BattleConditionHolds(line);
    // The result is stored as 0 for true and 1 for false, the same numbers that the two branch
    // handlers pass to TakeBranch. It must be stored before TakeBranch is called.
    s.SetBranchResult(frame, line.Indent, holds ? 0 : 1);
    s.TakeBranch(frame, line, 0);
}

// ecBattleElseBranch
void BattleElseBranch(Scripter& s, Frame& frame, const Line& line) {
    s.TakeBranch(frame, line, 1);
}

// ecEndBattle
void EndBattle(Scripter&, Frame&, const Line&) {
    if (BattleSceneLink) BattleSceneLink->EndBattle();
}

} // namespace

// The handlers are local to this source, so this table is their only way out: a new command needs
// a row here as well as a function.
void AddBattleCommands(TQyrCommandTable& table) {
    table.Add({
        {ecForceFlee, cgNone, ForceFlee},
        {ecEnableCombo, cgNone, EnableCombo},
        {ecChangeEnemyHP, cgNone, ChangeEnemyHP},
        {ecChangeEnemySP, cgNone, ChangeEnemySP},
        {ecChangeEnemyCondition, cgNone, ChangeEnemyCondition},
        {ecShowHiddenEnemy, cgNone, ShowHiddenEnemy},
        {ecChangeBattleBackground, cgNone, ChangeBattleBackground},
        {ecShowBattleAnimation, cgNone, ShowBattleAnimation},
        {ecBattleConditionalBranch, cgNone, BattleConditionalBranch},
        {ecEndBattle, cgNone, EndBattle},
        {ecBattleElseBranch, cgNone, BattleElseBranch},
    });
}

} // namespace kivo

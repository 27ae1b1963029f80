// The battle scene's execution of queued actions: the checks before an
// action, the per-action ticking of conditions, the basic actions, the normal
// attack with its hit, critical and damage steps, skills with their
// animations and reflection, items, and the small effect operations with
// their success rolls. The damage values and the HP, SP, condition and
// parameter changes themselves belong to the battlers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraSheet.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

namespace {

// Takes the entry at the head of the action queue and carries it out, from checks and condition
// ticks to the blow, skill or item it names. ExecuteNext drives ExecuteAction, whose result says
// whether the entry is finished or must wait for animations and acting battlers. An enemy's
// effects land within that call, while an actor's attack or announced skill is only set up there
// and takes effect through separate strike and skill-step methods. Damage, healing and conditions
// go through small operations that roll a rate and report success. Action, ActingKind, QueueState,
// Reflector and MessageLine carry state between the steps.
int32_t PartyCount() {
    return GamePartyInfo ? GamePartyInfo->MemberCount : 0;
}

// Gives 0 without a GameMonster, so loops bounded by this count can dereference GameMonster in
// their bodies with no check of their own. PartyCount does the same for the party.
int32_t TroopCount() {
    return GameMonster ? GameMonster->Count() : 0;
}

TQyrgUnitItem* PartyMember(int32_t k) {
    return k >= 0 && k < PartyCount() ? GamePartyInfo->Member(k) : nullptr;
}

// Returns null for an index outside the troop, so a stale or unset TargetIndex has to be handled
// by the caller.
TQyrgUnitItem* TroopMember(int32_t i) {
    return i >= 0 && i < TroopCount() ? GameMonster->GetItem(i) : nullptr;
}

// The party position of an actor, or -1.
int32_t PartyIndexOf(const TQyrgUnitItem& battler) {
    for (int32_t k = 0; k < PartyCount(); ++k)
        if (GamePartyInfo->Member(k) == &battler) return k;
    return -1;
}

bool AnySideAnimation() {
    return (GamePlayer && GamePlayer->AnimationActive) ||
           (GameMonster && GameMonster->AnimationActive);
}

// Takes the getter as a member pointer rather than the sound itself, so that GameSystem is tested
// before the getter is called on it.
void PlaySystemSound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    if (GameSystem) GameSystem->PlaySound((GameSystem->*sound)());
}

const std::string& MissText() {
    // The fallback is static because the function returns a reference, which must outlive the
    // call.
    static const std::string none;
    return DbVocabulary ? DbVocabulary->GetTerm(vtMiss) : none;
}

int32_t ConditionTotal() {
    return DbStatus ? DbStatus->Count() : 0;
}

// Needs a loaded DbSkill and a valid Action.SkillID. For an item that casts a skill, UseItem has
// to write that ID first.
const TQyrSkillItem& SkillOf(const TQyrgUnitItem& battler) {
    return *DbSkill->ItemByID(battler.Action.SkillID);
}

// The targets of a side: the indexed member or enemy, or all in order.
std::vector<TQyrgUnitItem*> SideTargets(uint8_t side, int32_t index) {
    // The whole-side cases put in fallen and absent battlers too, so the callers or the operations
    // they call test IsAlive or Present. A side outside the four cases, or a bad index, gives an
    // empty list and the action then touches nobody.
    std::vector<TQyrgUnitItem*> targets;
    switch (side) {
    case tsOneActor:
        if (TQyrgUnitItem* m = PartyMember(index)) targets.push_back(m);
        break;
    case tsAllActors:
        for (int32_t k = 0; k < PartyCount(); ++k)
            targets.push_back(GamePartyInfo->Member(k));
        break;
    case tsOneEnemy:
        if (TQyrgUnitItem* e = TroopMember(index)) targets.push_back(e);
        break;
    case tsAllEnemies:
        for (int32_t i = 0; i < TroopCount(); ++i)
            targets.push_back(GameMonster->GetItem(i));
        break;
    default:
        break;
    }
    return targets;
}

uint8_t ReflectedSide(uint8_t side) {
    switch (side) {
    case tsOneActor:
        return tsOneEnemy;
    case tsAllActors:
        return tsAllEnemies;
    case tsOneEnemy:
        return tsOneActor;
    case tsAllEnemies:
        return tsAllActors;
    default:
        return tsNone;
    }
}

// The caster's own position on its side (an enemy's position is its ID - 1).
int32_t CasterIndex(const TQyrgUnitItem& caster) {
    return caster.IsActor() ? PartyIndexOf(caster) : caster.ID - 1;
}

// The targets of a reflected skill: the caster itself for the one-target
// sides, every battler of the side otherwise.
std::vector<TQyrgUnitItem*> ReflectedTargets(uint8_t side, TQyrgUnitItem& caster) {
    if (side == tsOneActor || side == tsOneEnemy) return {&caster};
    return SideTargets(side, 0);
}

// The skill animation on the side of the action's target.
void ShowSkillAnimation(const TQyrgUnitItem& user, int32_t animation, int32_t mirror) {
    // An index of 0 or more shows the animation on one battler and -1 on the whole side. With no
    // target side it plays on the user's own side with -2.
    const int32_t index = user.Action.TargetIndex;
    switch (user.Action.TargetSide) {
    case tsOneActor:
        GamePlayer->ShowAnimation(animation, mirror, index);
        break;
    case tsAllActors:
        GamePlayer->ShowAnimation(animation, mirror, -1);
        break;
    case tsOneEnemy:
        GameMonster->ShowAnimation(animation, mirror, index);
        break;
    case tsAllEnemies:
        GameMonster->ShowAnimation(animation, mirror, -1);
        break;
    default:
        if (user.IsActor())
            GamePlayer->ShowAnimation(animation, mirror, -2);
        else
            GameMonster->ShowAnimation(animation, mirror, -2);
        break;
    }
}

// The animation again on the reflected side, on the caster for a
// one-target side.
void ShowReflectedAnimation(uint8_t side, const TQyrgUnitItem& caster, int32_t animation,
                            int32_t mirror) {
    switch (side) {
    case tsOneActor:
        GamePlayer->ShowAnimation(animation, mirror, CasterIndex(caster));
        break;
    case tsAllActors:
        GamePlayer->ShowAnimation(animation, mirror, -1);
        break;
    case tsOneEnemy:
        GameMonster->ShowAnimation(animation, mirror, CasterIndex(caster));
        break;
    case tsAllEnemies:
        GameMonster->ShowAnimation(animation, mirror, -1);
        break;
    default:
        break;
    }
}

// A revival skill for allies may go to a fallen target.
bool IsRevivalForAllies(const TQyrSkillItem& skill) {
    return skill.Scope >= 2 && skill.GetStateFlag(1) != 0;
}

// The miss chance's factor for the agility ratio of target to attacker; an
// attacker without agility takes the target's agility alone.
double AgilityFactor(const TQyrgUnitItem& attacker, const TQyrgUnitItem& target,
                     bool attackerHasAgility) {
    // Held as a double so that the ratio isn't cut to a whole number. With a target at 120 and an
    // attacker at 80 the factor is (1.5 - 1) * 0.5 + 1 = 1.25, and equal agility gives 1.
    const double targetAgility = target.GetAgility();
    if (attackerHasAgility) return (targetAgility / attacker.GetAgility() - 1.0) * 0.5 + 1.0;
    return (targetAgility - 1.0) * 0.5 + 1.0;
}

// The battle condition's term of the miss chance for a target in a row.
double RowEvasion(int32_t row) {
    // The result is added to the miss chance in percentage points. Row 1 is the favoured row in a
    // normal or initiative battle, row 0 takes its place in a back attack, and a surround gives 25
    // to both.
    switch (BattleCondition) {
    case bcNormal:
    case bcInitiative:
        return row == 1 ? 25.0 : 0.0;
    case bcBackAttack:
        return row == 0 ? 25.0 : 0.0;
    case bcSurround:
        return 25.0;
    default:
        return 0.0;
    }
}

// The damage's spread: d + Random(h + 1) - h div 2 with h = max(1, 4 d div 10).
int32_t Spread(int32_t d) {
    if (d <= 0) return d;
    // Widened to 64 bits before the multiplication, which could overflow for large damage. For d =
    // 50, h is 20 and the result runs from 40 to 60. For d = 1 the minimum h of 1 still allows 1
    // or 2.
    const int32_t h = std::max(1, static_cast<int32_t>(static_cast<int64_t>(d) * 4 / 10));
    return SaturateToInt32(int64_t{d} + Random(h + 1) - h / 2);
}

// Battle frames while a side's animation plays.
void FramesWhile(TQyrBattleScene& scene, const uint8_t& playing) {
    // The flag is taken by reference because Tick has to be able to clear it during the loop. Pass
    // the uint8_t field itself: a copy, or a field of another type bound through a temporary,
    // would never change and the loop would not end.
    while (playing) {
        GameInput->Update();
        scene.Tick();
        scene.WaitFrame();
    }
}

} // namespace

// ---- the action queue ----

void TQyrBattleScene::ExecuteNext() {
    // Handles at most one entry per call, and does nothing once the battle's outcome is pending.
    if (VictoryPending || DefeatPending || Actions.empty()) return;
    TQyrgUnitItem* h = Actions.front();
    RunBattleEvents(h, ptBeforeAction);
    // False means the entry can't be finished yet. It stays at the head and is tried again on a
    // later call, which also runs the before-action events again.
    if (!ExecuteAction(*h)) return;
    if (h->IsEnemy()) RunBattleEvents(h, ptAfterAction);
    // A defend action keeps its Kind after it has been carried out, because Guarded reads it to
    // halve damage that arrives later. Other actions are cleared to akNone.
    if (!(h->Action.Kind == akBasic && h->Action.BasicAction == baDefend)) h->Action.Kind = akNone;
    // An enemy has finished by now and frees its turn at once. An actor may still be at QueueState
    // 2, which makes ExecuteAction hold back the other battlers.
    if (h->IsEnemy()) {
        h->QueueState = 0;
        EventsEnabled = true;
    }
    // Looked up again instead of popping the front, since events run during the action may have
    // changed the queue. If the battler is no longer in it, nothing is erased.
    const auto it = std::find(Actions.begin(), Actions.end(), h);
    if (it != Actions.end()) Actions.erase(it);
    CheckOutcome();
}

// Returns true when the entry is done with, whether it was carried out or dropped, and false when
// it must stay queued. The early returns come before the condition ticks, so a waiting or rejected
// action doesn't advance conditions.
bool TQyrBattleScene::ExecuteAction(TQyrgUnitItem& b) {
    // An action waits for running animations and for battlers still at QueueState 2, so that two
    // actions don't overlap on screen.
    if (AnySideAnimation()) return false;
    for (int32_t i = 0; i < TroopCount(); ++i)
        if (GameMonster->GetItem(i)->QueueState == 2) return false;

    bool failure;
    if (b.IsActor()) {
        // An actor who has left the party or can't act loses the entry, which true tells
        // ExecuteNext to remove.
        if (!GamePartyInfo->HasMember(b.ID) || b.IsIncapacitated()) return true;
        bool busy = false;
        for (int32_t k = 0; k < PartyCount(); ++k) {
            TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
            if (&m == &b || m.QueueState != 2) continue;
            // An acting member who became incapacitated would otherwise stay at QueueState 2 and
            // block the queue. It is reset here, yet still counts as busy for this call, so the
            // action goes ahead on a later one.
            if (m.IsIncapacitated()) {
                m.QueueState = 0;
                EventsEnabled = true;
            }
            busy = true;
        }
        if (busy) return false;
        failure = false;
    } else {
        for (int32_t k = 0; k < PartyCount(); ++k)
            if (GamePartyInfo->Member(k)->QueueState == 2) return false;
        // During a first strike an enemy's entry is used up without effect. The flag falls at the
        // end of the first action that is carried out.
        if (FirstStrike) return true;
        failure = true;
    }

    TQyrgUnitActItem& action = b.Action;
    // Checked at execution time because the skill, the item stock or the party size may have
    // changed since the action was chosen.
    const bool unusable = (action.Kind == akSkill && !b.CanUseSkill(action.SkillID)) ||
                          (action.Kind == akItem && !GamePartyInfo->HasItem(action.ItemID)) ||
                          (action.TargetSide == tsOneActor && action.TargetIndex >= PartyCount());
    if (unusable) {
        b.QueueState = 0;
        EventsEnabled = true;
        // The result differs by side: an enemy's unusable entry is dropped, an actor's stays in
        // the queue.
        return failure;
    }
    // An enemy drops a skill meant for a fellow enemy if that target doesn't exist or the skill
    // would do nothing to it.
    if (b.IsEnemy() && action.Kind == akSkill && action.TargetSide == tsOneEnemy) {
        const TQyrgUnitItem* target = TroopMember(action.TargetIndex);
        if (!target || !target->SkillAffects(action.SkillID)) return true;
    }
    // Automatic, berserk and confused battlers pick their action only now, which replaces whatever
    // was queued. It has to precede the switch on Kind below.
    if (action.Kind == akAuto || b.IsBerserk() || b.IsConfused()) b.ChooseAction();
    if (b.IsEnemy()) b.StartFlash(31, 31, 31, 10, 10);

    // Conditions advance for both sides on each action that gets this far, not once per round. The
    // acting battler comes last, before its own action is looked at.
    for (int32_t k = 0; k < PartyCount(); ++k)
        if (GamePartyInfo->Member(k) != &b) ApplyTurnConditions(*GamePartyInfo->Member(k));
    for (int32_t i = 0; i < TroopCount(); ++i)
        if (GameMonster->GetItem(i) != &b) ApplyTurnConditions(*GameMonster->GetItem(i));
    ApplyTurnConditions(b);

    if (b.IsActor()) {
        if (action.Kind == akNone && b.QueueState == 0) return true;
        // Marks the actor as acting. Until the state leaves 2, other battlers' actions are put off
        // by the checks at the top.
        b.QueueState = 2;
    } else if (action.Kind == akNone) {
        b.StartFlash(0, 0, 0, 0, 0);
        return true;
    }

    // Reset to 0 for a plain action; UseSkill sets 1 and UseItem sets 2. PrepareAttackMove reads
    // it to choose between skill and weapon animation data.
    b.ActingKind = 0;
    switch (action.Kind) {
    case akBasic:
        ExecuteBasic(b);
        break;
    case akSkill:
        UseSkill(b);
        break;
    case akTransform:
        if (b.IsEnemy()) TransformAction(static_cast<TQyrgMonsterItem&>(b));
        break;
    case akItem:
        UseItem(b);
        break;
    default:
        b.QueueState = 0;
        break;
    }

    FirstStrike = false;
    // Switch numbers of 0 or less mean that the action sets no switch. The off switch is handled
    // last, so it wins if both name the same one.
    if (action.SwitchOn > 0) GameSystem->SetSwitch(action.SwitchOn, 1);
    if (action.SwitchOff > 0) GameSystem->SetSwitch(action.SwitchOff, 0);
    return true;
}

void TQyrBattleScene::ApplyTurnConditions(TQyrgUnitItem& b) {
    // Read before the loop, because removing a condition can change which one is the worst and the
    // pose update below depends on the condition shown until now.
    const int32_t worst = b.GetWorstCondition();
    const int32_t count = ConditionTotal();
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t turns = b.GetConditionTurns(i);
        if (turns <= 0) continue;
        const TQyrStatusItem& c = *DbStatus->ItemByID(i);
        // The recovery roll starts only once the count has passed HoldTurns. With HoldTurns 3,
        // counts 1 to 3 simply advance and a count of 4 is the first that can end the condition. A
        // condition that ends has no HP or SP effect on this tick.
        if (turns > c.HoldTurns && Random(100) < c.RecoveryChance) {
            b.RemoveCondition(i);
            if (i == worst && b.IsActor()) static_cast<TQyrgPlayerItem&>(b).SetConditionPose();
            continue;
        }
        b.SetConditionTurns(i, turns + 1);
        // Fixed points plus a percentage of the maximum: 5 points and a rate of 10 at 200 maximum
        // HP give 25. HPEffect 0 takes the amount and 1 restores it; other values do nothing. The
        // damage goes through DamageHPNoKill, so a tick isn't meant to finish a battler. SP
        // follows the same scheme.
        const int32_t e = SaturateToInt32(int64_t{c.BattleHPPoints} +
                                          int64_t{b.GetMaxHP()} * c.BattleHPRate / 100);
        if (c.HPEffect == 0)
            b.DamageHPNoKill(e);
        else if (c.HPEffect == 1)
            b.RecoverHP(e);
        const int32_t s = SaturateToInt32(int64_t{c.BattleSPPoints} +
                                          int64_t{b.GetMaxSP()} * c.BattleSPRate / 100);
        if (c.SPEffect == 0)
            b.LoseSP(s);
        else if (c.SPEffect == 1)
            b.RecoverSP(s);
    }
}

// Makes sure a one-target action has a living target, moving TargetIndex to the first living
// battler of that side if needed. Returns false only when that side has nobody alive. Whole-side
// and untargeted actions pass unchanged.
bool TQyrBattleScene::RetargetIfDead(TQyrgUnitItem& b) {
    TQyrgUnitActItem& action = b.Action;
    if (action.TargetSide != tsOneActor && action.TargetSide != tsOneEnemy) return true;
    const bool actors = action.TargetSide == tsOneActor;
    const auto at = [actors](int32_t i) { return actors ? PartyMember(i) : TroopMember(i); };
    const int32_t count = actors ? PartyCount() : TroopCount();
    const TQyrgUnitItem* target = at(action.TargetIndex);
    if (target && target->IsAlive()) return true;
    for (int32_t i = 0; i < count; ++i) {
        if (at(i)->IsAlive()) {
            action.TargetIndex = i;
            return true;
        }
    }
    return false;
}

// ---- basic actions and the normal attack ----

void TQyrBattleScene::ExecuteBasic(TQyrgUnitItem& b) {
    // Shows the action's name for enemies only; for an actor it returns without opening the window
    // or waiting.
    const auto announce = [this, &b](const char* text) {
        if (!b.IsEnemy()) return;
        BattleMessageWindow.Setup();
        BattleMessageWindow.SetLine(0, text);
        Wait(10, 40);
        BattleMessageWindow.Hide();
    };
    switch (b.Action.BasicAction) {
    case baAttack:
        BasicAttack(b);
        break;
    // The second blow isn't dealt here: AttackTarget recognises baDoubleAttack and strikes again.
    case baDoubleAttack:
        announce("Double Attack");
        BasicAttack(b);
        break;
    case baDefend:
        if (b.IsActor())
            b.Pose = 10;
        else
            announce("Defend");
        break;
    case baObserve:
        announce("Observe Battle");
        break;
    case baChargeUp:
        announce("Charge Up");
        b.Charged = 1;
        break;
    case baSelfDestruct:
        announce("Self-Destruct");
        if (b.IsEnemy()) SelfDestruct(static_cast<TQyrgMonsterItem&>(b));
        break;
    case baEscape:
        if (b.IsEnemy()) {
            announce("Escape");
            // An enemy can't escape when the battle condition is a surround, so its action becomes
            // baNothing and EscapeAction isn't reached.
            if (BattleCondition == bcSurround) {
                b.Action.BasicAction = baNothing;
                break;
            }
        }
        EscapeAction(b);
        break;
    case baNothing:
        b.Pose = 17;
        break;
    case baChangeRow:
        if (b.IsActor()) {
            b.Pose = 11;
            // Toggles between rows 0 and 1. Only the desired row changes here; RowEvasion goes by
            // the battler's Row.
            b.DesiredRow = (b.DesiredRow + 1) % 2;
        }
        break;
    default:
        break;
    }
}

void TQyrBattleScene::BasicAttack(TQyrgUnitItem& b) {
    if (!RetargetIfDead(b)) return;
    // An actor only gets its pose and approach prepared and deals no damage in this call. The rest
    // of the method plays the enemy's attack and lands it at once.
    if (b.IsActor()) {
        PrepareAttackMove(static_cast<TQyrgPlayerItem&>(b));
        return;
    }
    const uint8_t side = b.Action.TargetSide;
    const int32_t target = side == tsOneActor    ? b.Action.TargetIndex
                           : side == tsAllActors ? -1
                                                 : -2;
    GamePlayer->ShowAnimation(1, b.GetMirror(false), target);
    for (TQyrgUnitItem* t : SideTargets(side, b.Action.TargetIndex))
        AttackTarget(b, *t);
}

void TQyrBattleScene::AttackTarget(TQyrgUnitItem& a, TQyrgUnitItem& t) {
    if (t.IsAlive()) Strike(a, t);
    const bool twice = a.AttacksTwice() || a.Action.BasicAction == baDoubleAttack;
    // The second blow needs a living target and an action that wasn't cleared to akNone in the
    // meantime. It waits for the first animation to end before starting its own, and it rolls hit,
    // critical and damage afresh.
    if (!twice || !t.IsAlive() || a.Action.Kind == akNone) return;
    FramesWhile(*this, GamePlayer->AnimationActive);
    const uint8_t side = a.Action.TargetSide;
    const int32_t target = side == tsOneActor    ? a.Action.TargetIndex
                           : side == tsAllActors ? -1
                                                 : -2;
    GamePlayer->ShowAnimation(1, a.GetMirror(false), target);
    Strike(a, t);
}

void TQyrBattleScene::StrikeIfValid(TQyrgPlayerItem& a, TQyrgUnitItem& t) {
    // Retargeting may have moved TargetIndex away from t, so t itself is tested as well. A t that
    // has fallen isn't struck.
    if (RetargetIfDead(a) && t.IsAlive()) StrikeWithHand(a, t);
}

void TQyrBattleScene::Strike(TQyrgUnitItem& a, TQyrgUnitItem& t) {
    MessageLine = 1;
    ClearMessageLines();
    const double rowEvasion = t.IsActor() ? RowEvasion(t.Row) : 0.0;
    if (!LandStrike(a, t, a.GetAgility() >= 1, rowEvasion, [&] { return a.AttackDamage(t); }))
        return;
    if (a.IsActor())
        ApplyWeaponConditions(static_cast<TQyrgPlayerItem&>(a), t,
                              &TQyrgPlayerItem::AttackConditionChance);
}

void TQyrBattleScene::StrikeWithHand(TQyrgPlayerItem& a, TQyrgUnitItem& t) {
    // An enemy is treated as standing in row 0, which gives it 25 in a back attack or a surround
    // and 0 otherwise.
    const double rowEvasion = RowEvasion(t.IsActor() ? t.Row : 0);
    if (!LandStrike(a, t, a.GetAgilityWithWeapon() >= 1, rowEvasion,
                    [&] { return a.HandAttackDamage(t); }))
        return;
    ApplyWeaponConditions(a, t, &TQyrgPlayerItem::WeaponInflictChance);
}

// Runs one blow from the miss roll to the damage and returns whether it hit, so that the callers
// apply weapon conditions only after a hit. The damage arrives as a function and is worked out
// only once the blow is known to land.
bool TQyrBattleScene::LandStrike(TQyrgUnitItem& a, TQyrgUnitItem& t, bool attackerHasAgility,
                                 double rowEvasion, const std::function<int32_t()>& damage) {
    if (t.HasEvadeCondition()) {
        ShowMiss(t);
        t.ShowPopupText(MissText());
        return false;
    }
    // The miss chance in percent. A hit rate of 90 at a condition rate of 100 gives 10; an agility
    // factor of 1.25 makes it 12.5, and raised evasion adds 25 for 37.5. The agility factor goes
    // first, so the flat additions aren't scaled by it.
    double m = 100 - int64_t{a.GetHitRate()} * a.GetConditionHitRate() / 100;
    if (!a.IgnoresEvasion()) {
        m *= AgilityFactor(a, t, attackerHasAgility);
        if (t.RaisesEvasion()) m += 25;
        m += rowEvasion;
    }
    // A target that can't act is always hit, whatever was added above. The evade condition was
    // tested earlier and still wins over this.
    if (!t.CanAct()) m = 0;
    // Compared in hundredths of a percent to keep the fraction: 37.5 becomes 3750 out of 10000.
    if (m * 100 > Random(10000)) {
        ShowMiss(t);
        t.ShowPopupText(MissText());
        return false;
    }
    double c = a.GetCriticalRate();
    if (t.PreventsCritical() || a.IsSameKind(t)) c = 0;
    const bool critical = c * 100 > Random(10000);
    if (critical && GameScreen) GameScreen->Flash(28, 28, 28, 20, 8, 0);
    int32_t d = damage();
    // Critical and charge don't stack: 50 becomes 150 on a critical, or 100 when only charged. The
    // charge is spent on either kind of hit, while a miss has returned before this point and keeps
    // it.
    if (critical)
        d = SaturateToInt32(int64_t{d} * 3);
    else if (a.Charged)
        d = SaturateToInt32(int64_t{d} * 2);
    a.Charged = 0;
    // Spread comes after the multipliers, so the variation grows with them: 150 lands between 120
    // and 180.
    d = Spread(d);
    DamageHP(t, d, 128, 10, 100);
    return true;
}

void TQyrBattleScene::ApplyWeaponConditions(TQyrgPlayerItem& a, TQyrgUnitItem& t,
                                            int32_t (TQyrgPlayerItem::*chanceOf)(int32_t) const) {
    // A blow by hand 1 uses the weapon held in the shield slot. If that slot holds a shield or
    // nothing, the IsWeapon test below ends the method.
    const TQyrItemItem* w =
        DbItem ? DbItem->FindItem(a.GetEquipment(a.AttackingHand == 1 ? esShield : esWeapon))
               : nullptr;
    if (!w || !w->IsWeapon() || t.HP <= 0) return;
    for (int32_t i = 1; i <= ConditionTotal(); ++i) {
        const int32_t chance = (a.*chanceOf)(i);
        if (chance <= 0) continue;
        // ConditionEffect 0 makes the weapon inflict conditions the target lacks; any other value
        // cures those it has. The chance from chanceOf decides whether a condition is considered
        // at all, but a cure rolls the weapon's own ConditionChance.
        if (w->ConditionEffect == 0 && !t.HasCondition(i))
            TryInflictCondition(t, i, chance);
        else if (w->ConditionEffect != 0 && t.HasCondition(i))
            TryCureCondition(t, i, w->ConditionChance);
    }
}

void TQyrBattleScene::SelfDestruct(TQyrgMonsterItem& e) {
    // The enemy is taken off the field before the damage is dealt. Its attack value is still read
    // from the object afterwards.
    e.Present = 0;
    PlaySystemSound(&TQyrgSystem::EnemyDeathSound);
    e.StartDeathFade();
    for (int32_t k = 0; k < PartyCount(); ++k) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        if (!m.IsAlive()) continue;
        MessageLine = 1;
        ClearMessageLines();
        // Attack less half the defense, not below 0, then spread. Attack 100 against defense 60
        // gives 70, which lands between 56 and 84. There is no hit or critical roll, though
        // DamageHP still applies the defend halvings.
        const int32_t d = Spread(std::max(0, e.GetAttack() - m.GetDefense() / 2));
        DamageHP(m, d, 128, 10, 100);
    }
}

void TQyrBattleScene::EscapeAction(TQyrgUnitItem& b) {
    if (b.IsEnemy()) {
        PlaySystemSound(&TQyrgSystem::EscapeSound);
        b.Present = 0;
        static_cast<TQyrgMonsterItem&>(b).StartAppear();
        return;
    }
    if (!TryEscape()) {
        // A failed escape leaves the actor with an idle action for this turn.
        b.Action.BasicAction = baNothing;
        b.Pose = 15;
    }
}

void TQyrBattleScene::TransformAction(TQyrgMonsterItem& e) {
    ClearMessageLines();
    e.Transform(e.Action.TransformID);
}

// Sets up an actor's pose, movement style, afterimages, facing and the point to step to. UseSkill
// must have set ActingKind to 1 beforehand, otherwise the weapon's animation data would be used
// for a skill.
void TQyrBattleScene::PrepareAttackMove(TQyrgPlayerItem& a) {
    a.Pose = 12;
    a.PoseFrameCounter = 0;
    // The trail starts at the home position, so afterimages don't begin at points left from an
    // earlier move.
    for (auto& p : a.Trail)
        p = {a.HomeX, a.HomeY};
    if (a.ActingKind == 1) {
        const TQyrSkillItem& skill = SkillOf(a);
        if (const TQyrCBADataItem* r = skill.BattlerAnimations.FindItem(a.ID)) {
            // Styles above 2 move up to a single enemy, so a skill with another scope than 0 falls
            // back to standing still.
            a.MovementStyle = r->Movement > 2 && skill.Scope != 0 ? 0 : r->Movement;
            a.Afterimages = r->AfterImage;
        }
    } else {
        // The weapon slot is tried first, then the shield slot, which counts only if it holds a
        // weapon. Bare hands set ExtraStrikes to 1 and use neither movement nor afterimages.
        const TQyrItemItem* w = DbItem ? DbItem->FindItem(a.GetEquipment(esWeapon)) : nullptr;
        if (!w || !w->IsWeapon()) {
            w = DbItem ? DbItem->FindItem(a.GetEquipment(esShield)) : nullptr;
            if (w && !w->IsWeapon()) w = nullptr;
        }
        const TQyrCBADataItem* r = w ? w->WeaponAnimations.FindItem(a.ID) : nullptr;
        if (!w) a.ExtraStrikes = 1;
        a.MovementStyle = r ? r->Movement : 0;
        a.Afterimages = r ? r->AfterImage : 0;
    }
    const uint8_t side = a.Action.TargetSide;
    // The action's real target side is checked too. Without a single enemy there is no point to
    // walk to.
    if (a.MovementStyle > 2 && side != tsOneEnemy) a.MovementStyle = 0;
    const TQyrgMonsterItem* enemy =
        side == tsOneEnemy ? static_cast<TQyrgMonsterItem*>(TroopMember(a.Action.TargetIndex))
                           : nullptr;
    if (enemy) {
        const int32_t ex = enemy->X;
        const int32_t hw = enemy->ImageWidth() / 2;
        // Facing 1 looks toward larger X. The actor turns if the enemy stands behind it and stops
        // at the near edge of the image: an enemy at X 100 with a width of 48, approached from the
        // right, gives a StepX of 124.
        if (a.Facing == 1) {
            if (ex < a.HomeX) {
                a.Facing = 0;
                a.StepX = ex + hw;
            } else {
                a.StepX = ex - hw;
            }
        } else if (a.HomeX < ex) {
            a.Facing = 1;
            a.StepX = ex - hw;
        } else {
            a.StepX = ex + hw;
        }
    }
    // Styles 1 and 2 replace the enemy's edge with a step of 24 from home. This comes after the
    // turn above, since the direction follows Facing: from HomeX 200 with Facing 0 the step goes
    // to 176.
    if (a.MovementStyle == 1 || a.MovementStyle == 2) {
        a.StepX = a.Facing == 1 ? a.HomeX + 24 : a.HomeX - 24;
        a.StepY = a.HomeY;
    } else if (a.MovementStyle == 3 && enemy) {
        a.StepY = enemy->Y;
    }
}

// ---- skills ----

void TQyrBattleScene::UseSkill(TQyrgUnitItem& b) {
    // Must be set before PrepareAttackMove, which reads it.
    b.ActingKind = 1;
    const TQyrSkillItem& skill = SkillOf(b);
    if (b.IsActor()) {
        TQyrgPlayerItem& a = static_cast<TQyrgPlayerItem&>(b);
        // Defaults for a skill that has no animation entry for this actor; otherwise values from
        // the previous action would remain.
        a.MovementStyle = 0;
        a.Afterimages = 0;
        a.ExtraStrikes = 1;
        a.Ranged = 0;
        if (const TQyrCBADataItem* r = skill.BattlerAnimations.FindItem(a.ID)) {
            a.MovementStyle = r->Movement;
            a.Afterimages = r->AfterImage;
        }
        PrepareAttackMove(a);
    }
    BattleMessageWindow.Setup();
    BattleMessageWindow.SetLine(0, skill.Name);
    Wait(20, 30);
    BattleMessageWindow.Hide();
    // An actor stops here after the announcement, with no SP taken and no effect applied. Its
    // skill goes on through StartSkillAnimation, StartReflectAnimation and ApplySkillEffects.
    if (b.IsActor()) return;
    // A skill cast through an item costs no SP. This works because UseItem leaves Kind at akItem
    // when it fills in the SkillID.
    if (b.Action.Kind != akItem) b.LoseSP(b.SkillSPCost(b.Action.SkillID));
    ApplySkill(b);
}

void TQyrBattleScene::ApplySkill(TQyrgUnitItem& b) {
    const TQyrSkillItem& skill = SkillOf(b);
    int32_t m = b.GetMirror(b.IsActor());
    if (skill.IsPlainKind()) {
        // A revival skill keeps its chosen target even if it has fallen; others move to a living
        // one. If nobody is alive on the target side, the skill ends without an animation.
        if (!IsRevivalForAllies(skill) && !RetargetIfDead(b)) return;
        const uint8_t side = b.Action.TargetSide;
        ShowSkillAnimation(b, skill.Animation, m);
        FramesWhile(*this, GamePlayer->AnimationActive);
        // Cleared for each cast, so a reflection from an earlier skill can't turn this one back.
        Reflector = nullptr;
        if (b.IsEnemy() && (side == tsOneActor || side == tsAllActors)) {
            // A single reflecting target turns back the whole skill, including the part aimed at
            // the others. Reflector holds the caster, not the battler that reflected, since the
            // caster is the user whose skill then strikes its own side.
            for (TQyrgUnitItem* t : SideTargets(side, b.Action.TargetIndex)) {
                if (!t->HasReflectCondition()) continue;
                Reflector = &b;
                m = t->GetMirror(t->IsActor());
            }
        }
        if (Reflector) {
            ReflectSide = ReflectedSide(side);
            ShowReflectedAnimation(ReflectSide, b, skill.Animation, m);
            // The skill was aimed at actors, so the reflected animation plays on the enemies' side
            // and that flag is the one to wait for. Effects follow only after it ends.
            FramesWhile(*this, GameMonster->AnimationActive);
            for (TQyrgUnitItem* t : ReflectedTargets(ReflectSide, *Reflector))
                ApplySkillTo(*Reflector, *t);
        } else {
            for (TQyrgUnitItem* t : SideTargets(side, b.Action.TargetIndex))
                ApplySkillTo(b, *t);
        }
    }
    if (skill.Kind == skSwitch) {
        if (GameSystem) {
            GameSystem->PlaySound(skill.Sound);
            GameSystem->SetSwitch(skill.SwitchID, 1);
        }
        BattleMessageWindow.Hide();
        RunBattleEvents(&b, ptAfterAction);
    }
}

// First step of an actor's skill. It clears Reflector and arms ReflectPending, so it has to run
// before StartReflectAnimation and ApplySkillEffects; without it they would work with the previous
// skill's state.
void TQyrBattleScene::StartSkillAnimation(TQyrgPlayerItem& a) {
    const TQyrSkillItem& skill = SkillOf(a);
    if (skill.IsPlainKind()) {
        if (!IsRevivalForAllies(skill) && !RetargetIfDead(a)) return;
        ShowSkillAnimation(a, skill.Animation, a.GetMirror(true));
        Reflector = nullptr;
        ReflectPending = true;
    } else if (skill.Kind == skSwitch && GameSystem) {
        GameSystem->PlaySound(skill.Sound);
    }
}

// Second step: returns true only if a reflected animation was started. ReflectPending is cleared
// at that point, so further calls for the same skill return false and don't start it again.
bool TQyrBattleScene::StartReflectAnimation(TQyrgPlayerItem& a) {
    const TQyrSkillItem& skill = SkillOf(a);
    if (!ReflectPending || !skill.IsPlainKind()) return false;
    const uint8_t side = a.Action.TargetSide;
    TQyrgUnitItem* mirrorFrom = nullptr;
    if (side == tsOneEnemy) {
        TQyrgUnitItem* t = TroopMember(a.Action.TargetIndex);
        if (t && t->HasReflectCondition()) mirrorFrom = t;
    } else if (side == tsAllEnemies) {
        // One reflecting enemy is enough to turn back a skill aimed at all of them.
        for (int32_t i = 0; i < TroopCount(); ++i)
            if (GameMonster->GetItem(i)->HasReflectCondition()) mirrorFrom = TroopMember(0);
    }
    if (!mirrorFrom) return false;
    Reflector = &a;
    ReflectSide = ReflectedSide(side);
    ShowReflectedAnimation(ReflectSide, a, skill.Animation,
                           mirrorFrom->GetMirror(mirrorFrom->IsActor()));
    ReflectPending = false;
    return true;
}

// Last step: applies the effects to the reflected side if StartReflectAnimation set Reflector,
// otherwise to the chosen targets. It waits for no animation itself, so it is to be called once
// they have played.
void TQyrBattleScene::ApplySkillEffects(TQyrgPlayerItem& a) {
    const TQyrSkillItem& skill = SkillOf(a);
    if (skill.IsPlainKind()) {
        if (!IsRevivalForAllies(skill) && !RetargetIfDead(a)) return;
        if (Reflector) {
            for (TQyrgUnitItem* t : ReflectedTargets(ReflectSide, *Reflector))
                ApplySkillTo(*Reflector, *t);
        } else {
            for (TQyrgUnitItem* t : SideTargets(a.Action.TargetSide, a.Action.TargetIndex))
                ApplySkillTo(a, *t);
        }
    }
    if (skill.Kind == skSwitch) {
        if (GameSystem) GameSystem->SetSwitch(skill.SwitchID, 1);
        BattleMessageWindow.Hide();
        RunBattleEvents(&a, ptAfterAction);
    }
}

// Applies one skill to one target, with u as the caster even when the skill was reflected. Scopes
// of 2 and above help the target, lower ones harm it. Conditions come after the parameter changes,
// and a miss is shown only if nothing took effect.
void TQyrBattleScene::ApplySkillTo(TQyrgUnitItem& u, TQyrgUnitItem& t) {
    if (t.Present == 0) return;
    const int32_t skillID = u.Action.SkillID;
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    const int32_t a = u.SkillDamage(skillID, t);
    int32_t r = skill.SuccessRate;
    // Remembered before any effect, because the revival step at the end has to know whether the
    // target was down at the start.
    const bool fallen = t.HP == 0;
    const bool evadable = skill.FailureMessage == 3 && skill.Scope <= 1;
    if (evadable) {
        // The success rate is turned into a miss chance, adjusted as for a normal attack and
        // turned back. A rate of 80 at a condition rate of 100 leaves 20, a factor of 1.25 makes
        // it 25, and r becomes 75. A target that can't act gives r = 100.
        double x = 100 - int64_t{r} * u.GetConditionHitRate() / 100;
        if (!u.IgnoresEvasion()) {
            x *= AgilityFactor(u, t, u.GetAgility() >= 1);
            if (t.RaisesEvasion()) x += 25;
        }
        if (!t.CanAct()) x = 0;
        r = SaturateToInt32(100 - int64_t{TruncToInt(x)});
    }

    bool affected = false;
    if (skill.Scope >= 2) {
        if (!t.IsAlive() && skill.GetStateFlag(1) == 0) return;
        ClearMessageLines();
        // The call stands to the left of || on purpose. With the operands swapped, a first success
        // would short-circuit the rest and later effects would be skipped. Each effect makes its
        // own roll against r.
        if (skill.AffectsHP) affected = HealHP(t, a, r) || affected;
        if (skill.AffectsSP) affected = RaiseParameter(t, prMaxSP, r, a) || affected;
        if (skill.AffectsAttack) affected = RaiseParameter(t, prAttack, r, a) || affected;
        if (skill.AffectsDefense) affected = RaiseParameter(t, prDefense, r, a) || affected;
        if (skill.AffectsSpirit) affected = RaiseParameter(t, prSpirit, r, a) || affected;
        if (skill.AffectsAgility) affected = RaiseParameter(t, prAgility, r, a) || affected;
        if (skill.ShiftsAttributes) {
            for (int32_t i = 1; i <= skill.AttributeFlags.Count; ++i)
                if (skill.GetAttributeFlag(i) != 0) affected = RaiseAttribute(t, i, r) || affected;
        }
    } else {
        if (!t.IsAlive()) return;
        ClearMessageLines();
        if (skill.AffectsHP) {
            if (skill.Absorb)
                affected = AbsorbHP(u, t, r, a) || affected;
            else
                affected = DamageHP(t, a, 128, skill.AttackRate, r) || affected;
            // A target brought down by the damage takes no further effects, and its conditions
            // aren't rolled.
            if (!t.IsAlive()) return;
        }
        if (skill.AffectsSP) {
            if (skill.Absorb)
                affected = AbsorbSP(u, t, r, a) || affected;
            else
                affected = LowerParameter(t, prMaxSP, r, a) || affected;
        }
        // The remaining parameters are lowered only if the HP or SP part took effect, or if the
        // skill has neither part. A skill whose damage roll failed therefore doesn't weaken the
        // target either.
        if (affected || (!skill.AffectsHP && !skill.AffectsSP)) {
            if (skill.AffectsAttack) affected = LowerParameter(t, prAttack, r, a) || affected;
            if (skill.AffectsDefense) affected = LowerParameter(t, prDefense, r, a) || affected;
            if (skill.AffectsSpirit) affected = LowerParameter(t, prSpirit, r, a) || affected;
            if (skill.AffectsAgility) affected = LowerParameter(t, prAgility, r, a) || affected;
            if (!t.IsAlive()) return;
            if (skill.ShiftsAttributes) {
                for (int32_t i = 1; i <= skill.AttributeFlags.Count; ++i)
                    if (skill.GetAttributeFlag(i) != 0)
                        affected = LowerAttribute(t, i, r) || affected;
            }
        }
    }

    // Harmful skills inflict and helpful ones cure, and ReverseConditions swaps the two. With
    // Scope 0 and ReverseConditions 0 both sides are true, so cures is false; with
    // ReverseConditions 1 they differ and the skill cures.
    const bool cures = (skill.Scope <= 1) != (skill.ReverseConditions == 0);
    for (int32_t i = 1; i <= skill.StateFlags.Count; ++i) {
        if (skill.GetStateFlag(i) == 0) continue;
        if (cures)
            affected = TryCureCondition(t, i, r) || affected;
        else
            affected = TryInflictCondition(t, i, r) || affected;
    }
    // HealHP refuses a target at 0 HP, so the healing above did nothing for a fallen one and is
    // made up here after the cure. With a = 30 the gain is 29 if the skill affects HP. Otherwise a
    // is a percentage: at 200 maximum HP it gives 60 - 1 = 59.
    if (cures && fallen && t.HP > 0) {
        const int32_t gain =
            SaturateToInt32(skill.AffectsHP ? int64_t{a} - 1 : int64_t{a} * t.GetMaxHP() / 100 - 1);
        if (gain > 0) t.RecoverHP(gain);
    }

    if (!affected) {
        ClearMessageLines();
        t.ShowPopupText(MissText());
        if (skill.FailureMessage == 3) PlaySystemSound(&TQyrgSystem::EvasionSound);
    }
}

// ---- items ----

void TQyrBattleScene::UseItem(TQyrgUnitItem& b) {
    b.ActingKind = 2;
    if (b.IsActor()) {
        b.Pose = 6;
        b.PoseFrameCounter = 0;
    }
    const TQyrItemItem& item = *DbItem->ItemByID(b.Action.ItemID);
    // The item is used up before its effects are known, so one that achieves nothing is spent as
    // well.
    GamePartyInfo->UseItemOnce(item.ID);
    // A skill item with UseSkillMessage skips its own name, because UseSkill announces the skill
    // instead.
    if (!(item.Type == itSkillItem && item.UseSkillMessage)) {
        BattleMessageWindow.Setup();
        BattleMessageWindow.SetLine(0, item.Name);
        Wait(10, 40);
        BattleMessageWindow.Hide();
    }
    // The range test relies on the equipment types lying together between itWeapon and
    // itAccessory. SkillID is stored in the action because the skill methods read it from there,
    // while Kind stays akItem.
    if ((item.Type >= itWeapon && item.Type <= itAccessory) || item.Type == itSkillItem) {
        b.Action.SkillID = item.SkillID;
        if (item.UseSkillMessage)
            UseSkill(b);
        else
            ApplySkill(b);
    } else if (item.Type == itMedicine) {
        PlaySystemSound(&TQyrgSystem::ItemUseSound);
        const uint8_t side = b.Action.TargetSide;
        // Medicine works on the party's side only. There is no retargeting as with skills, so one
        // meant for the fallen can reach its target.
        if (side == tsOneActor || side == tsAllActors)
            for (TQyrgUnitItem* t : SideTargets(side, b.Action.TargetIndex))
                UseMedicineOn(b, *t);
    } else if (item.Type == itSwitchItem) {
        PlaySystemSound(&TQyrgSystem::ItemUseSound);
        if (GameSystem) GameSystem->SetSwitch(item.SwitchID, 1);
        BattleMessageWindow.Hide();
        RunBattleEvents(&b, ptAfterAction);
    }
}

void TQyrBattleScene::UseMedicineOn(TQyrgUnitItem& u, TQyrgUnitItem& t) {
    ClearMessageLines();
    const TQyrItemItem& item = *DbItem->ItemByID(u.Action.ItemID);
    if (item.DeadOnly && t.HP > 0) return;
    if (t.IsActor() && !static_cast<TQyrgPlayerItem&>(t).HasPermission(item)) return;
    const int32_t hp0 = t.HP;
    // A percentage of the maximum plus fixed points: rate 25 and 10 points at 200 maximum HP give
    // 60.
    const int32_t hp = SaturateToInt32(int64_t{t.GetMaxHP()} * item.HPRate / 100 + item.HPPoints);
    if (item.HPRate > 0 || item.HPPoints > 0) HealHP(t, hp, 100);
    if (item.SPRate > 0 || item.SPPoints > 0)
        RaiseParameter(t, prMaxSP, 100,
                       SaturateToInt32(int64_t{t.GetMaxSP()} * item.SPRate / 100 + item.SPPoints));
    for (int32_t i = 1; i <= item.StateFlags.Count; ++i)
        if (item.GetStateFlag(i) != 0) TryCureCondition(t, i, 100);
    // Revival again comes after the cure, since HealHP did nothing at 0 HP. With hp = 60 the
    // member regains a further 59; an amount of 1 or less adds nothing.
    if (hp0 == 0 && t.HP > 0 && hp > 1) t.RecoverHP(hp - 1);
}

// ---- effect operations ----

namespace {

// The defend halvings: a quarter with the strong guard.
int32_t Guarded(const TQyrgUnitItem& t, int32_t n) {
    if (t.Action.Kind == akBasic && t.Action.BasicAction == baDefend) {
        n /= 2;
        if (t.HasStrongGuard()) n /= 2;
    }
    return n;
}

// A rate of 100 can't miss and a rate of 0 or less always does, so callers pass 100 for a certain
// effect.
bool Missed(int32_t rate) {
    return Random(100) >= rate;
}

} // namespace

// Deals damage after a roll against rate and returns whether that roll succeeded, even if the
// amount comes to 0. The amount is guarded first and then capped at 9999. releaseTenths is the
// chance in tenths that a surviving target is tested for conditions that damage can end; the
// normal attack passes 10, which is certain.
bool TQyrBattleScene::DamageHP(TQyrgUnitItem& t, int32_t n, int32_t popupTimer,
                               int32_t releaseTenths, int32_t rate) {
    if (Missed(rate)) return false;
    ClearMessageLines();
    n = std::min(9999, Guarded(t, n));
    if (t.IsEnemy()) {
        PlaySystemSound(&TQyrgSystem::EnemyDamageSound);
        static_cast<TQyrgMonsterItem&>(t).SetBlink(20);
    } else {
        // The actor's pose is kept in PendingPose before the hit pose replaces it. Damage of 0 or
        // less doesn't disturb the pose.
        if (n > 0) {
            t.PoseFrameCounter = 0;
            t.PendingPose = t.Pose;
            t.Pose = 8;
        }
        PlaySystemSound(&TQyrgSystem::ActorDamageSound);
    }
    t.DamageHP(std::max(0, n), true);
    t.PopupTimer = popupTimer;
    // A negative amount deals no damage and heals instead, so -40 goes to HealHP as 40.
    if (n < 0) HealHP(t, SaturateToInt32(-int64_t{n}), rate);
    if (t.HP == 0)
        DefeatBattler(t);
    else if (Random(10) < releaseTenths)
        ReleaseByDamage(t);
    return true;
}

// Returns false for a fallen target, which keeps healing from reviving. The skill and medicine
// code restores HP separately once the cure has worked.
bool TQyrBattleScene::HealHP(TQyrgUnitItem& t, int32_t n, int32_t rate) {
    if (Missed(rate)) return false;
    ClearMessageLines();
    n = std::min(9999, n);
    if (t.HP == 0 || n <= 0) return false;
    t.RecoverHP(n);
    return true;
}

bool TQyrBattleScene::RaiseParameter(TQyrgUnitItem& t, int32_t kind, int32_t rate, int32_t n) {
    if (Missed(rate)) return false;
    n = std::min(999, n);
    // Restoring SP counts as a success even if the target was already full. The battle parameters
    // count only if the value really changed.
    if (kind == prMaxSP) {
        t.RecoverSP(n);
        ClearMessageLines();
        return true;
    }
    if (kind < prAttack || kind > prAgility || t.ChangeBattleParam(kind, n) == 0) return false;
    ClearMessageLines();
    return true;
}

bool TQyrBattleScene::LowerParameter(TQyrgUnitItem& t, int32_t kind, int32_t rate, int32_t n) {
    if (Missed(rate)) return false;
    n = std::min(999, n);
    // Holds the amount really taken, so draining a target with nothing left counts as a failure
    // and the skill can show a miss.
    int32_t changed = 0;
    if (kind == prMaxSP)
        changed = t.LoseSP(n);
    else if (kind >= prAttack && kind <= prAgility)
        changed = t.ChangeBattleParamNeg(kind, n);
    if (changed == 0) return false;
    ClearMessageLines();
    return true;
}

bool TQyrBattleScene::AbsorbHP(TQyrgUnitItem& u, TQyrgUnitItem& t, int32_t rate, int32_t n) {
    if (Missed(rate)) return false;
    n = std::min(9999, Guarded(t, n));
    // Limited to what the target has, so the user never gains more than is lost: 100 against 40 HP
    // moves 40. A target with no HP, or an amount of 0 or less, makes the absorption fail.
    const int32_t d = std::min(t.HP, n);
    if (d <= 0) return false;
    ClearMessageLines();
    t.DamageHP(d, true);
    u.RecoverHP(d);
    if (t.HP == 0) DefeatBattler(t);
    return true;
}

bool TQyrBattleScene::AbsorbSP(TQyrgUnitItem& u, TQyrgUnitItem& t, int32_t rate, int32_t n) {
    if (Missed(rate)) return false;
    n = std::min(999, n);
    const int32_t d = std::min(t.SP, n);
    if (d <= 0) return false;
    t.LoseSP(d);
    u.RecoverSP(d);
    ClearMessageLines();
    return true;
}

bool TQyrBattleScene::TryInflictCondition(TQyrgUnitItem& t, int32_t i, int32_t rate) {
    const TQyrStatusItem* c = DbStatus ? DbStatus->FindItem(i) : nullptr;
    if (!c) return false;
    // A condition already present counts as success though nothing is added, which keeps the skill
    // from showing a miss.
    if (t.HasCondition(i)) {
        if (!c->Messages[2].empty()) ClearMessageLines();
        return true;
    }
    // The rank is used as an array index, so it is held within the table.
    const int32_t rank = std::clamp(t.GetConditionRank(i), 0, TQyrStatusItem::RankCount - 1);
    // Rate and rank chance are multiplied first, then the equipment's resistance is taken off.
    // Rate 80 and rank chance 50 give 40, and a resistance of 25 leaves 30 percent.
    const int64_t chance = int64_t{rate} * c->RankChances[rank] / 100;
    const int64_t resist = t.EquipmentConditionResist(i);
    if (Random(100) >= MulSaturated(chance, 100 - resist) / 100) return false;
    t.AddCondition(i);
    // Asked again after adding, so the result reports what the battler really has.
    if (!t.HasCondition(i)) return false;
    ClearMessageLines();
    // A condition can bring HP to 0 without passing through DamageHP, so the defeat has to be
    // started here.
    if (t.HP == 0) DefeatBattler(t);
    return true;
}

bool TQyrBattleScene::TryCureCondition(TQyrgUnitItem& t, int32_t i, int32_t rate) {
    if (Missed(rate) || !t.HasCondition(i)) return false;
    t.RemoveCondition(i);
    ClearMessageLines();
    return true;
}

bool TQyrBattleScene::LowerAttribute(TQyrgUnitItem& t, int32_t attribute, int32_t rate) {
    if (Missed(rate) || !t.LowerAttributeRank(attribute)) return false;
    ClearMessageLines();
    return true;
}

bool TQyrBattleScene::RaiseAttribute(TQyrgUnitItem& t, int32_t attribute, int32_t rate) {
    if (Missed(rate) || !t.RaiseAttributeRank(attribute)) return false;
    ClearMessageLines();
    return true;
}

// Common end for battlers brought to 0 HP by damage, absorption or a condition. Only enemies get a
// sound and a visual here; an actor needs nothing, and the result is true in both cases.
bool TQyrBattleScene::DefeatBattler(TQyrgUnitItem& b) {
    if (b.IsEnemy()) {
        PlaySystemSound(&TQyrgSystem::EnemyDeathSound);
        static_cast<TQyrgMonsterItem&>(b).StartAppear();
    }
    return true;
}

void TQyrBattleScene::ReleaseByDamage(TQyrgUnitItem& b) {
    // Each condition rolls on its own, so one hit can end several or none.
    for (int32_t i = 1; i <= ConditionTotal(); ++i) {
        if (!b.HasCondition(i)) continue;
        if (Random(100) < DbStatus->ItemByID(i)->DamageRecoveryChance) b.RemoveCondition(i);
    }
}

void TQyrBattleScene::ShowMiss(TQyrgUnitItem& t) {
    (void)t;
    ClearMessageLines();
    PlaySystemSound(&TQyrgSystem::EvasionSound);
}

void TQyrBattleScene::ClearMessageLines() {
    // Starts at MessageLine, so lines above it survive; a negative value is treated as 0 to stay
    // within the window.
    for (int32_t i = std::max(0, MessageLine); i < TQyrBattleMessageWindow::LineCount; ++i)
        BattleMessageWindow.SetLine(i, "");
}

} // namespace kivo

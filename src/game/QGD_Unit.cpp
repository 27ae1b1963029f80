/*
 * Works out what a battler can do and what happens to it, for actors and enemies alike. Damage,
 * recovery and conditions feed each other: a lethal hit adds condition 1, adding a condition may
 * drop weaker ones and cancel the chosen action, and removing condition 1 gives HP back. Attack,
 * defence, spirit and agility are computed on demand from the subclass's base value, the battle
 * modifier and the active conditions, and the damage formulas build on them. The condition and
 * attribute arrays grow to the database's size at first use, so code here calls the Ensure methods
 * before indexing them. GameSystem's scene decides whether the battle-only steps run.
 */
#include "game/QGD_Unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Party.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"
#include "media/NimbraSheet.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

int32_t BattleCondition = bcNormal;

bool IsInBattle() {
    return GameSystem && GameSystem->Scene == scBattle;
}

namespace {

constexpr int32_t PopupWidth = 64;
constexpr int32_t PopupHeight = 16;
constexpr int32_t PopupShownWidth = 48;

// Clamp that never wraps: lo wins over hi only when hi < lo is impossible,
// so an empty range gives hi.
int32_t ClampWide(int64_t value, int64_t lo, int64_t hi) {
    // Callers widen to 64 bits before they add, so HP 50 plus 2147483647 arrives here as a large
    // positive number and is cut to the limit instead of wrapping to a negative one.
    return static_cast<int32_t>(std::min(std::max(value, lo), hi));
}

int32_t ConditionCount() {
    return DbStatus ? DbStatus->Count() : 0;
}

int32_t AttributeCount() {
    return DbAttrib ? DbAttrib->Count() : 0;
}

// The condition row of an ID that has turns; none when the table has no
// such row.
const TQyrStatusItem* ConditionRow(int32_t id) {
    return DbStatus ? DbStatus->FindItem(id) : nullptr;
}

// Halving (effect 0) and doubling (effect 1) of a parameter.
int32_t ApplyParameterEffect(int32_t value, int32_t effect) {
    // The floor of 1 matters for a value of 1, which would otherwise halve to 0.
    if (effect == 0) return std::max(1, value / 2);
    if (effect == 1) return value * 2;
    return value;
}

} // namespace

// ---- the chosen action ----

void TQyrgUnitActItem::Reset() {
    Kind = akNone;
    BasicAction = 0;
    SkillID = 0;
    TransformID = 0;
    ItemID = 0;
    SwitchOn = 0;
    SwitchOff = 0;
    TargetSide = tsNone;
    TargetIndex = 0;
    SkillTopRow = 0;
}

// ---- life cycle ----

TQyrgUnitItem::TQyrgUnitItem(int32_t id)
    : TCatalogItem(id), FPopupSheet(std::make_unique<TNimbraSheet>()) {
    FPopupSheet->SetSize(PopupWidth, PopupHeight);
    FPopupSheet->Transparent = 1;
    // The popup text is drawn with the system graphic, so the sheet takes that graphic's palette.
    // It has to be set before the colour table is updated from it.
    if (GameSystem && GameSystem->Graphic)
        FPopupSheet->Palette = GameSystem->Graphic->System.Palette;
    FPopupSheet->UpdateColorTable();
}

TQyrgUnitItem::~TQyrgUnitItem() = default;

void TQyrgUnitItem::DefineChunk(int32_t, TCatalogVarData&, bool) {}

void TQyrgUnitItem::Clear() {
    Present = 1;
    Action.Reset();
    HP = 0;
    SP = 0;
    std::fill(std::begin(BattleModifiers), std::end(BattleModifiers), 0);
    // Empty arrays stand for the neutral state here: the Ensure methods refill them with no
    // conditions and no shifts at the next access.
    AttributeShifts.clear();
    AttributeShifts.shrink_to_fit();
    ConditionTurns.clear();
    ConditionTurns.shrink_to_fit();
    Charged = 0;
    DesiredRow = 0;
    Row = 0;
    PopupTimer = 0;
    ActingKind = 0;
    QueueState = 0;
    ClassOverride = -1;
}

void TQyrgUnitItem::EnsureConditionTurns() const {
    const int32_t n = ConditionCount();
    // Condition id sits at index id - 1, and 0 means not active. The array grows but is not cut,
    // so it can be longer than the database table; loops over it must therefore expect
    // ConditionRow to give null.
    if (static_cast<int32_t>(ConditionTurns.size()) < n) ConditionTurns.resize(n, 0);
}

void TQyrgUnitItem::EnsureAttributeShifts() const {
    const int32_t n = AttributeCount();
    // Shifts are stored one higher than their meaning: 0, 1 and 2 stand for -1, 0 and +1. New
    // entries are therefore 1, not 0, which would lower the rank.
    if (static_cast<int32_t>(AttributeShifts.size()) < n) AttributeShifts.resize(n, 1);
}

// ---- the battler's own values: the shared defaults ----

int32_t TQyrgUnitItem::GetAgilityWithWeapon() const {
    // A subclass must override this one and ChooseAction, since the versions here raise. The other
    // defaults in this group answer false or 0, as for a battler without equipment effects.
    throw Exception("Abstract Error");
}
bool TQyrgUnitItem::AttackHasAttribute(int32_t) const {
    return false;
}
int32_t TQyrgUnitItem::AttackConditionChance(int32_t) const {
    return 0;
}
int32_t TQyrgUnitItem::EquipmentConditionResist(int32_t) const {
    return 0;
}
bool TQyrgUnitItem::HasStrongGuard() const {
    return false;
}
bool TQyrgUnitItem::HasFirstStrike() const {
    return false;
}
bool TQyrgUnitItem::AttacksTwice() const {
    return false;
}
bool TQyrgUnitItem::AttacksAll() const {
    return false;
}
bool TQyrgUnitItem::IgnoresEvasion() const {
    return false;
}
bool TQyrgUnitItem::PreventsCritical() const {
    return false;
}
bool TQyrgUnitItem::RaisesEvasion() const {
    return false;
}
bool TQyrgUnitItem::HalvesSPCost() const {
    return false;
}
bool TQyrgUnitItem::NoTerrainDamage() const {
    return false;
}
int32_t TQyrgUnitItem::WeaponSPCost() const {
    return 0;
}
bool TQyrgUnitItem::CanUseItem(int32_t) const {
    return false;
}
void TQyrgUnitItem::ChooseAction() {
    throw Exception("Abstract Error");
}
bool TQyrgUnitItem::ArmorImposesCondition(int32_t) const {
    return false;
}

// ---- battle end, flash, shake, popups ----

void TQyrgUnitItem::ResetBattle() {
    Action.Reset();
    std::fill(std::begin(BattleModifiers), std::end(BattleModifiers), 0);
    EnsureConditionTurns();
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        if (ConditionTurns[id - 1] == 0) continue;
        const TQyrStatusItem* row = ConditionRow(id);
        if (!row) continue;
        // Conditions that last beyond battle stay only if they have no recovery chance. Going
        // through RemoveCondition, rather than writing 0, keeps what armour imposes and gives a
        // battler freed of condition 1 its HP back.
        if (row->Persistence == 0 || row->RecoveryChance > 0) RemoveCondition(id);
    }
    AttributeShifts.clear();
    Charged = 0;
    QueueState = 0;
}

void TQyrgUnitItem::StartFlash(int32_t red, int32_t green, int32_t blue, double level,
                               int32_t frames) {
    FlashRed = red;
    FlashGreen = green;
    FlashBlue = blue;
    FlashLevel = level;
    FlashFrames = frames;
}

void TQyrgUnitItem::StartShake(int32_t strength, int32_t speed, int32_t frames) {
    ShakeStrength = strength;
    ShakeSpeed = speed;
    ShakeFrames = frames;
}

void TQyrgUnitItem::UpdateFlashAndShake() {
    // The counter goes down first, so the divisor is taken from the frames left after this one.
    // The level loses a share of itself, not a fixed amount.
    if (FlashFrames > 0) FlashFrames--;
    FlashLevel = FlashLevel - FlashLevel / EaseDivisor(FlashFrames);
    // Once the frames run out the offset returns to 0 at once, so no displacement is left over
    // from the last swing.
    if (ShakeFrames <= 0) {
        ShakeOffsetX = 0;
        ShakeOffsetY = 0;
        return;
    }
    // Only the low eight bits of the angle count, so the product may wrap.
    const uint32_t angle =
        static_cast<uint32_t>(ShakeFrames) * (static_cast<uint32_t>(ShakeSpeed) + 2u) * 4u;
    // The target offset swings with a sine whose peak is twice the strength plus 1, so strength 3
    // reaches 7 pixels. With 10 frames left and speed 4 the angle is 10 * 6 * 4 = 240 of 256
    // steps.
    const int64_t t =
        TruncToInt(Sin256(static_cast<int32_t>(angle & 255u)) * (2.0 * ShakeStrength + 1));
    // This limits how far the offset may move in one call: strength 4 and speed 5 give 20 / 4 = 5,
    // so at most 6 pixels towards the target. The extra 1 lets weak or slow shakes move at all.
    const int64_t e = int64_t{ShakeStrength} * ShakeSpeed / 4;
    const int64_t x = ShakeOffsetX;
    ShakeOffsetX = SaturateToInt32(std::max(x - e - 1, std::min(x + e + 1, t)));
    ShakeOffsetY = 0;
    ShakeFrames--;
}

void TQyrgUnitItem::ShowPopupText(const std::string& text) {
    // A start of 223 is above the 127 at which DrawPopup begins to draw, so the text stays hidden
    // until the timer has come down that far. ShowPopupNumber, in contrast, leaves the timer to
    // its caller.
    PopupTimer = 223;
    FPopupSheet->FillRect(FPopupSheet->GetBoundsRect(), 0);
    if (GameSystem && GameSystem->Graphic)
        GameSystem->Graphic->DrawText(*FPopupSheet, 0, 0, text, 0);
}

void TQyrgUnitItem::ShowPopupNumber(int32_t value, int32_t color) {
    FPopupSheet->FillRect(FPopupSheet->GetBoundsRect(), 0);
    // The longest number, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    if (GameSystem && GameSystem->Graphic)
        GameSystem->Graphic->DrawText(*FPopupSheet, 0, 0, text, color);
}

void TQyrgUnitItem::DrawPopup(TNimbraBoard& board, int32_t offsetX, int32_t offsetY) {
    if (PopupTimer < 1 || PopupTimer > 127) return;
    // The popup hops once while the timer runs from 127 to 1: the rise is 0 at both ends and 8
    // pixels at 64. A timer started at 131 holds the hop back by four counts, while 127 shows it
    // at once.
    const int32_t rise = static_cast<int32_t>(std::trunc(8.0 * Sin256(PopupTimer)));
    board.Draw(offsetX + X - 18, offsetY + Y - rise, *FPopupSheet,
               TRect{0, 0, PopupShownWidth, PopupHeight});
}

int32_t TQyrgUnitItem::HPColor() const {
    if (HP == 0) return 5;
    // The division rounds down, so with a maximum of 103 the low colour starts at 25 HP. Zero is
    // tested first because it would pass this test too.
    if (HP <= GetMaxHP() / 4) return 4;
    return 0;
}

int32_t TQyrgUnitItem::SPColor() const {
    const int32_t maxSP = GetMaxSP();
    // The test of the maximum keeps a battler without any SP from showing the low colour all the
    // time.
    return maxSP > 0 && SP <= maxSP / 4 ? 4 : 0;
}

int32_t TQyrgUnitItem::GetMirror(bool opposite) const {
    if (!DbSystem || !DbSystem->MirrorAnimations) return 0;
    // The flip relies on Facing being 0 or 1.
    return opposite ? 1 - Facing : Facing;
}

bool TQyrgUnitItem::IsTurnDue(int32_t every, int32_t from) const {
    // With an interval of 0 the turn is due once, at from. Otherwise it repeats: every 3 from 2
    // gives turns 2, 5 and 8. The lower bound is needed because every 3 from 5 would also match
    // turn 2 by its remainder.
    if (every == 0) return TurnCounter == from;
    return TurnCounter >= from && SafeMod(TurnCounter, every) == SafeMod(from, every);
}

// ---- HP and SP ----

int32_t TQyrgUnitItem::RecoverHP(int32_t amount) {
    // Healing doesn't revive; a battler at 0 HP comes back by the removal of condition 1 or by
    // FullRecover.
    if (HP == 0) return 0;
    const int32_t old = HP;
    HP = ClampWide(static_cast<int64_t>(HP) + amount, 1, std::max(1, GetMaxHP()));
    PopupTimer = 131;
    // The popup shows the amount asked for, while the result is the real gain: at 90 of 100 HP,
    // healing 30 shows 30 and returns 10.
    ShowPopupNumber(amount, 9);
    return HP - old;
}

int32_t TQyrgUnitItem::DamageHP(int32_t amount, bool canKill) {
    if (HP == 0) return 0;
    const int32_t old = HP;
    HP = ClampWide(static_cast<int64_t>(HP) - amount, 0, GetMaxHP());
    if (HP > 0) {
        PopupTimer = 131;
    } else {
        // AddCondition does more than mark the death: in battle it also sets the pose and drops
        // the action, the modifiers and the charge. When killing is not allowed the battler is
        // left with 1 HP.
        if (canKill)
            AddCondition(1);
        else
            HP = 1;
        PopupTimer = 127;
    }
    ShowPopupNumber(amount, 0);
    // The result is the HP really lost, while the popup shows the full hit. From 20 HP a hit of 50
    // shows 50 and returns 20, or 19 if it may not kill.
    return old - HP;
}

void TQyrgUnitItem::DamageHPByEvent(int32_t amount, bool canKill) {
    if (HP == 0) return;
    const int32_t old = HP;
    HP = ClampWide(static_cast<int64_t>(HP) - amount, 0, GetMaxHP());
    if (HP == 0) {
        if (canKill)
            AddCondition(1);
        else
            HP = 1;
    }
    // No popup appears when nothing was lost, as with a non-lethal hit at 1 HP. From 20 HP an
    // amount of 50 shows as 50 when it may kill and as 19 when it may not.
    if (HP < old) {
        PopupTimer = 127;
        ShowPopupNumber(canKill ? amount : old - HP, 0);
    }
}

int32_t TQyrgUnitItem::DamageHPNoKill(int32_t amount) {
    if (HP == 0) return 0;
    const int32_t old = HP;
    HP = ClampWide(static_cast<int64_t>(HP) - amount, 0, GetMaxHP());
    // The battler keeps at least 1 HP, so condition 1 is never added here. At 1 HP the loss is 0,
    // and no popup appears.
    if (HP == 0) HP = 1;
    const int32_t loss = old - HP;
    if (loss > 0) {
        PopupTimer = 127;
        ShowPopupNumber(loss, 0);
    }
    return loss;
}

int32_t TQyrgUnitItem::RecoverSP(int32_t amount) {
    const int32_t old = SP;
    // SP changes show no popup and, unlike HP, may start from or end at 0 without touching the
    // conditions. The result here and in LoseSP is the change after clamping.
    SP = ClampWide(static_cast<int64_t>(SP) + amount, 0, std::max(0, GetMaxSP()));
    return SP - old;
}

int32_t TQyrgUnitItem::LoseSP(int32_t amount) {
    const int32_t old = SP;
    SP = ClampWide(static_cast<int64_t>(SP) - amount, 0, std::max(0, GetMaxSP()));
    return old - SP;
}

void TQyrgUnitItem::FullRecover() {
    EnsureConditionTurns();
    // The conditions are cleared directly, so this also ends condition 1 and those RemoveCondition
    // would keep because of armour. No action or pose is updated.
    std::fill(ConditionTurns.begin(), ConditionTurns.end(), 0);
    HP = std::max(0, GetMaxHP());
    SP = std::max(0, GetMaxSP());
}

// ---- parameters in battle ----

int32_t TQyrgUnitItem::ChangeBattleParam(int32_t parameter, int32_t amount) {
    if (parameter < prAttack || parameter > prAgility) return 0;
    int32_t base = 0;
    switch (parameter) {
    case prAttack:
        base = GetBaseAttack();
        break;
    case prDefense:
        base = GetBaseDefense();
        break;
    case prSpirit:
        base = GetBaseSpirit();
        break;
    default:
        base = GetBaseAgility();
        break;
    }
    // The four parameters must be numbered in a row from prAttack, as the difference is the index:
    // attack 0, defence 1, spirit 2, agility 3.
    int32_t& modifier = BattleModifiers[parameter - prAttack];
    const int32_t old = modifier;
    // The modifier may run from minus half the base to plus the base, so the parameter stays
    // between half and double. With base 51 that is -25 to 51; raising a modifier of 20 by 40
    // stops at 51 and returns 31.
    const int64_t lo = -(static_cast<int64_t>(base) / 2);
    modifier = ClampWide(static_cast<int64_t>(modifier) + amount, lo, std::max<int64_t>(lo, base));
    return modifier - old;
}

int32_t TQyrgUnitItem::ChangeBattleParamNeg(int32_t parameter, int32_t amount) {
    // The result is positive for a drop that took effect. The negation is done in 64 bits because
    // -2147483648 has no positive 32-bit counterpart.
    return -ChangeBattleParam(parameter, SaturateToInt32(-static_cast<int64_t>(amount)));
}

int32_t TQyrgUnitItem::GetBattleModifier(int32_t parameter) const {
    if (parameter < prAttack || parameter > prAgility) return 0;
    return BattleModifiers[parameter - prAttack];
}

namespace {

// Attack and defence: every condition on the parameter counts; halving and
// doubling together cancel out.
template <class Affects>
int32_t CombinedEffect(const std::vector<uint16_t>& turns, int32_t value, Affects affects) {
    // Flags are gathered instead of applying each effect in turn, so two halving conditions still
    // halve only once.
    bool halve = false, twice = false;
    for (int32_t id = 1; id <= static_cast<int32_t>(turns.size()); id++) {
        if (turns[id - 1] == 0) continue;
        const TQyrStatusItem* row = ConditionRow(id);
        if (!row || !affects(*row)) continue;
        if (row->ParameterEffect == 0) halve = true;
        if (row->ParameterEffect == 1) twice = true;
    }
    if (halve && !twice) return std::max(1, value / 2);
    if (twice && !halve) return value * 2;
    return value;
}

// Spirit and agility: only the first condition on the parameter counts.
template <class Affects>
int32_t FirstEffect(const std::vector<uint16_t>& turns, int32_t value, Affects affects) {
    for (int32_t id = 1; id <= static_cast<int32_t>(turns.size()); id++) {
        if (turns[id - 1] == 0) continue;
        const TQyrStatusItem* row = ConditionRow(id);
        if (!row || !affects(*row)) continue;
        // The search ends at the lowest active ID that affects the parameter, even when its effect
        // is neither halving nor doubling and the value stays as it is.
        return ApplyParameterEffect(value, row->ParameterEffect);
    }
    return value;
}

} // namespace

int32_t TQyrgUnitItem::GetAttack() const {
    EnsureConditionTurns();
    // The limit of 9999 applies before the conditions, so a doubled value can reach 19998. Base 80
    // with modifier -40 gives 40, and a halving condition makes that 20. Defence, spirit and
    // agility follow the same order.
    const int32_t value =
        ClampWide(static_cast<int64_t>(GetBaseAttack()) + BattleModifiers[0], 1, 9999);
    return CombinedEffect(ConditionTurns, value,
                          [](const TQyrStatusItem& c) { return c.AffectsAttack != 0; });
}

int32_t TQyrgUnitItem::GetDefense() const {
    EnsureConditionTurns();
    const int32_t value =
        ClampWide(static_cast<int64_t>(GetBaseDefense()) + BattleModifiers[1], 1, 9999);
    return CombinedEffect(ConditionTurns, value,
                          [](const TQyrStatusItem& c) { return c.AffectsDefense != 0; });
}

int32_t TQyrgUnitItem::GetSpirit() const {
    EnsureConditionTurns();
    const int32_t value =
        ClampWide(static_cast<int64_t>(GetBaseSpirit()) + BattleModifiers[2], 1, 9999);
    return FirstEffect(ConditionTurns, value,
                       [](const TQyrStatusItem& c) { return c.AffectsSpirit != 0; });
}

int32_t TQyrgUnitItem::GetAgility() const {
    EnsureConditionTurns();
    const int32_t value =
        ClampWide(static_cast<int64_t>(GetBaseAgility()) + BattleModifiers[3], 1, 9999);
    return FirstEffect(ConditionTurns, value,
                       [](const TQyrStatusItem& c) { return c.AffectsAgility != 0; });
}

int32_t TQyrgUnitItem::GetAttributeShift(int32_t attribute) const {
    EnsureAttributeShifts();
    if (attribute < 1 || attribute > static_cast<int32_t>(AttributeShifts.size())) return 0;
    return static_cast<int32_t>(AttributeShifts[attribute - 1]) - 1;
}

int32_t TQyrgUnitItem::GetAttributeRank(int32_t attribute) const {
    return GetAttributeRankBase(attribute) + GetAttributeShift(attribute);
}

bool TQyrgUnitItem::LowerAttributeRank(int32_t attribute) {
    EnsureAttributeShifts();
    if (attribute < 1 || attribute > static_cast<int32_t>(AttributeShifts.size())) return false;
    // The shift stays within one step of the base rank, and a base of at least 1 keeps the rank
    // from falling below 0. A second call in a row therefore returns false, but after a raise two
    // calls succeed, from +1 to 0 to -1.
    if (GetAttributeRankBase(attribute) < 1 || GetAttributeShift(attribute) <= -1) return false;
    AttributeShifts[attribute - 1]--;
    return true;
}

bool TQyrgUnitItem::RaiseAttributeRank(int32_t attribute) {
    EnsureAttributeShifts();
    if (attribute < 1 || attribute > static_cast<int32_t>(AttributeShifts.size())) return false;
    // The mirror of the lower limit: a base rank of at most 3 keeps a raise from passing rank 4.
    if (GetAttributeRankBase(attribute) > 3 || GetAttributeShift(attribute) >= 1) return false;
    AttributeShifts[attribute - 1]++;
    return true;
}

// ---- conditions ----

int32_t TQyrgUnitItem::GetConditionTurns(int32_t condition) const {
    EnsureConditionTurns();
    if (condition < 1 || condition > static_cast<int32_t>(ConditionTurns.size())) return 0;
    return ConditionTurns[condition - 1];
}

void TQyrgUnitItem::SetConditionTurns(int32_t condition, int32_t turns) {
    EnsureConditionTurns();
    if (condition < 1 || condition > static_cast<int32_t>(ConditionTurns.size())) return;
    // The counter has 16 bits, so 70000 is stored as 65535 instead of wrapping to 4464. Only the
    // counter changes here; HP, pose and action follow only through AddCondition and
    // RemoveCondition.
    ConditionTurns[condition - 1] = static_cast<uint16_t>(std::clamp(turns, 0, 0xFFFF));
}

void TQyrgUnitItem::AddCondition(int32_t condition) {
    EnsureConditionTurns();
    if (condition < 1 || condition > static_cast<int32_t>(ConditionTurns.size())) return;
    // The count starts at 1 because 0 means not active. Adding a condition already held restarts
    // its count.
    ConditionTurns[condition - 1] = 1;
    if (condition == 1) HP = 0;

    // The highest priority must be known before anything is removed, and it includes the new
    // condition. With a highest of 50, a condition of priority 40 goes and one of 41 stays; the
    // new one itself may be the one to go.
    int32_t highest = std::numeric_limits<int32_t>::min();
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
        if (row) highest = std::max(highest, row->Priority);
    }
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
        if (row && static_cast<int64_t>(row->Priority) <= static_cast<int64_t>(highest) - 10)
            RemoveCondition(id);
    }

    if (!IsInBattle()) return;
    Pose = 9;
    // A charge built up for a deliberate action is lost once the battler no longer controls
    // itself. An enemy picks its new action at once, and the checks below may still cancel that
    // choice.
    if ((IsBerserk() || IsConfused()) && Action.Kind != akAuto) {
        Charged = 0;
        if (IsEnemy()) ChooseAction();
    }
    if (!CanAct()) {
        Charged = 0;
        Action.Kind = akNone;
    }
    // The new condition may have sealed the chosen skill, so it is tested again before it is due.
    if (Action.Kind == akSkill && !CanUseSkill(Action.SkillID)) {
        Charged = 0;
        Action.Kind = akNone;
    }
    // This runs last so that the pose of a fallen battler replaces the one set above. Modifiers,
    // shifts and the gauge are dropped so that they don't come back with a revival.
    if (HP == 0) {
        Pose = 7;
        std::fill(std::begin(BattleModifiers), std::end(BattleModifiers), 0);
        AttributeShifts.clear();
        Charged = 0;
        TimeGauge = 0;
    }
}

void TQyrgUnitItem::RemoveCondition(int32_t condition) {
    EnsureConditionTurns();
    if (condition < 1 || condition > static_cast<int32_t>(ConditionTurns.size())) return;
    // A condition that worn armour imposes can't be taken off an actor in battle. Outside battle
    // it stays only if it is one that lasts beyond battle.
    if (IsActor() && ArmorImposesCondition(condition)) {
        const TQyrStatusItem* row = ConditionRow(condition);
        if ((row && row->Persistence == 1) || IsInBattle()) return;
    }
    // Both states are read before the entry is cleared, so that the end of the last such condition
    // can be told. While another one of the same kind is active, the action is kept.
    const bool wasBerserk = IsBerserk();
    const bool wasConfused = IsConfused();
    ConditionTurns[condition - 1] = 0;
    // Losing condition 1 is what revives: HP goes from 0 to 1, and any higher value stays.
    if (condition == 1) HP = std::max(HP, 1);
    if (IsInBattle()) {
        if ((wasBerserk && !IsBerserk()) || (wasConfused && !IsConfused())) Action.Kind = akNone;
        if (IsActor()) static_cast<TQyrgPlayerItem*>(this)->SetConditionPose();
    }
}

int32_t TQyrgUnitItem::GetWorstCondition() const {
    EnsureConditionTurns();
    int32_t worst = 0;
    int32_t worstPriority = 0;
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
        if (!row) continue;
        // On equal priority the higher ID wins. The test for 0 lets the first active condition in
        // whatever its priority, even a negative one.
        if (worst == 0 || row->Priority >= worstPriority) {
            worst = id;
            worstPriority = row->Priority;
        }
    }
    return worst;
}

std::string TQyrgUnitItem::GetConditionName() const {
    const int32_t worst = GetWorstCondition();
    // The row needs no null test, since GetWorstCondition returns only IDs that have a row.
    if (worst != 0) return ConditionRow(worst)->Name;
    return DbVocabulary ? DbVocabulary->GetTerm(vtNormalCondition) : std::string();
}

int32_t TQyrgUnitItem::GetConditionColor() const {
    const int32_t worst = GetWorstCondition();
    return worst != 0 ? ConditionRow(worst)->Color : 0;
}

void TQyrgUnitItem::SortConditions() {
    EnsureConditionTurns();
    // Each place is filled by a new search that skips the IDs already placed. It uses the rule of
    // GetWorstCondition, so the first place holds the same condition; places left over become 0.
    std::vector<bool> placed(ConditionTurns.size(), false);
    for (int32_t place = 0; place < ShownConditionCount; place++) {
        int32_t best = 0;
        int32_t bestPriority = 0;
        for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
            if (placed[id - 1]) continue;
            const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
            if (!row) continue;
            if (best == 0 || row->Priority >= bestPriority) {
                best = id;
                bestPriority = row->Priority;
            }
        }
        ShownConditions[place] = best;
        if (best != 0) placed[best - 1] = true;
    }
}

namespace {

template <class Test> bool AnyActive(const std::vector<uint16_t>& turns, Test test) {
    for (int32_t id = 1; id <= static_cast<int32_t>(turns.size()); id++) {
        const TQyrStatusItem* row = turns[id - 1] ? ConditionRow(id) : nullptr;
        if (row && test(*row)) return true;
    }
    return false;
}

} // namespace

int32_t TQyrgUnitItem::GetConditionHitRate() const {
    EnsureConditionTurns();
    int32_t rate = 100;
    bool any = false;
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
        if (!row) continue;
        // The first condition replaces the default of 100 instead of being compared with it, so a
        // single rate of 120 counts. With 120 and 80 active the result is 80.
        rate = any ? std::min(rate, row->HitRate) : row->HitRate;
        any = true;
    }
    return rate;
}

bool TQyrgUnitItem::HasEvadeCondition() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.Evasion != 0; });
}

bool TQyrgUnitItem::HasReflectCondition() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.Reflect != 0; });
}

bool TQyrgUnitItem::HasEquipLockCondition() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.EquipLock != 0; });
}

bool TQyrgUnitItem::CanAct() const {
    EnsureConditionTurns();
    return !AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.Restriction == 1; });
}

bool TQyrgUnitItem::IsBerserk() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.Restriction == 2; });
}

bool TQyrgUnitItem::IsConfused() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) { return c.Restriction == 3; });
}

bool TQyrgUnitItem::IsIncapacitated() const {
    EnsureConditionTurns();
    return AnyActive(ConditionTurns, [](const TQyrStatusItem& c) {
        // A condition that stops the battler but has a recovery chance makes CanAct false and yet
        // does not count here.
        return c.Restriction == 1 && c.RecoveryChance == 0;
    });
}

// ---- skills and damage ----

int32_t ApplyAttributeRates(const std::vector<int32_t>& attributes, const TQyrgUnitItem& target,
                            int32_t value) {
    // Only the best rate of each type counts, and attribute type 0 is the physical one. The low
    // start lets even a negative rate replace it.
    int64_t physical = -9999, magical = -9999;
    bool anyPhysical = false, anyMagical = false;
    for (int32_t id : attributes) {
        const TQyrAttribItem* row = DbAttrib ? DbAttrib->FindItem(id) : nullptr;
        if (!row) continue;
        const int64_t rate = row->GetRankRate(target.GetAttributeRank(id));
        if (row->AttributeType == 0) {
            anyPhysical = true;
            physical = std::max(physical, rate);
        } else {
            anyMagical = true;
            magical = std::max(magical, rate);
        }
    }
    const int64_t v = value;
    if (anyPhysical && !anyMagical) return SaturateToInt32(v * physical / 100);
    if (anyMagical && !anyPhysical) return SaturateToInt32(v * magical / 100);
    // One type alone has been dealt with above, so no physical attribute here means none of either
    // type, and the value passes unchanged.
    if (!anyPhysical) return value;
    // With both types the rates multiply: 200 at 150 % and 50 % becomes 300 and then 150.
    if (physical >= 0 && magical >= 0) return SaturateToInt32(MulSaturated(v * physical / 100, magical) / 100);
    // With a negative rate the lower one applies alone, since two negative rates multiplied would
    // give a positive value. 100 with 150 % and -50 % gives -50.
    return SaturateToInt32(v * std::min(physical, magical) / 100);
}

namespace {

// The row bonus of the normal attack: the attacker's 125 % and the actor
// target's 75 % by the battle condition.
bool RowApplies(int32_t row, int32_t normalRow) {
    switch (BattleCondition) {
    case bcNormal:
    case bcInitiative:
        return row == normalRow;
    case bcBackAttack:
        // A back attack swaps the two rows, so the row that normally counts does not. When
        // surrounded, the rule applies in both rows, for the attacker's bonus and the target's
        // reduction alike.
        return row == 1 - normalRow;
    case bcSurround:
        return true;
    default:
        return false;
    }
}

std::vector<int32_t> SkillAttributes(const TQyrSkillItem& skill) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= skill.AttributeFlags.Count; id++)
        if (skill.GetAttributeFlag(id) != 0) ids.push_back(id);
    return ids;
}

} // namespace

int32_t TQyrgUnitItem::AttackDamage(const TQyrgUnitItem& target) const {
    // Attack 100 against defence 80 gives 50 - 20 = 30. An actor's row bonus makes it 37, the
    // attribute rates follow, and at 100 % an actor target's row brings it to 27. There is no
    // random spread in this result.
    int64_t d = std::max(0, GetAttack() / 2 - target.GetDefense() / 4);
    if (IsActor() && RowApplies(Row, 0)) d = d * 125 / 100;
    std::vector<int32_t> attributes;
    for (int32_t id = 1; id <= AttributeCount(); id++)
        if (AttackHasAttribute(id)) attributes.push_back(id);
    int32_t value = ApplyAttributeRates(attributes, target, SaturateToInt32(d));
    if (target.IsActor() && RowApplies(target.Row, 1))
        value = SaturateToInt32(static_cast<int64_t>(value) * 75 / 100);
    return value;
}

int32_t TQyrgUnitItem::SkillDamage(int32_t skillID, const TQyrgUnitItem& target) const {
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    // Power 20, attack 100 at rate 5 and spirit 80 at rate 4 give 20 + 25 + 8 = 53. The skill
    // table is used without a null test, so it must be loaded.
    int64_t v = static_cast<int64_t>(skill.Power) +
                static_cast<int64_t>(GetAttack()) * skill.AttackRate / 20 +
                static_cast<int64_t>(GetSpirit()) * skill.SpiritRate / 40;
    // The target's values count at half the weight of the user's, and only for scopes 0 and 1.
    // Defence 40 and spirit 40 take 5 and 2 off the 53, leaving 46.
    if ((skill.Scope == 0 || skill.Scope == 1) && !skill.IgnoreDefense) {
        v -= static_cast<int64_t>(target.GetDefense()) * skill.AttackRate / 40;
        v -= static_cast<int64_t>(target.GetSpirit()) * skill.SpiritRate / 80;
    }
    v = std::max<int64_t>(v, 0);
    int64_t value = ApplyAttributeRates(SkillAttributes(skill), target, SaturateToInt32(v));
    if (value > 0 && skill.Variance > 0) {
        // The spread is a tenth of the value per point of variance, centred on the value: 46 with
        // variance 4 gives a width of 18, so the result lies between 37 and 55. The minimum of 1
        // lets small values vary too.
        const int64_t h = std::max<int64_t>(1, value * skill.Variance / 10);
        const int64_t r =
            Random(SaturateToInt32(std::min<int64_t>(h + 1, std::numeric_limits<int32_t>::max())));
        value = value + r - h / 2;
    }
    return SaturateToInt32(value);
}

int32_t TQyrgUnitItem::SkillSPCost(int32_t skillID) const {
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    if (skill.SPCostPercent != 0) {
        // The percentage is taken from the maximum SP, not from what is left. Halving rounds down
        // here but up for a fixed cost: 7 becomes 3 in this branch and 4 in the other.
        const int32_t cost = SaturateToInt32(static_cast<int64_t>(GetMaxSP()) * skill.SPPercent / 100);
        return HalvesSPCost() ? cost / 2 : cost;
    }
    if (HalvesSPCost()) return SaturateToInt32((static_cast<int64_t>(skill.SPCost) + 1) / 2);
    return skill.SPCost;
}

bool TQyrgUnitItem::CanUseSkill(int32_t skillID) const {
    if (skillID == 0) return false;
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    if (SkillSPCost(skillID) > SP) return false;

    EnsureConditionTurns();
    // The start of 11 lets rates up to 10 pass when nothing seals them. The strictest active seal
    // counts: with limits 5 and 3, a skill of rate 3 is refused.
    int32_t attackLimit = 11, spiritLimit = 11;
    for (int32_t id = 1; id <= static_cast<int32_t>(ConditionTurns.size()); id++) {
        const TQyrStatusItem* row = ConditionTurns[id - 1] ? ConditionRow(id) : nullptr;
        if (!row) continue;
        if (row->SealByAttack) attackLimit = std::min(attackLimit, row->AttackSealLimit);
        if (row->SealBySpirit) spiritLimit = std::min(spiritLimit, row->SpiritSealLimit);
    }
    if (skill.AttackRate >= attackLimit || skill.SpiritRate >= spiritLimit) return false;

    // An actor needs each physical attribute of the skill in its own attack, for instance from a
    // weapon. Skills that shift attributes are exempt, and enemies are not tested.
    if (IsActor() && !skill.ShiftsAttributes) {
        for (int32_t id : SkillAttributes(skill)) {
            const TQyrAttribItem* row = DbAttrib ? DbAttrib->FindItem(id) : nullptr;
            if (row && row->AttributeType == 0 && !AttackHasAttribute(id)) return false;
        }
    }

    // Without a system state the scene counts as the field, where the last line refuses any skill.
    const uint8_t scene = GameSystem ? GameSystem->Scene : static_cast<uint8_t>(scField);
    if (scene == scMenu) {
        switch (skill.Kind) {
        case skTeleport:
            // Row 0 of the table is the escape point, so more than one row is needed for there to
            // be a real target.
            return GameSystem && GameSystem->CanTeleport && GameTeleport &&
                   GameTeleport->Count() > 1 && !(GameParty && GameParty->Aboard);
        case skEscape:
            return GameSystem && GameSystem->CanEscape && GameTeleport &&
                   GameTeleport->EscapePosition().MapID > 0 && !(GameParty && GameParty->Aboard);
        case skSwitch:
            return skill.FieldUsable != 0;
        default:
            break;
        }
        if (skill.Scope < 2 || skill.Scope > 4) return false;
        if (skill.AffectsHP || skill.AffectsSP) return true;
        // A skill that touches neither HP nor SP is of use in the menu only if it concerns a
        // condition that lasts beyond battle.
        for (int32_t id = 1; id <= skill.StateFlags.Count; id++) {
            if (skill.GetStateFlag(id) == 0) continue;
            const TQyrStatusItem* row = ConditionRow(id);
            if (row && row->Persistence == 1) return true;
        }
        return false;
    }
    if (scene == scBattle) {
        if (skill.IsPlainKind()) return true;
        return skill.Kind == skSwitch && skill.BattleUsable != 0;
    }
    return false;
}

bool TQyrgUnitItem::SkillAffects(int32_t skillID) const {
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    if (skill.Kind == skSwitch) return true;
    if (!skill.IsPlainKind()) return false;
    if (skill.Scope == 0 || skill.Scope == 1) return IsAlive();
    // On a fallen target only a skill that flags condition 1 has an effect; healing alone doesn't
    // count.
    if (!IsAlive()) return skill.GetStateFlag(1) != 0;
    if (skill.AffectsHP || skill.AffectsSP || skill.AffectsAttack || skill.AffectsDefense ||
        skill.AffectsSpirit || skill.AffectsAgility)
        return true;
    // A condition skill counts only if the target has one of its conditions, whereas the HP, SP
    // and parameter skills above count even when the value can't change any further.
    for (int32_t id = 1; id <= skill.StateFlags.Count; id++)
        if (skill.GetStateFlag(id) != 0 && HasCondition(id)) return true;
    return skill.ShiftsAttributes && !SkillAttributes(skill).empty();
}

} // namespace kivo

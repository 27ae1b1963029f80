// The battler base: what actors and enemies share in and out of battle.
//
// TQyrgUnitItem holds HP and SP with their change operations and damage
// popups, the battle-only parameter modifiers, the attribute-rank shifts, the
// condition turns with the rules for inflicting and curing them, the action
// chosen for the next turn (TQyrgUnitActItem), the battler's place, pose,
// flash and shake, and the two damage formulas (normal attack and skill).
//
// Invariants kept by every operation: 0 <= HP <= max HP and HP is 0 exactly
// while condition 1 (death) is set; 0 <= SP <= max SP; every attribute shift
// within -1..+1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

namespace kivo {

class TNimbraSheet;
class TNimbraBoard;

// The full time gauge of a battler.
inline constexpr int32_t GaugeMax = 300000;
// The farthest from the screen's corner that a battler's home place may lie,
// so that no sum of battle places overflows.
inline constexpr int32_t FarOffPlace = 1 << 20;

enum TQyrActionKind : uint8_t {
    akBasic = 0,
    akSkill = 1,
    akTransform = 2,
    akItem = 3,
    akNone = 4,
    akAuto = 5, // decided when executed by the battler's ChooseAction
};

enum TQyrBasicAction : uint8_t {
    baAttack = 0,
    baDoubleAttack = 1,
    baDefend = 2,
    baObserve = 3,
    baChargeUp = 4,
    baSelfDestruct = 5,
    baEscape = 6,
    baNothing = 7,
    baChangeRow = 8,
};

enum TQyrTargetSide : uint8_t {
    tsNone = 0,
    tsOneActor = 1,
    tsAllActors = 2,
    tsOneEnemy = 3,
    tsAllEnemies = 4,
};

enum TQyrBattleCondition : int32_t {
    bcNormal = 0,
    bcInitiative = 1,
    bcBackAttack = 2,
    bcSurround = 3,
    bcPincer = 4,
};

// The parameters in the order of the database curves and the actor's
// permanent modifiers.
enum TQyrParameter : int32_t {
    prMaxHP = 0,
    prMaxSP = 1,
    prAttack = 2,
    prDefense = 3,
    prSpirit = 4,
    prAgility = 5,
};

// The equipment slots of an actor.
enum TQyrEquipSlot : int32_t {
    esWeapon = 0,
    esShield = 1,
    esArmor = 2,
    esHelmet = 3,
    esAccessory = 4,
};

// The battle condition of the running battle, read by the battlers' formulas.
// The battle scene sets it when a battle starts; bcNormal otherwise.
extern int32_t BattleCondition;

// True while the battle scene runs (GameSystem's scene is the battle).
bool IsInBattle();

// The action a battler has chosen for its next turn.
class TQyrgUnitActItem {
public:
    TQyrgUnitActItem() { Reset(); }
    // Kind akNone, every other field 0.
    void Reset();

    uint8_t Kind = akNone;       // TQyrActionKind
    uint8_t BasicAction = 0;     // TQyrBasicAction of akBasic
    int32_t SkillID = 0;         // akSkill (also the skill an item invokes)
    int32_t TransformID = 0;     // database enemy ID of akTransform
    int32_t ItemID = 0;          // akItem
    int32_t SwitchOn = 0;        // switch turned on after the action (0 none)
    int32_t SwitchOff = 0;       // switch turned off after the action (0 none)
    uint8_t TargetSide = tsNone; // TQyrTargetSide
    int32_t TargetIndex = 0;     // 0-based party index or enemy index
    int32_t SkillTopRow = 0;     // the skill list's top row at the last skill choice
};

class TQyrgUnitItem : public TCatalogItem {
public:
    static constexpr int32_t ShownConditionCount = 5;

    // The popup sheet (64 x 16, colour 0 transparent, the system graphic's
    // palette) and the action object. Calls no virtual operation; derived
    // classes call Clear at the end of their own constructor.
    explicit TQyrgUnitItem(int32_t id);
    ~TQyrgUnitItem() override;

    // No chunks of its own.
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // present 1; action reset; HP, SP, battle modifiers, attribute shifts,
    // condition turns cleared; charged false; rows 0; popup timer 0; acting
    // kind 0; queue state 0; class override -1.
    void Clear() override;

    // ---- the battler's own values (slots 9..39) ----
    virtual std::string GetName() const = 0;
    virtual int32_t GetMaxHP() const = 0;
    virtual int32_t GetMaxSP() const = 0;
    virtual int32_t GetBaseAttack() const = 0;
    virtual int32_t GetBaseDefense() const = 0;
    virtual int32_t GetBaseSpirit() const = 0;
    virtual int32_t GetBaseAgility() const = 0;
    // Raises EAbstractError unless the battler gives its own.
    virtual int32_t GetAgilityWithWeapon() const;
    virtual int32_t GetAttributeRankBase(int32_t attribute) const = 0;
    virtual int32_t GetConditionRank(int32_t condition) const = 0;
    virtual bool AttackHasAttribute(int32_t attribute) const;
    virtual int32_t AttackConditionChance(int32_t condition) const;
    virtual int32_t EquipmentConditionResist(int32_t condition) const;
    virtual double GetCriticalRate() const = 0;
    virtual int32_t GetHitRate() const = 0;
    virtual bool HasStrongGuard() const;
    virtual bool HasFirstStrike() const;
    virtual bool AttacksTwice() const;
    virtual bool AttacksAll() const;
    virtual bool IgnoresEvasion() const;
    virtual bool PreventsCritical() const;
    virtual bool RaisesEvasion() const;
    virtual bool HalvesSPCost() const;
    virtual bool NoTerrainDamage() const;
    virtual int32_t WeaponSPCost() const;
    virtual bool IsSameKind(const TQyrgUnitItem& other) const = 0;
    virtual bool IsActor() const = 0;
    virtual bool IsEnemy() const = 0;
    virtual bool CanUseItem(int32_t itemID) const;
    virtual bool CanUseSkill(int32_t skillID) const;
    // Raises EAbstractError unless the battler gives its own.
    virtual void ChooseAction();

    // Whether worn armour in slots 1..4 with the condition-effect flag lists
    // the condition (so curing it is refused); false for a battler without
    // equipment.
    virtual bool ArmorImposesCondition(int32_t condition) const;
    // The class whose data the battler uses: the class override here; an
    // actor reports its database class while the override is -1.
    virtual int32_t GetClassID() const { return ClassOverride; }

    // ---- life cycle and display ----
    // Called for every actor when a battle ends.
    void ResetBattle();
    void StartFlash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames);
    void StartShake(int32_t strength, int32_t speed, int32_t frames);
    void UpdateFlashAndShake();
    // Timer 223; the text drawn at (0, 0) in colour 0.
    void ShowPopupText(const std::string& text);
    // The decimal value drawn at (0, 0) in the colour; the caller sets the
    // timer.
    void ShowPopupNumber(int32_t value, int32_t color);
    void DrawPopup(TNimbraBoard& board, int32_t offsetX, int32_t offsetY);
    TNimbraSheet& PopupSheet() { return *FPopupSheet; }
    int32_t HPColor() const;
    int32_t SPColor() const;
    int32_t GetMirror(bool opposite) const;
    void IncTurnCounter() { TurnCounter++; }
    bool IsTurnDue(int32_t every, int32_t from) const;

    // ---- HP and SP (amounts are non-negative) ----
    int32_t RecoverHP(int32_t amount);
    int32_t DamageHP(int32_t amount, bool canKill);
    void DamageHPByEvent(int32_t amount, bool canKill);
    int32_t DamageHPNoKill(int32_t amount);
    int32_t RecoverSP(int32_t amount);
    int32_t LoseSP(int32_t amount);
    // Every condition's turns 0, HP and SP full. Actors add their armour's
    // conditions again.
    virtual void FullRecover();

    // ---- parameters in battle ----
    int32_t ChangeBattleParam(int32_t parameter, int32_t amount);
    int32_t ChangeBattleParamNeg(int32_t parameter, int32_t amount);
    int32_t GetBattleModifier(int32_t parameter) const;
    int32_t GetAttack() const;
    int32_t GetDefense() const;
    int32_t GetSpirit() const;
    int32_t GetAgility() const;
    // -1..+1; 0 for an attribute outside the table.
    int32_t GetAttributeShift(int32_t attribute) const;
    int32_t GetAttributeRank(int32_t attribute) const;
    bool LowerAttributeRank(int32_t attribute);
    bool RaiseAttributeRank(int32_t attribute);

    // ---- conditions (1-based database IDs) ----
    int32_t GetConditionTurns(int32_t condition) const;
    void SetConditionTurns(int32_t condition, int32_t turns);
    bool HasCondition(int32_t condition) const { return GetConditionTurns(condition) > 0; }
    void AddCondition(int32_t condition);
    void RemoveCondition(int32_t condition);
    int32_t GetWorstCondition() const;
    std::string GetConditionName() const;
    int32_t GetConditionColor() const;
    void SortConditions();
    int32_t GetConditionHitRate() const;
    bool HasEvadeCondition() const;
    bool HasReflectCondition() const;
    bool HasEquipLockCondition() const;
    bool IsAlive() const { return Present != 0 && HP > 0; }
    bool CanAct() const;
    bool IsBerserk() const;
    bool IsConfused() const;
    bool CanCommand() const { return CanAct() && !IsBerserk() && !IsConfused(); }
    bool IsIncapacitated() const;

    // ---- skills and damage ----
    // The SP the battler pays for the skill.
    int32_t SkillSPCost(int32_t skillID) const;
    bool SkillAffects(int32_t skillID) const;
    int32_t AttackDamage(const TQyrgUnitItem& target) const;
    // Draws one random number when the skill has a variance.
    int32_t SkillDamage(int32_t skillID, const TQyrgUnitItem& target) const;

    // ---- fields ----
    uint8_t Present = 1;
    TQyrgUnitActItem Action;
    int32_t HP = 0;
    int32_t SP = 0;
    int32_t BattleModifiers[4] = {0, 0, 0, 0}; // attack, defence, spirit, agility
    // One entry per attribute, stored as shift + 1; grown on first access.
    mutable std::vector<uint16_t> AttributeShifts;
    // One entry per condition: 0 not affected, else the turns it has lasted.
    mutable std::vector<uint16_t> ConditionTurns;
    uint8_t Charged = 0;
    int32_t TimeGauge = 0;
    int32_t Facing = 0;
    int32_t PoseFrameCounter = 0;
    uint8_t Pose = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t HomeX = 0;
    int32_t HomeY = 0;
    int32_t StepX = 0;
    int32_t StepY = 0;
    int32_t DesiredRow = 0;
    int32_t Row = 0;
    int32_t PopupTimer = 0;
    int32_t FlashRed = 0;
    int32_t FlashGreen = 0;
    int32_t FlashBlue = 0;
    double FlashLevel = 0.0;
    int32_t FlashFrames = 0;
    int32_t ShakeStrength = 0;
    int32_t ShakeSpeed = 0;
    int32_t ShakeOffsetX = 0;
    int32_t ShakeOffsetY = 0;
    int32_t ShakeFrames = 0;
    int32_t TurnCounter = 0;
    uint8_t ActingKind = 0;
    int32_t QueueState = 0;
    int32_t ClassOverride = -1;
    uint8_t PendingPose = 0;
    int32_t ShownConditions[ShownConditionCount] = {0, 0, 0, 0, 0};

protected:
    // The arrays grown to the database table's row count.
    void EnsureConditionTurns() const;
    void EnsureAttributeShifts() const;

private:
    std::unique_ptr<TNimbraSheet> FPopupSheet;
};

// The rate of an attribute set on a value: the physical and the magical
// attributes' best rates for the target's ranks applied as the damage rules
// give them.
int32_t ApplyAttributeRates(const std::vector<int32_t>& attributes, const TQyrgUnitItem& target,
                            int32_t value);

} // namespace kivo

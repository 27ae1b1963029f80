// The run-time actors: one TQyrgPlayerItem per actor of the database for
// the whole run, kept by GamePlayer and saved as record 108 of a save file.
//
// An actor starts from its database record and carries everything a game
// changes: level and experience, HP, SP, permanent parameter modifiers,
// learned skills, equipment, class, battle commands and the overrides of
// name, title, walking graphic, face and battler graphic. With a class
// override of 1 or more the curves, ranks and learning rows come from that
// class; otherwise from the actor's own database record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/QD_Item.h"
#include "game/QGD_Unit.h"

namespace kivo {

class TNimbraBoard;
class TNimbraSheet;
class TQyrAnimationGraphic;
class TQyrCBADataItem;
class TQyrgPlayerItem;
class TQyrHeroBaseItem;
class TQyrPlayerItem;

// What the actor battlers hand over to the battle scene, set by the battle
// scene while it exists.
class TQyrBattleSceneLink {
public:
    virtual ~TQyrBattleSceneLink() = default;
    // Runs the troop's pages of a timing for the battler to their end.
    virtual void RunBattleEvents(TQyrgUnitItem* battler, int32_t timing) = 0;
    virtual void StartSkillAnimation(TQyrgPlayerItem& actor) = 0;
    // Moves a dead single target of the battler's action to a living one;
    // whether the (new) target is alive.
    virtual bool RetargetIfDead(TQyrgUnitItem& battler) = 0;
    virtual void StrikeIfValid(TQyrgPlayerItem& actor, TQyrgUnitItem& target) = 0;
    // True when the skill is reflected (the scene plays the reflection).
    virtual bool StartReflectAnimation(TQyrgPlayerItem& actor) = 0;
    virtual void ApplySkillEffects(TQyrgPlayerItem& actor) = 0;
    // The party is running away / the battle is won.
    virtual bool Escaping() const = 0;
    virtual bool VictoryPhase() const = 0;

    // ---- what the battle-only script commands reach ----
    // (A link without a battle of its own keeps the defaults: no escape, no
    // command decided, an empty ready queue, and nothing done.)
    // The battle allows escape.
    virtual bool EscapeAllowed() const { return false; }
    virtual void SetEscapeChance(int32_t /*percent*/) {}
    // Enemies with a full gauge queue their actions only while this is set.
    virtual void SetEnemiesMayAct(bool /*value*/) {}
    // The escape action: an enemy leaves the battle, an actor tries the
    // party's escape.
    virtual void ForceEscape(TQyrgUnitItem& /*battler*/) {}
    // The backdrop picture of that name replaces the background (no
    // terrain).
    virtual void ChangeBackground(const std::string& /*name*/) {}
    // Ends the battle as aborted; the battle scene's never returns.
    virtual void EndBattle() {}
    // The target side and index of the last hero command decided, and that
    // hero's actor ID (-1 after an enemy's gauge filled).
    virtual uint8_t LastCommandSide() const { return 0; }
    virtual int32_t LastCommandTarget() const { return -1; }
    virtual int32_t LastCommandHero() const { return 0; }
    // The ready queue's party index at entry 0..3 (-1 empty), and its write.
    virtual int32_t ReadyQueueEntry(int32_t /*i*/) const { return -1; }
    virtual void SetReadyQueueEntry(int32_t /*i*/, int32_t /*partyIndex*/) {}
    // After the party changed: the status window laid out again and the
    // input brought back to the layout's hero choice.
    virtual void PartyChanged() {}
};

extern TQyrBattleSceneLink* BattleSceneLink;

class TQyrgPlayerItem : public TQyrgUnitItem {
public:
    static constexpr int32_t EquipSlotCount = 5;
    static constexpr int32_t CommandCount = 7;
    static constexpr int32_t MaxLevel = 99;
    static constexpr int32_t MaxExp = 9999999;
    // The one-byte string that stands for "no override" of name and title.
    static const std::string NoOverride;

    explicit TQyrgPlayerItem(int32_t id);
    ~TQyrgPlayerItem() override;

    // The save record's chunks (base fields HP, SP, conditions, class
    // override and row included).
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Back to the database actor's initial state: level, experience, HP, SP,
    // flags, the skills of its level and its initial equipment (taken from
    // no inventory).
    void Clear() override;
    // Reads the record over a cleared row, then brings the values read into
    // their bounds (level, experience, skill list, HP, SP).
    void LoadFromStream(TStream& stream) override;

    // The database actor of this row (raises the actor table's error).
    TQyrPlayerItem& DbActor() const;
    // The record whose curves, ranks and learning rows are in effect: the
    // class of an override of 1 or more, else the database actor.
    const TQyrHeroBaseItem& Source() const;

    // ---- name, title and graphics ----
    std::string GetName() const override;
    void SetName(const std::string& text);
    std::string GetTitle() const;
    void SetTitle(const std::string& text);
    std::string GetCharsetName() const;
    int32_t GetCharsetIndex() const;
    int32_t GetCharsetTransparency() const;
    void SetCharset(const std::string& name, int32_t index, bool transparent);
    std::string GetFaceName() const;
    int32_t GetFaceIndex() const;
    void SetFace(const std::string& name, int32_t index);
    int32_t GetBattlerGraphic() const;
    void SetBattlerGraphic(int32_t animationSet);
    int32_t GetLevel() const { return Level; }
    int32_t GetExp() const { return Exp; }

    // ---- parameters ----
    // The curve value of parameter 0..5 at a level 1..99 (of the class in
    // effect); 0 outside.
    int32_t Curve(int32_t parameter, int32_t level) const;
    // The bonus of parameter 2..5 summed over the worn items.
    int32_t EquipmentBonus(int32_t parameter) const;
    int32_t GetMaxHP() const override;
    int32_t GetMaxSP() const override;
    int32_t GetBaseAttack() const override;
    int32_t GetBaseDefense() const override;
    int32_t GetBaseSpirit() const override;
    int32_t GetBaseAgility() const override;
    // Effective attack + defence + spirit + agility.
    int32_t GetParamTotal() const;
    int32_t GetAttributeRankBase(int32_t attribute) const override;
    int32_t GetConditionRank(int32_t condition) const override;
    // Max HP modifier within -9999..9999, the others within -999..999; then
    // HP and SP are capped at their maxima (for any index).
    void ChangeParamModifier(int32_t parameter, int32_t amount);
    void ChangeParamModifierNeg(int32_t parameter, int32_t amount);

    // The class override, or the database actor's class while it is -1.
    int32_t GetClassID() const override;
    // The base's recovery, then the armour's conditions again.
    void FullRecover() override;

    bool HasStrongGuard() const override { return StrongGuard != 0; }
    bool IsSameKind(const TQyrgUnitItem& other) const override;
    bool IsActor() const override { return true; }
    bool IsEnemy() const override { return false; }

    // ---- equipment ----
    // Whether the actor may wear or use the item (by class or by actor, as
    // the database says).
    bool HasPermission(const TQyrItemItem& item) const;
    int32_t GetEquipment(int32_t slot) const;
    bool IsEquipped(int32_t itemID) const;
    // Item 0 always fits; a slot outside 0..4 fails an internal check.
    bool CanEquip(int32_t slot, int32_t itemID) const;
    // No inventory change, permission test or condition change; a
    // two-handed weapon empties the other hand.
    void SetEquipmentRaw(int32_t slot, int32_t itemID);
    // Through the party's inventory, with cursed two-handed weapons and
    // the conditions armour imposes.
    void Equip(int32_t slot, int32_t itemID);
    void Unequip(int32_t slot) { Equip(slot, 0); }
    int32_t CountEquippable(int32_t slot) const;
    int32_t EquippableByIndex(int32_t slot, int32_t n) const;
    void ReapplyEquipmentConditions();
    // Whether worn armour in slots 1..4 imposes the condition right now
    // (a lasting one, or any while a battle runs).
    bool ArmorImposesCondition(int32_t condition) const override;

    // ---- items ----
    bool CanUseItem(int32_t itemID) const override;
    void BuildItemList();
    int32_t ItemListSize() const { return static_cast<int32_t>(ItemListIDs.size()); }
    int32_t ItemListID(int32_t position) const;
    int32_t ItemListCount(int32_t position) const;

    // ---- weapon properties ----
    // The item in the attacking hand when it is a weapon; none otherwise.
    const TQyrItemItem* AttackingWeapon() const;
    bool AttackHasAttribute(int32_t attribute) const override;
    bool ActiveHandHasAttribute(int32_t attribute) const;
    int32_t AttackConditionChance(int32_t condition) const override;
    int32_t WeaponInflictChance(int32_t condition) const;
    int32_t EquipmentConditionResist(int32_t condition) const override;
    double GetCriticalRate() const override;
    int32_t GetHitRate() const override;
    bool HasFirstStrike() const override;
    bool AttacksTwice() const override;
    bool AttacksAll() const override;
    bool IgnoresEvasion() const override;
    bool PreventsCritical() const override;
    bool RaisesEvasion() const override;
    bool HalvesSPCost() const override;
    bool NoTerrainDamage() const override;
    int32_t WeaponSPCost() const override;
    int32_t WeaponAnimation() const;
    int32_t SecondWeaponAnimation() const;
    int32_t GetAttackWithWeapon() const;
    int32_t GetAgilityWithWeapon() const override;
    int32_t HandAttackDamage(const TQyrgUnitItem& target) const;

    // ---- experience, levels and skills ----
    int32_t GetExpForLevel(int32_t level) const;
    int32_t GetMaxLevel() const;
    int32_t GetNextLevelExp() const { return GetExpForLevel(Level + 1); }
    void AddExp(int32_t amount, bool showMessages);
    void RemoveExp(int32_t amount);
    void LevelUp(int32_t n, bool showMessages);
    void LevelDown(int32_t n);
    int32_t SkillCount() const { return Skills.StoredCount(); }
    int32_t SkillByIndex(int32_t position) const;
    bool KnowsSkill(int32_t skillID) const;
    void LearnSkill(int32_t skillID);
    void ForgetSkill(int32_t skillID);
    void ChangeClass(int32_t classID, int32_t levelRule, int32_t skillRule, int32_t paramRule,
                     bool showMessages);

    // ---- battle commands ----
    int32_t GetBattleCommand(int32_t position) const;
    void SetBattleCommandRaw(int32_t position, int32_t commandID);
    void SetBattleCommand(int32_t commandID, bool add);

    // The effects of the active conditions after a step of the party.
    void ApplyStepConditionEffects();

    // ---- in battle ----
    // 0 or 1: the side the battler faces at party position k under the
    // battle condition, from the present enemies' places.
    int32_t GetFacing(int32_t condition, int32_t k) const;
    // The action of a member on auto battle, berserk or confused.
    void ChooseAction() override;
    // The worth of a skill or of a normal attack (each adds a random part
    // 0..0.99 to a rating above 0).
    double RateSkill(int32_t skillID) const;
    double RateSkillOn(int32_t skillID, const TQyrgUnitItem& target) const;
    double RateAttack() const;
    double RateAttackOn(const TQyrgUnitItem& target) const;
    // At a battle start and for an actor joining in battle: the battle
    // state of the pose and the queue; the once-per-battle state unless the
    // actor is prepared.
    void PrepareBattle();
    // Once per battle frame: flash and shake, the row change, the pose
    // transitions, the pose cell and the pose animation (frozen while a
    // troop page runs).
    void UpdateBattler();
    int32_t GetDrawOrder() const { return Y + 24; }
    // The pose sheets of the battler animation set (the facing-1 copies
    // mirrored cell by cell) and the weapon and missile sheets of both hands.
    void BuildBattlerSheets();
    // The condition pose (7 dead, 9 another condition), else the pending
    // pose when it is 1, 2 or 13, else 15.
    void SetConditionPose();
    // The battler-set row (0-based) a pose shows at the current facing.
    int32_t PoseRow(int32_t pose) const;
    void StartPoseAnimation(int32_t animationID, int32_t facing);
    bool PoseUsesAnimation() const;
    void DrawBattler(TNimbraBoard& board);
    void DrawBody(TNimbraBoard& board, int32_t x, int32_t y, int32_t cell, int32_t row);
    void DrawWeapon(TNimbraBoard& board, int32_t x, int32_t y);
    void DrawAnimationOn(TNimbraBoard& board, TQyrAnimationGraphic& graphic, int32_t animationID,
                         int32_t frame);
    void DrawMissile(TNimbraBoard& board, int32_t x, int32_t y);
    void DrawMissiles(TNimbraBoard& board);
    // Picks the striking hand and takes its weapon's properties; see the
    // first strike for the answer's use.
    bool SelectHand(int32_t hand);
    // One frame of the strikes of poses 1, 2 and 5; true when they are over.
    bool UpdateStrikes();
    void ExecuteAttack();
    void ApplySkillNow();
    void StartHitAnimation(int32_t animationID);
    // Moves the missiles; true when the flight is over.
    bool UpdateMissiles();
    // Sheet facing x 32 + row; weapon sheet 4 x hand + (0 weapon, 2 missile)
    // + facing. Both exist after BuildBattlerSheets.
    TNimbraSheet& PoseSheet(int32_t index);
    TNimbraSheet& WeaponSheet(int32_t index);
    TQyrAnimationGraphic& PoseAnimation();

    // ---- the record ----
    std::string NameOverride;
    std::string TitleOverride;
    std::string CharsetNameOverride;
    int32_t CharsetIndexOverride = 0;
    int32_t CharsetTransparencyOverride = 0; // 0 or 3
    std::string FaceNameOverride;
    int32_t FaceIndexOverride = 0;
    int32_t Level = 1;
    int32_t Exp = 0;
    // Max HP, max SP, attack, defence, spirit, agility.
    std::array<int32_t, 6> ParamModifiers{};
    // Learned skill IDs, ascending and unique (chunks 51, 52).
    TCountedArray Skills{2};
    // Item IDs of slots 0..4, 0 for empty.
    std::array<uint16_t, EquipSlotCount> Equipment{};
    uint8_t TwoWeapons = 0;
    uint8_t LockEquipment = 0;
    uint8_t AutoBattle = 0;
    uint8_t StrongGuard = 0;
    int32_t BattlerAnimationOverride = 0;
    uint8_t CustomBattleCommands = 0;
    // Positions 0..5 and a seventh entry; the first value below 1 ends the
    // list.
    std::array<int32_t, CommandCount> BattleCommands{};
    // The skill list kept while the class changes.
    std::vector<int32_t> ClassChangeCopy;
    uint8_t ClassChanged = 0;

    // 0 or 1: which of slots 0 and 1 strikes now.
    int32_t AttackingHand = 0;
    // The battle command the player chose for this turn (set by the battle
    // scene).
    int32_t ChosenCommand = 0;
    // The pose the pose animation was chosen for (18: none yet).
    uint8_t LastPose = 18;
    int32_t PoseCell = 0;
    // 0 in place, 1 step forward, 2 jump forward, 3 to the target (set by the
    // battle scene for each action), and the afterimages flag.
    int32_t MovementStyle = 0;
    int32_t Afterimages = 0;
    // Afterimage positions, newest first.
    std::array<std::array<int32_t, 2>, 3> Trail{};
    int32_t PoseAnimationID = 0;
    int32_t PoseAnimationCounter = 0;
    // The strikes of the current action: begun, handed over, in total.
    int32_t StrikeStep = 0;
    int32_t StrikesDone = 0;
    int32_t StrikeTotal = 0;
    // Counts of a missile's flight: 40, 80 or 120 by the missile speed.
    int32_t FlightFrames = 20;
    // One missile per enemy position.
    std::vector<int32_t> MissileX;
    std::vector<int32_t> MissileY;
    int32_t ExtraStrikes = 0;
    uint8_t Ranged = 0;
    int32_t ReturnFlight = 0;
    // 0 the target, 1 the middle of the enemies, 2 every enemy at once, 3
    // each enemy in turn.
    int32_t MissileTargets = 0;
    int32_t MissileSpeed = 0;
    // Set by the interpreter's combo command.
    int32_t ComboCommand = 0;
    int32_t ComboHits = 1;
    // The battle's auto option or the actor's auto-battle flag.
    uint8_t ActsAutomatically = 0;
    // The battle state of this battle is set up.
    uint8_t Prepared = 0;
    // The battle item list: IDs ascending, counts 1..99.
    std::vector<uint16_t> ItemListIDs;
    std::vector<uint8_t> ItemListCounts;

private:
    // Learns the rows in effect whose level lies in fromLevel..toLevel (and
    // every level-1 row with levelOne), in row order, each announced when
    // showMessages is set.
    void LearnRows(int32_t fromLevel, int32_t toLevel, bool levelOne, bool showMessages);
    void CapHPAndSP();
    // Equip, with the refusal of a cursed two-handed weapon's other hand
    // only when refuseCursed is set.
    void EquipSlot(int32_t slot, int32_t itemID, bool refuseCursed);
    // Inflicts the conditions an armour item imposes: lasting ones, or any
    // while a battle runs, or any at all with always.
    void ImposeArmorConditions(int32_t itemID, bool always);
    void CureArmorConditions(int32_t itemID);
    // The inventory item may be worn in the slot (type and permission).
    bool Fits(int32_t slot, int32_t itemID) const;
    void AddToItemList(int32_t itemID, int32_t count);
    // The item worn in slot 0..4, or the weapon in slot 0 or 1; none for an
    // empty slot.
    const TQyrItemItem* WornItem(int32_t slot) const;
    const TQyrItemItem* HandWeapon(int32_t slot) const;
    bool ArmorHasFlag(uint8_t TQyrItemItem::*flag) const;
    int64_t HandBonus(int32_t parameter) const;
    std::vector<int32_t> SkillList() const;
    void SetSkillList(const std::vector<int32_t>& skills);

    // The weapon's battle settings for this actor in slot 0 or 1; none
    // without a weapon or a row.
    const TQyrCBADataItem* WeaponSettings(int32_t hand) const;
    bool PoseHoldDone();
    void StartFirstStrike();
    void FinishAction(uint8_t pose);
    // The first and the last half of the walk between home and the step
    // position; true when done.
    bool StepForward();
    bool StepBack();
    void ActionMachine();
    int32_t HandAnimation() const;
    void MoveMissile(int32_t i, int32_t targetX, int32_t targetY);
    std::vector<std::unique_ptr<TNimbraSheet>> FPoseSheets;
    std::vector<std::unique_ptr<TNimbraSheet>> FWeaponSheets;
    std::unique_ptr<TQyrAnimationGraphic> FPoseAnimation;

    // The condition turns of the base in their saved form.
    int32_t FConditionCount = 0;
    TDynBlock FConditionBlock;
};

// All run-time actors, row ID = database actor ID.
class TQyrgPlayer : public TCatalogOf<TQyrgPlayerItem> {
public:
    TQyrgPlayer();
    ~TQyrgPlayer() override;

    // One cleared row for every database actor ID 1..count, and no other.
    void Reset();
    // The table reading, then a cleared row for every database actor the
    // save lacked.
    void LoadFromStream(TStream& stream) override;

    // Both raise "Event script referenced a hero that does not exist.".
    TQyrgPlayerItem* ItemByIndex(int32_t index) const;
    TQyrgPlayerItem* ItemByID(int32_t id) const;

    // ---- the party in battle ----
    // Places the party at the start of a battle (after the troop): rows,
    // home positions, facing and gauges.
    void SetupBattlers();
    void UpdateFacing();
    // After the party changed during a battle.
    void ResetPositions();
    // The party-side battle animation: target a party position, -1 every
    // member, -2 no battler.
    void ShowAnimation(int32_t animationID, int32_t mirror, int32_t target);
    void ClearAnimation();
    // Once per battle frame: every member, then the animation.
    void UpdateBattle();
    void ResetTurnCounters();
    TQyrAnimationGraphic& AnimationGraphic();

    uint8_t AnimationActive = 0;
    int32_t AnimationID = 0;
    int32_t AnimationTarget = 0;
    int32_t AnimationCounter = 0;

private:
    // The home position of the member at party position k of n.
    void PlaceHome(TQyrgPlayerItem& member, int32_t k, int32_t n) const;
    std::unique_ptr<TQyrAnimationGraphic> FAnimationGraphic;
};

// The actors of the game in play; one for the whole run.
extern TQyrgPlayer* GamePlayer;

} // namespace kivo

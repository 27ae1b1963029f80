/*
 * Holds the run-time state of the playable actors and the table that keeps one row for each
 * database actor. A row stores what differs from the database record (overrides, parameter
 * modifiers, worn item IDs, skills) and works out names, parameters and weapon properties from
 * both when asked. In battle the table places the party and runs its shared animation. Each update
 * takes a member through pose timing and then the action machine, which steps, strikes and steps
 * back, while drawing reads the same pose counters. Database tables have to be loaded before rows
 * are built, and the battler sheets are built by PrepareBattle.
 */
#include "game/QGD_Player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/MessagePool.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "media/GR_Animation.h"
#include "media/NimbraSheet.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

// Some helpers test this pointer for null, but StartHitAnimation dereferences it directly for
// targets on the party's side, so the table has to exist before a battler may act.
TQyrgPlayer* GamePlayer = nullptr;

// A single byte of value 1 marks a name or title as not overridden. An empty string could not do
// this job, since an actor may be given an empty name and that has to stay distinct from "use the
// database name".
const std::string TQyrgPlayerItem::NoOverride = std::string(1, '\x01');

namespace {

const char* const MissingHero = "Event script referenced a hero that does not exist.";
// The largest 32-bit value has two uses here: the default handed to DefineInteger for several save
// fields, and a symmetric clamp bound. As a bound it can be negated without overflow, which the
// smallest 32-bit value cannot.
constexpr int32_t NoWrite = std::numeric_limits<int32_t>::max();
// The cap has to stay below 256 because AddToItemList stores the counts as bytes.
constexpr int32_t MaxItemStack = 99;

// Takes 64-bit input so that callers can add or subtract 32-bit values without overflow before the
// result is narrowed. Both bounds must fit 32 bits. If low exceeds high, low wins, because the
// lower bound is applied last.
int32_t Clamp64(int64_t value, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::max(low, std::min(high, value)));
}

// The item of an ID, none for 0 or an ID the table does not hold.
const TQyrItemItem* FindDbItem(int32_t id) {
    if (id <= 0 || !DbItem) return nullptr;
    return DbItem->FindItem(id);
}

// An empty hand (0) or an ID without a table row counts as not two-handed, so callers may pass the
// contents of a slot unchecked.
bool IsTwoHandedID(int32_t id) {
    const TQyrItemItem* item = FindDbItem(id);
    return item && item->IsTwoHanded();
}

bool IsCursedTwoHandedID(int32_t id) {
    const TQyrItemItem* item = FindDbItem(id);
    return item && item->IsTwoHanded() && item->Cursed != 0;
}

// A condition that lasts after a battle; false for one the table lacks.
bool IsLasting(int32_t condition) {
    const TQyrStatusItem* status = DbStatus ? DbStatus->FindItem(condition) : nullptr;
    return status && status->Persistence == 1;
}

// The conditions an item or skill lists that the condition table holds.
std::vector<int32_t> ListedConditions(const TQyrItemItem& item) {
    std::vector<int32_t> ids;
    const int32_t n = item.StateFlags.StoredCount();
    for (int32_t c = 1; c <= n; ++c)
        if (item.GetStateFlag(c) != 0 && DbStatus && DbStatus->FindItem(c)) ids.push_back(c);
    return ids;
}

// ConditionEffect 1 on armour means the armour puts its listed conditions on the wearer. The value
// 0 means it resists them, which EquipmentConditionResist reads instead, so one piece never does
// both.
bool ImposesConditions(const TQyrItemItem* item) {
    return item && item->IsArmor() && item->ConditionEffect == 1;
}

// Items add to these four parameters only. Maximum HP and SP fall to the default and get nothing,
// which is why GetMaxHP and GetMaxSP do not ask for an equipment bonus.
int32_t ItemBonus(const TQyrItemItem& item, int32_t parameter) {
    switch (parameter) {
    case prAttack:
        return item.Attack;
    case prDefense:
        return item.Defense;
    case prSpirit:
        return item.Spirit;
    case prAgility:
        return item.Agility;
    default:
        return 0;
    }
}

// The slot's item type: weapon, shield (a weapon for two weapons), armour,
// helmet, accessory; -1 outside 0..4.
int32_t SlotType(int32_t slot, bool twoWeapons) {
    switch (slot) {
    case esWeapon:
        return itWeapon;
    case esShield:
        // An actor with two weapons can hold no shield: the slot then accepts weapons only. The
        // answer therefore changes with the TwoWeapons flag, which must be up to date before
        // equipment is checked.
        return twoWeapons ? itWeapon : itShield;
    case esArmor:
        return itArmor;
    case esHelmet:
        return itHelmet;
    case esAccessory:
        return itAccessory;
    default:
        return -1;
    }
}

// The halving and doubling of attack by the active conditions: halved (at
// least 1) when only halving ones affect it, doubled when only doubling
// ones, else unchanged.
int64_t AttackConditionRule(const TQyrgUnitItem& unit, int64_t value) {
    if (!DbStatus) return value;
    bool halve = false, twice = false;
    for (const auto& row : DbStatus->Items) {
        const auto* status = static_cast<const TQyrStatusItem*>(row.get());
        if (!status->AffectsAttack || !unit.HasCondition(status->ID)) continue;
        if (status->ParameterEffect == 0) halve = true;
        if (status->ParameterEffect == 1) twice = true;
    }
    // Halving rounds toward zero, so 7 becomes 3, and 1 would become 0 without the lower bound of
    // 1. With both kinds of condition active the two cancel out and neither branch is taken.
    if (halve && !twice) return std::max<int64_t>(1, value / 2);
    if (twice && !halve) return value * 2;
    return value;
}

void AddLine(const std::string& line) {
    if (MessagePool) MessagePool->Add(line);
}

const std::string& Term(int32_t code) {
    // The result is returned by reference, so the empty text used when there is no vocabulary has
    // to be static to outlive the call.
    static const std::string none;
    return DbVocabulary ? DbVocabulary->GetTerm(code) : none;
}

} // namespace

// ---- life cycle and the record ----

TQyrgPlayerItem::TQyrgPlayerItem(int32_t id) : TQyrgUnitItem(id) {
    Clear();
}

TQyrgPlayerItem::~TQyrgPlayerItem() = default;

// Throws when there is no actor table. Code that must also work for a row whose actor is gone,
// such as Clear and GetClassID, uses FindItem and tests the pointer instead of calling this.
TQyrPlayerItem& TQyrgPlayerItem::DbActor() const {
    if (!DbPlayer) throw Exception(MissingHero);
    return *DbPlayer->ItemByID(ID);
}

// Chooses the record behind the growth curves, experience curve, ranks and learned skills: the
// class record from ClassOverride 1 upward, the actor's own record for 0 and -1. LearnRows casts
// the result back by the same test, so the two conditions have to change together.
const TQyrHeroBaseItem& TQyrgPlayerItem::Source() const {
    if (ClassOverride >= 1) {
        Assert(DbJob != nullptr, "QGD_Player", __LINE__);
        return *DbJob->ItemByID(ClassOverride);
    }
    return DbActor();
}

// One function describes both directions of the save format, with the reading flag telling them
// apart where a field needs preparation. Chunk codes and element sizes are part of the format:
// changing one makes existing saves unreadable for that field. The skill array gets the first
// chance to claim the code, through the 51 and 52 it is given.
void TQyrgPlayerItem::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    if (Skills.DefineChunk(code, data, 51, 52, NoWrite)) return;
    switch (code) {
    case 1:
        data.DefineString(&NameOverride, false);
        break;
    case 2:
        data.DefineString(&TitleOverride, false);
        break;
    case 11:
        data.DefineString(&CharsetNameOverride, true);
        break;
    case 12:
        data.DefineInteger(&CharsetIndexOverride, 0);
        break;
    case 13:
        data.DefineInteger(&CharsetTransparencyOverride, 0);
        break;
    case 21:
        data.DefineString(&FaceNameOverride, true);
        break;
    case 22:
        data.DefineInteger(&FaceIndexOverride, 0);
        break;
    case 31:
        data.DefineInteger(&Level, NoWrite);
        break;
    case 32:
        data.DefineInteger(&Exp, NoWrite);
        break;
    case 33:
        data.DefineInteger(&ParamModifiers[prMaxHP], NoWrite);
        break;
    case 34:
        data.DefineInteger(&ParamModifiers[prMaxSP], NoWrite);
        break;
    case 41:
    case 42:
    case 43:
    case 44:
        // Codes 41 to 44 map onto modifier indexes 2 to 5, attack to agility: 41 - 39 = 2 and 44 -
        // 39 = 5. Codes 33 and 34 above cover indexes 0 and 1.
        data.DefineInteger(&ParamModifiers[static_cast<size_t>(code - 39)], 0);
        break;
    case 61:
        // The array is transferred as raw memory, so its element type, length and slot order are
        // fixed by the save format.
        data.Define(ckBlock, Equipment.data(), static_cast<int32_t>(sizeof Equipment));
        break;
    case 71:
        data.DefineInteger(&HP, NoWrite);
        break;
    case 72:
        data.DefineInteger(&SP, NoWrite);
        break;
    case 80:
        data.Define(ckBlock, BattleCommands.data(), static_cast<int32_t>(sizeof BattleCommands));
        break;
    case 81:
        // The count and the block are both derived from ConditionTurns while writing. While
        // reading they are merely collected here, and LoadFromStream turns them back into turns
        // once the whole row is in.
        if (!reading) FConditionCount = static_cast<int32_t>(ConditionTurns.size());
        data.DefineInteger(&FConditionCount, 0);
        break;
    case 82:
        if (!reading) {
            FConditionBlock.assign(ConditionTurns.size() * 2, 0);
            for (size_t i = 0; i < ConditionTurns.size(); ++i) {
                // Each turn count takes two bytes, the low one first: 300 is stored as 44 and 1,
                // and loading computes 44 + 1 * 256 = 300 again.
                FConditionBlock[i * 2] = static_cast<uint8_t>(ConditionTurns[i] & 0xFF);
                FConditionBlock[i * 2 + 1] = static_cast<uint8_t>(ConditionTurns[i] >> 8);
            }
        }
        data.Define(&FConditionBlock);
        break;
    case 83:
        data.DefineBoolean(&CustomBattleCommands, 0);
        break;
    case 90:
        // The default -1 means no class was ever set, so the database class applies. It differs
        // from 0, which is an explicit change to no class.
        data.DefineInteger(&ClassOverride, -1);
        break;
    case 91:
        data.DefineInteger(&Row, 0);
        break;
    case 92:
        data.DefineBoolean(&TwoWeapons, 0);
        break;
    case 93:
        data.DefineBoolean(&LockEquipment, 0);
        break;
    case 94:
        data.DefineBoolean(&AutoBattle, 0);
        break;
    case 95:
        data.DefineBoolean(&StrongGuard, 0);
        break;
    case 96:
        data.DefineInteger(&BattlerAnimationOverride, 0);
        break;
    default:
        break;
    }
}

// Puts the row back to its starting state. The steps depend on each other: the level comes before
// the values read from the curves, the two-weapon flag before CanEquip, and the full set of
// equipment before the conditions it imposes.
void TQyrgPlayerItem::Clear() {
    TQyrgUnitItem::Clear();
    NameOverride = NoOverride;
    TitleOverride = NoOverride;
    CharsetNameOverride.clear();
    CharsetIndexOverride = 0;
    CharsetTransparencyOverride = 0;
    FaceNameOverride.clear();
    FaceIndexOverride = 0;
    ParamModifiers.fill(0);
    Skills.Clear();
    ClassChangeCopy.clear();
    BattlerAnimationOverride = 0;
    CustomBattleCommands = 0;
    BattleCommands.fill(-1);
    TimeGauge = 0;
    AttackingHand = 0;
    FlightFrames = 20;
    ComboCommand = 0;
    ComboHits = 1;
    ItemListIDs.clear();
    ItemListCounts.clear();
    ClassChanged = 0;
    Equipment.fill(0);
    FConditionCount = 0;
    FConditionBlock.clear();

    // A row whose actor the database no longer has keeps these values; its
    // lookups of the database record fail when used.
    const TQyrPlayerItem* actor = DbPlayer ? DbPlayer->FindItem(ID) : nullptr;
    if (!actor) {
        Level = 1;
        Exp = 0;
        TwoWeapons = LockEquipment = AutoBattle = StrongGuard = 0;
        return;
    }
    Level = Clamp64(actor->InitialLevel, 1, MaxLevel);
    Exp = GetExpForLevel(Level);
    // The curve is used directly because the modifiers were just set to 0 and there is nothing to
    // add. The limits are the same as in GetMaxHP and GetMaxSP, so HP and SP start at their
    // maximum.
    HP = Clamp64(Curve(prMaxHP, Level), 1, 9999);
    SP = Clamp64(Curve(prMaxSP, Level), 0, 999);
    TwoWeapons = actor->TwoWeapons;
    LockEquipment = actor->FixedEquipment;
    AutoBattle = actor->AutoBattle;
    StrongGuard = actor->StrongGuard;

    for (int32_t i = 0; i < actor->Skills.Count(); ++i) {
        const auto* row = actor->Skills.ItemByIndex(i);
        // Rows up to and including the starting level are learned. LearnSkill drops duplicates and
        // keeps the list in ascending order, so the order of the database rows does not matter.
        if (row->Level <= Level) LearnSkill(row->SkillID);
    }

    std::array<int32_t, EquipSlotCount> initial{};
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot)
        initial[static_cast<size_t>(slot)] = actor->GetInitialEquipment(slot);
    // When both hands are filled and either item needs two hands, the second hand loses its item,
    // whichever of the two is the two-handed one. An item that starts alone in either hand is left
    // as it is.
    if (initial[0] != 0 && initial[1] != 0 &&
        (IsTwoHandedID(initial[0]) || IsTwoHandedID(initial[1])))
        initial[1] = 0;
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot) {
        const int32_t item = initial[static_cast<size_t>(slot)];
        // A starting item the actor may not wear, or one of the wrong type for the slot, is
        // replaced by an empty slot. Nothing is handed to the party's stock here, unlike in
        // EquipSlot.
        Equipment[static_cast<size_t>(slot)] =
            static_cast<uint16_t>(CanEquip(slot, item) ? item : 0);
    }
    // A second loop, so that the equipment is complete before any condition is added. Outside a
    // battle the false argument limits this to conditions that last after a battle.
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot)
        ImposeArmorConditions(Equipment[static_cast<size_t>(slot)], false);
}

void TQyrgPlayerItem::LoadFromStream(TStream& stream) {
    TQyrgUnitItem::LoadFromStream(stream);
    // The saved condition turns, as many as the block holds.
    const size_t count = static_cast<size_t>(std::max(0, FConditionCount));
    // The block decides when it is shorter than the count says: a count of 5 with a block of 6
    // bytes yields 3 entries. This keeps the decoding loop from reading past the end of the block.
    const size_t stored = std::min(count, FConditionBlock.size() / 2);
    ConditionTurns.assign(stored, 0);
    for (size_t i = 0; i < stored; ++i)
        ConditionTurns[i] =
            static_cast<uint16_t>(FConditionBlock[i * 2] | (FConditionBlock[i * 2 + 1] << 8));
    FConditionBlock.clear();
    // Values of a damaged save brought within their bounds.
    Level = Clamp64(Level, 1, MaxLevel);
    Exp = Clamp64(Exp, 0, MaxExp);
    // Only the lower bound is applied here. The upper one needs the growth curve, whose lookup
    // fails for a row without a database actor, and loading has to work for such rows as well.
    HP = std::max(0, HP);
    SP = std::max(0, SP);
    std::vector<int32_t> skills = SkillList();
    // The skill list has to be ascending and free of duplicates and zeros, since LearnSkill finds
    // its insertion point with a binary search. A saved list of 7, 0, 3, 7 becomes 3, 7.
    std::sort(skills.begin(), skills.end());
    skills.erase(std::unique(skills.begin(), skills.end()), skills.end());
    skills.erase(std::remove(skills.begin(), skills.end(), 0), skills.end());
    SetSkillList(skills);
    AttackingHand = 0;
    // The wanted row has no chunk of its own. Without this line a stale value could differ from
    // Row, and UpdateBattler would shift the battler as if the player had asked for a row change.
    DesiredRow = Row;
}

// ---- name, title and graphics ----

std::string TQyrgPlayerItem::GetName() const {
    return NameOverride == NoOverride ? DbActor().Name : NameOverride;
}

void TQyrgPlayerItem::SetName(const std::string& text) {
    // Setting the text the database already holds removes the override instead of storing a copy,
    // so the row follows the database record again.
    NameOverride = text == DbActor().Name ? NoOverride : text;
}

std::string TQyrgPlayerItem::GetTitle() const {
    return TitleOverride == NoOverride ? DbActor().Title : TitleOverride;
}

void TQyrgPlayerItem::SetTitle(const std::string& text) {
    TitleOverride = text == DbActor().Title ? NoOverride : text;
}

std::string TQyrgPlayerItem::GetCharsetName() const {
    // For graphics the empty file name is the mark for "no override", and it governs the whole
    // group: index and transparency overrides count only while the name is not empty. An empty
    // name can therefore never act as an override, unlike for names and titles.
    return CharsetNameOverride.empty() ? DbActor().CharsetName : CharsetNameOverride;
}

int32_t TQyrgPlayerItem::GetCharsetIndex() const {
    return CharsetNameOverride.empty() ? DbActor().CharsetIndex : CharsetIndexOverride;
}

int32_t TQyrgPlayerItem::GetCharsetTransparency() const {
    if (!CharsetNameOverride.empty()) return CharsetTransparencyOverride;
    return DbActor().CharsetTransparent ? 3 : 0;
}

// The three values are compared and stored as a group. If they match the database record the
// override is removed, otherwise all three are kept, even those that agree with the record,
// because the getters switch the whole group on the file name.
void TQyrgPlayerItem::SetCharset(const std::string& name, int32_t index, bool transparent) {
    const TQyrPlayerItem& actor = DbActor();
    const int32_t transparency = transparent ? 3 : 0;
    if (name == actor.CharsetName && index == actor.CharsetIndex &&
        transparency == (actor.CharsetTransparent ? 3 : 0)) {
        CharsetNameOverride.clear();
        CharsetIndexOverride = 0;
        CharsetTransparencyOverride = 0;
        return;
    }
    CharsetNameOverride = name;
    CharsetIndexOverride = index;
    CharsetTransparencyOverride = transparency;
}

std::string TQyrgPlayerItem::GetFaceName() const {
    return FaceNameOverride.empty() ? DbActor().FaceName : FaceNameOverride;
}

int32_t TQyrgPlayerItem::GetFaceIndex() const {
    return FaceNameOverride.empty() ? DbActor().FaceIndex : FaceIndexOverride;
}

void TQyrgPlayerItem::SetFace(const std::string& name, int32_t index) {
    const TQyrPlayerItem& actor = DbActor();
    // Works like SetCharset: a match of both values removes the override, and the index is never
    // overridden without a file name.
    if (name == actor.FaceName && index == actor.FaceIndex) {
        FaceNameOverride.clear();
        FaceIndexOverride = 0;
        return;
    }
    FaceNameOverride = name;
    FaceIndexOverride = index;
}

int32_t TQyrgPlayerItem::GetBattlerGraphic() const {
    // Here 0 is the mark for no override, so SetBattlerGraphic(0) returns the actor to the set in
    // its database record. ChangeClass also writes to this override.
    return BattlerAnimationOverride != 0 ? BattlerAnimationOverride : DbActor().BattlerSet;
}

void TQyrgPlayerItem::SetBattlerGraphic(int32_t animationSet) {
    BattlerAnimationOverride = animationSet;
}

int32_t TQyrgPlayerItem::GetClassID() const {
    // Only -1 falls through to the database class. An override of 0 is returned as it is, so an
    // actor moved to no class does not get the database class back. A missing actor record gives 0
    // and no exception.
    if (ClassOverride != -1) return ClassOverride;
    const TQyrPlayerItem* actor = DbPlayer ? DbPlayer->FindItem(ID) : nullptr;
    return actor ? actor->ClassID : 0;
}

// ---- parameters ----

int32_t TQyrgPlayerItem::Curve(int32_t parameter, int32_t level) const {
    // The raw growth value at a level, before modifiers, equipment and limits. It comes from the
    // class record when a class is set, so a class change alters each parameter at once.
    return Source().GetParameter(parameter, level);
}

// Adds up all five slots, both weapons included, for the values shown outside a single strike.
// HandBonus is the counterpart that counts just the attacking hand. Each worn ID is looked up with
// ItemByID, so it has to exist in the item table.
int32_t TQyrgPlayerItem::EquipmentBonus(int32_t parameter) const {
    int64_t sum = 0;
    for (uint16_t id : Equipment)
        if (id != 0) sum += ItemBonus(*DbItem->ItemByID(id), parameter);
    return Clamp64(sum, -99999, 99999);
}

int32_t TQyrgPlayerItem::GetMaxHP() const {
    // The sum is made in 64 bits and clamped last, so a curve of 9500 with a modifier of 900 gives
    // 9999 while the stored modifier stays 900. The lower bound of 1 keeps later divisions by the
    // maximum valid.
    return Clamp64(int64_t{Curve(prMaxHP, Level)} + ParamModifiers[prMaxHP], 1, 9999);
}

int32_t TQyrgPlayerItem::GetMaxSP() const {
    return Clamp64(int64_t{Curve(prMaxSP, Level)} + ParamModifiers[prMaxSP], 0, 999);
}

int32_t TQyrgPlayerItem::GetBaseAttack() const {
    // Curve, permanent modifier and equipment are summed before one clamp, so a large negative
    // modifier can cancel a good weapon, but the result does not fall below 1. The three getters
    // that follow use the same scheme.
    return Clamp64(int64_t{Curve(prAttack, Level)} + ParamModifiers[prAttack] +
                       EquipmentBonus(prAttack),
                   1, 999);
}

int32_t TQyrgPlayerItem::GetBaseDefense() const {
    return Clamp64(int64_t{Curve(prDefense, Level)} + ParamModifiers[prDefense] +
                       EquipmentBonus(prDefense),
                   1, 999);
}

int32_t TQyrgPlayerItem::GetBaseSpirit() const {
    return Clamp64(int64_t{Curve(prSpirit, Level)} + ParamModifiers[prSpirit] +
                       EquipmentBonus(prSpirit),
                   1, 999);
}

int32_t TQyrgPlayerItem::GetBaseAgility() const {
    return Clamp64(int64_t{Curve(prAgility, Level)} + ParamModifiers[prAgility] +
                       EquipmentBonus(prAgility),
                   1, 999);
}

int32_t TQyrgPlayerItem::GetParamTotal() const {
    return GetAttack() + GetDefense() + GetSpirit() + GetAgility();
}

int32_t TQyrgPlayerItem::GetAttributeRankBase(int32_t attribute) const {
    int32_t rank = Source().GetAttributeRank(attribute);
    for (uint16_t id : Equipment) {
        if (id == 0) continue;
        const TQyrItemItem* item = DbItem->ItemByID(id);
        // Armour that lists the attribute raises the rank by one step, once, however many pieces
        // list it: the loop stops at the first. Weapons are skipped because their attribute flags
        // describe the attack, not the defence. A rank of 4 stays at 4 through the final clamp.
        if (!item->IsWeapon() && item->GetAttributeFlag(attribute) != 0) {
            rank += 1;
            break;
        }
    }
    return std::clamp(rank, 0, 4);
}

int32_t TQyrgPlayerItem::GetConditionRank(int32_t condition) const {
    // IDs below 1 name no condition, so they get the fixed rank 2 without a lookup in the record.
    if (condition < 1) return 2;
    return Source().GetStateRank(condition);
}

// Changes the permanent modifier, not the current value. Maximum HP allows a range of 9999 either
// way and the other five parameters 999. An unknown parameter changes nothing. HP and SP are
// capped afterwards because a lower maximum may leave them above it.
void TQyrgPlayerItem::ChangeParamModifier(int32_t parameter, int32_t amount) {
    if (parameter == prMaxHP) {
        ParamModifiers[0] = Clamp64(int64_t{ParamModifiers[0]} + amount, -9999, 9999);
    } else if (parameter >= prMaxSP && parameter <= prAgility) {
        int32_t& mod = ParamModifiers[static_cast<size_t>(parameter)];
        mod = Clamp64(int64_t{mod} + amount, -999, 999);
    }
    CapHPAndSP();
}

void TQyrgPlayerItem::ChangeParamModifierNeg(int32_t parameter, int32_t amount) {
    // The negation is done in 64 bits: -2147483648 has no positive 32-bit counterpart and would
    // overflow, so it is clamped to 2147483647.
    ChangeParamModifier(parameter, Clamp64(-int64_t{amount}, -NoWrite, NoWrite));
}

bool TQyrgPlayerItem::IsSameKind(const TQyrgUnitItem& other) const {
    return other.IsActor();
}

void TQyrgPlayerItem::FullRecover() {
    // The general recovery comes first. Conditions from worn armour are put back afterwards, so
    // that recovery does not free the wearer of what the equipment still imposes.
    TQyrgUnitItem::FullRecover();
    ReapplyEquipmentConditions();
    if (IsInBattle()) SetConditionPose();
}

// Lowers HP and SP to the current maximum and never raises them. It has to follow each change that
// can reduce the maximum, such as a lost level or a lower modifier.
void TQyrgPlayerItem::CapHPAndSP() {
    HP = std::min(HP, GetMaxHP());
    SP = std::min(SP, GetMaxSP());
}

// ---- equipment ----

bool TQyrgPlayerItem::HasPermission(const TQyrItemItem& item) const {
    // Class flags are asked one position further than the class ID, so ID 0, no class, uses flag 1
    // and class 1 uses flag 2. Actor flags are asked by the actor's ID directly, as those IDs
    // start at 1.
    if (DbSystem && DbSystem->EquipByClass != 0) return item.GetClassFlag(GetClassID() + 1) != 0;
    return item.GetActorFlag(ID) != 0;
}

int32_t TQyrgPlayerItem::GetEquipment(int32_t slot) const {
    if (slot < 0 || slot >= EquipSlotCount) return 0;
    return Equipment[static_cast<size_t>(slot)];
}

bool TQyrgPlayerItem::IsEquipped(int32_t itemID) const {
    // Empty slots also hold 0, so without this test the search would report "no item" as equipped.
    if (itemID == 0) return false;
    return std::find(Equipment.begin(), Equipment.end(), itemID) != Equipment.end();
}

// Item 0 is accepted for each slot, which is how a slot gets emptied. Other items need a table
// entry, the permission of the actor or class, and the type SlotType gives for the slot. A slot
// outside the range is a programming error here and trips the assertion, whereas Fits answers
// false.
bool TQyrgPlayerItem::CanEquip(int32_t slot, int32_t itemID) const {
    Assert(slot >= 0 && slot < EquipSlotCount, "QGD_Player", __LINE__);
    if (itemID == 0) return true;
    if (itemID < 0 || !DbItem || itemID > DbItem->Count()) return false;
    const TQyrItemItem* item = DbItem->ItemByID(itemID);
    if (!HasPermission(*item)) return false;
    return item->Type == SlotType(slot, TwoWeapons != 0);
}

// Stores an item with no permission check, no exchange with the party's stock and no change of
// conditions. The two-handed rule still holds: the slot just written wins and the other hand is
// emptied.
void TQyrgPlayerItem::SetEquipmentRaw(int32_t slot, int32_t itemID) {
    Assert(slot >= 0 && slot < EquipSlotCount, "QGD_Player", __LINE__);
    Equipment[static_cast<size_t>(slot)] = static_cast<uint16_t>(itemID);
    if (Equipment[esWeapon] != 0 && Equipment[esShield] != 0 &&
        (IsTwoHandedID(Equipment[esWeapon]) || IsTwoHandedID(Equipment[esShield]))) {
        if (slot == esWeapon) Equipment[esShield] = 0;
        if (slot == esShield) Equipment[esWeapon] = 0;
    }
}

void TQyrgPlayerItem::Equip(int32_t slot, int32_t itemID) {
    EquipSlot(slot, itemID, true);
}

void TQyrgPlayerItem::EquipSlot(int32_t slot, int32_t itemID, bool refuseCursed) {
    if (slot < 0 || slot >= EquipSlotCount) return;
    // Nothing is exchanged when the item is already worn or may not be worn, but the two-handed
    // check further down still runs. Skipping the worn item avoids a pointless trip through the
    // party's stock.
    if (CanEquip(slot, itemID) && itemID != Equipment[static_cast<size_t>(slot)]) {
        // A cursed two-handed weapon holds the other hand too.
        if (refuseCursed && ((slot == esWeapon && IsCursedTwoHandedID(Equipment[esShield])) ||
                             (slot == esShield && IsCursedTwoHandedID(Equipment[esWeapon]))))
            return;
        Assert(GamePartyInfo != nullptr, "QGD_Player", __LINE__);
        const int32_t old = Equipment[static_cast<size_t>(slot)];
        // The worn item goes back to the party and the new one is taken out, so the total number
        // of items stays the same. Item 0 stands for an empty slot and is left out of both steps.
        if (old != 0) GamePartyInfo->GainItem(old, 1);
        Equipment[static_cast<size_t>(slot)] = static_cast<uint16_t>(itemID);
        if (itemID != 0) GamePartyInfo->LoseItem(itemID, 1);
        // Curing comes before imposing. If the old piece lists conditions 3 and 5 and the new one
        // lists 5, both are removed and 5 is then added again; in the reverse order the new piece
        // would lose its own condition.
        CureArmorConditions(old);
        ImposeArmorConditions(itemID, false);
    }
    // A two-handed weapon leaves no room for the other hand; the weapon
    // just worn takes the other hand off even when that one is cursed.
    if (Equipment[esWeapon] != 0 && Equipment[esShield] != 0 &&
        (IsTwoHandedID(Equipment[esWeapon]) || IsTwoHandedID(Equipment[esShield]))) {
        // The call empties the other hand through the same path, so its item returns to the party.
        // It ends after one step because one of the hands is then 0. Passing false skips the
        // cursed check, which would otherwise refuse to empty the hand.
        if (slot == esWeapon) EquipSlot(esShield, 0, false);
        if (slot == esShield) EquipSlot(esWeapon, 0, false);
    }
}

void TQyrgPlayerItem::ImposeArmorConditions(int32_t itemID, bool always) {
    const TQyrItemItem* item = FindDbItem(itemID);
    if (!ImposesConditions(item)) return;
    for (int32_t c : ListedConditions(*item))
        if (always || IsLasting(c) || IsInBattle()) AddCondition(c);
}

void TQyrgPlayerItem::CureArmorConditions(int32_t itemID) {
    const TQyrItemItem* item = FindDbItem(itemID);
    if (!ImposesConditions(item)) return;
    for (int32_t c : ListedConditions(*item))
        RemoveCondition(c);
}

bool TQyrgPlayerItem::ArmorImposesCondition(int32_t condition) const {
    if (!IsLasting(condition) && !IsInBattle()) return false;
    // Starts at the shield slot because slot 0 holds no armour. With two weapons this slot may
    // hold a weapon, which ImposesConditions rejects through its armour test.
    for (int32_t slot = esShield; slot < EquipSlotCount; ++slot) {
        const TQyrItemItem* item = FindDbItem(Equipment[static_cast<size_t>(slot)]);
        if (ImposesConditions(item) && item->GetStateFlag(condition) != 0) return true;
    }
    return false;
}

bool TQyrgPlayerItem::Fits(int32_t slot, int32_t itemID) const {
    // Unlike CanEquip, this rejects item 0 and an unknown slot, so that CountEquippable and
    // EquippableByIndex list real items only.
    const TQyrItemItem* item = FindDbItem(itemID);
    const int32_t type = SlotType(slot, TwoWeapons != 0);
    return item && type >= 0 && item->Type == type && HasPermission(*item);
}

int32_t TQyrgPlayerItem::CountEquippable(int32_t slot) const {
    // The count starts at 1 for the choice of wearing nothing. With two fitting items it is 3:
    // EquippableByIndex returns the items for 0 and 1, and for 2 it runs out and returns 0, which
    // Equip takes as emptying the slot.
    int32_t n = 1;
    if (!GamePartyInfo) return n;
    for (int32_t e = 0; e < GamePartyInfo->EntryCount; ++e)
        if (Fits(slot, GamePartyInfo->ItemIDAt(e))) ++n;
    return n;
}

int32_t TQyrgPlayerItem::EquippableByIndex(int32_t slot, int32_t n) const {
    if (!GamePartyInfo || n < 0) return 0;
    for (int32_t e = 0; e < GamePartyInfo->EntryCount; ++e) {
        const int32_t id = GamePartyInfo->ItemIDAt(e);
        // The position counts down only for items that fit, because the right side of the
        // condition is not evaluated otherwise. Both functions walk the party's entries in the
        // same order, so positions stay valid until the stock or the permissions change.
        if (Fits(slot, id) && n-- == 0) return id;
    }
    return 0;
}

void TQyrgPlayerItem::ReapplyEquipmentConditions() {
    for (int32_t slot = esShield; slot < EquipSlotCount; ++slot)
        ImposeArmorConditions(Equipment[static_cast<size_t>(slot)], true);
    SetConditionPose();
}

// ---- items ----

bool TQyrgPlayerItem::CanUseItem(int32_t itemID) const {
    if (itemID == 0) return false;
    const TQyrItemItem* item = DbItem->ItemByID(itemID);
    // Medicine is open to any actor, while other item types need the same permission as equipment.
    // Whether the item works at the moment is left to the party.
    if (item->Type != itMedicine && !HasPermission(*item)) return false;
    return GamePartyInfo && GamePartyInfo->ItemUsableNow(itemID);
}

// The two vectors run in parallel and stay sorted by item ID, so a binary search finds either the
// entry or the place to insert it. An item already listed has its count raised up to 99: 60 and
// then 50 give 99. Empty IDs and counts below 1 are ignored.
void TQyrgPlayerItem::AddToItemList(int32_t itemID, int32_t count) {
    if (itemID <= 0 || count < 1) return;
    const auto at = std::lower_bound(ItemListIDs.begin(), ItemListIDs.end(), itemID);
    const size_t i = static_cast<size_t>(at - ItemListIDs.begin());
    if (at != ItemListIDs.end() && *at == itemID) {
        ItemListCounts[i] =
            static_cast<uint8_t>(std::min(MaxItemStack, int32_t{ItemListCounts[i]} + count));
        return;
    }
    ItemListIDs.insert(at, static_cast<uint16_t>(itemID));
    // The position was taken as an index beforehand because inserting into the first vector
    // invalidates its iterator. Both insertions must use the same position, or IDs and counts
    // would no longer match.
    ItemListCounts.insert(ItemListCounts.begin() + static_cast<std::ptrdiff_t>(i),
                          static_cast<uint8_t>(std::min(MaxItemStack, count)));
}

void TQyrgPlayerItem::BuildItemList() {
    ItemListIDs.clear();
    ItemListCounts.clear();
    if (GamePartyInfo)
        for (int32_t e = 0; e < GamePartyInfo->EntryCount; ++e)
            AddToItemList(GamePartyInfo->ItemIDAt(e), GamePartyInfo->ItemCountAt(e));
    for (uint16_t id : Equipment) {
        const TQyrItemItem* item = FindDbItem(id);
        // A worn item that can be used as a skill is offered as one more piece. If the party also
        // carries 2 of it, the entry shows 3.
        if (item && item->UsableAsSkill != 0) AddToItemList(id, 1);
    }
}

int32_t TQyrgPlayerItem::ItemListID(int32_t position) const {
    if (position < 0 || position >= ItemListSize()) return 0;
    return ItemListIDs[static_cast<size_t>(position)];
}

int32_t TQyrgPlayerItem::ItemListCount(int32_t position) const {
    if (position < 0 || position >= ItemListSize()) return 0;
    return ItemListCounts[static_cast<size_t>(position)];
}

// ---- weapon properties ----

const TQyrItemItem* TQyrgPlayerItem::AttackingWeapon() const {
    // AttackingHand is 0 or 1 and indexes the equipment directly, the first two slots being the
    // hands. A shield or an empty hand yields no weapon, and the callers treat that as unarmed.
    if (AttackingHand != 0 && AttackingHand != 1) return nullptr;
    const int32_t id = Equipment[static_cast<size_t>(AttackingHand)];
    if (id == 0) return nullptr;
    const TQyrItemItem* item = DbItem->ItemByID(id);
    return item->IsWeapon() ? item : nullptr;
}

const TQyrItemItem* TQyrgPlayerItem::HandWeapon(int32_t slot) const {
    // The slot is not checked, so callers pass 0 or 1. A shield in the second hand counts as no
    // weapon here, which lets loops over both hands work for actors with and without two weapons.
    const int32_t id = Equipment[static_cast<size_t>(slot)];
    if (id == 0) return nullptr;
    const TQyrItemItem* item = DbItem->ItemByID(id);
    return item->IsWeapon() ? item : nullptr;
}

const TQyrItemItem* TQyrgPlayerItem::WornItem(int32_t slot) const {
    const int32_t id = Equipment[static_cast<size_t>(slot)];
    return id == 0 ? nullptr : DbItem->ItemByID(id);
}

bool TQyrgPlayerItem::AttackHasAttribute(int32_t attribute) const {
    // Looks at both hands, regardless of which one is striking. The function after it asks for the
    // attacking hand alone, as damage is worked out for each hand separately.
    for (int32_t hand = 0; hand < 2; ++hand) {
        const TQyrItemItem* weapon = HandWeapon(hand);
        if (weapon && weapon->GetAttributeFlag(attribute) != 0) return true;
    }
    return false;
}

bool TQyrgPlayerItem::ActiveHandHasAttribute(int32_t attribute) const {
    const TQyrItemItem* weapon = AttackingWeapon();
    return weapon && weapon->GetAttributeFlag(attribute) != 0;
}

int32_t TQyrgPlayerItem::AttackConditionChance(int32_t condition) const {
    int32_t best = 0;
    for (int32_t hand = 0; hand < 2; ++hand) {
        const TQyrItemItem* weapon = HandWeapon(hand);
        if (weapon && weapon->GetStateFlag(condition) != 0)
            best = std::max(best, std::max(0, weapon->ConditionChance));
    }
    return best;
}

int32_t TQyrgPlayerItem::WeaponInflictChance(int32_t condition) const {
    const TQyrItemItem* weapon = AttackingWeapon();
    if (!weapon || weapon->GetStateFlag(condition) == 0) return 0;
    return std::max(0, weapon->ConditionChance);
}

int32_t TQyrgPlayerItem::EquipmentConditionResist(int32_t condition) const {
    int32_t best = 0;
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot) {
        const TQyrItemItem* item = WornItem(slot);
        if (item && item->IsArmor() && item->ConditionEffect == 0 &&
            item->GetStateFlag(condition) != 0)
            best = std::max(best, std::max(0, item->ConditionChance));
    }
    return best;
}

double TQyrgPlayerItem::GetCriticalRate() const {
    const TQyrPlayerItem& actor = DbActor();
    // A denominator of 0 gives no critical hits of the actor's own.
    double rate = 0.0;
    if (actor.CriticalEnabled != 0 && actor.CriticalChance != 0)
        rate = 100.0 / actor.CriticalChance;
    const TQyrItemItem* weapon = AttackingWeapon();
    return rate + (weapon ? weapon->CriticalBonus : 0);
}

int32_t TQyrgPlayerItem::GetHitRate() const {
    const TQyrItemItem* weapon = AttackingWeapon();
    // A bare hand and a weapon whose rate is -1, meaning unset, both hit at 90.
    if (!weapon || weapon->HitRate == -1) return 90;
    return weapon->HitRate;
}

bool TQyrgPlayerItem::HasFirstStrike() const {
    for (int32_t hand = 0; hand < 2; ++hand) {
        const TQyrItemItem* weapon = HandWeapon(hand);
        if (weapon && weapon->FirstStrike != 0) return true;
    }
    return false;
}

bool TQyrgPlayerItem::AttacksAll() const {
    for (int32_t hand = 0; hand < 2; ++hand) {
        const TQyrItemItem* weapon = HandWeapon(hand);
        if (weapon && weapon->AttacksAll != 0) return true;
    }
    return false;
}

bool TQyrgPlayerItem::AttacksTwice() const {
    // Belongs to the striking hand, like IgnoresEvasion, so with two weapons each hand strikes as
    // often as its own weapon says. AttacksAll and HasFirstStrike, by contrast, are true if either
    // hand has the property.
    const TQyrItemItem* weapon = AttackingWeapon();
    return weapon && weapon->AttacksTwice != 0;
}

bool TQyrgPlayerItem::IgnoresEvasion() const {
    const TQyrItemItem* weapon = AttackingWeapon();
    return weapon && weapon->IgnoresEvasion != 0;
}

// Takes a pointer to the flag so that the four armour properties after it share one loop. One worn
// piece with the flag is enough, and weapons are left out.
bool TQyrgPlayerItem::ArmorHasFlag(uint8_t TQyrItemItem::*flag) const {
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot) {
        const TQyrItemItem* item = WornItem(slot);
        if (item && item->IsArmor() && item->*flag != 0) return true;
    }
    return false;
}

bool TQyrgPlayerItem::PreventsCritical() const {
    return ArmorHasFlag(&TQyrItemItem::PreventsCritical);
}

bool TQyrgPlayerItem::RaisesEvasion() const {
    return ArmorHasFlag(&TQyrItemItem::RaisesEvasion);
}

bool TQyrgPlayerItem::HalvesSPCost() const {
    return ArmorHasFlag(&TQyrItemItem::HalvesSPCost);
}

bool TQyrgPlayerItem::NoTerrainDamage() const {
    return ArmorHasFlag(&TQyrItemItem::NoTerrainDamage);
}

int32_t TQyrgPlayerItem::WeaponSPCost() const {
    const TQyrItemItem* weapon = AttackingWeapon();
    return weapon ? weapon->AttackSPCost : 0;
}

int32_t TQyrgPlayerItem::WeaponAnimation() const {
    if (Equipment[esWeapon] != 0) return DbItem->ItemByID(Equipment[esWeapon])->Animation;
    // The second hand is asked only for an actor with two weapons, since otherwise the slot holds
    // a shield. With both hands empty, the actor's unarmed animation is used.
    if (TwoWeapons != 0 && Equipment[esShield] != 0)
        return DbItem->ItemByID(Equipment[esShield])->Animation;
    return DbActor().UnarmedAnimation;
}

int32_t TQyrgPlayerItem::SecondWeaponAnimation() const {
    // Returns a value only when both hands are filled. If just the second hand holds a weapon,
    // WeaponAnimation already supplies it as the first strike, and ActionMachine must not start
    // another one.
    if (TwoWeapons != 0 && Equipment[esWeapon] != 0 && Equipment[esShield] != 0)
        return DbItem->ItemByID(Equipment[esShield])->Animation;
    return 0;
}

// The sum of a parameter's bonus over what strikes with this hand: the
// armour in slots 2..4, a shield in slot 0 or 1, and the attacking weapon.
int64_t TQyrgPlayerItem::HandBonus(int32_t parameter) const {
    int64_t sum = 0;
    for (int32_t slot = 0; slot < EquipSlotCount; ++slot) {
        const TQyrItemItem* item = WornItem(slot);
        if (item && (slot >= esArmor || item->IsArmor())) sum += ItemBonus(*item, parameter);
    }
    // Just the striking weapon is added. With swords of +10 and +7 and hand 0 attacking, the sum
    // contains 10, whereas EquipmentBonus would count 17 for both strikes.
    if (const TQyrItemItem* weapon = AttackingWeapon()) sum += ItemBonus(*weapon, parameter);
    return sum;
}

int32_t TQyrgPlayerItem::GetAttackWithWeapon() const {
    const int64_t a = int64_t{Curve(prAttack, Level)} + GetBattleModifier(prAttack) +
                      ParamModifiers[prAttack] + HandBonus(prAttack);
    // The halving and doubling apply to the whole sum, equipment included, and before the clamp.
    // The upper limit is 9999 rather than the 999 of the base value, so a doubled attack is not
    // cut off.
    return Clamp64(AttackConditionRule(*this, a), 1, 9999);
}

int32_t TQyrgPlayerItem::GetAgilityWithWeapon() const {
    const int64_t a = int64_t{Curve(prAgility, Level)} + GetBattleModifier(prAgility) +
                      ParamModifiers[prAgility] + HandBonus(prAgility);
    return Clamp64(a, 1, 999);
}

int32_t TQyrgPlayerItem::HandAttackDamage(const TQyrgUnitItem& target) const {
    // Attack 120 against defence 80 gives 60 - 20 = 40. A row bonus makes this 50, and a protected
    // actor as the target reduces it to 50 * 75 / 100 = 37. Each division drops the fraction, so
    // the order of these steps affects the result.
    int32_t d = std::max(0, GetAttackWithWeapon() / 2 - target.GetDefense() / 4);
    bool bonus = false;
    // Which row counts as the front depends on how the battle began. A back attack turns the party
    // around, so row 1 strikes harder there, and when surrounded each attacker gets the bonus.
    switch (BattleCondition) {
    case bcNormal:
    case bcInitiative:
        bonus = Row == 0;
        break;
    case bcBackAttack:
        bonus = Row == 1;
        break;
    case bcSurround:
        bonus = true;
        break;
    default:
        break;
    }
    if (bonus) d = d * 125 / 100;
    std::vector<int32_t> attributes;
    if (DbAttrib)
        for (const auto& row : DbAttrib->Items)
            if (ActiveHandHasAttribute(row->ID)) attributes.push_back(row->ID);
    d = ApplyAttributeRates(attributes, target, d);
    // Rows protect only actors, so damage to enemies skips this part. The cases mirror those of
    // the attacker's bonus above: the row away from the front takes three quarters, and in a
    // surrounded party that holds for each target.
    if (target.IsActor()) {
        bool reduced = false;
        switch (BattleCondition) {
        case bcNormal:
        case bcInitiative:
            reduced = target.Row == 1;
            break;
        case bcBackAttack:
            reduced = target.Row == 0;
            break;
        case bcSurround:
            reduced = true;
            break;
        default:
            break;
        }
        if (reduced) d = d * 75 / 100;
    }
    return d;
}

// ---- experience and levels ----

int32_t TQyrgPlayerItem::GetExpForLevel(int32_t level) const {
    // Level 1 costs nothing. Beyond it, with base 30, extra 30 and correction 0, level 2 needs 30
    // + 30 = 60, level 3 needs 60 + 90 = 150 and level 4 needs 90 + 180 = 270.
    if (level < 2) return 0;
    const TQyrHeroBaseItem& curve = Source();
    const double n = static_cast<double>(level) - 1.0;
    // The pass for k of the running sum k x extra over 1..level-1; its
    // value moves one way only, so the first and the last pass bound it.
    const auto pass = [&](double k) {
        const double sum = curve.ExpExtra * (k * (k + 1.0) / 2.0);
        return std::trunc(n * curve.ExpCorrection + (n * curve.ExpBase + sum));
    };
    const double first = pass(1.0);
    const double last = pass(n);
    // One more than the highest experience an actor can hold marks the level as out of reach. The
    // first pass is tested too, because with a negative extra value the sum falls as k grows and
    // its peak lies at the start.
    if (first > MaxExp || last > MaxExp) return MaxExp + 1;
    // The upper side was checked just before, so only a very negative result still has to be
    // bounded for the conversion to 32 bits.
    return static_cast<int32_t>(std::max(last, -2147483648.0));
}

int32_t TQyrgPlayerItem::GetMaxLevel() const {
    // Searches downward from the final level for the first one whose experience can still be held.
    // A steep curve can thus stop an actor before the final level in the record.
    for (int32_t level = std::clamp(DbActor().FinalLevel, 1, MaxLevel); level >= 1; --level)
        if (GetExpForLevel(level) <= MaxExp) return level;
    return 1;
}

void TQyrgPlayerItem::AddExp(int32_t amount, bool showMessages) {
    // The total is clamped before levels are counted, so experience past the limit is lost. A
    // negative amount lowers the total, but the level is not reduced here; RemoveExp does that.
    Exp = Clamp64(int64_t{Exp} + amount, 0, MaxExp);
    const int32_t oldLevel = Level;
    const int32_t maxLevel = GetMaxLevel();
    while (Level < maxLevel && Exp >= GetExpForLevel(Level + 1))
        ++Level;
    // A class change enters even when no level was gained. In that case the range for LearnRows is
    // empty and only the level-1 rows can be learned.
    if (Level > oldLevel || ClassChanged != 0) {
        if (showMessages)
            AddLine(GetName() + "  " + Term(vtLevel) + '\x01' + std::to_string(Level) + '\x01' +
                    Term(vtLevelUp));
        // ChangeClass drops the actor to level 1 and then raises it again, so a rise to 10 covers
        // rows 2 to 10 here. The third argument brings in the level-1 rows of the class, which
        // that range would miss.
        LearnRows(oldLevel + 1, Level, ClassOverride >= 1 && ClassChanged != 0, showMessages);
        if (showMessages) AddLine(std::string());
    }
    CapHPAndSP();
}

void TQyrgPlayerItem::LearnRows(int32_t fromLevel, int32_t toLevel, bool levelOne,
                                bool showMessages) {
    const TQyrHeroBaseItem& source = Source();
    const auto learn = [&](const TQyrLearningItem& row) {
        const bool inRange = row.Level >= fromLevel && row.Level <= toLevel;
        if (!inRange && !(levelOne && row.Level == 1)) return;
        LearnSkill(row.SkillID);
        if (showMessages) AddLine(DbSkill->ItemByID(row.SkillID)->Name + Term(vtSkillLearned));
    };
    // The skill rows are not part of the shared base record, so it has to be cast back to its real
    // type. The test must be the one Source uses, or the cast would name the wrong type.
    if (ClassOverride >= 1) {
        const auto& rows = static_cast<const TQyrJobItem&>(source).Skills;
        for (int32_t i = 0; i < rows.Count(); ++i)
            learn(*rows.ItemByIndex(i));
    } else {
        const auto& rows = static_cast<const TQyrPlayerItem&>(source).Skills;
        for (int32_t i = 0; i < rows.Count(); ++i)
            learn(*rows.ItemByIndex(i));
    }
}

void TQyrgPlayerItem::RemoveExp(int32_t amount) {
    Exp = Clamp64(int64_t{Exp} - amount, 0, MaxExp);
    // Lowers the level until the experience covers it, stopping at 1. Skills learned on the way up
    // are kept.
    while (Level > 1 && Exp < GetExpForLevel(Level))
        --Level;
    CapHPAndSP();
}

void TQyrgPlayerItem::LevelUp(int32_t n, bool showMessages) {
    // A level change is expressed as the experience missing to the target. With 170 points at
    // level 3 and a threshold of 270 for level 4, LevelUp(1) adds 100. A target past the top is
    // harmless, since AddExp stops at the level limit.
    const int32_t target = Clamp64(int64_t{Level} + n, -NoWrite, NoWrite);
    AddExp(SaturateToInt32(int64_t{GetExpForLevel(target)} - Exp), showMessages);
}

void TQyrgPlayerItem::LevelDown(int32_t n) {
    const int32_t target = Clamp64(int64_t{Level} - n, 1, MaxLevel);
    // Removes exactly enough to land on the threshold of the target level, so progress beyond that
    // threshold is lost as well.
    RemoveExp(SaturateToInt32(int64_t{Exp} - GetExpForLevel(target)));
}

// ---- skills ----

std::vector<int32_t> TQyrgPlayerItem::SkillList() const {
    std::vector<int32_t> skills;
    const int32_t n = Skills.StoredCount();
    skills.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        skills.push_back(Skills.GetAt(i, 0));
    return skills;
}

// Replaces the stored entries as they are given. Callers pass an ascending list without
// duplicates, the order LearnSkill depends on.
void TQyrgPlayerItem::SetSkillList(const std::vector<int32_t>& skills) {
    Skills.SetEntries(skills);
}

int32_t TQyrgPlayerItem::SkillByIndex(int32_t position) const {
    return Skills.GetAt(position, 0);
}

bool TQyrgPlayerItem::KnowsSkill(int32_t skillID) const {
    const std::vector<int32_t> skills = SkillList();
    return std::find(skills.begin(), skills.end(), skillID) != skills.end();
}

void TQyrgPlayerItem::LearnSkill(int32_t skillID) {
    std::vector<int32_t> skills = SkillList();
    if (std::find(skills.begin(), skills.end(), skillID) != skills.end()) return;
    // Inserts in front of the first larger ID, which keeps the list ascending. Learning a known
    // skill has already returned and leaves the list untouched.
    skills.insert(std::lower_bound(skills.begin(), skills.end(), skillID), skillID);
    SetSkillList(skills);
}

void TQyrgPlayerItem::ForgetSkill(int32_t skillID) {
    std::vector<int32_t> skills = SkillList();
    const auto at = std::find(skills.begin(), skills.end(), skillID);
    if (at == skills.end()) return;
    skills.erase(at);
    SetSkillList(skills);
}

// ---- class change ----

void TQyrgPlayerItem::ChangeClass(int32_t classID, int32_t levelRule, int32_t skillRule,
                                  int32_t paramRule, bool showMessages) {
    // The class record first, so a class that does not exist changes nothing.
    const TQyrJobItem* job = nullptr;
    if (classID >= 1) {
        Assert(DbJob != nullptr, "QGD_Player", __LINE__);
        job = DbJob->ItemByID(classID);
    }
    // The actor record is fetched before any change as well, so a missing one also fails while the
    // row is still intact.
    const TQyrPlayerItem& actor = DbActor();

    const int32_t oldClass = ClassOverride;
    const int32_t oldLevel = Level;
    // The old skills, HP and SP are saved because the steps below destroy them: skills are
    // cleared, and the passage through level 1 caps HP and SP at the small maximum of that level.
    ClassChangeCopy = SkillList();
    const int32_t oldHP = HP;
    const int32_t oldSP = SP;
    const auto values = [this] {
        return std::array<int32_t, 6>{GetMaxHP(),   GetMaxSP(),  GetAttack(),
                                      GetDefense(), GetSpirit(), GetAgility()};
    };
    // Measured with the old class, level and equipment. It has to stay ahead of the override
    // below, since each getter starts using the new curve as soon as ClassOverride changes.
    const std::array<int32_t, 6> before = values();

    ClassOverride = classID;
    // Compares the override values, not the effective classes, so moving from -1 to 0 counts as a
    // change. The flag also steers AddExp during the level change below and is cleared at the end.
    ClassChanged = classID != oldClass ? 1 : 0;

    // Class 0 copies the traits, battler set and commands of the actor's own record, and a class
    // from 1 up copies those of the class. A negative ID leaves the present values alone.
    if (classID >= 0) {
        const TQyrHeroBaseItem& from = job ? static_cast<const TQyrHeroBaseItem&>(*job)
                                           : static_cast<const TQyrHeroBaseItem&>(actor);
        TwoWeapons = from.TwoWeapons;
        LockEquipment = from.FixedEquipment;
        AutoBattle = from.AutoBattle;
        StrongGuard = from.StrongGuard;
        BattlerAnimationOverride = from.BattlerSet;
        for (int32_t i = 0; i < CommandCount; ++i)
            BattleCommands[static_cast<size_t>(i)] = from.GetBattleCommand(i);
        CustomBattleCommands = 1;
    }

    if (ClassChanged != 0) {
        for (int32_t slot = 0; slot < EquipSlotCount; ++slot)
            Unequip(slot);
        Skills.Clear();
    }

    // Goes down to level 1 and its experience of 0, whatever the level was. Experience earned on
    // the old curve has no meaning on the new one, so the level is rebuilt from the bottom.
    LevelDown(MaxLevel - 1);

    if (levelRule == 0) {
        // Climbs back to the old level on the new curve, learning rows along the way. Messages are
        // held back when the skill rule discards those skills again.
        LevelUp(oldLevel - 1, showMessages && skillRule > 0 && ClassChanged != 0);
    } else if (skillRule > 0 && ClassChanged != 0) {
        // The level-1 rows of the new class, or of the actor for no class.
        LearnRows(1, 1, false, showMessages);
    }

    if (skillRule == 0) {
        // The old list replaces everything learned during the climb. Rule 2 merges the old skills
        // into the new ones, and other positive rules keep only what the new source taught.
        SetSkillList(ClassChangeCopy);
    } else if (skillRule == 2) {
        for (int32_t skill : ClassChangeCopy)
            LearnSkill(skill);
    }

    const std::array<int32_t, 6> now = values();
    switch (paramRule) {
    // The difference goes into the modifier so that the total stays as it was: with attack 80
    // before, 50 now and a modifier of 5, the new modifier is 35 and attack is 80 again. The next
    // case aims for half: 40 - 50 + 5 = -5, which gives 40.
    case 0:
        for (size_t p = 0; p < 6; ++p)
            ParamModifiers[p] =
                Clamp64(int64_t{ParamModifiers[p]} + before[p] - now[p], -NoWrite, NoWrite);
        break;
    case 1:
        for (size_t p = 0; p < 6; ++p)
            ParamModifiers[p] =
                Clamp64(int64_t{ParamModifiers[p]} + before[p] / 2 - now[p], -NoWrite, NoWrite);
        break;
    case 2:
        ParamModifiers.fill(0);
        // The curve part of each parameter becomes its level-1 value (of
        // the class, or of the actor for no class).
        for (int32_t p = 0; p < 6; ++p)
            ParamModifiers[static_cast<size_t>(p)] = Curve(p, 1) - Curve(p, Level);
        break;
    case 3:
        ParamModifiers.fill(0);
        break;
    default:
        break;
    }

    // The HP saved at the start is restored within the new maximum, undoing the loss from the
    // passage through level 1. The lower bound of 1 applies to the living; the next step handles
    // the dead.
    HP = Clamp64(oldHP, 1, GetMaxHP());
    // A dead actor stays dead: HP is 0 exactly while the death condition is set.
    if (HasCondition(1)) HP = 0;
    SP = Clamp64(oldSP, 0, GetMaxSP());
    ClassChanged = 0;
    ClassChangeCopy.clear();
}

// ---- battle commands ----

int32_t TQyrgPlayerItem::GetBattleCommand(int32_t position) const {
    if (position < 0 || position > 5) return -1;
    // Until the list is customized the stored commands are ignored and the database record
    // answers. Positions outside 0 to 5 give -1, the same value that marks an unused entry.
    if (CustomBattleCommands != 0) return BattleCommands[static_cast<size_t>(position)];
    return DbActor().GetBattleCommand(position);
}

void TQyrgPlayerItem::SetBattleCommandRaw(int32_t position, int32_t commandID) {
    if (position < 0 || position > 5) return;
    BattleCommands[static_cast<size_t>(position)] = commandID;
}

void TQyrgPlayerItem::SetBattleCommand(int32_t commandID, bool add) {
    if (!DbBattle || commandID > DbBattle->Commands.Count()) return;
    // The first change copies the actor's record and switches to the custom list. Without the
    // copy, adding one command would hide the actor's other commands.
    if (CustomBattleCommands == 0) {
        BattleCommands = DbActor().BattleCommands;
        CustomBattleCommands = 1;
    }
    if (add) {
        // Uses the first entry below 1 and puts a 0 behind it to end the list: 1, 2, -1, -1, -1,
        // -1 plus command 5 becomes 1, 2, 5, 0, -1, -1. A command already found before that point
        // is not added twice, and a full list stays unchanged.
        for (size_t pos = 0; pos <= 5; ++pos) {
            if (BattleCommands[pos] == commandID) return;
            if (BattleCommands[pos] < 1) {
                BattleCommands[pos] = commandID;
                if (pos + 1 <= 5) BattleCommands[pos + 1] = 0;
                return;
            }
        }
        return;
    }
    if (commandID != 0) {
        for (size_t pos = 0; pos <= 5; ++pos) {
            if (BattleCommands[pos] != commandID) continue;
            // The entries behind the removed command move up one place and -1 fills the end: 1, 2,
            // 5, 0, -1, -1 without 2 becomes 1, 5, 0, -1, -1, -1. The loop stops at 4 because it
            // reads the following entry.
            for (size_t next = pos; next < 5; ++next)
                BattleCommands[next] = BattleCommands[next + 1];
            BattleCommands[5] = -1;
            return;
        }
        return;
    }
    // Removing command 0 means removing all commands. The 0 in the first position is then the
    // terminator of an empty list.
    for (size_t pos = 0; pos <= 5; ++pos)
        BattleCommands[pos] = -1;
    BattleCommands[0] = 0;
}

// ---- the walking party ----

namespace {

// A condition that hurts the walking party flashes the screen red.
void FlashStepDamage() {
    if (GameScreen) GameScreen->Flash(31, 10, 10, 20, 6, 0);
}

} // namespace

void TQyrgPlayerItem::ApplyStepConditionEffects() {
    if (!DbStatus) return;
    const int32_t steps = GamePartyInfo ? GamePartyInfo->StepCount : 0;
    // An interval of 0 or less switches the effect off and also keeps the remainder from dividing
    // by 0. With an interval of 4 the effect comes at steps 4, 8, 12 and so on.
    const auto due = [steps](int32_t interval) { return interval > 0 && steps % interval == 0; };
    for (const auto& row : DbStatus->Items) {
        const auto* status = static_cast<const TQyrStatusItem*>(row.get());
        if (!HasCondition(status->ID)) continue;
        // HP and SP have separate intervals, so one condition can act on either, on both or on
        // none at a given step. Negative amounts count as 0 and cannot turn damage into healing.
        if (due(status->FieldHPSteps)) {
            const int32_t amount = std::max(0, status->FieldHPPoints);
            if (status->HPEffect == 0) {
                DamageHP(amount, false);
                FlashStepDamage();
            } else if (status->HPEffect == 1) {
                RecoverHP(amount);
            }
        }
        if (due(status->FieldSPSteps)) {
            const int32_t amount = std::max(0, status->FieldSPPoints);
            if (status->SPEffect == 0) {
                LoseSP(amount);
                FlashStepDamage();
            } else if (status->SPEffect == 1) {
                RecoverSP(amount);
            }
        }
    }
}

// ---- the table ----

TQyrgPlayer::TQyrgPlayer() {
    Reset();
}

TQyrgPlayer::~TQyrgPlayer() = default;

void TQyrgPlayer::Reset() {
    // Without a database the row count is 0, so the table ends up empty. The database therefore
    // has to be loaded before this table is created or reset.
    const int32_t n = DbPlayer ? DbPlayer->Count() : 0;
    // A load may have added rows of actors the game no longer has: a reset
    // leaves exactly one row per database actor.
    std::erase_if(Items, [n](const std::unique_ptr<TCatalogItem>& row) {
        return row->ID < 1 || row->ID > n;
    });
    for (int32_t id = 1; id <= n; ++id)
        FindOrAddItem(id)->Clear();
}

void TQyrgPlayer::LoadFromStream(TStream& stream) {
    try {
        TCatalog::LoadFromStream(stream);
    } catch (...) {
        // The table keeps a row for every actor whatever the save held.
        Reset();
        throw;
    }
    const int32_t n = DbPlayer ? DbPlayer->Count() : 0;
    // Actors the save did not mention get a row with their starting values. Rows of actors the
    // database lacks are kept here and disappear with the next Reset.
    for (int32_t id = 1; id <= n; ++id)
        if (!FindItem(id)) FindOrAddItem(id);
}

TQyrgPlayerItem* TQyrgPlayer::ItemByIndex(int32_t index) const {
    // Out-of-range indexes and empty places end in the same exception, so callers get a usable row
    // or none at all. Use FindItem where a missing actor is an ordinary case.
    TQyrgPlayerItem* row = index >= 0 && index < Count() ? GetItem(index) : nullptr;
    if (!row) throw Exception(MissingHero);
    return row;
}

TQyrgPlayerItem* TQyrgPlayer::ItemByID(int32_t id) const {
    TQyrgPlayerItem* row = FindItem(id);
    if (!row) throw Exception(MissingHero);
    return row;
}

} // namespace kivo

// ---- actors in battle ----

namespace kivo {

namespace {

// Counts as 0 without a party, so the loops over members do not run and may use GamePartyInfo
// unchecked inside. EnemyCount does the same for the enemies.
int32_t PartySize() {
    return GamePartyInfo ? GamePartyInfo->MemberCount : 0;
}

int32_t EnemyCount() {
    return GameMonster ? GameMonster->Count() : 0;
}

// The living enemy at the lowest position, or none.
const TQyrgUnitItem* FirstLivingEnemy() {
    for (int32_t i = 0; i < EnemyCount(); ++i)
        if (GameMonster->GetItem(i)->IsAlive()) return GameMonster->GetItem(i);
    return nullptr;
}

double RandomPart() {
    return GetRandom().Random(100) / 100.0;
}

// The fixed or percent cost of a skill, without the halving.
int32_t PlainSkillCost(const TQyrSkillItem& skill, int32_t maxSP) {
    if (skill.SPCostPercent != 0)
        return SaturateToInt32(static_cast<int64_t>(maxSP) * skill.SPPercent / 100);
    return skill.SPCost;
}

} // namespace

int32_t TQyrgPlayerItem::GetFacing(int32_t condition, int32_t k) const {
    // Checks whether a present enemy stands on the given side; an enemy at the same X counts for
    // both sides. Result 0 means facing left and 1 facing right. A back attack looks for enemies
    // to the right, ordinary battles for enemies to the left.
    auto someEnemy = [this](bool rightOf) {
        for (int32_t i = 0; i < EnemyCount(); ++i) {
            const TQyrgMonsterItem& e = *GameMonster->GetItem(i);
            if (e.Present == 0) continue;
            if (rightOf ? e.X >= X : e.X <= X) return true;
        }
        return false;
    };
    switch (condition) {
    case bcBackAttack:
        return someEnemy(true) ? 1 : 0;
    case bcSurround:
    case bcPincer:
        // A party attacked from both sides alternates by position: members 0 and 2 face left, 1
        // and 3 face right.
        return k % 2;
    default:
        return someEnemy(false) ? 0 : 1;
    }
}

double TQyrgPlayerItem::RateSkillOn(int32_t skillID, const TQyrgUnitItem& target) const {
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    const int32_t maxSP = GetMaxSP();
    const double cost = maxSP > 0 ? static_cast<double>(PlainSkillCost(skill, maxSP)) / maxSP : 0.0;
    // Rates an attack by the share of the target's remaining HP it takes. Damage of 80 against 50
    // HP counts as 50, a ratio of 1, raised to 1.5 for a kill. A cost of 10 out of 40 SP takes off
    // 0.0625, leaving 1.4375, and the first living enemy makes that 2.65625.
    if (skill.Scope == 0 || skill.Scope == 1) {
        if (!target.IsAlive() || !skill.AffectsHP) return 0.0;
        const int32_t v = std::min(SkillDamage(skillID, target), target.HP);
        double r = static_cast<double>(v) / target.HP;
        // The exact comparison works because the damage was capped at the target's HP, and a
        // number divided by itself is exactly 1.
        if (r == 1.0) r = 1.5;
        if (maxSP > 0) r = std::max(0.0, r - cost * 0.25);
        if (&target == FirstLivingEnemy()) r = r * 1.5 + 0.5;
        return r;
    }
    if (target.HP > 0) {
        const int32_t maxHP = target.GetMaxHP();
        if (!skill.AffectsHP || maxHP <= 0) return 0.0;
        // Healing counts only as far as HP is missing: 60 points on a target lacking 30 of 200
        // rate 0.15. At full HP the rating is 0, so such a skill is not wasted.
        const int32_t v = std::min(SkillDamage(skillID, target), maxHP - target.HP);
        double r = static_cast<double>(v) / maxHP;
        if (maxSP > 0) r = std::max(0.0, r - cost * 0.125);
        return r;
    }
    // A dead target can only be helped by a skill that lists condition 1, death. Such a skill
    // rates above 1, ahead of healing, which cannot exceed a full share of 1: power 100 gives 1.1.
    return skill.GetStateFlag(1) != 0 ? skill.Power / 1000.0 + 1.0 : 0.0;
}

double TQyrgPlayerItem::RateSkill(int32_t skillID) const {
    if (!CanUseSkill(skillID)) return 0.0;
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    if (!skill.IsPlainKind()) return 0.0;
    double rating = 0.0;
    switch (skill.Scope) {
    case 0:
    case 1:
        for (int32_t i = 0; i < EnemyCount(); ++i) {
            const double r = RateSkillOn(skillID, *GameMonster->GetItem(i));
            // A skill for a single target is worth its best target, one for the whole side the sum
            // over that side. That makes group skills attractive when several targets benefit. The
            // party scopes below follow the same rule.
            rating = skill.Scope == 0 ? std::max(rating, r) : rating + r;
        }
        break;
    case 2:
        rating = RateSkillOn(skillID, *this);
        break;
    case 3:
    case 4:
        for (int32_t k = 0; k < PartySize(); ++k) {
            const double r = RateSkillOn(skillID, *GamePartyInfo->Member(k));
            rating = skill.Scope == 3 ? std::max(rating, r) : rating + r;
        }
        break;
    default:
        break;
    }
    // The random part varies the choice between similar skills. A rating of 0 is left alone, so
    // chance cannot select a skill that is unusable or has no effect.
    if (rating > 0.0) rating += RandomPart();
    return rating;
}

double TQyrgPlayerItem::RateAttackOn(const TQyrgUnitItem& target) const {
    if (!target.IsAlive()) return 0.0;
    const int32_t v = std::min(AttackDamage(target), target.HP);
    double r = static_cast<double>(v) / target.HP;
    if (r == 1.0) r = 1.5;
    if (&target == FirstLivingEnemy()) r = r * 1.5 + 0.5;
    // The factor 1.5 favours plain attacks over skills of equal effect, which save no SP. The
    // random part is drawn anew for each call, so rating the same enemy twice gives different
    // numbers.
    if (r > 0.0) r = RandomPart() + r * 1.5;
    return r;
}

double TQyrgPlayerItem::RateAttack() const {
    double best = 0.0;
    for (int32_t i = 0; i < EnemyCount(); ++i)
        best = std::max(best, RateAttackOn(*GameMonster->GetItem(i)));
    return best;
}

void TQyrgPlayerItem::ChooseAction() {
    Action.Reset();
    if (!CanAct()) return;
    // Berserk is tested before confusion and wins when both apply. Either one replaces the ratings
    // with a plain attack on a random position, in the party's own ranks when confused.
    if (IsBerserk()) {
        Action.Kind = akBasic;
        Action.BasicAction = baAttack;
        Action.TargetSide = tsOneEnemy;
        Action.TargetIndex = EnemyCount() > 0 ? GetRandom().Random(EnemyCount()) : 0;
        return;
    }
    if (IsConfused()) {
        Action.Kind = akBasic;
        Action.BasicAction = baAttack;
        Action.TargetSide = tsOneActor;
        Action.TargetIndex = PartySize() > 0 ? GetRandom().Random(PartySize()) : 0;
        return;
    }
    std::vector<double> ratings;
    double best = 0.0;
    for (int32_t i = 0; i < SkillCount(); ++i) {
        // The ratings are stored because they contain a random part and a second call would not
        // reproduce them. The search for the best one below can therefore compare for exact
        // equality.
        ratings.push_back(RateSkill(SkillByIndex(i)));
        best = std::max(best, ratings.back());
    }
    const double attack = RateAttack();
    // The first of equal ratings wins: index 0 when every rating is 0.
    auto bestOf = [](int32_t count, const std::function<double(int32_t)>& rate) {
        int32_t at = 0;
        double top = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            const double r = rate(i);
            if (r > top) {
                top = r;
                at = i;
            }
        }
        return at;
    };
    // A skill has to beat the attack strictly, so a tie, or no useful option at all, ends in a
    // plain attack.
    if (best > attack) {
        const int32_t at =
            static_cast<int32_t>(std::find(ratings.begin(), ratings.end(), best) - ratings.begin());
        const int32_t skillID = SkillByIndex(at);
        Action.Kind = akSkill;
        Action.SkillID = skillID;
        switch (DbSkill->ItemByID(skillID)->Scope) {
        case 0:
            Action.TargetSide = tsOneEnemy;
            Action.TargetIndex = bestOf(EnemyCount(), [&](int32_t i) {
                return RateSkillOn(skillID, *GameMonster->GetItem(i));
            });
            break;
        case 1:
            Action.TargetSide = tsAllEnemies;
            break;
        case 2: {
            Action.TargetSide = tsOneActor;
            // A skill on the user still needs a target index, so the actor looks up its own
            // position in the party.
            for (int32_t k = 0; k < PartySize(); ++k)
                if (GamePartyInfo->Member(k) == this) Action.TargetIndex = k;
            break;
        }
        case 3:
            Action.TargetSide = tsOneActor;
            Action.TargetIndex = bestOf(PartySize(), [&](int32_t k) {
                return RateSkillOn(skillID, *GamePartyInfo->Member(k));
            });
            break;
        case 4:
            Action.TargetSide = tsAllActors;
            break;
        default:
            break;
        }
        return;
    }
    Action.Kind = akBasic;
    Action.BasicAction = baAttack;
    if (AttacksAll()) {
        Action.TargetSide = tsAllEnemies;
        return;
    }
    Action.TargetSide = tsOneEnemy;
    Action.TargetIndex =
        bestOf(EnemyCount(), [&](int32_t i) { return RateAttackOn(*GameMonster->GetItem(i)); });
}

void TQyrgPlayerItem::PrepareBattle() {
    // These four values are reset by every call. The rest runs once, until SetupBattlers clears
    // Prepared again, so that repeated calls do not reload the sheets or undo a chosen row.
    QueueState = 0;
    // No code here assigns 18 to Pose, so StartPoseAnimation is certain to see a new pose the
    // first time and starts its animation from the beginning.
    LastPose = 18;
    PopupTimer = 0;
    PendingPose = 0;
    if (Prepared) return;
    ActsAutomatically = BattleAutoOption || AutoBattle != 0 ? 1 : 0;
    DesiredRow = Row;
    FlashLevel = 0.0;
    FlashFrames = 0;
    BuildBattlerSheets();
    Prepared = 1;
}

// ---- the party in battle ----

TQyrAnimationGraphic& TQyrgPlayer::AnimationGraphic() {
    if (!FAnimationGraphic) FAnimationGraphic = std::make_unique<TQyrAnimationGraphic>();
    return *FAnimationGraphic;
}

void TQyrgPlayer::PlaceHome(TQyrgPlayerItem& member, int32_t k, int32_t n) const {
    const int32_t a = member.Row == 0 ? 24 : 0;
    if (DbBattle && DbBattle->AutoPlacement != 0) {
        member.HomeX =
            TQyrBattle::GetPartyX(BattleCondition, BattleFormation, a, k, n, BattleTerrain);
        member.HomeY =
            TQyrBattle::GetPartyY(BattleCondition, BattleFormation, k, n, BattleTerrain) - 24;
        return;
    }
    const TQyrPlayerItem& actor = member.DbActor();
    const int32_t x = std::clamp(actor.BattleX, -FarOffPlace, FarOffPlace);
    // The offset of 24 sets the row 0 member apart. With a database X of 250, that member stands
    // at 226 and one in row 1 at 250. A back attack mirrors the screen of 320: 46 and 70.
    member.HomeX = BattleCondition == bcBackAttack ? 320 - (x + a) : x - a;
    member.HomeY = std::clamp(actor.BattleY, -FarOffPlace, FarOffPlace);
}

void TQyrgPlayer::SetupBattlers() {
    const int32_t n = PartySize();
    // If nobody in row 0 is able to fight, the whole party moves to row 0. This happens before the
    // second loop because PrepareBattle copies the row and PlaceHome derives the position from it.
    bool frontCanFight = false;
    for (int32_t k = 0; k < n; ++k) {
        const TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        if (m.Row == 0 && !m.IsIncapacitated()) frontCanFight = true;
    }
    if (!frontCanFight)
        for (int32_t k = 0; k < n; ++k)
            GamePartyInfo->Member(k)->Row = 0;
    for (int32_t k = 0; k < n; ++k) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        // Clearing the flag forces the full preparation, including fresh sheets, at the start of a
        // battle.
        m.Prepared = 0;
        m.PrepareBattle();
        PlaceHome(m, k, n);
        // DrawBody centres a cell of 48 on X, so 24 is the smallest X that keeps the left edge on
        // the screen.
        m.HomeX = std::max(m.HomeX, 24);
        m.X = m.HomeX;
        m.Y = m.HomeY;
        m.Facing = BattleCondition == bcSurround && k % 2 == 1 ? 1 : 0;
        // Members who cannot fight keep the gauge they have. For the others the opening decides: a
        // full gauge with the advantage, an empty one when caught out, half in an ordinary battle
        // unless someone strikes first.
        if (m.IsIncapacitated()) continue;
        switch (BattleCondition) {
        case bcInitiative:
        case bcSurround:
            m.TimeGauge = GaugeMax;
            break;
        case bcBackAttack:
        case bcPincer:
            m.TimeGauge = 0;
            break;
        default:
            m.TimeGauge = BattleFirstStrike || m.HasFirstStrike() ? GaugeMax : GaugeMax / 2;
            break;
        }
    }
}

void TQyrgPlayer::UpdateFacing() {
    for (int32_t k = 0; k < PartySize(); ++k) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        m.Facing = m.GetFacing(BattleCondition, k);
    }
}

void TQyrgPlayer::ResetPositions() {
    const int32_t n = PartySize();
    for (int32_t k = 0; k < n; ++k) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        // Just the last position is prepared here. For a member already prepared this resets a few
        // counters, while one without sheets gets them built before it is placed.
        if (k == n - 1) m.PrepareBattle();
        PlaceHome(m, k, n);
        m.X = m.HomeX;
        m.Y = m.HomeY;
        m.Facing = m.GetFacing(BattleCondition, k);
    }
}

// The target is a party position, -1 for all members or -2 for the screen as a whole. An ID of 0
// or less sets up an empty graphic, which UpdateBattle ends on its next pass because its length is
// 0.
void TQyrgPlayer::ShowAnimation(int32_t animationID, int32_t mirror, int32_t target) {
    AnimationID = animationID;
    AnimationTarget = target;
    AnimationCounter = 0;
    if (animationID > 0)
        AnimationGraphic().Setup(DbAnimation->ItemByID(animationID), mirror, target == -2);
    else
        AnimationGraphic().Setup(nullptr, 0, true);
    AnimationActive = 1;
}

void TQyrgPlayer::ClearAnimation() {
    AnimationGraphic().Setup(nullptr, 0, true);
    AnimationID = 0;
    AnimationTarget = 0;
    AnimationCounter = 0;
    AnimationActive = 0;
}

void TQyrgPlayer::UpdateBattle() {
    // Battlers move first, because an update can start an animation through StartHitAnimation. One
    // started on the party is then advanced in the same pass.
    for (int32_t k = 0; k < PartySize(); ++k)
        GamePartyInfo->Member(k)->UpdateBattler();
    if (!AnimationActive) return;
    ++AnimationCounter;
    TQyrAnimationGraphic& graphic = AnimationGraphic();
    const TQyrAnimationItem* animation = AnimationID > 0 ? graphic.Animation : nullptr;
    // The counter runs two steps per frame, so 10 frames end at 20. An animation for the whole
    // screen lasts as long as its timing entries, not its frame count.
    const int32_t span = !animation              ? 0
                         : AnimationTarget == -2 ? graphic.GetTimingSpan()
                                                 : animation->GetFrameCount();
    if (AnimationCounter >= 2 * span) {
        AnimationActive = 0;
        return;
    }
    const int32_t f = AnimationCounter / 2;
    const TQyrFlash screen = graphic.GetScreenFlash(f);
    if (GameScreen) GameScreen->Flash(screen.Red, screen.Green, screen.Blue, screen.Level, 0, 0);
    const TQyrFlash flash = graphic.GetTargetFlash(f);
    const int16_t shake = graphic.GetShake(f);
    for (int32_t k = 0; k < PartySize(); ++k) {
        // For -2 no position matches, so members get neither flash nor shake and only the screen
        // effects remain.
        if (AnimationTarget != -1 && AnimationTarget != k) continue;
        TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        m.StartFlash(flash.Red, flash.Green, flash.Blue, flash.Level, 0);
        if (shake == 1) m.StartShake(3, 4, 30);
    }
    if (shake == 2 && GameScreen) GameScreen->Shake(3, 4, 0, 30);
    // Each frame lasts two steps, and sounds play on the odd one, so they start once per frame:
    // step 1 is frame 0, step 3 is frame 1.
    if (AnimationCounter % 2 == 1) graphic.PlayFrameSounds(f);
}

void TQyrgPlayer::ResetTurnCounters() {
    for (int32_t k = 0; k < PartySize(); ++k)
        GamePartyInfo->Member(k)->TurnCounter = 0;
}

} // namespace kivo

// ---- actor battlers: sheets, poses and drawing ----

namespace kivo {

namespace {

// Each actor keeps two sets of this many pose sheets, the second one mirrored for facing right.
// DrawBody adds PoseCount to the row to reach the mirrored set.
constexpr int32_t PoseCount = 32;
constexpr int32_t CellSize = 48;
constexpr int32_t WeaponCellSize = 64;

// Puts the three cells of a sheet in reverse order, then flips the whole
// sheet, so that every cell is mirrored in place.
void MirrorCells(TNimbraSheet& sheet, int32_t cell) {
    for (int32_t y = 0; y < sheet.Height(); ++y) {
        uint8_t* row = sheet.ScanLine(y);
        // Swapping the outer cells turns A, B, C into C, B, A, and the flip of the whole sheet
        // then restores the order with each cell mirrored. The width test keeps the swap inside
        // narrower sheets.
        for (int32_t x = 0; x < cell && 2 * cell + x < sheet.Width(); ++x)
            std::swap(row[x], row[2 * cell + x]);
    }
    sheet.FlipHorizontal();
}

} // namespace

TNimbraSheet& TQyrgPlayerItem::PoseSheet(int32_t index) {
    // The sheets are created on first use, so actors who never fight cost no image memory. The
    // index runs from 0 to 63: the pose row, plus 32 for the mirrored copy.
    if (FPoseSheets.empty())
        for (int32_t i = 0; i < 2 * PoseCount; ++i) {
            FPoseSheets.push_back(std::make_unique<TNimbraSheet>());
            FPoseSheets.back()->SetSize(3 * CellSize, CellSize);
            FPoseSheets.back()->Transparent = 1;
        }
    return *FPoseSheets[static_cast<size_t>(index)];
}

TNimbraSheet& TQyrgPlayerItem::WeaponSheet(int32_t index) {
    // The index is made of three parts: 4 for the second hand, 2 for the missile instead of the
    // weapon, and 1 for the mirrored copy. The missile of the second hand facing right is
    // therefore 7.
    if (FWeaponSheets.empty())
        for (int32_t i = 0; i < 8; ++i) {
            FWeaponSheets.push_back(std::make_unique<TNimbraSheet>());
            FWeaponSheets.back()->SetSize(3 * WeaponCellSize, WeaponCellSize);
            FWeaponSheets.back()->Transparent = 1;
        }
    return *FWeaponSheets[static_cast<size_t>(index)];
}

TQyrAnimationGraphic& TQyrgPlayerItem::PoseAnimation() {
    if (!FPoseAnimation) FPoseAnimation = std::make_unique<TQyrAnimationGraphic>();
    return *FPoseAnimation;
}

const TQyrCBADataItem* TQyrgPlayerItem::WeaponSettings(int32_t hand) const {
    const TQyrItemItem* weapon = HandWeapon(hand);
    // How a weapon is shown is stored per actor, so the row is looked up by this actor's ID. An
    // empty hand, a shield or a weapon without such a row gives null, which callers must expect.
    return weapon ? weapon->WeaponAnimations.FindItem(ID) : nullptr;
}

void TQyrgPlayerItem::BuildBattlerSheets() {
    // Conditions come first, as the call also sets the pose the battler begins with.
    ReapplyEquipmentConditions();
    const TQyrAnimation2Item* set =
        DbAnimation2 ? DbAnimation2->FindItem(GetBattlerGraphic()) : nullptr;
    for (int32_t i = 0; i < PoseCount; ++i) {
        const TQyrBattleMyCharacterItem* row = set ? set->Poses.GetItem(i) : nullptr;
        for (int32_t copy = 0; copy < 2; ++copy) {
            TNimbraSheet& sheet = PoseSheet(copy * PoseCount + i);
            // The sheet is emptied even when there is nothing to load, so images of an earlier
            // battler set do not remain visible.
            sheet.Clear();
            if (row)
                sheet.LoadFromResourceFile(
                    row->SheetName, "BattleCharSet",
                    TPoint{0, SaturateToInt32(int64_t{row->SheetIndex} * CellSize)}, false);
        }
        MirrorCells(PoseSheet(PoseCount + i), CellSize);
    }
    for (int32_t hand = 0; hand < 2; ++hand) {
        for (int32_t i = 0; i < 4; ++i)
            WeaponSheet(4 * hand + i).Clear();
        const TQyrCBADataItem* settings = WeaponSettings(hand);
        if (!settings || !set) continue;
        auto load = [&](int32_t first, int32_t pose) {
            const TQyrCBAWeaponItem* row = set->WeaponPoses.GetItem(pose);
            if (!row) return;
            for (int32_t copy = 0; copy < 2; ++copy)
                WeaponSheet(first + copy)
                    .LoadFromResourceFile(
                        row->SheetName, "BattleWeapon",
                        TPoint{0, SaturateToInt32(int64_t{row->SheetIndex} * WeaponCellSize)},
                        false);
            // Both copies are loaded the same way and only the second is mirrored afterwards. The
            // plain copy thus always sits at an even index, as the drawing code expects.
            MirrorCells(WeaponSheet(first + 1), WeaponCellSize);
        };
        if (settings->WeaponPose >= 0) load(4 * hand, settings->WeaponPose);
        if (settings->Ranged) load(4 * hand + 2, settings->MissilePose);
    }
}

void TQyrgPlayerItem::SetConditionPose() {
    const int32_t worst = GetWorstCondition();
    // Condition 1 is death and gets its own pose, and other conditions share pose 9. Without a
    // condition, a battler in the middle of a strike or step back resumes that pose. Pose 15 is a
    // passing state that UpdateBattler resolves into the right resting pose.
    if (worst > 0)
        Pose = worst == 1 ? 7 : 9;
    else
        Pose = PendingPose == 1 || PendingPose == 2 || PendingPose == 13 ? PendingPose : 15;
}

// Translates the state number of a battler into the row of its battler set. The sheets for facing
// right are mirrored, which exchanges left and right hand, so the two strike rows are swapped to
// compensate.
int32_t TQyrgPlayerItem::PoseRow(int32_t pose) const {
    switch (pose) {
    case 1:
        return Facing == 1 ? 2 : 1;
    case 2:
        return Facing == 1 ? 1 : 2;
    case 3:
        return 1;
    case 4:
        return 8;
    case 5: {
        const TQyrSkillItem* skill = DbSkill ? DbSkill->FindItem(Action.SkillID) : nullptr;
        const TQyrCBADataItem* settings = skill ? skill->BattlerAnimations.FindItem(ID) : nullptr;
        // A skill may name its own pose for this actor, otherwise row 3 is used. In the same way,
        // the worst condition names the row for pose 9, with 6 as the fallback.
        return settings ? settings->Pose : 3;
    }
    case 6:
        return 11;
    case 7:
        return 4;
    case 8:
        return 5;
    case 9: {
        const TQyrStatusItem* c = DbStatus ? DbStatus->FindItem(GetWorstCondition()) : nullptr;
        return c ? c->BattlerPose : 6;
    }
    case 10:
        return 7;
    case 12:
        return 8;
    case 13:
    case 16:
        return 9;
    case 14:
        return 10;
    default:
        return 0;
    }
}

void TQyrgPlayerItem::StartPoseAnimation(int32_t animationID, int32_t facing) {
    // A new pose forgets the running animation, so the same ID starts over. Within one pose the
    // repeated calls from drawing and updating find the same ID and merely adjust the direction,
    // or the animation would be stuck on its first frame.
    if (Pose != LastPose) {
        LastPose = Pose;
        PoseAnimationID = -1;
    }
    TQyrAnimationGraphic& graphic = PoseAnimation();
    if (animationID == PoseAnimationID) {
        graphic.Mirror = facing ? 1 : 0;
        return;
    }
    PoseAnimationID = animationID;
    PoseAnimationCounter = 0;
    if (animationID == 0)
        graphic.Setup(nullptr, facing, true);
    else
        graphic.Setup(DbAnimation->ItemByID(animationID), facing, false);
}

bool TQyrgPlayerItem::PoseUsesAnimation() const {
    if (Pose == 1 || Pose == 2) {
        // While striking, the settings of the weapon decide before the battler set does: display 1
        // shows the animation, and other values except 0 also need a weapon pose. Only without
        // settings does the row of the set count.
        if (const TQyrCBADataItem* s = WeaponSettings(Pose == 1 ? 0 : 1))
            return s->WeaponDisplay != 0 && (s->WeaponDisplay == 1 || s->WeaponPose >= 0);
    }
    const TQyrAnimation2Item* set =
        DbAnimation2 ? DbAnimation2->FindItem(GetBattlerGraphic()) : nullptr;
    const TQyrBattleMyCharacterItem* row = set ? set->Poses.GetItem(PoseRow(Pose)) : nullptr;
    return row && row->PoseType != 0 && PoseAnimationID > 0;
}

// Has a side effect: when the answer is true the pose timer restarts, so the next pose begins at
// 0. A still pose holds until 60, which is 30 updates, and an animated one until its last frame;
// with 10 frames that is step 18.
bool TQyrgPlayerItem::PoseHoldDone() {
    bool done;
    if (PoseUsesAnimation()) {
        const TQyrAnimationItem* a = PoseAnimation().Animation;
        done = !a || PoseAnimationCounter >= 2 * a->GetFrameCount() - 2;
    } else {
        done = PoseFrameCounter >= 60;
    }
    if (done) PoseFrameCounter = 0;
    return done;
}

} // namespace kivo

namespace kivo {

void TQyrgPlayerItem::UpdateBattler() {
    if (Present == 0) return;
    // Flash and shake continue while a battle script is running; everything after the next test
    // waits for it to finish.
    UpdateFlashAndShake();
    if (GameBattleScripter && GameBattleScripter->IsRunning()) return;
    if (PopupTimer > 0) PopupTimer = std::max(0, PopupTimer - 4);
    PoseFrameCounter += 2;
    const bool victory = BattleSceneLink && BattleSceneLink->VictoryPhase();
    // Victory overrides all other poses except that of the dead. It also skips the pose switch and
    // the action machine below, so unfinished strikes are dropped.
    if (victory && GetWorstCondition() != 1) Pose = 14;
    if (!victory && DesiredRow != Row) {
        const bool forward =
            Facing == 0 || BattleCondition == bcBackAttack || BattleCondition == bcPincer;
        const int32_t toBack = DesiredRow > Row ? 24 : -24;
        X += forward ? toBack : -toBack;
        // The home position moves along with the row. Without this, the next step back would
        // return the battler to the old row.
        HomeX = X;
        Row = DesiredRow;
    }
    switch (victory ? -1 : Pose) {
    case 6:
        if (PoseHoldDone()) Pose = 15;
        break;
    case 8:
        if (PoseHoldDone())
            Pose = PendingPose == 1 || PendingPose == 2 || PendingPose == 5 || PendingPose == 13
                       ? PendingPose
                       : 15;
        break;
    case 9:
    case 10:
        if (QueueState == 2) QueueState = 0;
        break;
    case 11:
        Pose = 15;
        break;
    case 15:
    case 17:
        QueueState = 0;
        // The passing poses settle here: a condition comes first, then the guarding stance for a
        // chosen defence, and otherwise plain standing.
        if (GetWorstCondition() > 0)
            Pose = 9;
        else if (Action.Kind == akBasic && Action.BasicAction == baDefend)
            Pose = 10;
        else
            Pose = 0;
        break;
    case 16:
        if (BattleSceneLink && BattleSceneLink->Escaping()) X += Facing == 0 ? 6 : -6;
        break;
    default:
        break;
    }
    // Runs after the switch, so a pose that has just changed is acted on in the same update, and
    // before the cell is chosen, so the drawing matches the new pose.
    if (!victory) ActionMachine();
    const int32_t t = PoseFrameCounter;
    const TQyrAnimation2Item* set =
        DbAnimation2 ? DbAnimation2->FindItem(GetBattlerGraphic()) : nullptr;
    const int32_t speed = set && set->Speed > 0 ? set->Speed : 20;
    static constexpr int32_t Cycle[4] = {0, 1, 2, 1};
    static constexpr int32_t Hurt[4] = {0, 1, 2, 2};
    switch (Pose) {
    case 1:
    case 2:
        // Strikes play their three cells once at the speed of the set and stay on the last. Other
        // poses change cells every 20 counts, which is 10 updates, most of them swinging back and
        // forth through 0, 1, 2, 1.
        PoseCell = std::min(t / speed, 2);
        break;
    case 8:
        PoseCell = Hurt[(t / 20) % 4];
        break;
    case 10:
        PoseCell = std::min(t / 20, 2);
        break;
    default:
        PoseCell = Cycle[(t / 20) % 4];
        break;
    }
    if (PoseAnimationID > 0) {
        const TQyrAnimationItem* a = PoseAnimation().Animation;
        const int32_t end = a ? 2 * a->GetFrameCount() : 0;
        ++PoseAnimationCounter;
        if (PoseAnimationCounter >= end) {
            // These poses freeze on their last frame: with 10 frames the end is 20, and 19 / 2
            // gives frame 9. Other poses start over, so a resting animation loops.
            const bool holds = Pose == 1 || Pose == 2 || Pose == 5 || Pose == 7 || Pose == 10;
            PoseAnimationCounter = holds ? std::max(0, end - 1) : 0;
        }
    }
    if (Pose == 1 || Pose == 2) {
        const TQyrCBADataItem* w = WeaponSettings(Pose == 1 ? 0 : 1);
        // Strike animations are started during the update, as the weapon or the pose row may
        // supply them. Animations of other poses are started by DrawBattler.
        if (w && w->WeaponDisplay != 0 && (w->WeaponDisplay == 1 || w->WeaponPose >= 0)) {
            StartPoseAnimation(w->WeaponAnimation, Facing);
        } else {
            const TQyrBattleMyCharacterItem* row =
                set ? set->Poses.GetItem(PoseRow(Pose)) : nullptr;
            StartPoseAnimation(row ? row->PoseAnimation : 0, Facing);
        }
    }
    if (PoseUsesAnimation() && PoseAnimationCounter % 2 == 1)
        PoseAnimation().PlayFrameSounds(PoseAnimationCounter / 2);
}

void TQyrgPlayerItem::DrawBody(TNimbraBoard& board, int32_t x, int32_t y, int32_t cell,
                               int32_t row) {
    TNimbraSheet& sheet = PoseSheet((Facing == 1 ? PoseCount : 0) + row);
    sheet.ToneControl.SetFlash(FlashRed, FlashGreen, FlashBlue, RoundHalfEven(FlashLevel), true);
    if (GameScreen) GameScreen->ApplyScreenTone(sheet);
    const TRect src{cell * CellSize, 0, (cell + 1) * CellSize, CellSize};
    if (MovementStyle > 0 && Afterimages != 0) {
        static constexpr int32_t Opacity[3] = {192, 128, 64};
        // Drawn from the oldest to the newest, so the fainter images lie underneath and the
        // battler itself comes last. An image is skipped when either coordinate equals that of the
        // next newer position.
        for (int32_t i = 2; i >= 0; --i) {
            const std::array<int32_t, 2> newer =
                i == 0 ? std::array<int32_t, 2>{X, Y} : Trail[static_cast<size_t>(i - 1)];
            const std::array<int32_t, 2>& at = Trail[static_cast<size_t>(i)];
            if (at[0] == newer[0] || at[1] == newer[1]) continue;
            sheet.Opacity = Opacity[i];
            board.Draw(at[0] - 24, at[1] - 24, sheet, src);
        }
    }
    // The sheet keeps its opacity between calls, so it has to be made solid again after the
    // afterimages.
    sheet.Opacity = 255;
    board.Draw(x - 24, y - 24, sheet, src);
    // The trail moves on with each drawing call, so its spacing follows the number of drawings and
    // not the pose timer.
    Trail[2] = Trail[1];
    Trail[1] = Trail[0];
    Trail[0] = {X, Y};
}

void TQyrgPlayerItem::DrawWeapon(TNimbraBoard& board, int32_t x, int32_t y) {
    // The even index is the plain copy, the odd one the mirrored copy. The cell number is shared
    // with the body, so weapon and arm move in step.
    TNimbraSheet& sheet = WeaponSheet(4 * AttackingHand + (Facing == 1 ? 1 : 0));
    sheet.ToneControl.SetFlash(FlashRed, FlashGreen, FlashBlue, RoundHalfEven(FlashLevel), true);
    if (GameScreen) GameScreen->ApplyScreenTone(sheet);
    board.Draw(
        x - 32, y - 32, sheet,
        TRect{PoseCell * WeaponCellSize, 0, (PoseCell + 1) * WeaponCellSize, WeaponCellSize});
}

void TQyrgPlayerItem::DrawBattler(TNimbraBoard& board) {
    const int32_t x = (GameScreen ? GameScreen->ShakeX : 0) + X + ShakeOffsetX;
    const int32_t y = (GameScreen ? GameScreen->ShakeY : 0) + Y + ShakeOffsetY;
    const int32_t row = PoseRow(Pose);
    const TQyrAnimation2Item* set =
        DbAnimation2 ? DbAnimation2->FindItem(GetBattlerGraphic()) : nullptr;
    const TQyrBattleMyCharacterItem* poseRow = set ? set->Poses.GetItem(row) : nullptr;
    const bool strike = Pose == 1 || Pose == 2;
    const TQyrCBADataItem* w = strike ? WeaponSettings(Pose == 1 ? 0 : 1) : nullptr;
    // Settings that show neither an animation nor a weapon pose are treated as no weapon, which
    // leaves the branches below with displayable cases only.
    if (w && !(w->WeaponDisplay == 1 || w->WeaponPose >= 0)) w = nullptr;
    // The hand nearer to the viewer depends on the direction. Its weapon is drawn after the body
    // and covers it, while the other hand's weapon is drawn first and partly hidden.
    const bool inFront = (Pose == 2 && Facing == 0) || (Pose == 1 && Facing == 1);
    TQyrAnimationGraphic& graphic = PoseAnimation();
    auto drawAnimation = [&] { graphic.DrawFrame(board, x, y, PoseAnimationCounter / 2, false); };
    if (poseRow && poseRow->PoseType != 0) {
        if (strike) {
            if (w && w->WeaponDisplay != 0) {
                drawAnimation();
            } else if (w && inFront) {
                drawAnimation();
                DrawWeapon(board, x, y);
            } else if (w) {
                DrawWeapon(board, x, y);
                drawAnimation();
            } else {
                drawAnimation();
            }
        } else {
            // Starting the animation on each drawing is harmless because an unchanged ID in an
            // unchanged pose goes on running.
            StartPoseAnimation(poseRow->PoseAnimation, Facing);
            graphic.DrawFrameFlashed(board, x, y, PoseAnimationCounter / 2, FlashRed, FlashGreen,
                                     FlashBlue, FlashLevel, false);
        }
        DrawMissiles(board);
        return;
    }
    if (w && w->WeaponDisplay != 0) {
        drawAnimation();
    } else if (w && inFront) {
        DrawBody(board, x, y, PoseCell, row);
        DrawWeapon(board, x, y);
    } else if (w) {
        DrawWeapon(board, x, y);
        DrawBody(board, x, y, PoseCell, row);
    } else {
        DrawBody(board, x, y, PoseCell, row);
    }
    DrawMissiles(board);
}

void TQyrgPlayerItem::DrawMissiles(TNimbraBoard& board) {
    const int32_t t = PoseFrameCounter;
    // Up to count 1 the positions may still be those of the previous strike, and from FlightFrames
    // on the missile has arrived. A confused battler strikes its own side without a visible
    // flight.
    if (!Ranged || t <= 1 || t >= FlightFrames || (Pose != 1 && Pose != 2) || IsConfused()) return;
    const int32_t sx = GameScreen ? GameScreen->ShakeX : 0;
    const int32_t sy = GameScreen ? GameScreen->ShakeY : 0;
    if (MissileTargets == 2) {
        // The positions were sized by the last UpdateMissiles, so the loop also stops at the end
        // of that vector in case the number of enemies has changed since.
        for (int32_t i = 0; i < EnemyCount() && i < static_cast<int32_t>(MissileX.size()); ++i)
            if (GameMonster->GetItem(i)->IsAlive())
                DrawMissile(board, MissileX[static_cast<size_t>(i)] + sx,
                            MissileY[static_cast<size_t>(i)] + sy);
    } else if (!MissileX.empty()) {
        DrawMissile(board, MissileX[0] + sx, MissileY[0] + sy);
    }
}

void TQyrgPlayerItem::DrawAnimationOn(TNimbraBoard& board, TQyrAnimationGraphic& graphic,
                                      int32_t animationID, int32_t frame) {
    const TQyrAnimationItem& animation = *DbAnimation->ItemByID(animationID);
    // The anchor moves the animation by half a body cell: 0 puts it at the upper edge, 2 at the
    // lower edge and other values in the middle.
    const int32_t y = animation.Anchor == 0 ? Y - 24 : animation.Anchor == 2 ? Y + 24 : Y;
    graphic.DrawFrame(board, X, y, frame, animation.LargeCells != 0);
}

} // namespace kivo

namespace kivo {

TQyrBattleSceneLink* BattleSceneLink = nullptr;

namespace {

bool AnyBattleAnimation() {
    return (GamePlayer && GamePlayer->AnimationActive) ||
           (GameMonster && GameMonster->AnimationActive);
}

bool SideHasLiving(bool actors) {
    if (actors) {
        for (int32_t k = 0; k < PartySize(); ++k)
            if (GamePartyInfo->Member(k)->IsAlive()) return true;
        return false;
    }
    return GameMonster && GameMonster->AliveCount() > 0;
}

} // namespace

int32_t TQyrgPlayerItem::HandAnimation() const {
    const int32_t second = SecondWeaponAnimation();
    return AttackingHand == 1 && second > 0 ? second : WeaponAnimation();
}

bool TQyrgPlayerItem::SelectHand(int32_t hand) {
    // The weapon values are cleared first, so an unarmed hand does not inherit range or extra
    // strikes from the hand before it.
    AttackingHand = hand;
    Ranged = 0;
    ReturnFlight = 0;
    MissileTargets = 0;
    ExtraStrikes = 0;
    if (const TQyrItemItem* weapon = HandWeapon(hand)) {
        // Each hand decides again whether it strikes one enemy or all, so a second weapon can
        // narrow the target after the first widened it. Targets in the party, as with confusion,
        // are left alone.
        if (Action.TargetSide == tsOneEnemy || Action.TargetSide == tsAllEnemies)
            Action.TargetSide = weapon->AttacksAll ? tsAllEnemies : tsOneEnemy;
        const TQyrCBADataItem* s = weapon->WeaponAnimations.FindItem(ID);
        Ranged = s ? s->Ranged : 0;
        MissileSpeed = s ? s->MissileSpeed : 0;
        ExtraStrikes = s ? s->ExtraStrikes : 0;
        ReturnFlight = weapon->ReturnFlight;
        MissileTargets = weapon->MissileTargets;
        if (Ranged && !weapon->AttacksAll && (MissileTargets == 1 || MissileTargets == 2))
            MissileTargets = 0;
        // The pose timer advances by 2 per update, so these flights last 40, 60 or 20 updates. The
        // values are even because UpdateStrikes compares the timer with them for equality.
        FlightFrames = MissileSpeed == 1 ? 80 : MissileSpeed == 2 ? 120 : 40;
    }
    // For the first hand, false means that it is empty while the other slot is filled, so
    // StartFirstStrike begins with the second hand. With both hands empty the first one strikes
    // bare.
    if (hand == 0) return HandWeapon(0) != nullptr || Equipment[esShield] == 0;
    return HandWeapon(1) == nullptr;
}

void TQyrgPlayerItem::StartFirstStrike() {
    PoseFrameCounter = 0;
    PoseAnimationCounter = 0;
    StrikeStep = 0;
    StrikesDone = 0;
    // Skills have one pose for the whole action and use no hand, so the choice of weapon is
    // skipped.
    if (ActingKind == 1) {
        Pose = 5;
        return;
    }
    if (SelectHand(0)) {
        Pose = 1;
    } else {
        SelectHand(1);
        Pose = 2;
    }
    // A ranged weapon has to arrive first, and UpdateStrikes starts its hit animation when the
    // missile reaches the target.
    if (!Ranged) StartHitAnimation(WeaponAnimation());
}

void TQyrgPlayerItem::FinishAction(uint8_t pose) {
    Pose = pose;
    // StepBack covers the counts from 25 to 50, so the timer is set to the start of that range.
    // Its wave for the jump continues from the same point.
    if (MovementStyle >= 1 && MovementStyle <= 3) PoseFrameCounter = 25;
    if (BattleSceneLink) BattleSceneLink->RunBattleEvents(this, 2);
}

// Moves from home to the attack position in a straight line over 25 counts: from 226 to 126, count
// 10 gives 226 - 40 = 186. Style 2 adds a hop along half a sine wave, up to 16 high. The exact
// position is set on arrival, since the division rounds.
bool TQyrgPlayerItem::StepForward() {
    const int32_t t = PoseFrameCounter;
    if (t > 25) {
        X = StepX;
        Y = StepY;
        PoseFrameCounter = 0;
        PoseAnimationCounter = 0;
        return true;
    }
    if (t < 25) {
        const int32_t j =
            MovementStyle == 2 ? static_cast<int32_t>(std::trunc(16.0 * Sin256(t * 128 / 25))) : 0;
        X = HomeX + (StepX - HomeX) * t / 25;
        Y = HomeY + (StepY - HomeY) * t / 25 - j;
    }
    return false;
}

// The mirror image of StepForward, running from count 25 to 50 with the remaining share (50 - t) /
// 25. The sine is negative in this half, so adding it still lifts the battler off the ground.
bool TQyrgPlayerItem::StepBack() {
    const int32_t t = PoseFrameCounter;
    if (t > 50) {
        X = HomeX;
        Y = HomeY;
        PoseFrameCounter = 0;
        PoseAnimationCounter = 0;
        return true;
    }
    if (t > 25) {
        const int32_t j =
            MovementStyle == 2 ? static_cast<int32_t>(std::trunc(16.0 * Sin256(t * 128 / 25))) : 0;
        X = HomeX + (StepX - HomeX) * (50 - t) / 25;
        Y = HomeY + (StepY - HomeY) * (50 - t) / 25 + j;
    }
    return false;
}

// An attack runs through pose 12 (step forward), 1 and possibly 2 (the hands), 13 (step back) and
// then 15. A battler that acts in place goes from the strike straight to 15. Skills use 5 instead
// of the hands, and step back with 4 or 13 depending on the movement style.
void TQyrgPlayerItem::ActionMachine() {
    const bool inPlace = MovementStyle == 0;
    switch (Pose) {
    case 12:
        if (inPlace || StepForward()) StartFirstStrike();
        break;
    case 1:
        if (!UpdateStrikes()) break;
        // A positive second animation means both hands are filled, so the second one gets a full
        // round of strikes with fresh counters.
        if (SecondWeaponAnimation() > 0) {
            Pose = 2;
            PoseFrameCounter = 0;
            StrikeStep = 0;
            StrikesDone = 0;
            SelectHand(1);
            if (!Ranged) StartHitAnimation(SecondWeaponAnimation());
        } else {
            FinishAction(inPlace ? 15 : 13);
        }
        break;
    case 2:
        if (UpdateStrikes()) FinishAction(inPlace ? 15 : 13);
        break;
    case 5:
        if (UpdateStrikes()) FinishAction(inPlace ? 15 : MovementStyle == 3 ? 13 : 4);
        break;
    case 4:
    case 13:
        if (!inPlace && StepBack()) Pose = 15;
        break;
    default:
        break;
    }
}

// Returns true once this hand or skill is finished. Two counters drive it: StrikesDone rises when
// a strike takes effect, StrikeStep when its display is over, so the next strike waits for the
// first to be shown to the end.
bool TQyrgPlayerItem::UpdateStrikes() {
    const uint8_t side = Action.TargetSide;
    // Ends the action early when the chosen side has nobody left alive, so remaining strikes are
    // not played against the fallen.
    if ((side == tsOneActor && !SideHasLiving(true)) ||
        (side == tsOneEnemy && !SideHasLiving(false)))
        return true;
    int32_t d = 1;
    if (ChosenCommand == ComboCommand && ComboCommand > 0 && DbBattle) {
        const TQyrBattleCMDItem* command = DbBattle->Commands.FindItem(ComboCommand);
        // A combo multiplies the strikes, provided the chosen command is the combo command and of
        // one of the first three types.
        if (command && command->CommandType < 3) d = ComboHits;
    }
    const bool skill = ActingKind == 1;
    const int32_t t = PoseFrameCounter;
    bool ready;
    if (skill) {
        ready = StrikeStep < StrikeTotal - 1;
        StrikeTotal = SaturateToInt32(int64_t{ExtraStrikes} * d);
        if (t == 2 && BattleSceneLink) BattleSceneLink->StartSkillAnimation(*this);
    } else {
        ready = false;
        // All multipliers combine: one extra strike, a combo of 2 and a weapon that attacks twice
        // give (1 + 1) * 2 * 2 = 8 strikes.
        StrikeTotal = SaturateToInt32((int64_t{ExtraStrikes} + 1) * d * (AttacksTwice() ? 2 : 1));
    }
    bool e = true;
    if (Ranged) {
        if (MissileTargets == 3) {
            const bool actors = IsConfused();
            const int32_t count = actors ? PartySize() : EnemyCount();
            StrikeTotal = SaturateToInt32(int64_t{StrikeTotal} * count);
            if (count > 0) {
                // Missiles that visit the targets one by one take them in turn: with 3 enemies and
                // 2 strikes the steps 0 to 5 aim at 0, 1, 2, 0, 1, 2. The total was multiplied by
                // the count for this reason.
                const int32_t k = StrikeStep % count;
                const TQyrgUnitItem* target =
                    actors ? static_cast<const TQyrgUnitItem*>(GamePartyInfo->Member(k))
                           : GameMonster->GetItem(k);
                Action.TargetIndex = k;
                if (!target->IsAlive()) {
                    ++StrikeStep;
                    return StrikeStep >= StrikeTotal && t < 3;
                }
            }
        }
        if (StrikeStep >= StrikeTotal && t < 3) return true;
        if (IsConfused()) {
            ready = true;
        } else {
            e = UpdateMissiles();
            // The hit shows when the missile arrives, and for a weapon that returns, halfway
            // through its flight. The equality works because the timer starts at 0 and grows by 2,
            // and both values are even; an odd duration would never match.
            if (t == (ReturnFlight ? FlightFrames / 2 : FlightFrames))
                StartHitAnimation(HandAnimation());
        }
    }
    bool shown = t > 59;
    if (PoseUsesAnimation()) {
        const TQyrAnimationItem* a = PoseAnimation().Animation;
        shown = shown && (!a || PoseAnimationCounter >= 2 * a->GetFrameCount() - 2);
    }
    if (shown) ready = ready || (e && !(GameMonster && GameMonster->AnimationActive));
    // A strike takes effect once per step, after the pose has been held for 60 counts, the missile
    // has landed and no animation is running on either side.
    if (e && t > 59 && !AnyBattleAnimation() && StrikeStep >= StrikesDone) {
        if (!skill) {
            ++StrikesDone;
            ExecuteAttack();
            // The acting battler can be out of action after its own strike, and the remaining
            // strikes are then dropped.
            if (IsIncapacitated()) return true;
            if (BattleSceneLink) BattleSceneLink->RetargetIfDead(*this);
        } else if (!(BattleSceneLink && BattleSceneLink->StartReflectAnimation(*this))) {
            ++StrikesDone;
            PendingPose = 5;
            ApplySkillNow();
            if (IsIncapacitated()) return true;
            ready = false;
        }
    }
    // Holds the display until the strike has taken effect, so the step counter cannot overtake the
    // strikes.
    if (!ready || StrikeStep >= StrikesDone) return false;
    ++StrikeStep;
    PoseFrameCounter = 0;
    if (skill) {
        if (StrikeStep >= StrikeTotal) {
            PendingPose = 15;
            return true;
        }
        return false;
    }
    PoseAnimationCounter = 0;
    if (StrikeStep >= StrikeTotal) return true;
    if (!Ranged) StartHitAnimation(HandAnimation());
    return false;
}

void TQyrgPlayerItem::ExecuteAttack() {
    int32_t cost = WeaponSPCost();
    // Halving rounds up, so a cost of 5 becomes 3 and a cost of 1 stays 1. The cost is charged per
    // strike, whether it hits or not.
    if (HalvesSPCost()) cost = static_cast<int32_t>((int64_t{cost} + 1) / 2);
    LoseSP(cost);
    if (!BattleSceneLink) return;
    switch (Action.TargetSide) {
    case tsOneActor:
        if (TQyrgPlayerItem* m = GamePartyInfo->Member(Action.TargetIndex))
            BattleSceneLink->StrikeIfValid(*this, *m);
        break;
    case tsOneEnemy:
        if (Action.TargetIndex >= 0 && Action.TargetIndex < EnemyCount())
            BattleSceneLink->StrikeIfValid(*this, *GameMonster->GetItem(Action.TargetIndex));
        break;
    case tsAllActors:
        for (int32_t k = 0; k < PartySize(); ++k)
            BattleSceneLink->StrikeIfValid(*this, *GamePartyInfo->Member(k));
        break;
    case tsAllEnemies:
        for (int32_t i = 0; i < EnemyCount(); ++i)
            BattleSceneLink->StrikeIfValid(*this, *GameMonster->GetItem(i));
        break;
    default:
        break;
    }
}

void TQyrgPlayerItem::ApplySkillNow() {
    LoseSP(SkillSPCost(Action.SkillID));
    if (BattleSceneLink) BattleSceneLink->ApplySkillEffects(*this);
}

void TQyrgPlayerItem::StartHitAnimation(int32_t animationID) {
    if (animationID <= 0) return;
    // The side decides which table plays the animation: the party's for actors, the enemies' for
    // monsters. Any other side plays it over the whole screen, marked by -2.
    switch (Action.TargetSide) {
    case tsOneActor:
        GamePlayer->ShowAnimation(animationID, Facing, Action.TargetIndex);
        break;
    case tsAllActors:
        GamePlayer->ShowAnimation(animationID, Facing, -1);
        break;
    case tsOneEnemy:
        if (GameMonster) GameMonster->ShowAnimation(animationID, Facing, Action.TargetIndex);
        break;
    case tsAllEnemies:
        if (GameMonster) GameMonster->ShowAnimation(animationID, Facing, -1);
        break;
    default:
        GamePlayer->ShowAnimation(animationID, Facing, -2);
        break;
    }
}

void TQyrgPlayerItem::MoveMissile(int32_t i, int32_t targetX, int32_t targetY) {
    const int32_t t = PoseFrameCounter;
    // Keeps the divisions below valid if the duration is ever 0.
    const int32_t f = std::max(1, FlightFrames);
    if (!ReturnFlight) {
        // Covers the share t / f of the way in a straight line: from 200 to 80, count 20 of 40
        // gives 140. The product is formed in 64 bits because the distance is multiplied by the
        // timer.
        MissileX[static_cast<size_t>(i)] = Clamp64(X + (int64_t{targetX} - X) * t / f, INT32_MIN, INT32_MAX);
        MissileY[static_cast<size_t>(i)] = Clamp64(Y + (int64_t{targetY} - Y) * t / f, INT32_MIN, INT32_MAX);
        return;
    }
    // A returning missile flies a loop around the midpoint. From 200 to 80 at equal height, half
    // is 60 and the midpoint 140: the cosine starts it at 200, carries it to 80 halfway and back
    // to 200 at the end. The sine lifts it on the way out and lowers it on the way back.
    const double half = 0.5 * std::hypot(targetX - X, targetY - Y);
    const int32_t a = t * 255 / f;
    const int32_t midX = (X + targetX) / 2;
    const int32_t swing = static_cast<int32_t>(std::trunc(Cos256(a) * half));
    MissileX[static_cast<size_t>(i)] = targetX < X ? midX + swing : midX - swing;
    MissileY[static_cast<size_t>(i)] =
        (Y + targetY) / 2 - static_cast<int32_t>(std::trunc(half * Sin256(a) * 0.5));
}

bool TQyrgPlayerItem::UpdateMissiles() {
    if (PoseFrameCounter >= FlightFrames) return true;
    const int32_t n = EnemyCount();
    // One place per enemy and at least one, since the single-missile modes write to place 0. New
    // places start at the battler's own position.
    MissileX.resize(static_cast<size_t>(std::max(1, n)), X);
    MissileY.resize(static_cast<size_t>(std::max(1, n)), Y);
    if (n == 0) return false;
    switch (MissileTargets) {
    case 1: {
        int64_t sx = 0, sy = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TQyrgMonsterItem& e = *GameMonster->GetItem(i);
            if (e.Present == 0) continue;
            sx += e.X;
            sy += e.Y;
        }
        MoveMissile(0, static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n));
        break;
    }
    case 2:
        for (int32_t i = 0; i < n; ++i)
            MoveMissile(i, GameMonster->GetItem(i)->X, GameMonster->GetItem(i)->Y);
        break;
    default: {
        // The index is brought into range because the action may still carry one from before the
        // number of enemies changed or from a target on another side.
        const int32_t k = std::clamp(Action.TargetIndex, 0, n - 1);
        MoveMissile(0, GameMonster->GetItem(k)->X, GameMonster->GetItem(k)->Y);
        break;
    }
    }
    return false;
}

void TQyrgPlayerItem::DrawMissile(TNimbraBoard& board, int32_t x, int32_t y) {
    // Adds 2 to reach the missile sheets behind the weapon sheets of the same hand. Flash and
    // screen tone are applied as for the body, so a missile matches the battler it comes from.
    TNimbraSheet& sheet = WeaponSheet(4 * AttackingHand + 2 + (Facing == 1 ? 1 : 0));
    sheet.ToneControl.SetFlash(FlashRed, FlashGreen, FlashBlue, RoundHalfEven(FlashLevel), true);
    if (GameScreen) GameScreen->ApplyScreenTone(sheet);
    board.Draw(
        x - 32, y - 32, sheet,
        TRect{PoseCell * WeaponCellSize, 0, (PoseCell + 1) * WeaponCellSize, WeaponCellSize});
}

} // namespace kivo

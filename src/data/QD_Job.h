// Classes, and the definition that actors and classes share: parameter
// curves over levels 1..99, the experience curve, condition and attribute
// ranks, battle commands, flags and skills learned by level.
#pragma once

#include <array>
#include <cstdint>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"

namespace kivo {

// A skill learned at a level (no name chunk).
class TQyrLearningItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrLearningItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t Level = 1;
    int32_t SkillID = 1;
};

// What actors and classes have in common. The Skills table is the
// descendant's own (chunk 63).
class TQyrHeroBaseItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t Levels = 99;
    static constexpr int32_t Parameters = 6;
    static constexpr int32_t RankOutside = 2;

    explicit TQyrHeroBaseItem(int32_t id) : TCatalogItem(id) {}
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Trims both rank arrays, then writes.
    void SaveToStream(TStream& stream) override;

    // The value of parameter 0..5 (max HP, max SP, attack, defence, spirit,
    // agility) at level 1..99; 0 outside.
    int32_t GetParameter(int32_t parameter, int32_t level) const;
    // Stores under the same bounds; anything else is ignored.
    void SetParameter(int32_t parameter, int32_t level, int32_t value);
    // The rank of a 1-based condition or attribute ID; 2 outside the array.
    int32_t GetStateRank(int32_t id) const { return StateRanks.Get(id, RankOutside); }
    int32_t GetAttributeRank(int32_t id) const { return AttributeRanks.Get(id, RankOutside); }
    // Resize to n entries; new entries are 2.
    void SetStateRankCount(int32_t n) { StateRanks.SetCount(n, RankOutside); }
    void SetAttributeRankCount(int32_t n) { AttributeRanks.SetCount(n, RankOutside); }
    // The battle command of slot 0..5; -1 for any other slot.
    int32_t GetBattleCommand(int32_t slot) const;

    uint8_t TwoWeapons = 0;
    uint8_t FixedEquipment = 0;
    uint8_t AutoBattle = 0;
    uint8_t StrongGuard = 0;
    // Six curves of 99 levels, curve-major (parameter p at level L is entry
    // p * 99 + L - 1).
    std::array<uint16_t, Parameters * Levels> Curves{};
    int32_t ExpBase = 300;
    int32_t ExpExtra = 300;
    int32_t ExpCorrection = 0;
    int32_t BattlerSet = 1;
    // One rank byte per condition (chunks 71, 72) and attribute (73, 74).
    TCountedArray StateRanks{1};
    TCountedArray AttributeRanks{1};
    // Six battle-command slots (-1 none) and a seventh entry kept as stored.
    std::array<int32_t, 7> BattleCommands{};
};

class TQyrJobLearningItem : public TQyrLearningItem {
public:
    using TQyrLearningItem::TQyrLearningItem;
};
using TQyrJobLearning = TQyrNestedTable<TQyrJobLearningItem>;

// A class row; ID = class ID.
class TQyrJobItem : public TQyrHeroBaseItem {
public:
    explicit TQyrJobItem(int32_t id) : TQyrHeroBaseItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    std::string Setting2;
    TQyrJobLearning Skills;
};

class TQyrJob : public TQyrTable<TQyrJobItem> {
public:
    TQyrJob() : TQyrTable("Event script referenced a job class that does not exist.") {}
};

} // namespace kivo

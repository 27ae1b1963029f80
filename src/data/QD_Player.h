// Actors: the static definition of every hero.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/QD_Job.h"

namespace kivo {

class TQyrPlayerLearningItem : public TQyrLearningItem {
public:
    using TQyrLearningItem::TQyrLearningItem;
};
using TQyrPlayerLearning = TQyrNestedTable<TQyrPlayerLearningItem>;

// An actor row; ID = actor ID.
class TQyrPlayerItem : public TQyrHeroBaseItem {
public:
    explicit TQyrPlayerItem(int32_t id) : TQyrHeroBaseItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // The item ID of slot 0..4 (weapon, shield, armour, helmet, accessory);
    // 0 otherwise.
    int32_t GetInitialEquipment(int32_t slot) const;
    // Stores for slots 0..4 only.
    void SetInitialEquipment(int32_t slot, int32_t item);

    std::string Title;
    std::string CharsetName;
    int32_t CharsetIndex = 0;
    uint8_t CharsetTransparent = 0;
    int32_t InitialLevel = 1;
    int32_t FinalLevel = 99;
    uint8_t CriticalEnabled = 1;
    int32_t CriticalChance = 30; // one critical in this many attacks
    std::string FaceName;
    int32_t FaceIndex = 0;
    std::array<uint16_t, 5> InitialEquipment{};
    int32_t UnarmedAnimation = 1;
    int32_t ClassID = 0; // 0 for none
    int32_t Setting58 = 0;
    int32_t BattleX = 220;
    int32_t BattleY = 120;
    TQyrPlayerLearning Skills;
    int32_t Setting64 = 0;
    uint8_t Setting66 = 0;
    std::string Setting67;
};

class TQyrPlayer : public TQyrTable<TQyrPlayerItem> {
public:
    TQyrPlayer() : TQyrTable("Event script referenced a hero that does not exist.") {}
};

} // namespace kivo

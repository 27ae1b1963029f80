// Terrain (database chunk 16): what stepping on a tile kind does, which
// vehicles pass, the encounter rate, the battle background and the battle
// grid of the automatic layout.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"
#include "data/QD_Music.h"

namespace kivo {

class TQyrGroundItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrGroundItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t Damage = 0;            // HP lost per step (negative heals)
    int32_t EncounterRate = 100;   // percent of the map's encounter chance
    std::string Backdrop;          // battle background (folder "Backdrop")
    uint8_t Ship1Passable = 0;
    uint8_t Ship2Passable = 0;
    uint8_t AirshipPassable = 1;
    uint8_t AirshipLandable = 1;
    uint8_t BushDepth = 0;         // how deep a walking character sinks in
    TQyrSound StepSound;           // played on each step unless "(OFF)"
    uint8_t SoundOnDamageOnly = 0;
    int32_t BackgroundType = 0;    // 0 the Backdrop picture, 1 the panoramas
    std::string Panorama1;         // folder "Panorama"
    uint8_t Panorama1ScrollX = 0;
    uint8_t Panorama1ScrollY = 0;
    int32_t Panorama1SpeedX = 0;
    int32_t Panorama1SpeedY = 0;
    uint8_t UsePanorama2 = 0;
    std::string Panorama2;
    uint8_t Panorama2ScrollX = 0;
    uint8_t Panorama2ScrollY = 0;
    int32_t Panorama2SpeedX = 0;
    int32_t Panorama2SpeedY = 0;
    // Bits of the special battles an encounter may take: 1 initiative,
    // 2 back attack, 4 surround, 8 pincer; each with its chance in percent.
    int32_t SpecialBattles = 0;
    int32_t InitiativeChance = 15;
    int32_t BackAttackChance = 10;
    int32_t SurroundChance = 10;
    int32_t PincerChance = 5;
    int32_t Setting45 = 0;
    int32_t GridTop = 120;         // top line of the battle grid, pixels
    int32_t GridAngle = 392;       // slope, thousandths of a radian
    int32_t GridSlant = 16000;     // horizontal shift, thousandths of a pixel
};

class TQyrGround : public TQyrTable<TQyrGroundItem> {
public:
    TQyrGround() : TQyrTable("Event script referenced terrain that does not exist.") {}
};

} // namespace kivo

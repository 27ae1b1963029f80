// Battler animation sets (database chunk 32): for each actor graphic, 32
// battler poses and 32 weapon poses.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

// A battler pose: cells of a battler sheet, or a battle animation.
class TQyrBattleMyCharacterItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrBattleMyCharacterItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    std::string SheetName;     // battler sheet (folder "BattleCharSet")
    int32_t SheetIndex = 0;    // row of 48-pixel cells in the sheet
    int32_t PoseType = 0;      // 0 the sheet cells, else PoseAnimation is drawn
    int32_t PoseAnimation = 1;
};

class TQyrBattleMyCharacter : public TQyrTable<TQyrBattleMyCharacterItem> {
public:
    TQyrBattleMyCharacter()
        : TQyrTable("Event script referenced a battle pose that does not exist.") {
        ReusesRowsOnLoad = true;
    }
};

// A weapon pose: cells of a weapon sheet.
class TQyrCBAWeaponItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrCBAWeaponItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    std::string SheetName;     // weapon sheet (folder "BattleWeapon")
    int32_t SheetIndex = 0;    // row of 64-pixel cells in the sheet
};

class TQyrCBAWeapon : public TQyrTable<TQyrCBAWeaponItem> {
public:
    TQyrCBAWeapon()
        : TQyrTable("Event script referenced a weapon animation that does not exist.") {
        ReusesRowsOnLoad = true;
    }
};

// A battler animation set, referred to by actors and classes.
class TQyrAnimation2Item : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t PoseCount = 32;

    explicit TQyrAnimation2Item(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Name empty, Speed 20, 32 poses (the first twelve named) and 32 weapon
    // poses.
    void Clear() override;

    int32_t Speed = 20;
    TQyrBattleMyCharacter Poses;
    TQyrCBAWeapon WeaponPoses;
};

class TQyrAnimation2 : public TQyrTable<TQyrAnimation2Item> {
public:
    TQyrAnimation2()
        : TQyrTable("Event script referenced a battle animation that does not exist.") {}
};

} // namespace kivo

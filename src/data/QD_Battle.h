// Battle settings (database chunk 29): automatic placement, window layout,
// the battle commands, what a defeat does, and the automatic layout that
// places battlers on the screen.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

// A battle command.
class TQyrBattleCMDItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrBattleCMDItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // 0 attack, 1 skills, 2 a subset of skills, 3 defend, 4 item, 5 escape,
    // 6 a command for battle events.
    int32_t CommandType = 0;
};

class TQyrBattleCMD : public TQyrTable<TQyrBattleCMDItem> {
public:
    TQyrBattleCMD() : TQyrTable("Event script referenced a battle command that does not exist.") {}
};

class TQyrBattle : public TCatalogBaseItem {
public:
    TQyrBattle() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // Automatic layout. c is the battle condition (0 normal, 1 initiative,
    // 2 back attack, 3 surround, 4 pincer), f the battle's formation value
    // (0..2), t the terrain ID (0 or less, or an ID without a terrain row:
    // none), h half the battler's width, i the 0-based position among n
    // members (or visible enemies). Positions past the built-in tables read
    // their entries as 0.
    static int32_t GetPartyX(int32_t c, int32_t f, int32_t h, int32_t i, int32_t n, int32_t t);
    static int32_t GetPartyY(int32_t c, int32_t f, int32_t i, int32_t n, int32_t t);
    static int32_t GetEnemyX(int32_t c, int32_t f, int32_t h, int32_t i, int32_t n, int32_t t);
    static int32_t GetEnemyY(int32_t c, int32_t f, int32_t i, int32_t n, int32_t t);
    // 1 when the enemy at position i faces the other way.
    static int32_t GetEnemyFacing(int32_t c, int32_t i);

    int32_t AutoPlacement = 0;     // 1 places battlers by the automatic layout
    int32_t Setting6 = 0;
    int32_t BattleLayout = 0;      // window arrangement of the battle scene
    uint8_t Setting9 = 1;
    TQyrBattleCMD Commands;
    // 0 a lost random battle ends the game; otherwise the defeat is survived.
    // Stored under chunks 4 and 15; the later of the two in a stream wins.
    int32_t DefeatHandler = 0;
    int32_t DefeatCommonEvent = 1; // started after a survived defeat
    int32_t WindowSize = 0;        // not 0: the compact battle windows
    uint8_t TransparentWindows = 0;
    uint8_t DefeatTeleport = 0;    // a survived defeat moves the party
    int32_t DefeatMap = 1;
    int32_t DefeatX = 0;
    int32_t DefeatY = 0;
    int32_t DefeatDirection = 0;
};

} // namespace kivo

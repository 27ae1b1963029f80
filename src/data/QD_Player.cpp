/*
 * Binds an actor row's fields to numbered chunks, supplies reset values and gives bounds-checked
 * access to the starting equipment. Codes not listed here pass to the hero base class, and Clear
 * likewise begins with the base reset. The numeric defaults in DefineChunk repeat those in Clear
 * and must stay in step.
 */
#include "data/QD_Player.h"

#include <bit>

namespace kivo {

// Chunk 51 is bound to the array's raw memory with no byte swapping here: item 258 is the bytes 2,
// 1 and would be 1, 2 on a big-endian machine.
static_assert(std::endian::native == std::endian::little,
              "equipment is stored as little-endian 16-bit words");

void TQyrPlayerItem::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Title, true); break;
    case 3: data.DefineString(&CharsetName, true); break;
    case 4: data.DefineInteger(&CharsetIndex, 0); break;
    case 5: data.DefineBoolean(&CharsetTransparent, 0); break;
    case 7: data.DefineInteger(&InitialLevel, 1); break;
    case 8: data.DefineInteger(&FinalLevel, 99); break;
    case 9: data.DefineBoolean(&CriticalEnabled, 1); break;
    case 10: data.DefineInteger(&CriticalChance, 30); break;
    case 15: data.DefineString(&FaceName, true); break;
    case 16: data.DefineInteger(&FaceIndex, 0); break;
    // Five 16-bit words make a 10-byte block, in slot order. No default is passed, so the zeros
    // come from Clear.
    case 51:
        data.Define(ckBlock, InitialEquipment.data(),
                    static_cast<int32_t>(sizeof(InitialEquipment)));
        break;
    case 56: data.DefineInteger(&UnarmedAnimation, 1); break;
    case 57: data.DefineInteger(&ClassID, 0); break;
    case 58: data.DefineInteger(&Setting58, 0); break;
    case 59: data.DefineInteger(&BattleX, 220); break;
    case 60: data.DefineInteger(&BattleY, 120); break;
    case 63: data.Define(&Skills); break;
    case 64: data.DefineInteger(&Setting64, 0); break;
    case 66: data.DefineBoolean(&Setting66, 0); break;
    case 67: data.DefineString(&Setting67, true); break;
    default: TQyrHeroBaseItem::DefineChunk(code, data, reading); break;
    }
}

void TQyrPlayerItem::Clear() {
    TQyrHeroBaseItem::Clear();
    Title.clear();
    CharsetName.clear();
    CharsetIndex = 0;
    CharsetTransparent = 0;
    InitialLevel = 1;
    FinalLevel = 99;
    CriticalEnabled = 1;
    CriticalChance = 30;
    FaceName.clear();
    FaceIndex = 0;
    InitialEquipment.fill(0);
    UnarmedAnimation = 1;
    ClassID = 0;
    Setting58 = 0;
    BattleX = 220;
    BattleY = 120;
    Skills.Clear();
    Setting64 = 0;
    Setting66 = 0;
    Setting67.clear();
}

int32_t TQyrPlayerItem::GetInitialEquipment(int32_t slot) const {
    if (slot < 0 || slot > 4) return 0;
    return InitialEquipment[static_cast<size_t>(slot)];
}

void TQyrPlayerItem::SetInitialEquipment(int32_t slot, int32_t item) {
    if (slot < 0 || slot > 4) return;
    // Only the low 16 bits are kept, so IDs must lie in 0..65535: 65537 would be stored as 1.
    InitialEquipment[static_cast<size_t>(slot)] = static_cast<uint16_t>(item);
}

} // namespace kivo

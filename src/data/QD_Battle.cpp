/*
 * Computes where battlers stand under the automatic layout, and describes and resets the battle
 * settings and their commands. The X and Y functions are static and share no state beyond the
 * terrain table: they take a grid from GridOf and turn a battler's place in its group into a
 * fraction from a line table. For X that fraction scales the grid's slant, for Y the sine of its
 * angle. The battle condition then picks the side of the 320-pixel width, or the line table.
 */
#include "data/QD_Battle.h"

#include <cmath>

#include "data/DataBaseObj.h"
#include "data/QD_Ground.h"

namespace kivo {

namespace {

// Line positions by group size n (row n - 1) and position i.
constexpr double kLineA[8][8] = {
    {0.5},
    {0, 1},
    {0, 0.5, 1},
    {0, 0.33, 0.66, 1},
    {0, 0.25, 0.5, 0.75, 1},
    {0, 0, 0.5, 0.5, 1, 1},
    {0, 0.25, 0.33, 0.5, 0.66, 0.75, 1},
    {0, 0, 0.33, 0.33, 0.66, 0.66, 1, 1},
};
// Spreads neighbouring positions apart instead of running down the line: with three enemies the
// third stands at 0.5, between the first two.
constexpr double kLineB[8][8] = {
    {0.5},
    {0, 1},
    {0, 1, 0.5},
    {0, 0.75, 0.25, 1},
    {0, 0.5, 1, 0.25, 0.75},
    {0, 0.4, 0.8, 0.2, 0.6, 1},
    {0, 0.33, 0.66, 1, 0.25, 0.5, 1},
    {0, 0.28, 0.56, 0.84, 0.14, 0.42, 0.7, 0.98},
};
constexpr double kLineC[8][8] = {
    {0.5},
    {0.5, 0.5},
    {0, 0.5, 1},
    {0, 0, 1, 1},
    {0, 0.33, 0.5, 0.66, 1},
    {0, 0, 0.5, 0.5, 1, 1},
    {0, 0.25, 0.33, 0.5, 0.66, 0.75, 1},
    {0, 0, 0.33, 0.33, 0.66, 0.66, 1, 1},
};
// Enemy column offsets.
constexpr int32_t kEnemyOffset[8][8] = {
    {0},
    {24, 0},
    {48, 48, 0},
    {48, 48, 0, 0},
    {56, 56, 56, 8, 8},
    {56, 56, 56, 8, 8, 0},
    {64, 64, 64, 64, 16, 16, 16},
    {64, 64, 64, 64, 16, 16, 16, 16},
};
// Surround column and pincer side by position.
constexpr int32_t kSurroundColumn[8] = {-1, 1, -1, 1, -1, 1, -1, 1};
constexpr int32_t kPincerSide[8] = {1, -1, 1, -1, 1, -1, 1, -1};

constexpr int32_t kSurround = 3;
constexpr int32_t kPincer = 4;
constexpr int32_t kBackAttack = 2;

bool InTable(int32_t i, int32_t n) { return n >= 1 && n <= 8 && i >= 0 && i < n; }

// The row is n - 1, so n must be checked before the lookup. A ninth member, or n = 0, gets 0
// rather than a read past the table.
template <class T>
T Entry(const T (&table)[8][8], int32_t i, int32_t n) {
    return InTable(i, n) ? table[n - 1][i] : T{};
}

int32_t Side(const int32_t (&table)[8], int32_t i) { return i >= 0 && i < 8 ? table[i] : 0; }

struct TGrid {
    double Slant; // pixels
    int32_t Top;
    double Angle; // radians
};

// A terrain row takes precedence over the formation value. Its slant and angle are stored in
// thousandths, so a GridAngle of 392 becomes 0.392 radians, while GridTop is used as it is.
TGrid GridOf(int32_t f, int32_t t) {
    const TQyrGroundItem* ground = (t > 0 && DbGround) ? DbGround->FindItem(t) : nullptr;
    if (ground) return {ground->GridSlant / 1000.0, ground->GridTop, ground->GridAngle / 1000.0};
    if (f == 2) return {24.0, 132, 0.196};
    return {16.0, 112, 0.392};
}

int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

// Horizontal shift of position i along the grid.
int32_t Shift(const TGrid& grid, int32_t i, int32_t n) {
    return Trunc(grid.Slant * (1.0 - Entry(kLineA, i, n)));
}

int32_t LineY(const TGrid& grid, double line) {
    return grid.Top + Trunc(std::sin(grid.Angle) * 120.0 * line);
}

} // namespace

void TQyrBattleCMDItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, false); break;
    case 2: data.DefineInteger(&CommandType, 0); break;
    default: break;
    }
}

void TQyrBattleCMDItem::Clear() {
    Name.clear();
    CommandType = 0;
}

void TQyrBattle::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 2: data.DefineInteger(&AutoPlacement, 0); break;
    case 4: data.DefineInteger(&DefeatHandler, 0); break;
    case 6: data.DefineInteger(&Setting6, 0); break;
    case 7: data.DefineInteger(&BattleLayout, 0); break;
    case 9: data.DefineBoolean(&Setting9, 1); break;
    case 10: data.Define(&Commands); break;
    case 15: data.DefineInteger(&DefeatHandler, 0); break;
    case 16: data.DefineInteger(&DefeatCommonEvent, 1); break;
    case 20: data.DefineInteger(&WindowSize, 0); break;
    case 24: data.DefineBoolean(&TransparentWindows, 0); break;
    case 25: data.DefineBoolean(&DefeatTeleport, 0); break;
    case 26: data.DefineInteger(&DefeatMap, 1); break;
    case 27: data.DefineInteger(&DefeatX, 0); break;
    case 28: data.DefineInteger(&DefeatY, 0); break;
    case 29: data.DefineInteger(&DefeatDirection, 0); break;
    default: break;
    }
}

void TQyrBattle::Clear() {
    AutoPlacement = 0;
    Setting6 = 0;
    BattleLayout = 0;
    Setting9 = 1;
    // A reset leaves one command row, not an empty list.
    Commands.SetItemCount(1);
    DefeatHandler = 0;
    DefeatCommonEvent = 1;
    WindowSize = 0;
    TransparentWindows = 0;
    DefeatTeleport = 0;
    DefeatMap = 1;
    DefeatX = 0;
    DefeatY = 0;
    DefeatDirection = 0;
}

// The half width h keeps the sprite's edge, not its centre, at the margin. For a lone member with
// h = 24 and the default grid, v is 8: normally 320 - (8 + 24 + 24) = 264, in a back attack 8 + 48
// - 24 = 32.
int32_t TQyrBattle::GetPartyX(int32_t c, int32_t f, int32_t h, int32_t i, int32_t n, int32_t t) {
    const int32_t v = Shift(GridOf(f, t), i, n);
    switch (c) {
    case kBackAttack: return v + 48 - h;
    // Odd positions stand on the left and even ones on the right. A position past the side table
    // reads 0 and so falls to the right.
    case kSurround: return Side(kPincerSide, i) < 0 ? v + 24 + h : 320 - (v + 24 + h);
    case kPincer: return 172 - h;
    default: return 320 - (v + 24 + h);
    }
}

int32_t TQyrBattle::GetPartyY(int32_t c, int32_t f, int32_t i, int32_t n, int32_t t) {
    return LineY(GridOf(f, t), c == kSurround ? Entry(kLineC, i, n) : Entry(kLineA, i, n));
}

int32_t TQyrBattle::GetEnemyX(int32_t c, int32_t f, int32_t h, int32_t i, int32_t n, int32_t t) {
    const int32_t v = Shift(GridOf(f, t), i, n);
    switch (c) {
    // Mirrors the default case across the screen: the first of two enemies with h = 24 on the
    // default grid stands at 16 + 24 + 24 = 64, and here at 256.
    case kBackAttack: return 320 - (v + Entry(kEnemyOffset, i, n) + h);
    case kSurround: return Side(kSurroundColumn, i) * 16 + 160;
    case kPincer: return Side(kPincerSide, i) < 0 ? v + 16 + h : 320 - (v + 16 + h);
    default: return v + Entry(kEnemyOffset, i, n) + h;
    }
}

int32_t TQyrBattle::GetEnemyY(int32_t c, int32_t f, int32_t i, int32_t n, int32_t t) {
    return LineY(GridOf(f, t), c == kPincer ? Entry(kLineC, i, n) : Entry(kLineB, i, n));
}

int32_t TQyrBattle::GetEnemyFacing(int32_t c, int32_t i) {
    if (c >= 1 && c <= 3) return 1;
    // Must agree with kPincerSide: even positions, which GetEnemyX places on the right, return 1,
    // and odd ones on the left return 0.
    if (c == kPincer) return i % 2 == 0 ? 1 : 0;
    return 0;
}

} // namespace kivo

/*
 * Moves, animates and draws the characters of a map and runs their move routes. A step or jump
 * puts X and Y on the target tile at once and sets Remaining to 256; Step then counts it down
 * frame by frame while ScreenX and ScreenY work back from the target to the place shown. Update
 * does one frame's work and runs at most once until UpdatedThisFrame is cleared. RunMoveRoute
 * feeds route commands to RunCommand until one starts a movement or a wait. Changes of tile go
 * through PlaceAt, which keeps the map's tile index in step.
 */
#include "game/QGD_Character.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/DataBaseObj.h"
#include "data/LoopAxis.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Ground.h"
#include "data/QD_Map.h"
#include "data/QD_Music.h"
#include "game/QGD_Event.h"
#include "game/QGD_EventTiles.h"
#include "game/QGD_Map.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/GR_ChipSet.h"
#include "media/HelperUtils.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

// Rows of six values are filled up with two zeros, which CharTimingValue does not reach because it
// stops at index 6 for every row but ctMoveWait.
const std::array<std::array<int32_t, 8>, 6> CharTiming{{
    {256, 128, 64, 32, 16, 8, 4, 0},
    {12, 10, 8, 6, 5, 4, 0, 0},
    {16, 12, 10, 8, 7, 6, 0, 0},
    {24, 16, 12, 8, 6, 4, 0, 0},
    {4, 8, 16, 32, 64, 128, 0, 0},
    {8, 12, 16, 24, 32, 64, 0, 0},
}};

int32_t CharTimingValue(TQyrCharTimingRow row, int32_t index) {
    const int32_t last = row == ctMoveWait ? 8 : 6;
    // The index counts from 1 and is clamped, so 0 reads the first value of the row and 9 the last
    // usable one.
    return CharTiming[row][static_cast<size_t>(std::clamp(index, 1, last) - 1)];
}

int32_t DirectionDX(int32_t direction) {
    switch (direction) {
    case drRight:
    case drUpRight:
    case drDownRight:
        return 1;
    case drLeft:
    case drDownLeft:
    case drUpLeft:
        return -1;
    default:
        return 0;
    }
}

int32_t DirectionDY(int32_t direction) {
    switch (direction) {
    case drDown:
    case drDownRight:
    case drDownLeft:
        return 1;
    case drUp:
    case drUpRight:
    case drUpLeft:
        return -1;
    default:
        return 0;
    }
}

namespace {

// The turns on the spot: the four faces, then the turns and the faces
// toward the hero, at random or away from him.
bool IsTurnCode(int32_t code) {
    return code >= mvFaceUp && code <= mvFaceAwayFromHero;
}

// The passage bits a bit number asks for: one edge, or any edge for 4.
int32_t PassMask(int32_t bit) {
    return bit >= 0 && bit <= 3 ? (1 << bit) : 0x0F;
}

bool MovesRight(int32_t d) {
    return d == drRight || d == drUpRight || d == drDownRight;
}
bool MovesLeft(int32_t d) {
    return d == drLeft || d == drDownLeft || d == drUpLeft;
}
bool MovesDown(int32_t d) {
    return d == drDown || d == drDownRight || d == drDownLeft;
}
bool MovesUp(int32_t d) {
    return d == drUp || d == drUpRight || d == drUpLeft;
}

// A screen place in pixels; one far off the screen (a tile beyond any map)
// is kept within 2^30 pixels of it, where no step that follows overflows.
int32_t ScreenPlace(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

} // namespace

TQyrgCharacter::TQyrgCharacter(int32_t id) : TCatalogItem(id) {
    // The route must exist before Clear runs, because Clear empties it through the pointer.
    ForcedRoute = std::make_unique<TQyrMoveRoute>();
    Clear();
}

TQyrgCharacter::~TQyrgCharacter() {
    // The index hands out pointers to the characters filed in it, so a character has to leave it
    // before it is gone.
    if (FTileIndex) FTileIndex->Unfile(*this);
}

void TQyrgCharacter::PlaceAt(int32_t x, int32_t y) {
    X = x;
    Y = y;
    // BlockedOnTile finds events through this index. Setting X and Y without refiling would leave
    // the character blocking its old tile's lookup and missing from the new one.
    if (FTileIndex) FTileIndex->Refile(*this);
}

void TQyrgCharacter::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // The values passed with the boolean, integer and flash fields equal the ones Clear sets,
    // apart from the four fields passed Always. Keep the two methods in step when a field is added
    // or its starting value changes.
    constexpr int32_t Always = 2147483647;
    switch (code) {
    case 1:
        data.DefineBoolean(&Active, 1);
        break;
    case 11:
        data.DefineInteger(&MapID, Always);
        break;
    case 12:
        data.DefineInteger(&X, Always);
        break;
    case 13:
        data.DefineInteger(&Y, Always);
        break;
    case 21:
        data.Define(ckBlock, &MoveDir, 1);
        break;
    case 22:
        data.Define(ckBlock, &Facing, 1);
        break;
    case 23:
        data.DefineInteger(&Pattern, 1);
        break;
    case 24:
        data.DefineInteger(&Transparency, 0);
        break;
    case 31:
        data.DefineInteger(&Remaining, 0);
        break;
    case 32:
        data.DefineInteger(&Frequency, 2);
        break;
    case 33:
        data.Define(ckBlock, &Layer, 1);
        break;
    case 34:
        data.DefineBoolean(&NoOverlap, 0);
        break;
    case 35:
        data.Define(ckBlock, &AnimType, 1);
        break;
    case 36:
        data.DefineBoolean(&FacingLocked, 0);
        break;
    case 37:
        data.DefineInteger(&Speed, Always);
        break;
    case 41:
        data.Define(ForcedRoute.get());
        break;
    case 42:
        data.DefineBoolean(&ForcedActive, 0);
        break;
    case 43:
        data.DefineInteger(&ForcedIndex, 0);
        break;
    case 44:
        data.DefineBoolean(&ForcedDone, 0);
        break;
    case 46:
        data.DefineBoolean(&Hidden, 0);
        break;
    case 47:
        data.DefineBoolean(&RouteThrough, 0);
        break;
    case 48:
        data.DefineBoolean(&AnimStopped, 0);
        break;
    case 51:
        data.DefineBoolean(&Through, 0);
        break;
    case 52:
        data.DefineInteger(&StopCount, 0);
        break;
    case 53:
        data.DefineInteger(&AnimCount, 0);
        break;
    case 54:
        data.DefineInteger(&MoveWait, 0);
        break;
    case 61:
        data.DefineBoolean(&Jumping, 0);
        break;
    case 62:
        data.DefineInteger(&JumpFromX, 0);
        break;
    case 63:
        data.DefineInteger(&JumpFromY, 0);
        break;
    case 71:
        data.DefineBoolean(&Started, 0);
        break;
    case 72:
        data.DefineBoolean(&Flying, 0);
        break;
    case 73:
        data.DefineString(&GraphicName, true);
        break;
    case 74:
        data.DefineInteger(&GraphicIndex, 0);
        break;
    case 75:
        data.DefineBoolean(&UpdatedThisFrame, 0);
        break;
    case 81:
        data.DefineInteger(&FlashRed, 100);
        break;
    case 82:
        data.DefineInteger(&FlashGreen, 100);
        break;
    case 83:
        data.DefineInteger(&FlashBlue, 100);
        break;
    case 84:
        data.DefineDouble(&FlashLevel, 0.0);
        break;
    case 85:
        data.DefineInteger(&FlashFrames, 0);
        break;
    default:
        break;
    }
}

void TQyrgCharacter::Clear() {
    Active = 1;
    MapID = 0;
    PlaceAt(0, 0);
    MoveDir = drDown;
    Facing = drDown;
    Pattern = 1;
    Transparency = 0;
    Remaining = 0;
    Frequency = 2;
    Layer = clSame;
    NoOverlap = 0;
    AnimType = caNormal;
    FacingLocked = 0;
    Speed = 3;
    ForcedRoute->Clear();
    ForcedActive = 0;
    ForcedIndex = 0;
    ForcedDone = 0;
    Hidden = 0;
    RouteThrough = 0;
    AnimStopped = 0;
    Through = 0;
    StopCount = 0;
    AnimCount = 0;
    MoveWait = 0;
    Jumping = 0;
    JumpFromX = 0;
    JumpFromY = 0;
    Started = 0;
    Flying = 0;
    GraphicName.clear();
    GraphicIndex = 0;
    UpdatedThisFrame = 0;
    FlashRed = 100;
    FlashGreen = 100;
    FlashBlue = 100;
    FlashLevel = 0.0;
    FlashFrames = 0;
}

void TQyrgCharacter::LoadFromStream(TStream& stream) {
    // What the record wrote in place is brought into range, and the
    // character filed at the tile it wrote, also when the record breaks off.
    const auto settle = [this] {
        // Later code counts on these ranges: Speed picks one of six timing values, Pattern is one
        // of four, and Remaining spans at most one whole step of 256 units.
        Frequency = std::clamp(Frequency, 1, 8);
        Speed = std::clamp(Speed, 1, 6);
        MoveDir = std::min<uint8_t>(MoveDir, drUpLeft);
        Facing = std::min<uint8_t>(Facing, drLeft);
        Layer = std::min<uint8_t>(Layer, clAbove);
        AnimType = std::min<uint8_t>(AnimType, caSpin);
        Pattern = std::clamp(Pattern, 0, 3);
        Transparency = std::clamp(Transparency, 0, 7);
        Remaining = std::clamp(Remaining, 0, 256);
        ForcedIndex = std::max(ForcedIndex, 0);
        // DefineChunk writes X and Y directly, so the tile index learns the loaded place only
        // here.
        PlaceAt(X, Y);
        // The frequency a forced route gives back is not in the record: the
        // route keeps the one it runs with.
        SavedFrequency = Frequency;
    };
    ReadSettled([&] { TCatalogItem::LoadFromStream(stream); }, settle);
}

// ---- questions ----

bool TQyrgCharacter::IsOnScreen() const {
    const int32_t x = ScreenX(), y = ScreenY();
    // The bounds are a 320 by 240 picture widened by 32 pixels on each side, so a character partly
    // over the edge still counts.
    return x >= -32 && x <= 352 && y >= -32 && y <= 272;
}

bool TQyrgCharacter::CollidesWith(const TQyrgCharacter& other, bool flag) const {
    if (!Active || !other.Active || Flying || other.Flying || Through || other.Through)
        return false;
    // Between two characters with positive IDs, NoOverlap on either one makes them collide
    // whatever their layers are. Otherwise the layers decide, and flag lets a character on another
    // layer also collide with one on clSame.
    if (ID > 0 && other.ID > 0 && (NoOverlap || other.NoOverlap)) return true;
    return Layer == other.Layer || (flag && other.Layer == clSame);
}

int32_t TQyrgCharacter::PassBit(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // A difference of more than one tile is taken as a step over the edge of a looping map. With
    // width 20, going from x 19 to 0 gives -19 + 20 = 1, a step to the right. The result is 0 for
    // down, 1 left, 2 right, 3 up, and 4 for a diagonal or no movement.
    int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const int32_t w = GameMap ? GameMap->GetWidth() : 0, h = GameMap ? GameMap->GetHeight() : 0;
    if (dx < -1)
        dx += w;
    else if (dx > 1)
        dx -= w;
    if (dy < -1)
        dy += h;
    else if (dy > 1)
        dy -= h;
    if (dx != 0 && dy != 0) return 4;
    if (dy > 0) return 0;
    if (dy < 0) return 3;
    if (dx > 0) return 2;
    if (dx < 0) return 1;
    return 4;
}

bool TQyrgCharacter::CanMove(int32_t fx, int32_t fy, int32_t tx, int32_t ty) {
    // The target must be a valid position even for a character that passes through everything;
    // Through skips only the tile and character checks after this one.
    if (!GameMap->IsValidPosition(tx, ty)) return false;
    if (Through) return true;
    // JumpSource in place of fx marks a jump, which has no source tile to leave, so fy is not used
    // then.
    const bool jump = fx == JumpSource;
    bool flag = false;
    if (!jump) {
        fx = GameMap->WrapX(fx);
        fy = GameMap->WrapY(fy);
        const int32_t bit = PassBit(fx, fy, tx, ty);
        // A character below the others that is drawn from an upper chip gets flag when the chip
        // has none of the passage bits asked for. It then collides with characters on clSame as
        // well. GraphicIndex counts chips from 0, hence the offset to the tile ID.
        if (Layer == clBelow && GraphicName.empty() && GameMap->ChipSet)
            flag = !(GameMap->ChipSet->GetUpperPassByTile(
                         SaturateToInt32(int64_t{GraphicIndex} + 10000)) &
                     PassMask(bit));
        if (!GameMap->IsPassable(fx, fy, bit, ID)) return false;
    }
    // Characters are compared by their wrapped tile, so the target is wrapped before the search;
    // the validity check above saw it unwrapped.
    tx = GameMap->WrapX(tx);
    ty = GameMap->WrapY(ty);
    if (BlockedOnTile(tx, ty, flag)) return false;
    // A jump leaves no tile, so the target is entered from no direction.
    const int32_t back = jump ? 4 : PassBit(tx, ty, fx, fy);
    return GameMap->IsPassable(tx, ty, back, ID);
}

bool TQyrgCharacter::BlockedOnTile(int32_t tx, int32_t ty, bool flag) {
    // The events come first in the list; each one's update may move any of
    // them, so the next is looked up afresh: the one on the tile that
    // follows in list order.
    const TEventTileIndex& tiles = GameMap->EventTiles();
    bool first = true;
    int32_t after = 0;
    while (TQyrgCharacter* c = tiles.NextAt(tx, ty, first, after)) {
        first = false;
        after = c->ID;
        if (c == this) continue;
        // The other character takes its turn first, so one about to leave the tile does not block
        // it. Its place has to be tested again afterwards. The chain of updates ends because
        // Update does nothing for a character already updated this frame.
        c->Update();
        if (c->X == tx && c->Y == ty && CollidesWith(*c, flag)) return true;
    }
    // The characters after the events in the list are found by a plain scan, with the same update
    // and second test.
    for (int32_t i = GameMap->GetEventCount(); i < GameMap->GetCharacterCount(); ++i) {
        TQyrgCharacter* c = GameMap->GetCharacter(i);
        if (!c || c == this || c->X != tx || c->Y != ty) continue;
        c->Update();
        if (c->X == tx && c->Y == ty && CollidesWith(*c, flag)) return true;
    }
    return false;
}

int32_t TQyrgCharacter::ScreenX() const {
    const int32_t scroll = GameMap->ScrollX / 16;
    const int32_t r = Remaining;
    int32_t x;
    if (r > 0 && Jumping) {
        // The place is weighted between start and target in 256ths of a tile, and dividing by 16
        // gives pixels. A jump from tile 5 to tile 8 with 64 left gives (192 * 8 + 64 * 5) / 16 =
        // 116, or 7.25 tiles. The 8 added moves to the middle of the tile.
        x = static_cast<int32_t>(((int64_t{256} - r) * X + int64_t{r} * JumpFromX) / 16) - scroll +
            8;
    } else {
        x = ScreenPlace(int64_t{X} * 16 - scroll + 8);
        // X is already the target, so a walking character is drawn short of it by what remains.
        // Both roundings go toward the left: with 100 left, a move right is drawn 7 pixels before
        // the target and a move left 6 pixels to its right.
        if (r > 0 && MovesRight(MoveDir)) x -= (r + 15) / 16;
        if (r > 0 && MovesLeft(MoveDir)) x += r / 16;
    }
    if (GameMap->IsLoopHorizontal()) {
        const int32_t w = GameMap->GetWidth() * 16;
        // The range reaches half a tile beyond either edge of the map, unlike the vertical one in
        // ScreenY, which is exactly one map height.
        x = static_cast<int32_t>(BringInto(x, -8, w + 7, w));
    }
    return x;
}

int32_t TQyrgCharacter::ScreenY() const {
    const int32_t scroll = GameMap->ScrollY / 16;
    const int32_t r = Remaining;
    int32_t y;
    if (r > 0 && Jumping) {
        y = static_cast<int32_t>(((int64_t{256} - r) * Y + int64_t{r} * JumpFromY) / 16) - scroll +
            16;
    } else {
        // The 16 added puts the result at the lower edge of the tile, so Draw subtracts 16 to get
        // the top of a chip.
        y = ScreenPlace(int64_t{Y} * 16 - scroll + 16);
        if (r > 0 && MovesDown(MoveDir)) y -= (r + 15) / 16;
        if (r > 0 && MovesUp(MoveDir)) y += r / 16;
    }
    if (GameMap->IsLoopVertical()) {
        const int32_t h = GameMap->GetHeight() * 16;
        y = static_cast<int32_t>(BringInto(y, 0, h - 1, h));
    }
    return y;
}

int32_t TQyrgCharacter::JumpHeight() const {
    if (!Jumping) return 0;
    const int32_t a = std::abs(Remaining - 128);
    // The height is a parabola over the jump: 0 pixels at 256 left, 16 at 128, 12 at 64 and 0
    // again at the end.
    return 16 - a * a / 1024;
}

int32_t TQyrgCharacter::TerrainID() const {
    if (!GameMap->ChipSet) return 0;
    return GameMap->ChipSet->GetTerrainByTile(GameMap->GetLowerChip(X, Y));
}

int32_t TQyrgCharacter::BushDepth() const {
    // Bush depth applies only to characters on the ground at clSame; a terrain without a record
    // gives 0.
    if (Jumping || Flying || Layer != clSame || !DbGround) return 0;
    const TQyrGroundItem* ground = DbGround->FindItem(TerrainID());
    return ground ? ground->BushDepth : 0;
}

bool TQyrgCharacter::IsAt(const TQyrgCharacter& other) const {
    // X and Y already name the target during a step, so both characters must also have come to
    // rest.
    return X == other.X && Y == other.Y && Remaining <= 0 && other.Remaining <= 0;
}

// ---- directions ----

void TQyrgCharacter::UpdateFacing() {
    if (FacingLocked) return;
    switch (MoveDir) {
    case drUp:
    case drRight:
    case drDown:
    case drLeft:
        Facing = MoveDir;
        break;
    // A diagonal keeps a facing that is one of its two parts and otherwise reverses it. Moving up
    // and right, a character facing up or right stays so, one facing down turns up, and one facing
    // left turns right.
    case drUpRight:
        if (Facing == drDown)
            Facing = drUp;
        else if (Facing == drLeft)
            Facing = drRight;
        break;
    case drDownRight:
        if (Facing == drUp)
            Facing = drDown;
        else if (Facing == drLeft)
            Facing = drRight;
        break;
    case drDownLeft:
        if (Facing == drUp)
            Facing = drDown;
        else if (Facing == drRight)
            Facing = drLeft;
        break;
    case drUpLeft:
        if (Facing == drRight)
            Facing = drLeft;
        else if (Facing == drDown)
            Facing = drUp;
        break;
    default:
        break;
    }
}

void TQyrgCharacter::FaceToward(int32_t tx, int32_t ty) {
    // On a looping map the target is shifted by one map size where that is nearer. With width 20,
    // X = 1 and tx = 18, the target becomes -2 at distance 3 instead of 17, and the direction is
    // left.
    int64_t x = tx, y = ty;
    if (GameMap->IsLoopHorizontal()) {
        const int64_t w = GameMap->GetWidth();
        if (std::llabs(x + w - X) < std::llabs(x - X))
            x += w;
        else if (std::llabs(x - w - X) < std::llabs(x - X))
            x -= w;
    }
    if (GameMap->IsLoopVertical()) {
        const int64_t h = GameMap->GetHeight();
        if (std::llabs(y + h - Y) < std::llabs(y - Y))
            y += h;
        else if (std::llabs(y - h - Y) < std::llabs(y - Y))
            y -= h;
    }
    // Equal distances count as vertical, and the character's own tile gives down. Only MoveDir
    // changes; the callers decide about Facing.
    if (std::llabs(x - X) > std::llabs(y - Y))
        MoveDir = x < X ? drLeft : drRight;
    else
        MoveDir = y < Y ? drUp : drDown;
}

void TQyrgCharacter::TurnLeft() {
    switch (MoveDir) {
    case drUp:
        MoveDir = drLeft;
        break;
    case drLeft:
        MoveDir = drDown;
        break;
    case drDown:
        MoveDir = drRight;
        break;
    case drRight:
        MoveDir = drUp;
        break;
    // A diagonal has no quarter turn here and becomes down, as it does in TurnRight and
    // TurnAround.
    default:
        MoveDir = drDown;
        break;
    }
}

void TQyrgCharacter::TurnRight() {
    switch (MoveDir) {
    case drUp:
        MoveDir = drRight;
        break;
    case drRight:
        MoveDir = drDown;
        break;
    case drDown:
        MoveDir = drLeft;
        break;
    case drLeft:
        MoveDir = drUp;
        break;
    default:
        MoveDir = drDown;
        break;
    }
}

void TQyrgCharacter::TurnAround() {
    switch (MoveDir) {
    case drUp:
        MoveDir = drDown;
        break;
    case drDown:
        MoveDir = drUp;
        break;
    case drLeft:
        MoveDir = drRight;
        break;
    case drRight:
        MoveDir = drLeft;
        break;
    default:
        MoveDir = drDown;
        break;
    }
}

void TQyrgCharacter::TurnLeftOrRight() {
    if (Random(2) != 0)
        TurnRight();
    else
        TurnLeft();
}

void TQyrgCharacter::FaceRandom() {
    static constexpr uint8_t Choice[4] = {drUp, drRight, drLeft, drDown};
    MoveDir = Choice[std::clamp(Random(4), 0, 3)];
}

void TQyrgCharacter::FaceHero() {
    if (const TQyrgCharacter* hero = GameMap->Party) FaceToward(hero->X, hero->Y);
}

void TQyrgCharacter::FaceAwayFromHero() {
    FaceHero();
    // Without a hero FaceHero leaves MoveDir alone, and this still reverses it.
    TurnAround();
}

// ---- movement ----

void TQyrgCharacter::SetPosition(int32_t mapID, int32_t x, int32_t y) {
    MapID = mapID;
    PlaceAt(x, y);
    // Nothing is left to walk, so the character stands on the new tile instead of sliding onto it.
    Remaining = 0;
}

void TQyrgCharacter::Move(int32_t d) {
    if (Remaining > 0) return;
    // Direction and facing change before the passage check, so a blocked character still turns
    // toward the obstacle.
    if (d >= 0 && d <= drUpLeft) MoveDir = static_cast<uint8_t>(d);
    UpdateFacing();
    if (d >= 0 && d <= 3) {
        const int32_t nx = SaturateToInt32(int64_t{X} + DirectionDX(d)),
                      ny = SaturateToInt32(int64_t{Y} + DirectionDY(d));
        if (CanMove(X, Y, nx, ny)) {
            PlaceAt(GameMap->WrapX(nx), GameMap->WrapY(ny));
            Remaining = 256;
        }
    } else if (d >= 4 && d <= 7) {
        const int32_t nx = SaturateToInt32(int64_t{X} + DirectionDX(d)),
                      ny = SaturateToInt32(int64_t{Y} + DirectionDY(d));
        // A diagonal step needs one open way round the corner, vertical part first or horizontal
        // part first, with both of its single steps passable. A character therefore cannot slip
        // between two blocked neighbours.
        const bool open = (CanMove(X, Y, X, ny) && CanMove(X, ny, nx, ny)) ||
                          (CanMove(X, Y, nx, Y) && CanMove(nx, Y, nx, ny));
        if (open) {
            PlaceAt(GameMap->WrapX(nx), GameMap->WrapY(ny));
            Remaining = 256;
        }
    } else {
        // A direction outside 0..7 changes neither tile nor direction but takes the time of a full
        // step.
        Remaining = 256;
    }
}

bool TQyrgCharacter::JumpTo(int32_t tx, int32_t ty) {
    FaceToward(tx, ty);
    // A jump on the spot needs no passage check and leaves Facing as it is, though FaceToward has
    // set MoveDir to down.
    if (tx != X || ty != Y) {
        if (!FacingLocked) Facing = MoveDir;
        if (!CanMove(JumpSource, 0, tx, ty)) return false;
    }
    const int32_t wx = GameMap->WrapX(tx), wy = GameMap->WrapY(ty);
    // The start is shifted by as much as wrapping moved the target, so the path keeps its length.
    // With width 20, X = 19 and tx = 21, the target wraps to 1 and the start becomes -1. This must
    // come before PlaceAt, which overwrites X and Y.
    JumpFromX = SaturateToInt32(int64_t{wx} + X - tx);
    JumpFromY = SaturateToInt32(int64_t{wy} + Y - ty);
    Jumping = 1;
    Remaining = 256;
    PlaceAt(wx, wy);
    return true;
}

void TQyrgCharacter::Step(int32_t units) {
    Remaining -= units;
    if (Remaining <= 0) {
        Remaining = 0;
        Jumping = 0;
        // The last command has already moved ForcedIndex past the end when its step begins, so the
        // route counts as done only now that the step is over. ForcedDone stays set only for a
        // repeating route, since CancelMoveRoute clears it again.
        if (ForcedActive && ForcedIndex >= ForcedRoute->GetCount()) {
            ForcedDone = 1;
            ForcedIndex = 0;
            if (!ForcedRoute->Repeating) CancelMoveRoute();
        }
    }
    StopCount = 0;
}

void TQyrgCharacter::Update() {
    if (!Active || UpdatedThisFrame) return;
    // Set before anything moves, because the passage check updates the characters it meets and
    // those can come back to this one.
    UpdatedThisFrame = 1;
    if (Remaining == 0) UpdateStopped();
    if (FlashFrames > 0) --FlashFrames;
    FlashLevel -= FlashLevel / EaseDivisor(FlashFrames);
    // Remaining is tested afresh since UpdateStopped may just have begun a movement, whose first
    // part is taken in this same frame. A resting character's StopCount grows only while it may
    // act: on a forced route, or when it is not started and no script holds it back. Otherwise it
    // is merely raised from 0 to 1, which the animation reads as standing.
    if (Remaining > 0)
        Step(CharTimingValue(Jumping ? ctJumpDistance : ctWalkDistance, Speed));
    else if (ForcedActive ||
             (!Started && (!(GameScripter && GameScripter->IsRunning()) ||
                           (GameSystem && GameSystem->MoveDuringEvents))))
        IncSaturated(StopCount);
    else if (StopCount == 0)
        StopCount = 1;
    UpdateAnimation();
}

void TQyrgCharacter::UpdateAnimation() {
    const int32_t stepPeriod = CharTimingValue(ctStepPattern, Speed);
    const int32_t standPeriod = CharTimingValue(ctStandPattern, Speed);
    switch (AnimType) {
    case caNormal:
    case caFixedNormal:
        // At rest in pattern 1 or 3 the count stops one short of the step period, so the first
        // frame of the next step changes the pattern at once. Patterns 0 and 2 count on until they
        // give way to the next one.
        if (!Jumping &&
            !(StopCount > 0 && (Pattern == 1 || Pattern == 3) && AnimCount >= stepPeriod - 1))
            IncSaturated(AnimCount);
        break;
    case caStepping:
    case caFixedStepping:
        if (!Jumping) IncSaturated(AnimCount);
        break;
    case caSpin:
        IncSaturated(AnimCount);
        break;
    default:
        break;
    }
    // The comparison relies on the order of the animation types: the counted ones must stay at or
    // below caFixedStepping.
    if (AnimType <= caFixedStepping) {
        if ((StopCount == 0 && AnimCount >= stepPeriod) ||
            (StopCount > 0 && AnimCount >= standPeriod)) {
            Pattern = (Pattern + 1) % 4;
            AnimCount = 0;
        }
        // This comes after the pattern change, so a jumping or stopped character shows pattern 1
        // whatever the counter did.
        if (Jumping || AnimStopped) {
            Pattern = 1;
            AnimCount = 0;
        }
    } else if (AnimType == caSpin && AnimCount >= CharTimingValue(ctSpin, Speed)) {
        // Spinning steps through the four facings and does not look at FacingLocked.
        Facing = static_cast<uint8_t>((Facing + 1) % 4);
        AnimCount = 0;
    }
}

// ---- appearance ----

void TQyrgCharacter::SetGraphic(const std::string& name, int32_t index) {
    // Draw looks the sheet up by name in the cache, so the graphic is acquired when the name is
    // set; without a current map only the fields change.
    if (CurrentMap && CurrentMap->CharSetGraphic()) CurrentMap->CharSetGraphic()->Acquire(name);
    GraphicName = name;
    GraphicIndex = index;
}

void TQyrgCharacter::SetHidden(bool flag) {
    Hidden = flag ? 1 : 0;
    // Whichever way flag goes, Through returns to what the route commands last set.
    Through = RouteThrough;
}

void TQyrgCharacter::Flash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames) {
    FlashRed = red;
    FlashGreen = green;
    FlashBlue = blue;
    FlashLevel = level;
    FlashFrames = frames;
}

void TQyrgCharacter::Draw(TNimbraBoard& board) {
    if (!Active) return;
    const int32_t jump = JumpHeight();
    // The character shakes with the screen.
    const int32_t shakeX = GameScreen ? GameScreen->ShakeX : 0;
    const int32_t shakeY = GameScreen ? GameScreen->ShakeY : 0;
    // An empty name means the character is one of the map's upper chips, numbered from 0 by
    // GraphicIndex.
    if (GraphicName.empty()) {
        TQyrChipSetGraphic* tiles = ChipSetGraphicOf(*CurrentMap);
        if (!tiles || !tiles->ChipSet || GraphicIndex < 0 ||
            GraphicIndex >= TQyrChipSetItem::UpperChips)
            return;
        tiles->SetOpacityLevel(Transparency);
        tiles->DrawTile(board, ScreenX() - 8 + shakeX, ScreenY() - 16 - jump + shakeY, 16,
                        GraphicIndex + 10000,
                        GameSystem ? GameSystem->FrameCount : 0);
        // The chip graphic belongs to the map, so the level set for this one tile is put back.
        tiles->SetOpacityLevel(0);
        return;
    }
    auto* sheets = dynamic_cast<TQyrCharSetGraphic*>(CurrentMap->CharSetGraphic());
    if (!sheets) return;
    const int32_t index = sheets->CachedIndexOf(GraphicName);
    TNimbraSheet* sheet = sheets->GetSheet(index);
    if (!sheet) return;
    // The sheet is found by name and can serve several characters, so flash, tone and transparency
    // are set again for every draw.
    sheet->ToneControl.SetFlash(FlashRed, FlashGreen, FlashBlue,
                                static_cast<int32_t>(std::lround(FlashLevel)), true);
    if (GameScreen) GameScreen->ApplyScreenTone(*sheet);
    sheets->Transparency = Transparency;
    const int32_t x = ScreenX() + shakeX, y = ScreenY() - jump + shakeY, depth = BushDepth();
    sheets->DrawCell(board, x, y, index, GraphicIndex, Facing, Pattern, depth);
    const int32_t w = GameMap->GetWidth(), h = GameMap->GetHeight();
    // A looping map of at most 21 columns or 16 rows is no more than one tile larger than the
    // picture, so the same character can show at both ends. The copies are drawn one map size to
    // the right, below, and both.
    const bool loopH = GameMap->IsLoopHorizontal() && w <= 21;
    const bool loopV = GameMap->IsLoopVertical() && h <= 16;
    if (loopH) sheets->DrawCell(board, x + w * 16, y, index, GraphicIndex, Facing, Pattern, depth);
    if (loopH && loopV)
        sheets->DrawCell(board, x + w * 16, y + h * 16, index, GraphicIndex, Facing, Pattern,
                         depth);
    if (loopV) sheets->DrawCell(board, x, y + h * 16, index, GraphicIndex, Facing, Pattern, depth);
}

// ---- move routes ----

void TQyrgCharacter::ForceMoveRoute(const uint8_t* packed, int32_t size, int32_t frequency,
                                    bool repeating, bool skippable) {
    // A route forced over a running one must not save the running route's frequency, or the
    // character's own would be lost.
    if (!ForcedActive) SavedFrequency = Frequency;
    Started = 0;
    ForcedIndex = 0;
    ForcedActive = 1;
    ForcedDone = 0;
    // RunMoveRoute holds back while StopCount is below MoveWait; the large count lets the first
    // command run without waiting.
    StopCount = 65535;
    Frequency = std::clamp(frequency, 1, 8);
    if (Frequency != SavedFrequency) MoveWait = MoveWaitOf(Frequency);
    ForcedRoute->Repeating = repeating ? 1 : 0;
    ForcedRoute->Skippable = skippable ? 1 : 0;
    ForcedRoute->SetPacked(packed, size);
    // RunMoveRoute returns at once for an empty route, which would leave ForcedActive set with
    // nothing to end it.
    if (ForcedRoute->GetCount() == 0) CancelMoveRoute();
}

void TQyrgCharacter::CancelMoveRoute() {
    // SavedFrequency means something only while a forced route is active; without this test a
    // stale value would replace the current one.
    if (ForcedActive) {
        Frequency = std::clamp(SavedFrequency, 1, 8);
        MoveWait = MoveWaitOf(Frequency);
    }
    ForcedActive = 0;
    ForcedDone = 0;
}

void TQyrgCharacter::RunMoveRoute(TQyrMoveRoute& route, int32_t& index, bool forced) {
    if ((forced && !ForcedActive) || route.GetCount() == 0) return;
    const int32_t start = index;
    for (;;) {
        // Commands run one after another within the frame until a movement is under way or the
        // wait is not yet over.
        if (Remaining > 0 || StopCount < MoveWait) return;
        if (index >= route.GetCount() || index < 0) {
            if (forced) ForcedDone = 1;
            if (!route.Repeating) {
                if (forced) CancelMoveRoute();
                return;
            }
            index = 0;
            // A repeating route that began the frame at 0 has now been through all its commands,
            // so it stops until the next frame. Without this and the test after RunCommand, a
            // route of commands that take no time would loop for ever.
            if (index == start) return;
        }
        const int32_t before = index;
        StopRouteFrame = false;
        RunCommand(route, index);
        if (StopRouteFrame) return;
        // An unchanged index means a blocked command that will be tried again next frame; reaching
        // start again means one full round.
        if (index == before || index == start) return;
        if (forced && !ForcedActive) return;
    }
}

void TQyrgCharacter::ApplyTurn(int32_t code) {
    switch (code) {
    // These three choose only a direction to walk in; Facing follows later, when Move calls
    // UpdateFacing.
    case mvRandom:
        FaceRandom();
        return;
    case mvTowardHero:
        FaceHero();
        return;
    case mvAwayFromHero:
        FaceAwayFromHero();
        return;
    default:
        break;
    }
    if (!IsTurnCode(code)) return;
    if (code <= mvFaceLeft) {
        // The four face codes follow one another in the order of the directions, so the difference
        // is the direction itself.
        MoveDir = static_cast<uint8_t>(code - mvFaceUp);
    } else {
        // Relative turns start from where the character looks, not from its last movement, which
        // may have been diagonal.
        MoveDir = Facing;
        switch (code) {
        case mvTurnRight:
            TurnRight();
            break;
        case mvTurnLeft:
            TurnLeft();
            break;
        case mvTurnAround:
            TurnAround();
            break;
        case mvTurnLeftOrRight:
            TurnLeftOrRight();
            break;
        case mvFaceRandom:
            FaceRandom();
            break;
        case mvFaceHero:
            FaceHero();
            break;
        default:
            FaceAwayFromHero();
            break;
        }
    }
    // An explicit turn changes Facing even when it is locked.
    Facing = MoveDir;
}

void TQyrgCharacter::MoveCommand(int32_t code, TQyrMoveRoute& route, int32_t& index) {
    const uint8_t oldDir = MoveDir, oldFacing = Facing;
    if (code <= mvUpLeft)
        MoveDir = static_cast<uint8_t>(code);
    else if (code <= mvAwayFromHero)
        ApplyTurn(code);
    Move(MoveDir);
    // If the step is blocked and the route may not skip, index stays and the same command is tried
    // again. A skipped step moves on and gives back the old direction and facing.
    if (Remaining > 0 || route.Skippable) {
        ++index;
        if (Remaining == 0) {
            MoveDir = oldDir;
            if (code != mvForward) Facing = oldFacing;
        }
    }
    // Moving forward after a diagonal would let UpdateFacing alter the facing, so it is restored
    // whether or not the step began.
    if (code == mvForward) Facing = oldFacing;
    MoveWait = MoveWaitOf(Frequency);
}

void TQyrgCharacter::RunJumpBlock(TQyrMoveRoute& route, int32_t& index) {
    const int32_t blockStart = index;
    const uint8_t oldDir = MoveDir, oldFacing = Facing;
    ++index;
    int64_t tx = X, ty = Y;
    for (;;) {
        // A block without mvEndJump runs to the end of the route and no jump is made.
        if (index >= route.GetCount()) return;
        const int32_t code = route.GetCommand(index)->Code;
        if (code == mvEndJump) break;
        if (code >= mvUp && code <= mvUpLeft)
            MoveDir = static_cast<uint8_t>(code);
        else if ((code >= mvRandom && code <= mvAwayFromHero) || IsTurnCode(code))
            ApplyTurn(code);
        // Movement codes add up to a single target: right, right, up gives X + 2 and Y - 1. The
        // tiles passed over are not checked.
        if (code >= mvUp && code <= mvForward) {
            tx += DirectionDX(MoveDir);
            ty += DirectionDY(MoveDir);
        }
        ++index;
    }
    ++index;
    MoveWait = MoveWaitOf(Frequency);
    const auto narrow = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1));
    };
    if (JumpTo(narrow(tx), narrow(ty))) return;
    // For a blocked jump that may be skipped, index is already past the block and only the
    // direction is restored. Otherwise it goes back to the start of the block, so the whole jump
    // is tried again.
    if (route.Skippable) {
        MoveDir = oldDir;
        Facing = oldFacing;
    } else {
        index = blockStart;
    }
}

void TQyrgCharacter::RunCommand(TQyrMoveRoute& route, int32_t& index) {
    const TQyrMoveRouteItem& command = *route.GetCommand(index);
    const int32_t code = command.Code;
    if (IsTurnCode(code)) {
        ApplyTurn(code);
        ++index;
        MoveWait = MoveWaitOf(Frequency) / 2;
        // The wait is measured from this command, so the count of resting frames starts over.
        StopCount = 0;
        return;
    }
    switch (code) {
    case mvUp:
    case mvRight:
    case mvDown:
    case mvLeft:
    case mvUpRight:
    case mvDownRight:
    case mvDownLeft:
    case mvUpLeft:
    case mvRandom:
    case mvTowardHero:
    case mvAwayFromHero:
    case mvForward:
        MoveCommand(code, route, index);
        return;
    case mvWait:
        ++index;
        MoveWait = MoveWaitOf(Frequency) / 2 + 20;
        StopCount = 0;
        return;
    case mvBeginJump:
        RunJumpBlock(route, index);
        return;
    case mvLockFacing:
        FacingLocked = 1;
        break;
    case mvUnlockFacing:
        // The fixed animation types keep their facing locked, so a route cannot unlock it.
        if (AnimType != caFixedNormal && AnimType != caFixedStepping && AnimType != caFixedGraphic)
            FacingLocked = 0;
        break;
    case mvSpeedUp:
        Speed = std::min(Speed + 1, 6);
        break;
    case mvSpeedDown:
        Speed = std::max(Speed - 1, 1);
        break;
    case mvFrequencyUp:
        Frequency = std::min(Frequency + 1, 8);
        break;
    case mvFrequencyDown:
        Frequency = std::max(Frequency - 1, 1);
        break;
    case mvSwitchOn:
    case mvSwitchOff:
        if (GameSystem) GameSystem->SetSwitch(command.SwitchID, code == mvSwitchOn ? 1 : 0);
        // Index moves on before the pages are refreshed. Moving it afterwards would skip the first
        // command of a route that the refresh has started over.
        ++index;
        // The switch can change this character's own page, which may start
        // its route over: the new route waits for the next frame.
        TQyrgEvent::RefreshPages();
        // Index was at least 1 a moment ago, so 0 here means that the route was restarted.
        if (index == 0) StopRouteFrame = true;
        return;
    case mvChangeGraphic:
        SetGraphic(command.GraphicName, command.GraphicIndex);
        break;
    case mvPlaySound:
        if (GameSystem) {
            TQyrSound sound;
            sound.FileName = command.SoundName;
            sound.Volume = command.SoundVolume;
            sound.Tempo = command.SoundTempo;
            sound.Balance = command.SoundBalance;
            GameSystem->PlaySound(sound);
        }
        break;
    case mvThroughOn:
        // RouteThrough remembers the route's wish, which SetHidden copies back into Through.
        RouteThrough = 1;
        Through = 1;
        break;
    case mvThroughOff:
        RouteThrough = 0;
        Through = 0;
        break;
    case mvStopAnimation:
        AnimStopped = 1;
        break;
    case mvResumeAnimation:
        AnimStopped = 0;
        break;
    case mvMoreTransparent:
        Transparency = std::min(Transparency + 1, 7);
        break;
    case mvLessTransparent:
        Transparency = std::max(Transparency - 1, 0);
        break;
    default:
        break;
    }
    // Commands that end here, unknown codes included, touch neither StopCount nor MoveWait, so the
    // next one can follow in the same frame.
    ++index;
}

} // namespace kivo

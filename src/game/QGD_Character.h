// The map character: the common base of everything that stands and moves on
// the run-time map (the party's walking character, the map events and the
// vehicles). It holds the tile position with the movement left in the
// current step, the directions, speed, frequency, layer, animation, graphic
// and flash, and the forced move route that event scripts give; it decides
// whether a step is allowed, steps, jumps, animates, runs move routes and
// draws itself. Its chunks 1..85 are shared by every character record.
//
// Units: positions are whole tiles; a step is 256 movement units and
// Remaining counts them down to 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/Catalog.h"
#include "data/QD_MoveRoute.h"

namespace kivo {

class TNimbraBoard;
class TEventTileIndex;

// 0 up, 1 right, 2 down, 3 left, 4 up-right, 5 down-right, 6 down-left,
// 7 up-left. Facing uses 0..3 only.
enum TQyrDirection : uint8_t {
    drUp = 0,
    drRight = 1,
    drDown = 2,
    drLeft = 3,
    drUpRight = 4,
    drDownRight = 5,
    drDownLeft = 6,
    drUpLeft = 7,
};

// 0 below the hero, 1 on the hero's layer, 2 above.
enum TQyrCharLayer : uint8_t { clBelow = 0, clSame = 1, clAbove = 2 };

// Animation types 0..5; 5 spins.
enum TQyrCharAnimation : uint8_t {
    caNormal = 0,
    caStepping = 1,
    caFixedNormal = 2,
    caFixedStepping = 3,
    caFixedGraphic = 4,
    caSpin = 5,
};

// The timing rows: move wait by frequency 1..8, the rest by speed 1..6.
enum TQyrCharTimingRow : uint8_t {
    ctMoveWait = 0,
    ctStepPattern = 1,
    ctStandPattern = 2,
    ctSpin = 3,
    ctWalkDistance = 4,
    ctJumpDistance = 5,
};
extern const std::array<std::array<int32_t, 8>, 6> CharTiming;
// The value of a row at a frequency or speed, brought into the row's range
// (1..8 for the move wait, 1..6 for the others) first.
int32_t CharTimingValue(TQyrCharTimingRow row, int32_t index);

// The x of the tile a direction points to, the same for y (0 for none).
int32_t DirectionDX(int32_t direction);
int32_t DirectionDY(int32_t direction);

// The fixed frame count before the next own move of a frequency (1..8).
inline int32_t MoveWaitOf(int32_t frequency) {
    return CharTimingValue(ctMoveWait, frequency);
}

class TQyrgCharacter : public TCatalogItem {
public:
    // The marker of a jump for CanMove: no tile is left.
    static constexpr int32_t JumpSource = 2147483647;

    explicit TQyrgCharacter(int32_t id);
    // Leaves the map's tile index.
    ~TQyrgCharacter() override;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Every field to its reset; the forced route emptied. SavedFrequency is
    // left alone.
    void Clear() override;
    // The inherited reading; then each code that indexes a table is brought
    // into its range, and SavedFrequency is made a valid frequency.
    void LoadFromStream(TStream& stream) override;

    // -32 <= ScreenX <= 352 and -32 <= ScreenY <= 272.
    virtual bool IsOnScreen() const;
    // The other character blocks this one; flag: this one shows a tile on
    // the lower layer that cannot be left this way.
    virtual bool CollidesWith(const TQyrgCharacter& other, bool flag) const;
    // A step from (fx, fy) to (tx, ty) is allowed; fx = JumpSource for a jump.
    virtual bool CanMove(int32_t fx, int32_t fy, int32_t tx, int32_t ty);
    virtual void Move(int32_t direction);
    virtual void Step(int32_t units);
    virtual void UpdateAnimation();
    // What the character does in a frame in which it stands on a tile.
    virtual void UpdateStopped() = 0;
    virtual void UpdateFacing();
    virtual void SetGraphic(const std::string& name, int32_t index);
    virtual void SetPosition(int32_t mapID, int32_t x, int32_t y);
    // The one place where the tile changes: X, Y := x, y, and the map's
    // tile index follows.
    void PlaceAt(int32_t x, int32_t y);
    // Once per frame (UpdatedThisFrame guards a second call).
    virtual void Update();
    // Draws the character on the board (nothing when not Active).
    virtual void Draw(TNimbraBoard& board);

    void Flash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames);
    // Starts a forced route from its packed form.
    void ForceMoveRoute(const uint8_t* packed, int32_t size, int32_t frequency, bool repeating,
                        bool skippable);
    void CancelMoveRoute();
    void FaceToward(int32_t tx, int32_t ty);
    void TurnLeft();
    void TurnRight();
    void TurnAround();
    void TurnLeftOrRight();
    void FaceRandom();
    // Toward the party's tile (nothing while the map knows no party).
    void FaceHero();
    void FaceAwayFromHero();

    int32_t ScreenX() const;
    int32_t ScreenY() const;
    int32_t JumpHeight() const;
    int32_t TerrainID() const;
    int32_t BushDepth() const;
    bool IsAt(const TQyrgCharacter& other) const;
    // The passage bit number of a step: 0 down, 1 left, 2 right, 3 up, 4 none.
    static int32_t PassBit(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // A jump to (tx, ty); true when it started.
    bool JumpTo(int32_t tx, int32_t ty);
    // Runs commands of a route while the character stands.
    void RunMoveRoute(TQyrMoveRoute& route, int32_t& index, bool forced);
    void SetHidden(bool flag);
    // Runs the forced route (the usual first step of UpdateStopped).
    void RunForcedRoute() { RunMoveRoute(*ForcedRoute, ForcedIndex, true); }

    uint8_t Active = 1;
    int32_t MapID = 0;
    int32_t X = 0;
    int32_t Y = 0;
    uint8_t MoveDir = drDown;
    uint8_t Facing = drDown;
    int32_t Pattern = 1;
    int32_t Transparency = 0;
    int32_t Remaining = 0;
    int32_t Frequency = 2;
    // Frequency before a forced route; not stored.
    int32_t SavedFrequency = 2;
    uint8_t Layer = clSame;
    uint8_t NoOverlap = 0;
    uint8_t AnimType = caNormal;
    uint8_t FacingLocked = 0;
    int32_t Speed = 3;
    std::unique_ptr<TQyrMoveRoute> ForcedRoute;
    uint8_t ForcedActive = 0;
    int32_t ForcedIndex = 0;
    uint8_t ForcedDone = 0;
    uint8_t Hidden = 0;
    uint8_t RouteThrough = 0;
    uint8_t AnimStopped = 0;
    uint8_t Through = 0;
    int32_t StopCount = 0;
    int32_t AnimCount = 0;
    int32_t MoveWait = 0;
    uint8_t Jumping = 0;
    int32_t JumpFromX = 0;
    int32_t JumpFromY = 0;
    uint8_t Started = 0;
    uint8_t Flying = 0;
    std::string GraphicName;
    int32_t GraphicIndex = 0;
    uint8_t UpdatedThisFrame = 0;
    int32_t FlashRed = 100;
    int32_t FlashGreen = 100;
    int32_t FlashBlue = 100;
    double FlashLevel = 0.0;
    int32_t FlashFrames = 0;

protected:
    // The character on (tx, ty) that blocks this one, after each character
    // there is updated in the order of the map's character list (so that one
    // not yet updated in this frame may step away).
    bool BlockedOnTile(int32_t tx, int32_t ty, bool flag);

private:
    friend class TEventTileIndex;

    // One command of a route at index (codes 0..41); the jump block reads on.
    void RunCommand(TQyrMoveRoute& route, int32_t& index);
    void RunJumpBlock(TQyrMoveRoute& route, int32_t& index);
    // The direction change of mvRandom..mvAwayFromHero and
    // mvFaceUp..mvFaceAwayFromHero applied to MoveDir.
    void ApplyTurn(int32_t code);
    void MoveCommand(int32_t code, TQyrMoveRoute& route, int32_t& index);
    // A switch command of the route changed the page and restarted its route.
    bool StopRouteFrame = false;
    // The tile index the character is filed in, and the tile it is filed
    // under; none while it is no map event.
    TEventTileIndex* FTileIndex = nullptr;
    int32_t FFiledX = 0;
    int32_t FFiledY = 0;
};

} // namespace kivo

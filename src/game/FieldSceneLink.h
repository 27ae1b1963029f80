// The map-side entry points that the game state reaches without knowing the
// scenes: the field scene sets FieldSceneLink when it exists (and clears it
// when it goes); while it is not set there is no field scene and the calls
// are not made.
#pragma once

#include <cstdint>

namespace kivo {

class TQyrFieldSceneLink {
public:
    virtual ~TQyrFieldSceneLink() = default;
    // Notes a transfer of the party (direction 0 keeps the facing, 1 up,
    // 2 right, 3 down, 4 left); a later request replaces an earlier one.
    virtual void RequestTransfer(int32_t mapID, int32_t x, int32_t y, int32_t direction) = 0;
    // Carries out the pending transfer.
    virtual void DoTransfer() = 0;
    // Re-evaluates the map's events (after a transfer or a teleport).
    virtual void RefreshEvents() = 0;
    // The modal entry points of the map.
    virtual void StartBattle() = 0;
    virtual void Inn() = 0;
    virtual void CheckGameOver() = 0;
};

extern TQyrFieldSceneLink* FieldSceneLink;

} // namespace kivo

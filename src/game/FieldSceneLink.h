// The one seam through which the game state and the script commands reach
// the scenes without knowing them: the field scene's entry points (transfers,
// the battle start, the inn, the game-over check, its screen transitions)
// and the few things of the other scenes that the map's scripts need (the
// fade of the scene in play, the message box, the save scene). The field
// scene sets FieldSceneLink when it exists (and clears it when it goes);
// while it is not set there is no field scene and the calls are not made.
#pragma once

#include <cstdint>
#include <vector>

namespace kivo {

class TQyrBranchResultRef;

class TQyrFieldSceneLink {
public:
    virtual ~TQyrFieldSceneLink() = default;

    // ---- transfers ----
    // Notes a transfer of the party (direction 0 keeps the facing, 1 up,
    // 2 right, 3 down, 4 left); a later request replaces an earlier one.
    virtual void RequestTransfer(int32_t mapID, int32_t x, int32_t y, int32_t direction) = 0;
    // Carries out the pending transfer.
    virtual void DoTransfer() = 0;
    // Re-evaluates the map's events (after a transfer or a teleport).
    virtual void RefreshEvents() = 0;

    // ---- the modal entry points of the map ----
    virtual void StartBattle() = 0;
    virtual void Inn() = 0;
    virtual void CheckGameOver() = 0;

    // ---- the screen ----
    // The screen's brightness is 0.
    virtual bool ScreenDark() const = 0;
    // The field scene's transitions (0..19, 20 none).
    virtual void EraseScreen(uint8_t transition) = 0;
    virtual void ShowScreen(uint8_t transition) = 0;
    // The scene of that number fades out by step per frame; nothing when
    // there is no such scene.
    virtual void FadeOut(uint8_t scene, double step) = 0;

    // ---- the other scenes ----
    virtual void HideMessage() = 0;
    // Sets the save scene up to save and to return to the map; false when
    // there is no save scene.
    virtual bool PrepareSaveScene() = 0;
    // Sets the shop scene up: 0 buy and sell, 1 buy only, 2 sell only; the
    // vocabulary's shop message set; the byte that learns whether anything
    // was traded; the goods in order. False when there is no shop scene.
    virtual bool PrepareShop(int32_t /*kind*/, int32_t /*messageSet*/,
                             const TQyrBranchResultRef& /*result*/,
                             const std::vector<int32_t>& /*goods*/) {
        return false;
    }
    // Sets the name scene up for the actor, its character page and whether
    // the current name is shown; false when there is no name scene.
    virtual bool PrepareNameInput(int32_t /*actor*/, int32_t /*page*/, int32_t /*showName*/) {
        return false;
    }
};

extern TQyrFieldSceneLink* FieldSceneLink;

} // namespace kivo

// The script commands of the world around the party: actor and vehicle
// appearance, the system's music, sounds, graphic and transitions, transfers
// and positions, tile queries, the screen effects and pictures, movement and
// waits, key input, music, sounds and movies, map changes, teleport and
// escape targets, permissions, and the flow commands (the conditional
// branch, ending, erasing and calling events, comments, the return to the
// title).
#pragma once

#include <cstdint>
#include <vector>

namespace kivo {

class TQyrBranchResultRef;
class TQyrCommandTable;

// What these commands need of the scenes: the field scene's screen
// transitions, the fade of a scene, the message box and the save scene. The
// main form sets ScriptSceneLink when the scenes exist; while it is not set
// the commands that need it do nothing.
class TQyrScriptSceneLink {
public:
    virtual ~TQyrScriptSceneLink() = default;
    // The screen's brightness is 0.
    virtual bool ScreenDark() const = 0;
    // The field scene's transitions (0..19, 20 none).
    virtual void EraseScreen(uint8_t transition) = 0;
    virtual void ShowScreen(uint8_t transition) = 0;
    // The scene of that number fades out by step per frame; nothing when
    // there is no such scene.
    virtual void FadeOut(uint8_t scene, double step) = 0;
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

extern TQyrScriptSceneLink* ScriptSceneLink;

// Adds the handlers of these commands to the table.
void AddWorldCommands(TQyrCommandTable& table);

} // namespace kivo

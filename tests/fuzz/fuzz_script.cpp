// An event script, the packed lines of an event page as a map or a save
// holds them, run by the foreground interpreter of a new game on a small
// plain map for five seconds of play: every command with the parameters and
// texts the input gives, through the real field scene, message window and
// whatever scene a command opens, with keys tapped in a fixed rhythm.
#include "GameWorld.h"
#include "data/QD_EventScript.h"
#include "game/QGD_Scripter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::fuzz::TGameWorld& world = kivo::fuzz::GameWorld();
    static const bool opened = world.OpenGame();
    if (!opened) std::abort();
    kivo::TQyrEventScriptList script;
    try {
        script.DecodeBlock(data, static_cast<int64_t>(size));
    } catch (const kivo::Exception&) {
        return 0;
    }
    world.ResetGame(size);
    kivo::fuzz::Refusable([&] {
        kivo::GameSystem->Scene = kivo::scField;
        kivo::GameSaveData->NewGame();
        kivo::GameScripter->Start(0, script);
        world.Run(300, static_cast<int>(size % 14));
    });
    return 0;
}

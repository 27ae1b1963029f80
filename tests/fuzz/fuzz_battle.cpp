// A battle on fuzzed data: the input holds top-level chunks of a database
// file (the troops with their battle pages and the enemies in the seeds, any
// other table the mutations reach) that replace the demo game's tables of
// the same codes; the player starts on that database, and a new game's
// party fights troop 1 in the battle scene for ten seconds of play, with
// keys tapped in a fixed rhythm. The last byte chooses the battle condition,
// the first strike and the escape and defeat options.
#include "GameWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::fuzz::TGameWorld& world = kivo::fuzz::GameWorld();
    world.WriteDatabase(data, size);
    if (!world.OpenGame()) return 0;
    world.ResetGame(size);
    const uint8_t knob = size > 0 ? data[size - 1] : 0;
    kivo::fuzz::Refusable([&] {
        kivo::TQyrBattleScene& battle = *kivo::BattleScene;
        battle.TroopID = 1;
        battle.BackdropName = "Field";
        battle.TerrainID = 0;
        battle.Formation = 0;
        battle.Condition = knob % 5;
        battle.FirstStrike = (knob & 0x80) != 0;
        battle.CanEscape = (knob & 0x40) != 0;
        battle.DefeatContinues = (knob & 0x20) != 0;
        battle.EventBattle = false;
        battle.ResultTarget.reset();
        kivo::GameSystem->Scene = kivo::scBattle;
        world.Run(300, knob % 14, [] { return kivo::GameSystem->Scene != kivo::scBattle; });
    });
    world.CloseGame();
    return 0;
}

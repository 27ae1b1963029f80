// The script commands that only make sense in a battle: forced flight, the
// combo command, the enemies' HP, SP, conditions and presence, the battle
// background and animations, the battle's conditional branch and the end of
// the battle. They reach the battle scene through BattleSceneLink; while no
// battle scene exists the commands that need it do nothing, and on the map
// the enemy commands touch the enemies of the last battle.
#pragma once

namespace kivo {

class TQyrCommandTable;

// Adds the rows of these commands (code, gate, handler) to the table.
void AddBattleCommands(TQyrCommandTable& table);

} // namespace kivo

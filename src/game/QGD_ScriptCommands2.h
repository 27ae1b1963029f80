// The script commands of the world around the party: actor and vehicle
// appearance, the system's music, sounds, graphic and transitions, transfers
// and positions, tile queries, the screen effects and pictures, movement and
// waits, key input, music, sounds and movies, map changes, teleport and
// escape targets, permissions, and the flow commands (the conditional
// branch, ending, erasing and calling events, comments, the return to the
// title).
#pragma once

#include <cstdint>

namespace kivo {

class TQyrCommandTable;

// Adds the rows of these commands (code, gate, handler) to the table.
void AddWorldCommands(TQyrCommandTable& table);

} // namespace kivo

// The demo game: a small complete game folder whose database, map tree,
// maps, pictures, sheets, music and sounds are all made by this code (the
// record classes' own writers and the image writers): the title and
// game-over pictures, a window skin with the twenty text colours, a tile
// set, character and face sheets, MIDI tunes, wave sounds, two maps and
// KIVO_RT.ini with "FullPackageFlag" and "GameTitle".
#pragma once

#include <string>

namespace kivo {

// Writes the demo game into folder (created when missing); files of the
// same names are replaced. Raises Exception when a file cannot be written.
// It fills the database's tables through their globals: call it while no
// other database exists.
void MakeDemoGame(const std::string& folder);

// The game's title as KIVO_RT.ini gives it.
inline constexpr const char* DemoGameTitle = "Kivo Quest";

} // namespace kivo

// The demo game: a small complete game folder whose database, map tree,
// maps, pictures, sheets, music and sounds are all made by this code (the
// record classes' own writers and the image writers): the title and
// game-over pictures, a window skin with the twenty text colours, a tile
// set, character and face sheets, MIDI tunes, wave sounds, two maps and
// KIVO_RT.ini with "FullPackageFlag" and "GameTitle".
#pragma once

#include <cstdint>
#include <string>

namespace kivo {

// Writes the demo game into folder (created when missing); files of the
// same names are replaced. Raises Exception when a file cannot be written.
// It fills the database's tables through their globals: call it while no
// other database exists. battleLayout is the battle settings' window
// layout (0, 1 or 2).
void MakeDemoGame(const std::string& folder, int32_t battleLayout = 0);

// The troops: the one the wilds' encounters bring (two slimes and a bat),
// the golem that guards the wilds' end (and the cave's hall) and the lone
// bat of the cave.
inline constexpr int32_t DemoWildsTroop = 1;
inline constexpr int32_t DemoGolemTroop = 2;
inline constexpr int32_t DemoCaveBatTroop = 3;
// What beating the golem gives: experience to each hero standing, gold.
inline constexpr int32_t DemoGolemExp = 60;
inline constexpr int32_t DemoGolemGold = 120;

// The wilds east of the rainy pass, with the encounters and the golem.
inline constexpr int32_t DemoWildsMap = 5;

// The cave under the meadow, whose mouth the airship reaches; its far end
// ends the game.
inline constexpr int32_t DemoCaveMap = 6;

// The game's title as KIVO_RT.ini gives it.
inline constexpr const char* DemoGameTitle = "Kivo Quest";

// The shrine's map, whose first visit plays the cutscene; the switch that
// the cutscene's end turns on; the screen's tint during it (red, green,
// blue, saturation); the moon picture's colour.
inline constexpr int DemoShrineMap = 4;
inline constexpr int DemoCutsceneSwitch = 10;
inline constexpr int DemoCutsceneTint[4] = {60, 70, 120, 100};
inline constexpr int DemoMoonColour[3] = {255, 240, 160};

} // namespace kivo

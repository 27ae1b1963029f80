// The battle animation player: plays one database battle animation on a
// board. It loads the animation's cell sheet and a mirrored copy, turns the
// timing rows into per-frame tables of target flashes, screen flashes and
// shakes, draws the cells of one frame and plays the sounds timed for it.
//
// It keeps no frame counter: its owner counts (as a rule two game frames per
// animation frame) and asks for frame f. Frames are 0-based here; a timing
// row's Frame is 1-based, so the row with Frame F belongs to index F - 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/QD_Animation.h"
#include "media/NimbraSheet.h"

namespace kivo {

// A flash entry: colour 0..31 a channel and level.
struct TQyrFlash {
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;
    int32_t Level = 0;
    friend bool operator==(const TQyrFlash&, const TQyrFlash&) = default;
};

class TQyrAnimationGraphic {
public:
    // Both sheets with AutoSize and Transparent set.
    TQyrAnimationGraphic();
    TQyrAnimationGraphic(const TQyrAnimationGraphic&) = delete;
    TQyrAnimationGraphic& operator=(const TQyrAnimationGraphic&) = delete;

    // Forgets the loaded image (the next Setup reloads it); Animation stays.
    void Clear();
    // Binds the player to an animation (none allowed): loads its sheet when
    // the name differs from the loaded one and builds the tables, which stay
    // zero when skipTables is set. A sheet that cannot be loaded raises.
    void Setup(TQyrAnimationItem* animation, int32_t mirror, bool skipTables);

    // Draws the visible cells of frame f (0-based) anchored at (x, y); large
    // picks the 64-pixel half size instead of 48. A frame outside the
    // animation draws nothing.
    void DrawFrame(TNimbraBoard& board, int32_t x, int32_t y, int32_t f, bool large);
    // The same with a flash on the cells; the level is taken to the nearest
    // whole number.
    void DrawFrameFlashed(TNimbraBoard& board, int32_t x, int32_t y, int32_t f, int32_t flashRed,
                          int32_t flashGreen, int32_t flashBlue, double flashLevel, bool large);
    // Plays the sounds timed for frame f (SonveraPlaySound).
    void PlayFrameSounds(int32_t f);
    // The sounds timed for frame f, in table order: every timing row of the
    // frame whose sound is not exactly "(OFF)" and is found in folder
    // "Sound" (a sound found nowhere stays silent).
    struct TFrameSound {
        std::string Path;
        int32_t Volume, Tempo, Balance;
    };
    std::vector<TFrameSound> FrameSounds(int32_t f) const;

    // The table entries of frame f; zeros outside the tables.
    TQyrFlash GetTargetFlash(int32_t f) const;
    TQyrFlash GetScreenFlash(int32_t f) const;
    int16_t GetShake(int32_t f) const;
    // 0 without timing rows; else min(20, the Frame of the last timing row).
    int32_t GetTimingSpan() const;

    // The sheet the mirror flag picks: 0 the sheet as loaded, 1 the mirror.
    TNimbraSheet& SheetByMirror() { return Sheets[Mirror ? 1 : 0]; }

    TQyrAnimationItem* Animation = nullptr; // not owned
    std::string ImageName;                  // the name of the loaded sheet
    std::array<TNimbraSheet, 2> Sheets;     // the sheet as loaded and its mirror
    TNimbraSheet& Sheet = Sheets[0];
    TNimbraSheet& MirrorSheet = Sheets[1];
    std::vector<TQyrFlash> TargetFlashes;   // frame count + 10 entries
    std::vector<TQyrFlash> ScreenFlashes;
    std::vector<int16_t> Shakes;            // 0 none, 1 the target, 2 the screen
    int32_t Mirror = 0;                     // 0 or 1

private:
    void LoadImage(const std::string& name);
    void BuildTables(bool skipTables);
    // The side of a cell: 128 for large cells, else 96.
    int32_t CellSize() const;
    void DrawCells(TNimbraBoard& board, int32_t x, int32_t y, int32_t f, bool large,
                   const TQyrFlash* flash);
};

} // namespace kivo

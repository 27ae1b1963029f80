// Scenario runs of the player on the demo game (tools/demo): the headless
// harness with the demo game written into its folder, key presses that the
// input poll sees, and reference boards of single sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameWindows.h"
#include "media/NimbraSheet.h"
#include "support/Harness.h"

namespace kivo::test {

class TSceneScenario {
public:
    // The demo game in the harness's folder; edit, when given, runs on its
    // database (loaded, changed, written back).
    explicit TSceneScenario(const std::function<void()>& edit = {});

    // The key goes down at frame and up two frames later, so that the
    // 10-ms input poll sees it.
    void Press(int64_t frame, int virtualKey);
    // Presses the keys one after the other from frame from, gap frames
    // apart; the frame one gap after the last.
    int64_t Keys(const std::vector<int>& keys, int64_t from, int64_t gap = 6);

    // The lines of the message box, whenever it is open, at every frame from
    // from to before to, gathered in Seen.
    void WatchLines(int64_t from, int64_t to);
    std::set<std::string> Seen;

    // From frame 0 to frames, the scene number and the screen's brightness
    // at every frame (Frames[f]), as the frame wait sees them.
    struct TFrame {
        int Scene = -1;
        int Brightness = -1;
    };
    void Probe(int64_t frames);
    // The first probed frame at or after from whose state matches.
    int64_t FirstFrame(const std::function<bool(const TFrame&)>& match, int64_t from = 0) const;

    // A save file of the given header time and leader in the game folder
    // (WriteSaveHeaderFile).
    void WriteSave(int slot, double time, const std::string& leader,
                   const std::vector<uint8_t>& trailer = {});

    // True when an audio call of that name was made on a file whose path
    // ends with fileEnd.
    bool Played(const std::string& call, const std::string& fileEnd) const;
    // How many such calls were made.
    int PlayCount(const std::string& call, const std::string& fileEnd) const;

    TGameHarness Game;
    std::vector<TFrame> Frames;
};

// A save file in folder (ending with '/') of the slot, holding the header
// of the given time and leader (which the save list shows) and then trailer.
void WriteSaveHeaderFile(const std::string& folder, int slot, double time,
                         const std::string& leader, const std::vector<uint8_t>& trailer = {});

// The window as shown, its cursor hidden, against a plain window of the
// same rectangle with the texts drawn by hand, each on a cleared screen
// board. The window's cursor and activity come back after.
::testing::AssertionResult WindowLooks(TQyrWindow& w, const std::function<void(TQyrWindow&)>& texts,
                                       const std::string& name);

// The 320x240 board a sheet that load fills gives when drawn at (0, 0).
std::vector<uint16_t> SheetOnBoard(const std::function<void(TNimbraSheet&)>& load);

} // namespace kivo::test

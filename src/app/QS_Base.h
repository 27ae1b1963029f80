// The base of the scenes and the modal frame operations that scenes and
// script commands run while they block: one frame with drawing, fades of the
// screen brightness, a white flash, and the screen transitions that turn the
// old screen into the new one over 41 frames.
//
// The scene contract: the main loop calls the per-frame Update of the scene
// whose number GameSystem holds; its first call after a Reset starts the
// scene. Draw paints the whole scene onto the screen board and is what every
// modal operation here calls while it waits.
#pragma once

#include <cstdint>

#include "media/NimbraSheet.h"

namespace kivo {

enum TQyrTransition : uint8_t {
    trFade = 0,
    trRandomBlocks = 1,
    trBlocksDown = 2,
    trBlocksUp = 3,
    trBlinds = 4,
    trStripesHorizontal = 5,
    trStripesVertical = 6,
    trBorderToCenter = 7,
    trCenterToBorder = 8,
    trScrollUp = 9,
    trScrollDown = 10,
    trScrollLeft = 11,
    trScrollRight = 12,
    trDivideVertical = 13,
    trDivideHorizontal = 14,
    trDivideCross = 15,
    trZoom = 16,
    trMosaic = 17,
    trWave = 18,
    trInstant = 19,
    trNone = 20,
};

class TQyrScene {
public:
    static constexpr int32_t ScreenWidth = 320;
    static constexpr int32_t ScreenHeight = 240;
    static constexpr int32_t TransitionFrames = 41;

    // Both boards 320x240, black.
    TQyrScene();
    virtual ~TQyrScene() = default;
    TQyrScene(const TQyrScene&) = delete;
    TQyrScene& operator=(const TQyrScene&) = delete;

    // Clears both boards to black. Every scene calls it first in its own.
    virtual void Reset();
    // One frame of the scene (the first call after a Reset starts it).
    virtual void Update() = 0;
    // Draws the whole scene onto GameDraw's screen board.
    virtual void Draw() = 0;

    // One modal frame: Draw and present unless the frame is late, then wait.
    void WaitFrame();
    // Brightness fades by Step a frame up to 100 / down to 0, then Draw,
    // present and flush the input.
    void FadeIn(double step);
    void FadeOut(double step);
    // A white double flash over 20 frames; the brightness ends at 100.
    void FlashScreen();
    // A transition from the screen as shown to this scene.
    void ShowScreen(uint8_t kind);
    // A transition from this scene to black; the brightness ends at 0.
    void EraseScreen(uint8_t kind);
    // The engine of both.
    void RunTransition(bool show, uint8_t kind);
    // 41 frames blending OldScreen into NewScreen.
    void CrossFade();
    // The screen board := Source in N x N blocks on a grid shifted at random.
    void DrawMosaic(const TNimbraBoard& source, int32_t n);
    // The screen board := Source with every row shifted along a sine of
    // amplitude 2 N; uncovered columns black.
    void DrawWave(const TNimbraBoard& source, int32_t n);

    // The picture a transition starts from and the one it ends on.
    TNimbraBoard OldScreen;
    TNimbraBoard NewScreen;

private:
    // The frame is on time: drawing and presenting is worth it.
    static bool NotLagging();
    static void FlushInput();
    void CopyPieces(uint8_t kind, bool show, int32_t i, const int32_t* order);
    void DrawWhole(uint8_t kind, bool show, int32_t i);
    void DrawZoom(bool show, int32_t i);
};

// GameDraw's screen board (it must exist).
TNimbraBoard& ScreenBoard();

} // namespace kivo

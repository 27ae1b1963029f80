// The title scene (scene 6): the built-in start-up logo once per run, then
// the title picture with its music and the window of the three commands:
// new game, continue (the load screen) and shutdown.
#pragma once

#include <cstdint>

#include "app/GameWindows.h"
#include "app/QS_Base.h"

namespace kivo {

class TQyrTitleScene : public TQyrScene {
public:
    TQyrTitleScene();

    // Base reset; not started, picture freed, window hidden; the next start
    // is a first start (logo and full opening).
    void Reset() override;
    void Update() override;
    void Draw() override;

    // The first update after a reset or a Leave.
    void Start();
    // Fades out, blanks the screen, resets the scene; the caller then sets
    // the next scene.
    void Leave();
    // Fades the logo in, holds it (at most 80 frames, ending early while the
    // decision key is held) and fades it out.
    void ShowLogo();

    uint8_t Started = 0;
    uint8_t FirstStart = 1;
    uint8_t ContinueEnabled = 0;
    TNimbraSheet Picture;
    TQyrWindow Window;
};

extern TQyrTitleScene* TitleScene;

} // namespace kivo

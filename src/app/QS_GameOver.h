// The game-over scene (scene 7): the game-over picture until the decision
// or the cancel key, then a restart of the whole game at the title.
#pragma once

#include <cstdint>

#include "app/QS_Base.h"

namespace kivo {

class TQyrGameOverScene : public TQyrScene {
public:
    TQyrGameOverScene();

    void Reset() override;
    void Update() override;
    void Draw() override;

    void Start();
    // Fades out over 100 frames and restarts the game (ENimbraDrawReset).
    [[noreturn]] void Leave();

    uint8_t Started = 0;
    TNimbraSheet Picture;
};

extern TQyrGameOverScene* GameOverScene;

} // namespace kivo

/*
 * Loads the picture on the first Update, draws it over a filled screen, and on either key fades
 * out, frees it and restarts.
 */
#include "app/QS_GameOver.h"

#include "data/DataBaseObj.h"
#include "data/QD_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"

namespace kivo {

TQyrGameOverScene* GameOverScene = nullptr;

TQyrGameOverScene::TQyrGameOverScene() {
    Reset();
}

void TQyrGameOverScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    Picture.FreeImage();
}

void TQyrGameOverScene::Start() {
    Picture.SetSize(ScreenWidth, ScreenHeight);
    Picture.LoadFromResourceFile(DbSystem->GameOverGraphic, "GameOver", Point(0, 0), true);
    Started = 1;
    FadeIn(1);
}

void TQyrGameOverScene::Update() {
    if (!Started) Start();
    if (GameInput->IsTriggered(ibDecide) || GameInput->IsTriggered(ibCancel)) Leave();
}

void TQyrGameOverScene::Leave() {
    FadeOut(1);
    // Has to come before GameDraw->Reset, which does not return: the picture is freed here and
    // Started cleared, so that the next game over loads it anew.
    Reset();
    GameDraw->Reset();
}

void TQyrGameOverScene::Draw() {
    if (!Started) return;
    TNimbraBoard& screen = ScreenBoard();
    screen.FillRect(Rect(0, 0, ScreenWidth, ScreenHeight), TColor{});
    screen.Draw(0, 0, Picture, Picture.GetBoundsRect());
}

} // namespace kivo

/*
 * Runs the title as a scene that starts late: the first Update after a reset calls Start, which
 * plays the logo and opening inside that one call, and later updates answer the command window.
 * New game and continue go through Leave, which resets the scene, so coming back runs Start again.
 * FirstStart is 1 after a plain Reset but 0 after Leave, which shortens the opening and puts the
 * cursor on continue.
 */
#include "app/QS_Title.h"

#include <algorithm>

#include "app/GameMain.h"
#include "app/QS_SaveFile.h"
#include "data/DataBaseObj.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"

namespace kivo {

TQyrTitleScene* TitleScene = nullptr;

namespace {

// Frames of the start-up logo: dark before it, held, and held at most
// while the decision key is not down.
constexpr int32_t LogoDarkFrames = 10;
constexpr int32_t LogoHoldFrames = 20;
constexpr int32_t LogoMoreFrames = 60;
// The waits of a new game: with the music fading, then after it stopped.
constexpr int32_t NewGameFadeFrames = 48;
constexpr int32_t NewGameQuietFrames = 16;

enum TTitleCommand : int32_t { tcNewGame = 0, tcContinue = 1, tcShutdown = 2 };

} // namespace

TQyrTitleScene::TQyrTitleScene() {
    Reset();
}

void TQyrTitleScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    Picture.FreeImage();
    Window.Hide();
    FirstStart = 1;
}

void TQyrTitleScene::Start() {
    // Set before the logo runs, because Draw returns at once while this is 0.
    Started = 1;
    Picture.SetSize(ScreenWidth, ScreenHeight);
    // The qualifier is needed because a bare ShowLogo here names the method, not the global flag.
    if (FirstStart && kivo::ShowLogo) {
        for (int32_t i = 0; i < LogoDarkFrames; ++i)
            WaitFrame();
        Picture.LoadFromXyzResource(ProgramResources(), "LOGO1", true);
        ShowLogo();
        // Cleared only after the logo has faded out, since Draw shows Picture on this flag even
        // when ShowTitle is off.
        kivo::ShowLogo = false;
    }

    ContinueEnabled = 0;
    for (int32_t slot = 1; slot <= SaveSlotCount; ++slot)
        if (GameSaveData->LoadSlotHeader(slot) && GameSaveHeader->Time > 0) {
            ContinueEnabled = 1;
            break;
        }

    Picture.LoadFromResourceFile(DbSystem->TitleGraphic, "Title", Point(0, 0), true);
    if (ShowTitle) GameSystem->PlayMusic(GameSystem->TitleMusic());

    const std::string& newGame = DbVocabulary->GetTerm(vtNewGame);
    const std::string& continueWord = DbVocabulary->GetTerm(vtContinue);
    const std::string& shutdown = DbVocabulary->GetTerm(vtShutdown);
    const size_t longest = std::max({newGame.size(), continueWord.size(), shutdown.size()});
    // Six pixels for each byte of the longest word plus a margin of 8 on both sides, centred on x
    // 160: a longest word of 8 bytes gives width 64 and x 128.
    const int32_t width = 6 * static_cast<int32_t>(longest) + 16;
    const int32_t x = 160 - width / 2;

    // The window is still hidden here, so on a first start the picture fades in alone.
    if (ShowTitle && FirstStart) FadeIn(3);
    if (ShowTitle)
        Window.Setup(x, 148, width, 64, FirstStart != 0);
    else
        Window.Setup(x, 88, width, 64, false);
    Window.DrawText(8, 8, newGame, 0, true);
    Window.DrawText(8, 24, continueWord, ContinueEnabled ? 0 : 3, true);
    Window.DrawText(8, 40, shutdown, 0, true);
    Window.SetActive(true);
    // The cursor goes to continue even when no save was found; Update then answers a decision
    // there with the buzzer.
    if (!FirstStart) Window.SetCursor(tcContinue);
    FadeIn(20);
}

void TQyrTitleScene::ShowLogo() {
    FadeIn(10);
    GameDraw->ResetTiming();
    for (int32_t i = 0; i < LogoHoldFrames; ++i)
        WaitFrame();
    for (int32_t i = 0; i < LogoMoreFrames; ++i) {
        GameInput->Update();
        if (GameInput->IsPressed(ibDecide)) break;
        WaitFrame();
    }
    GameInput->Flush();
    FadeOut(10);
}

void TQyrTitleScene::Update() {
    if (!Started) Start();
    Window.Update();
    if (!Window.IsOpen() || !GameInput->IsTriggered(ibDecide)) return;
    switch (Window.Cursor) {
    case tcNewGame: {
        GameSystem->PlaySound(GameSystem->DecisionSound());
        GameSystem->FadeOutMusic(800);
        // Leave comes first, so the waits below run with the picture freed and Draw returning
        // early, while the music fades.
        Leave();
        for (int32_t i = 0; i < NewGameFadeFrames; ++i)
            GameDraw->WaitFrame();
        GameSystem->StopMusic();
        for (int32_t i = 0; i < NewGameQuietFrames; ++i)
            GameDraw->WaitFrame();
        GameSystem->Scene = scField;
        GameSaveData->NewGame();
        if (FormQyrGameMain)
            if (TQyrScene* field = FormQyrGameMain->Scenes[scField]) field->FadeIn(3);
        break;
    }
    case tcContinue:
        if (!ContinueEnabled) {
            GameSystem->PlaySound(GameSystem->BuzzerSound());
            break;
        }
        GameSystem->PlaySound(GameSystem->DecisionSound());
        Leave();
        GameSystem->Scene = scSaveFile;
        SaveFileScene->SaveMode = 0;
        break;
    case tcShutdown:
        GameSystem->PlaySound(GameSystem->DecisionSound());
        GameSystem->FadeOutMusic(400);
        FadeOut(4);
        // The close request goes through the main form's close query, as the
        // window's own close button does.
        MainQueue().Post([] { Application().Close(); });
        break;
    default:
        break;
    }
}

void TQyrTitleScene::Leave() {
    FadeOut(20);
    ScreenBoard().Clear();
    GameDraw->Flip();
    Reset();
    // Reset has just set this to 1, so it must be cleared afterwards or a return to the title
    // would replay the full opening.
    FirstStart = 0;
}

void TQyrTitleScene::Draw() {
    if (!Started) return;
    TNimbraBoard& screen = ScreenBoard();
    const TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    const bool picture = kivo::ShowLogo || ShowTitle;
    // An opaque picture over the whole screen leaves nothing of the background.
    const bool covered = picture && !Picture.Transparent && Picture.Opacity >= 255 &&
                         Picture.Width() >= ScreenWidth && Picture.Height() >= ScreenHeight;
    // The fill is skipped only when the picture hides all of it; a smaller, transparent or partly
    // faded picture needs the background under it.
    if (!covered)
        screen.FillRect(Rect(0, 0, ScreenWidth, ScreenHeight),
                        graphic ? graphic->BackgroundColor() : TColor{});
    if (picture) screen.Draw(0, 0, Picture, Picture.GetBoundsRect());
    Window.Draw();
}

} // namespace kivo

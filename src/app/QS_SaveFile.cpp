#include "app/QS_SaveFile.h"

#include <algorithm>
#include <new>
#include <string>

#include "app/GameMain.h"
#include "data/DataBaseObj.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"

namespace kivo {

TQyrSaveFileScene* SaveFileScene = nullptr;

namespace {

constexpr int32_t FaceSize = 48;
// The list shows three slots from y 40; the first slot scrolls to 13.
constexpr int32_t ListTop = 40;
constexpr int32_t LastTopSlot = SaveSlotCount - 2;
constexpr int32_t ScrollStep = 8;
// The waits of a load: with the music fading, then after it stopped.
constexpr int32_t LoadFadeFrames = 48;
constexpr int32_t LoadQuietFrames = 16;

// Tells the person at the window why a save or a load failed, in a box that
// returns to the game when it is closed.
void ShowFailure(const std::string& text, const std::string& fileName) {
    Services().MessageBoxes->ShowError(Application().Title, text, fileName);
}

} // namespace

// ---- one slot ----

TQyrSaveFileWindow::TQyrSaveFileWindow() {
    for (TNimbraSheet& face : Faces)
        face.Transparent = 1;
}

void TQyrSaveFileWindow::Setup(int32_t slot, bool saveMode) {
    TQyrWindow::Setup(0, 0, 320, 64, false);
    ItemCount = 1;
    const std::string& fileWord = DbVocabulary->GetTerm(vtSaveSlot);
    CursorWidth = 6 * static_cast<int32_t>(fileWord.size()) + 15;
    Slot = slot;

    // An unreadable slot shows as empty, whatever its header read before the
    // file broke off.
    const bool readable = GameSaveData->LoadSlotHeader(slot);
    const TQyrgSaveHeader& header = *GameSaveHeader;
    Time = readable ? header.Time : 0.0;

    DrawText(8, 8, fileWord + "\x01" + Format("%2d", slot), HoldsSave() || saveMode ? 0 : 3,
             true);
    for (TNimbraSheet& face : Faces)
        face.Clear();
    if (!HoldsSave()) return;
    DrawText(8, 24, header.LeaderName, 0, true);
    DrawText(8, 40, DbVocabulary->GetTerm(vtLevelShort), 1, true);
    DrawText(20, 40, Format("%2d", header.LeaderLevel), 0, true);
    DrawText(50, 40, DbVocabulary->GetTerm(vtHPShort), 1, true);
    DrawText(62, 40, Format("%3d", header.LeaderHP), 0, true);
    for (int32_t member = 0; member < 4; ++member) {
        TNimbraSheet& face = Faces[static_cast<size_t>(member)];
        const int32_t index = header.FaceIndex(member);
        face.SetSize(FaceSize, FaceSize);
        face.LoadFromResourceFile(header.FaceName(member), "FaceSet",
                                  FaceCellOrigin(index), false);
    }
}

void TQyrSaveFileWindow::Draw() {
    TQyrWindow::Draw();
    if (!IsVisible() || !GameDraw || !GameDraw->Board()) return;
    for (int32_t i = 0; i < 4; ++i) {
        TNimbraSheet& face = Faces[static_cast<size_t>(i)];
        if (face.Width() > 0)
            GameDraw->Board()->Draw(X + 96 + 56 * i, Y + 8, face, face.GetBoundsRect());
    }
}

// ---- the scene ----

TQyrSaveFileScene::TQyrSaveFileScene() {
    Reset();
}

void TQyrSaveFileScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    HelpWindow.Hide();
    SaveMode = 0;
    ReturnToMenu = 0;
    TopSlot = 1;
    SelectedSlot = 1;
    Counter = 0;
    ScrollOffset = 0;
}

void TQyrSaveFileScene::Start() {
    ScreenBoard().Clear();
    GameDraw->Flip();
    Started = 1;
    HelpWindow.Setup(0, 0, 320, 32, false);
    HelpWindow.SetText(DbVocabulary->GetTerm(SaveMode ? vtSavePrompt : vtLoadPrompt));
    for (int32_t slot = 1; slot <= SaveSlotCount; ++slot)
        Slots[static_cast<size_t>(slot)].Setup(slot, SaveMode != 0);
    if (SaveMode) {
        // The slot number comes from a save file: keep it a slot.
        SelectedSlot = Clamp(GameSystem->LastSaveSlot, 1, SaveSlotCount);
    } else {
        SelectedSlot = 1;
        for (int32_t slot = 2; slot <= SaveSlotCount; ++slot)
            if (Slots[static_cast<size_t>(slot)].Time >
                Slots[static_cast<size_t>(SelectedSlot)].Time)
                SelectedSlot = slot;
    }
    TopSlot = std::max(1, SelectedSlot - 2);
    Slots[static_cast<size_t>(SelectedSlot)].SetActive(true);
    Counter = 0;
    FadeIn(20);
}

void TQyrSaveFileScene::Select(int32_t slot) {
    GameSystem->PlaySound(GameSystem->CursorSound());
    Slots[static_cast<size_t>(SelectedSlot)].SetCursorVisible(false);
    SelectedSlot = slot;
    Slots[static_cast<size_t>(SelectedSlot)].SetActive(true);
}

void TQyrSaveFileScene::Update() {
    if (!Started) Start();
    HelpWindow.Update();
    for (int32_t slot = 1; slot <= SaveSlotCount; ++slot)
        Slots[static_cast<size_t>(slot)].Update();
    ++Counter;
    ScrollOffset = ScrollOffset < 0 ? std::min(ScrollOffset + ScrollStep, 0)
                                    : std::max(ScrollOffset - ScrollStep, 0);
    // Keys wait until the list stands still.
    if (ScrollOffset != 0) return;
    if (GameInput->IsRepeated(ibDown) && SelectedSlot < SaveSlotCount) {
        Select(SelectedSlot + 1);
        if (SelectedSlot - 3 >= TopSlot) {
            ++TopSlot;
            ScrollOffset = -SlotHeight;
        }
    } else if (GameInput->IsRepeated(ibUp) && SelectedSlot > 1) {
        Select(SelectedSlot - 1);
        if (SelectedSlot < TopSlot) {
            --TopSlot;
            ScrollOffset = SlotHeight;
        }
    }
    if (GameInput->IsTriggered(ibDecide)) {
        if (SaveMode)
            SaveChosen();
        else
            LoadChosen();
    } else if (GameInput->IsTriggered(ibCancel)) {
        GameSystem->PlaySound(GameSystem->CancelSound());
        Leave();
        if (SaveMode)
            GameSystem->Scene = ReturnToMenu ? scMenu : scField;
        else
            GameSystem->Scene = scTitle;
    }
}

void TQyrSaveFileScene::SaveChosen() {
    GameSystem->PlaySound(GameSystem->DecisionSound());
    const int32_t lastSlot = GameSystem->LastSaveSlot;
    const int32_t saves = GameSystem->SavesMade;
    GameSystem->LastSaveSlot = SelectedSlot;
    IncSaturated(GameSystem->SavesMade);
    try {
        GameSaveData->SaveSlot(SelectedSlot);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The slot keeps its old file and the game its state; the scene stays.
        GameSystem->LastSaveSlot = lastSlot;
        GameSystem->SavesMade = saves;
        GameSystem->PlaySound(GameSystem->BuzzerSound());
        ShowFailure("The game could not be saved: " + e.Message, e.FileName);
        return;
    }
    Leave();
    GameSystem->Scene = ReturnToMenu ? scMenu : scField;
}

void TQyrSaveFileScene::LoadChosen() {
    if (!Slots[static_cast<size_t>(SelectedSlot)].HoldsSave()) {
        GameSystem->PlaySound(GameSystem->BuzzerSound());
        return;
    }
    GameSystem->PlaySound(GameSystem->DecisionSound());
    GameSystem->FadeOutMusic(800);
    Leave();
    for (int32_t i = 0; i < LoadFadeFrames; ++i)
        GameDraw->WaitFrame();
    GameSystem->StopMusic();
    for (int32_t i = 0; i < LoadQuietFrames; ++i)
        GameDraw->WaitFrame();
    // Any failure, an allocation failure included, is a broken save.
    bool loaded = false;
    std::string failure, fileName;
    try {
        const std::string slotFile = GameSaveData->SlotPath(SelectedSlot);
        if (!GameSaveData->LoadSlot(SelectedSlot)) {
            failure = "The save file is gone.";
            fileName = slotFile;
        } else {
            // A save without its party record loads as a reset state, with
            // the party on no map: there is no game to go on with.
            ConcerningFile(slotFile, [] { GameMap->RequireEntered(); });
            loaded = true;
        }
    } catch (const EAbort&) {
        throw;
    } catch (const ENimbraDrawReset&) {
        throw;
    } catch (const EReadError& e) {
        // The reader's plain words tell only that the file is cut short or
        // damaged: the player is told so and which file, and the reader's
        // words stay for whoever looks into it.
        fileName = e.FileName;
        failure = e.Message;
        if (e.Message == EReadError().Message)
            failure = (fileName.empty() ? std::string("the save file")
                                        : "the save file \"" + fileName + "\"") +
                      " is damaged or incomplete (" + e.Message + ").";
    } catch (...) {
        const TFailureText text = DescribeFailure(std::current_exception());
        failure = text.Text;
        fileName = text.FileName;
    }
    if (!loaded) {
        // Nothing half-read goes on: the state is reset and the title shown.
        GameSaveData->ResetAll();
        GameSystem->PlaySound(GameSystem->BuzzerSound());
        ShowFailure("The game could not be loaded: " + failure, fileName);
        GameSystem->Scene = scTitle;
        return;
    }
    GameSystem->Scene = scField;
    TQyrMusic music;
    music.Assign(GameSystem->CurrentMusic);
    music.FadeIn = 0;
    GameSystem->PlayMusic(music, true);
    TQyrgEvent::RefreshPages();
    if (FormQyrGameMain)
        if (TQyrScene* field = FormQyrGameMain->Scenes[scField]) field->FadeIn(3);
}

void TQyrSaveFileScene::Leave() {
    FadeOut(20);
    ScreenBoard().Clear();
    GameDraw->Flip();
    Started = 0;
    HelpWindow.Hide();
    Counter = 0;
    ScrollOffset = 0;
}

void TQyrSaveFileScene::Draw() {
    if (!Started) return;
    TNimbraBoard& screen = ScreenBoard();
    // Black under the windows, so that their cut corners keep no trail of a slide.
    screen.FillRect(Rect(0, 0, ScreenWidth, ScreenHeight), TColor{});
    for (int32_t slot = 1; slot <= SaveSlotCount; ++slot) {
        TQyrSaveFileWindow& window = Slots[static_cast<size_t>(slot)];
        window.X = 0;
        window.Y = (slot - TopSlot) * SlotHeight + ListTop - ScrollOffset;
        if (window.Y < ScreenHeight && window.Y + window.Height > 0) window.Draw();
    }
    HelpWindow.Draw();
    TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    const TColor back = graphic ? graphic->BackgroundColor() : TColor{};
    screen.FillRect(Rect(0, 32, 320, 40), back);
    screen.FillRect(Rect(0, 232, 320, 240), back);
    if ((Counter / 20) % 2 == 0 && graphic) {
        if (TopSlot > 1) graphic->DrawUpArrow(screen, 152, 32);
        if (TopSlot < LastTopSlot) graphic->DrawDownArrow(screen, 152, 232);
    }
}

} // namespace kivo

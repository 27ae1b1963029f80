/*
 * Runs the map screen: Update advances the state on the map by one frame, Draw builds the picture
 * from it, and Update fades out when another scene has been chosen. Transfers take two steps:
 * RequestTransfer stores a target, and DoTransfer, called late in Update, carries it out and goes
 * round again if the events at the new place ask for another. Battle, inn and game over run their
 * own fades and waits before they return. The prepare methods fill in another scene and leave the
 * switch to their caller.
 */
#include "app/QS_Field.h"

#include <algorithm>
#include <array>

#include "app/GameMain.h"
#include "app/GameWindows.h"
#include "app/QS_Name.h"
#include "app/QS_SaveFile.h"
#include "app/QS_Shop.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Ground.h"
#include "data/QD_Map.h"
#include "data/QD_System.h"
#include "game/QGD_Character.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "media/GR_ChipSet.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/Sonvera.h"
#include "platform/Geometry.h"
#include "platform/KeyState.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace kivo {

TQyrFieldScene* FieldScene = nullptr;

namespace {

constexpr int32_t Columns = TQyrFieldScene::LastColumn - TQyrFieldScene::FirstColumn + 1;
constexpr int32_t Rows = TQyrFieldScene::LastRow - TQyrFieldScene::FirstRow + 1;
// The lower tiles that have a chip in the tile set (auto-tiles, animated
// tiles and the plain chips); a tile above them has no picture.
constexpr int32_t LowerTileEnd = 5000 + TQyrChipSetGraphic::LowerChips - 18;
// The most frames the inn waits for its music.
constexpr int32_t InnWaitFrames = 600;

// One cell of the view, read from the map once per Draw. -1 means no tile, and a negative Lower
// drops the whole cell, Upper and panorama included.
struct TCell {
    int32_t Lower = -1;
    int32_t Upper = -1;
    uint8_t LowerAbove = 0;
    uint8_t UpperAbove = 0;
};

// Division rounded down, also below zero, where C++ rounds towards zero: -1 by 16 gives -(16 / 16)
// = -1, and -17 by 16 gives -(32 / 16) = -2. The 64-bit step lets the lowest int32_t be negated.
// The divisor must be positive.
int32_t FloorDiv(int32_t v, int32_t d) {
    return v >= 0 ? v / d : static_cast<int32_t>(-((-int64_t{v} + d - 1) / d));
}

// A map is entered: the map file is loaded and the run-time map knows its
// party.
bool MapEntered() {
    return GameMap && CurrentMap && CurrentMap->ID != 0 && GameMap->Party;
}

TQyrgCharacter* Airship() {
    return GameMap ? GameMap->Vehicles[2] : nullptr;
}

bool MessageClosing() {
    return MessageWindow && MessageWindow->CloseStage > 0;
}

bool HeroSteppingOff() {
    return GameParty && GameParty->Leaving;
}

void ResetHeroAnimation() {
    if (GameParty) GameParty->ResetAnimation();
}

} // namespace

TQyrFieldScene::TQyrFieldScene() {
    FieldSceneLink = this;
}

TQyrFieldScene::~TQyrFieldScene() {
    if (FieldSceneLink == this) FieldSceneLink = nullptr;
    if (FieldScene == this) FieldScene = nullptr;
}

void TQyrFieldScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    TransferPending = 0;
    ForcedDraw = 0;
    TargetMapID = 0;
    TargetX = 0;
    TargetY = 0;
    TargetDirection = 0;
}

// ---- the frame ----

void TQyrFieldScene::Update() {
    if (!Started) {
        FadeIn(10);
        Started = 1;
    }
    if (MessageClosing()) MessageWindow->Shown = 0;
    // The marks are cleared in a pass of their own, before the parallel events and the characters
    // run, so that no update meets a mark left from the previous frame.
    if (GameMap)
        for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
            if (TQyrgCharacter* c = GameMap->GetCharacter(i)) c->UpdatedThisFrame = 0;
    if (GameCommonEvent) GameCommonEvent->UpdateParallel();
    if (GameMap)
        for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
            if (TQyrgCharacter* c = GameMap->GetCharacter(i)) c->Update();
    if (MessageWindow) MessageWindow->Update();
    GamePartyInfo->UpdateTimers();
    GameScreen->Update();
    GamePicture->UpdateAll();
    GameScripter->UpdateField();
    GamePanorama->Update();
    // Comes after the scripts and characters, so that a transfer requested earlier in this frame
    // is carried out in the same Update.
    DoTransfer();
    if (MessageWindow && MessageWindow->CloseStage == 7) ForcedDraw = 1;
    // Clearing Started makes the return to the map begin with a fade-in. The debug key below skips
    // both steps, so Started stays 1 and coming back from there does not fade.
    if (GameSystem->Scene != scField) {
        FadeOut(10);
        Started = 0;
    } else if (GameScripter->TestPlay && Services().Keys->IsKeyDown(vkF9)) {
        GameSystem->Scene = scDebug;
    }
}

// On the same screen row the hero goes after the others and is drawn on top of them; the column
// decides the rest. SortCharacters repeats these tests on stored keys and must keep the same
// order.
int32_t TQyrFieldScene::CompareCharacters(const TQyrgCharacter& a, const TQyrgCharacter& b) {
    if (a.Layer != b.Layer) return a.Layer < b.Layer ? -1 : 1;
    const int32_t ay = a.ScreenY(), by = b.ScreenY();
    if (ay != by) return ay < by ? -1 : 1;
    const bool aHero = GameMap && &a == GameMap->Party;
    const bool bHero = GameMap && &b == GameMap->Party;
    if (aHero != bHero) return aHero ? 1 : -1;
    const int32_t ax = a.ScreenX(), bx = b.ScreenX();
    if (ax != bx) return ax < bx ? -1 : 1;
    return 0;
}

void TQyrFieldScene::SortCharacters(std::vector<TQyrgCharacter*>& list) {
    // The order of CompareCharacters, with each character's screen place
    // worked out once rather than at every comparison (the same comparisons
    // give the same order).
    FSortKeys.clear();
    const TQyrgCharacter* hero = GameMap ? GameMap->Party : nullptr;
    for (TQyrgCharacter* c : list)
        FSortKeys.push_back({c, c->Layer, c->ScreenY(), c->ScreenX(), c == hero});
    std::sort(FSortKeys.begin(), FSortKeys.end(), [](const TSortKey& a, const TSortKey& b) {
        if (a.Layer != b.Layer) return a.Layer < b.Layer;
        if (a.Y != b.Y) return a.Y < b.Y;
        if (a.Hero != b.Hero) return !a.Hero;
        return a.X < b.X;
    });
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = FSortKeys[i].Character;
}

void TQyrFieldScene::Draw() {
    ForcedDraw = 0;
    TNimbraBoard& board = ScreenBoard();
    board.Clear();
    if (!MapEntered()) return;
    // What the pictures will cover with opaque pixels the map and the
    // weather need not draw.
    const TShowAllAtEnd showAll(board);
    GamePicture->FindCovers(board, FCovers);
    FCovers.HideUnderAll(board);

    FBelow.clear();
    FSame.clear();
    FAbove.clear();
    // Events hold the first indexes of the character list. They are spread by Layer, while the
    // characters after them go to the middle list whatever their Layer is. A flying airship is
    // held back and drawn last.
    for (int32_t i = 0; i < GameMap->GetEventCount(); ++i) {
        TQyrgCharacter* e = GameMap->GetEvent(i);
        if (!e || !e->IsOnScreen()) continue;
        if (e->Layer == clBelow)
            FBelow.push_back(e);
        else if (e->Layer == clSame)
            FSame.push_back(e);
        else
            FAbove.push_back(e);
    }
    TQyrgCharacter* airship = Airship();
    for (int32_t i = GameMap->GetEventCount(); i < GameMap->GetCharacterCount(); ++i) {
        TQyrgCharacter* c = GameMap->GetCharacter(i);
        if (!c || !c->IsOnScreen() || (c == airship && c->Flying)) continue;
        FSame.push_back(c);
    }
    SortCharacters(FBelow);
    SortCharacters(FSame);
    SortCharacters(FAbove);

    // The corner of the view in sixteenths of a pixel, 256 to a cell. Shaking moves it the other
    // way: ShakeX 3 takes off 48, which shifts the picture 3 pixels to the right.
    const int32_t sx =
        SaturateToInt32(int64_t{GameMap->ScrollX} - 16 * int64_t{GameScreen->ShakeX});
    const int32_t sy =
        SaturateToInt32(int64_t{GameMap->ScrollY} - 16 * int64_t{GameScreen->ShakeY});
    // tx and ty are the cell at the corner, ox and oy the pixels of it already scrolled past.
    // Rounding down keeps this right left of the map: sx -16 gives tx -1 and ox 15, which puts
    // cell 0 at pixel 1.
    const int32_t tx = FloorDiv(sx, 256), ty = FloorDiv(sy, 256);
    const int32_t ox = PositiveMod(FloorDiv(sx, 16), 16), oy = PositiveMod(FloorDiv(sy, 16), 16);

    TQyrChipSetGraphic* tiles = ChipSetGraphicOf(*CurrentMap);
    const TQyrChipSetItem* chipSet = GameMap->ChipSet;
    std::array<TCell, Columns * Rows> cells;
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Columns; ++c) {
            TCell& cell = cells[static_cast<size_t>(r * Columns + c)];
            const int32_t x = tx + c + FirstColumn, y = ty + r + FirstRow;
            cell.Lower = GameMap->GetLowerChip(x, y);
            if (cell.Lower < 0) continue;
            // A tile past the range has no picture but stays a cell of the map, so the panorama
            // and its upper tile still appear there.
            if (cell.Lower >= LowerTileEnd) cell.Lower = LowerTileEnd;
            cell.Upper = GameMap->GetUpperChip(x, y);
            if (chipSet) {
                cell.LowerAbove = (chipSet->GetLowerPassByTile(cell.Lower) & PassAbove) != 0;
                if (cell.Upper >= 0)
                    cell.UpperAbove = (chipSet->GetUpperPassByTile(cell.Upper) & PassAbove) != 0;
            }
        }

    if (tiles) GameScreen->ApplyScreenTone(tiles->Sheet());
    GameScreen->ApplyScreenTone(GamePanorama->Sheet);

    const bool drawTiles = tiles && tiles->ChipSet;
    const int32_t counter = GameSystem->FrameCount;
    // The panorama shows under every cell without an opaque tile. The cells
    // do not overlap and a tile draws inside its own cell, so the panorama
    // goes first: in bands of rows that need it at the same columns, each
    // band in runs of adjacent cells.
    static_assert(Columns <= 32, "a row of cells fits a mask");
    std::array<uint32_t, Rows> panoramaCells{};
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Columns; ++c) {
            const TCell& cell = cells[static_cast<size_t>(r * Columns + c)];
            if (cell.Lower >= 0 &&
                (!drawTiles || cell.Lower >= LowerTileEnd || !tiles->IsTileOpaque(cell.Lower)))
                panoramaCells[static_cast<size_t>(r)] |= uint32_t{1} << c;
        }
    // Rows with equal masks form a band, and a run of set bits becomes one DrawArea call. Bits 1
    // and 2 in rows 0 to 2 give 32 by 48 pixels at x = -ox, y = -16 - oy, in place of six single
    // cells.
    for (int32_t r = 0; r < Rows;) {
        const uint32_t mask = panoramaCells[static_cast<size_t>(r)];
        int32_t rowEnd = r + 1;
        while (rowEnd < Rows && panoramaCells[static_cast<size_t>(rowEnd)] == mask)
            ++rowEnd;
        for (int32_t c = 0; c < Columns;) {
            if (!(mask >> c & 1)) {
                ++c;
                continue;
            }
            int32_t columnEnd = c + 1;
            while (columnEnd < Columns && (mask >> columnEnd & 1))
                ++columnEnd;
            GamePanorama->DrawArea(board, 16 * (c + FirstColumn) - ox, 16 * (r + FirstRow) - oy,
                                   16 * (columnEnd - c), 16 * (rowEnd - r), GameScreen->ShakeX,
                                   GameScreen->ShakeY);
            c = columnEnd;
        }
        r = rowEnd;
    }
    // Run once before and once after the middle characters. The two tiles of a cell are tested
    // apart, so the ground can lie under the hero while the upper tile of the same cell covers
    // him.
    const auto tilePass = [&](bool above) {
        for (int32_t r = 0; r < Rows; ++r)
            for (int32_t c = 0; c < Columns; ++c) {
                const TCell& cell = cells[static_cast<size_t>(r * Columns + c)];
                if (cell.Lower < 0) continue;
                const int32_t x = 16 * (c + FirstColumn) - ox, y = 16 * (r + FirstRow) - oy;
                const bool hasPicture = cell.Lower < LowerTileEnd;
                if (!drawTiles) continue;
                if (hasPicture && (cell.LowerAbove != 0) == above)
                    tiles->DrawTile(board, x, y, 16, cell.Lower, counter);
                if (cell.Upper >= 0 && (cell.UpperAbove != 0) == above)
                    tiles->DrawTile(board, x, y, 16, cell.Upper, counter);
            }
    };
    tilePass(false);
    for (TQyrgCharacter* c : FBelow)
        c->Draw(board);
    // Drawing moves no character: each one's screen row is worked out once.
    FSameY.clear();
    for (const TQyrgCharacter* c : FSame)
        FSameY.push_back(c->ScreenY());
    // Each band takes screen rows top + 1 to top + 16: with oy 4, row 0 takes -3 to 12 and row 1
    // takes 13 to 28. The bands do not overlap, so no character is drawn twice, and one outside
    // them is not drawn. Inside a band the sorted order holds.
    for (int32_t row = -1; row <= 16; ++row) {
        const int32_t top = 16 * row - oy;
        for (size_t i = 0; i < FSame.size(); ++i) {
            const int32_t y = FSameY[i];
            if (y > top && y <= top + 16) FSame[i]->Draw(board);
        }
    }
    tilePass(true);
    for (TQyrgCharacter* c : FAbove)
        c->Draw(board);
    if (airship && airship->Flying && airship->MapID == GameMap->Party->MapID &&
        airship->IsOnScreen())
        airship->Draw(board);

    GameScreen->DrawWeather(board);
    GamePicture->DrawAll(board, FCovers);
    GameScreen->DrawAnimation(board);
    if (MessageWindow) MessageWindow->Draw();
    DrawTimers(board);
    if (DbSystem && DbSystem->ShowFrame == 1 && GameSystem->Graphic)
        GameSystem->Graphic->DrawFrame(board);
}

void TQyrFieldScene::DrawTimers(TNimbraBoard& board) {
    if (!GameSystem->Graphic) return;
    // A visible message box with Position 0 moves the timers from row 4 to row 220, out of its
    // way.
    const bool top = MessageWindow && MessageWindow->IsVisible() && MessageWindow->Position == 0;
    const int32_t y = top ? 220 : 4;
    if (GamePartyInfo->Timer1Visible)
        GameSystem->Graphic->DrawTimer(board, 4, y, GamePartyInfo->Timer1Frames);
    if (GamePartyInfo->Timer2Visible)
        GameSystem->Graphic->DrawTimer(board, 276, y, GamePartyInfo->Timer2Frames);
}

// ---- transfers ----

void TQyrFieldScene::RequestTransfer(int32_t mapID, int32_t x, int32_t y, int32_t direction) {
    // A second request before DoTransfer runs replaces the first. Directions 1 to 4 turn the hero;
    // other values leave the facing alone.
    TransferPending = 1;
    TargetMapID = mapID;
    TargetX = x;
    TargetY = y;
    TargetDirection = direction;
}

// Does for the events and parallel common events what Update does, while the other characters
// stand still. Thus events at a new place are up to date before the screen is shown.
void TQyrFieldScene::RefreshEvents() {
    if (!GameMap) return;
    for (int32_t i = 0; i < GameMap->GetEventCount(); ++i)
        if (TQyrgCharacter* e = GameMap->GetEvent(i)) e->UpdatedThisFrame = 0;
    if (GameCommonEvent) GameCommonEvent->UpdateParallel();
    for (int32_t i = 0; i < GameMap->GetEventCount(); ++i)
        if (TQyrgCharacter* e = GameMap->GetEvent(i)) e->Update();
}

void TQyrFieldScene::DoTransfer() {
    if (!TransferPending || !GameMap || !GameMap->Party) return;
    // The request stays pending while the hero is stepping off, and a later Update tries again.
    if (HeroSteppingOff()) return;
    if (MessageWindow) MessageWindow->Close();
    // Read before the erase, which can darken the screen itself. A transfer begun in the dark gets
    // neither the erase nor the show transition.
    const bool lit = ScreenBoard().Brightness > 0;
    if (lit && GameSystem->TeleportEraseTransition() != trNone) {
        ResetHeroAnimation();
        EraseScreen(GameSystem->TeleportEraseTransition());
    }
    while (TransferPending) {
        // Cleared before the events run: if RefreshEvents leads to another request, the loop goes
        // round again before ShowScreen, and the place in between is passed through unseen.
        TransferPending = 0;
        TQyrgCharacter& hero = *GameMap->Party;
        const int32_t oldMap = hero.MapID;
        hero.SetPosition(TargetMapID, TargetX, TargetY);
        if (hero.MapID != oldMap) {
            GameScreen->FlashRed = GameScreen->FlashGreen = GameScreen->FlashBlue = 0;
            GameScreen->FlashLevel = 0.0;
            GameScreen->FlashFrames = 0;
            GamePicture->EraseAll();
            GameScreen->AnimationPlaying = 0;
        }
        if (ScreenBoard().Brightness == 0) ResetHeroAnimation();
        if (TargetDirection >= 1 && TargetDirection <= 4) {
            hero.MoveDir = static_cast<uint8_t>(TargetDirection - 1);
            hero.UpdateFacing();
        }
        RefreshEvents();
        GameDraw->ProcessMessages();
    }
    if (lit) ShowScreen(GameSystem->TeleportShowTransition());
}

// ---- the modal entry points ----

void TQyrFieldScene::StartBattle() {
    if (MessageWindow) MessageWindow->Close();
    if (GameSystem->TeleportEraseTransition() != trNone) ResetHeroAnimation();
    WaitFrame();
    // The music to return to is stored before the battle music takes its place. The running sounds
    // are stopped before the start sound, which would otherwise be cut off with them.
    GameSystem->BattleReturnMusic.Assign(GameSystem->CurrentMusic);
    SonveraStopAllSounds();
    GameSystem->PlaySound(GameSystem->BattleStartSound());
    GameSystem->PlayMusic(GameSystem->BattleMusic());
    GameSystem->FaceName.clear();
    GameSystem->LoadFace();
    const bool dark = ScreenBoard().Brightness == 0;
    if (BattleScene) BattleScene->KeepMapErased = dark;
    if (!dark) FlashScreen();
    EraseScreen(GameSystem->BattleStartEraseTransition());
    GameSystem->Scene = scBattle;
    // A condition already set is kept. The first successful roll wins, and a set bit is needed for
    // a roll: SpecialBattles 5 tries initiative, then surround, and skips the other two.
    if (BattleScene && BattleScene->Condition == bcNormal && BattleScene->TerrainID >= 1) {
        const TQyrGroundItem& terrain = *DbGround->ItemByID(BattleScene->TerrainID);
        const int32_t bits = terrain.SpecialBattles;
        if ((bits & 1) && Random(100) < terrain.InitiativeChance)
            BattleScene->Condition = bcInitiative;
        else if ((bits & 2) && Random(100) < terrain.BackAttackChance)
            BattleScene->Condition = bcBackAttack;
        else if ((bits & 4) && Random(100) < terrain.SurroundChance)
            BattleScene->Condition = bcSurround;
        else if ((bits & 8) && Random(100) < terrain.PincerChance)
            BattleScene->Condition = bcPincer;
    }
}

void TQyrFieldScene::Inn() {
    TQyrMusic music;
    music.Assign(GameSystem->CurrentMusic);
    GameSystem->FadeOutMusic(800);
    if (MessageWindow) MessageWindow->Close();
    ResetHeroAnimation();
    FadeOut(3);
    GameSystem->PlayMusic(GameSystem->InnMusic());
    for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
        if (TQyrgPlayerItem* member = GamePartyInfo->Member(i)) member->FullRecover();
    // The map stands still, for the loop flips frames without calling Update. It ends when the
    // music stops or has looped, after one frame if none is playing, and after 600 frames at the
    // latest.
    for (int32_t frame = 0; frame < InnWaitFrames; ++frame) {
        GameDraw->Flip();
        GameDraw->WaitFrame();
        if (!SonveraIsMusicPlaying() || SonveraMusicLooped()) break;
    }
    GameSystem->PlayMusic(music);
    FadeIn(3);
}

void TQyrFieldScene::CheckGameOver() {
    if (GamePartyInfo->MemberCount <= 0) return;
    for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
        if (TQyrgPlayerItem* member = GamePartyInfo->Member(i))
            if (member->IsAlive()) return;
    // Whole field frames run until the box is gone. The scene must still be scField meanwhile, or
    // Update would fade out, so scGameOver is set after the loop.
    if (GameSystem->Scene == scField && MessageWindow) {
        MessageWindow->Close();
        while (MessageWindow->IsVisible()) {
            Update();
            WaitFrame();
        }
    }
    GameSystem->PlayMusic(GameSystem->GameOverMusic());
    GameSystem->Scene = scGameOver;
    FadeOut(3);
}

bool TQyrFieldScene::ScreenDark() const {
    return ScreenBoard().Brightness == 0;
}

// The class name in front of the inner call is needed: without it the method would call itself
// without end.
void TQyrFieldScene::EraseScreen(uint8_t transition) {
    TQyrScene::EraseScreen(transition);
}

void TQyrFieldScene::ShowScreen(uint8_t transition) {
    TQyrScene::ShowScreen(transition);
}

// Fades another scene, given by its index in Scenes; an index past the end or an empty place does
// nothing.
void TQyrFieldScene::FadeOut(uint8_t scene, double step) {
    if (TQyrScene* target = FormQyrGameMain && scene < FormQyrGameMain->Scenes.size()
                                ? FormQyrGameMain->Scenes[scene]
                                : nullptr)
        target->FadeOut(step);
}

void TQyrFieldScene::HideMessage() {
    if (MessageWindow) MessageWindow->Hide();
}

// For a save asked for from the map: ReturnToMenu is 0 here, where the menu sets 1. False means
// there is no save scene to switch to.
bool TQyrFieldScene::PrepareSaveScene() {
    if (!SaveFileScene) return false;
    SaveFileScene->SaveMode = 1;
    SaveFileScene->ReturnToMenu = 0;
    return true;
}

bool TQyrFieldScene::PrepareShop(int32_t kind, int32_t messageSet,
                                 const TQyrBranchResultRef& result,
                                 const std::vector<int32_t>& goods) {
    if (!ShopScene) return false;
    ShopScene->ShopKind = kind;
    ShopScene->MessageSet = messageSet;
    ShopScene->ResultByte = result;
    ShopScene->Goods = goods;
    return true;
}

bool TQyrFieldScene::PrepareNameInput(int32_t actor, int32_t page, int32_t showName) {
    if (!NameScene) return false;
    NameScene->Actor = actor;
    NameScene->Page = page;
    NameScene->ShowCurrentName = showName;
    return true;
}

} // namespace kivo

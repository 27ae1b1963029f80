#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_SaveFile.h"
#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_Player.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/GR_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"

namespace kivo {
namespace {

// In test play the title's window is open from frame 61; continue is chosen
// at once and the list has faded in 30 frames later.
constexpr int64_t TitleOpen = 62;
constexpr int64_t ListReady = TitleOpen + 30;

// The pixels of a window's contents in a rectangle.
std::vector<uint8_t> ContentsPart(const TQyrSaveFileWindow& window, int x0, int y0, int x1,
                                  int y1) {
    std::vector<uint8_t> pixels;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels.push_back(window.Contents.ScanLine(y)[x]);
    return pixels;
}

std::vector<uint8_t> SheetPixels(const TNimbraSheet& sheet) {
    return std::vector<uint8_t>(sheet.Pixels(), sheet.Pixels() + sheet.Width() * sheet.Height());
}

// The demo game's first actor at level 5 with 50 HP leads the initial party
// (Ari, then Bren with face 5). A save made from the game's own state in
// slot 3 must show in the list exactly as a save whose header was written by
// hand with that leader, level and HP (slot 5, face 5).
TEST(PartySaveList, ASaveOfTheNewPartyListsItsLeader) {
    test::TSceneScenario s([] {
        TQyrPlayerItem& ari = *DbPlayer->ItemByID(1);
        ari.InitialLevel = 5;
        for (int32_t level = 1; level <= 99; ++level)
            ari.SetParameter(prMaxHP, level, 50);
    });
    s.Game.Arguments = {"TestPlay", "", "Window"};
    s.WriteSave(5, 100.0, "Ari");
    std::string leader;
    int32_t level = 0, hp = 0;
    s.Game.At(10, [&] {
        ASSERT_EQ(GamePartyInfo->MemberCount, 2);
        GameSaveData->SaveSlot(3);
        GameSaveData->LoadSlotHeader(3);
        leader = GameSaveHeader->LeaderName;
        level = GameSaveHeader->LeaderLevel;
        hp = GameSaveHeader->LeaderHP;
    });
    s.Press(TitleOpen, vkDown);
    s.Press(TitleOpen + 8, vkReturn);
    std::vector<uint8_t> realText, handText, realFace, handFace, firstFace;
    int32_t realSlotFaces = 0;
    s.Game.At(ListReady + 4, [&] {
        const TQyrSaveFileWindow& real = SaveFileScene->Slots[3];
        const TQyrSaveFileWindow& hand = SaveFileScene->Slots[5];
        realText = ContentsPart(real, 0, 24, 96, real.Contents.Height());
        handText = ContentsPart(hand, 0, 24, 96, hand.Contents.Height());
        realFace = SheetPixels(real.Faces[1]);
        handFace = SheetPixels(hand.Faces[0]);
        firstFace = SheetPixels(real.Faces[0]);
        for (const TNimbraSheet& face : real.Faces)
            if (face.Width() > 0 && face.Pixels()[face.Width() * 24 + 24] != 0) realSlotFaces++;
    });
    s.Game.Run(ListReady + 6);
    EXPECT_EQ(leader, "Ari");
    EXPECT_EQ(level, 5);
    EXPECT_EQ(hp, 50);
    ASSERT_FALSE(realText.empty());
    EXPECT_EQ(realText, handText);
    EXPECT_EQ(realFace, handFace);
    EXPECT_NE(firstFace, handFace);
    EXPECT_EQ(realSlotFaces, 2);
}

// A battler's popup takes the system graphic's colours and holds the number
// or text drawn at its left edge, and nothing else.
TEST(PartySaveList, PopupsOfTheGamesActorsUseTheSystemGraphic) {
    test::TSceneScenario s;
    s.Game.Arguments = {"TestPlay", "", "Window"};
    bool samePalette = false;
    int32_t inside = 0, outside = 0, textInside = 0, cleared = 0;
    s.Game.At(10, [&] {
        TQyrgPlayerItem& actor = *GamePlayer->ItemByID(1);
        TNimbraSheet& sheet = actor.PopupSheet();
        samePalette = sheet.Palette == GameSystem->Graphic->System.Palette;
        sheet.FillRect(sheet.GetBoundsRect(), 7);
        actor.ShowPopupNumber(123, 0);
        for (int32_t y = 0; y < sheet.Height(); ++y)
            for (int32_t x = 0; x < sheet.Width(); ++x)
                (x < 18 ? inside : outside) += sheet.ScanLine(y)[x] != 0;
        actor.ShowPopupText("Miss");
        EXPECT_EQ(actor.PopupTimer, 223);
        for (int32_t y = 0; y < sheet.Height(); ++y)
            for (int32_t x = 0; x < sheet.Width(); ++x)
                (x < 24 ? textInside : cleared) += sheet.ScanLine(y)[x] != 0;
    });
    s.Game.Run(12);
    EXPECT_TRUE(samePalette);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(textInside, 10);
    EXPECT_EQ(cleared, 0);
}

// The party's face of a slot is drawn whole onto the screen at the place
// asked, and nothing else is drawn.
TEST(PartySaveList, FacesOfThePartyAreDrawnOnTheScreen) {
    test::TSceneScenario s;
    s.Game.Arguments = {"TestPlay", "", "Window"};
    std::vector<uint16_t> row;
    bool sameAsSheet = true;
    s.Game.At(10, [&] {
        TNimbraBoard& board = *GameDraw->Board();
        const int32_t fade = board.Brightness;
        board.Brightness = 100;
        board.Clear();
        TNimbraSheet& face = GamePartyInfo->FaceSheet(1);
        GamePartyInfo->DrawFace(1, 100, 50);
        board.Brightness = fade;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x) {
                const uint8_t index = face.ScanLine(y)[x];
                const uint16_t pixel = board.ScanLine(50 + y)[100 + x];
                if (index != 0 && pixel != face.ColorTable[index]) sameAsSheet = false;
                if (index == 0 && pixel != 0) sameAsSheet = false;
            }
        for (int32_t x = 96; x < 152; ++x)
            row.push_back(board.ScanLine(74)[x]);
        for (int32_t y = 0; y < 240; ++y) {
            if (y >= 50 && y < 98) continue;
            for (int32_t x = 0; x < 320; ++x)
                if (board.ScanLine(y)[x] != 0) sameAsSheet = false;
        }
    });
    s.Game.Run(12);
    EXPECT_TRUE(sameAsSheet);
    ASSERT_EQ(row.size(), 56u);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[55], 0);
    EXPECT_NE(std::count(row.begin(), row.end(), uint16_t{0}), 56);
}

} // namespace
} // namespace kivo

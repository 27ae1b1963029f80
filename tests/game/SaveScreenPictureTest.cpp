// The screen and the pictures inside a whole save image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Map.h"
#include "data/StreamUtils.h"
#include "game/QGD_Party.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/Bitmap.h"
#include "platform/DateTime.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchGameFolder.h"

namespace kivo {
namespace {

using test::TBytes;

// Each test gets a scratch folder, a database and a save object of its own. Members die in reverse
// order, so the scratch folder, declared first, outlives the database.
class SaveScreenPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the clock held still, a time read while saving cannot make two images of the same
        // state differ.
        SetFixedDateTime(46000.25);
        TBitmap bmp;
        bmp.SetSize(480, 96);
        std::vector<TPaletteEntry> pal(256);
        pal[1] = TPaletteEntry{200, 100, 50, 0};
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 480; ++x)
                bmp.ScanLine(y)[x] = 1;
        bmp.SaveToFile(Scratch.File("Battle/Cells.bmp"));
        bmp.SaveToFile(Scratch.File("Picture/Banner.bmp"));
        Anim = DbAnimation->FindOrAddItem(2);
        Anim->Graphic = "Cells";
        Anim->Frames.SetItemCount(30);
        Data = std::make_unique<TQyrgSaveData>();
    }
    void TearDown() override {
        // The save object goes first, while the database and the current map are still in place.
        Data.reset();
        CurrentMap = nullptr;
        SetFixedDateTime(std::nullopt);
    }
    // The party on a map of the game folder, as a save needs it.
    void PartyOnAMap() {
        // The local map only serves to write the map file; the running game points to InPlay, a
        // member that lasts until the fixture is gone.
        TQyrMap file(1);
        test::WritePartyMap(file, Scratch.Path());
        CurrentMap = &InPlay;
        GameParty->MapID = 1;
    }
    TBytes Image() {
        TMemoryStream s;
        Data->SaveToStream(s);
        return s.Bytes();
    }
    void Load(const TBytes& bytes) {
        Data->ResetAll();
        TMemoryStream s(bytes);
        Data->LoadFromStream(s);
    }
    // The top-level codes of a save image.
    static std::vector<int32_t> Codes(const TBytes& image) {
        // Walks the image chunk by chunk: a leading string, then code, size and body until nothing
        // remains. The size is read before the position is taken, so the jump starts at the body;
        // a size of 40 moves 40 bytes on to the next code.
        TMemoryStream s(image);
        ReadBerString(s);
        std::vector<int32_t> codes;
        while (s.Remaining() > 0) {
            codes.push_back(ReadBerInt(s));
            const int32_t size = ReadBerInt(s);
            s.SetPosition(s.GetPosition() + size);
        }
        return codes;
    }

    test::TScratchGameFolder Scratch;
    TQyrDataBase Database;
    TQyrAnimationItem* Anim = nullptr;
    std::unique_ptr<TQyrgSaveData> Data;
    TQyrMap InPlay{0};
};

TEST_F(SaveScreenPictureTest, ObjectsAreCreatedAndWrittenAtTheirCodes) {
    ASSERT_NE(GameScreen, nullptr);
    ASSERT_NE(GamePicture, nullptr);
    EXPECT_EQ(GamePicture->Count(), 120);
    const std::vector<int32_t> codes = Codes(Image());
    // Stops the test on a short image, as begin() + 4 below would run past its end.
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 4),
              (std::vector<int32_t>{100, 101, 102, 103}));
}

TEST_F(SaveScreenPictureTest, GameSavedAndLoadedHasItsScreenAndPicturesBack) {
    PartyOnAMap();
    GameScreen->SetTint(30, 60, 90, 120, 12);
    GameScreen->Flash(31, 31, 0, 20, 30, 1);
    GameScreen->SetWeather(wkFog, 2);
    GameScreen->ShowAnimation(2, 1, 10001, true);
    // One frame passes before saving, so the animation is already under way; its counter is
    // expected at 1 after the load.
    GameScreen->Update();
    GamePicture->ItemByNumber(12)->Show("Banner", 160, 40, true, 50, 0, 30, true, 100, 100, 100,
                                        100, peWaver, 3);
    GamePicture->UpdateAll();
    const TBytes saved = Image();

    Data->ResetAll();
    GameScreen->SetWeather(wkNone, 0);
    // ResetAll keeps shown pictures, so this one is erased by hand; otherwise finding its image
    // after the load would prove nothing.
    GamePicture->ItemByNumber(12)->Erase();
    Load(saved);

    // Saving again and comparing all bytes also covers saved fields that have no check of their
    // own below.
    EXPECT_EQ(Image(), saved);
    EXPECT_EQ(GameScreen->TintTarget[2], 90);
    EXPECT_EQ(GameScreen->WeatherKind, wkFog);
    EXPECT_EQ(GameScreen->FogAlpha2, 160);
    EXPECT_TRUE(GameScreen->AnimationPlaying);
    // Compares pointers: the load has to find the database entry itself, not an equal copy.
    EXPECT_EQ(GameScreen->AnimationGraphic.Animation, Anim);
    EXPECT_EQ(GameScreen->AnimationCounter, 1);
    EXPECT_TRUE(GamePicture->ItemByNumber(12)->HasImage());
    EXPECT_EQ(GamePicture->ItemByNumber(12)->Lower.Width(), 480);
}

TEST_F(SaveScreenPictureTest, ResetClearsTheScreenAndKeepsShownPictures) {
    GameScreen->SetWeather(wkRain, 1);
    GamePicture->ItemByNumber(1)->Show("Banner", 0, 0, false, 100, 0, 0, false, 100, 100, 100, 100,
                                       0, 0);
    Data->ResetAll();
    EXPECT_EQ(GameScreen->WeatherKind, wkNone);
    EXPECT_EQ(GamePicture->Count(), 120);
    EXPECT_TRUE(GamePicture->ItemByNumber(1)->HasImage());
}

TEST_F(SaveScreenPictureTest, HeaderScanLeavesTheRunningAnimationAlone) {
    // A file without a header: the scan reads to its end.
    GameScreen->ShowAnimation(2, 0, 10001, false);
    const TBytes screen = test::SaveBytes(*GameScreen);
    TMemoryStream s;
    // A hand-made image in the layout that Codes reads: string, code 102 for the screen, size,
    // body.
    WriteBerString(s, "QyrSaveData");
    WriteBerInt(s, 102);
    WriteBerInt(s, static_cast<int32_t>(screen.size()));
    s.WriteBuffer(screen.data(), static_cast<int64_t>(screen.size()));
    s.SetPosition(0);
    // Detaches the animation after its bytes were taken, so one found later can only come from the
    // load.
    GameScreen->AnimationGraphic.Setup(nullptr, 0, false);
    Data->HeaderOnly = 1;
    Data->LoadFromStream(s);
    EXPECT_EQ(GameScreen->AnimationGraphic.Animation, nullptr);
    Data->HeaderOnly = 0;
    // The scan has moved the stream, so the full load needs it back at the start.
    s.SetPosition(0);
    Data->LoadFromStream(s);
    EXPECT_EQ(GameScreen->AnimationGraphic.Animation, Anim);
}

} // namespace
} // namespace kivo

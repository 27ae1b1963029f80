/*
 * Checks how the panorama loads, wraps, scrolls and draws, by comparing what lands on a board with
 * the picture it came from. A test writes a generated image into the fixture's folder, hands
 * settings to the shared GamePanorama through Setup, loads the image, and then sets offsets or
 * scrolls the map before it looks at the result. Setup has to come before the load, which takes
 * the name and the enabled flag from it. Panorama offsets count 32 units to a pixel and map scroll
 * counts 16, so the scroll tests mix both scales.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/MapWorld.h"
#include "media/NimbraSheet.h"
#include "platform/Exceptions.h"
#include "support/BoardCheck.h"
#include "support/GeneratedSheets.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::TIndexedImage;

class PanoramaTest : public test::MapWorld {
protected:
    // A panorama of these settings on a map of mapW x mapH tiles.
    void Set(const std::string& name, bool enabled, bool loopH, bool loopV, bool autoH = false,
             bool autoV = false, int32_t speedH = 0, int32_t speedV = 0, int32_t mapW = 20,
             int32_t mapH = 15, bool proportional = true, bool mapLoopH = false,
             bool mapLoopV = false) {
        // Setup wants the map's loop flags straight after the automatic scroll flags, while this
        // helper takes them last. The literal false is the colour-0 rule, so cells drawn through
        // this helper show index 0 as a colour instead of leaving the board through.
        GamePanorama->Setup(name, enabled, loopH, loopV, autoH, autoV, mapLoopH, mapLoopV, false,
                            proportional, speedH, speedV, mapW, mapH);
    }
    TIndexedImage Image(const std::string& name, int32_t w, int32_t h) {
        // The picture is returned as well as written, so that ExpectCell can compare the board
        // with the same pixels the loader read.
        TIndexedImage image = test::PatternImage(w, h);
        Folder.Write("Panorama/" + name + ".xyz", test::IndexedXyzFile(image));
        return image;
    }
    // The colour the sheet gives a pixel index.
    uint16_t Colour(uint8_t index) const { return GamePanorama->Sheet.ColorTable[index]; }

    // Every pixel of the cell at (x, y) shows the image from (u, v) on, wrapped.
    void ExpectCell(const TNimbraBoard& board, TIndexedImage& image, int32_t x, int32_t y,
                    int32_t u, int32_t v) {
        int32_t wrong = 0;
        for (int32_t j = 0; j < 16; ++j)
            for (int32_t i = 0; i < 16; ++i) {
                // The remainder wraps only upwards: u and v must not be negative, or the index
                // would fall outside the image. Callers pass values already reduced to the image
                // size.
                const uint8_t index = image.At((u + i) % image.Width, (v + j) % image.Height);
                if (board.GetBits()[(y + j) * board.GetWidth() + x + i] != Colour(index)) ++wrong;
            }
        // Mismatches are counted first, so a bad cell gives one failure instead of up to 256, and
        // the board is written out as a picture just for that case.
        EXPECT_EQ(wrong, 0) << "cell at " << x << "," << y;
        if (wrong) test::WriteBoardPng(board, test::TestOutputDir() + "panorama-cell.png");
    }
};

TEST_F(PanoramaTest, DisabledPanoramaHasNoImageAndDrawsNothing) {
    // The file exists, so the zero width below comes from the disabled flag and not from a missing
    // image.
    Image("Sky", 40, 24);
    Set("Sky", false, true, true);
    GamePanorama->LoadImage();
    EXPECT_EQ(GamePanorama->ImageWidth, 0);
    EXPECT_EQ(GamePanorama->Sheet.Width(), 0);
    // Both axes loop here, yet the offsets stay 0 because there is no image size to wrap them in.
    GamePanorama->SetOffsetX(100);
    GamePanorama->SetOffsetY(-100);
    EXPECT_EQ(GamePanorama->OffsetX, 0);
    EXPECT_EQ(GamePanorama->OffsetY, 0);
    TNimbraBoard board(32, 32);
    std::fill_n(board.GetBits(), 32 * 32, uint16_t{0x1234});
    GamePanorama->DrawCell(board, 0, 0, 0, 0);
    EXPECT_EQ(board.GetBits()[0], 0x1234);
}

TEST_F(PanoramaTest, EnabledWithoutANameDrawsColourZeroCells) {
    Set("", true, false, false);
    GamePanorama->LoadImage();
    EXPECT_EQ(GamePanorama->ImageWidth, 16);
    EXPECT_EQ(GamePanorama->ImageHeight, 16);
    EXPECT_EQ(GamePanorama->Sheet.Width(), 32);
    TNimbraBoard board(48, 32);
    std::fill_n(board.GetBits(), 48 * 32, uint16_t{0x1234});
    GamePanorama->DrawCell(board, 16, 8, 0, 0);
    // The cell covers columns 16 to 31 and rows 8 to 23. Its first and last pixels must be
    // painted, and the pixels just left of it and just below it must keep the fill value.
    EXPECT_EQ(board.GetBits()[8 * 48 + 16], 0);
    EXPECT_EQ(board.GetBits()[23 * 48 + 31], 0);
    EXPECT_EQ(board.GetBits()[8 * 48 + 15], 0x1234);
    EXPECT_EQ(board.GetBits()[24 * 48 + 16], 0x1234);
}

TEST_F(PanoramaTest, CellsWrapAcrossTheImageEdges) {
    TIndexedImage image = Image("Sky", 40, 24);
    Set("Sky", true, true, true);
    GamePanorama->LoadImage();
    // The sheet is one cell larger than the image both ways, 40 + 16 by 24 + 16, which leaves room
    // for a cell that starts at the last column or row.
    EXPECT_EQ(GamePanorama->Sheet.Width(), 56);
    EXPECT_EQ(GamePanorama->Sheet.Height(), 40);
    // The 7 extra units are a fraction of a pixel and are dropped: 167 / 32 gives column 5.
    GamePanorama->SetOffsetX(32 * 5 + 7);
    GamePanorama->SetOffsetY(32 * 23);
    TNimbraBoard board(64, 48);
    for (int32_t y = 0; y < 48; y += 16)
        for (int32_t x = 0; x < 64; x += 16)
            GamePanorama->DrawCell(board, x, y, 0, 0);
    // The cell at (48, 16), for example, starts at image column (5 + 48) % 40 = 13 and row (23 +
    // 16) % 24 = 15.
    for (int32_t y = 0; y < 48; y += 16)
        for (int32_t x = 0; x < 64; x += 16)
            ExpectCell(board, image, x, y, (5 + x) % 40, (23 + y) % 24);
    // The screen shake moves the picture with it.
    GamePanorama->DrawCell(board, 16, 16, 3, -2);
    ExpectCell(board, image, 16, 16, (5 + 16 - 3) % 40, (23 + 16 + 2) % 24);
}

TEST_F(PanoramaTest, ImagesNarrowerThanACellRepeatInTheirMargins) {
    TIndexedImage narrow = Image("Strip", 16, 16);
    Set("Strip", true, true, true);
    GamePanorama->LoadImage();
    EXPECT_EQ(GamePanorama->Sheet.Width(), 32);
    // From column 9 a cell needs columns 9 to 24 of an image 16 wide, so it runs on into the
    // repeated columns 0 to 8. The next cell is a full image width further on and looks the same.
    GamePanorama->SetOffsetX(32 * 9);
    TNimbraBoard board(32, 16);
    GamePanorama->DrawCell(board, 0, 0, 0, 0);
    GamePanorama->DrawCell(board, 16, 0, 0, 0);
    ExpectCell(board, narrow, 0, 0, 9, 0);
    ExpectCell(board, narrow, 16, 0, 9, 0);
    // At 5 x 3 the image repeats several times inside one cell, so one extra copy of it in the
    // margin would not be enough.
    TIndexedImage tiny = Image("Dot", 5, 3);
    Set("Dot", true, true, true);
    GamePanorama->LoadImage();
    GamePanorama->SetOffsetX(32 * 4);
    GamePanorama->SetOffsetY(32 * 2);
    GamePanorama->DrawCell(board, 0, 0, 0, 0);
    ExpectCell(board, tiny, 0, 0, 4, 2);
}

// The field draws the cells that need the panorama as larger areas: an
// area gives exactly the pixels of the cells that tile it, wherever the
// image wraps, however small the image, whether the key shows the board
// through and wherever the board clips it.
TEST_F(PanoramaTest, AnAreaDrawsWhatItsCellsWould) {
    struct TCase {
        int32_t ImageW, ImageH;
        bool Transparent;
        int32_t OffsetX, OffsetY; // whole pixels
        int32_t ShakeX, ShakeY;
        int32_t X, Y, Cells, RowsOfCells;
    };
    const TCase cases[] = {
        {40, 24, false, 5, 23, 0, 0, 0, 0, 20, 15},          // the whole screen, wrapping often
        {40, 24, true, 39, 0, 3, -2, -7, -12, 22, 17},       // keyed, shaken, cut on every side
        {16, 16, false, 9, 0, 0, 0, 0, 0, 4, 2},             // as narrow as a cell
        {5, 3, true, 4, 2, 0, 0, 3, 1, 6, 5},                // narrower than a cell
        {333, 251, false, 300, 240, 0, 0, -16, -16, 22, 17}, // wider than the screen
        {64, 48, true, 0, 47, -5, 9, 300, 220, 3, 3},        // past the right and bottom edges
        {64, 48, false, 17, 3, 0, 0, 48, 32, 1, 1},          // one cell
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.ImageW << "x" << c.ImageH << " at " << c.X << "," << c.Y);
        TIndexedImage image = test::PatternImage(c.ImageW, c.ImageH);
        // Some key pixels, in runs and alone.
        for (int32_t y = 0; y < c.ImageH; ++y)
            for (int32_t x = 0; x < c.ImageW; ++x)
                if ((x * 7 + y * 3) % 11 < 3 || (x + y) % 13 == 0) image.At(x, y) = 0;
        Folder.Write("Panorama/Area.xyz", test::IndexedXyzFile(image));
        // The colour-0 rule varies by case here, so Setup is called directly instead of through
        // the helper.
        GamePanorama->Setup("Area", true, true, true, false, false, false, false, c.Transparent,
                            false, 0, 0, 20, 15);
        GamePanorama->LoadImage();
        // The added 13 and 31 units stay below a whole pixel and must not change the picture.
        GamePanorama->SetOffsetX(32 * c.OffsetX + 13);
        GamePanorama->SetOffsetY(32 * c.OffsetY + 31);
        // Both boards start with the same varied pixels, so a place where the key shows the board
        // through is compared as well, and a pixel wrongly painted or skipped there stands out.
        TNimbraBoard byCells(320, 240), byArea(320, 240);
        for (int32_t i = 0; i < 320 * 240; ++i)
            byCells.GetBits()[i] = byArea.GetBits()[i] =
                static_cast<uint16_t>(i * 2654435761u >> 16);
        for (int32_t r = 0; r < c.RowsOfCells; ++r)
            for (int32_t k = 0; k < c.Cells; ++k)
                GamePanorama->DrawCell(byCells, c.X + 16 * k, c.Y + 16 * r, c.ShakeX, c.ShakeY);
        GamePanorama->DrawArea(byArea, c.X, c.Y, 16 * c.Cells, 16 * c.RowsOfCells, c.ShakeX,
                               c.ShakeY);
        // Without this count two untouched boards would match and the case would pass with nothing
        // drawn.
        int32_t drawn = 0;
        for (int32_t i = 0; i < 320 * 240; ++i)
            drawn += byCells.GetBits()[i] != static_cast<uint16_t>(i * 2654435761u >> 16);
        EXPECT_GT(drawn, 0);
        EXPECT_TRUE(test::BoardMatches(byArea, test::BoardCrc(byCells), "panorama-area"));
    }
}

TEST_F(PanoramaTest, AutomaticScrollNeedsALoopingAxis) {
    Image("Sky", 40, 24); // offsets wrap at 1280 and 768
    struct Case {
        bool Loop, Auto;
        int32_t Speed, WantX, WantY;
    };
    // One update moves the offset by 2 to the power of the speed's size, forwards for negative
    // speeds and backwards for positive ones. Speed -3 gives 8, and speed 1 gives 1280 - 2 = 1278.
    // Speed 40 is held to 2^30, which leaves 1024 over multiples of 1280, so X ends at 1280 - 1024
    // = 256; for 768 the rest is 256 and Y ends at 512.
    const std::vector<Case> cases = {
        {true, true, -3, 8, 8},     {true, true, 3, 1280 - 8, 768 - 8},
        {true, true, 1, 1278, 766}, {true, true, -8, 256, 256},
        {false, true, -3, 0, 0},    {true, false, -3, 0, 0},
        {true, true, 0, 0, 0},      {true, true, 40, 256, 512}, // 2^30 at most
    };
    for (const Case& c : cases) {
        Set("Sky", true, c.Loop, c.Loop, c.Auto, c.Auto, c.Speed, c.Speed);
        GamePanorama->LoadImage();
        GamePanorama->SetOffsetX(0);
        GamePanorama->SetOffsetY(0);
        GamePanorama->Update();
        EXPECT_EQ(GamePanorama->OffsetX, c.WantX) << c.Loop << c.Auto << " " << c.Speed;
        EXPECT_EQ(GamePanorama->OffsetY, c.WantY) << c.Loop << c.Auto << " " << c.Speed;
    }
}

TEST_F(PanoramaTest, ProportionalPlacementFollowsTheMapScroll) {
    Image("Wide", 480, 360);
    struct Case {
        int32_t MapW, MapH, ScrollX, ScrollY;
        bool Proportional;
        int32_t WantX, WantY;
    };
    // The image has 480 - 320 = 160 and 360 - 240 = 120 pixels of room beyond the screen, or 5120
    // and 3840 units. A 40 x 30 map can scroll 320 pixels across, so a scroll of 2560 (160 pixels)
    // is half of it and gives 2560 units (80 pixels). In the last case the scroll is -80 and -48
    // pixels: X is expected as plain -2560, Y wrapped into the image height of 360 * 32 = 11520.
    const std::vector<Case> cases = {
        {40, 30, 0, 0, true, 0, 0},
        {40, 30, 2560, 1920, true, 2560, 1920}, // halfway: half the room
        {40, 30, 5120, 3840, true, 5120, 3840}, // the far edge: the whole room (160, 120 px)
        {30, 25, 2560, 2560, true, 5120, 3840}, // a span of 160 px: never faster than the map
        {100, 100, 20480, 0, true, 5120, 0},    // room 160 px over a span of 1280 px
        {20, 15, 300, 300, true, 0, 0},         // span 0
        {40, 30, 2560, 1920, false, 0, 0},      // held at 0
        {15, 12, -1280, -768, true, -2560, 11520 - 1536}, // smaller than the screen
    };
    for (const Case& c : cases) {
        Layout(c.MapW, c.MapH, 0);
        Set("Wide", true, false, false, false, false, 0, 0, c.MapW, c.MapH, c.Proportional);
        GamePanorama->LoadImage();
        GameMap->ScrollX = c.ScrollX;
        GameMap->ScrollY = c.ScrollY;
        GamePanorama->FollowMap();
        EXPECT_EQ(GamePanorama->OffsetX, c.WantX) << c.MapW << " " << c.ScrollX;
        EXPECT_EQ(GamePanorama->OffsetY, c.WantY) << c.MapH << " " << c.ScrollY;
    }
    // An image exactly as wide as the screen stands still.
    Image("Screen", 320, 240);
    Layout(40, 30, 0);
    Set("Screen", true, false, false, false, false, 0, 0, 40, 30);
    GamePanorama->LoadImage();
    // The map itself does move, and the scroll step places the panorama without a call to
    // FollowMap. With no room beyond the screen the offset stays 0.
    EXPECT_TRUE(GameMap->ScrollRight(2000));
    EXPECT_EQ(GamePanorama->OffsetX, 0);
}

TEST_F(PanoramaTest, AxesThatLoopAreLeftToTheScrollSteps) {
    Image("Wide", 480, 360);
    Layout(40, 30, 0);
    Set("Wide", true, true, false, false, false, 0, 0, 40, 30);
    GamePanorama->LoadImage();
    EXPECT_TRUE(GameMap->ScrollRight(512));
    EXPECT_TRUE(GameMap->ScrollDown(512));
    EXPECT_EQ(GamePanorama->OffsetX, 512); // half the map's pixels
    // This axis does not loop and follows the map: 512 scroll units are 32 pixels or 1024 panorama
    // units, and 120 pixels of room over a span of 240 halve that to 512.
    EXPECT_EQ(GamePanorama->OffsetY, 120 * 512 * 2 / 240);
    // A map that loops leaves its own axis alone too.
    Layout(40, 30, 3);
    // The image loaded above stays in place through Setup, so 96 and 64 lie within its size.
    // Proportional placement is on, and the map's loop flags alone keep FollowMap from overwriting
    // them.
    Set("Wide", true, false, false, false, false, 0, 0, 40, 30, true, true, true);
    GamePanorama->SetOffsetX(96);
    GamePanorama->SetOffsetY(64);
    GamePanorama->FollowMap();
    EXPECT_EQ(GamePanorama->OffsetX, 96);
    EXPECT_EQ(GamePanorama->OffsetY, 64);
}

TEST_F(PanoramaTest, FailedLoadsKeepOrDropTheImage) {
    Image("Sky", 40, 24);
    Set("Sky", true, true, true);
    GamePanorama->LoadImage();
    Set("Missing", true, true, true);
    // A failed LoadImage leaves the earlier picture and its sheet usable.
    EXPECT_THROW(GamePanorama->LoadImage(), EFOpenError);
    EXPECT_EQ(GamePanorama->ImageWidth, 40);
    EXPECT_EQ(GamePanorama->Sheet.Width(), 56);
    Folder.Write("Frame/Back.xyz", test::IndexedXyzFile(test::PatternImage(24, 16)));
    GamePanorama->LoadFrameImage("Back");
    EXPECT_EQ(GamePanorama->ImageWidth, 24);
    // A failed LoadFrameImage, unlike LoadImage, drops the picture that was there. An empty name
    // is no failure and gives the blank 16 x 16 image.
    EXPECT_THROW(GamePanorama->LoadFrameImage("Missing"), EFOpenError);
    EXPECT_EQ(GamePanorama->ImageWidth, 0);
    GamePanorama->LoadFrameImage("");
    EXPECT_EQ(GamePanorama->ImageWidth, 16);
}

TEST_F(PanoramaTest, RecordIsTheEndMarkAndItsReadLoadsTheImage) {
    Image("Sky", 40, 24);
    Set("Sky", true, true, true);
    // The offset is not part of the record: 99 is neither written nor kept, and the read sets it
    // back to 0.
    GamePanorama->OffsetX = 99;
    EXPECT_EQ(test::SaveBytes(*GamePanorama), (test::TBytes{0x00}));
    // No settings are in the record, so Setup must have run before the read, which then loads the
    // image by that name.
    test::LoadBytes(*GamePanorama, test::TBytes{0x00});
    EXPECT_EQ(GamePanorama->ImageWidth, 40);
    EXPECT_EQ(GamePanorama->OffsetX, 0);
    EXPECT_THROW(test::LoadBytes(*GamePanorama, test::TBytes{}), EReadError);
    // Clear keeps the settings; Setup passes the colour-0 rule to the sheet.
    GamePanorama->Clear();
    EXPECT_EQ(GamePanorama->Name, "Sky");
    EXPECT_EQ(GamePanorama->ImageWidth, 0);
    GamePanorama->Setup("Sky", true, true, true, false, false, false, false, true, false, 0, 0, 320,
                        240);
    EXPECT_EQ(GamePanorama->Sheet.Transparent, 1);
}

} // namespace
} // namespace kivo

/*
 * Checks how a sheet takes its pixels and palette from a bitmap, an image file, the game's folders
 * or a resource in the program. MakeBitmap supplies pictures whose pixel values tell their
 * position, and PixelText turns the result into a string that can be compared at a glance. The
 * failure tests share one rule: with or without an exception, the sheet ends up cleared to black,
 * and where its size is checked it is unchanged. ThroughTheResourceLookup also sets process-wide
 * folders, which the lookup depends on.
 */
#include "media/NimbraSheet.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "media/NimbraPng.h"
#include "media/NimbraXyz.h"
#include "media/RuntimeData.h"
#include "platform/Folders.h"
#include "platform/Stream.h"
#include "support/Errors.h"
#include "support/ScratchFolder.h"
#include "support/TestResources.h"

namespace kivo {
namespace {

using test::ErrorText;

// A w x h 8-bit bitmap whose pixel (x, y) is 10 * y + x, entry i of the
// palette (i, 255 - i, i / 2).
TBitmap MakeBitmap(int w, int h) {
    // The values stay distinct while w is at most 10 and h at most 25; beyond that they repeat or
    // wrap. Pixel 12 is column 2 of row 1.
    TBitmap bitmap;
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(10 * y + x);
    TPaletteEntry entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = TPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    bitmap.SetPalette(entries, 256);
    return bitmap;
}

// The sheet's pixels as text rows "a b c/d e f".
std::string PixelText(const TNimbraSheet& sheet) {
    std::string text;
    for (int y = 0; y < sheet.Height(); ++y) {
        if (y) text += "/";
        for (int x = 0; x < sheet.Width(); ++x) {
            if (x) text += " ";
            text += std::to_string(sheet.ScanLine(y)[x]);
        }
    }
    return text;
}

// Looks at pixels, palette and colour table together, since clearing must reset all three. The
// size is not judged, and a sheet without pixels passes the first loop, so callers check the width
// or height themselves.
bool IsClearedBlack(const TNimbraSheet& sheet) {
    for (int i = 0; i < sheet.Width() * sheet.Height(); ++i)
        if (sheet.Pixels()[i] != 0) return false;
    for (int i = 0; i < 256; ++i)
        if (sheet.ColorTable[i] != 0 || !(sheet.Palette[i] == TPaletteEntry{})) return false;
    return true;
}

// Sheet pixel (x, y) takes bitmap pixel (x + origin.x, y + origin.y), or 0 where the bitmap has
// none. With origin (-1, -2), sheet pixel (2, 2) takes bitmap pixel (1, 0), which is 1, and the
// rows above stay 0.
TEST(NimbraSheetLoad, FromBitmapCutsOrLeavesTheRest) {
    struct Case {
        const char* name;
        int sheetW, sheetH;
        // When set, the sheet takes the bitmap's full size whatever the origin is: with origin (2,
        // 1) it becomes 4 x 3, and the part past the bitmap's edge is 0.
        bool autoSize;
        TPoint origin;
        const char* expected;
    };
    const TBitmap bitmap = MakeBitmap(4, 3);
    const Case cases[] = {
        {"same_size", 4, 3, false, {0, 0}, "0 1 2 3/10 11 12 13/20 21 22 23"},
        {"whole_rows_from_row_1", 4, 2, false, {0, 1}, "10 11 12 13/20 21 22 23"},
        {"whole_rows_into_a_taller_sheet", 4, 5, false, {0, -1},
         "0 0 0 0/0 1 2 3/10 11 12 13/20 21 22 23/0 0 0 0"},
        {"larger_image_cut", 2, 2, false, {0, 0}, "0 1/10 11"},
        {"smaller_image_rest_0", 5, 4, false, {0, 0}, "0 1 2 3 0/10 11 12 13 0/20 21 22 23 0/0 0 0 0 0"},
        {"origin", 2, 2, false, {1, 1}, "11 12/21 22"},
        {"origin_near_the_end", 3, 2, false, {3, 2}, "23 0 0/0 0 0"},
        {"origin_past_the_image", 2, 1, false, {9, 9}, "0 0"},
        {"negative_origin", 3, 3, false, {-1, -2}, "0 0 0/0 0 0/0 0 1"},
        {"auto_size", 1, 1, true, {0, 0}, "0 1 2 3/10 11 12 13/20 21 22 23"},
        {"auto_size_origin", 7, 7, true, {2, 1}, "12 13 0 0/22 23 0 0/0 0 0 0"},
    };
    for (const Case& c : cases) {
        TNimbraSheet sheet;
        sheet.SetSize(c.sheetW, c.sheetH);
        sheet.AutoSize = c.autoSize;
        sheet.LoadFromBitmap(bitmap, c.origin);
        EXPECT_EQ(PixelText(sheet), c.expected) << c.name;
        // The palette is taken over in full even if no pixel of the bitmap lands on the sheet, as
        // with the origin past the image.
        EXPECT_EQ(sheet.Palette[200], (TPaletteEntry{200, 55, 100, 0})) << c.name;
        // The table holds each colour in 16 bits, five for red, six for green and five for blue.
        // For (200, 55, 100) the parts are 25, 13 and 12, which gives 51628.
        EXPECT_EQ(sheet.ColorTable[200], (200 >> 3) << 11 | (55 >> 2) << 5 | 100 >> 3) << c.name;
    }
}

// A sheet holds palette indices, so a 24-bit bitmap is refused rather than converted.
TEST(NimbraSheetLoad, FromBitmapRefusesOtherFormats) {
    TBitmap bitmap = MakeBitmap(2, 2);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    TNimbraSheet sheet;
    sheet.SetSize(2, 2);
    EXPECT_EQ(ErrorText<EInvalidGraphic>([&] { sheet.LoadFromBitmap(bitmap, {0, 0}); }),
              "Inavlid image format");
}

// Image files of every format in a scratch folder, written by the formats'
// own writers.
class NimbraSheetFiles : public ::testing::Test {
protected:
    // The writer is passed in as a function, so a file's content and its name can disagree on
    // purpose. A name may contain a subfolder, which has to exist by then. The stream is closed on
    // return, before a test opens the file to read it.
    std::string Write(const std::string& name, void (*writer)(const TBitmap&, TStream&),
                      const TBitmap& bitmap) {
        const std::string path = Folder.File(name);
        TFileStream file(path, TFileMode::fmCreate);
        writer(bitmap, file);
        return path;
    }
    test::TScratchFolder Folder;
};

// One bitmap saved in three formats must give the same pixels and palette, both loaded whole and
// cut out at an origin.
TEST_F(NimbraSheetFiles, EveryFormatLoadsTheSame) {
    const TBitmap bitmap = MakeBitmap(5, 3);
    const std::string paths[] = {Write("a.png", WritePng, bitmap), Write("a.xyz", WriteXyz, bitmap),
                                 Write("a.bmp", WriteBmp, bitmap),
                                 // The first bytes choose the reader, not the name.
                                 Write("png_named.bmp", WritePng, bitmap)};
    for (const std::string& path : paths) {
        TNimbraSheet sheet;
        sheet.AutoSize = 1;
        sheet.LoadFromFile(path, true);
        EXPECT_EQ(PixelText(sheet), "0 1 2 3 4/10 11 12 13 14/20 21 22 23 24") << path;
        EXPECT_EQ(sheet.Palette[7], (TPaletteEntry{7, 248, 3, 0})) << path;
        TNimbraSheet cut;
        cut.SetSize(2, 2);
        // The 2 x 2 sheet without AutoSize takes columns 3 and 4 of rows 1 and 2.
        cut.LoadFromFileAt(path, {3, 1}, true);
        EXPECT_EQ(PixelText(cut), "13 14/23 24") << path;
    }
}

// Runs each bad file twice, once raising and once silent. The causes range from a file that is not
// there, through data the readers reject, to a sound PNG whose pixel format the sheet refuses.
// Content that matches no other format ends up at the bitmap reader, hence its message for plain
// text.
TEST_F(NimbraSheetFiles, FailuresRaiseOrLeaveAClearedSheet) {
    TBitmap truecolour = MakeBitmap(2, 2);
    truecolour.SetPixelFormat(TPixelFormat::pf24bit);
    struct Case {
        const char* name;
        std::string path;
        std::string error; // what raiseErrors = true gives
    };
    const Case cases[] = {
        {"missing", Folder.Path() + "nothing.png", "Cannot open file"},
        {"garbage", Folder.Write("garbage.bmp", "this is no image at all"), "Invalid Bitmap Image."},
        {"short", Folder.Write("short.bmp", "XY"), "Invalid Bitmap Image."},
        {"broken_xyz", Folder.Write("broken.xyz", std::string("XYZ1\x02\x00\x02\x00nonsense", 16)), "Zlib Error"},
        {"broken_png", Folder.Write("broken.png", "\x89PNG\r\n\x1a\nnonsense"), "Invalid PNG Image"},
        {"truecolour_png", Write("true.png", WritePng, truecolour), "Inavlid image format"},
    };
    for (const Case& c : cases) {
        TNimbraSheet sheet;
        sheet.LoadFromBitmap(MakeBitmap(3, 2), {0, 0});
        sheet.SetSize(3, 2);
        // Gives the sheet pixels and a palette that are not zero; otherwise the check for a
        // cleared sheet would pass without any clearing.
        sheet.LoadFromBitmap(MakeBitmap(3, 2), {0, 0});
        const std::string error = ErrorText([&] { sheet.LoadFromFile(c.path, true); });
        // Compares only the beginning, as a message may go on with details such as the file's
        // name.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
        EXPECT_TRUE(IsClearedBlack(sheet)) << c.name;

        // Filled again, because the first failure has already cleared the sheet.
        sheet.LoadFromBitmap(MakeBitmap(3, 2), {0, 0});
        EXPECT_EQ(ErrorText([&] { sheet.LoadFromFile(c.path, false); }), "<no error>") << c.name;
        EXPECT_EQ(sheet.Width(), 3) << c.name;
        EXPECT_EQ(sheet.Height(), 2) << c.name;
        EXPECT_TRUE(IsClearedBlack(sheet)) << c.name;
    }
}

// An empty name means no picture: the sheet is cleared at its present size, and nothing is raised
// even with raiseErrors set. Both the plain and the resource loader keep to this.
TEST_F(NimbraSheetFiles, AnEmptyNameClearsAndRaisesNothing) {
    TNimbraSheet sheet;
    sheet.SetSize(3, 2);
    sheet.LoadFromBitmap(MakeBitmap(3, 2), {0, 0});
    sheet.LoadFromFileAt("", {0, 0}, true);
    EXPECT_EQ(sheet.Width(), 3);
    EXPECT_TRUE(IsClearedBlack(sheet));
    sheet.LoadFromBitmap(MakeBitmap(3, 2), {0, 0});
    sheet.LoadFromResourceFile("", "Picture", {0, 0}, true);
    EXPECT_TRUE(IsClearedBlack(sheet));
}

// Finds a picture by name in the game's folder. "hero" has to reach "Hero.png", so the lookup
// ignores case and supplies the extension.
TEST_F(NimbraSheetFiles, ThroughTheResourceLookup) {
    // Points the configuration folder into the scratch folder, so the user's own files cannot
    // influence the lookup.
    setenv("XDG_CONFIG_HOME", (Folder.Path() + "config").c_str(), 1);
    const std::string game = Folder.MakeFolder("Game") + "/";
    SetExecutablePath((game + "player").c_str());
    GameFolder = game;
    Folder.MakeFolder("Game/Picture");
    Write("Game/Picture/Hero.png", WritePng, MakeBitmap(2, 2));

    TNimbraSheet sheet;
    sheet.AutoSize = 1;
    sheet.LoadFromResourceFile("hero", "Picture", {0, 0}, true);
    EXPECT_EQ(PixelText(sheet), "0 1/10 11");

    EXPECT_EQ(ErrorText<EFOpenError>([&] { sheet.LoadFromResourceFile("Villain", "Picture", {0, 0}, true); }),
              "Cannot open file \"Picture\\Villain\". No such image in the game folder or the package");
    EXPECT_TRUE(IsClearedBlack(sheet));
    // AutoSize is still on, so the sheet is 2 x 2 again; the origin moves column 1 to the left
    // edge and leaves 0 behind it.
    sheet.LoadFromResourceFile("hero", "Picture", {1, 0}, true);
    EXPECT_EQ(PixelText(sheet), "1 0/11 0");
    sheet.LoadFromResourceFile("Villain", "Picture", {0, 0}, false);
    EXPECT_EQ(sheet.Width(), 2);
    EXPECT_TRUE(IsClearedBlack(sheet));
    // These settings belong to the whole process and would reach later tests. A failed EXPECT does
    // not leave the test, so the reset still runs after one.
    GameFolder.clear();
    SetExecutablePath(nullptr);
}

// ---- resources inside the program ------------------------------------------------

TEST(NimbraSheetLoad, FromResources) {
    const char* tiny = "0 1 2/3 2 1";
    TNimbraSheet xyz, bmp;
    xyz.AutoSize = bmp.AutoSize = 1;
    xyz.LoadFromXyzResource(TestResources(), "TINYXYZ", true);
    bmp.LoadFromResourceName(TestResources(), "tinybmp", true);
    for (const TNimbraSheet* sheet : {&xyz, &bmp}) {
        EXPECT_EQ(PixelText(*sheet), tiny);
        EXPECT_EQ(sheet->Palette[1], (TPaletteEntry{255, 0, 0, 0}));
        EXPECT_EQ(sheet->Palette[2], (TPaletteEntry{0, 255, 0, 0}));
        EXPECT_EQ(sheet->ColorTable[3], 0x001F);
    }
}

// Whichever loader is used, a resource that is missing, of another type or unreadable leaves a
// cleared sheet. The type counts in the lookup, so TINYBMP is reported as not found when asked for
// as XYZ.
TEST(NimbraSheetLoad, FromResourcesFailing) {
    struct Case {
        const char* name;
        bool xyz;
        const char* error;
    };
    const Case cases[] = {
        {"NOPE", true, "Resource NOPE not found"},
        {"NOPE", false, "Resource NOPE not found"},
        {"TINYBMP", true, "Resource TINYBMP not found"}, // a bitmap, not of type XYZ
        {"BROKEN", true, "Invalid XYZ Image"},
    };
    for (const Case& c : cases) {
        TNimbraSheet sheet;
        sheet.SetSize(2, 2);
        // Index 5 in every pixel makes the clearing visible; the same fill is repeated before the
        // silent run.
        sheet.FillRect(sheet.GetBoundsRect(), 5);
        auto load = [&](bool raise) {
            if (c.xyz)
                sheet.LoadFromXyzResource(TestResources(), c.name, raise);
            else
                sheet.LoadFromResourceName(TestResources(), c.name, raise);
        };
        EXPECT_EQ(ErrorText([&] { load(true); }), c.error) << c.name;
        EXPECT_TRUE(IsClearedBlack(sheet));
        sheet.FillRect(sheet.GetBoundsRect(), 5);
        EXPECT_EQ(ErrorText([&] { load(false); }), "<no error>") << c.name;
        EXPECT_TRUE(IsClearedBlack(sheet));
        EXPECT_EQ(sheet.Width(), 2);
    }
}

} // namespace
} // namespace kivo

/*
 * Checks reading and writing of XYZ images: the signature XYZ1, width and height as little-endian
 * 16-bit numbers, then zlib data holding a 768-byte palette and one byte per pixel. The tests
 * build such files from predictable bytes, read them into a bitmap and compare each position with
 * its formula. Complete data that is too short leaves zeros behind, whereas cut, damaged or
 * surplus data is an error. The last test looks up the XYZ and PNG formats by file extension.
 */
#include "media/NimbraXyz.h"
#include "media/NimbraPng.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/Errors.h"
#include "support/ImageFiles.h"
#include "support/PngBuilder.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::TBytes;
using test::XyzFile;

// Palette byte i is i * 5 and pixel i is i * 13 + 1, both cut to eight bits, so shifted data does
// not match. A size of 0 x 0 yields just the palette.
TBytes PaletteAndPixels(int width, int height) {
    TBytes b(768);
    for (int i = 0; i < 768; ++i) b[i] = static_cast<uint8_t>(i * 5);
    for (int i = 0; i < width * height; ++i) b.push_back(static_cast<uint8_t>(i * 13 + 1));
    return b;
}

// Reads from the start of a fresh stream and lets exceptions through, which the error test needs.
TBitmap ReadBytes(const TBytes& bytes) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    ReadXyz(bitmap, stream);
    return bitmap;
}

TEST(Xyz, OneByOneInflatesTo769Bytes) {
    TBytes data = PaletteAndPixels(0, 0);
    data.push_back(201);
    ASSERT_EQ(data.size(), 769u);
    const TBitmap bitmap = ReadBytes(XyzFile(1, 1, data));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 201);
    // The casts wrap like the builder does: 3825, 3830 and 3835 become 241, 246 and 251. The
    // fourth member, the flags, stays 0.
    EXPECT_EQ(bitmap.Palette()[255], (TPaletteEntry{static_cast<uint8_t>(765 * 5), static_cast<uint8_t>(766 * 5),
                                                    static_cast<uint8_t>(767 * 5), 0}));
}

TEST(Xyz, RowsFollowEachOther) {
    const TBitmap bitmap = ReadBytes(XyzFile(5, 3, PaletteAndPixels(5, 3)));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(bitmap.ScanLine(y)[x], static_cast<uint8_t>((y * 5 + x) * 13 + 1));
}

TEST(Xyz, StartsAtTheStreamsPosition) {
    TBytes file = {'j', 'u', 'n', 'k'};
    const TBytes image = XyzFile(2, 2, PaletteAndPixels(2, 2));
    file.insert(file.end(), image.begin(), image.end());
    TMemoryStream stream(file);
    // Skips the four junk bytes. A reader that went back to the start would meet them instead of
    // the signature.
    stream.SetPosition(4);
    TBitmap bitmap;
    ReadXyz(bitmap, stream);
    EXPECT_EQ(bitmap.ScanLine(1)[1], static_cast<uint8_t>(3 * 13 + 1));
}

TEST(Xyz, WriteAndReadBack) {
    TBitmap bitmap = ReadBytes(XyzFile(7, 4, PaletteAndPixels(7, 4)));
    TNimbraXyz xyz;
    // Assigns only the bitmap part, since the source is a plain TBitmap.
    static_cast<TBitmap&>(xyz) = bitmap;
    TMemoryStream stream;
    xyz.SaveToStream(stream);
    // The length is given because the header contains zero bytes: 7 and 4 each take two bytes, the
    // low one first.
    EXPECT_EQ(0, std::memcmp(stream.Memory(), "XYZ1\x07\x00\x04\x00", 8));
    // Writing leaves the position at the end, so it must go back before the image can be read.
    stream.SetPosition(0);
    TNimbraXyz back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Palette(), bitmap.Palette());
    EXPECT_EQ(0, std::memcmp(back.Pixels(), bitmap.Pixels(), 28));
}

TEST(Xyz, TruecolourImageIsWrittenAsEightBits) {
    test::TScratchFolder folder;
    const std::string png = folder.File("few.bmp");
    // Forty colours fit a palette of 256, so the conversion to eight bits can be lossless and the
    // colours can be compared exactly.
    test::Convert("-size 31x9 gradient:red-blue -colors 40 -type TrueColor BMP3:" + test::ShellQuote(png));
    TBitmap bitmap;
    bitmap.LoadFromFile(png);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    TMemoryStream stream;
    WriteXyz(bitmap, stream);
    stream.SetPosition(0);
    const TBitmap back = [&] { TBitmap b; ReadXyz(b, stream); return b; }();
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(test::BitmapRgb(back), test::ImageMagickRgb(png));
}

// A complete stream that holds less than the declared size keeps the zeroed
// rest; a zero width with rows reads no pixels.
TEST(Xyz, LessDataThanDeclaredKeepsTheZeroedRows) {
    TBytes someColours = PaletteAndPixels(0, 0);
    // 700 bytes are 233 full entries plus the red of entry 233, so the data ends in the middle of
    // a colour.
    someColours.resize(700);
    const struct {
        const char* Name;
        int Width, Height;
        TBytes Data;
        int PaletteBytesGiven;
        int PixelsGiven;
    } cases[] = {
        {"four of five rows", 4, 5, PaletteAndPixels(4, 4), 768, 16},
        {"half a row", 4, 5, PaletteAndPixels(2, 1), 768, 2},
        {"the palette only", 6, 3, PaletteAndPixels(0, 0), 768, 0},
        {"part of the palette", 6, 3, someColours, 700, 0},
        {"nothing", 6, 3, {}, 0, 0},
        {"zero width and rows", 0, 5, PaletteAndPixels(0, 0), 768, 0},
        {"zero height", 5, 0, PaletteAndPixels(0, 0), 768, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap;
        bitmap.SetSize(c.Width, c.Height);
        // The bitmap already has the declared size and is filled with 0xEE, so a reader that kept
        // the old pixels instead of zeroing them would be noticed.
        if (!bitmap.Empty()) std::memset(bitmap.Pixels(), 0xEE, static_cast<size_t>(c.Width * c.Height));
        TMemoryStream stream(XyzFile(static_cast<uint16_t>(c.Width), static_cast<uint16_t>(c.Height), c.Data));
        ASSERT_NO_THROW(ReadXyz(bitmap, stream));
        ASSERT_EQ(bitmap.Width(), c.Width);
        ASSERT_EQ(bitmap.Height(), c.Height);
        for (int i = 0; i < 768; ++i) {
            const TPaletteEntry& e = bitmap.Palette()[i / 3];
            // Byte i belongs to entry i / 3, and the remainder picks red, green or blue.
            const uint8_t got = i % 3 == 0 ? e.peRed : i % 3 == 1 ? e.peGreen : e.peBlue;
            ASSERT_EQ(got, i < c.PaletteBytesGiven ? static_cast<uint8_t>(i * 5) : 0) << i;
        }
        // With a width of 0 the loop body does not run, so the division by the width is never
        // reached.
        for (int i = 0; i < c.Width * c.Height; ++i)
            ASSERT_EQ(bitmap.ScanLine(i / c.Width)[i % c.Width], i < c.PixelsGiven ? static_cast<uint8_t>(i * 13 + 1) : 0) << i;
    }
}

TEST(Xyz, MalformedFilesGiveTheirErrors) {
    const TBytes good = XyzFile(4, 4, PaletteAndPixels(4, 4));
    TBytes longer = PaletteAndPixels(4, 4);
    // Makes 17 pixel bytes for 16 pixels, one more than the header declares.
    longer.push_back(9);
    TBytes broken = good;
    // Eight header bytes and the two-byte zlib header come first, so this damages the compressed
    // data and leaves the size readable.
    broken[10] ^= 0x55;
    broken[11] ^= 0x55;
    const char* const invalid = "Invalid XYZ Image";
    const struct {
        const char* Name;
        TBytes File;
        const char* Error;
    } cases[] = {
        {"empty", {}, "Stream read error"},
        {"cut signature", {'X', 'Y', 'Z'}, "Stream read error"},
        {"fourth byte not 1", [&] { TBytes b = good; b[3] = '2'; return b; }(), invalid},
        {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, invalid},
        {"cut header", TBytes(good.begin(), good.begin() + 6), "Stream read error"},
        {"largest size with little data", [&] { TBytes b = good; b[4] = b[5] = b[6] = b[7] = 0xFF; return b; }(), invalid},
        {"no compressed data", TBytes(good.begin(), good.begin() + 8), "Zlib Error"},
        {"compressed data cut short", TBytes(good.begin(), good.end() - 6), "Zlib Error"},
        {"compressed data cut inside the palette", TBytes(good.begin(), good.begin() + 20), "Zlib Error"},
        {"more data than declared", XyzFile(4, 4, longer), "Zlib Error"},
        {"broken compressed data", broken, "Zlib Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto read = [&] { ReadBytes(c.File); };
        // Compares pointers, not text: the rows that expect this error use the very same variable.
        // Those must throw EInvalidGraphic, while for the others any Exception with the right
        // message will do.
        if (c.Error == invalid) {
            EXPECT_EQ(test::ErrorText<EInvalidGraphic>(read), invalid);
        } else {
            EXPECT_EQ(test::ErrorText<Exception>(read), c.Error);
        }
    }
}

TEST(ImageFormats, RegisteredForTheirExtensions) {
    // The lookup takes the extension in capitals without a dot as well as in small letters with
    // one.
    const TFileFormat* xyz = FindFileFormat("XYZ");
    const TFileFormat* png = FindFileFormat(".png");
    ASSERT_NE(xyz, nullptr);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(xyz->Description, "Original Graphics Format");
    EXPECT_EQ(png->Description, "Portable Network Graphics");
    // Create returns an owning pointer that lives until the end of the statement, long enough for
    // the cast to look at the object.
    EXPECT_NE(dynamic_cast<TNimbraXyz*>(xyz->Create().get()), nullptr);
    EXPECT_NE(dynamic_cast<TNimbraPng*>(png->Create().get()), nullptr);
}

} // namespace
} // namespace kivo

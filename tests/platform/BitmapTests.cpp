/*
 * Checks how TBitmap reads, writes and converts pictures, and how picture formats are registered
 * by extension. Input comes from BMP files that ImageMagick writes and from byte vectors that
 * MakeBmp lays out field by field, so that a test can break or shorten one part. Results are
 * compared as RGB with what ImageMagick reads from the same file, or as raw rows with indices
 * worked out by hand. File rows run from the bottom up while ScanLine counts from the top, so the
 * first row in the data is the last ScanLine.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/resource.h>

#include "support/Errors.h"
#include "support/ImageFiles.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::BitmapRgb;
using test::ImageMagickRgb;
using test::ShellQuote;
using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits with the low byte first, as BMP fields are laid out. The vector must
// already reach at + 1, because indexing does not grow it.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A BMP with a 40-byte header, the given palette and pixel data as is.
Bytes MakeBmp(int width, int height, int bits, int compression, const std::vector<TPaletteEntry>& palette,
              const Bytes& data) {
    // File header, info header, then 4 bytes for each palette entry: 16 entries put the pixels at
    // 54 + 64 = 118.
    const uint32_t offBits = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
    Bytes b(offBits, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, offBits + static_cast<uint32_t>(data.size()));
    Put32(b, 10, offBits);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 30, static_cast<uint32_t>(compression));
    Put32(b, 34, static_cast<uint32_t>(data.size()));
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        b[54 + i * 4] = palette[i].peBlue;
        b[54 + i * 4 + 1] = palette[i].peGreen;
        b[54 + i * 4 + 2] = palette[i].peRed;
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Despite the name the colours are not grey: red rises, green falls and blue climbs in steps of 7,
// so a swapped channel or a wrong index shows up. Grays(4)[1] has v = 1 * 255 / 3 = 85 and becomes
// 85, 170, 7. The max keeps a single entry from dividing by zero.
std::vector<TPaletteEntry> Grays(int count) {
    std::vector<TPaletteEntry> p;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / std::max(count - 1, 1));
        p.push_back(TPaletteEntry{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i * 7), 0});
    }
    return p;
}

TBitmap LoadBytes(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    return bitmap;
}

// Turns a bottom-up uncompressed BMP into a top-down one of the same image.
Bytes TopDown(const Bytes& bmp) {
    const uint32_t offBits = Get32(bmp, 10);
    const int width = static_cast<int>(Get32(bmp, 18));
    const int height = static_cast<int>(Get32(bmp, 22));
    const int bits = bmp[28];
    // Rows are padded to 4 bytes: 61 pixels of 24 bits are 1464 bits, giving (1464 + 31) / 32 = 46
    // words or 184 bytes, one more than the 183 in use.
    const size_t stride = static_cast<size_t>((width * bits + 31) / 32 * 4);
    Bytes out = bmp;
    // A negative height marks the rows as stored from the top, so the sign and the row order must
    // change together.
    Put32(out, 22, static_cast<uint32_t>(-height));
    for (int r = 0; r < height; ++r)
        std::memcpy(&out[offBits + r * stride], &bmp[offBits + (height - 1 - r) * stride], stride);
    return out;
}

class BitmapFiles : public test::TReferenceImageTest {};

struct TBmpKind {
    const char* Name;
    const char* Options;  // convert options and output format
    TPixelFormat Format;
    int Bits;          // as written in the file
    // -1 stands for the core header, whose fields lie at other offsets; such a file is neither
    // checked against Bits nor flipped.
    int Compression;   // as written in the file
};

TEST_F(BitmapFiles, ReadsEveryKindImageMagickWritesAsImageMagickReadsIt) {
    const TBmpKind kinds[] = {
        {"1 bit", "-monochrome -compress none BMP3:", TPixelFormat::pf8bit, 1, 0},
        {"4 bit", "-colors 16 -type Palette -compress none BMP3:", TPixelFormat::pf8bit, 4, 0},
        {"4 bit, 5 colours", "-colors 5 -type Palette -compress none BMP3:", TPixelFormat::pf8bit, 4, 0},
        {"8 bit", "-colors 200 -type Palette -compress none BMP3:", TPixelFormat::pf8bit, 8, 0},
        {"8 bit RLE8", "-colors 200 -type Palette -compress RLE BMP3:", TPixelFormat::pf8bit, 8, 1},
        {"8 bit core header", "-colors 200 -type Palette BMP2:", TPixelFormat::pf8bit, 8, -1},
        {"8 bit V5 header", "-colors 200 -type Palette -compress none BMP:", TPixelFormat::pf8bit, 8, 0},
        {"24 bit", "-type TrueColor -compress none BMP3:", TPixelFormat::pf24bit, 24, 0},
    };
    for (const TBmpKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const std::string path = Make(std::string(kind.Name) + ".bmp", kind.Options);
        const Bytes file = test::ReadFileBytes(path);
        // Without this check ImageMagick could choose another depth or compression and the case
        // would pass without testing the kind it names. A mismatch ends the whole test, as
        // ASSERT_EQ returns.
        if (kind.Compression >= 0) {  // the file is of the kind meant
            ASSERT_EQ(file[28], kind.Bits);
            ASSERT_EQ(static_cast<int>(Get32(file, 30)), kind.Compression);
        }
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        EXPECT_EQ(bitmap.PixelFormat(), kind.Format);
        EXPECT_EQ(bitmap.Width(), 61);
        EXPECT_EQ(bitmap.Height(), 37);
        EXPECT_EQ(BitmapRgb(bitmap), ImageMagickRgb(path));

        // Uncompressed rows have a fixed length and can be swapped as blocks; run-length data
        // cannot, and the reader refuses it with a negative height anyway.
        if (kind.Compression == 0) {
            const std::string flipped = Folder->Write(std::string(kind.Name) + " top-down.bmp", TopDown(file));
            const TBitmap topDown = LoadBytes(test::ReadFileBytes(flipped));
            EXPECT_EQ(BitmapRgb(topDown), ImageMagickRgb(flipped)) << "top-down";
            EXPECT_EQ(BitmapRgb(topDown), BitmapRgb(bitmap));
        }
    }
}

TEST_F(BitmapFiles, ReadsRle4AsImageMagickReadsIt) {
    // Runs, an absolute run of odd length, end of line, end of bitmap.
    const Bytes data = {
        5, 0x12,                 // 1 2 1 2 1
        0, 3, 0x34, 0x50,        // absolute 3, 4, 5 (two bytes: a whole word)
        0, 0,                    // end of row 0 (bottom row)
        8, 0xAB,                 // A B A B A B A B
        0, 0,                    // end of row 1
        8, 0xFF,
        0, 1,
    };
    const std::string path = Folder->Write("rle4.bmp", MakeBmp(8, 3, 4, 2, Grays(16), data));
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    const uint8_t bottom[8] = {1, 2, 1, 2, 1, 3, 4, 5};
    EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(2), bottom, 8));
    // A run of 0xAB alternates its two halves, high half first, so column 1 holds B, kept as a
    // whole byte.
    EXPECT_EQ(bitmap.ScanLine(1)[1], 0x0B);
    EXPECT_EQ(BitmapRgb(bitmap), ImageMagickRgb(path));
}

// The run leaves the position at column 3 of the bottom row; the delta moves it to column 5 of the
// top row, where 9 fills the last cell. Skipped pixels must read 0, and data that stops between
// two codes counts as finished, unlike an absolute run cut in the middle, which is refused.
TEST(Bitmap, Rle8DeltaAndMissingEndLeaveIndexZero) {
    const Bytes data = {3, 7, 0, 2, 2, 1, 1, 9};  // 7 7 7, skip 2 right and 1 up, 9; no end code
    const TBitmap bitmap = LoadBytes(MakeBmp(6, 2, 8, 1, Grays(16), data));
    const uint8_t bottom[6] = {7, 7, 7, 0, 0, 0};
    const uint8_t top[6] = {0, 0, 0, 0, 0, 9};
    EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(1), bottom, 6));
    EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(0), top, 6));
}

// Counts the page faults served without disk access since the process began, over all its threads,
// so only the difference between two readings means anything.
long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A short RLE body may end a very tall picture early: the picture keeps its
// size, the rows the body never reaches stay at index 0, and reading it
// costs the pages the body writes, not the 50 MB the picture declares.
TEST(Bitmap, Rle8EndingEarlyInATallPictureLeavesTheRestAtIndexZero) {
    // 16,777,218 rows of 3 bytes are 50,331,654 bytes, about 12,288 pages of 4 KiB, so writing
    // zeros over the whole buffer would go far beyond the 2048 faults allowed below.
    const int height = 16'777'218;
    const Bytes data = {3, 5, 0, 0, 2, 6, 0, 1};  // 5 5 5, next row 6 6, end of bitmap
    const Bytes file = MakeBmp(3, height, 8, 1, Grays(8), data);
    TMemoryStream stream(file);
    TBitmap bitmap;
    const long faultsBefore = MinorPageFaults();
    bitmap.LoadFromStream(stream);
    const long faults = MinorPageFaults() - faultsBefore;
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), height);
    EXPECT_LT(faults, 2048) << "pages touched by reading a picture of 50 MB from 8 bytes";
    const uint8_t bottom[3] = {5, 5, 5};
    const uint8_t second[3] = {6, 6, 0};
    EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(height - 1), bottom, 3));
    EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(height - 2), second, 3));
    const uint8_t none[3] = {0, 0, 0};
    for (const int y : {0, 1, height / 2, height - 3})
        EXPECT_EQ(0, std::memcmp(bitmap.ScanLine(y), none, 3)) << y;
}

// Index 200 lies beyond the three stored colours. It stays in the pixels as it is and finds a
// zeroed entry, so a short palette is no reason to refuse the file.
TEST(Bitmap, ShortPaletteIsZeroFilled) {
    const Bytes data = {0, 1, 2, 200};  // one row of 4 bytes
    const TBitmap bitmap = LoadBytes(MakeBmp(4, 1, 8, 0, Grays(3), data));
    EXPECT_EQ(bitmap.Palette()[2], Grays(3)[2]);
    for (int i = 3; i < 256; ++i) EXPECT_EQ(bitmap.Palette()[i], TPaletteEntry{}) << i;
    EXPECT_EQ(bitmap.ScanLine(0)[3], 200);
}

TEST(Bitmap, MalformedFilesAreInvalidBitmapImages) {
    // The valid base is 4 by 2 at 8 bits, so its rows need no padding: 70 bytes of headers and
    // palette and 8 of pixels. Dropping a single byte already makes the data too short.
    const Bytes good = MakeBmp(4, 2, 8, 0, Grays(4), Bytes(8, 1));
    // Returns a changed copy, so the cases stay independent. The bit count takes size 2 because a
    // four-byte write at 28 would run on into the compression field at 30.
    auto with = [&](size_t at, uint32_t value, int size = 4) {
        Bytes b = good;
        if (size == 2) Put16(b, at, value);
        else Put32(b, at, value);
        return b;
    };
    // Some cases need two fields changed: RLE8 is refused for its 4-bit depth, and 60000 by 60000
    // is 3.6 billion pixels, more than a signed 32-bit product can hold.
    const struct {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"empty", {}},
        {"only the signature", {'B', 'M'}},
        {"wrong signature", [&] { Bytes b = good; b[1] = 'A'; return b; }()},
        {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0}},
        {"header size 20", with(14, 20)},
        {"header size beyond the file", with(14, 124 + 1000)},
        {"16 bits", with(28, 16, 2)},
        {"32 bits", with(28, 32, 2)},
        {"bit fields", with(30, 3)},
        {"RLE8 with 4 bits", [&] { Bytes b = with(28, 4, 2); Put32(b, 30, 1); return b; }()},
        {"RLE4 with 8 bits", with(30, 2)},
        {"RLE top-down", [&] { Bytes b = with(30, 1); Put32(b, 22, static_cast<uint32_t>(-2)); return b; }()},
        {"width 0", with(18, 0)},
        {"height 0", with(22, 0)},
        {"negative width", with(18, static_cast<uint32_t>(-4))},
        {"too many pixels", [&] { Bytes b = with(18, 60000); Put32(b, 22, 60000); return b; }()},
        {"pixel data cut short", Bytes(good.begin(), good.end() - 1)},
        {"data offset past the end", with(10, 100000)},
        {"data offset inside the header", with(10, 20)},
        {"palette past the end", with(46, 200)},
        {"RLE absolute run past the end", MakeBmp(8, 1, 8, 1, Grays(4), {0, 5, 1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(test::ErrorText<EInvalidGraphic>([&] { LoadBytes(c.File); }), "Invalid Bitmap Image.");
    }
}

TEST(Bitmap, WrittenBmpReadsBackAndImageMagickAgrees) {
    test::TScratchFolder folder;
    TBitmap bitmap;
    // A width of 5 leaves padding in the file, with rows of 8 bytes at 8 bits and 16 at 24, while
    // the 15 bytes compared below are packed without any.
    bitmap.SetSize(5, 3);
    for (int i = 0; i < 256; ++i)
        bitmap.Palette()[i] = TPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(y * 50 + x);
    const std::string path8 = folder.File("eight.bmp");
    bitmap.SaveToFile(path8);
    TBitmap back;
    back.LoadFromFile(path8);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(0, std::memcmp(back.Pixels(), bitmap.Pixels(), 15));
    EXPECT_EQ(back.Palette(), bitmap.Palette());
    EXPECT_EQ(ImageMagickRgb(path8), BitmapRgb(bitmap));

    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    const std::string path24 = folder.File("truecolour.bmp");
    bitmap.SaveToFile(path24);
    back.LoadFromFile(path24);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(BitmapRgb(back), BitmapRgb(bitmap));
    EXPECT_EQ(ImageMagickRgb(path24), BitmapRgb(bitmap));
}

TEST(Bitmap, PixelFormatConversionKeepsColours) {
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.Palette()[1] = TPaletteEntry{10, 20, 30, 0};
    bitmap.Palette()[2] = TPaletteEntry{200, 100, 50, 0};
    const uint8_t indices[6] = {1, 2, 1, 2, 2, 0};
    std::memcpy(bitmap.Pixels(), indices, 6);
    // Taken before the conversion as the reference. Later whole pictures are compared by colour,
    // because going back to 8 bits may number the palette differently.
    const Bytes rgb = BitmapRgb(bitmap);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(BitmapRgb(bitmap), rgb);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 30);  // blue first
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);  // three colours: an exact palette
    EXPECT_EQ(BitmapRgb(bitmap), rgb);

    // More than 256 colours: the 3-3-2 cube.
    TBitmap many;
    many.SetPixelFormat(TPixelFormat::pf24bit);
    many.SetSize(300, 1);
    // Blue repeats after 256 pixels, and green, 0 then 1, keeps the repeats apart. That makes 300
    // different colours, too many for an exact palette.
    for (int x = 0; x < 300; ++x) {
        many.ScanLine(0)[x * 3] = static_cast<uint8_t>(x);
        many.ScanLine(0)[x * 3 + 1] = static_cast<uint8_t>(x / 256);
        many.ScanLine(0)[x * 3 + 2] = 0xFF;
    }
    many.SetPixelFormat(TPixelFormat::pf8bit);
    const TPaletteEntry& e = many.Palette()[many.ScanLine(0)[299]];
    EXPECT_EQ(e.peRed, 255);
    EXPECT_EQ(e.peBlue, 0);  // 299 & 0xFF = 43 → 0 in two bits
}

TEST(Bitmap, SizeLimits) {
    TBitmap bitmap;
    EXPECT_THROW(bitmap.SetSize(-1, 4), EInvalidGraphic);
    EXPECT_THROW(bitmap.SetSize(1 << 14, 1 << 13), EOutOfMemory);
    // The refused calls must leave no size behind, so there is no row 0 to hand out.
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_THROW(bitmap.ScanLine(0), EInvalidGraphic);
}

// Lookups ignore case, and a leading dot given at registration is dropped. The test format is
// removed at the end because the registry outlives this test.
TEST(PictureFormats, RegistryFindsByExtension) {
    ASSERT_NE(FindFileFormat("BMP"), nullptr);
    EXPECT_EQ(FindFileFormat("bmp")->Extension, "bmp");
    RegisterFileFormat(".Tst", "Test format", [] { return std::make_unique<TBitmap>(); });
    const TFileFormat* format = FindFileFormat("tst");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Test format");
    EXPECT_NE(format->Create(), nullptr);
    UnregisterFileFormat("TST");
    EXPECT_EQ(FindFileFormat("tst"), nullptr);
}

} // namespace
} // namespace kivo

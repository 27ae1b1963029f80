/*
 * Checks the PNG reader and writer against ImageMagick and against files assembled chunk by chunk
 * in memory. The fixture's tests let ImageMagick make a file, then compare the decoded pixels or
 * expect a refusal. The others mostly start from one small palette image, whose chunks are split,
 * damaged, dropped or reordered before the bytes go to the reader. The outcome is a loaded bitmap,
 * EInvalidGraphic for content that is wrong or unsupported, or EReadError when the stream ends
 * where a signature or another chunk should start.
 */
#include "media/NimbraPng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/Errors.h"
#include "support/ImageFiles.h"
#include "support/PngBuilder.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::PngChunk;
using test::PngFile;
using test::PngHeader;
using test::ShellQuote;
using test::TBytes;

// Runs the reader over bytes in memory and lets its exceptions through, so the error tests can
// wrap this call directly.
TBitmap ReadBytes(const TBytes& bytes) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    ReadPng(bitmap, stream);
    return bitmap;
}

// A palette image's raw rows (filter byte, then indices).
TBytes PaletteRows(int width, int height) {
    // Each row takes width + 1 bytes, which is why a 9-pixel row is counted as 10 bytes further
    // down. The bytes are what the file stores, before the filter is undone, so decoded indices
    // can pass 15: row 1 has filter 1, which adds the pixel to the left, and its stored 3, 10, 1,
    // 8 decode to 3, 13, 14, 22.
    TBytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(static_cast<uint8_t>(y % 5));  // every filter, and filter 0
        for (int x = 0; x < width; ++x) rows.push_back(static_cast<uint8_t>((x * 7 + y * 3) & 15));
    }
    return rows;
}

// Entry i is (16 * i, 255 - i, 77), so entry 3 is (48, 252, 77) and entry 15 is (240, 240, 77);
// tests below compare with these two. The result is 48 bytes, three per entry, as a PLTE chunk
// holds them.
TBytes Palette16() {
    TBytes p;
    for (int i = 0; i < 16; ++i) p.insert(p.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), 77});
    return p;
}

// For tests whose input file ImageMagick has to produce. The plain Png tests build their bytes
// themselves, though WriteAndReadBack also lets ImageMagick decode what the writer made.
class PngFiles : public test::TReferenceImageTest {};

TEST_F(PngFiles, ReadsWhatImageMagickWritesAsImageMagickReadsIt) {
    // Colour types 2 and 3 at depth 8, with each filter (the last digit of
    // -quality; 5 chooses per row).
    for (const char* kind : {"PNG8:", "PNG24:"}) {
        for (int filter = 0; filter <= 5; ++filter) {
            // A filter of 3 gives -quality 93. The character at index 3 of the kind tells the two
            // apart: '8' in "PNG8:", '2' in "PNG24:". Only the palette kind is reduced to 200
            // colours, which fits the 256 entries a palette can have.
            const std::string options = "-quality " + std::to_string(90 + filter) +
                                        (kind[3] == '8' ? " -colors 200 " : " ") + kind;
            SCOPED_TRACE(options);
            const std::string path = Make("image.png", options);
            const TBytes file = test::ReadFileBytes(path);
            // The offsets follow from the fixed start of a PNG: 8 signature bytes, 8 for the
            // IHDR's length and type, then 4 each for width and height, which puts the depth at 24
            // and the colour type at 25. Checking them first shows that ImageMagick wrote the kind
            // meant, so a later mismatch points at the reader.
            ASSERT_EQ(file[24], 8);                            // depth
            ASSERT_EQ(file[25], kind[3] == '8' ? 3 : 2);        // colour type
            TBitmap bitmap;
            TMemoryStream stream(file);
            ReadPng(bitmap, stream);
            EXPECT_EQ(bitmap.PixelFormat(), kind[3] == '8' ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
            EXPECT_EQ(bitmap.Width(), 61);
            EXPECT_EQ(bitmap.Height(), 37);
            EXPECT_EQ(test::BitmapRgb(bitmap), test::ImageMagickRgb(path));
        }
    }
}

// Each kind is a well-formed PNG that the reader turns down because of its header: grey, alpha, a
// depth other than 8, or interlacing. The refusal has its own message, apart from the one for
// malformed files.
TEST_F(PngFiles, OtherKindsAreUnsupported) {
    const struct {
        const char* Name;
        const char* Options;
        int Depth, ColorType, Interlace;
    } kinds[] = {
        {"gray", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", 8, 0, 0},
        {"gray and alpha", "-depth 8 -colorspace Gray -alpha on -channel A -evaluate set 50% +channel -define png:color-type=4 PNG:", 8, 4, 0},
        {"truecolour and alpha", "-alpha on -channel A -evaluate set 50% +channel PNG32:", 8, 6, 0},
        {"16 bits", "PNG48:", 16, 2, 0},
        {"4-bit palette", "-colors 10 -type Palette -define png:bit-depth=4 -define png:color-type=3 PNG:", 4, 3, 0},
        {"interlaced", "-interlace PNG PNG24:", 8, 2, 1},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        // A few flat colours, so that ImageMagick keeps the depth asked for.
        const std::string input = kind.Depth == 4 ? "-size 61x37 gradient:red-blue" : "";
        const TBytes file = test::ReadFileBytes(Make(std::string(kind.Name) + ".png", kind.Options, input));
        // ImageMagick may pick another encoding than the one asked for. Without these checks a
        // file could be refused for a different reason than the one its name gives. Byte 28 is the
        // interlace method, the last byte of the IHDR's data.
        ASSERT_EQ(file[24], kind.Depth);
        ASSERT_EQ(file[25], kind.ColorType);
        ASSERT_EQ(file[28], kind.Interlace);
        EXPECT_EQ(test::ErrorText<EInvalidGraphic>([&] { ReadBytes(file); }), "Unsupported PNG Image");
    }
}

// The IDAT chunks of a file form one compressed stream, so where it is cut must not matter. Pieces
// of one byte also split the zlib header and trailer between chunks.
TEST(Png, IdatSplitAnywhereReadsTheSame) {
    const TBytes packed = test::Deflate(PaletteRows(9, 6));
    const TBitmap whole = ReadBytes(PngFile({PngChunk("IHDR", PngHeader(9, 6, 8, 3)), PngChunk("PLTE", Palette16()),
                                             PngChunk("IDAT", packed), PngChunk("IEND", {})}));
    for (size_t piece : {1, 2, 3, 7}) {
        SCOPED_TRACE(piece);
        std::vector<TBytes> chunks = {PngChunk("IHDR", PngHeader(9, 6, 8, 3)), PngChunk("PLTE", Palette16())};
        // The last piece may be shorter, hence the min: a stream of 20 bytes in pieces of 7 gives
        // 7, 7 and 6.
        for (size_t at = 0; at < packed.size(); at += piece)
            chunks.push_back(PngChunk("IDAT", TBytes(packed.begin() + at, packed.begin() + std::min(at + piece, packed.size()))));
        // An IDAT without data is legal and must neither end the stream nor count as an error.
        chunks.push_back(PngChunk("IDAT", {}));
        chunks.push_back(PngChunk("IEND", {}));
        const TBitmap split = ReadBytes(PngFile(chunks));
        ASSERT_EQ(split.Width(), 9);
        // Compares 54 bytes in one go, as 8-bit pixels lie one byte each with no padding between
        // rows of 9.
        EXPECT_EQ(0, std::memcmp(split.Pixels(), whole.Pixels(), 9 * 6));
    }
}

// A PLTE may hold fewer than 256 entries. The entries it does not give have to be zero, since
// decoded indices can point past the sixteenth. The tEXt chunk ahead of it also shows that a chunk
// the reader has no use for is passed over.
TEST(Png, SixteenEntryPaletteLeavesTheRestBlack) {
    const TBitmap bitmap = ReadBytes(PngFile({PngChunk("IHDR", PngHeader(9, 6, 8, 3)), PngChunk("tEXt", {'a', 0, 'b'}),
                                              PngChunk("PLTE", Palette16()),
                                              PngChunk("IDAT", test::Deflate(PaletteRows(9, 6))), PngChunk("IEND", {})}));
    EXPECT_EQ(bitmap.Palette()[15], (TPaletteEntry{240, 240, 77, 0}));
    for (int i = 16; i < 256; ++i) EXPECT_EQ(bitmap.Palette()[i], TPaletteEntry{}) << i;
}

TEST(Png, WrongCrcsDoNotStopALoad) {
    TBytes file = PngFile({PngChunk("IHDR", PngHeader(9, 6, 8, 3)), PngChunk("PLTE", Palette16()),
                           PngChunk("IDAT", test::Deflate(PaletteRows(9, 6))), PngChunk("IEND", {})});
    // Signature 8, length and type 8, data 13: the CRC's first byte is at 29.
    file[8 + 8 + 13] ^= 0xFF;  // the IHDR's CRC
    // The file's last byte belongs to the CRC of the IEND chunk, so both the first and the last
    // chunk now carry a wrong sum.
    file[file.size() - 1] ^= 0xFF;
    EXPECT_EQ(ReadBytes(file).Height(), 6);
}

// Takes an 8-bit and a 24-bit image through the writer, then reads each file with both the
// project's reader and ImageMagick, so that an error shared by writer and reader would still show.
TEST(Png, WriteAndReadBack) {
    test::TScratchFolder folder;
    TBitmap bitmap;
    bitmap.SetSize(13, 7);
    for (int i = 0; i < 256; ++i)
        bitmap.Palette()[i] = TPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), 0};
    for (int i = 0; i < 13 * 7; ++i) bitmap.Pixels()[i] = static_cast<uint8_t>(i * 11);

    TNimbraPng png;
    // Assigns just the TBitmap part, which leaves png a TNimbraPng whose SaveToFile is then
    // called.
    static_cast<TBitmap&>(png) = bitmap;
    const std::string path8 = folder.File("eight.png");
    png.SaveToFile(path8);
    TNimbraPng back;
    back.LoadFromFile(path8);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(0, std::memcmp(back.Pixels(), bitmap.Pixels(), 13 * 7));
    EXPECT_EQ(back.Palette(), bitmap.Palette());
    EXPECT_EQ(test::ImageMagickRgb(path8), test::BitmapRgb(bitmap));

    // A truecolour image big enough for several IDAT chunks of 65536 bytes.
    TBitmap noise;
    noise.SetPixelFormat(TPixelFormat::pf24bit);
    noise.SetSize(200, 150);
    // The fixed seed gives the same noise on each run. Random bytes hardly compress, so the 90000
    // bytes of pixels stay well above 65536 after deflating and need at least two IDAT chunks.
    std::mt19937 random(5);
    for (int i = 0; i < 200 * 150 * 3; ++i) noise.Pixels()[i] = static_cast<uint8_t>(random());
    TMemoryStream stream;
    WritePng(noise, stream);
    const TBytes file = stream.Bytes();
    int idats = 0;
    // Walks the chunks from just behind the signature. Each has a big-endian length, a type, the
    // data and a CRC, so the next one starts 12 + length bytes further on.
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            ++idats;
            // Looks at the type of the chunk that follows. This stays inside the file because an
            // IDAT is followed by at least an IEND. Every IDAT but the last must be full, while
            // the last holds whatever remains.
            const bool last = std::memcmp(&file[at + 12 + length + 4], "IDAT", 4) != 0;
            if (!last) {
                EXPECT_EQ(length, 65536u);
            }
        }
        at += 12 + length;
    }
    EXPECT_GE(idats, 2);
    const TBitmap read = ReadBytes(file);
    EXPECT_EQ(read.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(test::BitmapRgb(read), test::BitmapRgb(noise));
    const std::string path24 = folder.Write("noise.png", file);
    EXPECT_EQ(test::ImageMagickRgb(path24), test::BitmapRgb(noise));
}

// Image data that stops at the end of a row, is missing, or goes on past the
// last row still loads: the rows it does not reach read index 0.
TEST(Png, ShortMissingOrExtraImageDataLoads) {
    const TBytes rows = PaletteRows(9, 6);
    const TBytes plte = PngChunk("PLTE", Palette16());
    const TBytes iend = PngChunk("IEND", {});
    const auto header = [](int height) { return PngChunk("IHDR", PngHeader(9, static_cast<uint32_t>(height), 8, 3)); };
    // A row is 10 bytes, one filter byte and nine pixels, so this cuts exactly between rows. A cut
    // inside a row is an error instead, as MalformedFilesGiveTheirErrors checks.
    const auto firstRows = [&](int count) { return TBytes(rows.begin(), rows.begin() + 10 * count); };
    // The reference for all cases, whatever their height: a row is decoded from its own bytes and
    // the row above, so the first rows come out the same in a taller or shorter image.
    const TBitmap whole = ReadBytes(PngFile({header(6), plte, PngChunk("IDAT", test::Deflate(rows)), iend}));
    // A complete stream of three rows with five stray bytes behind it in the same chunk. The
    // reader has to stop at the end of the stream, leaving rows 3 to 5 at index 0.
    TBytes streamThenJunk = test::Deflate(firstRows(3));
    streamThenJunk.insert(streamThenJunk.end(), {1, 2, 3, 4, 5});
    const struct {
        const char* Name;
        TBytes File;
        int Height;
        // How many rows must match the reference. The rows from here to Height must be 0: with
        // Height 8 and RowsRead 6, rows 6 and 7.
        int RowsRead;
    } cases[] = {
        {"data for 6 of 8 rows", PngFile({header(8), plte, PngChunk("IDAT", test::Deflate(rows)), iend}), 8, 6},
        {"data for 3 rows over two chunks", PngFile({header(6), plte, PngChunk("IDAT", test::Deflate(firstRows(3))),
                                                     PngChunk("tEXt", {'a', 0}), iend}), 6, 3},
        {"no IDAT", PngFile({header(6), plte, iend}), 6, 0},
        {"an empty IDAT", PngFile({header(6), plte, PngChunk("IDAT", {}), iend}), 6, 0},
        {"data for 6 rows in a 4-row image", PngFile({header(4), plte, PngChunk("IDAT", test::Deflate(rows)), iend}), 4, 4},
        {"more IDAT after the last row", PngFile({header(6), plte, PngChunk("IDAT", test::Deflate(rows)),
                                                  PngChunk("IDAT", {9, 9, 9}), iend}), 6, 6},
        {"bytes after the end of the stream", PngFile({header(6), plte, PngChunk("IDAT", streamThenJunk), iend}), 6, 3},
        {"broken data at the first row", PngFile({header(6), plte, PngChunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}), iend}), 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A bitmap of the same size read before must not show through.
        TBitmap bitmap;
        bitmap.SetSize(9, c.Height);
        std::memset(bitmap.Pixels(), 0xEE, static_cast<size_t>(9 * c.Height));
        TMemoryStream stream(c.File);
        ASSERT_NO_THROW(ReadPng(bitmap, stream));
        ASSERT_EQ(bitmap.Width(), 9);
        ASSERT_EQ(bitmap.Height(), c.Height);
        // The palette must arrive even when no row can be decoded.
        EXPECT_EQ(bitmap.Palette()[3], (TPaletteEntry{48, 252, 77, 0}));
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(bitmap.ScanLine(y)[x], y < c.RowsRead ? whole.ScanLine(y)[x] : 0) << x << "," << y;
    }
}

// A width or height of 0 gives an empty bitmap that still reports both sides as the header has
// them.
TEST(Png, ZeroSidesLoadEmpty) {
    for (const auto& [width, height] : {std::pair{0u, 5u}, std::pair{7u, 0u}, std::pair{0u, 0u}}) {
        // A row without pixels still has its filter byte, so 0 x 5 needs five zero bytes and 7 x 0
        // none at all.
        const TBitmap bitmap = ReadBytes(PngFile({PngChunk("IHDR", PngHeader(width, height, 8, 2)),
                                                  PngChunk("IDAT", test::Deflate(TBytes(height, 0))), PngChunk("IEND", {})}));
        EXPECT_EQ(bitmap.Width(), static_cast<int>(width));
        EXPECT_EQ(bitmap.Height(), static_cast<int>(height));
        EXPECT_TRUE(bitmap.Empty());
    }
}

// Each case breaks one rule of the format and names the error it must give. Running out of bytes
// at a chunk boundary is a read error, while a chunk whose length runs past the end is an invalid
// image.
TEST(Png, MalformedFilesGiveTheirErrors) {
    const TBytes header = PngChunk("IHDR", PngHeader(9, 6, 8, 3));
    const TBytes plte = PngChunk("PLTE", Palette16());
    const TBytes idat = PngChunk("IDAT", test::Deflate(PaletteRows(9, 6)));
    const TBytes iend = PngChunk("IEND", {});
    const TBytes good = PngFile({header, plte, idat, iend});
    TBytes lying = header;  // a length far past the end
    // Sets the top byte of the big-endian length, turning 13 into 0x1000000D.
    lying[0] = 0x10;
    const TBytes huge = PngChunk("IHDR", PngHeader(100000, 100000, 8, 2));
    const TBytes wide = PngChunk("IHDR", PngHeader(0x80000000u, 1, 8, 2));
    // Skips the 8 bytes of length and type and takes half of the data; the 12 subtracted are those
    // 8 and the CRC. The stream is thus unfinished when the tEXt chunk arrives in its case.
    TBytes idatHalf = PngChunk("IDAT", TBytes(idat.begin() + 8, idat.begin() + 8 + (idat.size() - 12) / 2));
    // A complete compressed stream of one and a half rows.
    const TBytes rows = PaletteRows(9, 6);
    const TBytes idatRowAndAHalf = PngChunk("IDAT", test::Deflate(TBytes(rows.begin(), rows.begin() + 15)));

    const char* const invalid = "Invalid PNG Image";
    const char* const readError = "Stream read error";
    // The size cases show that sides are checked even if the image has no pixels, and that rows
    // are measured in bytes: 1 << 25 truecolour pixels need 100663296 bytes, more than the 1 << 26
    // that the case just past the limit points to.
    const struct {
        const char* Name;
        TBytes File;
        const char* Error;
    } cases[] = {
        {"empty", {}, readError},
        {"cut signature", TBytes(good.begin(), good.begin() + 5), readError},
        {"wrong signature", [&] { TBytes b = good; b[1] = 'p'; return b; }(), invalid},
        {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, invalid},
        {"cut between chunks", TBytes(good.begin(), good.begin() + 8 + header.size()), readError},
        {"cut inside a chunk", TBytes(good.begin(), good.begin() + 8 + header.size() + 20), invalid},
        {"length past the end", PngFile({lying, plte, idat, iend}), invalid},
        {"length 0xFFFFFFFF", PngFile({header, {0xFF, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'}}), invalid},
        {"IHDR of 12 bytes", PngFile({PngChunk("IHDR", [] { TBytes h = PngHeader(9, 6, 8, 3); h.pop_back(); return h; }()), iend}), invalid},
        {"IHDR of 14 bytes", PngFile({PngChunk("IHDR", [] { TBytes h = PngHeader(9, 6, 8, 3); h.push_back(0); return h; }()), iend}), invalid},
        {"IDAT before IHDR", PngFile({idat, header, plte, iend}), invalid},
        {"second IHDR", PngFile({header, plte, PngChunk("IHDR", PngHeader(20, 6, 8, 3)), idat, iend}), invalid},
        {"no IHDR", PngFile({plte, iend}), invalid},
        {"size beyond the limit", PngFile({huge, iend}), invalid},
        {"width beyond 31 bits", PngFile({wide, iend}), invalid},
        {"PLTE of 257 entries", PngFile({header, PngChunk("PLTE", TBytes(771, 1)), idat, iend}), invalid},
        {"IEND not empty", PngFile({header, plte, idat, PngChunk("IEND", {0})}), invalid},
        {"a row cut by another chunk", PngFile({header, plte, idatHalf, PngChunk("tEXt", {'a', 0}), iend}), invalid},
        {"data ending inside a row", PngFile({header, plte, idatRowAndAHalf, iend}), invalid},
        {"data ending inside a row, then more IDAT", PngFile({header, plte, idatRowAndAHalf, idat, iend}), invalid},
        {"zero height and the widest width", PngFile({PngChunk("IHDR", PngHeader(0x7FFFFFFF, 0, 8, 2)), iend}), invalid},
        {"zero height and a width just past the limit", PngFile({PngChunk("IHDR", PngHeader(1u << 26 | 1, 0, 8, 3)), iend}), invalid},
        {"truecolour rows past the limit in bytes", PngFile({PngChunk("IHDR", PngHeader(1u << 25, 1, 8, 2)), iend}), invalid},
        {"zero width and the tallest height", PngFile({PngChunk("IHDR", PngHeader(0, 0x7FFFFFFF, 8, 3)), iend}), invalid},
        {"no IEND", PngFile({header, plte, idat}), readError},
        {"colour type 6", PngFile({PngChunk("IHDR", PngHeader(9, 6, 8, 6)), iend}), "Unsupported PNG Image"},
        {"depth 16", PngFile({PngChunk("IHDR", PngHeader(9, 6, 16, 2)), iend}), "Unsupported PNG Image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto read = [&] { ReadBytes(c.File); };
        // Compares pointers, not text, so a case that expects a read error must use the readError
        // variable and not a literal of the same wording. The choice also fixes the exception type
        // that is expected.
        if (c.Error == readError) {
            EXPECT_EQ(test::ErrorText<EReadError>(read), readError);
        } else {
            EXPECT_EQ(test::ErrorText<EInvalidGraphic>(read), c.Error);
        }
    }
}

} // namespace
} // namespace kivo

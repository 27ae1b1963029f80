/*
 * Decodes PNG streams into a bitmap and encodes bitmaps back, both one row at a time through zlib.
 * ReadPng walks the chunks and hands their bytes to TPngReader, which keeps the inflater and a
 * partly filled row between calls, because compressed data may be split across IDAT chunks at any
 * byte. The header must come before the image data, since it sizes the bitmap and both row
 * buffers. WritePng goes the other way: it feeds unfiltered rows to the deflater and cuts the
 * output into chunks. Structural errors leave as exceptions, and the zlib wrappers release their
 * state as the stack unwinds.
 */
#include "media/NimbraPng.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace kivo {

namespace {

const char* const InvalidPng = "Invalid PNG Image";
const char* const UnsupportedPng = "Unsupported PNG Image";
const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Size of the deflate output buffer, and so of each IDAT chunk written except possibly the last.
constexpr size_t IdatSize = 65536;

[[noreturn]] void Invalid() { throw EInvalidGraphic(InvalidPng); }
[[noreturn]] void Unsupported() { throw EInvalidGraphic(UnsupportedPng); }
[[noreturn]] void ZlibError() { throw Exception("Zlib Error"); }

// PNG stores numbers with the high byte first, so bytes 00 01 00 00 give 65536. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Ends the inflation or deflation on every path.
struct TInflater {
    z_stream Z{};
    TInflater() {
        // When this throws, the destructor does not run, so inflateEnd is called only for a stream
        // that was started.
        if (inflateInit(&Z) != Z_OK) ZlibError();
    }
    ~TInflater() { inflateEnd(&Z); }
};
struct TDeflater {
    z_stream Z{};
    TDeflater() {
        if (deflateInit(&Z, Z_DEFAULT_COMPRESSION) != Z_OK) ZlibError();
    }
    ~TDeflater() { deflateEnd(&Z); }
};

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20,
// 15 the estimate is 15, the distances are 5, 5, 0 and the result is 15. Ties must go to a, then
// b, or the rows would differ from what the encoder predicted.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row's filter in place; row[0] is the filter byte.
void Unfilter(uint8_t* row, const uint8_t* prev, size_t length, size_t step) {
    uint8_t* cur = row + 1;
    const uint8_t* up = prev + 1;
    switch (row[0]) {
    case 1:
        // Starts one pixel in, as the first pixel has no left neighbour and counts it as 0.
        // Running forward matters: cur[i - step] must already be restored.
        for (size_t i = step; i < length; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - step]);
        break;
    case 2:
        for (size_t i = 0; i < length; ++i) cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
        break;
    case 3:
        for (size_t i = 0; i < length; ++i) {
            const int left = i >= step ? cur[i - step] : 0;
            // The sum is taken as int before halving: 200 and 100 give 150, whereas a sum cut to 8
            // bits would give 22.
            cur[i] = static_cast<uint8_t>(cur[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (size_t i = 0; i < length; ++i) {
            const int left = i >= step ? cur[i - step] : 0;
            const int corner = i >= step ? up[i - step] : 0;
            cur[i] = static_cast<uint8_t>(cur[i] + Paeth(left, up[i], corner));
        }
        break;
    default:
        break;
    }
}

// The reader's state between chunks.
class TPngReader {
public:
    TPngReader(TBitmap& bitmap) : FBitmap(bitmap) {}

    // Expects the 13 bytes that ReadPng has checked for. Everything is validated before the bitmap
    // or any field is changed.
    void Header(const uint8_t* d) {
        if (FHaveHeader) Invalid();
        const uint32_t width = Be32(d), height = Be32(d + 4);
        const uint8_t depth = d[8], colorType = d[9], interlace = d[12];
        if (colorType != 2 && colorType != 3) Unsupported();
        if (depth != 8) Unsupported();
        if (interlace != 0) Unsupported();
        // Each side on its own first, so that a zero height cannot let a huge
        // width through; then the bitmap and its two row buffers together.
        const uint64_t step = colorType == 2 ? 3 : 1;
        const uint64_t limit = static_cast<uint64_t>(MaxBitmapPixels);
        // The + 1 is the filter byte of each row and the + 2 stands for FCurrent and FPrevious. A
        // 320x240 palette image counts as 321 * 242 = 77682.
        if (width > limit || height > limit || (width * step + 1) * (height + 2) > limit) Invalid();
        FHaveHeader = true;
        FStep = colorType == 2 ? 3 : 1;
        FHeight = static_cast<int>(height);
        FRowBytes = static_cast<size_t>(width) * FStep;
        FBitmap.SetPixelFormat(colorType == 2 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit);
        FBitmap.SetSize(static_cast<int>(width), FHeight);
        if (!FBitmap.Empty()) // rows the data never reaches read index 0
            std::memset(FBitmap.Pixels(), 0, static_cast<size_t>(FBitmap.RowBytes()) * height);
        FCurrent.assign(FRowBytes + 1, 0);
        // The first row has none above it, and its filters must see zeros there.
        FPrevious.assign(FRowBytes + 1, 0);
    }

    // Relies on ReadPng's limit of 768 bytes, which keeps count within the 256 entries.
    void Palette(const uint8_t* d, uint32_t length) {
        TPaletteEntry entries[256];
        const int count = static_cast<int>(length / 3);
        for (int i = 0; i < count; ++i) entries[i] = TPaletteEntry{d[i * 3], d[i * 3 + 1], d[i * 3 + 2], 0};
        FBitmap.SetPalette(entries, count);
    }

    // Inflates into the rows not yet filled. Once every row is filled the
    // rest of the data is not looked at; once the compressed stream ends or
    // breaks nothing more is inflated, and the rows not reached stay at 0.
    void Data(uint8_t* data, uint32_t length) {
        if (!FHaveHeader) Invalid();
        z_stream& z = FInflater.Z;
        z.next_in = data;
        z.avail_in = length;
        while (!FStreamEnded && FRow < FHeight) {
            // Set again on each pass, because FinishRow swaps the two buffers and resets FFilled.
            z.next_out = FCurrent.data() + FFilled;
            z.avail_out = static_cast<uInt>(FCurrent.size() - FFilled);
            const uInt inBefore = z.avail_in;
            const int result = inflate(&z, Z_NO_FLUSH);
            const size_t produced = FCurrent.size() - FFilled - z.avail_out;
            FFilled += produced;
            // Must come before the end of the stream is noted, since the call that returns
            // Z_STREAM_END may also have completed the last row.
            if (FFilled == FCurrent.size()) FinishRow();
            if (result != Z_OK && result != Z_BUF_ERROR) FStreamEnded = true;
            // No progress with the input used up means that the next IDAT chunk has to supply
            // more. FFilled and the inflater keep their state until then.
            if (produced == 0 && z.avail_in == inBefore) {
                if (z.avail_in > 0) FStreamEnded = true; // stuck: nothing more will come
                return;
            }
        }
    }

    // Any chunk but IDAT: a row begun must have been completed.
    void OtherChunk() const {
        if (FFilled > 0) Invalid();
    }

    void End() const {
        if (!FHaveHeader || FFilled > 0) Invalid();
    }

private:
    void FinishRow() {
        // Unfiltering runs on the file's own byte order, and only the copy in the bitmap has red
        // and blue exchanged. The buffer kept for the next row must stay in file order, or its
        // predictions would mix the channels.
        Unfilter(FCurrent.data(), FPrevious.data(), FRowBytes, FStep);
        uint8_t* dest = FBitmap.ScanLine(FRow);
        if (FRowBytes > 0) std::memcpy(dest, FCurrent.data() + 1, FRowBytes);
        if (FStep == 3)
            for (size_t i = 0; i + 2 < FRowBytes; i += 3) std::swap(dest[i], dest[i + 2]);
        // The restored row becomes the one above. The old one is overwritten in full before
        // FinishRow runs again.
        std::swap(FCurrent, FPrevious);
        ++FRow;
        FFilled = 0;
    }

    TBitmap& FBitmap;
    TInflater FInflater;
    bool FHaveHeader = false;
    bool FStreamEnded = false;
    int FHeight = 0;
    size_t FStep = 1;
    size_t FRowBytes = 0;
    std::vector<uint8_t> FCurrent;
    std::vector<uint8_t> FPrevious;
    int FRow = 0;
    size_t FFilled = 0;
};

void WriteChunk(TStream& stream, const char* type, const uint8_t* data, size_t length) {
    uint8_t head[8];
    PutBe32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    // The checksum covers the type and the data but not the length, hence the start at head + 4.
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));
    uint8_t tail[4];
    PutBe32(tail, static_cast<uint32_t>(crc));
    stream.WriteBuffer(head, 8);
    if (length > 0) stream.WriteBuffer(data, static_cast<int64_t>(length));
    stream.WriteBuffer(tail, 4);
}

// Nothing refers to this object by name; constructing it at program start is its whole use.
const TFileFormatRegistration Registration(
    "png", "Portable Network Graphics",
    [] { return std::make_unique<TNimbraPng>(); });

} // namespace

void ReadPng(TBitmap& bitmap, TStream& stream) {
    uint8_t signature[8];
    stream.ReadBuffer(signature, 8);
    if (std::memcmp(signature, Signature, 8) != 0) Invalid();
    TPngReader reader(bitmap);
    std::vector<uint8_t> data;
    for (;;) {
        uint8_t head[8];
        stream.ReadBuffer(head, 8);
        const uint32_t length = Be32(head);
        const uint8_t* type = head + 4;
        // Checked before the buffer is resized, so a false length cannot cause a huge allocation.
        if (length > 0x7FFFFFFF || static_cast<int64_t>(length) > stream.Remaining()) Invalid();
        if (!IsType(type, "IDAT")) reader.OtherChunk();
        if (IsType(type, "IEND")) {
            if (length != 0) Invalid();
            reader.End();
            return;
        }
        if (IsType(type, "IHDR") || IsType(type, "PLTE") || IsType(type, "IDAT")) {
            if (IsType(type, "IHDR") && length != 13) Invalid();
            if (IsType(type, "PLTE") && length > 768) Invalid();
            data.resize(length);
            stream.ReadBuffer(data.data(), length);
            if (IsType(type, "IHDR")) reader.Header(data.data());
            else if (IsType(type, "PLTE")) reader.Palette(data.data(), length);
            else reader.Data(data.data(), length);
        } else {
            stream.Seek(length, TSeekOrigin::soCurrent);
        }
        uint8_t crc[4];
        // Read only to bring the stream to the next chunk's head.
        stream.ReadBuffer(crc, 4);
    }
}

void WritePng(const TBitmap& source, TStream& stream) {
    const TBitmap& bitmap = source;  // the bitmap holds only 8 or 24 bits per pixel
    const bool palette = bitmap.PixelFormat() == TPixelFormat::pf8bit;
    // Created before the first write, so a deflater that cannot start leaves the stream untouched.
    TDeflater deflater;
    z_stream& z = deflater.Z;

    stream.WriteBuffer(Signature, 8);
    // The last three bytes stay 0: deflate compression, the standard filter set and no
    // interlacing.
    uint8_t ihdr[13] = {};
    PutBe32(ihdr, static_cast<uint32_t>(bitmap.Width()));
    PutBe32(ihdr + 4, static_cast<uint32_t>(bitmap.Height()));
    ihdr[8] = 8;
    ihdr[9] = palette ? 3 : 2;
    WriteChunk(stream, "IHDR", ihdr, sizeof ihdr);
    if (palette) {
        uint8_t plte[768];
        for (int i = 0; i < 256; ++i) {
            plte[i * 3] = bitmap.Palette()[i].peRed;
            plte[i * 3 + 1] = bitmap.Palette()[i].peGreen;
            plte[i * 3 + 2] = bitmap.Palette()[i].peBlue;
        }
        WriteChunk(stream, "PLTE", plte, sizeof plte);
    }

    std::vector<uint8_t> out(IdatSize);
    z.next_out = out.data();
    z.avail_out = IdatSize;
    // Runs deflate until the row is taken in or, with Z_FINISH, until the stream is complete.
    // Output that does not fill the buffer stays there for the next call, so chunk borders are
    // independent of rows.
    auto pump = [&](int flush) {
        for (;;) {
            const int result = deflate(&z, flush);
            // Z_BUF_ERROR only means that no progress was possible. It occurs when the buffer
            // fills just as the input runs out and the loop calls deflate once more.
            if (result < 0 && result != Z_BUF_ERROR) ZlibError();
            if (z.avail_out == 0) {
                WriteChunk(stream, "IDAT", out.data(), IdatSize);
                z.next_out = out.data();
                z.avail_out = IdatSize;
                continue;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0) return;
        }
    };
    // One byte longer than the pixels, for the filter byte in front; 0 there means the row is
    // stored unfiltered.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.RowBytes()) + 1);
    for (int y = 0; y < bitmap.Height(); ++y) {
        row[0] = 0;
        if (bitmap.RowBytes() > 0) std::memcpy(row.data() + 1, bitmap.ScanLine(y), static_cast<size_t>(bitmap.RowBytes()));
        // Swaps in the copy, from index 1 to skip the filter byte, and so leaves the source bitmap
        // unchanged.
        if (!palette)
            for (size_t i = 1; i + 2 < row.size(); i += 3) std::swap(row[i], row[i + 2]);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        pump(Z_NO_FLUSH);
    }
    z.avail_in = 0;
    pump(Z_FINISH);
    // What is left after the last full chunk; it is 0 when the stream ended exactly at a buffer's
    // end, and then no empty IDAT is written.
    const size_t rest = IdatSize - z.avail_out;
    if (rest > 0) WriteChunk(stream, "IDAT", out.data(), rest);
    WriteChunk(stream, "IEND", nullptr, 0);
}

void TNimbraPng::LoadFromStream(TStream& stream) { ReadPng(*this, stream); }
void TNimbraPng::SaveToStream(TStream& stream) { WritePng(*this, stream); }

} // namespace kivo

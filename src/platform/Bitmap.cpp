/*
 * Keeps pictures in memory as unpadded rows, top row first, holding either 8-bit palette indices
 * or blue-green-red triples, and converts them to and from BMP data. File loading opens a stream
 * and passes it on to ReadBmp, which checks the headers, sizes the bitmap and then fills its rows
 * directly or through the RLE decoder; saving takes the same route to WriteBmp. Malformed input
 * ends in EInvalidGraphic. A separate process-wide table, guarded by its own mutex, maps
 * normalised file extensions to picture factories and starts out with the BMP entry.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace kivo {

namespace {

const char* const InvalidBitmap = "Invalid Bitmap Image.";

[[noreturn]] void BadBitmap() { throw EInvalidGraphic(InvalidBitmap); }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before the shift, because a top byte of 128 or more
    // shifted left by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Only the low 16 bits of v are written; higher bits are dropped.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

// --- TPixelBuffer --------------------------------------------------------

TPixelBuffer::TPixelBuffer(size_t size) : FSize(size) {
    // An empty buffer owns no memory, so its data pointer is null. Other sizes come zeroed from
    // calloc, and the RLE decoder relies on that for pixels it never writes.
    if (size == 0) return;
    FData.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!FData) throw EOutOfMemory();
}

TPixelBuffer::TPixelBuffer(const TPixelBuffer& other) : TPixelBuffer() { *this = other; }

TPixelBuffer& TPixelBuffer::operator=(const TPixelBuffer& other) {
    if (this == &other) return *this;
    // The copy is complete before the target changes, so a failed allocation leaves the old
    // contents in place.
    TPixelBuffer copy(other.FSize);
    if (other.FSize > 0) std::memcpy(copy.data(), other.data(), other.FSize);
    return *this = std::move(copy);
}

// The memory comes from calloc, so it must go back through free and not delete.
void TPixelBuffer::TFree::operator()(uint8_t* p) const { std::free(p); }

// --- TBitmap -------------------------------------------------------------

void TBitmap::LoadFromStream(TStream& stream) { ReadBmp(*this, stream); }
void TBitmap::SaveToStream(TStream& stream) { WriteBmp(*this, stream); }

void TBitmap::LoadFromFile(const std::string& path) {
    TFileStream stream(path, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TBitmap::SaveToFile(const std::string& path) {
    TFileStream stream(path, TFileMode::fmCreate);
    SaveToStream(stream);
}

// Any change of size discards the picture and leaves every byte zero; asking for the current size
// keeps the pixels. The limit is tested on a 64-bit product, since two large int sides could
// overflow before the comparison.
void TBitmap::SetSize(int width, int height) {
    if (width < 0 || height < 0) BadBitmap();
    if (static_cast<int64_t>(width) * height > MaxBitmapPixels) throw EOutOfMemory();
    if (width == FWidth && height == FHeight) return;
    FWidth = width;
    FHeight = height;
    FPixels = TPixelBuffer(static_cast<size_t>(width) * height * BytesPerPixel());
}

// Returns to an empty 8-bit bitmap with an all-zero palette. ReadBmp counts on the zero size,
// which leaves its following format change no pixels to convert.
void TBitmap::Clear() {
    FWidth = 0;
    FHeight = 0;
    FPixelFormat = TPixelFormat::pf8bit;
    FPixels = TPixelBuffer();
    FPalette = TPalette{};
}

// Row 0 is the top of the picture, whichever way up the file stored it. The rows are contiguous,
// so row y starts y * RowBytes() bytes in.
uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight) throw EInvalidGraphic("Scan line index out of range");
    return FPixels.data() + static_cast<size_t>(y) * RowBytes();
}

const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

// Replaces the whole palette: entries past count become zero, and a count outside 0..256 is
// clamped.
void TBitmap::SetPalette(const TPaletteEntry* entries, int count) {
    FPalette = TPalette{};
    count = std::clamp(count, 0, 256);
    std::copy(entries, entries + count, FPalette.begin());
}

// Converts the pixels in place of the old ones. Going to 24 bits is lossless and leaves FPalette
// as it was; going to 8 bits builds a new palette, exact for up to 256 colours and a fixed 3-3-2
// colour cube beyond that.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    const size_t count = static_cast<size_t>(FWidth) * FHeight;
    TPixelBuffer out;
    if (format == TPixelFormat::pf24bit) {
        out = TPixelBuffer(count * 3);
        for (size_t i = 0; i < count; ++i) {
            const TPaletteEntry& e = FPalette[FPixels[i]];
            out[i * 3] = e.peBlue;
            out[i * 3 + 1] = e.peGreen;
            out[i * 3 + 2] = e.peRed;
        }
    } else {
        out = TPixelBuffer(count);
        // An exact palette when the image has few enough colours.
        std::unordered_map<uint32_t, uint8_t> index;
        TPalette palette{};
        bool exact = true;
        for (size_t i = 0; i < count && exact; ++i) {
            const uint8_t* p = &FPixels[i * 3];
            // Packs the pixel into one integer, blue lowest, so equal colours share one map entry.
            // Indices are handed out in order of first appearance.
            const uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
            auto it = index.find(key);
            if (it == index.end()) {
                // A 257th distinct colour has no index left. The indices already in out are then
                // meaningless, and the fallback below overwrites all of them.
                if (index.size() == 256) {
                    exact = false;
                    break;
                }
                const auto n = static_cast<uint8_t>(index.size());
                palette[n] = TPaletteEntry{p[2], p[1], p[0], 0};
                it = index.emplace(key, n).first;
            }
            out[i] = it->second;
        }
        if (!exact) {
            for (int i = 0; i < 256; ++i) {
                // Index bits are rrrgggbb, and each field is stretched to 0..255. Index 204 has
                // red 6, green 3 and blue 0, which gives the colour 218, 109, 0.
                palette[i] = TPaletteEntry{static_cast<uint8_t>((i >> 5) * 255 / 7),
                                           static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                                           static_cast<uint8_t>((i & 3) * 255 / 3), 0};
            }
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = &FPixels[i * 3];
                // Keeps the top three bits of red and green and the top two of blue, matching the
                // palette layout above. Red 200, green 100, blue 50 gives 192 | 12 | 0 = 204.
                out[i] = static_cast<uint8_t>((p[2] & 0xE0) | ((p[1] >> 3) & 0x1C) | (p[0] >> 6));
            }
        }
        FPalette = palette;
    }
    // The members change only here and in the palette assignment, after all allocations, so an
    // exception during the conversion leaves the bitmap as it was.
    FPixels = std::move(out);
    FPixelFormat = format;
}

// --- BMP reader ----------------------------------------------------------

namespace {

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into 8-bit rows; rows are
// counted from the bottom when bottomUp. Pixels outside the image are
// dropped; the data may end without its end-of-bitmap code.
void DecodeRle(TBitmap& bitmap, const std::vector<uint8_t>& data, int bits, bool bottomUp) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    int64_t x = 0;
    int64_t row = 0;
    size_t p = 0;
    auto put = [&](uint8_t index) {
        if (x < width && row < height) {
            const int y = bottomUp ? height - 1 - static_cast<int>(row) : static_cast<int>(row);
            bitmap.ScanLine(y)[x] = index;
        }
        // The column advances even for a dropped pixel, so an overlong run neither wraps to the
        // next row nor shifts what follows.
        ++x;
    };
    // Every code takes two bytes. A lone last byte ends the decoding quietly, and data after the
    // last row is ignored.
    while (p + 1 < data.size() && row < height) {
        const uint8_t count = data[p];
        const uint8_t value = data[p + 1];
        p += 2;
        if (count > 0) {
            // In RLE4 the two nibbles of value alternate, high one first: count 5 with value 0x12
            // gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(bits == 8 ? value : static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15));
        } else if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (p + 1 >= data.size()) break;
            // The skipped pixels keep the zero index from the fresh buffer. A jump past the last
            // row ends the loop.
            x += data[p];
            row += data[p + 1];
            p += 2;
        } else {  // absolute run of value pixels, padded to a 16-bit boundary
            const size_t bytes = bits == 8 ? value : (value + 1) / 2;
            // Unlike a missing end code, a literal run cut short by the end of the data is an
            // error.
            if (p + bytes > data.size()) BadBitmap();
            for (int i = 0; i < value; ++i) {
                const uint8_t b = data[p + (bits == 8 ? i : i / 2)];
                put(bits == 8 ? b : static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 15));
            }
            // Rounds the consumed bytes up to even. Five RLE4 pixels occupy 3 bytes, so p moves on
            // by 4.
            p += (bytes + 1) & ~size_t{1};
        }
    }
}

} // namespace

// Reads one BMP that begins at the stream's current position; offsets in the file count from
// there, not from the start of the stream. Uncompressed input leaves the stream just after the
// last row, RLE input at the end of the stream.
void ReadBmp(TBitmap& bitmap, TStream& stream) {
    const int64_t start = stream.GetPosition();
    const int64_t available = stream.Remaining();
    uint8_t fileHeader[14];
    if (available < 14 + 12) BadBitmap();
    stream.ReadBuffer(fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') BadBitmap();
    const uint32_t offBits = Le32(fileHeader + 10);

    uint8_t info[124] = {};
    stream.ReadBuffer(info, 4);
    const uint32_t infoSize = Le32(info);
    // The 12-byte header has unsigned 16-bit sizes, no compression field and three-byte palette
    // entries; the 40 to 124 byte headers share the field positions read below.
    const bool core = infoSize == 12;
    if (!core && (infoSize < 40 || infoSize > 124)) BadBitmap();
    if (14 + static_cast<int64_t>(infoSize) > available) BadBitmap();
    stream.ReadBuffer(info + 4, infoSize - 4);

    int64_t width, height;
    int bits;
    uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        bits = Le16(info + 10);
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        bits = Le16(info + 14);
        compression = Le32(info + 16);
        colorsUsed = Le32(info + 32);
    }
    // The sign of the height gives the row order, so it must be noted before the next line removes
    // it. The negation is done in 64 bits, where even the smallest 32-bit value has a positive
    // counterpart.
    const bool bottomUp = height > 0;
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width * height > MaxBitmapPixels) BadBitmap();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) BadBitmap();
    const bool rle = compression == 1 || compression == 2;
    if (compression > 2 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (rle && !bottomUp))
        BadBitmap();

    // The palette: colorsUsed entries (all 2^bits when 0), the rest black.
    int entries = 0;
    if (bits <= 8) {
        entries = colorsUsed == 0 ? 1 << bits : static_cast<int>(std::min<uint32_t>(colorsUsed, 1u << bits));
    } else {
        // A 24-bit file may carry a palette too. It is read and stored, but the pixels don't use
        // it.
        entries = static_cast<int>(std::min<uint32_t>(colorsUsed, 256));
    }
    const int entrySize = core ? 3 : 4;
    const int64_t paletteEnd = 14 + infoSize + static_cast<int64_t>(entries) * entrySize;
    if (paletteEnd > available) BadBitmap();
    std::vector<uint8_t> raw(static_cast<size_t>(entries) * entrySize);
    stream.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    TPaletteEntry palette[256];
    for (int i = 0; i < entries; ++i)
        palette[i] = TPaletteEntry{raw[i * entrySize + 2], raw[i * entrySize + 1], raw[i * entrySize], 0};

    // The pixel data lies at offBits, or right after the palette when the
    // header gives no offset.
    const int64_t dataStart = offBits == 0 ? paletteEnd : static_cast<int64_t>(offBits);
    if (dataStart < 14 + static_cast<int64_t>(infoSize) || dataStart > available) BadBitmap();
    const int64_t dataSize = available - dataStart;
    // File rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which makes 3
    // units or 12 bytes.
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    // RLE data has no size known in advance, so only uncompressed data can be checked against the
    // stream here.
    if (!rle && stride * height > dataSize) BadBitmap();

    // The header checks are done by now, so a rejected header leaves the old picture untouched.
    // The format is set while the bitmap is empty, and before SetSize, which allocates by bytes
    // per pixel.
    bitmap.Clear();
    bitmap.SetPixelFormat(bits == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit);
    bitmap.SetSize(static_cast<int>(width), static_cast<int>(height));
    bitmap.SetPalette(palette, entries);

    stream.SetPosition(start + dataStart);
    if (rle) {
        std::vector<uint8_t> data(static_cast<size_t>(dataSize));
        stream.ReadBuffer(data.data(), dataSize);
        DecodeRle(bitmap, data, bits, bottomUp);
        return;
    }
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (int64_t r = 0; r < height; ++r) {
        stream.ReadBuffer(row.data(), stride);
        uint8_t* dest = bitmap.ScanLine(static_cast<int>(bottomUp ? height - 1 - r : r));
        if (bits == 24 || bits == 8) {
            std::memcpy(dest, row.data(), static_cast<size_t>(width * bits / 8));
        } else {
            const int perByte = 8 / bits;
            const int mask = (1 << bits) - 1;
            for (int64_t x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits. With 4 bits the shifts are 4, 0;
                // with 1 bit they run from 7 down to 0.
                const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
                dest[x] = static_cast<uint8_t>((row[static_cast<size_t>(x / perByte)] >> shift) & mask);
            }
        }
    }
}

// Writes an uncompressed file with a 40-byte info header, assembled in memory and passed to the
// stream in one call. The palette is written for 8-bit bitmaps only, always with 256 entries, so
// pixels start at byte 1078, or at 54 for 24 bits.
void WriteBmp(const TBitmap& bitmap, TStream& stream) {
    const int bits = bitmap.BitsPerPixel();
    const uint32_t stride = ((static_cast<uint32_t>(bitmap.Width()) * bits + 31) / 32) * 4;
    const uint32_t paletteSize = bits == 8 ? 256 * 4 : 0;
    const uint32_t offBits = 14 + 40 + paletteSize;
    const uint32_t imageSize = stride * static_cast<uint32_t>(bitmap.Height());
    std::vector<uint8_t> out;
    out.reserve(offBits + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, offBits + imageSize);
    PutLe32(out, 0);
    PutLe32(out, offBits);
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(bitmap.Width()));
    PutLe32(out, static_cast<uint32_t>(bitmap.Height()));
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint32_t>(bits));
    PutLe32(out, 0);
    PutLe32(out, imageSize);
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, bits == 8 ? 256 : 0);
    PutLe32(out, 0);
    if (bits == 8) {
        for (const TPaletteEntry& e : bitmap.Palette()) {
            out.push_back(e.peBlue);
            out.push_back(e.peGreen);
            out.push_back(e.peRed);
            out.push_back(0);
        }
    }
    // The positive height written above declares bottom-up rows, so the last row goes out first.
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const uint8_t* row = bitmap.ScanLine(y);
        out.insert(out.end(), row, row + bitmap.RowBytes());
        // Zero bytes fill the row up to the stride; a 24-bit row of 3 pixels has 9 bytes and gets
        // 3 more.
        out.resize(out.size() + (stride - static_cast<uint32_t>(bitmap.RowBytes())), 0);
    }
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// --- Picture-format registry --------------------------------------------

namespace {

struct TFormatRegistry {
    std::mutex Lock;
    std::map<std::string, TFileFormat> Formats;
};

TFormatRegistry& Registry() {
    // Created on first use and never destroyed, so the table stays usable while other static
    // objects are being torn down.
    static TFormatRegistry* registry = [] {
        auto* r = new TFormatRegistry;
        r->Formats["bmp"] = TFileFormat{"bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); }};
        return r;
    }();
    return *registry;
}

std::string NormalExtension(std::string extension) {
    // Strips one leading dot, so ".BMP" and "bmp" name the same entry.
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory create) {
    TFormatRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    const std::string ext = NormalExtension(extension);
    // Registering an extension again replaces its entry, the built-in one for "bmp" included.
    r.Formats[ext] = TFileFormat{ext, description, std::move(create)};
}

void UnregisterFileFormat(const std::string& extension) {
    TFormatRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Formats.erase(NormalExtension(extension));
}

// Returns nullptr for an unknown extension. The pointer outlives the lock because map entries
// don't move when others are added or removed; it is valid until its own extension is
// unregistered, and a new registration changes the entry it points to.
const TFileFormat* FindFileFormat(std::string extension) {
    TFormatRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = r.Formats.find(NormalExtension(std::move(extension)));
    return it == r.Formats.end() ? nullptr : &it->second;
}

} // namespace kivo

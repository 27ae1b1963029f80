// The bitmap every image reader fills: 8 bits per pixel (palette indices) or
// 24 bits per pixel (blue, green, red), always with a 256-entry palette.
// Rows are contiguous, top row first, each exactly Width × bytes-per-pixel
// bytes long. The bitmap's own stream format is the Windows BMP file; the
// reader takes 1, 4, 8 and 24 bits per pixel, uncompressed, RLE8 and RLE4,
// bottom-up and top-down rows (1- and 4-bit pixels become 8-bit indices).
// Anything else raises EInvalidGraphic "Invalid Bitmap Image.".
//
// Picture formats register a factory by file extension (lower case, no dot),
// as the image modules do for "png" and "xyz".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace kivo {

// An image whose content cannot be read (or written) by its format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

enum class TPixelFormat : uint8_t { pf8bit = 8, pf24bit = 24 };

struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    bool operator==(const TPaletteEntry&) const = default;
};
using TPalette = std::array<TPaletteEntry, 256>;

// Largest number of pixels a bitmap may hold; readers refuse larger images
// with their own error before anything is allocated.
inline constexpr int64_t MaxBitmapPixels = int64_t{1} << 26;

// The pixel store of a bitmap: a zeroed block taken from the system's zeroed
// allocation, so that a large picture costs only the pages its pixels are
// written to (a compressed picture may leave most of its rows untouched).
class TPixelBuffer {
public:
    TPixelBuffer() = default;
    // size bytes, all 0; raises EOutOfMemory when the system has no block.
    explicit TPixelBuffer(size_t size);
    TPixelBuffer(const TPixelBuffer& other);
    TPixelBuffer& operator=(const TPixelBuffer& other);
    TPixelBuffer(TPixelBuffer&&) noexcept = default;
    TPixelBuffer& operator=(TPixelBuffer&&) noexcept = default;

    uint8_t* data() { return FData.get(); }
    const uint8_t* data() const { return FData.get(); }
    size_t size() const { return FSize; }
    uint8_t& operator[](size_t i) { return FData[i]; }
    const uint8_t& operator[](size_t i) const { return FData[i]; }

private:
    struct TFree {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], TFree> FData;
    size_t FSize = 0;
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = default;
    TBitmap& operator=(const TBitmap&) = default;
    virtual ~TBitmap() = default;

    // The format's reader and writer; the plain bitmap reads and writes BMP.
    // A reader that fails leaves whatever it had set before the failure.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    // Opens a native path (EFOpenError / EFCreateError) and calls the above.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    int BitsPerPixel() const { return static_cast<int>(FPixelFormat); }
    int BytesPerPixel() const { return BitsPerPixel() / 8; }
    int RowBytes() const { return FWidth * BytesPerPixel(); }

    // Changes the pixel format, converting the pixels: 8 → 24 looks each
    // index up in the palette; 24 → 8 gives the bitmap a palette of its
    // colours in the order first met when there are at most 256 of them,
    // else the 3-3-2 colour cube (red 3 bits, green 3, blue 2) with every
    // pixel mapped to its cube colour.
    void SetPixelFormat(TPixelFormat format);
    // Resizes; every pixel becomes 0 unless the size is unchanged. A size
    // above MaxBitmapPixels raises EOutOfMemory; a negative one EInvalidGraphic.
    void SetSize(int width, int height);
    // Empties the bitmap (0 × 0, 8 bits, black palette).
    void Clear();

    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;
    uint8_t* Pixels() { return FPixels.data(); }
    const uint8_t* Pixels() const { return FPixels.data(); }

    TPalette& Palette() { return FPalette; }
    const TPalette& Palette() const { return FPalette; }
    // Sets the first count entries from entries; the rest become black.
    void SetPalette(const TPaletteEntry* entries, int count);

private:
    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pf8bit;
    TPixelBuffer FPixels;
    TPalette FPalette{};
};

// The BMP reader and writer of the plain bitmap, callable on any bitmap.
// The reader starts at the stream's position; the writer writes 8-bit
// bitmaps with a 256-entry palette and 24-bit ones without, uncompressed.
void ReadBmp(TBitmap& bitmap, TStream& stream);
void WriteBmp(const TBitmap& bitmap, TStream& stream);

// The picture-format registry.
using TGraphicFactory = std::function<std::unique_ptr<TBitmap>()>;
struct TFileFormat {
    std::string Extension;   // lower case, without the dot
    std::string Description;
    TGraphicFactory Create;
};
// A second registration of an extension replaces the first.
void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory create);
void UnregisterFileFormat(const std::string& extension);
// The format of an extension (any case, with or without a dot), or null.
// "bmp" is always known.
const TFileFormat* FindFileFormat(std::string extension);

// Registers a format for its lifetime: a module's static object registers at
// the module's start and unregisters at its end.
class TFileFormatRegistration {
public:
    TFileFormatRegistration(std::string extension, const std::string& description, TGraphicFactory create)
        : FExtension(std::move(extension)) {
        RegisterFileFormat(FExtension, description, std::move(create));
    }
    ~TFileFormatRegistration() { UnregisterFileFormat(FExtension); }
    TFileFormatRegistration(const TFileFormatRegistration&) = delete;
    TFileFormatRegistration& operator=(const TFileFormatRegistration&) = delete;

private:
    std::string FExtension;
};

} // namespace kivo

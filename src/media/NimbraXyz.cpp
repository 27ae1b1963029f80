/*
 * Reads and writes XYZ images through zlib, with TNimbraXyz handing itself to the two free
 * functions and a static registration supplying the factory for its extension. Reading inflates a
 * single compressed stream in two calls, the palette first and the pixels second. Writing goes the
 * other way: it joins palette and pixels in one buffer, deflates that in one call and only then
 * touches the output stream.
 */
#include "media/NimbraXyz.h"

#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace kivo {

namespace {

const char* const InvalidXyz = "Invalid XYZ Image";
// 256 entries of three bytes each: 256 × 3 = 768.
constexpr int64_t PaletteBytes = 768;

[[noreturn]] void ZlibError() { throw Exception("Zlib Error"); }

const TFileFormatRegistration Registration(
    "xyz", "Original Graphics Format",
    [] { return std::make_unique<TNimbraXyz>(); });

} // namespace

void ReadXyz(TBitmap& bitmap, TStream& stream) {
    uint8_t header[8];
    // The signature is judged before the size bytes are read, so four wrong bytes with nothing
    // after them count as an invalid image, not as a short read.
    stream.ReadBuffer(header, 4);
    if (std::memcmp(header, "XYZ1", 4) != 0) throw EInvalidGraphic(InvalidXyz);
    stream.ReadBuffer(header + 4, 4);
    // Low byte first: the bytes 0x40, 0x01 give 0x40 | 0x01 << 8 = 320.
    const int width = header[4] | (header[5] << 8);
    const int height = header[6] | (header[7] << 8);
    // Widened before multiplying, since 65535 × 65535 = 4294836225 does not fit in an int.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const int64_t packed = stream.Remaining();
    if (pixels > MaxBitmapPixels || packed > INT32_MAX) throw EInvalidGraphic(InvalidXyz);

    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetSize(width, height);
    // The pixels inflate straight into the bitmap's rows, which follow each
    // other as in the file; data that ends before the last row leaves the
    // rest at 0.
    if (pixels > 0) std::memset(bitmap.Pixels(), 0, static_cast<size_t>(pixels));

    std::vector<uint8_t> input(static_cast<size_t>(packed));
    stream.ReadBuffer(input.data(), packed);
    uint8_t colours[PaletteBytes] = {};

    z_stream z{};
    if (inflateInit(&z) != Z_OK) ZlibError();
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = colours;
    z.avail_out = PaletteBytes;
    // Stops once the 768 palette bytes are full; z keeps its place in the input for the next call.
    // Z_STREAM_END here means the stream held no pixels, and they stay 0.
    int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_OK || result == Z_BUF_ERROR) {
        uint8_t none = 0; // zlib wants somewhere to write even when there is no room
        z.next_out = pixels > 0 ? bitmap.Pixels() : &none;
        z.avail_out = static_cast<uInt>(pixels);
        // Z_FINISH asks for the whole rest of the stream. If input runs out, or more output is
        // waiting than the declared pixels, zlib answers Z_BUF_ERROR, which is negative and fails
        // below.
        result = inflate(&z, Z_FINISH);
    }
    // Ended before the result is judged, so zlib's memory is released on the error path too.
    inflateEnd(&z);
    if (result < 0) ZlibError();

    TPaletteEntry palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = TPaletteEntry{colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2], 0};
    bitmap.SetPalette(palette, 256);
}

void WriteXyz(const TBitmap& source, TStream& stream) {
    if (source.Width() > 0xFFFF || source.Height() > 0xFFFF) throw EInvalidGraphic(InvalidXyz);
    TBitmap bitmap(source);
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    const int width = bitmap.Width();
    const int height = bitmap.Height();

    std::vector<uint8_t> input(static_cast<size_t>(PaletteBytes + static_cast<int64_t>(width) * height));
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = bitmap.Palette()[i];
        input[i * 3] = e.peRed;
        input[i * 3 + 1] = e.peGreen;
        input[i * 3 + 2] = e.peBlue;
    }
    if (width > 0 && height > 0) std::memcpy(input.data() + PaletteBytes, bitmap.Pixels(), input.size() - PaletteBytes);

    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) ZlibError();
    // deflateBound leaves room for the whole result, so one deflate call must reach Z_STREAM_END.
    std::vector<uint8_t> output(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END) ZlibError();

    const uint8_t header[8] = {'X', 'Y', 'Z', '1', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    // Written only after compression succeeded, so a zlib failure leaves the stream without a
    // partial image.
    stream.WriteBuffer(header, 8);
    stream.WriteBuffer(output.data(), static_cast<int64_t>(produced));
}

void TNimbraXyz::LoadFromStream(TStream& stream) { ReadXyz(*this, stream); }
void TNimbraXyz::SaveToStream(TStream& stream) { WriteXyz(*this, stream); }

} // namespace kivo

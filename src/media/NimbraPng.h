// The PNG subset the player reads and writes: bit depth 8, colour type 3
// (palette, read into an 8-bit bitmap) or 2 (truecolour, read into a 24-bit
// bitmap), no interlacing. CRCs are not checked on reading.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace kivo {

// A bitmap whose stream format is PNG; registered for the extension "png".
class TNimbraPng : public TBitmap {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
};

// Reads a PNG image that begins at the stream's position into Bitmap.
// Errors: EInvalidGraphic "Unsupported PNG Image" for another depth, colour
// type or interlacing; "Invalid PNG Image" for a wrong signature, a broken
// chunk structure (IHDR not of 13 bytes, missing or repeated, IDAT before
// IHDR, a PLTE of more than 256 entries, a chunk length past the end of the
// stream, a non-empty IEND), a size beyond MaxBitmapPixels (each side, and
// the image with its two row buffers in bytes), a row left incomplete at a
// chunk other than IDAT; EReadError when the stream ends between chunks;
// Exception "Zlib Error" when zlib cannot start. Compressed data that ends or
// breaks at the end of a row leaves the remaining rows at index 0; data past
// the last row is ignored.
void ReadPng(TBitmap& Bitmap, TStream& Stream);
// Writes Bitmap: an 8-bit bitmap as colour type 3 with all 256 palette
// entries, a 24-bit one as colour type 2. Raises "Zlib Error" when
// deflation fails.
void WritePng(const TBitmap& Bitmap, TStream& Stream);

} // namespace kivo

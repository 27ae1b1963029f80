// The program's own image format, XYZ: "XYZ1", the width and the height as
// little-endian 16-bit values, then one zlib stream that inflates to the
// 256-entry palette (red, green, blue bytes) followed by width × height
// palette indices, top row first. Every XYZ image is 8 bits per pixel.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace kivo {

// A bitmap whose stream format is XYZ; registered for the extension "xyz".
class TNimbraXyz : public TBitmap {
public:
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
};

// Reads an XYZ image that begins at the stream's position into Bitmap, using
// the rest of the stream as its data. Errors: EInvalidGraphic
// "Invalid XYZ Image" for a wrong signature or a size beyond MaxBitmapPixels;
// Exception "Zlib Error" for compressed data that is broken, cut short or
// holds more than the declared size; EReadError when the header is cut
// short. A complete stream that holds less than the declared size leaves the
// rest of the rows (and palette) at 0.
void ReadXyz(TBitmap& Bitmap, TStream& Stream);
// Writes Bitmap (converted to 8 bits per pixel on a copy) as XYZ. Raises
// EInvalidGraphic "Invalid XYZ Image" for an image wider or taller than
// 65535 pixels and "Zlib Error" when deflation fails.
void WriteXyz(const TBitmap& Bitmap, TStream& Stream);

} // namespace kivo

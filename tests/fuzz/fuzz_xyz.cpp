// XYZ images.
#include "FuzzSupport.h"
#include "media/NimbraXyz.h"
#include "platform/Bitmap.h"

// Decodes each input into its own bitmap; bitmap and stream are local, so a refused image leaves
// nothing behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::fuzz::Refusable([&] {
        kivo::TBitmap bitmap;
        kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
        kivo::ReadXyz(bitmap, stream);
    });
    return 0;
}

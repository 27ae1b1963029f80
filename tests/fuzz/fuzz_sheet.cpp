// An image file of any format loaded into a sheet, as the graphics of a game
// folder are: the reader chosen by the file's first bytes, then the sheet
// taking the picture's pixels and palette, then a draw of it.
#include "FuzzSupport.h"
#include "media/NimbraSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::TNimbraSheet target;
    static const bool ready = [] {
        target.SetSize(64, 48);
        return true;
    }();
    (void)ready;
    const std::string path = kivo::fuzz::WriteScratchFile("fuzz.img", data, size);
    kivo::fuzz::Refusable([&] {
        kivo::TNimbraSheet sheet;
        sheet.AutoSize = 1;
        sheet.LoadFromFile(path, true);
        sheet.Transparent = 1;
        target.Draw(-8, -8, sheet, kivo::TRect{0, 0, sheet.Width(), sheet.Height()});
        sheet.IsRectTransparent(kivo::TRect{0, 0, 16, 16});
    });
    return 0;
}

/*
 * Builds shell command lines for convert and unpacks bitmaps into plain RGB bytes, so both sides
 * of a comparison have one layout. The suite makes its source picture once, and Make derives
 * further files from it in the shared folder.
 */
#include "support/ImageFiles.h"

#include <stdexcept>

#include "support/ScratchFolder.h"

namespace kivo::test {

void Convert(const std::string& arguments) {
    // Arguments go to the command line as they are, so callers quote their paths.
    if (RunCommand("convert " + arguments + " 2>&1") != 0) throw std::runtime_error("convert " + arguments);
}

std::vector<uint8_t> ImageMagickRgb(const std::string& path) {
    // The rgb:- output is raw bytes without a header: a 61x37 picture gives 6771.
    return CommandOutput("convert " + ShellQuote(path) + " -depth 8 rgb:-");
}

std::vector<uint8_t> BitmapRgb(const kivo::TBitmap& bitmap) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.PixelFormat() == kivo::TPixelFormat::pf8bit) {
                const kivo::TPaletteEntry& e = bitmap.Palette()[row[x]];
                out.insert(out.end(), {e.peRed, e.peGreen, e.peBlue});
            } else {
                // Any format other than pf8bit is read as three bytes a pixel, stored blue first.
                out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
            }
        }
    }
    return out;
}

void TReferenceImageTest::SetUpTestSuite() {
    Folder = new TScratchFolder;
    Source = Folder->File("source.png");
    // The fixed seed keeps the random plasma repeatable.
    Convert("-size 61x37 -seed 4 plasma:fractal " + ShellQuote(Source));
}

void TReferenceImageTest::TearDownTestSuite() {
    delete Folder;
    Folder = nullptr;
}

std::string TReferenceImageTest::Make(const std::string& name, const std::string& options, const std::string& input) {
    const std::string path = Folder->File(name);
    // A given input is not quoted, so it may hold options too. The options run straight into the
    // path and need a trailing space unless they end in a format prefix such as "png8:".
    Convert((input.empty() ? ShellQuote(Source) : input) + " " + options + ShellQuote(path));
    return path;
}

} // namespace kivo::test

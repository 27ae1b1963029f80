// Reference images made and read by ImageMagick's convert, and the pixels of
// a bitmap in the same form, for comparing readers with a tool nobody here
// wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "support/ScratchFolder.h"

namespace kivo::test {

// Runs `convert <arguments>`; raises std::runtime_error when it fails.
void Convert(const std::string& arguments);
// The pixels ImageMagick reads from the file: red, green, blue bytes, top row
// first.
std::vector<uint8_t> ImageMagickRgb(const std::string& path);
// The bitmap's pixels as red, green, blue bytes, top row first (an 8-bit
// bitmap through its palette).
std::vector<uint8_t> BitmapRgb(const kivo::TBitmap& bitmap);

// A suite whose tests share a scratch folder holding Source, a 61×37
// plasma picture (16 bits a channel) that ImageMagick made.
class TReferenceImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Runs `convert <input, Source by default> <options><path>`, the file
    // "<name>.<extension>" of the folder, and returns the path.
    static std::string Make(const std::string& name, const std::string& options, const std::string& input = "");

    static inline TScratchFolder* Folder = nullptr;
    static inline std::string Source;
};

} // namespace kivo::test

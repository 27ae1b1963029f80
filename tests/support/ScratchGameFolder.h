// A scratch folder that is the game folder while it lives: resources the
// test writes into it are found by FindResourceFile; the old game folder
// comes back when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "media/RuntimeData.h"
#include "platform/Bitmap.h"
#include "support/ScratchFolder.h"

namespace kivo::test {

class TScratchGameFolder : public TScratchFolder {
public:
    TScratchGameFolder() : FSaved(GameFolder) { GameFolder = Path(); }
    ~TScratchGameFolder() { GameFolder = FSaved; }

    // A blank bitmap of the size at Path() + relative (folders created).
    void WriteBlankImage(const std::string& relative, int32_t width, int32_t height) const {
        TBitmap image;
        image.SetSize(width, height);
        image.SaveToFile(File(relative));
    }

private:
    std::string FSaved;
};

} // namespace kivo::test

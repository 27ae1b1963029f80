// A scratch folder that is the game folder while it lives: resources the
// test writes into it are found by FindResourceFile; the old game folder
// comes back when it goes.
#pragma once

#include <string>

#include "media/RuntimeData.h"
#include "support/ScratchFolder.h"

namespace kivo::test {

class TScratchGameFolder : public TScratchFolder {
public:
    TScratchGameFolder() : FSaved(GameFolder) { GameFolder = Path(); }
    ~TScratchGameFolder() { GameFolder = FSaved; }

private:
    std::string FSaved;
};

} // namespace kivo::test

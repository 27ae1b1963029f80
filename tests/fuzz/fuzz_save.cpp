// A save slot file (Save%.2d.qsd), read through the save data's own reader,
// so every record a later part of the game adds to it is fed too: first a
// header scan, then a full load, as the title and the save scene do; after
// each, the whole state is read as the game would read it.
#include "SaveWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::fuzz::MakeSaveWorld();
    for (const uint8_t headerOnly : {1, 0}) {
        kivo::GameSaveData->HeaderOnly = headerOnly;
        if (!headerOnly) kivo::GameSaveData->ResetAll();
        kivo::fuzz::Refusable([&] {
            kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
            kivo::GameSaveData->LoadFromStream(stream);
        });
        kivo::fuzz::ReadWholeState();
    }
    kivo::fuzz::ResetAfterTheLoad();
    return 0;
}

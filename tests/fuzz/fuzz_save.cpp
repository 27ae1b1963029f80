// A save slot file (Save%.2d.qsd), read through the save data's own reader,
// so every record a later part of the game adds to it is fed too: first a
// header scan, then a full load, as the title and the save scene do.
#include <memory>

#include "FuzzSupport.h"
#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kivo::GameFolder = kivo::fuzz::ScratchFolder();
        // What the main form creates before the save data: the map tree, the
        // map in play (map 0 until one is entered) and the database.
        static kivo::TQyrMapTree mapTree;
        kivo::MapTree = &mapTree;
        static kivo::TQyrMap map(0);
        kivo::CurrentMap = &map;
        static kivo::TQyrDataBase database;
        static kivo::TQyrgSaveData saveData;
        return true;
    }();
    (void)ready;
    for (const uint8_t headerOnly : {1, 0}) {
        kivo::GameSaveData->HeaderOnly = headerOnly;
        if (!headerOnly) kivo::GameSaveData->ResetAll();
        kivo::fuzz::Refusable([&] {
            kivo::TMemoryStream stream = kivo::fuzz::StreamOf(data, size);
            kivo::GameSaveData->LoadFromStream(stream);
        });
    }
    kivo::GameSaveData->ResetAll();
    return 0;
}

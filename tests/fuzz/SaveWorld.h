// What the save data's readers need around them, made once a process: what
// the main form creates before the save data (the map tree, the map in play,
// map 0 until one is entered, and the database), then the save data itself.
#pragma once

#include "FuzzSupport.h"
#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"

namespace kivo::fuzz {

inline void MakeSaveWorld() {
    static const bool ready = [] {
        GameFolder = ScratchFolder();
        static TQyrMapTree mapTree;
        MapTree = &mapTree;
        static TQyrMap map(0);
        CurrentMap = &map;
        static TQyrDataBase database;
        static TQyrgSaveData saveData;
        return true;
    }();
    (void)ready;
}

} // namespace kivo::fuzz

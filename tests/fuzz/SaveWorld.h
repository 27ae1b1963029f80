// What the save data's readers need around them, made once a process: what
// the main form creates before the save data (the map tree, the map in play,
// map 0 until one is entered, and the database with tile set 1 and actors 1
// to 4), then the save data itself; and in the game folder a plain map of
// that tile set for a saved party to stand on, under the numbers of the
// demo's shrine (where the seed made in its cutscene stands) and of its
// meadow (where the vehicle seeds that make_fuzz_seeds writes stand).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "game/QGD_Player.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "support/WholeState.h"

namespace kivo::fuzz {

inline constexpr int32_t SaveWorldMapIDs[] = {4, 2};

inline void MakeSaveWorld() {
    static const bool ready = [] {
        GameFolder = ScratchFolder();
        static TQyrMapTree mapTree;
        MapTree = &mapTree;
        static TQyrMap map(0);
        CurrentMap = &map;
        static TQyrDataBase database;
        DbChipSet->FindOrAddItem(1);
        // Actors for a saved party: a member the database does not hold
        // fails the load.
        DbPlayer->SetItemCount(4);
        for (const int32_t id : SaveWorldMapIDs) {
            TQyrMap plain(id);
            plain.Clear();
            plain.LowerLayer.Resize(plain.Width, plain.Height);
            plain.UpperLayer.Resize(plain.Width, plain.Height);
            TMemoryStream file;
            WriteSignature(file, MapFileSignature);
            plain.SaveToStream(file);
            file.SaveToFile(GameFolder + MapFileName(id));
        }
        static TQyrgSaveData saveData;
        return true;
    }();
    (void)ready;
}

// Every getter of the state a load left, whether it failed or not: a fault
// (a count past its block, an event filed at another tile) is printed and
// aborts, as a sanitizer report does.
inline void ReadWholeState() {
    const std::vector<std::string> faults = kivo::test::ReadWholeState().Faults;
    if (faults.empty()) return;
    for (const std::string& fault : faults) std::fprintf(stderr, "whole state: %s\n", fault.c_str());
    std::abort();
}

// A game reset after a load, whatever the load did: exactly one actor row
// per database actor, and a party of database actors.
inline void ResetAfterTheLoad() {
    GameSaveData->ResetAll();
    bool fits = GamePlayer->Count() == DbPlayer->Count();
    for (int32_t k = 0; fits && k < GamePlayer->Count(); ++k)
        fits = GamePlayer->GetItem(k)->ID == k + 1;
    if (!fits) std::abort();
    ReadWholeState();
}

} // namespace kivo::fuzz

// A small run-time world for the map and character tests: the database and
// the game state of a save data object, a map of any size as CurrentMap
// with tile set 1, GameMap over it, and a hero plus run-time events of a
// walking character class that runs its forced route when it stands.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "game/QGD_Character.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/SaveData.h"
#include "support/ScratchGameFolder.h"

namespace kivo::test {

class TWalker : public TQyrgCharacter {
public:
    explicit TWalker(int32_t id) : TQyrgCharacter(id) {}
    void UpdateStopped() override {
        ++StoppedFrames;
        RunForcedRoute();
    }
    int32_t StoppedFrames = 0;
};

class MapWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Data = std::make_unique<TQyrgSaveData>();
        Saved = CurrentMap;
        Map = std::make_unique<TQyrMap>(1);
        Map->Clear();
        CurrentMap = Map.get();
        Chips = DbChipSet->FindOrAddItem(1);
        GameMap->ChipSet = Chips;
        GameMap->Events.ItemClass = &CreateCatalogItem<TWalker>;
        GameMap->Party = &Hero;
        Layout(20, 15, 0);
    }
    void TearDown() override {
        CurrentMap = Saved;
        Data.reset();
    }

    // A w x h map of plain lower chip 0 (all edges open) under upper chip 0
    // ("above", all edges open), looping as type says.
    void Layout(int32_t w, int32_t h, int32_t loopType) {
        Map->Width = w;
        Map->Height = h;
        Map->LowerLayer.Resize(w, h);
        Map->UpperLayer.Resize(w, h);
        Map->SetWrapType(loopType);
        Chips->LowerPass.fill(0x0F);
        Chips->UpperPass.fill(0x1F);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                Map->LowerLayer.SetTile(x, y, 5000);
                Map->UpperLayer.SetTile(x, y, 10000);
            }
    }
    // Plain lower chip i (tile 5000 + i) at (x, y) with its passage byte.
    void Lower(int32_t x, int32_t y, int32_t i, uint8_t pass) {
        Map->LowerLayer.SetTile(x, y, 5000 + i);
        Chips->LowerPass[static_cast<size_t>(18 + i)] = pass;
    }
    void Upper(int32_t x, int32_t y, int32_t i, uint8_t pass) {
        Map->UpperLayer.SetTile(x, y, 10000 + i);
        Chips->UpperPass[static_cast<size_t>(i)] = pass;
    }
    TWalker& AddEvent(int32_t id, int32_t x, int32_t y) {
        auto* e = static_cast<TWalker*>(GameMap->Events.FindOrAddItem(id));
        e->SetPosition(1, x, y);
        return *e;
    }
    // One frame of the field: the flags cleared, then every character's update.
    void Frame() {
        for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
            GameMap->GetCharacter(i)->UpdatedThisFrame = 0;
        for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
            GameMap->GetCharacter(i)->Update();
    }
    // Frames until the character stands again; the count of them.
    int32_t FramesToStand(TQyrgCharacter& c) {
        int32_t frames = 0;
        while (c.Remaining > 0 && frames < 1000) {
            Frame();
            ++frames;
        }
        return frames;
    }

    TScratchGameFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
    std::unique_ptr<TQyrMap> Map;
    TQyrMap* Saved = nullptr;
    TQyrChipSetItem* Chips = nullptr;
    TWalker Hero{0};
};

} // namespace kivo::test

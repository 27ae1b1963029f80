// The chunk codes a save asks each game-state record class for, found once
// for the class, hold every code its records describe while saving,
// whichever record the list was made from: as made, with every field off
// its default, or loaded.
#include <gtest/gtest.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "support/MapBuilder.h"
#include "support/SaveCodes.h"
#include "support/ScratchGameFolder.h"

namespace kivo {
namespace {

template <class T> class SaveCodes : public ::testing::Test {
protected:
    SaveCodes() {
        // The system graphic and the face a filled system record names
        // load with it.
        Folder.WriteBlankImage("System/S28.bmp", 160, 80);
        Folder.WriteBlankImage("FaceSet/S58.bmp", 192, 96);
        // The party on a map with the events the filled frames name.
        test::WritePartyMap(MapFile, Folder.Path(), 4);
        CurrentMap = &InPlay;
        GameParty->MapID = 1;
        GameMap->Setup(true);
    }
    ~SaveCodes() override { CurrentMap = nullptr; }
    test::TScratchGameFolder Folder;
    TQyrDataBase Database;
    TQyrgSaveData Data; // the game state the records look at
    TQyrMap MapFile{1};
    TQyrMap InPlay{0};
};

using TGameRecordClasses =
    ::testing::Types<TQyrgSaveHeader, TQyrgSystem, TQyrgScreen, TQyrgPictureItem, TQyrgParty,
                     TQyrgShip, TQyrgPlayerItem, TQyrgMonsterItem, TQyrgPartyInfo,
                     TQyrgTeleportItem, TQyrgMap, TQyrgPanorama, TQyrgScripter,
                     TQyrgRegularScripter, TQyrgBattleScripter, TQyrgScriptData, TQyrgEventItem,
                     TQyrgCommonEventItem>;
TYPED_TEST_SUITE(SaveCodes, TGameRecordClasses);

TYPED_TEST(SaveCodes, AListHoldsEveryCodeARecordOfTheClassDescribes) {
    const auto faults = test::SaveCodeFaultsOf<TypeParam>();
    EXPECT_TRUE(faults.empty()) << test::JoinFaults(faults);
}

// The run-time map writes its events only while they have a row class: a
// list made from a map without one asks for them.
TEST(SaveCodesOfTheMap, AMapWithoutEventClassListsTheEvents) {
    TQyrDataBase database;
    TQyrgSaveData data;
    TQyrgMap without;
    without.Events.ItemClass = nullptr;
    EXPECT_TRUE(test::DescribedSaveCodes(without) != test::DescribedSaveCodes(*GameMap));
    test::TSaveCodeStates states;
    states.Add("without event class", without);
    states.Add("with event class", *GameMap);
    EXPECT_TRUE(states.Faults().empty()) << test::JoinFaults(states.Faults());
}

} // namespace
} // namespace kivo

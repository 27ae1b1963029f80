/*
 * Writes the demo game into a scratch folder and reads it back through the readers the player
 * uses, so a file that is missing, unreadable or wrongly filled fails here without a game being
 * run. The fixture makes the game afresh for each test and points the global GameFolder at it.
 * Tests of the tables first load a database from that folder and then look at the global Db
 * objects; tests of maps load the map tree and single maps by ID. Pictures, music and sounds are
 * looked up by name and resource folder instead.
 */
#include "demo/DemoGame.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Event.h"
#include "data/QD_Item.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "media/NimbraSheet.h"
#include "media/RuntimeData.h"
#include "platform/IniFile.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// The demo game reads back through the player's own readers.
class DemoGameTest : public ::testing::Test {
protected:
    // The database, map tree and maps are handed the folder's path in each call. The resource
    // lookups further down are given only a name and a subfolder, so GameFolder has to be set
    // before a test body runs.
    void SetUp() override {
        MakeDemoGame(Folder.Path());
        GameFolder = Folder.Path();
    }
    // GameFolder is global and outlives the fixture, while the scratch folder belongs to this one
    // test; clearing it keeps a later test from inheriting this path.
    void TearDown() override { GameFolder.clear(); }
    test::TScratchFolder Folder;
};

TEST_F(DemoGameTest, DatabaseHoldsTheSystemRecordVocabularyActorsAndItems) {
    TQyrDataBase database;
    database.Load(Folder.Path());
    EXPECT_EQ(DbSystem->TitleGraphic, "Title");
    EXPECT_EQ(DbSystem->GameOverGraphic, "GameOver");
    EXPECT_EQ(DbSystem->SystemGraphic, "System");
    EXPECT_EQ(DbSystem->Musics[0].FileName, "Title");
    EXPECT_EQ(DbSystem->Sounds[3].FileName, "Buzzer");
    EXPECT_EQ(DbSystem->PartyCount(), 2);
    // The argument is a place in the party counted from 0, the result a hero's ID: the second
    // member is hero 2.
    EXPECT_EQ(DbSystem->GetPartyMember(1), 2);
    EXPECT_EQ(DbVocabulary->GetTerm(vtNewGame), "New Game");
    EXPECT_EQ(DbVocabulary->GetTerm(vtLoadPrompt), "Load which file?");
    EXPECT_EQ(DbPlayer->Count(), 3);
    EXPECT_EQ(DbPlayer->GetItem(0)->Name, "Ari");
    EXPECT_GE(DbItem->Count(), 3);
    EXPECT_EQ(DbChipSet->GetItem(0)->Graphic, "World");
}

// Every word the demo's scenes show is written: the battle's messages,
// the level-up and skill texts, the miss popup, the shop's and the inn's
// sentences of the message set its shop and inn use, the currency, and
// the name of the fallen heroes' condition; and the second system graphic
// is named.
TEST_F(DemoGameTest, EveryWordItsScenesShowIsWritten) {
    TQyrDataBase database;
    database.Load(Folder.Path());
    for (const int32_t code : {vtBattleInitiative, vtEscapeFailed,    vtVictory,   vtDefeat,
                               vtExpGained,        vtGoldBefore,      vtGoldAfter, vtItemFound,
                               vtLevelUp,          vtSkillLearned,    vtMiss,      vtPossessed,
                               vtEquipped,         vtCurrency,        vtFight,     vtAuto,
                               vtEscape,           vtNormalCondition, vtHPShort,   vtSPShort})
        EXPECT_NE(DbVocabulary->GetTerm(code), "") << "vocabulary " << code;
    // The sets are picked by an index from 0, but the sentences inside a set are numbered from 1,
    // hence loops that run from 1 up to and including the last position.
    for (int32_t position = 1; position <= 11; ++position)
        EXPECT_NE(*DbVocabulary->GetShopTerms(0)->Term(position), "") << "shop " << position;
    for (int32_t position = 1; position <= 5; ++position)
        EXPECT_NE(*DbVocabulary->GetInnTerms(0)->Term(position), "") << "inn " << position;
    // Looks up by ID, not by index, and can give null; the assertion ends the test before the next
    // line would dereference it.
    ASSERT_NE(DbStatus->FindItem(1), nullptr);
    EXPECT_EQ(DbStatus->FindItem(1)->Name, "Fallen");
    EXPECT_EQ(DbSystem->System2Graphic, "System2");
}

TEST_F(DemoGameTest, MapTreeStartsThePartyOnAMapThatExists) {
    TQyrDataBase database;
    database.Load(Folder.Path());
    TQyrMapTree tree;
    tree.Load(Folder.Path());
    // Map ID 0 counts as no start map, so the test stops here rather than trying to load it.
    ASSERT_NE(tree.StartPositions.GetMapID(0), 0);
    TQyrMap map(0);
    map.LoadByID(tree.StartPositions.GetMapID(0), Folder.Path());
    EXPECT_EQ(map.Width, 20);
    EXPECT_EQ(map.ChipSetID, 1);
    // Tiles count from 0, so the bound is strict: on a map 20 wide the last valid column is 19.
    EXPECT_LT(tree.StartPositions.GetX(0), map.Width);
    EXPECT_LT(tree.StartPositions.GetY(0), map.Height);
    TQyrMap second(0);
    second.LoadByID(2, Folder.Path());
    EXPECT_EQ(second.Width, 30);
}

TEST_F(DemoGameTest, MapsHoldEveryKindOfTileEventAndTheVehicles) {
    TQyrDataBase database;
    database.Load(Folder.Path());
    TQyrMapTree tree;
    tree.Load(Folder.Path());
    // Both sets and the four flags gather over all three maps, so a kind needs to appear on just
    // one of them. The sets are compared whole at the end: a missing kind fails, and so does an
    // unexpected one.
    std::set<int32_t> moveTypes, triggers;
    bool water = false, ground = false, animated = false, panorama = false;
    for (int32_t id = 1; id <= 3; ++id) {
        TQyrMap map(0);
        ASSERT_NO_THROW(map.LoadByID(id, Folder.Path())) << "map " << id;
        // A panorama counts only when it is switched on and also names a picture.
        panorama = panorama || (map.PanoramaOn && !map.PanoramaName.empty());
        for (int32_t y = 0; y < map.Height; ++y)
            for (int32_t x = 0; x < map.Width; ++x) {
                // The tile number decides the kind: 2999 is water, 3000 to 3149 animated, 4000 to
                // 4599 ground. Numbers between those ranges, such as 3150, set no flag.
                const int32_t t = map.LowerLayer.GetTile(x, y);
                water = water || t < 3000;
                animated = animated || (t >= 3000 && t < 3150);
                ground = ground || (t >= 4000 && t < 4600);
            }
        for (int32_t e = 0; e < map.Events.Count(); ++e)
            for (int32_t p = 0; p < map.Events.GetItem(e)->Pages.Count(); ++p) {
                const auto* page = map.Events.GetItem(e)->Pages.GetItem(p);
                moveTypes.insert(page->MoveType);
                triggers.insert(page->Trigger);
            }
    }
    EXPECT_TRUE(water && ground && animated && panorama);
    EXPECT_EQ(moveTypes, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(triggers, (std::set<int32_t>{0, 1, 2, 3, 4}));
    // The boat and the airship stand on the meadow; the vehicles have a sheet.
    EXPECT_EQ(tree.StartPositions.GetMapID(1), 2);
    EXPECT_EQ(tree.StartPositions.GetMapID(3), 2);
    EXPECT_EQ(DbSystem->Ship1Graphic, "Objects");
    EXPECT_EQ(DbSystem->AirshipGraphic, "Objects");
}

struct TSheetCase {
    const char* Folder;
    const char* Name;
    int32_t Width, Height;
};

TEST_F(DemoGameTest, PicturesAndSheetsHaveTheirSizes) {
    const TSheetCase cases[] = {{"System", "System", 160, 80},  {"System2", "System2", 80, 96},
                                {"Title", "Title", 320, 240},   {"GameOver", "GameOver", 320, 240},
                                {"ChipSet", "World", 480, 256}, {"CharSet", "Heroes", 288, 256},
                                {"FaceSet", "Faces", 192, 192}, {"CharSet", "Objects", 288, 256},
                                {"Panorama", "Sky", 320, 240}};
    for (const TSheetCase& c : cases) {
        TNimbraSheet sheet;
        sheet.AutoSize = 1;
        // The name comes before the folder here, the reverse of their order in TSheetCase. A
        // failed load is reported without ending the loop, so the remaining sheets are still
        // tried.
        EXPECT_NO_THROW(sheet.LoadFromResourceFile(c.Name, c.Folder, Point(0, 0), true)) << c.Name;
        EXPECT_EQ(sheet.Width(), c.Width) << c.Name;
        EXPECT_EQ(sheet.Height(), c.Height) << c.Name;
    }
}

TEST_F(DemoGameTest, SoundsMusicAndSettingsAreThere) {
    std::string path;
    for (const char* name : {"Title", "Battle", "Victory", "GameOver"}) {
        EXPECT_TRUE(FindResourceFile(name, "Music", MusicExts, path)) << name;
        const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
        // A standard MIDI file opens with a 14-byte header chunk: the four-letter tag, a four-byte
        // length and six bytes of data. Asserting the size first also keeps the four-byte read
        // below within the buffer.
        ASSERT_GE(bytes.size(), 14u) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd") << name;
    }
    for (const char* name : {"Cursor", "Decision", "Cancel", "Buzzer"}) {
        ASSERT_TRUE(FindResourceFile(name, "Sound", SoundExts, path)) << name;
        EXPECT_TRUE(IsRiffFile(path)) << name;
    }
    const TIniFile ini(Folder.Path() + "KIVO_RT.ini");
    // The fallback is false, so a missing file or key fails the test just as a cleared flag does.
    EXPECT_TRUE(ini.ReadBool("KIVO_RT", "FullPackageFlag", false));
    EXPECT_EQ(ini.ReadString("KIVO_RT", "GameTitle", ""), DemoGameTitle);
}

} // namespace
} // namespace kivo

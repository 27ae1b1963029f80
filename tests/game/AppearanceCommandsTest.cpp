// The appearance and map-change commands through the real command table on
// the foreground interpreter: an actor's walking graphic and face, the
// vehicles' graphics, the system graphic, boarding, the tile set and the
// panorama. Each case runs one line and checks the state it leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScripterFixture.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Ship.h"
#include "media/GR_System.h"
#include "support/ExpectMessage.h"
#include "support/GeneratedSheets.h"

namespace kivo {
namespace {

// A face set of 4 x 2 faces of 48 x 48 whose face f is filled with index
// f + 1.
test::TIndexedImage FaceSet() {
    // The buffer holds one byte per pixel, 192 * 96, and starts at 0. Faces are filled with 1 to
    // 8, so a 0 read from a face would mean that the pixel was not taken from a filled block.
    test::TIndexedImage image{192, 96, std::vector<uint8_t>(192 * 96, 0)};
    // Faces run left to right, then down: f % 4 is the column and f / 4 the row. Face 6 lands at x
    // = 96, y = 48 and is filled with 7.
    for (int32_t f = 0; f < 8; ++f)
        image.Fill((f % 4) * 48, (f / 4) * 48, 48, 48, static_cast<uint8_t>(f + 1));
    return image;
}

// One row of a test table. RunCases resets the game data, runs Setup, then the line for one frame,
// then Check, so Setup holds what must differ from the database state and Check reads what the
// line left.
struct TCase {
    const char* Name;
    // May be nullptr when the line runs straight on the reset state.
    std::function<void()> Setup;
    TScriptLine Line;
    std::function<void()> Check;
};

// Builds a small database whose values differ from one another, so that a check can tell whose
// graphic, face or index it reads. Tests hand their tables to RunCases, or call Run for a line
// that is expected to raise.
class AppearanceCommandsTest : public test::ScripterTest {
protected:
    // The order matters: database rows and image files are written before the base SetUp, so
    // whatever that reads from them finds these values, and the map is entered only after it. A
    // new graphic that a test needs from the start belongs in the first part.
    void SetUp() override {
        DbPlayer->SetItemCount(3);
        // Actor IDs start at 1. Name, graphic and index all follow the ID, so "Walk1" with index 1
        // can only be actor 1's own graphic, while the faces below are the same for all three.
        for (int32_t id = 1; id <= 3; ++id) {
            TQyrPlayerItem& actor = *DbPlayer->ItemByID(id);
            actor.Name = "Hero" + std::to_string(id);
            actor.CharsetName = "Walk" + std::to_string(id);
            actor.CharsetIndex = id;
            actor.CharsetTransparent = 0;
            // All actors share one sheet and face 0. A slot that shows another face therefore
            // shows the effect of a command or of a case's Setup, not a difference in the
            // database.
            actor.FaceName = "Faces";
            actor.FaceIndex = 0;
        }
        // Actors 1 and 2 fill slots 0 and 1. Actor 3 exists but stays outside, which gives the
        // tests an actor that can be changed without touching the party.
        DbSystem->PartyMembers.SetEntries({1, 2});
        DbSystem->Ship1Graphic = "Boat";
        // The three vehicles get different names and indexes, so a change that reached the wrong
        // vehicle would show.
        DbSystem->Ship1Index = 1;
        DbSystem->Ship2Graphic = "Ship";
        DbSystem->Ship2Index = 2;
        DbSystem->AirshipGraphic = "Air";
        DbSystem->AirshipIndex = 3;
        DbSystem->SystemGraphic = "Skin";
        // Mode and font are 0 here, so a line that passes 1 differs from the database and one that
        // passes 0 matches it.
        DbSystem->WallpaperMode = 0;
        DbSystem->FontIndex = 0;
        WriteImage("FaceSet", "Faces", FaceSet());
        // Both system sheets are 160 x 80, so a width of 160 tells a loaded sheet from an empty
        // one, while the name tells which was chosen.
        WriteImage("System", "Skin", test::PatternImage(160, 80));
        WriteImage("System", "Dusk", test::PatternImage(160, 80));
        // The two panoramas differ in width, 64 and 96, so ImageWidth alone tells which picture is
        // loaded.
        WriteImage("Panorama", "Sky", test::PatternImage(64, 48));
        WriteImage("Panorama", "Sea", test::PatternImage(96, 32));
        ScripterTest::SetUp();
        // The map must be entered before its size is set, since the reference comes from EnterMap.
        // 20 x 15 tiles leave room for the boarding tests, which stand at (5, 5).
        TQyrMap& map = EnterMap(1);
        map.Width = 20;
        map.Height = 15;
        // Tile set 2 has to exist before the ChipSet test can switch to it. Tile set 7 is not
        // added here, and that test relies on its being absent.
        DbChipSet->FindOrAddItem(2);
        // 0 selects the map's own tile set, which the ChipSet test reads back as 1.
        GameMap->SetChipSetId(0);
    }

    void WriteImage(const std::string& folder, const std::string& name,
                    const test::TIndexedImage& image) {
        Folder.Write(folder + "/" + name + ".xyz", test::IndexedXyzFile(image));
    }

    // Starts a script made of the one line and plays a single field frame. That is enough for a
    // command that doesn't wait; one that holds the interpreter is still running when this
    // returns.
    void Run(const TScriptLine& line) {
        GameScripter->Start(0, EndedScript({line}));
        FieldFrame();
    }

    // ends: the script has ended in the frame of the line (a vehicle that
    // starts to rise holds the interpreter).
    void RunCases(const std::vector<TCase>& cases, bool ends = true) {
        // The cases share one fixture, so each starts with a reset and none may count on what the
        // one before it left. The trace adds the case's name to a failure.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            Data->ResetAll();
            // The map goes back to its own tile set after the reset and before Setup, so a Setup
            // that picks another one is not undone.
            GameMap->SetChipSetId(0);
            // A Setup given as nullptr is an empty std::function. It tests false here, and calling
            // it would throw std::bad_function_call.
            if (c.Setup) c.Setup();
            Run(c.Line);
            if (ends) {
                EXPECT_FALSE(GameScripter->IsRunning());
            }
            c.Check();
        }
    }

    // The palette index of the first pixel of the slot's face (face f holds
    // f + 1), -1 for an empty sheet.
    static int32_t FaceIn(int32_t slot) {
        const TNimbraSheet& sheet = GamePartyInfo->FaceSheet(slot);
        // The width is tested first because an empty sheet has no pixel 0 to read. A slot showing
        // face 6 has 7 in its first pixel, which gives 6 back.
        return sheet.Width() == 0 ? -1 : sheet.Pixels()[0] - 1;
    }
};

TEST_F(AppearanceCommandsTest, ActorWalkingGraphic) {
    // Looks the actor up at each call instead of keeping a pointer, so nothing is held across the
    // reset between two cases.
    auto actor = [](int32_t id) { return GamePlayer->ItemByID(id); };
    RunCases({
        {"the leader's graphic, transparent: the party walks with it",
         nullptr,
         {ecChangeActorCharSet, {1, 5, 1}, "Ghost"},
         [&] {
             EXPECT_EQ(actor(1)->GetCharsetName(), "Ghost");
             EXPECT_EQ(actor(1)->GetCharsetIndex(), 5);
             // The line carries a flag of 1, but what is stored is a transparency level: 3 when
             // the flag is set, 0 when it is not. The parameters are the actor, the index and this
             // flag.
             EXPECT_EQ(actor(1)->GetCharsetTransparency(), 3);
             // The party's walking graphic follows the leader, so one line has to change both the
             // actor and the party object.
             EXPECT_EQ(GameParty->GraphicName, "Ghost");
             EXPECT_EQ(GameParty->GraphicIndex, 5);
             EXPECT_EQ(GameParty->Transparency, 3);
         }},
        {"any non-zero flag is transparent",
         nullptr,
         {ecChangeActorCharSet, {1, 0, 7}, "Ghost"},
         [&] { EXPECT_EQ(actor(1)->GetCharsetTransparency(), 3); }},
        {"an opaque graphic",
         [&] { actor(1)->SetCharset("Ghost", 5, true); },
         {ecChangeActorCharSet, {1, 2, 0}, "Knight"},
         [&] {
             // Setup made the actor transparent first, so the 0 here shows that the flag was
             // cleared and not merely left alone.
             EXPECT_EQ(actor(1)->GetCharsetTransparency(), 0);
             EXPECT_EQ(GameParty->GraphicName, "Knight");
             EXPECT_EQ(GameParty->GraphicIndex, 2);
             EXPECT_EQ(GameParty->Transparency, 0);
         }},
        {"a second member's graphic: the party keeps the leader's",
         nullptr,
         {ecChangeActorCharSet, {2, 4, 1}, "Mage"},
         [&] {
             // Actor 2 takes the new graphic, while the party still shows actor 1's "Walk1" with
             // index 1.
             EXPECT_EQ(actor(2)->GetCharsetName(), "Mage");
             EXPECT_EQ(GameParty->GraphicName, "Walk1");
             EXPECT_EQ(GameParty->GraphicIndex, 1);
         }},
        {"an actor outside the party",
         nullptr,
         {ecChangeActorCharSet, {3, 6, 0}, "Thief"},
         [&] {
             EXPECT_EQ(actor(3)->GetCharsetName(), "Thief");
             EXPECT_EQ(actor(3)->GetCharsetIndex(), 6);
             EXPECT_EQ(GameParty->GraphicName, "Walk1");
         }},
        {"the database's own graphic clears the override",
         [&] { actor(1)->SetCharset("Ghost", 5, true); },
         {ecChangeActorCharSet, {1, 1, 0}, "Walk1"},
         [&] {
             // Name, index and flag all equal actor 1's database row ("Walk1", 1, 0), so all three
             // override fields are dropped together and the party shows the database graphic
             // again.
             EXPECT_EQ(actor(1)->CharsetNameOverride, "");
             EXPECT_EQ(actor(1)->CharsetIndexOverride, 0);
             EXPECT_EQ(actor(1)->CharsetTransparencyOverride, 0);
             EXPECT_EQ(GameParty->GraphicName, "Walk1");
             EXPECT_EQ(GameParty->GraphicIndex, 1);
         }},
        {"the database's name and index with another transparency is an override",
         nullptr,
         {ecChangeActorCharSet, {1, 1, 1}, "Walk1"},
         [&] {
             // The three values are compared as a set. Name and index match the row, but
             // transparency 3 differs from 0, so the name is stored as an override although it is
             // the database's own.
             EXPECT_EQ(actor(1)->CharsetNameOverride, "Walk1");
             EXPECT_EQ(GameParty->Transparency, 3);
         }},
    });
}

TEST_F(AppearanceCommandsTest, ActorFaceReloadsEverySlotOfTheActor) {
    auto actor = [](int32_t id) { return GamePlayer->ItemByID(id); };
    RunCases({
        {"the leader's face",
         nullptr,
         {ecChangeActorFace, {1, 6}, "Faces"},
         [&] {
             EXPECT_EQ(actor(1)->GetFaceIndex(), 6);
             // Slot 0 must show the new face in the same frame, so the command has to reload the
             // slot as well as store the index. Slot 1 keeps face 0.
             EXPECT_EQ(FaceIn(0), 6);
             EXPECT_EQ(FaceIn(1), 0);
             // The slot holds the one face cut out of the sheet, 48 wide, not the whole 192.
             EXPECT_EQ(GamePartyInfo->FaceSheet(0).Width(), 48);
         }},
        {"the second member's face",
         nullptr,
         {ecChangeActorFace, {2, 3}, "Faces"},
         [&] {
             EXPECT_EQ(FaceIn(0), 0);
             EXPECT_EQ(FaceIn(1), 3);
         }},
        {"an actor outside the party: no slot changes",
         nullptr,
         {ecChangeActorFace, {3, 7}, "Faces"},
         [&] {
             // The actor remembers the face even while outside the party. Slots 0 and 1 keep face
             // 0, and slot 2, which has no member, stays empty.
             EXPECT_EQ(actor(3)->GetFaceIndex(), 7);
             EXPECT_EQ(FaceIn(0), 0);
             EXPECT_EQ(FaceIn(1), 0);
             EXPECT_EQ(FaceIn(2), -1);
         }},
        {"the database's own face clears the override",
         [&] {
             // LoadFace puts face 5 into slot 0 before the line runs. Without it the slot could
             // still show face 0 from the start, and the check would pass even if the command
             // reloaded nothing.
             actor(1)->SetFace("Faces", 5);
             GamePartyInfo->LoadFace(0);
         },
         {ecChangeActorFace, {1, 0}, "Faces"},
         [&] {
             EXPECT_EQ(actor(1)->FaceNameOverride, "");
             EXPECT_EQ(actor(1)->FaceIndexOverride, 0);
             EXPECT_EQ(FaceIn(0), 0);
         }},
    });
}

TEST_F(AppearanceCommandsTest, AMissingActorRaisesTheHeroLookupError) {
    // Actor 9 is beyond the three in the database. The same three parameters and text serve all
    // four commands, because the lookup fails before their meaning matters.
    for (const int32_t code :
         {ecChangeActorName, ecChangeActorTitle, ecChangeActorCharSet, ecChangeActorFace}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(test::RaisesMessage(
            [&] {
                Run({code, {9, 0, 0}, "Faces"});
            },
            "Event script referenced a hero that does not exist."));
        // The error leaves the script unfinished, so the interpreter is emptied before the next
        // command is tried.
        GameScripter->Clear();
    }
}

TEST_F(AppearanceCommandsTest, VehicleGraphic) {
    RunCases({
        {"vehicle 0 is the first boat",
         nullptr,
         {ecChangeVehicleGraphic, {0, 4}, "Raft"},
         [] {
             // The other two vehicles are checked as well, so that a number mapped to the wrong
             // vehicle, or to several, fails.
             EXPECT_EQ(GameShip1->GraphicName, "Raft");
             EXPECT_EQ(GameShip1->GraphicIndex, 4);
             EXPECT_EQ(GameShip2->GraphicName, "Ship");
             EXPECT_EQ(GameShip3->GraphicName, "Air");
         }},
        {"vehicle 1 is the second boat",
         nullptr,
         {ecChangeVehicleGraphic, {1, 5}, "Galleon"},
         [] {
             EXPECT_EQ(GameShip2->GraphicName, "Galleon");
             EXPECT_EQ(GameShip2->GraphicIndex, 5);
             EXPECT_EQ(GameShip1->GraphicName, "Boat");
         }},
        {"vehicle 2 is the airship",
         nullptr,
         {ecChangeVehicleGraphic, {2, 6}, "Zeppelin"},
         [] {
             EXPECT_EQ(GameShip3->GraphicName, "Zeppelin");
             EXPECT_EQ(GameShip3->GraphicIndex, 6);
         }},
        {"vehicle 3 is none",
         nullptr,
         {ecChangeVehicleGraphic, {3, 6}, "Zeppelin"},
         [] {
             // A number outside 0 to 2 raises nothing and leaves all three vehicles without an
             // override.
             for (TQyrgShip* ship : {GameShip1, GameShip2, GameShip3})
                 EXPECT_EQ(ship->GraphicOverride, "");
         }},
        {"vehicle -1 is none",
         nullptr,
         {ecChangeVehicleGraphic, {-1, 6}, "Zeppelin"},
         [] {
             for (TQyrgShip* ship : {GameShip1, GameShip2, GameShip3})
                 EXPECT_EQ(ship->GraphicOverride, "");
         }},
        {"the database's own graphic clears the override",
         [] {
             // RefreshGraphic makes the boat show "Raft" before the line, so the later check on
             // GraphicName proves that the command refreshed it.
             GameShip1->ChangeGraphic("Raft", 4);
             GameShip1->RefreshGraphic();
         },
         {ecChangeVehicleGraphic, {0, 1}, "Boat"},
         [] {
             EXPECT_EQ(GameShip1->GraphicOverride, "");
             EXPECT_EQ(GameShip1->GraphicName, "Boat");
             EXPECT_EQ(GameShip1->GraphicIndex, 1);
         }},
        {"the database's name with another index is an override",
         nullptr,
         {ecChangeVehicleGraphic, {1, 7}, "Ship"},
         [] {
             // The name matches the database, but index 7 differs from its 2. Name and index count
             // together, so the pair is stored as an override.
             EXPECT_EQ(GameShip2->GraphicOverride, "Ship");
             EXPECT_EQ(GameShip2->GraphicIndex, 7);
         }},
    });
}

TEST_F(AppearanceCommandsTest, SystemGraphic) {
    RunCases({
        {"another graphic, tiled, second font",
         nullptr,
         {ecChangeSystemGraphic, {1, 1}, "Dusk"},
         [] {
             // The setting is checked twice: through the getters that answer for the game state,
             // and in Graphic, the object that holds the loaded sheet. A command that updated only
             // one of them would fail.
             EXPECT_EQ(GameSystem->SystemGraphicName(), "Dusk");
             EXPECT_EQ(GameSystem->WallpaperMode(), 1);
             EXPECT_EQ(GameSystem->FontIndex(), 1);
             EXPECT_EQ(GameSystem->Graphic->BackgroundMode, 1);
             EXPECT_EQ(GameSystem->Graphic->FontIndex, 1);
             EXPECT_EQ(GameSystem->Graphic->System.Width(), 160);
         }},
        {"the database's graphic with another mode is an override",
         nullptr,
         {ecChangeSystemGraphic, {1, 0}, "Skin"},
         [] {
             // Same name as the database, but mode 1 against its 0, so an override is kept.
             EXPECT_EQ(GameSystem->SystemGraphicOverride, "Skin");
             EXPECT_EQ(GameSystem->WallpaperMode(), 1);
             EXPECT_EQ(GameSystem->Graphic->BackgroundMode, 1);
         }},
        {"the database's own values clear the override",
         [] { GameSystem->SetSystemGraphic("Dusk", 1, 1); },
         {ecChangeSystemGraphic, {0, 0}, "Skin"},
         [] {
             EXPECT_EQ(GameSystem->SystemGraphicOverride, "");
             EXPECT_EQ(GameSystem->WallpaperModeOverride, 0);
             EXPECT_EQ(GameSystem->FontIndexOverride, 0);
             EXPECT_EQ(GameSystem->SystemGraphicName(), "Skin");
             EXPECT_EQ(GameSystem->Graphic->BackgroundMode, 0);
             EXPECT_EQ(GameSystem->Graphic->FontIndex, 0);
         }},
    });
}

TEST_F(AppearanceCommandsTest, BoardOrLeaveTheAirship) {
    // Puts party and airship on the same tile of the same map. The cases then spoil one condition
    // at a time, the tile or the map, to show that both are needed.
    auto place = [] {
        GameParty->MapID = 1;
        GameParty->X = 5;
        GameParty->Y = 5;
        GameShip3->MapID = 1;
        GameShip3->X = 5;
        GameShip3->Y = 5;
    };
    // The last argument is false for the whole table, so the end of the script is not checked even
    // in the cases where nothing happens.
    RunCases(
        {
            {"the airship on the party's tile: aboard and rising",
             place,
             {ecBoardOrLeaveVehicle, {}},
             [] {
                 EXPECT_EQ(GameParty->Vehicle, vkAirship);
                 EXPECT_TRUE(GameParty->Aboard);
                 EXPECT_TRUE(GameParty->Flying);
                 // The rise has its full 256 still to go after the frame of the line, while the
                 // party already counts as aboard and flying.
                 EXPECT_EQ(GameShip3->Ascent, 256);
                 EXPECT_EQ(GameParty->Facing, drLeft);
             }},
            {"the airship on another tile: nothing",
             [&] {
                 place();
                 GameShip3->X = 6;
             },
             {ecBoardOrLeaveVehicle, {}},
             [] {
                 EXPECT_EQ(GameParty->Vehicle, vkNone);
                 EXPECT_FALSE(GameParty->Aboard);
             }},
            {"the airship on another map: nothing",
             [&] {
                 place();
                 GameShip3->MapID = 2;
             },
             {ecBoardOrLeaveVehicle, {}},
             [] { EXPECT_EQ(GameParty->Vehicle, vkNone); }},
            {"aboard the flying airship: it lands",
             [&] {
                 place();
                 GameParty->TryBoardOrLeave();
                 // Boarding started a rise of 256. Setting it to 0 ends the rise at once, so the
                 // line meets a flying airship; the last case leaves it rising and gets no
                 // landing.
                 GameShip3->Ascent = 0;
             },
             {ecBoardOrLeaveVehicle, {}},
             [] {
                 // Landing only begins here: the descent starts at 256 and the party is still
                 // aboard.
                 EXPECT_TRUE(GameParty->Aboard);
                 EXPECT_EQ(GameShip3->Descent, 256);
             }},
            {"aboard the rising airship: nothing",
             [&] {
                 place();
                 GameParty->TryBoardOrLeave();
             },
             {ecBoardOrLeaveVehicle, {}},
             [] {
                 EXPECT_EQ(GameShip3->Descent, 0);
                 EXPECT_EQ(GameShip3->Ascent, 256);
             }},
        },
        false);
}

TEST_F(AppearanceCommandsTest, ChipSet) {
    RunCases({
        {"tile set 2 over the map's 1",
         nullptr,
         {ecChangeChipSet, {2}},
         [] {
             // The override, the ID in effect and the pointer to the tile set's record must agree,
             // since each is stored or worked out separately.
             EXPECT_EQ(GameMap->ChipSetOverride, 2);
             EXPECT_EQ(GameMap->GetChipSetId(), 2);
             EXPECT_EQ(GameMap->ChipSet, DbChipSet->ItemByID(2));
         }},
        {"0 goes back to the map's own",
         [] { GameMap->SetChipSetId(2); },
         {ecChangeChipSet, {0}},
         [] {
             EXPECT_EQ(GameMap->GetChipSetId(), 1);
             EXPECT_EQ(GameMap->ChipSet, DbChipSet->ItemByID(1));
         }},
    });
    // This runs outside the table because the line raises: tile set 7 has no record.
    EXPECT_TRUE(test::RaisesMessage(
        [&] {
            Run({ecChangeChipSet, {7}});
        },
        "Event script referenced a tileset that does not exist."));
}

TEST_F(AppearanceCommandsTest, Panorama) {
    RunCases({
        {"the six values in the map file's order",
         nullptr,
         {ecChangePanorama, {1, 0, 1, 3, 0, -2}, "Sky"},
         [] {
             // The parameters are horizontal loop, vertical loop, horizontal scroll, its speed,
             // vertical scroll, its speed. In {1, 0, 1, 3, 0, -2} the speed -2 is kept although
             // vertical scroll is off, and the panorama object gets it too.
             EXPECT_EQ(GameMap->GetPanoramaName(), "Sky");
             EXPECT_TRUE(GameMap->PanoramaEnabled());
             EXPECT_TRUE(GameMap->PanoramaLoopH());
             EXPECT_FALSE(GameMap->PanoramaLoopV());
             EXPECT_TRUE(GameMap->PanoramaAutoH());
             EXPECT_EQ(GameMap->PanoramaSpeedH(), 3);
             EXPECT_FALSE(GameMap->PanoramaAutoV());
             EXPECT_EQ(GameMap->PanoramaSpeedV(), -2);
             EXPECT_EQ(GamePanorama->Name, "Sky");
             EXPECT_EQ(GamePanorama->SpeedH, 3);
             EXPECT_EQ(GamePanorama->SpeedV, -2);
             EXPECT_EQ(GamePanorama->ImageWidth, 64);
         }},
        {"the other three",
         nullptr,
         {ecChangePanorama, {0, 1, 0, 0, 1, 4}, "Sea"},
         [] {
             // The flags are the reverse of the case before, so over both cases each of the four
             // is seen on and off and a swapped pair would fail.
             EXPECT_FALSE(GameMap->PanoramaLoopH());
             EXPECT_TRUE(GameMap->PanoramaLoopV());
             EXPECT_FALSE(GameMap->PanoramaAutoH());
             EXPECT_TRUE(GameMap->PanoramaAutoV());
             EXPECT_EQ(GameMap->PanoramaSpeedV(), 4);
             EXPECT_EQ(GamePanorama->ImageWidth, 96);
         }},
        {"a change of the values only keeps the image",
         [] { GameMap->ChangePanorama("Sea"); },
         {ecChangePanorama, {1, 1, 0, 0, 0, 0}, "Sea"},
         [] {
             // The name is the one already set, so only the flags change and the 96-wide picture
             // stays loaded.
             EXPECT_TRUE(GameMap->PanoramaLoopH());
             EXPECT_TRUE(GameMap->PanoramaLoopV());
             EXPECT_EQ(GamePanorama->ImageWidth, 96);
         }},
    });
}

} // namespace
} // namespace kivo

/*
 * Drives the global run-time map, GameMap, through a fixture that supplies the map data, chip set
 * and party it works on. A test changes those inputs or GameMap itself, then compares what GameMap
 * answers with values worked out by hand. The first tests stay in memory; later ones write a map
 * file into the scratch folder and enter it with Setup, or send the state through the save record
 * and whole slot files. GameMap, GamePanorama and MapTree are shared globals, so a test that
 * points them at local objects has to detach them before it returns.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/QD_MapTree.h"
#include "data/StreamUtils.h"
#include "game/MapWorld.h"
#include "game/QGD_Party.h"
#include "platform/Exceptions.h"
#include "support/ExpectMessage.h"
#include "support/GeneratedSheets.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::MapWorld;
using test::TBytes;
using test::TWalker;

// Tests that don't call Layout run on the fixture's own map, which is 20 tiles wide and has no row
// 15.
class RunTimeMapTest : public MapWorld {};

// Width and Height are in tiles, the other positions in scroll units of 256 per tile. LoopType 1
// loops vertically, 2 horizontally, 3 both ways and 0 neither.
struct ScrollCase {
    int32_t Width, Height, LoopType, X, Y, WantX, WantY;
};

// The far bound is the map size less the view of 5120 x 3840 units, which is 20 x 15 tiles. For 30
// x 20 tiles that gives 7680 - 5120 = 2560 and 5120 - 3840 = 1280. On a map smaller than the view
// the bound is negative (3840 - 5120 = -1280): a positive request lands on it, while a negative
// one becomes 0 and is not cut down further. A looping axis takes the remainder instead, brought
// to 0 or more: -256 + 7680 = 7424.
TEST_F(RunTimeMapTest, ScrollClampsOrWraps) {
    const std::vector<ScrollCase> cases = {
        {30, 20, 0, 7000, 5000, 2560, 1280},         // clamped to the far bound
        {30, 20, 0, -5, -1, 0, 0},                   // below 0
        {30, 20, 0, 1000, 900, 1000, 900},           // inside
        {15, 15, 0, 100, 100, -1280, 0},             // narrower than the screen: right edge
        {15, 10, 0, -100, 40, 0, -1280},             // lower than the screen
        {30, 20, 2, -256, 5000, 7424, 1280},         // loops horizontally only
        {30, 20, 1, 9000, -256, 2560, 4864},         // loops vertically only
        {30, 20, 3, 7680 * 3 + 5, -5120 * 3, 5, 0},  // big values, both loop
        {4, 4, 3, -2147483647, 2147483647, 1, 1023}, // far beyond any size
    };
    for (const ScrollCase& c : cases) {
        // The size and loop type must be in place before the scroll calls, because both the bound
        // and the wrap are worked out from them.
        Layout(c.Width, c.Height, c.LoopType);
        GameMap->SetScrollX(c.X);
        GameMap->SetScrollY(c.Y);
        EXPECT_EQ(GameMap->ScrollX, c.WantX) << c.Width << "x" << c.Height << " x " << c.X;
        EXPECT_EQ(GameMap->ScrollY, c.WantY) << c.Width << "x" << c.Height << " y " << c.Y;
    }
}

TEST_F(RunTimeMapTest, ScrollStepsMoveThePanoramaOnlyWhenTheViewMoves) {
    Layout(30, 20, 0);
    GamePanorama->Setup("", true, true, true, false, false, false, false, false, true, 0, 0, 30,
                        20);
    GamePanorama->LoadImage(); // the blank 16 x 16 image: offsets wrap at 512
    // The view already stands at 0, so a step left or up moves nothing, returns false and must
    // leave the panorama's offset at 0.
    EXPECT_FALSE(GameMap->ScrollLeft(32));
    EXPECT_FALSE(GameMap->ScrollUp(32));
    EXPECT_EQ(GamePanorama->OffsetX, 0);
    EXPECT_TRUE(GameMap->ScrollRight(40));
    EXPECT_TRUE(GameMap->ScrollDown(24));
    EXPECT_EQ(GamePanorama->OffsetX, 40);
    EXPECT_EQ(GamePanorama->OffsetY, 24);
    // The companions take the requested distance, even when the clamp gave less.
    GameMap->SetScrollX(2550);
    // From 2550 the view has just 10 units left, yet the panorama goes the full 100, from 40 to
    // 140. That sum also shows that SetScrollX moves the view without moving the panorama.
    EXPECT_TRUE(GameMap->ScrollRight(100));
    EXPECT_EQ(GameMap->ScrollX, 2560);
    EXPECT_EQ(GamePanorama->OffsetX, 140);
    EXPECT_TRUE(GameMap->ScrollLeft(200));
    // 140 - 200 = -60, which wraps to 452 in the panorama's 512.
    EXPECT_EQ(GamePanorama->OffsetX, 512 - 60);
}

// Substitution happens when a chip is looked up, through one table per layer. Layer 0 shows entry
// n as 5000 + n and layer 1 as 10000 + n; the map's own tiles are not rewritten.
TEST_F(RunTimeMapTest, SubstitutionsFollowValues) {
    Map->LowerLayer.SetTile(0, 0, 5005);
    Map->LowerLayer.SetTile(1, 0, 5009);
    Map->LowerLayer.SetTile(2, 0, 4021);
    Map->LowerLayer.SetTile(3, 0, 5143);
    Map->UpperLayer.SetTile(0, 0, 10007);
    GameMap->ReplaceTile(0, 5, 9);
    // A replacement matches what the table shows now, not the original chip. Entry 5 already shows
    // 9, so this call turns both entry 5 and entry 9 into 2, and the two tiles end up as 5002.
    GameMap->ReplaceTile(0, 9, 2);
    EXPECT_EQ(GameMap->GetLowerChip(0, 0), 5002);
    EXPECT_EQ(GameMap->GetLowerChip(1, 0), 5002);
    EXPECT_EQ(GameMap->GetLowerChip(2, 0), 4021); // auto-tiles are never substituted
    GameMap->ReplaceTile(0, 143, 144);            // beyond the table: ignored
    GameMap->ReplaceTile(0, 143, -1);
    EXPECT_EQ(GameMap->GetLowerChip(3, 0), 5143);
    // 143 is the last entry of a table and still a valid target, unlike the 144 and -1 refused
    // above.
    GameMap->ReplaceTile(1, 7, 143);
    GameMap->ReplaceTile(2, 0, 1); // no such layer
    EXPECT_EQ(GameMap->GetUpperChip(0, 0), 10143);
    EXPECT_EQ(GameMap->GetUpperChip(1, 0), 10000);
    // A position off the map gives -1, which can't be confused with a tile number.
    EXPECT_EQ(GameMap->GetLowerChip(-1, 0), -1);
    EXPECT_EQ(GameMap->GetUpperChip(0, 15), -1);
    // Tiles past the substitution tables show themselves.
    Map->LowerLayer.SetTile(4, 0, 5150);
    Map->UpperLayer.SetTile(4, 0, 10200);
    EXPECT_EQ(GameMap->GetLowerChip(4, 0), 5150);
    EXPECT_EQ(GameMap->GetUpperChip(4, 0), 10200);
    // A clear gives the identity back.
    GameMap->Clear();
    // The first tile is 5005 again because Clear resets just the table; the map data kept its
    // value throughout.
    EXPECT_EQ(GameMap->GetLowerChip(0, 0), 5005);
    EXPECT_EQ(GameMap->GetUpperChip(0, 0), 10007);
}

// In the pass bytes, bits 0 to 3 open the down, left, right and up edges. On an upper chip 0x10
// means "above", so the lower chip has its say too; without it the upper chip decides alone. On a
// lower chip 0x20 marks a wall top, whose passability follows the auto-tile variant, and 0x40 on
// an upper chip marks a counter, which opens nothing by itself.
struct PassCase {
    const char* Name;
    int32_t LowerTile;
    uint8_t LowerPass;
    uint8_t UpperPass;
    // Down, left, right, up, none.
    std::array<bool, 5> Want;
};

TEST_F(RunTimeMapTest, PassabilityByDirection) {
    const std::vector<PassCase> cases = {
        {"open lower under above", 5001, 0x0F, 0x1F, {true, true, true, true, true}},
        {"anything under closed upper", 5001, 0x0F, 0x00, {false, false, false, false, false}},
        {"upper decides when not above", 5001, 0x00, 0x0F, {true, true, true, true, true}},
        {"upper one way", 5001, 0x0F, 0x04, {false, false, true, false, true}},
        {"lower one way", 5001, 0x01, 0x1F, {true, false, false, false, true}},
        {"closed lower", 5001, 0x00, 0x1F, {false, false, false, false, false}},
        {"wall top, open variant 21", 4021, 0x20, 0x1F, {true, true, true, true, true}},
        {"wall top, closed variant 1", 4001, 0x20, 0x1F, {false, false, false, false, false}},
        {"wall top, variant 46", 4146, 0x20, 0x1F, {true, true, true, true, true}},
        {"wall top under one edge", 4021, 0x20, 0x18, {false, false, false, true, true}},
        {"counter over an open lower chip", 5001, 0x0F, 0x5F, {true, true, true, true, true}},
        {"counter alone", 5001, 0x0F, 0x40, {false, false, false, false, false}},
    };
    for (const PassCase& c : cases) {
        Layout(5, 5, 0);
        Map->LowerLayer.SetTile(2, 2, c.LowerTile);
        // Pass bytes are kept per chip, not per tile number, so the tile has to be converted to
        // its chip index first.
        Chips->LowerPass[static_cast<size_t>(TQyrChipSetItem::TileToChipIndex(c.LowerTile))] =
            c.LowerPass;
        Upper(2, 2, 3, c.UpperPass);
        // Directions 0 to 3 are the bit numbers of the edges. 4 asks for no direction in
        // particular and holds when at least one edge is open: upper byte 0x04 gives true for
        // right and for none.
        for (int32_t d = 0; d <= 4; ++d)
            EXPECT_EQ(GameMap->IsPassable(2, 2, d, 0), c.Want[static_cast<size_t>(d)])
                << c.Name << ", bit " << d;
    }
}

TEST_F(RunTimeMapTest, TileEventsTakeTheUpperChipsPlace) {
    // The chip is placed away at 4, 4 just to set its pass byte. The event at 2, 2 then borrows
    // chip 3 through its graphic index.
    Upper(4, 4, 3, 0x00); // chip 3: no edge open
    Chips->UpperPass[5] = 0x1F;
    TWalker& tile = AddEvent(1, 2, 2);
    tile.Layer = clBelow;
    tile.GraphicIndex = 3;
    EXPECT_EQ(GameMap->GetEventTileAt(2, 2, 0), 10003);
    EXPECT_FALSE(GameMap->IsPassable(2, 2, 0, 0));
    // The last argument is the ID of the event that is asking, which is left out of the check.
    // Event 2 is still blocked by event 1, while event 1 does not block itself.
    EXPECT_FALSE(GameMap->IsPassable(2, 2, 4, 2));
    EXPECT_TRUE(GameMap->IsPassable(2, 2, 0, 1)); // not for itself
    // An "above" tile leaves passability alone; so does a sheet, another
    // layer or "through".
    tile.GraphicIndex = 5;
    EXPECT_TRUE(GameMap->IsPassable(2, 2, 0, 0));
    tile.GraphicIndex = 3;
    // Each change breaks one condition for acting as a tile: no sheet name, the layer below, and
    // not "through".
    for (auto change : std::vector<void (*)(TWalker&)>{[](TWalker& e) { e.GraphicName = "Sheet"; },
                                                       [](TWalker& e) { e.Layer = clSame; },
                                                       [](TWalker& e) { e.Through = 1; }}) {
        change(tile);
        EXPECT_EQ(GameMap->GetEventTileAt(2, 2, 0), 0);
        EXPECT_TRUE(GameMap->IsPassable(2, 2, 0, 0));
        // The three fields go back to their starting values, so the next change is tested alone.
        tile.GraphicName.clear();
        tile.Layer = clBelow;
        tile.Through = 0;
    }
    // The last event in list order counts; the event ID lookup too.
    TWalker& second = AddEvent(4, 2, 2);
    second.Layer = clBelow;
    second.GraphicIndex = 5;
    // Event 1 still stands here with the closed chip 3, but event 4 was added later and hides it.
    EXPECT_EQ(GameMap->GetEventTileAt(2, 2, 0), 10005);
    EXPECT_EQ(GameMap->GetEventIdAt(2, 2), 4);
    EXPECT_EQ(GameMap->GetEventIdAt(3, 2), 0);
}

TEST_F(RunTimeMapTest, PositionsAndWrapping) {
    Layout(10, 8, 0);
    EXPECT_TRUE(GameMap->IsValidPosition(9, 7));
    EXPECT_FALSE(GameMap->IsValidPosition(10, 0));
    EXPECT_FALSE(GameMap->IsValidPosition(0, -1));
    // On an axis that does not loop the coordinate comes back unchanged, not clamped, so wrapping
    // alone does not make a position valid.
    EXPECT_EQ(GameMap->WrapX(-1), -1);
    Layout(10, 8, 2);
    // Along a looping axis a column outside the map is valid, since it wraps onto a real one: -1
    // becomes 9 and 25 becomes 5 on ten columns. The other axis keeps its bounds.
    EXPECT_TRUE(GameMap->IsValidPosition(-1, 0));
    EXPECT_FALSE(GameMap->IsValidPosition(0, 8));
    EXPECT_EQ(GameMap->WrapX(-1), 9);
    EXPECT_EQ(GameMap->WrapX(25), 5);
    EXPECT_EQ(GameMap->WrapY(-1), -1);
    Layout(10, 8, 1);
    // -9 needs two heights added: -9 + 16 = 7.
    EXPECT_EQ(GameMap->WrapY(-9), 7);
    EXPECT_EQ(GameMap->WrapX(-1), -1);
}

// The index runs through the events in list order, then the party, then the vehicles whose MapID
// equals the party's. Here that is 4 + 1 + 2 = 7, with the ship left out because it is on map 2.
TEST_F(RunTimeMapTest, CharacterListHasEventsPartyAndVehiclesOnTheMap) {
    for (int32_t id = 1; id <= 4; ++id)
        AddEvent(id * 2, id, 0);
    TWalker boat(0), ship(0), airship(0);
    GameMap->Vehicles = {&boat, &ship, &airship};
    Hero.MapID = 3;
    boat.MapID = 3;
    ship.MapID = 2;
    airship.MapID = 3;
    EXPECT_EQ(GameMap->GetCharacterCount(), 7);
    EXPECT_EQ(GameMap->GetCharacter(0)->ID, 2);
    EXPECT_EQ(GameMap->GetCharacter(3)->ID, 8);
    EXPECT_EQ(GameMap->GetCharacter(4), &Hero);
    EXPECT_EQ(GameMap->GetCharacter(5), &boat);
    // The ship leaves no gap in the numbering, so the airship follows the boat directly.
    EXPECT_EQ(GameMap->GetCharacter(6), &airship);
    EXPECT_EQ(GameMap->GetCharacter(7), nullptr);
    EXPECT_EQ(GameMap->GetCharacter(-1), nullptr);
    // The vehicles are locals of this test while GameMap outlives it, so the pointers must go
    // before the function returns.
    GameMap->Vehicles = {};
}

TEST_F(RunTimeMapTest, ChipSetAndEncounterOverrides) {
    // The chip set has to be in the database before it is selected; ID 9 below is not, and raises.
    TQyrChipSetItem* other = DbChipSet->FindOrAddItem(4);
    EXPECT_EQ(GameMap->GetChipSetId(), 1);
    GameMap->SetChipSetId(4);
    EXPECT_EQ(GameMap->ChipSet, other);
    EXPECT_EQ(GameMap->GetChipSetId(), 4);
    EXPECT_TRUE(test::RaisesMessage([] { GameMap->SetChipSetId(9); },
                                    "Event script referenced a tileset that does not exist."));
    TQyrMapTree tree;
    TQyrMapTree* savedTree = MapTree;
    // GetEncounterSteps reads this global, so the local tree stands in for it and the saved
    // pointer returns at the end.
    MapTree = &tree;
    tree.FindOrAddItem(1)->EncounterSteps = 40;
    EXPECT_EQ(GameMap->GetEncounterSteps(), 40);
    GameMap->SetEncounterSteps(7);
    EXPECT_EQ(GameMap->GetEncounterSteps(), 7);
    // -1 takes the override away. With 7 still in force the map tree would not be asked, and the
    // missing map 2 would go unnoticed.
    GameMap->SetEncounterSteps(-1);
    Map->SetID(2);
    EXPECT_TRUE(test::RaisesMessage([] { GameMap->GetEncounterSteps(); },
                                    "Event script referenced a map that does not exist."));
    MapTree = savedTree;
}

// The settings come as a set: from the map while the override name is empty, from GameMap's own
// values once it is not. The two sources are not mixed.
TEST_F(RunTimeMapTest, PanoramaSettingsInForce) {
    Map->PanoramaOn = 0;
    Map->PanoramaName = "Sky";
    Map->PanoramaLoopH = 1;
    Map->PanoramaSpeedV = 3;
    EXPECT_EQ(GameMap->GetPanoramaName(), "Sky");
    EXPECT_FALSE(GameMap->PanoramaEnabled());
    EXPECT_TRUE(GameMap->PanoramaLoopH());
    EXPECT_EQ(GameMap->PanoramaSpeedV(), 3);
    GameMap->SetPanoramaSpeedV(-2);
    GameMap->SetPanoramaAutoV(true);
    // Only the blank image is found: the override names none that loads, so
    // the test sets the override straight and asks the settings.
    GameMap->PanoramaOverride = "Sea";
    EXPECT_EQ(GameMap->GetPanoramaName(), "Sea");
    EXPECT_TRUE(GameMap->PanoramaEnabled());
    // The map's horizontal loop is 1, but under the override it no longer counts, just as its
    // speed of 3 gives way to -2.
    EXPECT_FALSE(GameMap->PanoramaLoopH());
    EXPECT_EQ(GameMap->PanoramaSpeedV(), -2);
    EXPECT_TRUE(GameMap->PanoramaAutoV());
    GameMap->SetupPanorama();
    EXPECT_EQ(GamePanorama->Name, "Sea");
    EXPECT_EQ(GamePanorama->SpeedV, -2);
    EXPECT_EQ(GamePanorama->MapWidth, 20);
    EXPECT_EQ(GamePanorama->Proportional, 1);
    // A change to a name that is not found raises and keeps the old image.
    GamePanorama->Setup("", true, false, false, false, false, false, false, false, true, 0, 0, 20,
                        15);
    GamePanorama->LoadImage();
    EXPECT_THROW(GameMap->ChangePanorama("Missing"), EFOpenError);
    EXPECT_EQ(GamePanorama->ImageWidth, 16);
}

// ---- entering a map ----

TEST_F(RunTimeMapTest, SetupLoadsThePartysMapAndScrollsToIt) {
    TQyrMap file(3);
    test::FillMap(file, 40, 30, 3, 5);
    file.LoopType = 0;
    file.ChipSetID = 1;
    file.PanoramaOn = 1;
    file.PanoramaName.clear();
    file.GenEnabled = 0;
    // Setup finds the map through the party's MapID and reads it from the folder, so the file must
    // exist before the call.
    test::WriteMapFile(file, Folder.Path());
    GameMap->ReplaceTile(0, 1, 2);
    // A leftover scroll value that Setup has to replace, next to a substitution that Setup(false)
    // has to keep.
    GameMap->ScrollX = 77;
    Hero.SetPosition(3, 12, 10);
    GameMap->Setup(false);
    EXPECT_EQ(CurrentMap->ID, 3);
    EXPECT_EQ(CurrentMap->Width, 40);
    // Setup puts the party 9 tiles from the left and 7 from the top of the view: 3072 - 2304 = 768
    // and 2560 - 1792 = 768, both inside the bounds.
    EXPECT_EQ(GameMap->ScrollX, 12 * 256 - 2304);
    EXPECT_EQ(GameMap->ScrollY, 10 * 256 - 1792);
    EXPECT_EQ(GameMap->LowerSubst[1], 2); // no reset: the substitutions stay
    EXPECT_EQ(GameMap->ChipSet, Chips);
    EXPECT_EQ(GamePanorama->ImageWidth, 16);
    ASSERT_EQ(GameMap->GetEventCount(), 3);
    EXPECT_EQ(GameMap->GetEvent(0)->ID, file.Events.GetItem(0)->ID);
    // A reset clears the substitutions; the party at the map's corner
    // scrolls to the clamp.
    Hero.SetPosition(3, 0, 29);
    GameMap->Setup(true);
    EXPECT_EQ(GameMap->LowerSubst[1], 1);
    // Column 0 asks for -2304 and is clamped to 0. Row 29 asks for 7424 - 1792 = 5632 and is
    // clamped to 3840.
    EXPECT_EQ(GameMap->ScrollX, 0);
    EXPECT_EQ(GameMap->ScrollY, 30 * 256 - 3840);
    Hero.MapID = 0;
    EXPECT_TRUE(test::RaisesMessage([] { GameMap->Setup(true); },
                                    "Event script referenced a map that does not exist."));
}

// ---- the save record ----

TEST_F(RunTimeMapTest, RecordWritesAndReadsBackByteForByte) {
    const TBytes empty = test::SaveBytes(*GameMap);
    // Values at their default are left out of the record. The event table (11) and the two
    // substitution tables (21 and 22) are written even when there is nothing in them to report.
    EXPECT_EQ(test::ChunkCodes(empty), (std::vector<int32_t>{11, 21, 22}));
    GameMap->ScrollX = 1234;
    GameMap->ScrollY = -5;
    GameMap->SetEncounterSteps(12);
    GameMap->ChipSetOverride = 1;
    GameMap->ReplaceTile(0, 3, 4);
    GameMap->ReplaceTile(1, 143, 0);
    GameMap->PanoramaOverride = "Sky";
    GameMap->SetPanoramaLoopH(true);
    GameMap->SetPanoramaLoopV(true);
    GameMap->SetPanoramaAutoH(true);
    GameMap->SetPanoramaSpeedH(-3);
    GameMap->SetPanoramaAutoV(true);
    GameMap->SetPanoramaSpeedV(4);
    TWalker& e = AddEvent(5, 3, 4);
    e.Speed = 5;
    AddEvent(9, 1, 1);
    const TBytes bytes = test::SaveBytes(*GameMap);
    // The four values set off their default add codes 1, 2, 3 and 5, and the seven panorama
    // settings add 32 to 38. Codes come out in ascending order.
    EXPECT_EQ(test::ChunkCodes(bytes),
              (std::vector<int32_t>{1, 2, 3, 5, 11, 21, 22, 32, 33, 34, 35, 36, 37, 38}));

    // A second map reads it back; the panorama takes the settings (its
    // image loads with record 112).
    TQyrgMap copy;
    // The event class must be set before loading, or the event table in the record is passed over.
    copy.Events.ItemClass = &CreateCatalogItem<TWalker>;
    test::LoadBytes(copy, bytes);
    // Writing the copy again compares every stored chunk at once; the checks below cover what is
    // derived while loading, such as the chip set pointer.
    EXPECT_EQ(test::SaveBytes(copy), bytes);
    EXPECT_EQ(copy.ScrollX, 1234);
    EXPECT_EQ(copy.GetLowerChip(0, 0), 5000);
    EXPECT_EQ(copy.LowerSubst[3], 4);
    EXPECT_EQ(copy.ChipSet, Chips);
    ASSERT_EQ(copy.GetEventCount(), 2);
    EXPECT_EQ(copy.GetEvent(0)->Speed, 5);
    EXPECT_EQ(GamePanorama->Name, "Sky");
    EXPECT_EQ(GamePanorama->SpeedH, -3);

    // Cut anywhere, the record raises the read error.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{3}}) {
        TQyrgMap broken;
        // With the event class set, the cut record is read with its events too. Losing just the
        // last byte is enough to raise.
        broken.Events.ItemClass = &CreateCatalogItem<TWalker>;
        EXPECT_THROW(test::LoadBytes(broken, TBytes(bytes.begin(), bytes.begin() + cut)),
                     EReadError)
            << cut;
    }
}

TEST_F(RunTimeMapTest, SubstitutionsThatNameNoChipReadAsIdentity) {
    TBytes bytes = test::SaveBytes(*GameMap);
    // The lower table is chunk 21: code, size 144, then the entries.
    size_t at = 0;
    // 0x81 0x10 is the size 144 in the stream's variable-length form: 1 * 128 + 16. Matching the
    // size along with the code keeps a stray byte 21 from being taken for the chunk.
    while (at + 3 < bytes.size() &&
           !(bytes[at] == 21 && bytes[at + 1] == 0x81 && bytes[at + 2] == 0x10))
        ++at;
    // When the pattern is not found the search stops at the end of the data, and this check then
    // prevents a write outside the buffer.
    ASSERT_LT(at + 3 + 7, bytes.size());
    // Entries take one byte each after the three bytes of code and size, so this is entry 7. 200
    // lies beyond the last chip, 143.
    bytes[at + 3 + 7] = 200;
    test::LoadBytes(*GameMap, bytes);
    EXPECT_EQ(GameMap->LowerSubst[7], 7);
}

TEST_F(RunTimeMapTest, WithoutAnEventClassTheTableIsNeitherWrittenNorRead) {
    AddEvent(2, 0, 0);
    const TBytes with = test::SaveBytes(*GameMap);
    TQyrgMap plain;
    plain.Events.ItemClass = nullptr;
    EXPECT_EQ(test::ChunkCodes(test::SaveBytes(plain)), (std::vector<int32_t>{21, 22}));
    // The record holds an event table that this map can't build rows for; loading has to pass over
    // it without an error.
    test::LoadBytes(plain, with);
    EXPECT_EQ(plain.GetEventCount(), 0);
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

// The payload of a top-level record of a save file; empty when absent.
test::TBytes SavedRecord(const test::TBytes& file, int32_t code) {
    TMemoryStream s(file);
    ReadBerInt(s);
    // The integer just read is the length of the signature "QyrSaveData", and its 11 characters
    // are skipped here. After that the file is a run of code, size and payload.
    s.SetPosition(s.GetPosition() + 11);
    while (s.Remaining() > 0) {
        const int32_t c = ReadBerInt(s);
        const int32_t size = ReadBerInt(s);
        test::TBytes payload(static_cast<size_t>(size));
        // The payload is read even when the code is not the one wanted, because that is what
        // brings the stream to the next record.
        if (size > 0) s.ReadBuffer(payload.data(), size);
        if (c == code) return payload;
    }
    // A caller can't tell a missing record from one with an empty payload.
    return {};
}

TEST_F(RunTimeMapTest, MapAndPanoramaAreSavedAndLoadedWithASlot) {
    GameMap->ScrollX = 640;
    GameMap->ReplaceTile(1, 4, 8);
    GameMap->PanoramaOverride = "Sky";
    GameMap->SetPanoramaLoopH(true);
    AddEvent(3, 1, 2).Speed = 6;
    Folder.Write("Panorama/Sky.xyz", test::IndexedXyzFile(test::PatternImage(40, 24)));
    // The party stands on the map, whose file the load enters again.
    test::WriteMapFile(*Map, Folder.Path());
    // The party's saved state and the walker on the map both have to name map 1, the file written
    // just above.
    GameParty->MapID = Hero.MapID = 1;
    GameSaveData->SaveSlot(2);
    const test::TBytes file = test::ReadFileBytes(Folder.Path() + "Save02.qsd");
    EXPECT_EQ(SavedRecord(file, 111), test::SaveBytes(*GameMap));
    // The panorama's own record is just its end byte. Its name and loop setting travel in the
    // map's record, from which the load sets it up again.
    EXPECT_EQ(SavedRecord(file, 112), (test::TBytes{0x00}));

    GameSaveData->ResetAll();
    // The events are removed by hand so that the one found after the load can only have come from
    // the file.
    GameMap->Events.Clear();
    EXPECT_EQ(GameMap->ScrollX, 0);
    ASSERT_TRUE(GameSaveData->LoadSlot(2));
    EXPECT_EQ(GameMap->ScrollX, 640);
    EXPECT_EQ(GameMap->UpperSubst[4], 8);
    ASSERT_EQ(GameMap->GetEventCount(), 1);
    EXPECT_EQ(GameMap->GetEvent(0)->Speed, 6);
    EXPECT_EQ(GamePanorama->Name, "Sky");
    EXPECT_EQ(GamePanorama->ImageWidth, 40);
    GameSaveData->SaveSlot(3);
    const test::TBytes again = test::ReadFileBytes(Folder.Path() + "Save03.qsd");
    EXPECT_EQ(SavedRecord(again, 111), SavedRecord(file, 111));
    EXPECT_EQ(SavedRecord(again, 112), SavedRecord(file, 112));

    // A map record cut short is a read error; the slot file stays as it was.
    test::TBytes record = SavedRecord(file, 111);
    // The size written below is that of the shortened record, so the file around it is well formed
    // and the error has to come from inside the map record.
    record.resize(record.size() / 2);
    TMemoryStream broken;
    WriteBerString(broken, "QyrSaveData");
    WriteBerInt(broken, 111);
    WriteBerInt(broken, static_cast<int32_t>(record.size()));
    broken.WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
    test::WriteFileBytes(Folder.Path() + "Save04.qsd", broken.Bytes());
    EXPECT_THROW(GameSaveData->LoadSlot(4), EReadError);
    EXPECT_EQ(test::ReadFileBytes(Folder.Path() + "Save04.qsd"), broken.Bytes());
}

} // namespace
} // namespace kivo

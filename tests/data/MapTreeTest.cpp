// The map tree: its file, the inheritance walks, areas and start positions.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/FileSignature.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/StreamUtils.h"
#include "support/DatabaseBuilder.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::AddNode;
using test::ChunkCodes;
using test::LoadBytes;
using test::RaisesMessage;
using test::SaveBytes;
using test::TBytes;
using test::TScratchFolder;

// The same text is expected from a lookup by ID or index, from a loaded order list that names an
// absent node, and from a walk that reaches an absent parent.
constexpr const char* kMissingMap = "Event script referenced a map that does not exist.";

// Nodes 0..11: 0 the root, 1..5 under the root, 6..11 each under the one
// five below it (6 under 1, ...), 11 an area of map 6.
class MapTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int32_t id = 0; id <= 11; ++id) AddNode(tree, id, id == 0 ? 0 : (id <= 5 ? 0 : id - 5));
        // The order list takes plain pointers to rows that tree.Items holds, in ID order, so
        // position 5 is node 5. FileRoundTrip relies on that match.
        for (auto& row : tree.Items) tree.OrderList.push_back(static_cast<TQyrMapTreeItem*>(row.get()));
        TQyrMapTreeItem& area = *tree.ItemByID(11);
        area.NodeKind = TQyrMapTreeItem::AreaKind;
        // Left 2, top 3, right 5, bottom 6. Map 6 is the parent of node 11, so the area lies on
        // that map.
        area.AreaRect = {2, 3, 5, 6};
        area.Encounters.SetItemCount(2);
        tree.ActiveNode = 4;
        // One row per start kind, each holding map ID, x and y. All twelve numbers differ, so a
        // swapped field would show in a comparison.
        tree.StartPositions.Positions = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    }

    // Hands out a reference into the fixture's own tree, so a test can change a node in place. An
    // ID outside 0..11 raises through ItemByID.
    TQyrMapTreeItem& node(int32_t id) { return *tree.ItemByID(id); }

    TScratchFolder scratch;
    // Must stay declared after scratch, because its initializer calls scratch.MakeFolder and
    // members are built in declaration order. Destruction runs the other way, so the temporary
    // folder setting ends before scratch does.
    test::TScopedTempDir temp{scratch.MakeFolder("tmp")};
    TQyrMapTree tree;
};

TEST_F(MapTreeTest, FileRoundTrip) {
    FillRecord(node(3), 17);
    // Puts node 3 back under the root after the fill, so the tree keeps the shape the fixture
    // describes.
    node(3).ParentID = 0;
    test::WriteMapTreeFile(tree, scratch.Path());
    TQyrMapTree back;
    back.Load(scratch.Path());
    ASSERT_EQ(back.Count(), 12);
    ASSERT_EQ(back.OrderList.size(), 12u);
    // Compares pointers, not IDs: the loaded order list has to refer to the nodes of the loaded
    // tree itself.
    EXPECT_EQ(back.OrderList[5], back.ItemByID(5));
    EXPECT_EQ(back.ActiveNode, 4);
    EXPECT_EQ(back.StartPositions.Positions, tree.StartPositions.Positions);
    EXPECT_EQ(back.ItemByID(11)->AreaRect.Right, 5);
    EXPECT_EQ(back.ItemByID(3)->EditorValue5, node(3).EditorValue5);
    EXPECT_EQ(back.ItemByID(3)->Music.FileName, node(3).Music.FileName);
    // The byte comparison covers every saved field, including those not checked one by one above.
    EXPECT_EQ(test::MapTreeFileBytes(back), test::MapTreeFileBytes(tree));
}

TEST_F(MapTreeTest, SignatureIsTheLengthByteAndTenLetters) {
    const TBytes bytes = test::MapTreeFileBytes(tree);
    // 0x0A is the length 10, followed by the ten letters, which makes 11 bytes. The broken-file
    // test uses the same 11 as the offset of the node table.
    EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 11),
              (TBytes{0x0A, 'Q', 'y', 'r', 'M', 'a', 'p', 'T', 'r', 'e', 'e'}));
}

TEST_F(MapTreeTest, BrokenFilesRaiseAndLeaveTheTreeAsItWas) {
    TBytes whole = test::MapTreeFileBytes(tree);
    // The tree order names node 12.
    TQyrMapTree lying;
    for (int32_t id = 0; id <= 11; ++id) AddNode(lying, id, 0);
    // A single entry keeps the order list at two bytes, a count and an ID, so one byte can be
    // patched below.
    lying.OrderList.push_back(lying.ItemByID(11));
    TBytes badOrder = test::MapTreeFileBytes(lying);
    {
        // The order list is the count 1 and ID 11 right after the table.
        TMemoryStream table;
        // The qualified call writes the node table alone, without signature, order list or start
        // positions. Its size plus the 11 signature bytes gives the position of the order count.
        lying.TCatalog::SaveToStream(table);
        const size_t at = 11 + table.Bytes().size();
        // These two checks stop the test if the layout shifts, since the patch below would then
        // damage some other byte.
        ASSERT_EQ(badOrder[at], 1);
        ASSERT_EQ(badOrder[at + 1], 11);
        // 12 is the first ID without a node, as the table holds 0..11. The file stays well formed
        // and fails just on the lookup.
        badOrder[at + 1] = 12;
    }
    TBytes badSignature = whole;
    // Index 3 is the letter 'r', after the length byte, 'Q' and 'y'. The length itself stays
    // correct, so the letters must be compared too.
    badSignature[3] = 'x';
    struct Case {
        std::string Name;
        TBytes Bytes;
        std::string Message;
    };
    std::vector<Case> cases = {
        {"order names node 12", badOrder, kMissingMap},
        {"bad signature", badSignature, BadSignatureText},
    };
    // A cut at 5 ends inside the 11-byte signature and is reported as a bad signature. The other
    // cuts leave the signature whole and run out of data later, the last one by a single byte.
    for (size_t cut : {size_t{5}, size_t{20}, whole.size() / 2, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut),
                         TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                         cut == 5 ? BadSignatureText : "Stream read error"});
    TQyrMapTree loaded;
    test::WriteMapTreeFile(tree, scratch.Path());
    loaded.Load(scratch.Path());
    // The reference is taken from a tree that was itself loaded, so a failed load has real content
    // to preserve.
    const TBytes before = test::MapTreeFileBytes(loaded);
    for (const Case& c : cases) {
        const std::string path = scratch.Write("broken.qmt", c.Bytes);
        // One object goes through all the cases, so each failure must leave it intact for the next
        // one as well.
        EXPECT_TRUE(RaisesMessage([&] { loaded.LoadFromFile(path); }, c.Message)) << c.Name;
        EXPECT_EQ(test::MapTreeFileBytes(loaded), before) << c.Name;
    }
    // Load takes a folder and LoadFromFile a file path. A folder that does not exist raises the
    // open error, not one of the format messages.
    EXPECT_THROW(loaded.Load(scratch.Path() + "nowhere/"), EFOpenError);
}

TEST_F(MapTreeTest, LoadDeletesTheTemporaryCopiesOfTheNodesItHeld) {
    test::WriteMapTreeFile(tree, scratch.Path());
    // Places the file where MapTempCopyPath(3) looks, which works because the fixture points the
    // temporary folder at "tmp" in scratch.
    scratch.Write("tmp/KIVO_TEMP/Map0003.qmu", std::string("x"));
    TQyrMapTree fresh;
    fresh.Load(scratch.Path());
    EXPECT_TRUE(std::filesystem::exists(MapTempCopyPath(3))) << "an empty tree deletes nothing";
    // Now the tree holds node 3 with its flag set, so the second load has a temporary copy to
    // remove. The first load started without nodes and left the file alone.
    fresh.ItemByID(3)->TempCopyFlag = 1;
    // Gives the list a pointer from before the load; after it the list has to be empty.
    fresh.SecondList.push_back(fresh.ItemByID(2));
    fresh.Load(scratch.Path());
    EXPECT_FALSE(std::filesystem::exists(MapTempCopyPath(3)));
    EXPECT_TRUE(fresh.SecondList.empty());
}

TEST_F(MapTreeTest, LookupsRaiseForMissingNodes) {
    EXPECT_EQ(tree.ItemByIndex(0)->ID, 0);
    EXPECT_TRUE(RaisesMessage([&] { tree.ItemByID(12); }, kMissingMap));
    // The tree has twelve nodes, so index 12 is one past the end. The encounter list below answers
    // the same kind of miss with nullptr, so its callers must test the result.
    EXPECT_TRUE(RaisesMessage([&] { tree.ItemByIndex(12); }, kMissingMap));
    EXPECT_EQ(node(11).Encounters.ItemByIndex(1)->ID, 2);
    EXPECT_EQ(node(11).Encounters.ItemByIndex(2), nullptr);
}

// The walk starts at the map and climbs while the mode is 0. imSecond stops it with that node's
// music, imFirst stops it with "keep", and a root still at 0 gives mdNone. Map 6, for example, has
// mode 0, so its parent 1 supplies "Field".
TEST_F(MapTreeTest, MusicWalk) {
    node(1).MusicMode = imSecond;
    node(1).Music.FileName = "Field";
    node(2).MusicMode = imFirst;
    node(8).MusicMode = imSecond; // under 3
    node(8).Music.FileName = "Own";
    struct Case {
        int32_t Map;
        TQyrMusicDecision Decision;
        const char* Music;
    };
    const Case cases[] = {
        {6, TQyrMusicDecision::mdPlay, "Field"}, // inherits from 1
        {7, TQyrMusicDecision::mdKeep, ""},      // inherits from 2
        {8, TQyrMusicDecision::mdPlay, "Own"},
        {3, TQyrMusicDecision::mdNone, ""},      // the root decides nothing
        {0, TQyrMusicDecision::mdNone, ""},
    };
    for (const Case& c : cases) {
        const TQyrMusicChoice choice = tree.InheritedMusic(c.Map);
        EXPECT_EQ(choice.Decision, c.Decision) << c.Map;
        // The music pointer is read just for mdPlay; for the other decisions the test makes no
        // claim about it.
        if (c.Decision == TQyrMusicDecision::mdPlay) {
            EXPECT_EQ(choice.Music->FileName, c.Music) << c.Map;
        }
    }
    // The root's own mode counts when a chain of inheriting nodes reaches it.
    node(0).MusicMode = imSecond;
    node(0).Music.FileName = "Root";
    // Node 3 has mode 0 and passes the question to the root, which now plays "Root". The
    // permission walk treats the root differently.
    EXPECT_EQ(tree.InheritedMusic(3).Music->FileName, "Root");
}

// imFirst allows and imSecond forbids, while mode 0 asks the parent. The last argument is the
// former value, returned when no node decides. The first four checks pass the opposite of the
// expected answer, so the result cannot come from that fallback.
TEST_F(MapTreeTest, PermissionWalks) {
    node(1).TeleportMode = imFirst;
    node(6).TeleportMode = imSecond;
    node(2).EscapeMode = imSecond;
    node(3).SaveMode = imFirst;
    EXPECT_FALSE(tree.InheritedPermission(6, TQyrPermission::pmTeleport, true)) << "own mode wins";
    EXPECT_TRUE(tree.InheritedPermission(1, TQyrPermission::pmTeleport, false));
    EXPECT_FALSE(tree.InheritedPermission(7, TQyrPermission::pmEscape, true)) << "inherited from 2";
    EXPECT_TRUE(tree.InheritedPermission(8, TQyrPermission::pmSave, false));
    // Nothing decides under the root: the former value stays.
    EXPECT_TRUE(tree.InheritedPermission(4, TQyrPermission::pmTeleport, true));
    // Asking with both true and false shows that the former value passes through unchanged.
    EXPECT_FALSE(tree.InheritedPermission(4, TQyrPermission::pmTeleport, false));
    node(0).EscapeMode = imSecond; // the root is never asked
    EXPECT_TRUE(tree.InheritedPermission(4, TQyrPermission::pmEscape, true));
}

// imSecond supplies the node's name, imFirst supplies an empty name, and both return true. When
// nothing decides, the result is false and the caller's string must stay untouched.
TEST_F(MapTreeTest, BackdropWalk) {
    node(1).BackdropMode = imSecond;
    node(1).BackdropName = "Cave";
    node(7).BackdropMode = imFirst;
    // A name stored beside imFirst must not leak out: map 7 yields an empty string.
    node(7).BackdropName = "Ignored";
    std::string backdrop = "Before";
    EXPECT_TRUE(tree.InheritedBackdrop(6, backdrop));
    EXPECT_EQ(backdrop, "Cave");
    EXPECT_TRUE(tree.InheritedBackdrop(7, backdrop));
    EXPECT_EQ(backdrop, "");
    // The previous call emptied the string, so the marker is set again to make an unwanted write
    // visible.
    backdrop = "Before";
    EXPECT_FALSE(tree.InheritedBackdrop(3, backdrop));
    EXPECT_EQ(backdrop, "Before");
}

TEST_F(MapTreeTest, ParentCycleStops) {
    // Nodes 6 and 7 become each other's parent, both with mode 0, so a walk without a stop would
    // go round forever. The expected results equal those of an undecided walk.
    node(6).ParentID = 7;
    node(7).ParentID = 6;
    EXPECT_EQ(tree.InheritedMusic(6).Decision, TQyrMusicDecision::mdNone);
    EXPECT_TRUE(tree.InheritedPermission(6, TQyrPermission::pmSave, true));
    std::string backdrop;
    EXPECT_FALSE(tree.InheritedBackdrop(7, backdrop));
    // The shortest cycle, a node that is its own parent.
    node(9).ParentID = 9;
    EXPECT_FALSE(tree.InheritedPermission(9, TQyrPermission::pmTeleport, false));
}

TEST_F(MapTreeTest, AWalkThroughAMissingParentRaises) {
    // Node 6 has mode 0, so the walk must look up parent 40. The failed lookup raises instead of
    // falling back to the former value true.
    node(6).ParentID = 40;
    EXPECT_TRUE(RaisesMessage([&] { tree.InheritedPermission(6, TQyrPermission::pmSave, true); }, kMissingMap));
}

// Left and top belong to the area, right and bottom do not: with {2, 3, 5, 6}, x runs from 2 to 4
// and y from 3 to 5.
TEST_F(MapTreeTest, AreaRectangleIsHalfOpen) {
    const TQyrMapTreeItem& area = node(11);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(area.AreaContains(x, y), x >= 2 && x <= 4 && y >= 3 && y <= 5) << x << "," << y;
    EXPECT_EQ(tree.AreasAt(6, 2, 3), (std::vector<TQyrMapTreeItem*>{&node(11)}));
    EXPECT_TRUE(tree.AreasAt(6, 5, 3).empty());
    // Area 11 hangs under map 6, itself under map 1. The same point on map 1 finds nothing, so
    // areas of deeper maps are not collected.
    EXPECT_TRUE(tree.AreasAt(1, 2, 3).empty());
    // The rectangle still covers the point; changing the kind alone takes the node out of the
    // result.
    node(11).NodeKind = 0;
    EXPECT_TRUE(tree.AreasAt(6, 2, 3).empty());
}

TEST_F(MapTreeTest, AreaRectangleIsFourLittleEndianValues) {
    // Chunk 51 holds four fixed 32-bit values, 16 bytes, in the order left, top, right, bottom.
    const TBytes payload = test::ChunkPayload(SaveBytes(node(11)), 51);
    EXPECT_EQ(payload, (TBytes{2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
}

TEST(MapTreeRows, EncounterRowsDefaultToTroopOne) {
    TQyrEncountItem row(1);
    EXPECT_EQ(row.TroopID, 1);
    // The troop chunk is written even at its default of 1.
    EXPECT_EQ(ChunkCodes(SaveBytes(row)), (std::vector<int32_t>{1}));
    // The lone 0 ends a record without chunks, so the row keeps its default.
    LoadBytes(row, TBytes{0});
    EXPECT_EQ(row.TroopID, 1);
}

TEST(MapTreeRows, StartPositionsByKind) {
    TQyrMapStartPosition start;
    start.Positions = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    EXPECT_EQ(start.GetMapID(0), 1);
    EXPECT_EQ(start.GetX(2), 8);
    EXPECT_EQ(start.GetY(3), 12);
    // Kinds run from 0 to 3; outside that range the getters return 0 instead of reading past the
    // array.
    EXPECT_EQ(start.GetMapID(4), 0);
    EXPECT_EQ(start.GetX(-1), 0);
    // The codes step by ten per kind, with 1, 2 and 3 for map, x and y: kind 2 uses 21, 22 and 23.
    // After Clear none of them is written.
    EXPECT_EQ(ChunkCodes(SaveBytes(start)),
              (std::vector<int32_t>{1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33}));
    start.Clear();
    EXPECT_EQ(ChunkCodes(SaveBytes(start)), std::vector<int32_t>{});
}

TEST(MapTreeRows, ClearKeepsTheParentTheEditorValuesTheKindAndTheArea) {
    TQyrMapTreeItem node(3);
    FillRecord(node, 5);
    node.ParentID = 7;
    node.EditorValue3 = 3;
    node.NodeKind = TQyrMapTreeItem::AreaKind;
    node.EditorValue5 = 5;
    node.EditorValue6 = 6;
    node.EditorFlag7 = 1;
    node.AreaRect = {1, 2, 3, 4};
    node.Clear();
    // Code 1, the name, is absent because the cleared name is empty. The listed chunks are written
    // even where their values are back at the reset.
    EXPECT_EQ(ChunkCodes(SaveBytes(node)),
              (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 11, 12, 21, 31, 32, 33, 41, 51}));
    EXPECT_EQ(node.ParentID, 7);
    EXPECT_EQ(node.EditorValue3, 3);
    EXPECT_EQ(node.NodeKind, TQyrMapTreeItem::AreaKind);
    EXPECT_EQ(node.EditorValue5, 5);
    EXPECT_EQ(node.EditorValue6, 6);
    EXPECT_EQ(node.EditorFlag7, 1);
    EXPECT_EQ(node.AreaRect.Bottom, 4);
    // Everything else is back at its reset.
    EXPECT_TRUE(node.Name.empty());
    EXPECT_EQ(node.MusicMode, 0);
    EXPECT_EQ(node.BackdropMode, 0);
    EXPECT_TRUE(node.BackdropName.empty());
    EXPECT_EQ(node.TeleportMode + node.EscapeMode + node.SaveMode, 0);
    EXPECT_EQ(node.Encounters.Count(), 0);
    EXPECT_EQ(node.EncounterSteps, 25);
    TQyrMusic music;
    // Comparing bytes with a fresh TQyrMusic checks its saved fields together.
    EXPECT_EQ(SaveBytes(node.Music), SaveBytes(music));
}

TEST(MapTreeRows, ANodeReadTwiceKeepsWhatOnlyTheFirstReadGave) {
    TQyrMapTree tree;
    // Node 4 twice: the first read gives the parent and the area, the second
    // only a name.
    TQyrMapTreeItem first(4);
    first.ParentID = 2;
    first.AreaRect = {1, 1, 9, 9};
    // The table starts with the count 2, then the first ID, 4. Each record follows its ID.
    TBytes table{2, 4};
    // The second record is chunk 1 with length 5, the text "Again" and the closing 0. It carries
    // no parent or area, so those must survive from the first read.
    const TBytes a = SaveBytes(first), b{1, 5, 'A', 'g', 'a', 'i', 'n', 0};
    table.insert(table.end(), a.begin(), a.end());
    table.push_back(4);
    table.insert(table.end(), b.begin(), b.end());
    // The cast selects the plain table reader, since these bytes have no signature, order list or
    // start positions.
    LoadBytes(static_cast<TCatalog&>(tree), table);
    // The count in the data is 2, but the repeated ID reuses the existing node instead of adding
    // another.
    ASSERT_EQ(tree.Count(), 1);
    EXPECT_EQ(tree.GetItem(0)->Name, "Again");
    EXPECT_EQ(tree.GetItem(0)->ParentID, 2);
    EXPECT_EQ(tree.GetItem(0)->AreaRect.Right, 9);
}

} // namespace
} // namespace kivo

// The random dungeon generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_TileKind.h"
#include "support/MapBuilder.h"

namespace kivo {
namespace {

using test::TScopedRandom;
using test::TScriptedRandom;

// Joining can turn the filler into another tile of 4000 to 4049, so a joined cell is checked by
// its kind, 6, and not by its tile number.
constexpr uint16_t kFiller = 4000; // a ground auto-tile, so the filler joins
constexpr uint16_t kFace = 5001, kTop = 5002, kFloor = 5003, kFloor1 = 5004, kFloor2 = 5005;

bool IsFloor(int32_t tile) { return tile == kFloor || tile == kFloor1 || tile == kFloor2; }

// A generator source that counts the ranges asked for.
class TCountingRandom : public IRandom {
public:
    explicit TCountingRandom(uint64_t seed) : Generator(seed) {}
    int32_t Random(int32_t n) override {
        // The range is noted before the draw is passed on, so Ranges lists the calls in order
        // while the values stay those of the seeded generator.
        Ranges.push_back(n);
        return Generator.Random(n);
    }
    TRandomGenerator Generator;
    std::vector<int32_t> Ranges;
};

// Shape prepares a map with its 18 generator tiles, AddEvent and the tree's start positions add
// anchors that must end up as floor, and Run or RunLower generates. The draws come from the source
// that a TScopedRandom has put in place, so a test creates one before it runs a pass and reads the
// layers afterwards.
class MapGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override { Shape(20, 15); }

    void Shape(int32_t w, int32_t h) {
        map.Clear();
        // Start positions name a map by number: a vehicle entry {5, x, y} belongs to this map,
        // while one with 6 does not.
        map.SetID(5);
        map.Width = w;
        map.Height = h;
        map.LowerLayer.Resize(w, h);
        map.UpperLayer.Resize(w, h);
        // Clear switches the solid border on, which keeps edge cells from becoming floor, so tests
        // that want it set it again after this.
        map.GenSolidBorder = 0;
        // Slot 0 is the filler, 1 the wall face, 2 the wall top and 3 to 5 the floors; 6 to 17 are
        // three objects of four tiles, in the order top-left, top-right, bottom-left,
        // bottom-right.
        const uint16_t tiles[18] = {kFiller, kFace, kTop, kFloor, kFloor1, kFloor2, 10001, 10002, 10003,
                                    10004, 10005, 10006, 10007, 10008, 10009, 10010, 10011, 10012};
        std::copy(std::begin(tiles), std::end(tiles), map.GenTiles.begin());
    }
    void AddEvent(int32_t x, int32_t y) {
        TQyrEventItem* event = map.Events.AddItem();
        event->X = x;
        event->Y = y;
    }
    // The two passes as the run-time map's set-up makes them.
    void Run(int32_t mode, int32_t startX, int32_t startY) {
        TQyrGeneratorTiles upper{};
        upper[0] = map.GetGeneratorTile(0);
        upper[2] = map.GetGeneratorTile(2);
        for (int32_t i = 6; i < 18; ++i) upper[static_cast<size_t>(i)] = map.GetGeneratorTile(i);
        // Both passes draw from the same source, so swapping them would give other layers for the
        // same seed wherever the upper pass draws.
        map.UpperLayer.Generate(true, mode, -1, -1, map.Events, &tree, upper);
        RunLower(mode, startX, startY);
    }
    // Called on its own by the scripted tests, so that the first scripted value goes to the first
    // draw of the lower pass.
    void RunLower(int32_t mode, int32_t startX, int32_t startY) {
        TQyrGeneratorTiles lower{};
        for (int32_t i = 0; i < 6; ++i) lower[static_cast<size_t>(i)] = map.GetGeneratorTile(i);
        map.LowerLayer.Generate(false, mode, startX, startY, map.Events, &tree, lower);
    }
    int32_t Lower(int32_t x, int32_t y) const { return map.LowerLayer.GetTile(x, y); }
    // The floor cells of the lower layer.
    std::set<std::pair<int32_t, int32_t>> Floor() const {
        std::set<std::pair<int32_t, int32_t>> cells;
        for (int32_t y = 0; y < map.Height; ++y)
            for (int32_t x = 0; x < map.Width; ++x)
                if (IsFloor(Lower(x, y))) cells.insert({x, y});
        return cells;
    }
    static std::set<std::pair<int32_t, int32_t>> Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        std::set<std::pair<int32_t, int32_t>> cells;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) cells.insert({x, y});
        return cells;
    }

    TQyrMap map{5};
    // Shape does not touch the tree, so a start position stays set until the test overwrites it.
    TQyrMapTree tree;
};

TEST_F(MapGeneratorTest, SameSeedGivesTheSameLayers) {
    AddEvent(4, 4);
    for (int32_t mode = 0; mode < 4; ++mode) {
        std::vector<uint16_t> first[2];
        for (int pass = 0; pass < 2; ++pass) {
            // A new generator with the same seed restarts the sequence. The second pass runs over
            // the layers left by the first, so a result that depended on old tiles would show up
            // too.
            TRandomGenerator generator(1234 + static_cast<uint64_t>(mode));
            TScopedRandom scope(generator);
            Run(mode, 10, 7);
            if (pass == 0) {
                first[0] = map.LowerLayer.Tiles;
                first[1] = map.UpperLayer.Tiles;
            }
        }
        EXPECT_EQ(map.LowerLayer.Tiles, first[0]) << mode;
        EXPECT_EQ(map.UpperLayer.Tiles, first[1]) << mode;
    }
}

TEST_F(MapGeneratorTest, AnchorsAndTheirNeighboursAreFloorOverManySeeds) {
    struct TSize {
        int32_t W, H;
    };
    // 3 x 4 is the smallest size that gets generated: a map 2 wide or 3 high is left alone, as
    // SmallMapsAreLeftAsLoaded shows.
    for (const TSize shape : {TSize{20, 15}, TSize{37, 23}, TSize{3, 4}, TSize{6, 40}}) {
        Shape(shape.W, shape.H);
        AddEvent(0, shape.H / 2);                 // anchored at column 1
        AddEvent(shape.W - 1, shape.H - 1);       // anchored one cell in
        AddEvent(shape.W / 2, 0);
        tree.StartPositions.Positions[1] = {5, shape.W - 1, 1};
        for (uint64_t seed = 1; seed <= 30; ++seed)
            for (int32_t mode = 0; mode < 4; ++mode) {
                // Seeds 1 to 6 already give all four pairs of the two settings: seed 1 has tall
                // walls alone, 2 neither, 3 both and 6 wide passages alone.
                map.GenTallWalls = seed % 2;
                map.GenWidePassages = static_cast<int32_t>(seed % 3 == 0);
                TRandomGenerator generator(seed * 7919 + static_cast<uint64_t>(mode));
                const int32_t px = generator.Random(shape.W), py = generator.Random(shape.H);
                TScopedRandom scope(generator);
                Run(mode, px, py);
                const std::string where = std::to_string(shape.W) + "x" + std::to_string(shape.H) +
                                          " seed " + std::to_string(seed) + " mode " + std::to_string(mode);
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t t = Lower(px + dx, py + dy);
                        // The whole 3 x 3 square around the party must be floor. At a map edge
                        // part of it lies outside, where GetTile gives -1, and that is accepted.
                        EXPECT_TRUE(t < 0 || IsFloor(t)) << where << " party " << dx << "," << dy;
                    }
                for (const auto& row : map.Events.Items) {
                    const auto& event = static_cast<const TQyrEventItem&>(*row);
                    EXPECT_TRUE(IsFloor(Lower(event.X, event.Y))) << where << " event " << event.ID;
                }
                EXPECT_TRUE(IsFloor(Lower(shape.W - 1, 1))) << where << " vehicle";
                const bool upperEmpty = std::all_of(map.UpperLayer.Tiles.begin(), map.UpperLayer.Tiles.end(),
                                                    [](uint16_t t) { return t == 10000; });
                EXPECT_TRUE(mode == 3 || upperEmpty) << where;
                // Besides floor, face and top the lower layer may hold filler, whose joined forms
                // all have kind 6. A tile left over from before the pass, such as 0, would fail
                // here.
                EXPECT_TRUE(std::all_of(map.LowerLayer.Tiles.begin(), map.LowerLayer.Tiles.end(), [](uint16_t t) {
                    return IsFloor(t) || t == kFace || t == kTop || TileToKind(t) == 6;
                })) << where;
            }
    }
}

TEST_F(MapGeneratorTest, OpenFieldObjectsAreWhole2x2BlocksOffTheAnchors) {
    map.GenTallWalls = 0;
    AddEvent(6, 6);
    AddEvent(12, 9);
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        TRandomGenerator generator(seed);
        TScopedRandom scope(generator);
        Run(3, 3, 3);
        std::array<int32_t, 18> counts{};
        // The offset turns a tile into its generator slot: 10001 counts in slot 6 and 10012 in
        // slot 17. The blocks thus start at 6, 10 and 14, and a block that was cut or overwritten
        // makes its four counts differ.
        for (uint16_t t : map.UpperLayer.Tiles)
            if (t > 10000) ++counts[static_cast<size_t>(t - 10000 + 5)];
        for (size_t first : {6u, 10u, 14u})
            for (size_t c = 1; c < 4; ++c) EXPECT_EQ(counts[first + c], counts[first]) << seed;
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const int32_t t = map.UpperLayer.GetTile(x, y);
                if (t == 10001) { // object 1's top-left: the other three follow
                    EXPECT_EQ(map.UpperLayer.GetTile(x + 1, y), 10002);
                    EXPECT_EQ(map.UpperLayer.GetTile(x, y + 1), 10003);
                    EXPECT_EQ(map.UpperLayer.GetTile(x + 1, y + 1), 10004);
                }
            }
        EXPECT_EQ(map.UpperLayer.GetTile(6, 6), 10000);
        EXPECT_EQ(map.UpperLayer.GetTile(12, 9), 10000);
    }
}

TEST_F(MapGeneratorTest, ScriptedDrawsOfAMapWithoutLayout) {
    // 20 x 15 without events: 5 points; all draws 0 put them on (1, 2).
    for (uint8_t border : {0, 1}) {
        map.GenSolidBorder = border;
        TScriptedRandom source;
        TScopedRandom scope(source);
        RunLower(4, -1, -1);
        std::vector<int32_t> expected;
        // A point takes a column from a range of 18 and then a row from a range of 12. The column
        // is 1 plus the draw and the row 2 plus the draw, so points lie in columns 1 to 18 and
        // rows 2 to 13.
        for (int k = 0; k < 5; ++k) expected.insert(expected.end(), {18, 12});
        expected.insert(expected.end(), 5, 5);
        // One draw of 16 follows per floor cell. The 3 x 3 square around (1, 2) has 9 cells; a
        // solid border takes away its column 0 and leaves 6.
        expected.insert(expected.end(), border ? 6 : 9, 16);
        EXPECT_EQ(source.Ranges, expected) << int(border);
        EXPECT_EQ(Floor(), border ? Rect(1, 1, 2, 3) : Rect(0, 1, 2, 3)) << int(border);
    }
}

TEST_F(MapGeneratorTest, ScriptedRoomSizes) {
    map.GenTallWalls = 0;
    {
        TScriptedRandom source;
        TScopedRandom scope(source);
        RunLower(1, -1, -1);
        // 15 anchor draws, 5 rooms of 4 draws, then one per floor cell.
        ASSERT_GE(source.Ranges.size(), 35u);
        EXPECT_EQ(std::vector<int32_t>(source.Ranges.begin() + 15, source.Ranges.begin() + 35),
                  std::vector<int32_t>(20, 2));
        // Zero draws give the smallest room around (1, 2) for the reset size of 4 by 2: columns 0
        // to 3, rows 1 to 3.
        EXPECT_EQ(Floor(), Rect(0, 1, 3, 3));
        for (int32_t x = 0; x <= 3; ++x) EXPECT_EQ(Lower(x, 0), kFace) << x;
    }
    {
        // Fifteen zeros keep the points on (1, 2), and the twenty ones then go to the room draws.
        // The room gains a cell to the right, above and below, while its left side is already at
        // column 0.
        std::vector<int32_t> values(15, 0);
        values.insert(values.end(), 20, 1);
        TScriptedRandom source(values);
        TScopedRandom scope(source);
        RunLower(1, -1, -1);
        EXPECT_EQ(Floor(), Rect(0, 0, 4, 4));
    }
}

TEST_F(MapGeneratorTest, RoomSettingsOutsideTheMapAreClamped) {
    // The extremes of the type are included because adding to or halving such a size before it is
    // limited could overflow or reach outside the tiles.
    const std::pair<int32_t, int32_t> cases[] = {{-50, -7}, {2000000000, 2000000000}, {0, 0}, {INT32_MIN, INT32_MAX}};
    for (const auto& [w, h] : cases) {
        map.GenRoomWidth = w;
        map.GenRoomHeight = h;
        TRandomGenerator generator(3);
        TScopedRandom scope(generator);
        RunLower(1, 10, 7);
        EXPECT_EQ(map.LowerLayer.Tiles.size(), 300u);
        EXPECT_TRUE(IsFloor(Lower(10, 7))) << w;
    }
}

TEST_F(MapGeneratorTest, WallRules) {
    // Points (5, 2) and four at (5, 6): floor squares on rows 1..3 and 5..7
    // with a one-row gap on row 4.
    const std::vector<int32_t> oneRowGap = {4, 0, 4, 4, 4, 4, 4, 4, 4, 4};
    // The four later points move to (5, 7), so the floor squares cover rows 1 to 3 and 6 to 8,
    // with rows 4 and 5 between them.
    const std::vector<int32_t> twoRowGap = {4, 0, 4, 5, 4, 5, 4, 5, 4, 5};
    for (uint8_t tall : {0, 1}) {
        map.GenTallWalls = tall;
        {
            TScriptedRandom source(oneRowGap);
            TScopedRandom scope(source);
            RunLower(4, -1, -1);
            for (int32_t x = 4; x <= 6; ++x) {
                // A single row between two floors becomes floor under either setting.
                EXPECT_EQ(Lower(x, 4), kFloor) << int(tall);
                EXPECT_EQ(Lower(x, 0), kFace) << int(tall);
            }
        }
        {
            TScriptedRandom source(twoRowGap);
            TScopedRandom scope(source);
            RunLower(4, -1, -1);
            for (int32_t x = 4; x <= 6; ++x) {
                // With tall walls a gap of two rows is opened as well. Without them row 5,
                // directly above the lower floor, takes the face, and row 4 stays filler.
                if (tall)
                    EXPECT_EQ(Lower(x, 4), kFloor);
                else
                    EXPECT_EQ(TileToKind(Lower(x, 4)), TileToKind(kFiller));
                EXPECT_EQ(Lower(x, 5), tall ? kFloor : kFace) << int(tall);
            }
        }
    }
}

TEST_F(MapGeneratorTest, TallWallsOverTheOpenField) {
    map.GenTallWalls = 1;
    TScriptedRandom source;
    TScopedRandom scope(source);
    RunLower(3, -1, -1);
    // Floor from row 2 (and the anchor square at rows 1..3, columns 0..2).
    for (int32_t x = 0; x < 20; ++x) {
        // A tall wall has its face directly above the floor and its top one row higher. Over the
        // anchor square the floor starts at row 1, so row 0 holds the face and no row is left for
        // the top.
        EXPECT_EQ(Lower(x, 0), x <= 2 ? kFace : kTop) << x;
        EXPECT_EQ(Lower(x, 1), x <= 2 ? kFloor : kFace) << x;
    }
    EXPECT_EQ(TileToKind(Lower(0, 10)), 6);
    EXPECT_EQ(Lower(1, 10), kFloor);
}

TEST_F(MapGeneratorTest, SolidBorderKeepsAParkedVehicleOnFloor) {
    map.GenSolidBorder = 1;
    tree.StartPositions.Positions[2] = {5, 0, 7};
    for (int32_t mode = 0; mode < 4; ++mode) {
        TRandomGenerator generator(11 + static_cast<uint64_t>(mode));
        TScopedRandom scope(generator);
        Run(mode, 10, 7);
        // The vehicle's cell is opened in the border column, but the border cells above and below
        // it stay closed.
        EXPECT_TRUE(IsFloor(Lower(0, 7))) << mode;
        EXPECT_FALSE(IsFloor(Lower(0, 6))) << mode;
        EXPECT_FALSE(IsFloor(Lower(0, 8))) << mode;
        for (int32_t x = 0; x < 20; ++x) EXPECT_FALSE(IsFloor(Lower(x, 14))) << mode;
    }
    // A vehicle of another map is no anchor.
    tree.StartPositions.Positions[2] = {6, 0, 7};
    TRandomGenerator generator(1);
    TScopedRandom scope(generator);
    Run(0, 10, 7);
    EXPECT_FALSE(IsFloor(Lower(0, 7)));
}

TEST_F(MapGeneratorTest, FloorVariantsOffStillDrawPerFloorCell) {
    map.GenFloorVariant1On = 0;
    map.GenFloorVariant2On = 0;
    map.GenTallWalls = 0;
    TCountingRandom source(99);
    TScopedRandom scope(source);
    RunLower(3, 10, 7);
    const auto floor = Floor();
    for (const auto& [x, y] : floor) EXPECT_EQ(Lower(x, y), kFloor);
    // The count works because no other draw here has the range 16: on 20 x 15 the points use 18
    // and 12. A map 18 wide or 19 high would add point draws of 16 and break it.
    EXPECT_EQ(std::count(source.Ranges.begin(), source.Ranges.end(), 16), static_cast<long>(floor.size()));
}

TEST_F(MapGeneratorTest, SmallMapsAreLeftAsLoaded) {
    for (const auto& [w, h] : {std::pair{2, 10}, std::pair{10, 3}, std::pair{1, 1}}) {
        Shape(w, h);
        map.LowerLayer.Fill();
        // 5100 is not a generator tile, so the comparison would notice any rewrite of this cell.
        map.LowerLayer.SetTile(0, 0, 5100);
        const auto before = map.LowerLayer.Tiles;
        TScriptedRandom source;
        TScopedRandom scope(source);
        Run(1, 0, 0);
        EXPECT_EQ(map.LowerLayer.Tiles, before);
        EXPECT_TRUE(source.Ranges.empty());
    }
}

TEST_F(MapGeneratorTest, AnchorsOutsideTheMapAreClampedIn) {
    AddEvent(500, -7);
    AddEvent(-3, 40);
    tree.StartPositions.Positions[3] = {5, -9, 99};
    for (int32_t mode = 0; mode < 4; ++mode) {
        TRandomGenerator generator(5);
        TScopedRandom scope(generator);
        Run(mode, 25, 3);
        // Events are clamped to one cell inside the edge: (500, -7) becomes (18, 1) and (-3, 40)
        // becomes (1, 13).
        EXPECT_TRUE(IsFloor(Lower(18, 1))) << mode;
        EXPECT_TRUE(IsFloor(Lower(1, 13))) << mode;
        // The party and vehicles may stand on the edge itself, so (25, 3) becomes (19, 3) and (-9,
        // 99) becomes (0, 14).
        EXPECT_TRUE(IsFloor(Lower(19, 3))) << mode;
        EXPECT_TRUE(IsFloor(Lower(0, 14))) << mode;
    }
}

TEST_F(MapGeneratorTest, ManyAnchorsKeepTheirRooms) {
    Shape(80, 60);
    map.GenRoomWidth = 0;
    map.GenRoomHeight = 0;
    // Columns run from 1 to 78 and rows from 1 to 58. The pairs repeat after 2262 events, so the
    // last 538 share a cell with an earlier one and duplicates are covered too.
    for (int32_t i = 0; i < 2800; ++i) AddEvent(1 + (i * 7) % 78, 1 + (i * 13) % 58);
    TRandomGenerator generator(8);
    TScopedRandom scope(generator);
    RunLower(1, 40, 30);
    for (const auto& row : map.Events.Items) {
        const auto& event = static_cast<const TQyrEventItem&>(*row);
        ASSERT_TRUE(IsFloor(Lower(event.X, event.Y))) << event.ID;
    }
}

} // namespace
} // namespace kivo

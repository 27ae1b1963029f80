// The vehicle seeds of the save fuzz targets (tests/fuzz/corpus/save and
// save_record, written by make_fuzz_seeds on the demo game) hold what their
// names say: read back in the demo game, each save has the party aboard its
// vehicle on the meadow, rising or landing where it says so; each record
// seed is that save's record in the save record target's framing, and read
// alone it holds its part of that state.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "game/QGD_Party.h"
#include "game/QGD_Ship.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/Stream.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// The demo's meadow, where the vehicles wait.
constexpr int32_t Meadow = 2;

struct TVehicleSeed {
    const char* Name;
    int32_t Kind;
    // The airship rises (Ascent) or lands (Descent) when set.
    bool Rising;
    bool Landing;
};

constexpr TVehicleSeed Seeds[] = {
    {"aboard_ship1", vkShip1, false, false},     {"aboard_ship2", vkShip2, false, false},
    {"aboard_airship", vkAirship, false, false}, {"airship_rising", vkAirship, true, false},
    {"airship_landing", vkAirship, false, true},
};

class FuzzSeedsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo's builder fills the database's tables through their
        // globals: it runs before the game's database exists.
        MakeDemoGame(Folder.Path());
        GameFolder = Folder.Path();
        Tree.Load(Folder.Path());
        MapTree = &Tree;
        CurrentMap = &Map;
        Database = std::make_unique<TQyrDataBase>();
        Database->Load(Folder.Path());
        Data = std::make_unique<TQyrgSaveData>();
    }
    void TearDown() override {
        Data.reset();
        Database.reset();
        CurrentMap = nullptr;
        MapTree = nullptr;
        GameFolder.clear();
    }
    static std::vector<uint8_t> Seed(const std::string& relative) {
        return test::ReadFileBytes(std::string(KIVO_FUZZ_CORPUS_DIR) + relative);
    }
    // The top-level records of a save image: code and payload.
    static std::vector<std::pair<int32_t, std::vector<uint8_t>>> Records(
        const std::vector<uint8_t>& image) {
        TMemoryStream s(image);
        ReadSignature(s, SaveDataSignature);
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;
        while (s.Remaining() > 0) {
            const int32_t code = ReadBerInt(s);
            std::vector<uint8_t> payload(static_cast<size_t>(ReadBerInt(s)));
            if (!payload.empty())
                s.ReadBuffer(payload.data(), static_cast<int64_t>(payload.size()));
            records.emplace_back(code, std::move(payload));
        }
        return records;
    }
    // A full load of a save image after a reset, as the load scene does.
    static void Load(const std::vector<uint8_t>& image) {
        GameSaveData->HeaderOnly = 0;
        GameSaveData->ResetAll();
        TMemoryStream s(image);
        GameSaveData->LoadFromStream(s);
    }
    // The save record target's slot around one record seed: the first byte
    // picks the record (its code less 100), the rest is its body.
    static std::vector<uint8_t> Slot(const std::vector<uint8_t>& seed) {
        TMemoryStream s;
        WriteSignature(s, SaveDataSignature);
        WriteBerInt(s, 100 + seed.at(0) % 15);
        WriteBerInt(s, static_cast<int32_t>(seed.size() - 1));
        s.WriteBuffer(seed.data() + 1, static_cast<int64_t>(seed.size() - 1));
        return s.Bytes();
    }
    static void ExpectAltitude(const TVehicleSeed& seed, const TQyrgShip& ship) {
        if (seed.Rising) {
            EXPECT_GT(ship.Ascent, 0);
            EXPECT_LT(ship.Ascent, 256);
        } else {
            EXPECT_EQ(ship.Ascent, 0);
        }
        if (seed.Landing) {
            EXPECT_GT(ship.Descent, 0);
            EXPECT_LT(ship.Descent, 256);
        } else {
            EXPECT_EQ(ship.Descent, 0);
        }
        EXPECT_EQ(ship.Flying, seed.Kind == vkAirship ? 1 : 0);
    }

    test::TScratchFolder Folder;
    TQyrMapTree Tree;
    TQyrMap Map{0};
    std::unique_ptr<TQyrDataBase> Database;
    std::unique_ptr<TQyrgSaveData> Data;
};

TEST_F(FuzzSeedsTest, EachVehicleSaveHoldsThePartyAboardItsVehicle) {
    for (const TVehicleSeed& seed : Seeds) {
        SCOPED_TRACE(seed.Name);
        Load(Seed(std::string("save/") + seed.Name + ".qsd"));
        EXPECT_EQ(GameParty->MapID, Meadow);
        EXPECT_EQ(GameParty->Aboard, 1);
        EXPECT_EQ(GameParty->Boarding, 0);
        EXPECT_EQ(GameParty->Vehicle, seed.Kind);
        EXPECT_EQ(GameParty->Flying, seed.Kind == vkAirship ? 1 : 0);
        const TQyrgShip& ship = *ShipOfKind(seed.Kind);
        EXPECT_EQ(ship.MapID, GameParty->MapID);
        EXPECT_EQ(ship.X, GameParty->X);
        EXPECT_EQ(ship.Y, GameParty->Y);
        ExpectAltitude(seed, ship);
        EXPECT_EQ(GameParty->VehicleChanging(), seed.Rising || seed.Landing);
    }
}

TEST_F(FuzzSeedsTest, EachVehicleRecordSeedIsItsSavesRecordAndHoldsItsPart) {
    for (const TVehicleSeed& seed : Seeds) {
        SCOPED_TRACE(seed.Name);
        const auto records = Records(Seed(std::string("save/") + seed.Name + ".qsd"));
        for (const int32_t code : {104, 104 + seed.Kind}) {
            SCOPED_TRACE(code);
            const std::vector<uint8_t> record =
                Seed("save_record/" + std::string(seed.Name) + "_" + std::to_string(code));
            ASSERT_FALSE(record.empty());
            EXPECT_EQ(100 + record[0] % 15, code);
            bool found = false;
            for (const auto& [saved, payload] : records)
                if (saved == code) {
                    found = true;
                    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.end()), payload);
                }
            EXPECT_TRUE(found);
            // The party's record on its own: aboard, on the meadow the
            // demo game holds; the vehicle's: at its altitude.
            Load(Slot(record));
            if (code == 104) {
                EXPECT_EQ(GameParty->MapID, Meadow);
                EXPECT_EQ(GameParty->Aboard, 1);
                EXPECT_EQ(GameParty->Vehicle, seed.Kind);
            } else {
                const TQyrgShip& ship = *ShipOfKind(seed.Kind);
                EXPECT_EQ(ship.MapID, Meadow);
                ExpectAltitude(seed, ship);
            }
        }
    }
}

} // namespace
} // namespace kivo

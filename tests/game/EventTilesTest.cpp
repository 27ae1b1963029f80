// The run-time events by tile: after moves, jumps, page changes, erases, a
// save and load and a change of map the index answers as a scan of every
// event does, with the events of a tile in the order of the event list.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/QD_Event.h"
#include "game/MapWorld.h"
#include "game/QGD_Event.h"
#include "game/QGD_Party.h"
#include "game/QGD_System.h"
#include "game/ScripterFixture.h"
#include "platform/Random.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

class EventTilesTest : public test::MapWorld {
protected:
    static constexpr int32_t W = 16;
    static constexpr int32_t H = 12;

    void SetUp() override {
        MapWorld::SetUp();
        Layout(W, H, 0);
        GameMap->Events.ItemClass = &CreateCatalogItem<TQyrgEventItem>;
        GameMap->Party = GameParty;
        GameParty->MapID = 1;
        GameParty->X = 8;
        GameParty->Y = 6;
        GameMap->SetScrollX(8 * 256 - TQyrgParty::PanHomeX);
        GameMap->SetScrollY(6 * 256 - TQyrgParty::PanHomeY);
    }

    // A map event whose page 1 always holds and whose page 2 holds while
    // switch 1 + id % 3 is on; the pages differ in layer, graphic (a tile or
    // a sheet) and move type.
    void MapEvent(int32_t id, std::mt19937& rng) {
        TQyrEventItem& e = *Map->Events.FindOrAddItem(id);
        e.X = static_cast<int32_t>(rng() % W);
        e.Y = static_cast<int32_t>(rng() % H);
        for (int32_t n = 1; n <= 2; ++n) {
            TQyrEventPageItem& p = *e.Pages.FindOrAddItem(n);
            p.Layer = static_cast<uint8_t>(rng() % 3);
            p.CharsetName = rng() % 2 ? "" : "Heroes";
            p.CharsetIndex = static_cast<int32_t>(rng() % 5);
            p.MoveType = static_cast<uint8_t>(1 + rng() % 5);
            p.MoveFrequency = 7 + static_cast<int32_t>(rng() % 2);
            p.MoveSpeed = 4 + static_cast<int32_t>(rng() % 3);
            p.Script.Assign(test::MakeScript({{0}}));
            if (n == 2) {
                p.Condition.Flags = ecSwitchA;
                p.Condition.SwitchA = 1 + id % 3;
            }
        }
    }
    void MakeMap(std::mt19937& rng, int32_t firstID, int32_t count) {
        Map->Events.Clear();
        for (int32_t id = firstID; id < firstID + count; ++id)
            MapEvent(id, rng);
    }
    // What GameMap::Setup does with the events of a new map.
    void EnterMap() {
        GameMap->Events.Clear();
        for (const auto& e : Map->Events.Items)
            GameMap->Events.FindOrAddItem(e->ID);
    }
    TQyrgEventItem& Event(int32_t index) { return *TQyrgEvent::ItemByIndex(index); }

    // Every question of the index against a scan of every event.
    void ExpectIndexAgreesWithScan() {
        for (int32_t y = -1; y <= H; ++y)
            for (int32_t x = -1; x <= W; ++x) {
                std::vector<TQyrgCharacter*> here;
                for (int32_t i = 0; i < GameMap->GetEventCount(); ++i)
                    if (GameMap->GetEvent(i)->X == x && GameMap->GetEvent(i)->Y == y)
                        here.push_back(GameMap->GetEvent(i));
                ASSERT_EQ(GameMap->EventTiles().At(x, y), here) << x << "," << y;
                ASSERT_EQ(GameMap->GetEventIdAt(x, y), here.empty() ? 0 : here.back()->ID);
                for (int32_t exclude : {0, here.empty() ? 1 : here.back()->ID}) {
                    int32_t tile = 0;
                    for (auto it = here.rbegin(); it != here.rend() && tile == 0; ++it)
                        if (!(*it)->Through && (*it)->Layer == clBelow &&
                            (*it)->GraphicName.empty() && (*it)->ID != exclude)
                            tile = 10000 + (*it)->GraphicIndex;
                    ASSERT_EQ(GameMap->GetEventTileAt(x, y, exclude), tile) << x << "," << y;
                }
            }
    }
};

TEST_F(EventTilesTest, TheIndexAgreesWithAScanOfEveryEventWhateverHappens) {
    RandSeed(11);
    std::mt19937 rng(5);
    MakeMap(rng, 1, 40);
    EnterMap();
    ExpectIndexAgreesWithScan();
    int32_t frames = 0, saves = 0, maps = 0;
    for (int32_t step = 0; step < 400; ++step) {
        const uint32_t r = rng() % 100;
        TQyrgEventItem& e = Event(static_cast<int32_t>(rng() % GameMap->GetEventCount()));
        if (r < 60) {
            Frame();
            ++frames;
        } else if (r < 72) {
            const int32_t s = 1 + static_cast<int32_t>(rng() % 3);
            GameSystem->SetSwitch(s, GameSystem->GetSwitch(s) ? 0 : 1);
            TQyrgEvent::RefreshPages();
        } else if (r < 77) {
            e.Active = 0;
        } else if (r < 82) {
            e.JumpTo(e.X + static_cast<int32_t>(rng() % 5) - 2,
                     e.Y + static_cast<int32_t>(rng() % 5) - 2);
        } else if (r < 87) {
            e.SetPosition(1, static_cast<int32_t>(rng() % W), static_cast<int32_t>(rng() % H));
        } else if (r < 91) {
            // Through on, then a step right.
            const uint8_t route[] = {36, 1};
            e.ForceMoveRoute(route, 2, 8, false, true);
        } else if (r < 96) {
            Map->SaveCounter = 3;
            GameParty->SavedMapCounter = 3;
            const test::TBytes image = test::SaveBytes(*GameMap);
            // Each event back at its map position first, as a load finds them.
            EnterMap();
            test::LoadBytes(*GameMap, image);
            ASSERT_EQ(test::SaveBytes(*GameMap), image);
            ++saves;
        } else {
            MakeMap(rng, 1 + static_cast<int32_t>(rng() % 20),
                    20 + static_cast<int32_t>(rng() % 40));
            EnterMap();
            ++maps;
        }
        SCOPED_TRACE(step);
        ExpectIndexAgreesWithScan();
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(frames, 100);
    EXPECT_GT(saves, 5);
    EXPECT_GT(maps, 5);
}

// Two events on one tile, the later one in list order on the layer below the
// hero showing a tile: it is the one the step test finds, and the earlier
// one's update, which takes it off the tile, does not hide the later one
// from the step test of another character.
TEST_F(EventTilesTest, TheStepTestFindsTheLastEventOfTheTileInListOrder) {
    GameMap->Events.ItemClass = &CreateCatalogItem<test::TWalker>;
    test::TWalker& first = AddEvent(2, 4, 4);
    test::TWalker& last = AddEvent(7, 4, 4);
    for (test::TWalker* e : {&first, &last}) {
        e->Layer = clBelow;
        e->GraphicIndex = 3;
    }
    last.GraphicIndex = 5;
    Upper(1, 1, 5, 0x00);
    EXPECT_EQ(GameMap->GetEventTileAt(4, 4, 0), 10005);
    EXPECT_EQ(GameMap->GetEventTileAt(4, 4, 7), 10003);
    EXPECT_EQ(GameMap->GetEventIdAt(4, 4), 7);
    // The first (through, so the last's tile does not hold it) steps away
    // when it is updated; the last, showing a tile that no edge lets
    // through, still blocks the hero.
    first.Through = 1;
    const uint8_t right[] = {1};
    first.ForceMoveRoute(right, 1, 8, false, false);
    Hero.SetPosition(1, 3, 4);
    EXPECT_FALSE(Hero.CanMove(3, 4, 4, 4));
    EXPECT_EQ(first.X, 5);
    EXPECT_EQ(GameMap->EventTiles().At(4, 4), std::vector<TQyrgCharacter*>{&last});
    EXPECT_EQ(GameMap->EventTiles().At(5, 4), std::vector<TQyrgCharacter*>{&first});
}

} // namespace
} // namespace kivo

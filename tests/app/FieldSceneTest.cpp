#include "app/QS_Field.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_Battle.h"
#include "app/SceneScenario.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Event.h"
#include "data/QD_EventScript.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "demo/DemoGame.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/NimbraDraw.h"
#include "platform/Bitmap.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TPresentedBoard;
using test::TSceneScenario;

// The title window opens at frame 170 of a first start; New Game is pressed
// two frames later. The title fades out, 64 quiet frames pass, the field
// fades in with step 3 (34 frames): the map is lit by frame 290.
constexpr int64_t NewGamePress = 172;
constexpr int64_t FieldLit = 290;

std::unique_ptr<TNimbraBoard> BoardOf(const std::vector<uint16_t>& pixels) {
    auto board = std::make_unique<TNimbraBoard>(320, 240);
    std::memcpy(board->GetBits(), pixels.data(), 320 * 240 * sizeof(uint16_t));
    return board;
}

std::vector<uint16_t> PixelsOf(const TNimbraBoard& board) {
    std::vector<uint16_t> pixels(320 * 240);
    std::memcpy(pixels.data(), board.GetBits(), pixels.size() * sizeof(uint16_t));
    return pixels;
}

void SavePng(const std::vector<uint16_t>& pixels, const std::string& name) {
    test::WriteBoardPng(*BoardOf(pixels), test::TestOutputDir() + "/" + name + ".png");
}

// The first board presented at or after frame.
const TPresentedBoard* BoardAt(const TSceneScenario& s, int64_t frame) {
    for (const TPresentedBoard& b : s.Game.Boards)
        if (b.Frame >= frame) return &b;
    return nullptr;
}

// The demo game's start moved to a map and tile.
void MoveStart(TSceneScenario& s, int32_t map, int32_t x, int32_t y) {
    TQyrMapTree tree;
    tree.LoadFromFile(s.Game.Folder.Path() + MapTreeFileName);
    tree.StartPositions.Positions[0] = {map, x, y};
    tree.SaveToFile(s.Game.Folder.Path() + MapTreeFileName);
}

// A map of the demo's tile set (20 x 15 unless given) with every lower
// cell one plain chip and every upper cell empty.
std::unique_ptr<TQyrMap> PlainMap(int32_t id, int32_t chip, int32_t width = 20,
                                  int32_t height = 15) {
    auto owned = std::make_unique<TQyrMap>(id);
    TQyrMap& map = *owned;
    map.ChipSetID = 1;
    map.Width = width;
    map.Height = height;
    map.LowerLayer.Resize(width, height);
    map.UpperLayer.Resize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            map.LowerLayer.SetTile(x, y, 5000 + chip);
            map.UpperLayer.SetTile(x, y, 10000);
        }
    return owned;
}

// The tile set's picture of a plain lower chip and of an upper chip.
TRect LowerChipRect(int32_t n) {
    return Bounds(192 + (n / 96) * 96 + (n % 6) * 16, ((n % 96) / 6) * 16, 16, 16);
}
TRect UpperChipRect(int32_t n) {
    return Bounds(288 + ((n + 48) / 96) * 96 + (n % 6) * 16, (((n + 48) % 96) / 6) * 16, 16, 16);
}

TEST(FieldScene, NewGameShowsTheHeroAtTheStartPosition) {
    TSceneScenario s;
    // The town as plain grass (chip 0) with a tree (upper chip 1) in each
    // corner, so every pixel of the board can be worked out from the sheets.
    auto owned = PlainMap(1, 0);
    TQyrMap& map = *owned;
    for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 14}, {19, 14}})
        map.UpperLayer.SetTile(x, y, 10001);
    map.SaveToFile(s.Game.Folder.Path() + MapFileName(1));
    s.Press(NewGamePress, vkReturn);
    s.Probe(FieldLit + 20);
    int32_t heroX = -1, heroY = -1, heroMap = -1;
    s.Game.At(FieldLit + 10, [&] {
        heroX = GameParty->X;
        heroY = GameParty->Y;
        heroMap = GameParty->MapID;
    });
    s.Game.Run(FieldLit + 20);
    EXPECT_EQ(heroMap, 1);
    EXPECT_EQ(heroX, 10);
    EXPECT_EQ(heroY, 9);
    const int64_t lit = s.FirstFrame(
        [](const auto& f) { return f.Scene == scField && f.Brightness == 100; }, NewGamePress + 10);
    ASSERT_GT(lit, 0);
    const TPresentedBoard* shown = BoardAt(s, lit);
    ASSERT_NE(shown, nullptr);

    // Expected: the grass chip in every cell, the tree in the corners, the
    // hero (actor 1: sheet "Heroes", character 0, facing down, the middle
    // pattern) with the bottom of its 24 x 32 cell at the bottom of tile
    // (10, 9) and centred on it.
    TNimbraSheet chips, heroes;
    chips.SetSize(480, 256);
    heroes.SetSize(288, 256);
    chips.LoadFromFile(s.Game.Folder.Path() + "ChipSet/World.png", true);
    chips.Transparent = 1;
    heroes.LoadFromFile(s.Game.Folder.Path() + "CharSet/Heroes.png", true);
    heroes.Transparent = 1;
    TNimbraBoard expected(320, 240);
    expected.Clear();
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x)
            expected.Draw(16 * x, 16 * y, chips, LowerChipRect(0));
    for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 14}, {19, 14}})
        expected.Draw(16 * x, 16 * y, chips, UpperChipRect(1));
    expected.Draw(10 * 16 + 8 - 12, 9 * 16 + 16 - 32, heroes, Bounds(24, 64, 24, 32));

    SavePng(*shown->Pixels, "field_new_game");
    const std::vector<uint16_t> want = PixelsOf(expected);
    if (*shown->Pixels != want) SavePng(want, "field_new_game_expected");
    EXPECT_TRUE(*shown->Pixels == want);
    EXPECT_TRUE(test::BoardMatches(*BoardOf(*shown->Pixels), test::BoardCrc(expected),
                                   "field_new_game_actual"));
}

TEST(FieldScene, WalkingMovesTheHeroAndScrollsTheView) {
    TSceneScenario s;
    // The meadow (30 x 20): the hero on its path, four tiles from the edge.
    MoveStart(s, 2, 4, 10);
    s.Press(NewGamePress, vkReturn);
    s.Game.KeyDown(FieldLit + 10, vkRight);
    s.Game.KeyUp(FieldLit + 130, vkRight);
    struct TState {
        int32_t X = -1, Y = -1, ScrollX = -1, ScrollY = -1;
    };
    TState before, after;
    auto take = [](TState& st) {
        return [&st] { st = {GameParty->X, GameParty->Y, GameMap->ScrollX, GameMap->ScrollY}; };
    };
    s.Game.At(FieldLit + 5, take(before));
    s.Game.At(FieldLit + 150, take(after));
    s.Game.Run(FieldLit + 160);
    EXPECT_EQ(before.X, 4);
    EXPECT_EQ(before.ScrollX, 0);
    // Two minutes of frames at walking speed carry the hero well past the
    // middle of the screen: the view follows, the row stays.
    EXPECT_GE(after.X, 12);
    EXPECT_EQ(after.Y, 10);
    EXPECT_EQ(after.ScrollX, after.X * 256 - TQyrgParty::PanHomeX);
    EXPECT_EQ(after.ScrollY, before.ScrollY);
    const TPresentedBoard* a = BoardAt(s, FieldLit + 5);
    const TPresentedBoard* b = BoardAt(s, FieldLit + 150);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Crc, b->Crc);
    SavePng(*b->Pixels, "field_walked");
}

// A marker line of the scenarios' scripts: no command claims the code, so it
// does nothing until the stand-ins log it.
constexpr int32_t kMark = 9001;

// A command table with stand-ins for script commands that the tests' events
// use and that later work builds: the transfer (the door's line: request,
// then carry out at once), the switch command (one switch on, then the
// pages chosen again), and the marker line, which notes which event ran at
// which frame.
struct TStandIns {
    TStandIns() {
        Table.Set(kMark, [this](TQyrgBaseScripter&, TQyrgScriptData& frame,
                                const TQyrEventScriptLine&) {
            Runs.push_back({frame.EventID, GameDraw->FrameWaits});
        });
        Table.Set(ecControlSwitches,
                  [](TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine& line) {
                      GameSystem->SetSwitch(line.GetParam(1), 1);
                      TQyrgEvent::RefreshPages();
                  });
        Table.Set(ecTransferPlayer, [](TQyrgBaseScripter&, TQyrgScriptData&,
                                       const TQyrEventScriptLine& line) {
            FieldScene->RequestTransfer(line.GetParam(0), line.GetParam(1), line.GetParam(2),
                                        line.GetParam(3));
            FieldScene->DoTransfer();
        });
    }
    // Every interpreter of the map takes the table.
    void Install() {
        GameScripter->Commands = &Table;
        for (int32_t i = 0; i < GameMap->GetEventCount(); ++i)
            if (auto* e = dynamic_cast<TQyrgEventItem*>(GameMap->GetEvent(i)))
                if (e->Interpreter) e->Interpreter->Commands = &Table;
    }
    std::vector<int64_t> RunsOf(int32_t id) const {
        std::vector<int64_t> frames;
        for (auto [event, frame] : Runs)
            if (event == id) frames.push_back(frame);
        return frames;
    }

    TQyrCommandTable Table = ScriptCommands();
    std::vector<std::pair<int32_t, int64_t>> Runs;
};

TQyrEventPageItem& AddEvent(TQyrMap& map, int32_t id, int32_t x, int32_t y, int32_t page = 1) {
    auto& event = *map.Events.FindOrAddItem(id);
    event.X = x;
    event.Y = y;
    return *event.Pages.FindOrAddItem(page);
}

TEST(FieldScene, ADoorTransfersToTheOtherMapWithTheFade) {
    TSceneScenario s;
    // In front of the town's door; the door's tile is the one above.
    MoveStart(s, 1, 5, 7);
    TStandIns standIns;
    s.Press(NewGamePress, vkReturn);
    s.Game.At(FieldLit, [&] { standIns.Install(); });
    s.Game.KeyDown(FieldLit + 10, vkUp);
    s.Game.KeyUp(FieldLit + 14, vkUp);
    s.Probe(FieldLit + 160);
    int32_t map = -1, x = -1, y = -1, facing = -1, loaded = -1;
    s.Game.At(FieldLit + 150, [&] {
        map = GameParty->MapID;
        x = GameParty->X;
        y = GameParty->Y;
        facing = GameParty->Facing;
        loaded = CurrentMap->ID;
    });
    s.Game.Run(FieldLit + 160);
    EXPECT_EQ(map, 2);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(facing, drDown);
    // The default teleport transitions fade: the screen goes dark on the
    // town and comes back lit on the meadow.
    const int64_t dark = s.FirstFrame([](const auto& f) { return f.Brightness == 0; }, FieldLit);
    ASSERT_GT(dark, FieldLit + 10);
    const int64_t back = s.FirstFrame([](const auto& f) { return f.Brightness == 100; }, dark);
    EXPECT_GT(back, dark);
    EXPECT_EQ(s.Frames[static_cast<size_t>(back)].Scene, scField);
    const TPresentedBoard* shown = BoardAt(s, FieldLit + 150);
    ASSERT_NE(shown, nullptr);
    SavePng(*shown->Pixels, "field_after_door");
}

TEST(FieldScene, EventsStartByTheirTriggers) {
    TSceneScenario s;
    auto owned = PlainMap(1, 0);
    TQyrMap& map = *owned;
    // 1 decision key, just below the hero (who faces down at the start).
    auto& key = AddEvent(map, 1, 10, 10);
    key.CharsetName = "Heroes";
    key.CharsetIndex = 1;
    key.Layer = 1;
    key.Script.Assign(EndedScript({{kMark}, {ecControlSwitches, {0, 1, 1, 0}}}));
    // 2 hero touch, below the characters, two tiles to the hero's right.
    auto& touch = AddEvent(map, 2, 12, 9);
    touch.Trigger = 1;
    touch.Layer = 0;
    touch.Script.Assign(EndedScript({{kMark}}));
    // 3 event touch: walks to the hero from the left and touches it.
    auto& walker = AddEvent(map, 3, 4, 9);
    walker.CharsetName = "Heroes";
    walker.CharsetIndex = 2;
    walker.Trigger = 2;
    walker.Layer = 1;
    walker.MoveType = 4;
    walker.MoveFrequency = 8;
    walker.Script.Assign(EndedScript({{kMark}}));
    // 4 auto-start once switch 1 is on; its own line turns switch 2 on,
    // whose page has nothing to run.
    auto& autostart = AddEvent(map, 4, 18, 1);
    autostart.Trigger = 3;
    autostart.Condition.Flags = ecSwitchA;
    autostart.Condition.SwitchA = 1;
    autostart.Script.Assign(EndedScript({{kMark}, {ecControlSwitches, {0, 2, 2, 0}}}));
    auto& quiet = AddEvent(map, 4, 18, 1, 2);
    quiet.Condition.Flags = ecSwitchA;
    quiet.Condition.SwitchA = 2;
    // 5 parallel: once every frame.
    auto& parallel = AddEvent(map, 5, 1, 1);
    parallel.Trigger = 4;
    parallel.Script.Assign(EndedScript({{kMark}}));
    map.SaveToFile(s.Game.Folder.Path() + MapFileName(1));

    TStandIns standIns;
    s.Press(NewGamePress, vkReturn);
    s.Game.At(FieldLit, [&] { standIns.Install(); });
    const int64_t decide = FieldLit + 30, walk = FieldLit + 60;
    s.Press(decide, vkReturn);
    s.Game.KeyDown(walk, vkRight);
    s.Game.KeyUp(walk + 20, vkRight);
    s.Game.Run(FieldLit + 120);

    const auto parallelRuns = standIns.RunsOf(5);
    ASSERT_GE(parallelRuns.size(), 100u);
    for (size_t i = 1; i < parallelRuns.size(); ++i)
        ASSERT_EQ(parallelRuns[i] - parallelRuns[i - 1], 1) << "the parallel event skipped a frame";

    const auto keyRuns = standIns.RunsOf(1);
    ASSERT_EQ(keyRuns.size(), 1u);
    EXPECT_GE(keyRuns[0], decide);
    EXPECT_LE(keyRuns[0], decide + 3);

    const auto autoRuns = standIns.RunsOf(4);
    ASSERT_EQ(autoRuns.size(), 1u);
    EXPECT_GE(autoRuns[0], keyRuns[0]);
    EXPECT_LE(autoRuns[0], keyRuns[0] + 2);

    const auto touchRuns = standIns.RunsOf(2);
    ASSERT_EQ(touchRuns.size(), 1u);
    EXPECT_GT(touchRuns[0], walk);

    EXPECT_FALSE(standIns.RunsOf(3).empty());
}

TEST(FieldScene, ASaveThenALoadGivesTheSameBoard) {
    TSceneScenario s;
    s.Press(NewGamePress, vkReturn);
    std::vector<uint16_t> saved, loaded;
    s.Game.At(FieldLit + 20, [&] {
        GameSaveData->SaveSlot(1);
        FieldScene->Draw();
        saved = PixelsOf(ScreenBoard());
    });
    // Walk away and let the villagers wander.
    s.Game.KeyDown(FieldLit + 30, vkLeft);
    s.Game.KeyUp(FieldLit + 60, vkLeft);
    bool ok = false;
    int32_t heroX = -1;
    s.Game.At(FieldLit + 60, [&] { heroX = GameParty->X; });
    s.Game.At(FieldLit + 90, [&] {
        ok = GameSaveData->LoadSlot(1);
        TQyrgEvent::RefreshPages();
        FieldScene->Draw();
        loaded = PixelsOf(ScreenBoard());
    });
    s.Game.Run(FieldLit + 100);
    ASSERT_TRUE(ok);
    EXPECT_NE(heroX, 10);
    ASSERT_EQ(saved.size(), loaded.size());
    SavePng(saved, "field_saved");
    if (saved != loaded) SavePng(loaded, "field_loaded");
    EXPECT_TRUE(saved == loaded);
}

// Entry points run on the field of the demo town, each checked by the state
// it leaves (instant transitions, so that no transfer takes modal frames).
TEST(FieldScene, TransfersKeepOrEraseTheMapsEffectsAndStayDarkOnADarkScreen) {
    TSceneScenario s;
    s.Press(NewGamePress, vkReturn);
    struct TSeen {
        double Flash = -1;
        std::string Picture = "?";
        int32_t Map = -1, X = -1;
        int32_t Brightness = -1;
    };
    TSeen sameMap, otherMap, dark;
    auto look = [](TSeen& seen) {
        return [&seen] {
            seen = {GameScreen->FlashLevel, GamePicture->ItemByNumber(1)->Name, GameParty->MapID,
                    GameParty->X, ScreenBoard().Brightness};
        };
    };
    s.Game.At(FieldLit + 10, [] {
        GameSystem->SetTeleportEraseTransition(trInstant);
        GameSystem->SetTeleportShowTransition(trInstant);
        GameScreen->Flash(31, 31, 31, 20.0, 600, 0);
        GamePicture->ItemByNumber(1)->Name = "Marker";
        FieldScene->RequestTransfer(1, 12, 9, 0);
    });
    s.Game.At(FieldLit + 15, look(sameMap));
    s.Game.At(FieldLit + 16, [] { FieldScene->RequestTransfer(2, 4, 10, 0); });
    s.Game.At(FieldLit + 20, look(otherMap));
    s.Game.At(FieldLit + 21, [] {
        ScreenBoard().Brightness = 0;
        FieldScene->RequestTransfer(1, 10, 9, 0);
    });
    s.Game.At(FieldLit + 25, look(dark));
    s.Game.Run(FieldLit + 30);

    EXPECT_EQ(sameMap.Map, 1);
    EXPECT_EQ(sameMap.X, 12);
    EXPECT_GT(sameMap.Flash, 0.0);
    EXPECT_EQ(sameMap.Picture, "Marker");
    EXPECT_EQ(sameMap.Brightness, 100);

    EXPECT_EQ(otherMap.Map, 2);
    EXPECT_EQ(otherMap.Flash, 0.0);
    EXPECT_EQ(otherMap.Picture, "");

    EXPECT_EQ(dark.Map, 1);
    EXPECT_EQ(dark.X, 10);
    EXPECT_EQ(dark.Brightness, 0);
}

// A transfer line of the foreground script to a map the field scene cannot
// enter ends the play with the error of that map: map 0, a map the tree
// lacks (its file there or not) and an area of the tree.
TEST(FieldScene, ATransferToAMapThatCannotBeEnteredEndsThePlayWithItsError) {
    const std::string missingMap = "Event script referenced a map that does not exist.";
    // Map 40 is an area of the town.
    const struct {
        int32_t Map;
        bool File;
    } cases[] = {{0, false}, {41, true}, {42, false}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Map);
        TSceneScenario s;
        const std::string folder = s.Game.Folder.Path();
        TQyrMapTree tree;
        tree.LoadFromFile(folder + MapTreeFileName);
        TQyrMapTreeItem& area = *tree.FindOrAddItem(40);
        area.ParentID = 1;
        area.NodeKind = TQyrMapTreeItem::AreaKind;
        tree.OrderList.push_back(&area);
        tree.SaveToFile(folder + MapTreeFileName);
        if (c.File) PlainMap(c.Map, 0)->SaveToFile(folder + MapFileName(c.Map));
        s.Press(NewGamePress, vkReturn);
        s.Game.At(FieldLit + 10, [&c] {
            GameScripter->Start(0, EndedScript({{ecTransferPlayer, {c.Map, 2, 3}}}));
        });
        EXPECT_NE(s.Game.Run(FieldLit + 60), 0);
        EXPECT_LT(s.Game.FramesRun, FieldLit + 60);
        const std::string error = c.Map == 0 || c.File
                                      ? missingMap
                                      : "Cannot open file \"" + folder + MapFileName(c.Map) +
                                            "\". No such file or directory";
        ASSERT_EQ(s.Game.Boxes().size(), 1u);
        EXPECT_EQ(s.Game.Boxes()[0].Text, error);
    }
}

TEST(FieldScene, DrawOrderPutsTheHeroOverAnEventOnItsRowAndDrawsBeforeTheFirstUpdate) {
    TSceneScenario s;
    s.Press(NewGamePress, vkReturn);
    int32_t heroFirst = 0, eventFirst = 0, byLayer = 0, byRow = 0;
    std::vector<uint16_t> early, again;
    s.Game.At(FieldLit + 10, [&] {
        auto* event = GameMap->GetEvent(0);
        const auto saved = std::tuple{event->X, event->Y, event->Layer};
        event->X = GameParty->X;
        event->Y = GameParty->Y;
        event->Remaining = 0;
        event->Layer = clSame;
        heroFirst = TQyrFieldScene::CompareCharacters(*GameParty, *event);
        eventFirst = TQyrFieldScene::CompareCharacters(*event, *GameParty);
        event->Layer = clAbove;
        byLayer = TQyrFieldScene::CompareCharacters(*event, *GameParty);
        event->Layer = clSame;
        event->Y = GameParty->Y - 1;
        byRow = TQyrFieldScene::CompareCharacters(*event, *GameParty);
        std::tie(event->X, event->Y, event->Layer) = saved;
        // A reset scene draws the state as it stands, the same board twice.
        FieldScene->Reset();
        FieldScene->Draw();
        early = PixelsOf(ScreenBoard());
        FieldScene->Draw();
        again = PixelsOf(ScreenBoard());
        FieldScene->Started = 1;
    });
    s.Game.Run(FieldLit + 15);
    EXPECT_GT(heroFirst, 0);
    EXPECT_LT(eventFirst, 0);
    EXPECT_GT(byLayer, 0);
    EXPECT_LT(byRow, 0);
    ASSERT_FALSE(early.empty());
    EXPECT_TRUE(early == again);
    EXPECT_FALSE(std::all_of(early.begin(), early.end(), [](uint16_t p) { return p == 0; }));
}

// Pictures over the map, two of them opaque (picture 1 plain, picture 5
// with holes): the board shows what the map drawn whole and each picture
// drawn over it in turn show, though the map and the pictures under the
// opaque ones leave out what those cover.
TEST(FieldScene, WhatOpaquePicturesCoverIsDrawnOverAsEverythingUnderThem) {
    TSceneScenario s;
    {
        TBitmap bmp;
        bmp.SetSize(280, 200);
        std::vector<TPaletteEntry> pal(256);
        for (int i = 0; i < 256; ++i)
            pal[i] = TPaletteEntry{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0};
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 280; ++x)
                bmp.ScanLine(y)[x] = (x * 7 + y * 13) % 97 == 0 ? 0 : uint8_t(x + y);
        bmp.SaveToFile(s.Game.Folder.File("Picture/Cover.bmp"));
    }
    s.Press(NewGamePress, vkReturn);
    std::vector<uint16_t> shown, expected;
    std::vector<int32_t> covers;
    s.Game.At(FieldLit + 10, [&] {
        TQyrgPicture& pictures = *GamePicture;
        pictures.ItemByNumber(1)->Show("Cover", 140, 100, false, 100, 0, 0, false, 100, 100, 100,
                                       100, peNone, 0);
        pictures.ItemByNumber(2)->Show("Cover", 150, 110, false, 100, 30, 60, true, 100, 100, 100,
                                       100, peWaver, 4);
        pictures.ItemByNumber(3)->Show("Cover", 170, 120, false, 100, 0, 0, false, 80, 100, 120,
                                       100, peRotation, 9);
        pictures.ItemByNumber(3)->Update();
        pictures.ItemByNumber(5)->Show("Cover", 160, 125, false, 100, 0, 0, true, 100, 90, 100, 100,
                                       peNone, 0);
        pictures.ItemByNumber(9)->Show("Cover", 185, 100, false, 100, 40, 20, true, 100, 100, 100,
                                       100, peNone, 0);
        TPictureCovers found;
        pictures.FindCovers(ScreenBoard(), found);
        covers = found.Slots();
        FieldScene->Draw();
        shown = PixelsOf(ScreenBoard());
        // The map alone, then each picture in turn, nothing left out.
        TQyrgPicture none;
        GamePicture = &none;
        FieldScene->Draw();
        GamePicture = &pictures;
        for (int32_t n = 1; n <= TQyrgPicture::SlotCount; ++n)
            pictures.ItemByNumber(n)->Draw(ScreenBoard());
        expected = PixelsOf(ScreenBoard());
    });
    s.Game.Run(FieldLit + 12);
    EXPECT_EQ(covers, (std::vector<int32_t>{1, 5}));
    ASSERT_FALSE(shown.empty());
    if (shown != expected) SavePng(expected, "field_covered_expected");
    EXPECT_TRUE(shown == expected);
}

// The hero, the view, the shake and a picture at the ends of the 32-bit
// range, as a save or a script can leave them: the map, the pictures and a
// zoom on the hero are drawn without overflow.
TEST(FieldScene, PlacesAtTheEdgesOfTheRangeDrawWithoutOverflow) {
    TSceneScenario s;
    {
        TBitmap bmp;
        bmp.SetSize(16, 16);
        std::vector<TPaletteEntry> pal(256, TPaletteEntry{200, 100, 50, 0});
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                bmp.ScanLine(y)[x] = 1;
        bmp.SaveToFile(s.Game.Folder.File("Picture/Dot.bmp"));
    }
    s.Press(NewGamePress, vkReturn);
    int32_t drawn = 0;
    s.Game.At(FieldLit + 10, [&] {
        for (const auto& [edge, shake] :
             {std::pair{INT32_MAX, 1 << 20}, std::pair{INT32_MAX, -(1 << 20)},
              std::pair{INT32_MIN, 1 << 20}, std::pair{INT32_MIN, -(1 << 20)}}) {
            SCOPED_TRACE(testing::Message() << edge << " shaken by " << shake);
            GameParty->X = GameParty->Y = edge;
            GameMap->ScrollX = GameMap->ScrollY = edge;
            GameScreen->ShakeX = GameScreen->ShakeY = shake;
            GamePicture->ItemByNumber(1)->Show("Dot", edge, edge, false, 100, 0, 0, true, 100, 100,
                                               100, 100, peNone, 0);
            FieldScene->Draw();
            FieldScene->EraseScreen(trZoom);
            FieldScene->ShowScreen(trZoom);
            ++drawn;
        }
    });
    // Each zoom takes its frames.
    s.Game.Run(FieldLit + 12 + 8 * TQyrScene::TransitionFrames);
    EXPECT_EQ(drawn, 4);
}

// The modal entry points, run from a script line (a stand-in for the
// commands that later work builds) of an event that starts by itself once.
struct TEntryRun {
    explicit TEntryRun(const std::function<void()>& entry) {
        auto owned = PlainMap(1, 0);
        auto& once = AddEvent(*owned, 1, 1, 1);
        once.Trigger = 3;
        once.Script.Assign(EndedScript({{kMark}}));
        auto& after = AddEvent(*owned, 1, 1, 1, 2);
        after.Condition.Flags = ecSwitchA;
        after.Condition.SwitchA = 1;
        owned->SaveToFile(Scenario.Game.Folder.Path() + MapFileName(1));
        Table.Set(kMark, [entry](TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine&) {
            GameSystem->SetSwitch(1, 1);
            TQyrgEvent::RefreshPages();
            entry();
        });
        Scenario.Press(NewGamePress, vkReturn);
        Scenario.Game.At(FieldLit - 40, [this] { GameScripter->Commands = &Table; });
    }
    TSceneScenario Scenario;
    TQyrCommandTable Table = ScriptCommands();
};

TEST(FieldScene, TheInnFadesOutRecoversThePartyAndFadesBackIn) {
    int32_t hpAfter = -1, maxHP = -1;
    TEntryRun run([&] {
        // The demo's actors have a maximum HP of 1: the party goes in empty.
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
            GamePartyInfo->Member(i)->HP = 0;
        FieldScene->Inn();
        hpAfter = GamePartyInfo->Member(0)->HP;
        maxHP = GamePartyInfo->Member(0)->GetMaxHP();
    });
    run.Scenario.Probe(FieldLit + 120);
    run.Scenario.Game.Run(FieldLit + 120);
    EXPECT_EQ(hpAfter, maxHP);
    EXPECT_GE(maxHP, 1);
    const int64_t dark =
        run.Scenario.FirstFrame([](const auto& f) { return f.Brightness == 0; }, FieldLit);
    ASSERT_GT(dark, 0);
    EXPECT_EQ(run.Scenario.Frames.back().Brightness, 100);
    EXPECT_EQ(run.Scenario.Frames.back().Scene, scField);
}

TEST(FieldScene, ABattleStartPlaysItsSoundAndMusicAndSwitchesToTheBattle) {
    std::string returnMusic;
    TEntryRun run([&] {
        BattleScene->TroopID = DemoWildsTroop;
        BattleScene->BackdropName = "Field";
        FieldScene->StartBattle();
        returnMusic = GameSystem->BattleReturnMusic.FileName;
    });
    run.Scenario.Probe(FieldLit + 120);
    run.Scenario.Game.Run(FieldLit + 120);
    // The map is erased by the time the battle takes over (and shows itself).
    const int64_t battle = run.Scenario.FirstFrame(
        [](const TSceneScenario::TFrame& f) { return f.Scene == scBattle; });
    ASSERT_GE(battle, 1);
    EXPECT_EQ(run.Scenario.Frames[static_cast<size_t>(battle - 1)].Brightness, 0);
    EXPECT_EQ(run.Scenario.Frames.back().Scene, scBattle);
    EXPECT_TRUE(run.Scenario.Played("SonveraPlayMusic", "Battle.mid"));
}

TEST(FieldScene, AnAllDeadPartyEndsInTheGameOverScene) {
    TEntryRun run([] {
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
            GamePartyInfo->Member(i)->HP = 0;
        FieldScene->CheckGameOver();
    });
    run.Scenario.Probe(FieldLit + 60);
    run.Scenario.Game.Run(FieldLit + 60);
    EXPECT_TRUE(run.Scenario.Played("SonveraPlayMusic", "GameOver.mid"));
    EXPECT_EQ(run.Scenario.Frames.back().Scene, scGameOver);
}

TEST(FieldScene, F9InTestPlayOpensTheDebugSceneWithoutAFadeAndOtherScenesFade) {
    TSceneScenario debug;
    debug.Press(NewGamePress, vkReturn);
    debug.Game.At(FieldLit, [] { GameScripter->TestPlay = true; });
    debug.Game.KeyDown(FieldLit + 10, vkF9);
    debug.Probe(FieldLit + 30);
    debug.Game.Run(FieldLit + 30);
    EXPECT_EQ(debug.Frames.back().Scene, scDebug);
    EXPECT_EQ(debug.Frames.back().Brightness, 100);

    // A change of scene during the field's frame fades out over 10 frames.
    TEntryRun menu([] { GameSystem->Scene = scMenu; });
    menu.Scenario.Probe(FieldLit + 30);
    menu.Scenario.Game.Run(FieldLit + 30);
    EXPECT_EQ(menu.Scenario.Frames.back().Scene, scMenu);
    // The menu then fades in.
    EXPECT_EQ(menu.Scenario.Frames.back().Brightness, 100);
    const int64_t first =
        menu.Scenario.FirstFrame([](const auto& f) { return f.Scene == scMenu; }, FieldLit - 40);
    ASSERT_GT(first, 0);
    const int64_t dark =
        menu.Scenario.FirstFrame([](const auto& f) { return f.Brightness == 0; }, FieldLit - 40);
    EXPECT_GE(dark - first, 9);
    EXPECT_LE(dark - first, 11);
}

} // namespace
} // namespace kivo

#include "app/QS_Battle.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameWindows.h"
#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Job.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_Vocabulary.h"
#include "demo/DemoGame.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TPresentedBoard;
using test::TSceneScenario;

// The title window opens at frame 170 of a first start; New Game is pressed
// two frames later and the map is lit by frame 290.
constexpr int64_t NewGamePress = 172;
constexpr int64_t FieldLit = 290;
// A battle written into the scene number at this frame has shown itself
// (41 frames of transition) well before BattleSettled.
constexpr int64_t BattleStart = 300;
constexpr int64_t BattleSettled = 400;

// The wilds' troop as the demo places it: enemy centres (no automatic
// layout) and image sizes.
struct TPlaced {
    int32_t X, Y, Width, Height;
    const char* Graphic;
};
constexpr TPlaced WildsTroop[] = {
    {70, 100, 40, 32, "Slime"}, {120, 70, 48, 32, "Bat"}, {110, 140, 40, 32, "Slime"}};

// The demo game with its battle settings' layout and optional changes.
struct TBattleRun : TSceneScenario {
    explicit TBattleRun(int32_t layout, const std::function<void()>& more = {})
        : TSceneScenario([layout, more] {
              DbBattle->BattleLayout = layout;
              if (more) more();
          }) {
        Press(NewGamePress, vkReturn);
    }
    // Writes the battle's parameters and scene 2, as a caller does.
    void StartBattleAt(int64_t frame, int32_t troop, const std::string& backdrop) {
        Game.At(frame, [troop, backdrop] {
            BattleScene->TroopID = troop;
            BattleScene->BackdropName = backdrop;
            BattleScene->TerrainID = 0;
            BattleScene->Condition = bcNormal;
            BattleScene->Formation = 0;
            BattleScene->FirstStrike = false;
            BattleScene->CanEscape = true;
            BattleScene->ResultTarget.reset();
            GameSystem->Scene = scBattle;
        });
    }
    // The demo's start moved to a map and tile (the map tree edited).
    void MoveStart(int32_t map, int32_t x, int32_t y,
                   const std::function<void(TQyrMapTree&)>& edit = {}) {
        TQyrMapTree tree;
        tree.LoadFromFile(Game.Folder.Path() + MapTreeFileName);
        tree.StartPositions.Positions[0] = {map, x, y};
        if (edit) edit(tree);
        tree.SaveToFile(Game.Folder.Path() + MapTreeFileName);
    }
};

struct TWindowBox {
    bool Visible = false;
    int32_t X = -1, Y = -1, Width = -1, Height = -1;
};
TWindowBox BoxOf(const TQyrWindow& w) {
    return {w.IsVisible(), w.X, w.Y, w.Width, w.Height};
}

struct TSeen {
    int Scene = -1;
    bool Started = false;
    int32_t Enemies = -1;
    std::vector<std::array<int32_t, 3>> EnemyPlaces; // x, y, present
    std::vector<std::array<int32_t, 2>> HeroPlaces;
    TWindowBox Status, PartyCommand, Targets;
    std::vector<int32_t> TargetList;
    int32_t Selected = -2;
};

TSeen Look() {
    TSeen s;
    s.Scene = GameSystem->Scene;
    s.Started = BattleScene->Started;
    s.Enemies = GameMonster->Count();
    for (int32_t i = 0; i < GameMonster->Count(); ++i) {
        const TQyrgMonsterItem& e = *GameMonster->GetItem(i);
        s.EnemyPlaces.push_back({e.X, e.Y, e.Present});
    }
    for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k) {
        const TQyrgPlayerItem& m = *GamePartyInfo->Member(k);
        s.HeroPlaces.push_back({m.X, m.Y});
    }
    s.Status = BoxOf(BattleScene->PartyStatusWindow);
    s.PartyCommand = BoxOf(BattleScene->PartyCommandWindow);
    BattleScene->EnemyTargetWindow.Setup();
    s.Targets = BoxOf(BattleScene->EnemyTargetWindow);
    for (int32_t k = 0; k < BattleScene->EnemyTargetWindow.ItemCount; ++k)
        s.TargetList.push_back(BattleScene->EnemyTargetWindow.Enemies[static_cast<size_t>(k)]);
    s.Selected = BattleScene->EnemyTargetWindow.SelectedEnemy();
    BattleScene->EnemyTargetWindow.Hide();
    return s;
}

class BattleLayoutTest : public ::testing::TestWithParam<int32_t> {};

// A battle against the wilds' troop of three: the enemies stand at their
// troop positions, the heroes at their battle positions one step forward
// (front row), and the windows take the layout's places.
TEST_P(BattleLayoutTest, TroopOfThreeAndThePartyTakeTheirPlaces) {
    const int32_t layout = GetParam();
    TBattleRun run(layout);
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    TSeen seen;
    run.Game.At(BattleSettled, [&seen] { seen = Look(); });
    run.Game.Run(BattleSettled + 2);

    EXPECT_EQ(seen.Scene, scBattle);
    EXPECT_TRUE(seen.Started);
    ASSERT_EQ(seen.Enemies, 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen.EnemyPlaces[i][0], WildsTroop[i].X) << "enemy " << i;
        EXPECT_EQ(seen.EnemyPlaces[i][1], WildsTroop[i].Y) << "enemy " << i;
        EXPECT_EQ(seen.EnemyPlaces[i][2], 1) << "enemy " << i;
    }
    // Ari (250, 90) and Bren (262, 130), 24 pixels forward in the front row.
    ASSERT_EQ(seen.HeroPlaces.size(), 2u);
    EXPECT_EQ(seen.HeroPlaces[0], (std::array<int32_t, 2>{226, 90}));
    EXPECT_EQ(seen.HeroPlaces[1], (std::array<int32_t, 2>{238, 130}));

    EXPECT_TRUE(seen.Status.Visible);
    EXPECT_EQ(seen.Status.X, layout == 0 ? 104 : 76);
    EXPECT_EQ(seen.Status.Y, 160);
    EXPECT_EQ(seen.Status.Width, layout == 0 ? 216 : 244);
    EXPECT_EQ(seen.Status.Height, 80);
    // The target list lies off screen in layouts 1 and 2.
    if (layout == 0) {
        EXPECT_EQ(seen.Targets.X, 0);
        EXPECT_EQ(seen.Targets.Y, 160);
        EXPECT_EQ(seen.Targets.Width, 104);
        EXPECT_EQ(seen.Targets.Height, 80);
    } else {
        EXPECT_EQ(seen.Targets.Y, 256);
        EXPECT_EQ(seen.Targets.Width, 32);
    }
    EXPECT_EQ(seen.TargetList, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(seen.Selected, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BattleLayoutTest, ::testing::Values(0, 1, 2));

// The compact windows: the status window sits lower with the rows' top
// offset of 2 (the battle windows' own value, not the window base's 3).
TEST(BattleWindowsTest, CompactStatusWindowStartsItsRowsAtTwo) {
    TBattleRun run(1, [] { DbBattle->WindowSize = 1; });
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    TWindowBox box;
    int32_t top = -1, step = -1, margin = -1;
    run.Game.At(BattleSettled, [&] {
        const TQyrBattleStatusWindow& w = BattleScene->PartyStatusWindow;
        box = BoxOf(w);
        top = w.RowTop();
        step = w.RowStep();
        margin = w.TopMargin;
    });
    run.Game.Run(BattleSettled + 2);
    EXPECT_EQ(box.X, 76);
    EXPECT_EQ(box.Y, 172);
    EXPECT_EQ(box.Height, 68);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(step, 15);
    EXPECT_EQ(margin, 2);
}

// The status rows of layout 1 hold, per member, the name at 8, the worst
// condition at 84, the HP and SP labels at 140 and 206, HP "%4d" at 152,
// "/%4d" of the maximum at 176 and SP "%3d" at 218, rows 16 apart from 8.
TEST(BattleWindowsTest, StatusRowsOfLayoutOneHoldNamesLabelsAndValues) {
    TBattleRun run(1);
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    std::vector<uint8_t> actual, expected;
    std::string line;
    run.Game.At(BattleSettled, [&] {
        TQyrBattleStatusWindow& w = BattleScene->PartyStatusWindow;
        TQyrWindow reference;
        reference.Setup(w.X, w.Y, w.Width, w.Height, false);
        const auto text = [&reference](int32_t x, int32_t y, const std::string& t, int32_t c) {
            reference.DrawText(x, y, t, c, false);
        };
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i) {
            const TQyrgPlayerItem& m = *GamePartyInfo->Member(i);
            const int32_t y = 8 + 16 * i;
            char hp[16], sp[16], max[16];
            std::snprintf(hp, sizeof hp, "%4d", m.HP);
            std::snprintf(sp, sizeof sp, "%3d", m.SP);
            std::snprintf(max, sizeof max, "/%4d", m.GetMaxHP());
            text(8, y, m.GetName(), 0);
            text(84, y, m.GetConditionName(), m.GetConditionColor());
            text(140, y, DbVocabulary->GetTerm(vtHPShort), 1);
            text(206, y, DbVocabulary->GetTerm(vtSPShort), 1);
            text(152, y, hp, m.HPColor());
            text(218, y, sp, m.SPColor());
            text(176, y, max, 0);
        }
        // Rows are redrawn on every 8th frame: draw once more on such a frame.
        w.FrameCounter = 0;
        w.Draw();
        for (int32_t y = 0; y < w.Height; ++y) {
            const uint8_t* a = w.Contents.ScanLine(y);
            const uint8_t* b = reference.Contents.ScanLine(y);
            actual.insert(actual.end(), a, a + w.Width);
            expected.insert(expected.end(), b, b + w.Width);
        }
        BattleScene->BattleMessageWindow.Setup();
        BattleScene->BattleMessageWindow.SetLine(0, "A slime draws near.");
        line = BattleScene->BattleMessageWindow.Lines[0];
        BattleScene->BattleMessageWindow.Hide();
    });
    run.Game.Run(BattleSettled + 2);
    ASSERT_FALSE(actual.empty());
    EXPECT_TRUE(actual == expected) << "status rows differ from the worked-out rows";
    EXPECT_EQ(line, "A slime draws near.");
}

// What a draw of the system graphic puts on a board: the pixels it sets,
// found as those that come out alike on boards of two colours.
struct TDrawn {
    std::vector<std::array<int32_t, 3>> Pixels; // x, y, colour
};
TDrawn DrawnBy(const std::function<void(TNimbraBoard&)>& draw) {
    TNimbraBoard a(320, 240), b(320, 240);
    a.FillRect(TRect{0, 0, 320, 240}, 0xFF00FF);
    b.FillRect(TRect{0, 0, 320, 240}, 0x00FF00);
    draw(a);
    draw(b);
    TDrawn drawn;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (a.ScanLine(y)[x] == b.ScanLine(y)[x])
                drawn.Pixels.push_back({x, y, a.ScanLine(y)[x]});
    return drawn;
}

// The demo's battle shows, in every layout, each hero's time gauge filling
// once the heroes fight, and in layout 2 the HP and SP gauges with the
// numbers in the battle digits over them, all from its second system
// graphic. The boards are written out to look at.
TEST_P(BattleLayoutTest, TheDemoShowsTimeGaugesAndLayoutTwoItsHPAndSP) {
    const int32_t layout = GetParam();
    constexpr int64_t FightPress = BattleSettled - 20, Looked = BattleSettled + 40;
    TBattleRun run(layout);
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    if (layout != 0) run.Press(FightPress, vkReturn);
    run.Game.KeepBoard = [](int64_t frame) { return frame >= Looked && frame < Looked + 4; };
    struct TGauge {
        int32_t X, Y;
    };
    std::vector<TGauge> timeGauges;
    TDrawn stats, partial, trough;
    run.Game.At(Looked, [&] {
        TQyrSystemGraphic& graphic = *GameSystem->Graphic;
        const TQyrBattleStatusWindow& w = BattleScene->PartyStatusWindow;
        const auto row = [&w](int32_t k) { return w.Y + 8 + 16 * k; };
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i) {
            const TQyrgPlayerItem& m = *GamePartyInfo->Member(i);
            if (layout == 2) {
                const int32_t ox = w.X + 80 * i;
                timeGauges.push_back({ox + 48, row(3)});
                const auto digitsX = [ox](int32_t v) {
                    return ox + (v >= 1000 ? 40 : v >= 100 ? 48 : v >= 10 ? 56 : 64);
                };
                const TDrawn hero = DrawnBy([&](TNimbraBoard& b) {
                    graphic.DrawGauge(b, ox + 48, row(1), 0, m.HP * 25 / m.GetMaxHP());
                    graphic.DrawBattleNumber(b, digitsX(m.HP), row(1), m.HP);
                    graphic.DrawGauge(b, ox + 48, row(2), 1, m.SP * 25 / m.GetMaxSP());
                    graphic.DrawBattleNumber(b, digitsX(m.SP), row(2), m.SP);
                });
                stats.Pixels.insert(stats.Pixels.end(), hero.Pixels.begin(), hero.Pixels.end());
            } else {
                timeGauges.push_back({w.X + (layout == 0 ? 176 : 212), row(i)});
            }
        }
        partial = DrawnBy([&](TNimbraBoard& b) { graphic.DrawGauge(b, 16, 0, 2, 1); });
        trough = DrawnBy([&](TNimbraBoard& b) { graphic.DrawGauge(b, 16, 0, 2, 0); });
    });
    run.Game.Run(Looked + 4);
    ASSERT_FALSE(run.Game.Boards.empty());
    const TPresentedBoard& shown = run.Game.Boards.front();
    TNimbraBoard board(320, 240);
    std::memcpy(board.GetBits(), shown.Pixels->data(), 320 * 240 * sizeof(uint16_t));
    test::WriteBoardPng(board, test::TestOutputDir() + "/BattleGaugesLayout" +
                                   std::to_string(layout) + ".png");

    // A gauge's middle row, 12 below its top: the fill's colour at its
    // first column, the trough's at its last.
    const auto colourAt = [](const TDrawn& d, int32_t x, int32_t y) {
        for (const auto& p : d.Pixels)
            if (p[0] == x && p[1] == y) return p[2];
        return -1;
    };
    const int32_t fill = colourAt(partial, 16, 12), empty = colourAt(trough, 40, 12);
    ASSERT_NE(fill, -1) << "the time gauge's fill draws nothing";
    ASSERT_NE(empty, -1) << "the time gauge's trough draws nothing";
    ASSERT_NE(fill, empty);
    ASSERT_EQ(timeGauges.size(), 2u);
    for (const TGauge& g : timeGauges) {
        const int32_t first = shown.PixelAt(g.X, g.Y + 12),
                      last = shown.PixelAt(g.X + 24, g.Y + 12);
        // Layout 1 shows its time gauges see-through: only their difference counts.
        if (layout != 1) {
            EXPECT_EQ(first, fill) << "a gauge at " << g.X << ", " << g.Y;
            EXPECT_EQ(last, empty) << "a gauge at " << g.X << ", " << g.Y;
        }
        EXPECT_NE(first, last) << "a gauge at " << g.X << ", " << g.Y;
    }
    if (layout == 2) {
        ASSERT_FALSE(stats.Pixels.empty());
        int32_t wrong = 0;
        for (const auto& p : stats.Pixels)
            wrong += shown.PixelAt(p[0], p[1]) != p[2];
        EXPECT_EQ(wrong, 0) << "HP and SP gauges and digits differ in " << wrong << " pixels";
    }
}

// Layout 2 with a member whose curves give no HP and no SP: the maximum HP
// is held at 1, the SP gauge stays empty and nothing divides by 0.
TEST(BattleWindowsTest, LayoutTwoDrawsAMemberWithoutMaximums) {
    TBattleRun run(2, [] {
        TQyrPlayerItem& bren = *DbPlayer->ItemByID(2);
        for (int32_t level = 1; level <= TQyrHeroBaseItem::Levels; ++level) {
            bren.SetParameter(0, level, 0);
            bren.SetParameter(1, level, 0);
        }
    });
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    int32_t maxHP = -1, maxSP = -1;
    bool drawn = false;
    run.Game.At(BattleSettled, [&] {
        const TQyrgPlayerItem& bren = *GamePartyInfo->Member(1);
        maxHP = bren.GetMaxHP();
        maxSP = bren.GetMaxSP();
        BattleScene->PartyStatusWindow.Draw();
        drawn = BattleScene->PartyStatusWindow.IsVisible();
    });
    run.Game.Run(BattleSettled + 2);
    EXPECT_EQ(maxHP, 1);
    EXPECT_EQ(maxSP, 0);
    EXPECT_TRUE(drawn);
}

// A backdrop the game does not have fails as any missing picture does: the
// error names it, and no battle frame is drawn.
TEST(BattleDrawTest, AMissingBackdropFailsWithItsName) {
    TBattleRun run(0);
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Nowhere");
    run.Game.Run(BattleStart + 20);
    bool named = false;
    for (const auto& box : run.Game.Boxes())
        named = named || box.Text.find("Nowhere") != std::string::npos;
    EXPECT_TRUE(named);
}

// The first frames of a battle: the show transition runs from the map to
// the battle, whose picture is the backdrop at (0, 0) under the troop's
// enemies, each centred on its place (the heroes have no battler set here,
// so they draw nothing, and no window is open before the party command).
TEST(BattleDrawTest, FirstFramesShowTheBackdropUnderTheTroop) {
    TBattleRun run(0, [] {
        for (int32_t i = 0; i < DbPlayer->Count(); ++i)
            DbPlayer->GetItem(i)->BattlerSet = 99;
    });
    run.StartBattleAt(BattleStart, DemoWildsTroop, "Field");
    uint32_t expectedCrc = 0;
    std::unique_ptr<TNimbraBoard> expected;
    run.Game.At(BattleStart + 1, [&] {
        expected = std::make_unique<TNimbraBoard>(320, 240);
        expected->Clear();
        TNimbraSheet backdrop;
        backdrop.AutoSize = 1;
        backdrop.Transparent = 1;
        backdrop.LoadFromResourceFile("Field", "Backdrop", TPoint{0, 0}, true);
        expected->Draw(0, 0, backdrop, backdrop.GetBoundsRect());
        // Draw order: ascending by the enemies' keys, so the bat (top) goes
        // first; none overlap, so the order does not change the picture.
        for (const TPlaced& p : WildsTroop) {
            TNimbraSheet image;
            image.AutoSize = 1;
            image.Transparent = 1;
            image.LoadFromResourceFile(p.Graphic, "Monster", TPoint{0, 0}, true);
            ASSERT_EQ(image.Width(), p.Width);
            ASSERT_EQ(image.Height(), p.Height);
            expected->Draw(p.X - p.Width / 2, p.Y - p.Height / 2, image, image.GetBoundsRect());
        }
        expectedCrc = test::BoardCrc(*expected);
    });
    run.Game.Run(BattleStart + 60);
    ASSERT_TRUE(expected);

    const TPresentedBoard* first = nullptr;
    const TPresentedBoard* last = nullptr;
    for (const TPresentedBoard& b : run.Game.Boards) {
        if (b.Frame <= BattleStart) {
            last = &b;
            continue;
        }
        if (b.Crc == expectedCrc) {
            first = &b;
            break;
        }
    }
    if (!first) {
        test::WriteBoardPng(*expected, test::TestOutputDir() + "/BattleFirstFramesExpected.png");
        if (!run.Game.Boards.empty()) {
            TNimbraBoard shown(320, 240);
            std::memcpy(shown.GetBits(), run.Game.Boards.back().Pixels->data(),
                        320 * 240 * sizeof(uint16_t));
            test::WriteBoardPng(shown, test::TestOutputDir() + "/BattleFirstFramesShown.png");
        }
        FAIL() << "no board after the start shows the backdrop and the troop";
    }
    // The transition takes its 41 frames (a frame or two of set-up around it).
    EXPECT_GE(first->Frame - BattleStart, TQyrScene::TransitionFrames - 2);
    EXPECT_LE(first->Frame - BattleStart, TQyrScene::TransitionFrames + 4);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->Crc, expectedCrc);
}

// The hero walks into the wilds' random battle: troop, the terrain's
// backdrop, escape allowed, no result byte, not an event battle.
TEST(BattleCallersTest, AnEncounterStartsTheWildsBattle) {
    TBattleRun run(0);
    run.MoveStart(DemoWildsMap, 5, 7,
                  [](TQyrMapTree& tree) { tree.FindOrAddItem(DemoWildsMap)->EncounterSteps = 1; });
    run.Press(FieldLit + 5, vkRight);
    TSeen seen;
    int32_t troop = -1, terrain = -1;
    std::string backdrop;
    bool escape = false, eventBattle = true, result = true;
    run.Game.At(BattleSettled + 40, [&] {
        seen = Look();
        troop = BattleScene->TroopID;
        terrain = BattleScene->TerrainID;
        backdrop = BattleScene->BackdropName;
        escape = BattleScene->CanEscape;
        eventBattle = BattleScene->EventBattle;
        result = BattleScene->ResultTarget.has_value();
    });
    run.Game.Run(BattleSettled + 42);
    EXPECT_EQ(seen.Scene, scBattle);
    EXPECT_EQ(troop, DemoWildsTroop);
    EXPECT_EQ(terrain, 1);
    EXPECT_EQ(backdrop, "Field");
    EXPECT_TRUE(escape);
    EXPECT_FALSE(eventBattle);
    EXPECT_FALSE(result);
    EXPECT_EQ(seen.Enemies, 3);
}

// The golem's event starts its battle before the cave backdrop; a timer
// that runs in battle and reaches 0 ends it with "aborted": the map comes
// back, the result byte of the event's line holds 3, the battle is counted
// but neither won nor lost, and the event's script goes on.
TEST(BattleCallersTest, TheGolemsBattleLeftByATimerWritesTheResultByte) {
    TBattleRun run(2);
    run.MoveStart(DemoWildsMap, 16, 7);
    run.Press(FieldLit + 5, vkRight);
    run.Press(FieldLit + 15, vkReturn);
    run.Press(FieldLit + 75, vkReturn);
    int64_t battleSeen = -1;
    std::string backdrop;
    bool eventBattle = false, escape = true;
    int32_t troop = -1;
    for (int64_t f = FieldLit + 80; f < FieldLit + 400; ++f)
        run.Game.At(f, [&, f] {
            if (battleSeen >= 0 || GameSystem->Scene != scBattle || !BattleScene->Started) return;
            battleSeen = f;
            backdrop = BattleScene->BackdropName;
            eventBattle = BattleScene->EventBattle;
            escape = BattleScene->CanEscape;
            troop = BattleScene->TroopID;
            GamePartyInfo->SetTimer(0, 0);
            GamePartyInfo->StartTimer(0, true, true);
        });
    int scene = -1;
    uint8_t resultByte = 0;
    int32_t battles = -1, victories = -1, defeats = -1, escapes = -1;
    run.Game.At(FieldLit + 460, [&] {
        scene = GameSystem->Scene;
        if (GameScripter->IsRunning()) resultByte = GameScripter->TopFrame().BranchResult(0);
        battles = GamePartyInfo->BattleCount;
        victories = GamePartyInfo->VictoryCount;
        defeats = GamePartyInfo->DefeatCount;
        escapes = GamePartyInfo->EscapeCount;
    });
    run.Game.Run(FieldLit + 462);
    ASSERT_GE(battleSeen, 0) << "the golem's battle never started";
    EXPECT_EQ(troop, DemoGolemTroop);
    EXPECT_EQ(backdrop, "Cave");
    EXPECT_TRUE(eventBattle);
    EXPECT_FALSE(escape);
    EXPECT_EQ(scene, scField);
    EXPECT_EQ(resultByte, brAborted);
    EXPECT_EQ(battles, 1);
    EXPECT_EQ(victories, 0);
    EXPECT_EQ(defeats, 0);
    EXPECT_EQ(escapes, 0);
}

// In test play, F9 held during a battle opens the debug scene from the
// battle tick; leaving it returns to the running battle.
TEST(BattleDebugTest, F9OpensTheDebugSceneAndCancelReturnsToTheBattle) {
    TSceneScenario run;
    run.Game.Arguments = {"TestPlay", "", "Window"};
    run.Game.At(70, [] {
        BattleScene->TroopID = DemoWildsTroop;
        BattleScene->BackdropName = "Field";
        GameSystem->Scene = scBattle;
    });
    run.Game.KeyDown(150, vkF9);
    run.Game.KeyUp(156, vkF9);
    run.Press(175, vkEscape);
    int during = -1, after = -1;
    bool stillStarted = false;
    int32_t enemies = -1;
    run.Game.At(165, [&] { during = GameSystem->Scene; });
    run.Game.At(195, [&] {
        after = GameSystem->Scene;
        stillStarted = BattleScene->Started;
        enemies = GameMonster->Count();
    });
    run.Game.Run(197);
    EXPECT_EQ(during, scDebug);
    EXPECT_EQ(after, scBattle);
    EXPECT_TRUE(stillStarted);
    EXPECT_EQ(enemies, 3);
}

} // namespace
} // namespace kivo

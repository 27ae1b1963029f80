// The demo game's town talks: New Game, a walk to the elder below the start,
// the decision key, and the elder's words with a face on the presented
// board; a yes to the question turns the switch that the walker's second
// page waits for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SceneScenario.h"
#include "app/GameWindows.h"
#include "game/QGD_Party.h"
#include "game/QGD_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

// The title's New Game press and the first frame of the lit field (the demo's
// title timing).
constexpr int64_t NewGamePress = 172;
constexpr int64_t FieldLit = 290;

const test::TPresentedBoard* BoardAt(const test::TSceneScenario& s, int64_t frame) {
    for (const test::TPresentedBoard& b : s.Game.Boards)
        if (b.Frame >= frame) return &b;
    return nullptr;
}

// The pixels of a rectangle of the presented board that differ between two
// boards.
int32_t Differences(const test::TPresentedBoard& a, const test::TPresentedBoard& b, int x0, int y0,
                    int x1, int y1) {
    int32_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    return n;
}

// A PNG of a presented board, to look at.
void SavePng(const test::TPresentedBoard& shown, const std::string& name) {
    TNimbraBoard board(320, 240);
    std::memcpy(board.GetBits(), shown.Pixels->data(), 320 * 240 * sizeof(uint16_t));
    test::WriteBoardPng(board, test::TestOutputDir() + "/" + name + ".png");
}

TEST(DemoTalk, WalkToTheElderAndTalk) {
    test::TSceneScenario s;
    s.Press(NewGamePress, vkReturn);
    // One step down from the start (10, 9): the elder at (10, 11) stops the
    // hero at (10, 10), facing it.
    s.Game.KeyDown(FieldLit + 10, vkDown);
    s.Game.KeyUp(FieldLit + 40, vkDown);
    const int64_t talk = FieldLit + 60;
    s.Press(talk, vkReturn);
    int32_t heroX = -1, heroY = -1, position = -1;
    bool boxBefore = true, face = false;
    std::vector<std::string> lines;
    s.Game.At(talk - 2, [&] {
        heroX = GameParty->X;
        heroY = GameParty->Y;
        boxBefore = MessageWindow->IsVisible();
    });
    s.Game.At(talk + 80, [&] {
        lines = MessageWindow->Lines;
        face = GameSystem->FaceVisible();
        position = MessageWindow->Position;
    });
    // Down, then the decision on "No": the elder answers in the box.
    s.Press(talk + 90, vkDown);
    s.Press(talk + 96, vkReturn);
    bool switchOff = false;
    std::vector<std::string> answer;
    s.Game.At(talk + 150, [&] {
        switchOff = GameSystem->GetSwitch(3) == 0;
        answer = MessageWindow->Lines;
    });
    s.Game.Run(talk + 160);

    EXPECT_EQ(heroX, 10);
    EXPECT_EQ(heroY, 10);
    EXPECT_FALSE(boxBefore);
    EXPECT_EQ(lines, (std::vector<std::string>{"Welcome to Kivo, traveller.",
                                               "Will you look for my lost cat?", "  Yes", "  No"}));
    EXPECT_TRUE(face);
    // The hero stands low on the screen: the box keeps to the top.
    EXPECT_EQ(position, 0);

    // The box opens over the map, and the text arrives in its first row
    // (right of the face) while the box is open.
    const test::TPresentedBoard* before = BoardAt(s, talk - 2);
    const test::TPresentedBoard* opened = BoardAt(s, talk + 10);
    const test::TPresentedBoard* typed = BoardAt(s, talk + 80);
    ASSERT_TRUE(before && opened && typed);
    SavePng(*typed, "demo_talk_elder");
    EXPECT_GT(Differences(*before, *typed, 0, 0, 320, 80), 320 * 40);
    EXPECT_GT(Differences(*opened, *typed, 80 + 6 * 12, 8, 80 + 6 * 27, 24), 40);
    // The face's cell beside the text.
    EXPECT_GT(Differences(*before, *typed, 16, 16, 64, 64), 48 * 8);

    EXPECT_TRUE(switchOff);
    EXPECT_EQ(answer, (std::vector<std::string>{"Oh... perhaps another day."}));
}

} // namespace
} // namespace kivo

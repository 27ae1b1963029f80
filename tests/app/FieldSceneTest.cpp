#include "app/QS_Field.h"

#include <algorithm>
#include <cstdio>
#include "data/QD_Map.h"
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// The title window opens at frame 170 of a first start; New Game is pressed
// two frames later.
constexpr int64_t NewGamePress = 172;

// A presented board as a board (for its CRC and its PNG).
std::unique_ptr<TNimbraBoard> BoardOf(const test::TPresentedBoard& b) {
    auto board = std::make_unique<TNimbraBoard>(320, 240);
    std::memcpy(board->GetBits(), b.Pixels->data(), 320 * 240 * sizeof(uint16_t));
    return board;
}

TEST(FieldScene, DumpAfterNewGame) {
    TSceneScenario s;
    s.Press(NewGamePress, vkReturn);
    s.Probe(400);
    s.Game.At(390, [] {
        std::printf("map %d party %d,%d mapid %d scroll %d %d\n", CurrentMap ? CurrentMap->ID : -1,
                    GameParty->X, GameParty->Y, GameParty->MapID, GameMap->ScrollX, GameMap->ScrollY);
        std::printf("chipset %p graphic %p lower %d count %d onscreen %d\n", (void*)GameMap->ChipSet, (void*)CurrentMap->ChipSetGraphic(), GameMap->GetLowerChip(3,3), GameMap->GetCharacterCount(), GameParty->IsOnScreen());
    });
    s.Game.Run(400);
    for (auto& b : s.Game.Boxes()) std::printf("box %s\n", b.Text.c_str());
    std::printf("scene %d bright %d boards %zu\n", s.Frames[399].Scene, s.Frames[399].Brightness, s.Game.Boards.size());
    test::WriteBoardPng(*BoardOf(s.Game.Boards[s.Game.Boards.size() - 3]), test::TestOutputDir() + "/field_newgame.png");
}

} // namespace
} // namespace kivo

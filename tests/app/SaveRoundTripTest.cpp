// A save written by one run of the player loads in another with the same
// state: the demo's shrine is played into its cutscene (pictures moving,
// snow, the screen tinted, the spirit mid-step on its route, the cutscene's
// interpreter waiting in the middle of its script, the hourglass's parallel
// interpreter waiting, a timer running), saved through the slot files, and
// loaded by a second run from its title through the load scene. Every saved
// record of the loaded state equals the one written, and the frames of play
// that follow give the same state in both runs.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "data/FileSignature.h"
#include "data/QD_MapTree.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "platform/KeyState.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// Run 1: New Game as the title opens; run 2 (test play, no logo): Continue
// as the title opens, then the newest slot.
constexpr int64_t NewGamePress = 172;
constexpr int64_t TitleOpen = 62;
constexpr int64_t ListReady = TitleOpen + 30;
// Frames of play compared after the save and after the load.
constexpr int32_t FramesAfter = 90;

// The saved records of the state in play, by code, without the header
// (which holds the time of the save).
using TRecords = std::map<int32_t, std::vector<uint8_t>>;

TRecords Records() {
    TMemoryStream image;
    GameSaveData->SaveToStream(image);
    image.SetPosition(0);
    ReadSignature(image, SaveDataSignature);
    TRecords records;
    while (image.Remaining() > 0) {
        const int32_t code = ReadBerInt(image);
        const int32_t size = ReadBerInt(image);
        std::vector<uint8_t> payload(static_cast<size_t>(size));
        image.ReadBuffer(payload.data(), size);
        if (code != 100) records[code] = std::move(payload);
    }
    return records;
}

// The parts of the state that the checks name.
struct TState {
    int32_t Position = -1;
    int32_t Wait = 0;
    int32_t HourglassPosition = -1;
    int32_t HourglassWait = 0;
    std::string Moon, Crystal;
    double MoonY = 0, MoonZoom = 0;
    int32_t MoonFrames = 0;
    int32_t Weather = 0;
    double TintRed = 0;
    int32_t SpiritX = 0, SpiritY = 0, SpiritRemaining = 0, SpiritRouteIndex = 0;
    int32_t Timer2 = 0;
    uint8_t Timer2Running = 0;
    int32_t MapID = 0;
};

TState StateInPlay() {
    TState s;
    if (GameScripter->IsRunning()) {
        s.Position = GameScripter->TopFrame().Position;
        s.Wait = GameScripter->WaitFrames;
    }
    s.Moon = GamePicture->ItemByNumber(1)->Name;
    s.Crystal = GamePicture->ItemByNumber(2)->Name;
    s.MoonY = GamePicture->ItemByNumber(1)->Y;
    s.MoonZoom = GamePicture->ItemByNumber(1)->Zoom;
    s.MoonFrames = GamePicture->ItemByNumber(1)->Frames;
    s.Weather = GameScreen->WeatherKind;
    s.TintRed = GameScreen->TintCurrent[0];
    if (auto* spirit = static_cast<TQyrgEventItem*>(GameMap->Events.FindItem(2))) {
        s.SpiritX = spirit->X;
        s.SpiritY = spirit->Y;
        s.SpiritRemaining = spirit->Remaining;
        s.SpiritRouteIndex = spirit->ForcedIndex;
    }
    if (auto* hourglass = static_cast<TQyrgEventItem*>(GameMap->Events.FindItem(4)))
        if (hourglass->Interpreter && hourglass->Interpreter->IsRunning()) {
            s.HourglassPosition = hourglass->Interpreter->TopFrame().Position;
            s.HourglassWait = hourglass->Interpreter->WaitFrames;
        }
    s.Timer2 = GamePartyInfo->Timer2Frames;
    s.Timer2Running = GamePartyInfo->Timer2Running;
    s.MapID = GameParty->MapID;
    return s;
}

// The distinct states of the frames after a point: a frame that changed
// nothing (a modal fade) adds none.
void Append(std::vector<TRecords>& states, TRecords records) {
    if (states.empty() || states.back() != records) states.push_back(std::move(records));
}

// The codes whose records differ.
std::vector<int32_t> Differing(const TRecords& a, const TRecords& b) {
    std::vector<int32_t> codes;
    for (const auto& [code, bytes] : a) {
        auto other = b.find(code);
        if (other == b.end() || other->second != bytes) codes.push_back(code);
    }
    for (const auto& [code, bytes] : b)
        if (!a.count(code)) codes.push_back(code);
    return codes;
}

TEST(SaveRoundTrip, ASaveOfTheCutsceneLoadsInAnotherRunWithTheSameState) {
    // ---- run 1: play into the cutscene and save in the middle of the moon's move ----
    TSceneScenario first;
    {
        TQyrMapTree tree;
        tree.LoadFromFile(first.Game.Folder.Path() + MapTreeFileName);
        tree.StartPositions.Positions[0] = {DemoShrineMap, 10, 17};
        tree.SaveToFile(first.Game.Folder.Path() + MapTreeFileName);
    }
    first.Press(NewGamePress, vkReturn);
    constexpr int64_t Frames1 = 700;
    int32_t moving = 0;
    bool saved = false;
    TState atSave;
    std::vector<TRecords> after1;
    for (int64_t f = 0; f < Frames1; ++f)
        first.Game.At(f, [&] {
            if (!GameSystem || !GameScripter || !GameMap) return;
            if (saved) {
                if (static_cast<int32_t>(after1.size()) <= FramesAfter) Append(after1, Records());
                return;
            }
            if (GameParty->MapID != DemoShrineMap || !GameScripter->IsRunning() ||
                GameScripter->TopFrame().Position != 7)
                return;
            // The moon's move (line 6) has run for a few frames.
            if (++moving < 12) return;
            GameSaveData->SaveSlot(1);
            saved = true;
            atSave = StateInPlay();
            Append(after1, Records());
        });
    first.Game.Run(Frames1);
    ASSERT_TRUE(saved) << "the cutscene never reached the moon's move";
    ASSERT_GT(after1.size(), static_cast<size_t>(FramesAfter));

    // What was saved is the state of interest.
    EXPECT_EQ(atSave.MapID, DemoShrineMap);
    EXPECT_EQ(atSave.Position, 7);
    EXPECT_GT(atSave.Wait, 0);
    EXPECT_EQ(atSave.Moon, "Moon");
    EXPECT_EQ(atSave.Crystal, "Crystal");
    EXPECT_GT(atSave.MoonFrames, 0);
    EXPECT_GT(atSave.MoonY, 64.0);
    EXPECT_LT(atSave.MoonY, 100.0);
    EXPECT_EQ(atSave.Weather, wkSnow);
    EXPECT_EQ(atSave.TintRed, 60.0);
    EXPECT_GT(atSave.SpiritRemaining, 0) << "the spirit should be mid-step";
    EXPECT_GT(atSave.HourglassPosition, 0);
    EXPECT_GT(atSave.HourglassWait, 0);
    EXPECT_EQ(atSave.Timer2Running, 1);
    EXPECT_GT(atSave.Timer2, 0);

    // ---- run 2: a new start of the player loads the slot from its title ----
    TSceneScenario second;
    second.Game.Arguments = {"TestPlay", "", "Window"};
    test::WriteFileBytes(second.Game.Folder.Path() + "Save01.qsd",
                         test::ReadFileBytes(first.Game.Folder.Path() + "Save01.qsd"));
    second.Press(TitleOpen, vkDown);
    second.Press(TitleOpen + 8, vkReturn);
    second.Press(ListReady + 10, vkReturn);
    constexpr int64_t Frames2 = 500;
    bool loaded = false;
    TState atLoad;
    std::vector<TRecords> after2;
    for (int64_t f = 0; f < Frames2; ++f)
        second.Game.At(f, [&] {
            if (!GameSystem || GameSystem->Scene != scField || !GameParty ||
                GameParty->MapID != DemoShrineMap)
                return;
            if (!loaded) {
                loaded = true;
                atLoad = StateInPlay();
            }
            if (static_cast<int32_t>(after2.size()) <= FramesAfter) Append(after2, Records());
        });
    second.Game.Run(Frames2);
    ASSERT_TRUE(loaded) << "the second run never showed the loaded map";
    ASSERT_GT(after2.size(), static_cast<size_t>(FramesAfter));

    // The loaded state: each named piece, then every record.
    EXPECT_EQ(atLoad.Position, atSave.Position);
    EXPECT_EQ(atLoad.Wait, atSave.Wait);
    EXPECT_EQ(atLoad.HourglassPosition, atSave.HourglassPosition);
    EXPECT_EQ(atLoad.HourglassWait, atSave.HourglassWait);
    EXPECT_EQ(atLoad.Moon, atSave.Moon);
    EXPECT_EQ(atLoad.Crystal, atSave.Crystal);
    EXPECT_EQ(atLoad.MoonY, atSave.MoonY);
    EXPECT_EQ(atLoad.MoonZoom, atSave.MoonZoom);
    EXPECT_EQ(atLoad.MoonFrames, atSave.MoonFrames);
    EXPECT_EQ(atLoad.Weather, atSave.Weather);
    EXPECT_EQ(atLoad.TintRed, atSave.TintRed);
    EXPECT_EQ(atLoad.SpiritX, atSave.SpiritX);
    EXPECT_EQ(atLoad.SpiritY, atSave.SpiritY);
    EXPECT_EQ(atLoad.SpiritRemaining, atSave.SpiritRemaining);
    EXPECT_EQ(atLoad.SpiritRouteIndex, atSave.SpiritRouteIndex);
    EXPECT_EQ(atLoad.Timer2, atSave.Timer2);
    EXPECT_EQ(atLoad.Timer2Running, atSave.Timer2Running);
    EXPECT_EQ(Differing(after1.front(), after2.front()), std::vector<int32_t>{})
        << "records of the loaded state that differ from the saved one";

    // The frames that follow: the same states in the same order.
    for (int32_t k = 1; k <= FramesAfter; ++k) {
        const std::vector<int32_t> codes =
            Differing(after1[static_cast<size_t>(k)], after2[static_cast<size_t>(k)]);
        if (!codes.empty()) {
            ADD_FAILURE() << "frame " << k << " after the load: records "
                          << ::testing::PrintToString(codes) << " differ";
            break;
        }
    }
}

} // namespace
} // namespace kivo

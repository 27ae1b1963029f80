// A whole save of a game in play, cut at every byte: each cut file fails to
// load (or loads what it holds whole), and the state that the load leaves
// answers every getter safely, its counts within their blocks and its map
// events filed at the tiles they stand on. The next load of the whole file
// then gives the state saved, as a new game gives a new one.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_MapTree.h"
#include "data/QD_System.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "platform/Events.h"
#include "support/WholeState.h"

namespace kivo {
namespace {

using test::TSceneScenario;

constexpr int64_t NewGamePress = 172;

// The saved records of the state in play, by code, without the header
// (which holds the time of the save).
std::map<int32_t, std::vector<uint8_t>> Records() {
    TMemoryStream image;
    GameSaveData->SaveToStream(image);
    image.SetPosition(0);
    ReadSignature(image, SaveDataSignature);
    std::map<int32_t, std::vector<uint8_t>> records;
    while (image.Remaining() > 0) {
        const int32_t code = ReadBerInt(image);
        std::vector<uint8_t> payload(static_cast<size_t>(ReadBerInt(image)));
        if (!payload.empty())
            image.ReadBuffer(payload.data(), static_cast<int64_t>(payload.size()));
        if (code != 100) records[code] = std::move(payload);
    }
    return records;
}

// A load as the save scene makes it: the state reset, then the file read.
bool Loads(const std::vector<uint8_t>& file, size_t size) {
    GameSaveData->HeaderOnly = 0;
    GameSaveData->ResetAll();
    TMemoryStream stream(
        std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(size)));
    try {
        GameSaveData->LoadFromStream(stream);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TEST(SaveCut, ASaveCutAtAnyByteLeavesAStateEveryReaderReadsSafely) {
    // The demo's shrine in its cutscene: pictures, snow and tint, the spirit
    // mid-step on its route, the cutscene's and the hourglass's interpreters
    // waiting, switches, variables, the party, its actors and a timer.
    // The four menu sounds are silent: preloading them at each of the
    // thousands of resets would only cost time.
    TSceneScenario game([] {
        for (int32_t n = 0; n < 4; ++n)
            DbSystem->Sounds[static_cast<size_t>(n)].FileName = "(OFF)";
    });
    {
        TQyrMapTree tree;
        tree.LoadFromFile(game.Game.Folder.Path() + MapTreeFileName);
        tree.StartPositions.Positions[0] = {DemoShrineMap, 10, 17};
        tree.SaveToFile(game.Game.Folder.Path() + MapTreeFileName);
    }
    game.Press(NewGamePress, vkReturn);
    bool cut = false;
    size_t fileSize = 0, loaded = 0;
    std::vector<std::string> faults;
    bool sameAfter = false;
    for (int64_t f = NewGamePress; f < 700; ++f)
        game.Game.At(f, [&] {
            if (cut || !GameScripter || GameParty->MapID != DemoShrineMap ||
                !GameScripter->IsRunning() || GameScripter->TopFrame().Position != 7)
                return;
            cut = true;
            // Switches and variables as a game further on holds them.
            for (int32_t n = 1; n <= 40; ++n) {
                GameSystem->SetSwitch(n, static_cast<uint8_t>(n % 3 == 0));
                GameSystem->SetVariable(n, n * 1000 - 7);
            }
            const auto saved = Records();
            TMemoryStream image;
            GameSaveData->SaveToStream(image);
            const std::vector<uint8_t> file = image.Bytes();
            fileSize = file.size();
            for (size_t size = 0; size < file.size(); ++size) {
                if (Loads(file, size)) ++loaded;
                // Every fourth state is also written as a save.
                const test::TWholeState state = test::ReadWholeState(size % 4 == 0);
                for (const std::string& fault : state.Faults)
                    if (faults.size() < 20)
                        faults.push_back(fault + " (cut at " + std::to_string(size) + ")");
            }
            sameAfter = Loads(file, file.size()) && Records() == saved;
            // The run has served.
            TPlatformEvent close;
            close.Kind = TEventKind::CloseRequest;
            game.Game.Post(0, close);
        });
    game.Game.Run(700);
    ASSERT_TRUE(cut) << "the cutscene never reached the moon's move";
    EXPECT_GT(fileSize, 1000u);
    // What loads is the signature alone and each cut after a whole record
    // but the last.
    EXPECT_EQ(loaded, 15u);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_TRUE(sameAfter) << "the whole file, loaded after the cut ones, gives another state";
}

} // namespace
} // namespace kivo

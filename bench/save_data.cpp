// Writing and reading a save image in memory, and a whole slot file with its
// atomic replace: a small game state (5,000 switches and variables, the
// party on a map without events) and a large one (50,000 switches and
// variables, all 120 pictures shown, 5,000 events on the party's map),
// beside the durable write of the large state's bytes alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_Picture.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/DateTime.h"
#include "support/EnvironmentScope.h"
#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// A game in play on map 1 of a scratch game folder.
struct TSavedGame {
    // switches switches and as many variables; events events on the map,
    // pictures of the 120 shown.
    TSavedGame(int32_t switches, int32_t events, int32_t pictures) {
        GameFolder = Folder.Path();
        SetFixedDateTime(46000.0);
        test::WritePartyMap(MapFile, Folder.Path(), events);
        CurrentMap = &InPlay;
        GameParty->MapID = 1;
        GameMap->Setup(true);
        for (int32_t n = 1; n <= switches; ++n) {
            GameSystem->SetSwitch(n, static_cast<uint8_t>(n % 3 == 0));
            GameSystem->SetVariable(n, n * 37 - 9000);
        }
        for (int32_t n = 1; n <= pictures; ++n)
            GamePicture->ItemByNumber(n)->Show("Picture" + std::to_string(n), n * 2.0, n * 1.5,
                                               n % 2 == 0, 100.0 + n, n % 50, n % 30, true, 100.0,
                                               90.0, 80.0, 100.0, n % 3, n % 10);
    }
    ~TSavedGame() {
        Data.reset();
        CurrentMap = nullptr;
        GameFolder.clear();
        SetFixedDateTime(std::nullopt);
    }
    TMemoryStream Image() const {
        TMemoryStream image;
        Data->SaveToStream(image);
        return image;
    }

    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data = std::make_unique<TQyrgSaveData>();
    TQyrMap MapFile{1};
    TQyrMap InPlay{0};
};

std::unique_ptr<TSavedGame> SmallGame() {
    return std::make_unique<TSavedGame>(5000, 0, 0);
}
std::unique_ptr<TSavedGame> LargeGame() {
    return std::make_unique<TSavedGame>(50000, 5000, 120);
}

void SaveImage(benchmark::State& state, const TSavedGame& game) {
    int64_t size = 0;
    for (auto _ : state) {
        TMemoryStream image;
        game.Data->SaveToStream(image);
        size = image.Size();
        benchmark::DoNotOptimize(image.Memory());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(state.iterations() * size);
}

void LoadImage(benchmark::State& state, const TSavedGame& game) {
    TMemoryStream image = game.Image();
    for (auto _ : state) {
        image.SetPosition(0);
        game.Data->LoadFromStream(image);
    }
    state.SetBytesProcessed(state.iterations() * image.Size());
}

void SaveSlotFile(benchmark::State& state, const TSavedGame& game) {
    for (auto _ : state)
        game.Data->SaveSlot(1);
}

void BM_SaveImage(benchmark::State& state) {
    SaveImage(state, *SmallGame());
}
BENCHMARK(BM_SaveImage);

void BM_LoadImage(benchmark::State& state) {
    LoadImage(state, *SmallGame());
}
BENCHMARK(BM_LoadImage);

void BM_SaveSlotFile(benchmark::State& state) {
    SaveSlotFile(state, *SmallGame());
}
BENCHMARK(BM_SaveSlotFile)->UseRealTime();

void BM_HeaderScanOfFifteenSlots(benchmark::State& state) {
    const auto game = SmallGame();
    for (int32_t slot = 1; slot <= 15; ++slot)
        game->Data->SaveSlot(slot);
    for (auto _ : state)
        for (int32_t slot = 1; slot <= 15; ++slot)
            benchmark::DoNotOptimize(game->Data->LoadSlotHeader(slot));
}
BENCHMARK(BM_HeaderScanOfFifteenSlots);

// The same for a read-only game whose saves are in the last of the places
// its saves may go (the data folder), in a home folder of its own: every
// slot looks through each place before it.
void BM_HeaderScanOfFifteenSlotsReadOnly(benchmark::State& state) {
    const auto game = SmallGame();
    const std::string home = game->Folder.MakeFolder("home") + "/";
    test::TEnvironmentScope environment;
    environment.UnsetUserFolders();
    environment.Set("HOME", home);
    environment.Set("XDG_DOCUMENTS_DIR", home);
    environment.Set("XDG_DESKTOP_DIR", home);
    game->Folder.Write("home/Quest", "a file in the way");
    game->Data->ExeReadOnly = true;
    game->Data->FolderName = "Quest";
    for (int32_t slot = 1; slot <= 15; ++slot)
        game->Data->SaveSlot(slot);
    if (game->Data->SaveFolder() != home + ".local/share/Quest/")
        throw std::runtime_error("the saves are not in the data folder");
    for (auto _ : state)
        for (int32_t slot = 1; slot <= 15; ++slot)
            benchmark::DoNotOptimize(game->Data->LoadSlotHeader(slot));
}
BENCHMARK(BM_HeaderScanOfFifteenSlotsReadOnly);

void BM_SaveImageLarge(benchmark::State& state) {
    SaveImage(state, *LargeGame());
}
BENCHMARK(BM_SaveImageLarge);

void BM_LoadImageLarge(benchmark::State& state) {
    LoadImage(state, *LargeGame());
}
BENCHMARK(BM_LoadImageLarge);

void BM_SaveSlotFileLarge(benchmark::State& state) {
    SaveSlotFile(state, *LargeGame());
}
BENCHMARK(BM_SaveSlotFileLarge)->UseRealTime();

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// The floor under a slot save: the large state's bytes written to a new
// file, flushed, renamed over the slot and the rename flushed with the
// folder, with nothing else done.
void BM_DurableWriteLarge(benchmark::State& state) {
    const auto game = LargeGame();
    TMemoryStream image = game->Image();
    const std::string folder = game->Folder.Path();
    const std::string temp = folder + "Save01.qsd.new";
    const std::string slot = folder + "Save01.qsd";
    for (auto _ : state) {
        const int file = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Check(file >= 0, "open");
        Check(write(file, image.Memory(), static_cast<size_t>(image.Size())) == image.Size(),
              "write");
        Check(fsync(file) == 0, "fsync");
        Check(close(file) == 0, "close");
        Check(std::rename(temp.c_str(), slot.c_str()) == 0, "rename");
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(dir >= 0, "open folder");
        Check(fsync(dir) == 0, "fsync folder");
        close(dir);
    }
    state.counters["bytes"] = static_cast<double>(image.Size());
}
BENCHMARK(BM_DurableWriteLarge)->UseRealTime();

} // namespace
} // namespace kivo

BENCHMARK_MAIN();

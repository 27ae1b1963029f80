// The interpreter's frame: an endless loop that spends the whole budget of
// 10000 lines, and a parallel script that runs once through 100 lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "data/DataBaseObj.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// The destructor frees the save data before the path is cleared, while Database and Folder are
// still there; members alone would go in the reverse of their declared order, after the
// destructor's body.
struct TGame {
    TGame() { GameFolder = Folder.Path(); }
    ~TGame() {
        Data.reset();
        GameFolder.clear();
    }
    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data = std::make_unique<TQyrgSaveData>();
};

void BM_ForegroundFullBudget(benchmark::State& state) {
    TGame game;
    // Eight labels at indent 1 form the loop's body. No line breaks out of the loop, so the final
    // ecEnd is not reached and UpdateField stops on its line budget.
    std::vector<TScriptLine> lines = {{ecLoop, {0}}};
    for (int32_t i = 0; i < 8; ++i)
        lines.push_back({ecLabel, {i}, {}, 1});
    lines.push_back({ecEndLoop, {0}});
    lines.push_back({ecEnd, {0}});
    GameScripter->Start(0, ScriptLines(lines));
    for (auto _ : state)
        GameScripter->UpdateField();
    // Counts script lines, not calls, so the report gives lines per second.
    state.SetItemsProcessed(state.iterations() * TQyrgBaseScripter::LineBudget);
}
BENCHMARK(BM_ForegroundFullBudget);

void BM_ParallelOnePass(benchmark::State& state) {
    TGame game;
    std::vector<TScriptLine> lines;
    // 99 labels and the closing ecEnd make the 100 lines counted as items below.
    for (int32_t i = 0; i < 99; ++i)
        lines.push_back({ecLabel, {i}});
    lines.push_back({ecEnd, {0}});
    TQyrgRegularScripter parallel;
    parallel.Start(0, ScriptLines(lines));
    for (auto _ : state)
        parallel.Update();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ParallelOnePass);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();

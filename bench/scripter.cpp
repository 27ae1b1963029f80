// The interpreter's frame: an endless loop that spends the whole budget of
// 10000 lines, and a parallel script that runs once through 100 lines.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

void AddLine(TQyrEventScriptList& script, int32_t code, int32_t indent, int32_t param) {
    auto line = std::make_unique<TQyrEventScriptLine>();
    line->Code = code;
    line->Indent = indent;
    line->SetParamCount(1);
    line->SetParam(0, param);
    script.Add(std::move(line));
}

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
    TQyrEventScriptList script;
    AddLine(script, ecLoop, 0, 0);
    for (int32_t i = 0; i < 8; ++i)
        AddLine(script, ecLabel, 1, i);
    AddLine(script, ecEndLoop, 0, 0);
    AddLine(script, ecEnd, 0, 0);
    GameScripter->Start(0, script);
    for (auto _ : state)
        GameScripter->UpdateField();
    state.SetItemsProcessed(state.iterations() * TQyrgBaseScripter::LineBudget);
}
BENCHMARK(BM_ForegroundFullBudget);

void BM_ParallelOnePass(benchmark::State& state) {
    TGame game;
    TQyrEventScriptList script;
    for (int32_t i = 0; i < 99; ++i)
        AddLine(script, ecLabel, 0, i);
    AddLine(script, ecEnd, 0, 0);
    TQyrgRegularScripter parallel;
    parallel.Start(0, script);
    for (auto _ : state)
        parallel.Update();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ParallelOnePass);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();

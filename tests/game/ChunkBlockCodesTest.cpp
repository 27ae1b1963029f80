// The chunk codes of the game-state record's blocks and sub-records (the
// switch and variable arrays, the music records and the music, sound and
// transition overrides, coded by range), checked against a table written
// here: each payload is laid out byte by byte by the test, read into the
// record, checked field by field and compared with what the record writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Music.h"
#include "game/QGD_System.h"
#include "support/ChunkTable.h"

namespace kivo {
namespace {

using test::BlockRow;
using test::CountedRows;
using test::IntRow;
using test::JoinRows;
using test::RecordRow;
using test::StrRow;
using test::TChunkBytes;
using test::TChunkRow;

// The music override of system music n (1..8): codes 71..74 and 79..82.
int32_t MusicOverrideCode(int32_t n) {
    return n <= 4 ? 70 + n : 74 + n;
}

std::vector<TChunkRow<TQyrgSystem>> GameSystemBlockRows() {
    using T = TQyrgSystem;
    std::vector<TChunkRow<T>> rows = JoinRows<T>({
        CountedRows<T>(
            31, 32, {1, 0, 1, 1}, 1, [](const T& o) { return o.SwitchCount; },
            [](const T& o, int32_t n) { return o.GetSwitch(n); }),
        CountedRows<T>(
            33, 34, {5, -7, 70000}, 4, [](const T& o) { return o.VariableCount; },
            [](const T& o, int32_t n) { return o.GetVariable(n); }),
    });
    const std::vector<std::pair<int32_t, TQyrMusic T::*>> musics = {{75, &T::CurrentMusic},
                                                                    {76, &T::VehicleMapMusic},
                                                                    {77, &T::BattleReturnMusic},
                                                                    {78, &T::MemorizedMusic}};
    for (const auto& [code, field] : musics)
        rows.push_back(RecordRow<T, TQyrMusic>(
            code,
            {StrRow<TQyrMusic>(1, test::Label("m", code), &TQyrMusic::FileName),
             IntRow<TQyrMusic>(4, code, &TQyrMusic::Tempo)},
            [field](const T& o) -> const TQyrMusic& { return o.*field; }));
    for (int32_t n = 1; n <= 8; ++n)
        rows.push_back(RecordRow<T, TQyrMusic>(
            MusicOverrideCode(n),
            {StrRow<TQyrMusic>(1, test::Label("o", n), &TQyrMusic::FileName),
             IntRow<TQyrMusic>(2, 100 * n, &TQyrMusic::FadeIn)},
            [n](const T& o) -> const TQyrMusic& {
                return o.MusicOverrides[static_cast<size_t>(n - 1)];
            }));
    for (int32_t n = 1; n <= 12; ++n)
        rows.push_back(RecordRow<T, TQyrSound>(
            90 + n,
            {StrRow<TQyrSound>(1, test::Label("e", n), &TQyrSound::FileName),
             IntRow<TQyrSound>(3, 10 + n, &TQyrSound::Volume)},
            [n](const T& o) -> const TQyrSound& {
                return o.SoundOverrides[static_cast<size_t>(n - 1)];
            }));
    for (int32_t n = 1; n <= 6; ++n)
        rows.push_back(BlockRow<T>(110 + n, {static_cast<uint8_t>(n + 1)}, [n](const T& o) {
            return TChunkBytes{o.TransitionOverrides[static_cast<size_t>(n - 1)]};
        }));
    return rows;
}

TEST(ChunkBlockCodes, gSystem) {
    TQyrDataBase database; // the game state falls back on the database's system record
    std::string text;
    for (const std::string& line : test::ChunkTableMismatches(GameSystemBlockRows()))
        text += "\n  " + line;
    EXPECT_TRUE(text.empty()) << text;
}

// Two overrides whose codes are exchanged are found.
TEST(ChunkBlockCodes, gSystemSwappedOverridesAreFound) {
    TQyrDataBase database;
    std::vector<TChunkRow<TQyrgSystem>> rows = GameSystemBlockRows();
    for (TChunkRow<TQyrgSystem>& row : rows)
        if (row.Code == MusicOverrideCode(4))
            row.Code = MusicOverrideCode(5);
        else if (row.Code == MusicOverrideCode(5))
            row.Code = MusicOverrideCode(4);
    EXPECT_FALSE(test::ChunkTableMismatches(rows).empty());
}

} // namespace
} // namespace kivo

// Writes the seed corpora of the two fuzz targets that run game logic,
// tests/fuzz/corpus/script and tests/fuzz/corpus/battle, from the demo game
// and a few scripts and troops of numbers at the edges of their ranges:
//     make_fuzz_seeds tests/fuzz/corpus
// The same program writes the same files.
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Event.h"
#include "data/QD_EventScript.h"
#include "data/QD_Map.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_Scripter.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace kivo {
namespace {


std::vector<uint8_t> BytesOf(TMemoryStream& stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), stream.Size());
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw Exception("Cannot write " + path);
    std::fclose(file);
}

// Writes the script unless one of the same bytes was written before.
void WriteScript(const std::string& path, const TQyrEventScriptList& script) {
    static std::set<std::string> written;
    TMemoryStream stream;
    script.Encode(stream);
    const std::vector<uint8_t> bytes = BytesOf(stream);
    if (written.insert(std::string(bytes.begin(), bytes.end())).second) WriteFile(path, bytes);
}

// The top-level chunks of those codes in a database file, in file order.
std::vector<uint8_t> DatabaseChunks(const std::string& path, const std::vector<int32_t>& codes) {
    TFileStream file(path, TFileMode::fmOpenRead);
    ReadSignature(file, DataBaseSignature);
    std::vector<uint8_t> out;
    while (file.Position() < file.Size()) {
        const int64_t start = file.Position();
        const int32_t code = ReadBerInt(file);
        const int32_t length = ReadBerInt(file);
        const int64_t end = file.Position() + length;
        bool wanted = false;
        for (int32_t c : codes) wanted = wanted || c == code;
        if (wanted) {
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(end - start));
            file.SetPosition(start);
            file.ReadBuffer(out.data() + at, end - start);
        }
        file.SetPosition(end);
    }
    return out;
}

void ScriptSeeds(const std::string& game, const std::string& out) {
    // Every page of the demo's maps and its common events.
    TQyrDataBase database;
    database.LoadFromFile(game + DataBaseFileName);
    for (int32_t i = 0; i < DbCommonEvent->Count(); ++i) {
        const TQyrCommonEventItem& item = *DbCommonEvent->GetItem(i);
        WriteScript(out + "common_" + std::to_string(item.ID), item.Script);
    }
    for (int32_t id = 1; id <= DemoCaveMap; ++id) {
        TQyrMap map(id);
        map.LoadFromFile(game + MapFileName(id));
        for (int32_t e = 0; e < map.Events.Count(); ++e) {
            const TQyrEventItem& event = *map.Events.GetItem(e);
            for (int32_t p = 0; p < event.Pages.Count(); ++p) {
                const TQyrEventPageItem& page = *event.Pages.GetItem(p);
                WriteScript(out + "map" + std::to_string(id) + "_event" + std::to_string(event.ID) +
                                "_page" + std::to_string(page.ID),
                            page.Script);
            }
        }
    }
    // Numbers at the edges: variable operations that divide by 0 and -1,
    // the smallest number, pictures, screen effects and waits out of range.
    constexpr int32_t Min = INT_MIN, Max = INT_MAX;
    WriteScript(out + "edge_variables",
                EndedScript({{ecControlVariables, {0, 1, 1, 0, 0, Min}},
                             {ecControlVariables, {0, 1, 1, 4, 0, -1}},
                             {ecControlVariables, {0, 1, 1, 5, 0, -1}},
                             {ecControlVariables, {0, 1, 1, 4, 0, 0}},
                             {ecControlVariables, {0, 1, 1, 5, 0, 0}},
                             {ecControlVariables, {0, 2, 2, 0, 0, Max}},
                             {ecControlVariables, {0, 1, 1, 3, 1, 2}},
                             {ecControlVariables, {1, 1, 2, 4, 2, Min, Max}},
                             {ecChangeGold, {0, 0, Max}},
                             {ecTimerOperation, {0, 0, Max}},
                             {ecTimerOperation, {1, 0, 0}}}));
    WriteScript(
        out + "edge_pictures",
        EndedScript(
            {{ecShowPicture, {1, 0, Max, Min, 0, Max, 100, 1, 0, 0, 0, 0, Min, 2, Max}, "Moon"},
             {ecMovePicture, {1, 0, 0, Min, Max, Min, 0, 0, Max, Max, Max, Max, Min, -1, 0}},
             {ecFlashScreen, {Max, Min, 0, Max, -1, 1}},
             {ecShakeScreen, {Max, Max, Max, Max, Min, 0, 2}},
             {ecPanScreen, {Max, Max, -1, 0, 2}},
             {ecWeatherEffect, {2, 1, Max, Min, 0}},
             {ecWait, {3}},
             {ecFlashCharacter, {crThisEvent, Max, Max, Max, Max, -1, 0}},
             {ecWait, {Max}}}));
    WriteScript(out + "edge_battle", EndedScript({{ecStartBattle, {0, 1, 0, 0, 0, 0, 0, 0}},
                                                  {ecChangeGold, {0, 0, Min}},
                                                  {ecChangeHP, {0, 0, 0, 0, Max, 1}},
                                                  {ecChangeEquipment, {0, 0, 1, 0, Min}},
                                                  {ecWait, {10}}}));
    WriteScript(out + "edge_message", EndedScript({{ecShowMessage, {}, "Hello\\S[0]\\V[1]\\C[99]"},
                                                   {ecMessageLine, {}, "\\N[-1]\\V[2147483647]\\$"},
                                                   {ecShowChoices, {1}, "Yes/No"},
                                                   {ecChoiceBranch, {0}, "Yes", 1},
                                                   {ecChoiceBranch, {1}, "No", 1},
                                                   {ecInputNumber, {Max, 1}},
                                                   {ecOpenShop, {0, 0, 0, 1, 2, 3}},
                                                   {ecInn, {0, Max}}}));
}

// Troop 1 of the demo with three pages whose turn conditions count every
// -1 turns from the smallest number, an enemy with numbers at the edges of
// their ranges and a page that changes its HP by them.
void HostileTroop() {
    TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
    const int32_t flags[] = {tcTurn, tcEnemyTurn, tcActorTurn};
    for (int32_t i = 0; i < 3; ++i) {
        TQyrBattleEventPageItem& page = *troop.Pages.FindOrAddItem(10 + i);
        page.Condition.Flags = static_cast<uint16_t>(1u << flags[i]);
        page.Condition.TurnEvery = page.Condition.EnemyTurnEvery = -1;
        page.Condition.ActorTurnEvery = -1;
        page.Condition.TurnFrom = page.Condition.EnemyTurnFrom = INT_MIN;
        page.Condition.ActorTurnFrom = INT_MIN;
        page.Script.Assign(EndedScript(
            {{ecChangeEnemyHP, {0, 1, 0, INT_MAX, 1}}, {ecChangeEnemySP, {0, 0, 0, INT_MIN}}}));
    }
    TQyrBattleEventPageItem& hp = *troop.Pages.FindOrAddItem(13);
    hp.Condition.Flags = static_cast<uint16_t>(1u << tcEnemyHP);
    hp.Condition.EnemyHPMin = INT_MIN;
    hp.Condition.EnemyHPMax = INT_MAX;
    hp.Script.Assign(EndedScript({{ecChangeEnemyHP, {0, 0, 0, INT_MIN, 0}}}));
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(troop.Members.ItemByIndex(0)->EnemyID);
    enemy.MaxHP = INT_MAX;
    enemy.Attack = INT_MAX;
    enemy.Agility = INT_MIN;
    enemy.CriticalEnabled = 1;
    enemy.CriticalChance = 0;
    enemy.Exp = INT_MAX;
    enemy.Gold = INT_MAX;
    troop.Members.ItemByIndex(0)->X = INT_MIN;
    troop.Members.ItemByIndex(0)->Y = INT_MAX;
}

// Troop 1 of the demo as two enemies of 1 HP worth the largest experience
// and gold each, beaten by a page at the start, so that the victory's
// rewards add up beyond the 32-bit range.
void RichTroop() {
    TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
    troop.Members.Clear();
    for (int32_t k = 1; k <= 2; ++k) {
        TQyrMonGroupMonsterItem& member = *troop.Members.FindOrAddItem(k);
        member.EnemyID = 1;
        member.X = 60 + 60 * k;
        member.Y = 100;
    }
    troop.Pages.Clear();
    // At the start both fall to a battle page, and the victory follows.
    TQyrBattleEventPageItem& page = *troop.Pages.FindOrAddItem(1);
    page.Condition.Flags = static_cast<uint16_t>(1u << tcTurn);
    page.Condition.TurnEvery = 0;
    page.Condition.TurnFrom = 0;
    page.Script.Assign(
        EndedScript({{ecChangeEnemyHP, {0, 1, 0, 1, 1}}, {ecChangeEnemyHP, {1, 1, 0, 1, 1}}}));
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(1);
    enemy.MaxHP = 1;
    enemy.Defense = 1;
    enemy.Agility = 1;
    enemy.Exp = INT_MAX;
    enemy.Gold = INT_MAX;
}

void BattleSeeds(const std::string& game, const std::string& out) {
    const std::string file = game + DataBaseFileName;
    WriteFile(out + "demo_troops_and_enemies", DatabaseChunks(file, {14, 15}));
    WriteFile(out + "demo_battle_tables", DatabaseChunks(file, {12, 13, 14, 15, 18, 19, 29}));
    {
        TQyrDataBase database;
        database.LoadFromFile(file);
        HostileTroop();
        database.SaveToFile(game + "hostile.qdb");
    }
    WriteFile(out + "hostile_troop", DatabaseChunks(game + "hostile.qdb", {14, 15}));
    {
        TQyrDataBase database;
        database.LoadFromFile(file);
        RichTroop();
        database.SaveToFile(game + "rich.qdb");
    }
    WriteFile(out + "rich_troop", DatabaseChunks(game + "rich.qdb", {14, 15}));
}

} // namespace
} // namespace kivo

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    try {
        namespace fs = std::filesystem;
        const fs::path corpus = argv[1];
        const fs::path game = fs::temp_directory_path() / "kivo_fuzz_seeds_game";
        fs::remove_all(game);
        kivo::MakeDemoGame(game.string());
        for (const char* target : {"script", "battle"}) {
            fs::remove_all(corpus / target);
            fs::create_directories(corpus / target);
        }
        kivo::ScriptSeeds(game.string() + "/", (corpus / "script").string() + "/");
        kivo::BattleSeeds(game.string() + "/", (corpus / "battle").string() + "/");
        fs::remove_all(game);
    } catch (const kivo::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}

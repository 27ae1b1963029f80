// Writes the seed corpora of the two fuzz targets that run game logic,
// tests/fuzz/corpus/script and tests/fuzz/corpus/battle, from the demo game
// and a few scripts and troops of numbers at the edges of their ranges, and
// the vehicle seeds of the two save targets (corpus/save, corpus/save_record):
// saves made on the demo's meadow with the party aboard each vehicle, and
// while the airship rises and while it lands:
//     make_fuzz_seeds tests/fuzz/corpus
// The same program writes the same files. The script and battle folders are
// written anew; in the save folders only the vehicle seeds are replaced, the
// other seeds there are kept.
#include <climits>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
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
#include "data/QD_MapTree.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/DateTime.h"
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

// The demo's meadow, where the boat and the airship wait.
constexpr int32_t Meadow = 2;

// The game state of a new game on the demo game, as the main form makes it
// (the map tree, the map in play, the database, the save data), with the
// save time fixed so that the same program writes the same saves.
class TSaveSeedWorld {
public:
    explicit TSaveSeedWorld(const std::string& game) {
        GameFolder = game;
        Tree.LoadFromFile(game + MapTreeFileName);
        MapTree = &Tree;
        CurrentMap = &Map;
        Database.LoadFromFile(game + DataBaseFileName);
        SaveData = std::make_unique<TQyrgSaveData>();
        SetFixedDateTime(45985.5);
    }
    ~TSaveSeedWorld() {
        SetFixedDateTime(std::nullopt);
        SaveData.reset();
        CurrentMap = nullptr;
        MapTree = nullptr;
        GameFolder.clear();
    }
    TSaveSeedWorld(const TSaveSeedWorld&) = delete;
    TSaveSeedWorld& operator=(const TSaveSeedWorld&) = delete;

    // A new game's state with the party on the meadow at (x, y), facing
    // that way.
    void StartOnTheMeadow(int32_t x, int32_t y, int32_t facing) {
        GameSaveData->ResetAll();
        GameParty->SetPosition(Meadow, x, y);
        GameParty->MoveDir = GameParty->Facing = facing;
    }
    // The frames of the field for the party and the vehicles.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            for (TQyrgCharacter* c : std::initializer_list<TQyrgCharacter*>{
                     GameParty, GameShip1, GameShip2, GameShip3})
                c->UpdatedThisFrame = 0;
            GameParty->Update();
            for (TQyrgShip* ship : {GameShip1, GameShip2, GameShip3})
                ship->Update();
        }
    }
    // The decision key's work on the field: board or leave what is there.
    static void BoardOrLeave(const char* what) {
        if (!GameParty->TryBoardOrLeave()) throw Exception(std::string("Cannot ") + what);
    }

    // Writes the save as corpus/save/NAME.qsd and, for the save record
    // target, the records of those codes as corpus/save_record/NAME_CODE:
    // the byte that picks the record (its code less 100), then its body.
    static void WriteSeeds(const std::string& saveOut, const std::string& recordOut,
                           const std::string& name, const std::vector<int32_t>& codes) {
        TMemoryStream image;
        GameSaveData->SaveToStream(image);
        const std::vector<uint8_t> bytes = BytesOf(image);
        WriteFile(saveOut + name + ".qsd", bytes);
        image.SetPosition(0);
        ReadSignature(image, SaveDataSignature);
        while (image.Position() < image.Size()) {
            const int32_t code = ReadBerInt(image);
            const int32_t length = ReadBerInt(image);
            std::vector<uint8_t> record(static_cast<size_t>(length) + 1);
            record[0] = static_cast<uint8_t>(code - 100);
            if (length > 0) image.ReadBuffer(record.data() + 1, length);
            for (const int32_t wanted : codes)
                if (wanted == code)
                    WriteFile(recordOut + name + "_" + std::to_string(code), record);
        }
    }

private:
    TQyrMapTree Tree;
    TQyrMap Map{0};
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> SaveData;
};

// The party (record 104) aboard each vehicle (records 105..107), and the
// airship rising and landing: the party boards and the airship rises and
// lands as the field's frames make them.
void SaveSeeds(const std::string& game, const std::string& saveOut,
               const std::string& recordOut) {
    TSaveSeedWorld world(game);
    const auto aboard = [](int32_t kind) {
        const TQyrgShip& ship = *ShipOfKind(kind);
        if (!GameParty->Aboard || GameParty->Vehicle != kind || ship.X != GameParty->X ||
            ship.Y != GameParty->Y || GameParty->VehicleChanging() != (ship.Ascent + ship.Descent > 0))
            throw Exception("The party is not aboard vehicle " + std::to_string(kind));
    };
    // The boat waits at the west shore of the meadow's lake and the party
    // steps aboard from the land to its left. The demo has no second boat:
    // it is put on the water one tile below, as a vehicle location command
    // would put it, and boarded the same way.
    const int32_t boatX = GameShip1->X, boatY = GameShip1->Y;
    for (const int32_t kind : {vkShip1, vkShip2}) {
        const int32_t y = kind == vkShip1 ? boatY : boatY + 1;
        world.StartOnTheMeadow(boatX - 1, y, drRight);
        if (kind == vkShip2) GameShip2->SetPosition(Meadow, boatX, y);
        world.BoardOrLeave("board a boat");
        world.Frames(40);
        aboard(kind);
        world.WriteSeeds(saveOut, recordOut, "aboard_ship" + std::to_string(kind),
                         {104, 104 + kind});
    }
    // The airship rises from its place for 32 frames and lands for as many.
    world.StartOnTheMeadow(GameShip3->X, GameShip3->Y, drDown);
    world.BoardOrLeave("board the airship");
    world.Frames(16);
    aboard(vkAirship);
    world.WriteSeeds(saveOut, recordOut, "airship_rising", {104, 107});
    world.Frames(16);
    aboard(vkAirship);
    world.WriteSeeds(saveOut, recordOut, "aboard_airship", {104, 107});
    world.BoardOrLeave("land the airship");
    world.Frames(16);
    aboard(vkAirship);
    world.WriteSeeds(saveOut, recordOut, "airship_landing", {104, 107});
    world.Frames(16);
    if (GameParty->Aboard) throw Exception("The airship does not land on the meadow");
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
        for (const char* target : {"save", "save_record"})
            fs::create_directories(corpus / target);
        kivo::SaveSeeds(game.string() + "/", (corpus / "save").string() + "/",
                        (corpus / "save_record").string() + "/");
        fs::remove_all(game);
    } catch (const kivo::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}

#include "app/QS_SaveFile.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_Title.h"
#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Player.h"
#include "data/StreamUtils.h"
#include "demo/DemoGame.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "platform/Folders.h"
#include "platform/KeyState.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"
#include "support/EnvironmentScope.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// In test play (no logo) the title's window is open from frame 61.
constexpr int64_t TitleOpen = 62;
// Continue chosen at once: the title fades out, the list fades in; keys
// count from here.
constexpr int64_t ListReady = TitleOpen + 30;

// A run in test play that chooses continue on the title.
struct TLoadRun : TSceneScenario {
    explicit TLoadRun(const std::function<void()>& edit = {}) : TSceneScenario(edit) {
        Game.Arguments = {"TestPlay", "", "Window"};
        Press(TitleOpen, vkDown);
        Press(TitleOpen + 8, vkReturn);
    }
};

// A run in test play that opens the save list over the title.
struct TSaveRun : TSceneScenario {
    explicit TSaveRun(bool toMenu = false) {
        Game.Arguments = {"TestPlay", "", "Window"};
        Game.At(TitleOpen, [toMenu] {
            SaveFileScene->SaveMode = 1;
            SaveFileScene->ReturnToMenu = toMenu ? 1 : 0;
            GameSystem->Scene = scSaveFile;
        });
    }
};

// What the list shows at a frame.
struct TListState {
    int Scene = -1;
    int Selected = 0;
    int Top = 0;
    int Scroll = 0;
    std::string Help;
    std::vector<double> Times;
    // The text colour of each slot's label, one digit a slot.
    std::string Labels;
};

// The demo skin's text colour c fills its letters with indices 64 + 4 c ..
// 64 + 4 c + 3 (darker rows); the first such pixel of the label tells c.
char LabelColour(const TQyrSaveFileWindow& window) {
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 40; ++x) {
            const int index = window.Contents.ScanLine(y)[x];
            if (index >= 64 && index < 144) return static_cast<char>('0' + (index - 64) / 4);
        }
    return '-';
}

TListState ListNow() {
    TListState state;
    state.Scene = GameSystem->Scene;
    state.Selected = SaveFileScene->SelectedSlot;
    state.Top = SaveFileScene->TopSlot;
    state.Scroll = SaveFileScene->ScrollOffset;
    state.Help = SaveFileScene->HelpWindow.Text();
    for (int slot = 1; slot <= SaveSlotCount; ++slot) {
        state.Times.push_back(SaveFileScene->Slots[static_cast<size_t>(slot)].Time);
        state.Labels += LabelColour(SaveFileScene->Slots[static_cast<size_t>(slot)]);
    }
    return state;
}

// The run showed one box, whose text begins with start and which names the
// file of that name in the game folder (any file when none is given).
::testing::AssertionResult ShowedOneBox(TSceneScenario& s, const std::string& start,
                                        const std::string& file = {}) {
    const auto boxes = s.Game.Boxes();
    if (boxes.size() != 1) return ::testing::AssertionFailure() << boxes.size() << " boxes";
    if (boxes[0].Text.rfind(start, 0) != 0)
        return ::testing::AssertionFailure() << "the box says " << boxes[0].Text;
    if (!file.empty() && boxes[0].FileName != s.Game.Folder.Path() + file)
        return ::testing::AssertionFailure() << "the box names " << boxes[0].FileName;
    return ::testing::AssertionSuccess();
}

TEST(SaveFileScene, LoadListStartsOnTheNewestSave) {
    TLoadRun s;
    s.WriteSave(2, 100.0, "Ari");
    s.WriteSave(5, 300.0, "Bren");
    s.WriteSave(9, 200.0, "Cela");
    s.WriteSave(12, 300.0, "Late"); // not later than slot 5
    TListState state;
    s.Game.At(ListReady, [&] { state = ListNow(); });
    s.Game.Run(ListReady + 5);
    EXPECT_EQ(state.Scene, scSaveFile);
    EXPECT_EQ(state.Selected, 5);
    EXPECT_EQ(state.Top, 3);
    EXPECT_EQ(state.Help, "Load\x01which\x01"
                          "file?");
    const std::vector<double> times = {0, 100, 0, 0, 300, 0, 0, 0, 200, 0, 0, 300, 0, 0, 0};
    EXPECT_EQ(state.Times, times);
    // Empty slots are labelled grey (colour 3) in load mode.
    EXPECT_EQ(state.Labels, "303303330330333");
}

TEST(SaveFileScene, MovesScrollTheListOneSlotInEightFrames) {
    TLoadRun s;
    s.WriteSave(1, 100.0, "Ari");
    for (int i = 0; i < 3; ++i)
        s.Press(ListReady + 12 * i, vkDown);
    std::vector<int> scroll;
    for (int64_t f = ListReady + 24; f < ListReady + 40; ++f)
        s.Game.At(f, [&] { scroll.push_back(SaveFileScene->ScrollOffset); });
    TListState after;
    s.Game.At(ListReady + 45, [&] { after = ListNow(); });
    s.Game.Run(ListReady + 50);
    EXPECT_EQ(after.Selected, 4);
    EXPECT_EQ(after.Top, 2);
    // -64 when the move is seen, then 8 pixels a frame toward 0.
    std::vector<int> moving;
    for (int v : scroll)
        if (v != 0 || !moving.empty()) moving.push_back(v);
    ASSERT_GE(moving.size(), 9u);
    EXPECT_EQ(std::vector<int>(moving.begin(), moving.begin() + 9),
              (std::vector<int>{-64, -56, -48, -40, -32, -24, -16, -8, 0}));
}

TEST(SaveFileScene, TheLastSlotShowsThirteenToFifteen) {
    TLoadRun s;
    s.WriteSave(1, 100.0, "Ari");
    for (int i = 0; i < 16; ++i)
        s.Press(ListReady + 12 * i, vkDown);
    TListState after;
    s.Game.At(ListReady + 12 * 16 + 10, [&] { after = ListNow(); });
    s.Game.Run(ListReady + 12 * 16 + 12);
    EXPECT_EQ(after.Selected, 15); // no wrap
    EXPECT_EQ(after.Top, 13);
}

TEST(SaveFileScene, CancelReturnsToTheTitleOnContinue) {
    TLoadRun s;
    s.WriteSave(3, 100.0, "Ari");
    s.Press(ListReady, vkEscape);
    int scene = -1, cursor = -1, firstStart = -1;
    s.Game.At(ListReady + 60, [&] {
        scene = GameSystem->Scene;
        cursor = TitleScene->Window.Cursor;
        firstStart = TitleScene->FirstStart;
    });
    s.Game.Run(ListReady + 62);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Cancel.wav"));
    EXPECT_EQ(scene, scTitle);
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(firstStart, 0);
}

// The party enters the shrine, as a game in play stands on a map.
void EnterTheShrine() {
    GameParty->MapID = DemoShrineMap;
    GameMap->Setup(true);
}

TEST(SaveFileScene, LoadRestoresTheSavedGame) {
    TLoadRun s;
    s.Game.At(10, [] {
        EnterTheShrine();
        GameSystem->SetVariable(7, 4242);
        GameSaveData->SaveSlot(6);
        GameSaveData->ResetAll();
    });
    s.Press(ListReady, vkReturn);
    int scene = -1, variable = -1;
    s.Game.At(ListReady + 100, [&] {
        scene = GameSystem->Scene;
        variable = GameSystem->GetVariable(7);
    });
    s.Game.Run(ListReady + 102);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Decision.wav"));
    EXPECT_EQ(scene, scField);
    EXPECT_EQ(variable, 4242);
}

// Slot 2 is not a save file, slot 3 is cut inside its header, slot 4 has a
// good header but a broken record after it.
TEST(SaveFileScene, BrokenSlotsShowEmptyAndABrokenLoadGoesBackToTheTitle) {
    TLoadRun s;
    s.WriteSave(1, 100.0, "Ari");
    test::WriteFileBytes(s.Game.Folder.Path() + "Save02.qsd", test::Hex("47 41 52 42 41 47 45"));
    s.WriteSave(3, 200.0, "Cut");
    {
        std::vector<uint8_t> cut = test::ReadFileBytes(s.Game.Folder.Path() + "Save03.qsd");
        cut.resize(cut.size() - 5);
        test::WriteFileBytes(s.Game.Folder.Path() + "Save03.qsd", cut);
    }
    s.WriteSave(4, 500.0, "Broken", test::Hex("65 7F 01 02"));
    s.Game.At(5, [] { GameSystem->SetVariable(3, 33); });
    TListState list;
    s.Game.At(ListReady, [&] { list = ListNow(); });
    s.Press(ListReady + 2, vkReturn);
    int scene = -1, variable = -1, started = -1;
    s.Game.At(ListReady + 150, [&] {
        scene = GameSystem->Scene;
        variable = GameSystem->GetVariable(3);
        started = TitleScene->Started;
    });
    s.Game.Run(ListReady + 152);
    ASSERT_EQ(list.Times.size(), 15u);
    EXPECT_EQ(list.Times[1], 0.0);
    EXPECT_EQ(list.Times[2], 0.0);
    EXPECT_EQ(list.Times[3], 500.0);
    EXPECT_EQ(list.Selected, 4);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_EQ(scene, scTitle);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(variable, 0); // nothing of the broken file, nor of the game before
    // The box says what is wrong with which file, the reader's words after
    // it, and the game goes on after it.
    EXPECT_TRUE(ShowedOneBox(s,
                             "The game could not be loaded: the save file \"" +
                                 s.Game.Folder.Path() +
                                 "Save04.qsd\" is damaged or incomplete (Stream read error).",
                             "Save04.qsd"));
    EXPECT_EQ(s.Game.ExitCode, 0);
}

// Frames that cannot run, one for each interpreter a save holds.
void BreakForeground() {
    EnterTheShrine();
    GameScripter->PushScript(0, ScriptLines({{ecEnd}})).Position = 5;
}

void BreakMapEvent() {
    EnterTheShrine();
    TQyrgEvent::ItemByIndex(0)->Interpreter->PushScript(999, ScriptLines({{ecEnd}}));
}

void BreakCommonEvent() {
    EnterTheShrine();
    GameCommonEvent->ItemByIndex(0)->Interpreter->PushScript(0, ScriptLines({{ecLabel}}));
}

// The party stands on a map that the game does not have.
void LoseTheMap() {
    GameParty->MapID = 99;
}

// The party stands on no map (map 0), as no save of the player's own has it.
void LeaveTheMaps() {
    GameParty->MapID = 0;
}

// The party led by an actor that the game then drops (see DropTheNewActor),
// with the database's face and sprite or with its own, set by a script.
void LeadWithANewActor(bool ownGraphics) {
    EnterTheShrine();
    const int32_t id = DbPlayer->Count() + 1;
    DbPlayer->SetItemCount(id);
    TQyrPlayerItem& actor = *DbPlayer->ItemByID(id);
    actor.Name = "Newcomer";
    if (!ownGraphics) {
        actor.FaceName = "Faces";
        actor.CharsetName = "Heroes";
    }
    GamePlayer->Reset();
    if (ownGraphics) {
        GamePlayer->ItemByID(id)->SetFace("Faces", 3);
        GamePlayer->ItemByID(id)->SetCharset("Heroes", 5, false);
    }
    const int32_t follower = GamePartyInfo->Member(0)->ID;
    while (GamePartyInfo->MemberCount > 0)
        GamePartyInfo->RemoveMember(GamePartyInfo->Member(0)->ID);
    GamePartyInfo->AddMember(id);
    GamePartyInfo->AddMember(follower);
}

void LeadWithANewActorsOwnGraphics() {
    LeadWithANewActor(true);
}

void LeadWithANewActorsDatabaseGraphics() {
    LeadWithANewActor(false);
}

// The game is updated after the save: its last actor is gone.
void DropTheNewActor() {
    DbPlayer->SetItemCount(DbPlayer->Count() - 1);
}

// The slot keeps its header only, as a save of another tool could: the
// list shows it, and a load sets no party up.
void KeepOnlyTheHeader() {
    const std::string name = GameSaveData->SlotFileName(6);
    TMemoryStream file;
    file.LoadFromFile(name);
    ReadBerString(file);
    ASSERT_EQ(ReadBerInt(file), 100);
    const int32_t size = ReadBerInt(file);
    file.SetSize(file.GetPosition() + size);
    file.SaveToFile(name);
}

struct TBrokenRun {
    const char* Name;
    // Run at the title: puts what cannot be loaded into the game state.
    void (*Break)();
    // How the box's text goes on after "The game could not be loaded: ",
    // and the file it names, in the game folder.
    const char* Reason;
    const char* File;
    // Run after the save, before it is loaded: changes the game under it.
    void (*AfterSave)() = nullptr;
};

void PrintTo(const TBrokenRun& run, std::ostream* out) {
    *out << run.Name;
}

class BrokenLoadTest : public ::testing::TestWithParam<TBrokenRun> {};

// A save whose running script does not fit, whose map is missing or whose
// party stands on no map goes the broken save's way: the buzzer, the title,
// and the reason in a box; the game then goes on.
TEST_P(BrokenLoadTest, GoesBackToTheTitleWithTheReason) {
    TLoadRun s([] { DbCommonEvent->FindOrAddItem(1); });
    const TBrokenRun run = GetParam();
    s.Game.At(10, [run] {
        run.Break();
        GameSystem->SetVariable(3, 33);
        GameSaveData->SaveSlot(6);
        if (run.AfterSave) run.AfterSave();
        GameSaveData->ResetAll();
    });
    s.Press(ListReady, vkReturn);
    int scene = -1, variable = -1, started = -1;
    s.Game.At(ListReady + 150, [&] {
        scene = GameSystem->Scene;
        variable = GameSystem->GetVariable(3);
        started = TitleScene->Started;
    });
    EXPECT_EQ(s.Game.Run(ListReady + 152), 0);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_EQ(scene, scTitle);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(variable, 0);
    EXPECT_TRUE(
        ShowedOneBox(s, std::string("The game could not be loaded: ") + run.Reason, run.File));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, BrokenLoadTest,
    ::testing::Values(
        TBrokenRun{"foreground_position_past_the_end", BreakForeground,
                   "A running event script in the save stands outside its lines.", "Save06.qsd"},
        TBrokenRun{"map_event_names_a_missing_event", BreakMapEvent,
                   "A running event script in the save belongs to a map event that the map does "
                   "not hold.",
                   "Save06.qsd"},
        TBrokenRun{"common_event_no_end_line", BreakCommonEvent,
                   "A running event script in the save has no end line.", "Save06.qsd"},
        TBrokenRun{"map_missing", LoseTheMap, "Cannot open file \"", "Map0099.qmu"},
        TBrokenRun{"party_on_map_0", LeaveTheMaps,
                   "Event script referenced a map that does not exist.", "Save06.qsd"},
        TBrokenRun{"header_only", EnterTheShrine,
                   "Event script referenced a map that does not exist.", "Save06.qsd",
                   KeepOnlyTheHeader},
        TBrokenRun{"leader_gone_with_its_own_graphics", LeadWithANewActorsOwnGraphics,
                   "Event script referenced a hero that does not exist.", "Save06.qsd",
                   DropTheNewActor},
        TBrokenRun{"leader_gone_with_the_databases_graphics", LeadWithANewActorsDatabaseGraphics,
                   "Event script referenced a hero that does not exist.", "Save06.qsd",
                   DropTheNewActor}),
    [](const auto& info) { return std::string(info.param.Name); });

// A save listed but gone when it is chosen: the box says so and names the
// slot's file.
TEST(SaveFileScene, ASaveGoneSinceItWasListedIsNamedInTheBox) {
    TLoadRun s;
    s.WriteSave(1, 100.0, "Ari");
    s.Game.At(ListReady, [&] { std::remove((s.Game.Folder.Path() + "Save01.qsd").c_str()); });
    s.Press(ListReady + 2, vkReturn);
    s.Game.Run(ListReady + 152);
    EXPECT_TRUE(
        ShowedOneBox(s, "The game could not be loaded: The save file is gone.", "Save01.qsd"));
}

TEST(SaveFileScene, LoadingAnEmptySlotBuzzes) {
    TLoadRun s;
    s.WriteSave(2, 100.0, "Ari");
    s.Press(ListReady, vkUp);
    s.Press(ListReady + 12, vkReturn);
    int scene = -1, selected = -1;
    s.Game.At(ListReady + 40, [&] {
        scene = GameSystem->Scene;
        selected = SaveFileScene->SelectedSlot;
    });
    s.Game.Run(ListReady + 42);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_EQ(scene, scSaveFile);
}

struct TSaveCase {
    const char* Name;
    bool ToMenu;
    int Scene;
    int32_t SavesBefore = 0, SavesAfter = 1; // the count stops at the largest number
};

void PrintTo(const TSaveCase& c, std::ostream* out) {
    *out << c.Name;
}

class SaveChoiceTest : public ::testing::TestWithParam<TSaveCase> {};

TEST_P(SaveChoiceTest, SavesIntoTheSlotAndLeaves) {
    TSaveRun s(GetParam().ToMenu);
    s.Game.At(TitleOpen - 2, [] { GameSystem->SavesMade = GetParam().SavesBefore; });
    TListState list;
    s.Game.At(TitleOpen + 20, [&] { list = ListNow(); });
    s.Press(TitleOpen + 22, vkReturn);
    int scene = -1, saves = -1, last = -1;
    s.Game.At(TitleOpen + 60, [&] {
        scene = GameSystem->Scene;
        saves = GameSystem->SavesMade;
        last = GameSystem->LastSaveSlot;
    });
    s.Game.Run(TitleOpen + 62);
    EXPECT_EQ(list.Selected, 1);
    EXPECT_EQ(list.Labels, std::string(15, '0')); // every slot may be saved into
    EXPECT_EQ(list.Help, "Save\x01to\x01which\x01"
                         "file?");
    EXPECT_EQ(scene, GetParam().Scene);
    EXPECT_EQ(saves, GetParam().SavesAfter);
    EXPECT_EQ(last, 1);
    EXPECT_TRUE(FileExists(s.Game.Folder.Path() + "Save01.qsd"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveChoiceTest,
    ::testing::Values(TSaveCase{"to_map", false, scField}, TSaveCase{"to_menu", true, scMenu},
                      TSaveCase{"at_the_largest_count", false, scField, INT32_MAX, INT32_MAX}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SaveFileScene, SaveModeStartsOnTheLastSlotClamped) {
    TSaveRun s;
    s.Game.At(TitleOpen - 2, [] { GameSystem->LastSaveSlot = 99; });
    TListState list;
    s.Game.At(TitleOpen + 20, [&] { list = ListNow(); });
    s.Game.Run(TitleOpen + 22);
    EXPECT_EQ(list.Selected, 15);
    EXPECT_EQ(list.Top, 13);
}

// A full disk while saving: the old file stays, the game's counters stay,
// the buzzer sounds, the reason is shown and the list stays open.
TEST(SaveFileScene, FailedSaveKeepsTheOldSlotAndStays) {
    TSaveRun s;
    s.WriteSave(1, 100.0, "Old");
    const std::vector<uint8_t> old = test::ReadFileBytes(s.Game.Folder.Path() + "Save01.qsd");
    std::optional<test::TFileSizeLimit> full;
    s.Game.At(TitleOpen + 20, [&] { full.emplace(8); });
    s.Press(TitleOpen + 22, vkReturn);
    s.Game.At(TitleOpen + 40, [&] { full.reset(); });
    int scene = -1, saves = -1, started = -1;
    s.Game.At(TitleOpen + 60, [&] {
        scene = GameSystem->Scene;
        saves = GameSystem->SavesMade;
        started = SaveFileScene->Started;
    });
    s.Game.Run(TitleOpen + 62);
    EXPECT_EQ(test::ReadFileBytes(s.Game.Folder.Path() + "Save01.qsd"), old);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_EQ(scene, scSaveFile);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(ShowedOneBox(s, "The game could not be saved: ", "Save01.qsd"));
}

// A save that fails tells why in a box (which the program's box also
// writes to standard error), with the file; the game goes on after it.
TEST(SaveFileScene, FailedSaveShowsItsReasonInABox) {
    TSaveRun s;
    s.Game.Folder.MakeFolder("Save01.qsd"); // a folder where the slot's file goes
    s.Press(TitleOpen + 22, vkReturn);
    int scene = -1, started = -1;
    s.Game.At(TitleOpen + 60, [&] {
        scene = GameSystem->Scene;
        started = SaveFileScene->Started;
    });
    EXPECT_EQ(s.Game.Run(TitleOpen + 62), 0);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_EQ(scene, scSaveFile);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(ShowedOneBox(s, "The game could not be saved: Cannot create file", "Save01.qsd"));
}

// A game folder that cannot be written to saves in a folder named like it
// in the documents folder, which is the home folder when there is none; a
// place that cannot be made gives way to the next (the documents folder
// made, the desktop folder, the data folder), and when none can be had the
// box names each place tried and why.
TEST(SaveFileScene, ReadOnlyGameFolderSavesUnderTheHomeFolder) {
    struct TCase {
        const char* What;
        const char* Home;                 // in the scratch folder; not made when nothing is in it
        std::vector<std::string> Folders; // made in the home folder
        std::vector<std::string> Files;   // made in the home folder
        bool UserFoldersAreHome;          // XDG_DOCUMENTS_DIR and XDG_DESKTOP_DIR name the home folder
        const char* Saved;                // where the save lands, in the scratch folder
        std::string Box = {};             // the box's text, with "@" for the scratch folder
        const char* Named = nullptr;      // the folder the box concerns, in the scratch folder
    };
    const TCase cases[] = {
        {"no documents folder", "home", {""}, {}, false, "home/Quest/Save01.qsd"},
        {"a documents folder", "home2", {"Documents"}, {}, false,
         "home2/Documents/Quest/Save01.qsd"},
        {"a file where the home folder's save folder goes", "home3", {}, {"Quest"}, false,
         "home3/Documents/Quest/Save01.qsd"},
        {"the user folders are the home folder, and a file stands in the way", "home4", {},
         {"Quest"}, true, "home4/.local/share/Quest/Save01.qsd"},
        {"no home folder", "gone", {}, {}, false, nullptr,
         "The game could not be saved: No folder for the saves can be made: "
         "\"@gone/Documents/Quest/\" (No such file or directory), \"@gone/Quest/\" (No such file "
         "or directory), \"@gone/Desktop/Quest/\" (No such file or directory), "
         "\"@gone/.local/share/Quest/\" (No such file or directory).",
         "gone/Documents/Quest/"},
        {"files in the way of every place", "home5", {}, {"Quest", ".local"}, true, nullptr,
         "The game could not be saved: No folder for the saves can be made: \"@home5/Quest/\" "
         "(Not a directory), \"@home5/.local/share/Quest/\" (Not a directory).",
         "home5/Quest/"},
    };
    for (const TCase& c : cases) {
        test::TEnvironmentScope environment;
        environment.UnsetUserFolders();
        test::TScratchFolder scratch;
        const std::string home = scratch.Path() + c.Home + "/";
        for (const std::string& folder : c.Folders)
            scratch.MakeFolder(c.Home + ("/" + folder));
        for (const std::string& file : c.Files)
            scratch.Write(c.Home + ("/" + file), "x");
        environment.Set("HOME", home);
        if (c.UserFoldersAreHome) {
            environment.Set("XDG_DOCUMENTS_DIR", home);
            environment.Set("XDG_DESKTOP_DIR", home);
        }
        TSaveRun s;
        s.Game.At(5, [] {
            GameSaveData->ExeReadOnly = true;
            GameSaveData->FolderName = "Quest";
        });
        s.Press(TitleOpen + 22, vkReturn);
        s.Game.Run(TitleOpen + 62);
        const auto boxes = s.Game.Boxes();
        if (c.Saved) {
            EXPECT_TRUE(FileExists(scratch.Path() + c.Saved)) << c.What;
            EXPECT_TRUE(boxes.empty()) << c.What << ": " << (boxes.empty() ? "" : boxes[0].Text);
            EXPECT_FALSE(FileExists(s.Game.Folder.Path() + "Save01.qsd")) << c.What;
        } else {
            std::string expected = c.Box;
            for (size_t at = expected.find('@'); at != std::string::npos;
                 at = expected.find('@', at + scratch.Path().size()))
                expected.replace(at, 1, scratch.Path());
            ASSERT_EQ(boxes.size(), 1u) << c.What;
            EXPECT_EQ(boxes[0].Text, expected) << c.What;
            EXPECT_EQ(boxes[0].FileName, scratch.Path() + c.Named) << c.What;
            EXPECT_FALSE(DirectoryExists(scratch.Path() + "gone")) << c.What;
        }
    }
}

// With a game folder that cannot be written to, a save made in a place
// further down the list (the home folder while there was no documents
// folder; the desktop folder while the documents folder was the home
// folder and a file stood in the home folder's place) stays listed and
// loads once a documents folder appears, and the next save goes beside it.
TEST(SaveFileScene, ASaveMadeBeforeADocumentsFolderAppearedStaysListed) {
    struct TCase {
        const char* What;
        std::vector<std::string> Files; // in the home folder
        bool DocumentsAreHome;          // XDG_DOCUMENTS_DIR names the home folder at first
        const char* Saved;              // where the saves are, in the home folder
    };
    const TCase cases[] = {
        {"the home folder's", {}, false, "Quest/"},
        {"the desktop folder's", {"Quest"}, true, "Desktop/Quest/"},
    };
    const auto readOnly = [] {
        GameSaveData->ExeReadOnly = true;
        GameSaveData->FolderName = "Quest";
    };
    for (const TCase& c : cases) {
        test::TEnvironmentScope environment;
        environment.UnsetUserFolders();
        test::TScratchFolder scratch;
        const std::string home = scratch.MakeFolder("home") + "/";
        environment.Set("HOME", home);
        for (const std::string& file : c.Files)
            scratch.Write("home/" + file, "x");
        if (c.DocumentsAreHome) environment.Set("XDG_DOCUMENTS_DIR", home);
        {
            TSaveRun s;
            s.Game.OnShown = readOnly;
            s.Game.At(10, [] { EnterTheShrine(); });
            s.Press(TitleOpen + 22, vkReturn);
            s.Game.Run(TitleOpen + 62);
        }
        ASSERT_TRUE(FileExists(home + c.Saved + "Save01.qsd")) << c.What;
        // The documents folder appears.
        environment.Unset("XDG_DOCUMENTS_DIR");
        scratch.MakeFolder("home/Documents");
        TLoadRun s;
        s.Game.OnShown = readOnly;
        TListState list;
        s.Game.At(ListReady, [&] { list = ListNow(); });
        s.Press(ListReady + 2, vkReturn);
        int scene = -1;
        s.Game.At(ListReady + 100, [&] {
            scene = GameSystem->Scene;
            // Saved again from the map: the save joins the other.
            GameSaveData->SaveSlot(2);
        });
        s.Game.Run(ListReady + 102);
        ASSERT_EQ(list.Scene, scSaveFile) << c.What;
        ASSERT_FALSE(list.Times.empty()) << c.What;
        EXPECT_GT(list.Times[0], 0.0) << c.What;
        EXPECT_EQ(scene, scField) << c.What;
        EXPECT_TRUE(s.Game.Boxes().empty()) << c.What;
        EXPECT_TRUE(FileExists(home + c.Saved + "Save02.qsd")) << c.What;
        EXPECT_FALSE(DirectoryExists(home + "Documents/Quest")) << c.What;
    }
}

} // namespace
} // namespace kivo

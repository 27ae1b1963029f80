#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "data/DataBaseObj.h"
#include "data/LoadBudget.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "data/StreamUtils.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/HelperUtils.h"
#include "media/RuntimeData.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Folders.h"
#include "support/AllocationMeter.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"
#include "support/FileSizeLimit.h"
#include "support/MapBuilder.h"
#include "support/EnvironmentScope.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::Bytes;
using test::Hex;

constexpr double SavedTime = 46000.5;

// A save data object over a scratch game folder with a fixed clock.
class SaveDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFolder = Folder.Path();
        SetFixedDateTime(SavedTime);
        Data = std::make_unique<TQyrgSaveData>();
    }
    void TearDown() override {
        Data.reset();
        CurrentMap = nullptr;
        SetFixedDateTime(std::nullopt);
        GameFolder.clear();
    }
    // The party on map 1 of the game folder (in play as CurrentMap), as a
    // save needs it.
    void PartyOnAMap() {
        test::WritePartyMap(MapFile, Folder.Path());
        CurrentMap = &InPlay;
        GameParty->MapID = 1;
    }
    std::string Slot(int n) const {
        return Folder.Path() + (n < 10 ? "Save0" : "Save") + std::to_string(n) + ".qsd";
    }
    Bytes FileOf(int n) const { return test::ReadFileBytes(Slot(n)); }

    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
    TQyrMap MapFile{1};
    TQyrMap InPlay{0};
};

// The bytes of a save image made of these top-level records.
Bytes SaveImage(const std::vector<std::pair<int32_t, Bytes>>& records) {
    TMemoryStream s;
    WriteBerString(s, "QyrSaveData");
    for (const auto& [code, payload] : records) {
        WriteBerInt(s, code);
        WriteBerInt(s, static_cast<int32_t>(payload.size()));
        if (!payload.empty()) s.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
    }
    return s.Bytes();
}

// A header record: Time, then the leader's name and level.
Bytes HeaderRecord(double time, const std::string& name, int32_t level) {
    TQyrgSaveHeader h;
    h.Time = time;
    h.LeaderName = name;
    h.LeaderLevel = level;
    TMemoryStream s;
    h.TCatalogBaseItem::SaveToStream(s);
    return s.Bytes();
}

// A starting party member in a gap of the actor table's IDs: creating the
// save data raises the table's error, and the state objects made before
// the party go again (no global is left, nothing leaks).
TEST(SaveDataCreation, ARefusedDatabaseLeavesNoStateObjects) {
    TQyrDataBase database;
    DbPlayer->FindOrAddItem(3);
    DbSystem->PartyMembers.SetEntries({2});
    EXPECT_TRUE(test::RaisesMessage([] { TQyrgSaveData data; },
                                    "Event script referenced a hero that does not exist."));
    EXPECT_EQ(GameSaveData, nullptr);
    EXPECT_EQ(GameSaveHeader, nullptr);
    EXPECT_EQ(GameSystem, nullptr);
    EXPECT_EQ(GameParty, nullptr);
    EXPECT_EQ(GamePartyInfo, nullptr);
}

TEST_F(SaveDataTest, FileStartsWithSignatureAndHeaderRecord) {
    Data->SaveSlot(1);
    const Bytes file = FileOf(1);
    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Hex("0B 51 79 72 53 61 76 65 44 61 74 61"));
    EXPECT_EQ(file[12], 0x64);
    // The header's size, then its first chunk: code 1, eight bytes of Time.
    EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 16), Hex("01 08"));
    EXPECT_DOUBLE_EQ(GameSaveHeader->Time, SavedTime);
}

TEST_F(SaveDataTest, RoundTripIsByteIdentical) {
    PartyOnAMap();
    GameSystem->SetSwitch(3, 1);
    GameSystem->SetVariable(2, -12345);
    GameSystem->LastSaveSlot = 4;
    GameSystem->SavesMade = 9;
    Data->SaveSlot(4);
    const Bytes first = FileOf(4);
    Data->ResetAll();
    EXPECT_EQ(GameSystem->GetVariable(2), 0);
    ASSERT_TRUE(Data->LoadSlot(4));
    EXPECT_EQ(GameSystem->GetSwitch(3), 1);
    EXPECT_EQ(GameSystem->GetVariable(2), -12345);
    EXPECT_EQ(GameSystem->SavesMade, 9);
    Data->SaveSlot(5);
    EXPECT_EQ(FileOf(5), first);
    // Loading the same file twice gives the same state.
    ASSERT_TRUE(Data->LoadSlot(5));
    ASSERT_TRUE(Data->LoadSlot(5));
    Data->SaveSlot(6);
    EXPECT_EQ(FileOf(6), first);
}

TEST_F(SaveDataTest, HeaderScanReadsTheSummaryOnly) {
    test::WriteFileBytes(Slot(2),
                         SaveImage({{100, HeaderRecord(41000.25, "Ari", 7)}, {101, Hex("FF FF")}}));
    ASSERT_TRUE(Data->LoadSlotHeader(2));
    EXPECT_DOUBLE_EQ(GameSaveHeader->Time, 41000.25);
    EXPECT_EQ(GameSaveHeader->LeaderName, "Ari");
    EXPECT_EQ(GameSaveHeader->LeaderLevel, 7);
    EXPECT_EQ(Data->HeaderOnly, 1);
    // A scan leaves the game state alone.
    GameSystem->SetVariable(1, 77);
    ASSERT_TRUE(Data->LoadSlotHeader(2));
    EXPECT_EQ(GameSystem->GetVariable(1), 77);
}

TEST_F(SaveDataTest, MissingSlotIsFalseAndChangesNothing) {
    GameSaveHeader->LeaderName = "kept";
    GameSystem->SetVariable(1, 5);
    EXPECT_FALSE(Data->LoadSlot(3));
    EXPECT_EQ(GameSaveHeader->LeaderName, "kept");
    EXPECT_EQ(GameSystem->GetVariable(1), 5);
    EXPECT_FALSE(Data->LoadSlotHeader(3));
    EXPECT_EQ(GameSaveHeader->LeaderName, "");
}

TEST_F(SaveDataTest, UnknownRecordAnywhereIsSkipped) {
    const Bytes header = HeaderRecord(40000.0, "Bren", 3);
    test::WriteFileBytes(Slot(7),
                         SaveImage({{115, Hex("01 02 03")}, {100, header}, {115, Hex("00")}}));
    ASSERT_TRUE(Data->LoadSlot(7));
    EXPECT_EQ(GameSaveHeader->LeaderName, "Bren");
}

TEST_F(SaveDataTest, FileWithOnlyTheSignatureLoadsAsReset) {
    GameSaveHeader->LeaderName = "old";
    GameSystem->SetSwitch(1, 1);
    test::WriteFileBytes(Slot(8), SaveImage({}));
    EXPECT_TRUE(Data->LoadSlot(8));
    EXPECT_EQ(GameSaveHeader->LeaderName, "");
    EXPECT_EQ(GameSystem->GetSwitch(1), 0);
    // A header scan of it is true with a cleared header.
    EXPECT_TRUE(Data->LoadSlotHeader(8));
    EXPECT_DOUBLE_EQ(GameSaveHeader->Time, 0.0);
}

// A record is read from its own payload: one that claims fewer bytes than
// its record needs fails as a broken file instead of reading the next one.
TEST_F(SaveDataTest, RecordIsReadWithinItsStatedLength) {
    Bytes header = HeaderRecord(40000.0, "Cela", 2);
    header.resize(header.size() - 3);
    test::WriteFileBytes(Slot(9), SaveImage({{100, header}, {115, HeaderRecord(1.0, "Next", 1)}}));
    EXPECT_THROW(Data->LoadSlot(9), EReadError);
    EXPECT_NE(GameSaveHeader->LeaderName, "Next");
    EXPECT_FALSE(Data->LoadSlotHeader(9));
}

TEST_F(SaveDataTest, ALastRecordPastTheEndReadsTheBytesThatExist) {
    Bytes file = SaveImage({{100, HeaderRecord(40000.0, "Dara", 4)}});
    ASSERT_LT(file[13], 0x70);
    file[13] += 0x10; // the header's size runs 16 bytes past the end
    test::WriteFileBytes(Slot(8), file);
    ASSERT_TRUE(Data->LoadSlotHeader(8));
    EXPECT_EQ(GameSaveHeader->LeaderName, "Dara");
    ASSERT_TRUE(Data->LoadSlot(8));
    EXPECT_EQ(GameSaveHeader->LeaderLevel, 4);
}

// No save of the player's own has the party on map 0: one that has it is
// broken, and neither it nor a save without a party record finds anything
// of the map played before the load.
TEST_F(SaveDataTest, APartyOnMap0IsABrokenSaveAndNoLoadFindsTheMapPlayedBefore) {
    test::WritePartyMap(MapFile, Folder.Path(), 2);
    CurrentMap = &InPlay;
    GameParty->MapID = 1;
    GameMap->Setup(true);
    ASSERT_EQ(GameMap->GetEventCount(), 2);
    TMemoryStream image;
    Data->SaveToStream(image);

    GameParty->MapID = 0;
    Data->SaveSlot(3);
    GameParty->MapID = 1;
    GameMap->Setup(true);
    EXPECT_TRUE(test::RaisesMessage([&] { Data->LoadSlot(3); },
                                    "Event script referenced a map that does not exist."));
    EXPECT_EQ(GameMap->GetEventCount(), 0);
    EXPECT_EQ(CurrentMap->ID, 0);
    EXPECT_TRUE(Data->LoadSlotHeader(3));

    // The same game without its party record: the saved events belong to
    // no map in play (no map is), and the load refuses them.
    GameParty->MapID = 1;
    GameMap->Setup(true);
    std::vector<std::pair<int32_t, Bytes>> records;
    {
        TMemoryStream s(image.Bytes());
        ReadBerString(s);
        while (s.Remaining() > 0) {
            const int32_t code = ReadBerInt(s);
            Bytes payload(static_cast<size_t>(ReadBerInt(s)));
            if (!payload.empty())
                s.ReadBuffer(payload.data(), static_cast<int64_t>(payload.size()));
            if (code != 104) records.emplace_back(code, std::move(payload));
        }
    }
    test::WriteFileBytes(Slot(4), SaveImage(records));
    EXPECT_TRUE(test::RaisesMessage([&] { Data->LoadSlot(4); },
                                    "Event script referenced an event that does not exist."));
    EXPECT_EQ(GameMap->GetEventCount(), 0);
    EXPECT_EQ(CurrentMap->ID, 0);
    EXPECT_EQ(GameMap->ChipSet, nullptr);

    // The whole save loads on its map.
    test::WriteFileBytes(Slot(5), image.Bytes());
    ASSERT_TRUE(Data->LoadSlot(5));
    EXPECT_EQ(CurrentMap->ID, 1);
    EXPECT_EQ(GameMap->GetEventCount(), 2);
}

// A game-system record with these switch and variable chunks (count and
// block), then the end byte.
Bytes SystemRecord(int32_t switches, int32_t switchBytes, int32_t variables, int32_t variableBytes) {
    TMemoryStream s;
    WriteBerInt(s, 31);
    WriteBerInt(s, switches, true);
    WriteBerInt(s, 32);
    WriteBerInt(s, switchBytes);
    for (int32_t i = 0; i < switchBytes; ++i) s.WriteByte(1);
    WriteBerInt(s, 33);
    WriteBerInt(s, variables, true);
    WriteBerInt(s, 34);
    WriteBerInt(s, variableBytes);
    for (int32_t i = 0; i < variableBytes; ++i) s.WriteByte(0);
    s.WriteByte(0);
    return s.Bytes();
}

// Counts that the record's bytes cannot hold ask for nothing: the load fails
// with the read error (the scene then buzzes and goes to the title) and the
// heap stays within the file's budget.
TEST_F(SaveDataTest, HugeSwitchAndVariableCountsBreakTheSaveWithoutAllocating) {
    const struct {
        int32_t Switches, SwitchBytes, Variables, VariableBytes;
    } cases[] = {{0x7FFFFFFF, 2, 0, 0}, {0, 0, 0x7FFFFFFF, 4}, {0x7FFFFFFF, 0, 0x7FFFFFFF, 0},
                 {5000, 4999, 0, 0},    {0, 0, 0x40000000, 16}};
    for (const auto& c : cases) {
        const Bytes file = SaveImage({{100, HeaderRecord(40000.0, "Eve", 2)},
                                      {101, SystemRecord(c.Switches, c.SwitchBytes, c.Variables,
                                                         c.VariableBytes)}});
        test::WriteFileBytes(Slot(11), file);
        EXPECT_TRUE(Data->LoadSlotHeader(11));
        test::TAllocationMeter meter;
        EXPECT_THROW(Data->LoadSlot(11), EReadError) << c.Switches << " " << c.Variables;
        EXPECT_LE(meter.PeakBytes(), TLoadBudget::FloorBytes);
        EXPECT_EQ(GameSystem->SwitchCount, 0);
        EXPECT_EQ(GameSystem->VariableCount, 0);
        EXPECT_EQ(GameSystem->GetSwitch(3), 0);
    }
    // Counts that match their blocks load.
    test::WriteFileBytes(Slot(11), SaveImage({{101, SystemRecord(5000, 5000, 300, 1200)}}));
    ASSERT_TRUE(Data->LoadSlot(11));
    EXPECT_EQ(GameSystem->GetSwitch(5000), 1);
    EXPECT_EQ(GameSystem->VariableCount, 300);
}

struct TBrokenFile {
    const char* Name;
    Bytes File;
    // What the scan read of the header before the file broke off.
    const char* LeaderRead = "";
};

void PrintTo(const TBrokenFile& file, std::ostream* out) {
    *out << file.Name;
}

class BrokenSlotTest : public SaveDataTest, public ::testing::WithParamInterface<TBrokenFile> {};

// A damaged or cut slot file: the scan says false with the header cleared,
// and a full load raises (the caller then goes back to the title).
TEST_P(BrokenSlotTest, ScanIsFalseAndLoadRaises) {
    test::WriteFileBytes(Slot(10), GetParam().File);
    GameSaveHeader->LeaderName = "before";
    EXPECT_FALSE(Data->LoadSlotHeader(10));
    EXPECT_EQ(GameSaveHeader->LeaderName, GetParam().LeaderRead);
    if (GameSaveHeader->LeaderName.empty()) {
        EXPECT_DOUBLE_EQ(GameSaveHeader->Time, 0.0);
    }
    EXPECT_THROW(Data->LoadSlot(10), EReadError);
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSlotTest,
    ::testing::Values(
        TBrokenFile{"empty", {}},
        TBrokenFile{"bad_signature", Hex("0B 51 79 72 53 61 76 65 44 61 74 62")},
        TBrokenFile{"cut_signature", Hex("0B 51 79 72")},
        // The header's last chunk and end byte are cut: its size runs past
        // the end, the chunks before are read, then the read error.
        TBrokenFile{"cut_header", Cut(SaveImage({{100, HeaderRecord(40000.0, "Ari", 1)}}), 4), "Ari"},
        TBrokenFile{"size_past_end", Hex("0B 51 79 72 53 61 76 65 44 61 74 61 64 7F 01")},
        TBrokenFile{"negative_size", Hex("0B 51 79 72 53 61 76 65 44 61 74 61 64 8F FF FF FF 7F")},
        TBrokenFile{"cut_code", Hex("0B 51 79 72 53 61 76 65 44 61 74 61 E4")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SaveDataTest, SlotNumbersAreClamped) {
    const std::pair<int32_t, const char*> cases[] = {{1, "Save01.qsd"},  {15, "Save15.qsd"},
                                                     {0, "Save01.qsd"},  {-4, "Save01.qsd"},
                                                     {16, "Save15.qsd"}, {999, "Save15.qsd"}};
    for (const auto& [slot, name] : cases)
        EXPECT_EQ(Data->SlotFileName(slot), Folder.Path() + name) << slot;
}

TEST_F(SaveDataTest, ReadOnlyGameFolderSavesInTheDocumentsFolder) {
    test::TEnvironmentScope environment;
    const std::string documents = AddTrailingBackslash(Folder.MakeFolder("home/Documents"));
    environment.Set("XDG_DOCUMENTS_DIR", documents);
    Data->ExeReadOnly = true;
    Data->FolderName = "Quest";
    const std::string expected = documents + "Quest/Save03.qsd";
    // Looking for saves makes no folder; the first save does.
    EXPECT_FALSE(Data->LoadSlotHeader(3));
    EXPECT_FALSE(Data->LoadSlot(3));
    EXPECT_EQ(Data->SlotPath(3), expected);
    EXPECT_FALSE(DirectoryExists(documents + "Quest/"));
    Data->SaveSlot(3);
    EXPECT_TRUE(FileExists(expected));
    EXPECT_FALSE(FileExists(Slot(3)));
    EXPECT_TRUE(Data->LoadSlotHeader(3));
}

// What xdg-user-dirs-update writes once the user has removed ~/Desktop and
// ~/Documents: both are the home folder then.
const char* const UserDirsWithoutDocumentsAndDesktop =
    "# This file is written by xdg-user-dirs-update\n"
    "# If you want to change or add directories, just edit the line you're\n"
    "# interested in. All local changes will be retained on the next run.\n"
    "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
    "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
    "# absolute path. No other format is supported.\n"
    "# \n"
    "XDG_DESKTOP_DIR=\"$HOME/\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
    "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
    "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
    "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
    "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";

// With the game folder read-only, saves go to the first of the places
// (documents folder when there is one, home, documents made, desktop, data
// folder) that holds saves of the game, else to the first that is not the
// game folder itself and can be made. A place holding saves stays theirs
// when a place before it appears. Listing makes nothing; a save makes the
// folder with its parents. Folders are compared on disk: through a link or
// a doubled '/' the game folder is still the game folder.
TEST_F(SaveDataTest, ReadOnlyGameFolderKeepsTheFolderThatHoldsItsSaves) {
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    struct TCase {
        const char* What;
        std::vector<std::string> Saved; // folders under the home folder holding Save02.qsd
        std::vector<std::string> Made;  // folders made under the home folder
        const char* Game;               // the game folder under the home folder, if there
        const char* Expected;           // the save folder under the home folder
        TPairs Environment = {};        // "~" stands for the home folder
        const char* UserDirs = nullptr; // the user-dirs file
        TPairs Links = {};              // a link under the home folder to a folder there
        std::vector<std::string> Files = {}; // files made under the home folder
        bool DoubledSlash = false;      // HOME has "//" before the home folder's name
    };
    const TCase cases[] = {
        {"no documents folder", {}, {}, nullptr, "Quest/"},
        {"a documents folder", {}, {"Documents"}, nullptr, "Documents/Quest/"},
        {"saves made before the documents folder appeared", {"Quest/"}, {"Documents"}, nullptr,
         "Quest/"},
        {"saves in the documents folder only", {"Documents/Quest/"}, {"Documents"}, nullptr,
         "Documents/Quest/"},
        {"saves in both", {"Quest/", "Documents/Quest/"}, {"Documents"}, nullptr,
         "Documents/Quest/"},
        {"saves in the game folder, which is in the home folder", {"Quest/"}, {"Documents"},
         "Quest/", "Documents/Quest/"},
        {"the game folder is the documents folder's", {}, {"Documents"}, "Documents/Quest/",
         "Quest/"},
        {"the game folder is the documents folder's and holds saves", {"Documents/Quest/"},
         {"Documents"}, "Documents/Quest/", "Quest/"},
        {"the game folder is the home folder's, no documents folder", {}, {}, "Quest/",
         "Documents/Quest/"},
        {"a file stands where the home folder's would be", {}, {}, nullptr, "Documents/Quest/",
         {}, nullptr, {}, {"Quest"}},
        {"both user folders the home folder, in the environment", {}, {}, "Quest/",
         ".local/share/Quest/", {{"XDG_DOCUMENTS_DIR", "~"}, {"XDG_DESKTOP_DIR", "~"}}},
        {"both user folders the home folder, as xdg-user-dirs-update writes it", {}, {},
         "Quest/", ".local/share/Quest/", {}, UserDirsWithoutDocumentsAndDesktop},
        {"the data folder XDG_DATA_HOME names", {}, {}, "Quest/", "data/Quest/",
         {{"XDG_DOCUMENTS_DIR", "~"}, {"XDG_DESKTOP_DIR", "~"}, {"XDG_DATA_HOME", "~/data"}}},
        {"an XDG_DATA_HOME that is not absolute", {}, {}, "Quest/", ".local/share/Quest/",
         {{"XDG_DOCUMENTS_DIR", "~"}, {"XDG_DESKTOP_DIR", "~"}, {"XDG_DATA_HOME", "data"}}},
        {"saves in the desktop folder's, then a documents folder appears", {"Desktop/Quest/"},
         {"Documents"}, nullptr, "Desktop/Quest/"},
        {"saves in the data folder's, then the user folders appear", {".local/share/Quest/"},
         {"Documents", "Desktop"}, nullptr, ".local/share/Quest/"},
        {"the documents folder links to the game folder's", {}, {"Games"}, "Games/Quest/",
         "Quest/", {}, nullptr, {{"Documents", "Games"}}},
        {"the documents folder links to the game folder's, which holds saves", {"Games/Quest/"},
         {"Games"}, "Games/Quest/", "Quest/", {}, nullptr, {{"Documents", "Games"}}},
        {"a doubled '/' in HOME, the game folder the home folder's", {}, {}, "Quest/",
         "Documents/Quest/", {}, nullptr, {}, {}, true},
        {"a doubled '/' in HOME, the game folder the home folder's and holding saves",
         {"Quest/"}, {"Documents"}, "Quest/", "Documents/Quest/", {}, nullptr, {}, {}, true},
    };
    PartyOnAMap();
    Data->ExeReadOnly = true;
    Data->FolderName = "Quest";
    int n = 0;
    for (const TCase& c : cases) {
        test::TEnvironmentScope environment;
        environment.UnsetUserFolders();
        const std::string name = "home" + std::to_string(++n), under = name + "/";
        const std::string path = Folder.MakeFolder(name) + "/";
        const std::string home = c.DoubledSlash ? Folder.Path() + "/" + under : path;
        environment.Set("HOME", home);
        for (const auto& [variable, value] : c.Environment)
            environment.Set(variable, value[0] == '~' ? path + value.substr(value.size() > 1 ? 2 : 1)
                                                      : value);
        if (c.UserDirs) Folder.Write(under + ".config/user-dirs.dirs", c.UserDirs);
        for (const std::string& folder : c.Saved) {
            Folder.MakeFolder(under + folder);
            Data->SaveToFile(path + folder + "Save02.qsd");
        }
        for (const std::string& folder : c.Made)
            Folder.MakeFolder(under + folder);
        for (const std::string& file : c.Files)
            Folder.Write(under + file, "x");
        for (const auto& [link, target] : c.Links)
            ASSERT_EQ(symlink((path + target).c_str(), (path + link).c_str()), 0) << c.What;
        if (c.Game) {
            GameFolder = AddTrailingBackslash(Folder.MakeFolder(under + c.Game));
            test::WritePartyMap(MapFile, GameFolder);
        }
        const std::string expected = home + c.Expected;
        const bool existed = DirectoryExists(expected);
        EXPECT_EQ(Data->SlotPath(2), expected + "Save02.qsd") << c.What;
        const bool held = std::find(c.Saved.begin(), c.Saved.end(), c.Expected) != c.Saved.end();
        EXPECT_EQ(Data->LoadSlotHeader(2), held) << c.What;
        EXPECT_EQ(Data->LoadSlot(2), held) << c.What;
        EXPECT_FALSE(Data->LoadSlotHeader(5)) << c.What;
        EXPECT_EQ(DirectoryExists(expected), existed) << c.What << ": made by a look";
        // A new save joins the others (its folder made with the folders
        // above it), and loads.
        EXPECT_EQ(Data->SlotFileName(5), expected + "Save05.qsd") << c.What;
        Data->SaveSlot(5);
        EXPECT_TRUE(FileExists(path + c.Expected + "Save05.qsd")) << c.What;
        EXPECT_TRUE(Data->LoadSlot(5)) << c.What;
        if (c.Game) {
            EXPECT_FALSE(FileExists(GameFolder + "Save05.qsd")) << c.What;
        }
        GameFolder = Folder.Path();
    }
}

// Without HOME the places are those of the password database's home
// folder for the user, in their order; looking at them makes nothing.
TEST_F(SaveDataTest, WithoutHomeTheSavesGoUnderThePasswordDatabasesHome) {
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    const std::string home = AddTrailingBackslash(pw->pw_dir);
    test::TEnvironmentScope environment;
    environment.Unset("HOME");
    environment.UnsetUserFolders();
    Data->ExeReadOnly = true;
    Data->FolderName = "Kivo test game that is nowhere";
    const std::string name = Data->FolderName + "/";
    std::vector<std::string> folders;
    for (const TQyrgSaveData::TSavePlace& place : Data->SavePlaces())
        folders.push_back(place.Folder);
    const std::vector<std::string> expected = {home + "Documents/" + name, home + name,
                                               home + "Documents/" + name, home + "Desktop/" + name,
                                               home + ".local/share/" + name};
    EXPECT_EQ(folders, expected);
    const std::string chosen = Data->SaveFolder();
    EXPECT_NE(std::find(expected.begin(), expected.end(), chosen), expected.end()) << chosen;
    EXPECT_FALSE(DirectoryExists(chosen));
}

// The save folder cannot be made (a file stands where it would be): the
// scan is false without raising, a save raises.
TEST_F(SaveDataTest, UnmakeableFolderNeverRaisesFromTheScan) {
    test::WriteFileBytes(Folder.Path() + "blocker", Hex("00"));
    GameFolder = Folder.Path() + "blocker/game/";
    EXPECT_FALSE(Data->LoadSlotHeader(1));
    EXPECT_THROW(Data->SaveSlot(1), EStreamError);
}

using test::TFileSizeLimit;

TEST_F(SaveDataTest, SaveThatFailsHalfWayKeepsTheOldSlot) {
    Data->SaveSlot(2);
    const Bytes old = FileOf(2);
    SetFixedDateTime(SavedTime + 1);
    {
        // A full disk: the new image cannot be written beyond 4 bytes.
        TFileSizeLimit limit(4);
        EXPECT_THROW(Data->SaveSlot(2), EStreamError);
    }
    EXPECT_EQ(FileOf(2), old);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    // The game in play is untouched and saves once the disk has room.
    Data->SaveSlot(2);
    EXPECT_NE(FileOf(2), old);
}

TEST(AtomicFile, ReplacesOnlyWhenComplete) {
    test::TScratchFolder folder;
    const std::string path = folder.Write("file.bin", Hex("01 02 03"));
    const Bytes data = Hex("0A 0B 0C 0D");
    WriteFileAtomically(path, data.data(), data.size());
    EXPECT_EQ(test::ReadFileBytes(path), data);
    // A folder that does not exist: nothing is made, the error says so.
    EXPECT_THROW(WriteFileAtomically(folder.Path() + "none/file.bin", data.data(), data.size()),
                 EFCreateError);
}

TEST_F(SaveDataTest, ASaveRemovesWhatKilledSavesLeftInItsFolder) {
    // What a save killed between its temporary file and the rename leaves,
    // and files that only look alike.
    const std::vector<std::string> stale{"Save02.qsd.AbC123", "Save07.qsd.x1y2z3"};
    const std::vector<std::string> kept{"Save02.qsd.bak", "Save02.qsd.abc12", "notes.txt.abcdef",
                                        "Save05.qsd", "qsd.123456"};
    for (const std::string& name : stale)
        Folder.Write(name, Hex("0B 51"));
    for (const std::string& name : kept)
        Folder.Write(name, Hex("01"));
    Folder.MakeFolder("Save03.qsd.ffffff");
    Data->SaveSlot(2);
    for (const std::string& name : stale)
        EXPECT_FALSE(FileExists(Folder.Path() + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(FileExists(Folder.Path() + name)) << name;
    EXPECT_TRUE(DirectoryExists(Folder.Path() + "Save03.qsd.ffffff"));
    EXPECT_TRUE(Data->LoadSlotHeader(2));
}

TEST(AtomicFile, ErrorsNameTheFileTheyConcern) {
    test::TScratchFolder folder;
    const std::string path = folder.Path() + "none/file.bin";
    const Bytes data = Hex("0A");
    try {
        WriteFileAtomically(path, data.data(), data.size());
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.FileName, path);
    }
}

TEST_F(SaveDataTest, NewGameWithoutPartyStartRaises) {
    TQyrMapTree tree;
    MapTree = &tree;
    GameSaveHeader->LeaderName = "old";
    EXPECT_TRUE(
        test::RaisesMessage([&] { Data->NewGame(); }, "You must set a starting party position."));
    EXPECT_EQ(GameSaveHeader->LeaderName, "");
    tree.StartPositions.Positions[0] = {1, 4, 5};
    EXPECT_NO_THROW(Data->NewGame());
    MapTree = nullptr;
}

// ---- running scripts read back ----

// The interpreter that holds the frame: the foreground one (record 113), a
// map event's (inside record 111) or a common event's (record 114).
enum class TOwner { Foreground, MapEvent, CommonEvent };
// The frame's script: two label lines, the second the end line or not, or
// no lines at all.
enum class TScript { Ended, Unended, Empty };

struct TSavedFrame {
    const char* Name;
    TOwner Owner;
    TScript Script;
    int32_t Position;
    int32_t EventID;
    // The save loads (else the load raises the read error).
    bool Loads;
};

void PrintTo(const TSavedFrame& frame, std::ostream* out) {
    *out << frame.Name;
}

// A map with events 1 and 2 in play, their run-time events, and one
// database common event; the saved frame sits in the interpreter the case
// names.
class SavedFrameTest : public SaveDataTest, public ::testing::WithParamInterface<TSavedFrame> {
protected:
    void SetUp() override {
        SaveDataTest::SetUp();
        PartyOnAMap();
        MapFile.Events.FindOrAddItem(1);
        MapFile.Events.FindOrAddItem(2);
        test::WriteMapFile(MapFile, Folder.Path());
        GameMap->Setup(true);
        DbCommonEvent->FindOrAddItem(1);
        GameCommonEvent->Reset();
    }
    // The map file's save counter, in the file and in the map in play.
    void MapCounter(int32_t n) {
        MapFile.SaveCounter = n;
        test::WriteMapFile(MapFile, Folder.Path());
        CurrentMap->SaveCounter = n;
    }
    static TQyrgBaseScripter& Owner(TOwner owner) {
        switch (owner) {
        case TOwner::MapEvent:
            return *TQyrgEvent::ItemByID(1)->Interpreter;
        case TOwner::CommonEvent:
            return *GameCommonEvent->ItemByIndex(0)->Interpreter;
        default:
            return *GameScripter;
        }
    }
    static TQyrEventScriptList Script(TScript kind) {
        if (kind == TScript::Empty) return {};
        return ScriptLines({{ecLabel}, {kind == TScript::Ended ? ecEnd : ecLabel}});
    }
};

// A frame the interpreter could not run (its fetch would assert, or its
// event lookup raise) breaks the save at the load; the header scan of the
// slot list still reads it. A frame that fits comes back as it was.
TEST_P(SavedFrameTest, AFrameThatCannotRunBreaksTheLoad) {
    const TSavedFrame& c = GetParam();
    Owner(c.Owner).PushScript(c.EventID, Script(c.Script)).Position = c.Position;
    GameSystem->SetVariable(4, 44);
    Data->SaveSlot(12);
    Owner(c.Owner).Clear();
    EXPECT_TRUE(Data->LoadSlotHeader(12));
    EXPECT_DOUBLE_EQ(GameSaveHeader->Time, SavedTime);
    if (!c.Loads) {
        EXPECT_THROW(Data->LoadSlot(12), EReadError);
        return;
    }
    ASSERT_TRUE(Data->LoadSlot(12));
    EXPECT_EQ(GameSystem->GetVariable(4), 44);
    ASSERT_EQ(Owner(c.Owner).Frames.Count(), 1);
    EXPECT_EQ(Owner(c.Owner).TopFrame().Position, c.Position);
    EXPECT_EQ(Owner(c.Owner).TopFrame().EventID, c.EventID);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SavedFrameTest,
    ::testing::Values(
        TSavedFrame{"fits", TOwner::Foreground, TScript::Ended, 1, 2, true},
        // Event 2's row is read after event 1's: the map is complete first.
        TSavedFrame{"event_names_a_later_event", TOwner::MapEvent, TScript::Ended, 0, 2, true},
        TSavedFrame{"common_event_fits", TOwner::CommonEvent, TScript::Ended, 1, 0, true},
        TSavedFrame{"position_past_the_end", TOwner::Foreground, TScript::Ended, 2, 0, false},
        TSavedFrame{"negative_position", TOwner::Foreground, TScript::Ended, -1, 0, false},
        TSavedFrame{"no_end_line", TOwner::Foreground, TScript::Unended, 0, 0, false},
        TSavedFrame{"no_lines", TOwner::Foreground, TScript::Empty, 0, 0, false},
        TSavedFrame{"missing_event", TOwner::Foreground, TScript::Ended, 0, 7, false},
        TSavedFrame{"event_position_past_the_end", TOwner::MapEvent, TScript::Ended, 5, 1, false},
        TSavedFrame{"event_no_end_line", TOwner::MapEvent, TScript::Unended, 0, 1, false},
        TSavedFrame{"event_names_a_missing_event", TOwner::MapEvent, TScript::Ended, 0, 3, false},
        TSavedFrame{"common_event_negative_position", TOwner::CommonEvent, TScript::Ended, -3, 0,
                    false},
        TSavedFrame{"common_event_no_end_line", TOwner::CommonEvent, TScript::Unended, 0, 0, false},
        TSavedFrame{"common_event_missing_event", TOwner::CommonEvent, TScript::Ended, 1, 9,
                    false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Frames that the load does not restore, because the map file or the
// database changed since the save, are not looked at: the save loads with
// nothing running.
TEST_F(SavedFrameTest, FramesThatAreNotRestoredAreNotChecked) {
    for (const TOwner owner : {TOwner::Foreground, TOwner::MapEvent, TOwner::CommonEvent}) {
        MapCounter(3);
        DbSystem->SaveCount = 3;
        Owner(owner).PushScript(0, Script(TScript::Unended)).Position = 9;
        Data->SaveSlot(13);
        Owner(owner).Clear();
        EXPECT_THROW(Data->LoadSlot(13), EReadError);
        Owner(owner).Clear();
        if (owner == TOwner::CommonEvent)
            DbSystem->SaveCount = 4;
        else
            MapCounter(4);
        ASSERT_TRUE(Data->LoadSlot(13));
        EXPECT_FALSE(Owner(owner).IsRunning());
        Owner(owner).Clear();
    }
}

TEST(SaveHeader, FacesOutsideTheFourMembersAreEmpty) {
    TQyrgSaveHeader h;
    h.Face1Name = "A";
    h.Face4Name = "D";
    h.Face4Index = 7;
    EXPECT_EQ(h.FaceName(0), "A");
    EXPECT_EQ(h.FaceName(3), "D");
    EXPECT_EQ(h.FaceIndex(3), 7);
    for (int32_t m : {-1, 4, 100}) {
        EXPECT_EQ(h.FaceName(m), "");
        EXPECT_EQ(h.FaceIndex(m), 0);
    }
}

} // namespace
} // namespace kivo

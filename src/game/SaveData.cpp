/*
 * Holds the game state in globals and turns it into a save image and back. The constructor makes
 * the state objects and links them; ResetAll empties them for a new game or a full load. Saving
 * and loading both go through one table that ties a code to each saved object, so a record is
 * written and read by the same object. Slot calls pick a folder and file name, then pass the image
 * through memory. HeaderOnly, set by LoadSlot and LoadSlotHeader, tells the loaders whether to do
 * a full load or read the summary alone.
 */
#include "game/SaveData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "data/FileSignature.h"
#include "data/LoadBudget.h"
#include "data/QD_MapTree.h"
#include "data/StreamUtils.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/HelperUtils.h"
#include "media/RuntimeData.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Folders.h"

namespace kivo {

const char* const SaveDataSignature = "QyrSaveData";

TQyrFieldSceneLink* FieldSceneLink = nullptr;

TQyrgSaveHeader* GameSaveHeader = nullptr;
TQyrgSaveData* GameSaveData = nullptr;

// ---- the header ----

void TQyrgSaveHeader::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // These codes are part of the file format, so a changed number no longer matches the fields in
    // existing saves. From 21 to 28 the odd codes hold face names and the even ones the index that
    // goes with the name before.
    switch (code) {
    case 1:
        data.DefineDouble(&Time, 0.0);
        break;
    case 11:
        data.DefineString(&LeaderName, true);
        break;
    case 12:
        data.DefineInteger(&LeaderLevel, 0);
        break;
    case 13:
        data.DefineInteger(&LeaderHP, 0);
        break;
    case 21:
        data.DefineString(&Face1Name, true);
        break;
    case 22:
        data.DefineInteger(&Face1Index, 0);
        break;
    case 23:
        data.DefineString(&Face2Name, true);
        break;
    case 24:
        data.DefineInteger(&Face2Index, 0);
        break;
    case 25:
        data.DefineString(&Face3Name, true);
        break;
    case 26:
        data.DefineInteger(&Face3Index, 0);
        break;
    case 27:
        data.DefineString(&Face4Name, true);
        break;
    case 28:
        data.DefineInteger(&Face4Index, 0);
        break;
    default:
        break;
    }
}

void TQyrgSaveHeader::Clear() {
    Time = 0.0;
    LeaderName.clear();
    LeaderLevel = 0;
    LeaderHP = 0;
    Face1Name.clear();
    Face1Index = 0;
    Face2Name.clear();
    Face2Index = 0;
    Face3Name.clear();
    Face3Index = 0;
    Face4Name.clear();
    Face4Index = 0;
}

void TQyrgSaveHeader::SaveToStream(TStream& stream) {
    // During a catalog copy the fields are written as they stand; gathering them again here would
    // replace the copied header with the current party and time.
    if (IsCatalogCopying()) return TCatalogBaseItem::SaveToStream(stream);
    // Without this, a party smaller than the one last held here would leave old faces behind. With
    // no party at all, Time is the only field filled.
    Clear();
    Time = NowDateTime();
    if (GamePartyInfo && GamePartyInfo->MemberCount > 0) {
        const TQyrgPlayerItem& leader = *GamePartyInfo->Member(0);
        LeaderName = leader.GetName();
        LeaderLevel = leader.GetLevel();
        LeaderHP = leader.HP;
        // The two arrays run in parallel, so one index selects the matching name and index fields.
        // A party of two fills pairs 0 and 1 and leaves the others cleared; a party of six stops
        // after pair 3.
        std::string* names[] = {&Face1Name, &Face2Name, &Face3Name, &Face4Name};
        int32_t* indexes[] = {&Face1Index, &Face2Index, &Face3Index, &Face4Index};
        for (int32_t n = 0; n < GamePartyInfo->MemberCount && n < 4; n++) {
            const TQyrgPlayerItem& member = *GamePartyInfo->Member(n);
            *names[n] = member.GetFaceName();
            *indexes[n] = member.GetFaceIndex();
        }
    }
    TCatalogBaseItem::SaveToStream(stream);
}

std::string TQyrgSaveHeader::FaceName(int32_t member) const {
    switch (member) {
    case 0:
        return Face1Name;
    case 1:
        return Face2Name;
    case 2:
        return Face3Name;
    case 3:
        return Face4Name;
    default:
        return {};
    }
}

int32_t TQyrgSaveHeader::FaceIndex(int32_t member) const {
    switch (member) {
    case 0:
        return Face1Index;
    case 1:
        return Face2Index;
    case 2:
        return Face3Index;
    case 3:
        return Face4Index;
    default:
        return 0;
    }
}

// ---- the saved objects ----

namespace {

// One state object at its top-level code: a record or a table.
struct TSavedObject {
    // In each row exactly one of Record and Table is set, because the two base types have separate
    // stream methods. Save and Load test Record and otherwise use Table without a check.
    int32_t Code;
    TCatalogBaseItem* Record;
    TCatalog* Table;

    void Save(TStream& stream) const {
        if (Record)
            Record->SaveToStream(stream);
        else
            Table->SaveToStream(stream);
    }
    void Load(TStream& stream) const {
        if (Record)
            Record->LoadFromStream(stream);
        else
            Table->LoadFromStream(stream);
    }
};

// The saved objects in code order, 100..114.
std::vector<TSavedObject> SavedObjects() {
    // The list is built anew on each call because it copies the current values of the globals,
    // which change when the objects are created or freed. The header stays first so that a
    // header-only read can stop after one record.
    std::vector<TSavedObject> objects;
    objects.push_back({100, GameSaveHeader, nullptr});
    objects.push_back({101, GameSystem, nullptr});
    objects.push_back({102, GameScreen, nullptr});
    objects.push_back({103, nullptr, GamePicture});
    objects.push_back({104, GameParty, nullptr});
    objects.push_back({105, GameShip1, nullptr});
    objects.push_back({106, GameShip2, nullptr});
    objects.push_back({107, GameShip3, nullptr});
    objects.push_back({108, nullptr, GamePlayer});
    objects.push_back({109, GamePartyInfo, nullptr});
    objects.push_back({110, nullptr, GameTeleport});
    objects.push_back({111, GameMap, nullptr});
    objects.push_back({112, GamePanorama, nullptr});
    objects.push_back({113, GameScripter, nullptr});
    objects.push_back({114, nullptr, GameCommonEvent});
    return objects;
}

const TSavedObject* SavedObject(const std::vector<TSavedObject>& objects, int32_t code) {
    for (const TSavedObject& object : objects)
        if (object.Code == code) return &object;
    return nullptr;
}

// Every interpreter a load restored (the foreground one, the map events'
// and the common events'), checked once all records are read, so a frame
// may name any event of the restored map.
void CheckRestoredInterpreters() {
    GameScripter->CheckFrames();
    for (int32_t i = 0; i < MapEventLink().EventCount(); ++i)
        TQyrgEvent::ItemByIndex(i)->Interpreter->CheckFrames();
    for (int32_t i = 0; i < GameCommonEvent->Count(); ++i)
        GameCommonEvent->ItemByIndex(i)->Interpreter->CheckFrames();
}

// The file name of a slot, clamped to 1..15.
std::string SlotName(int32_t slot) {
    char name[16];
    // Slot 3 gives "Save03.qsd"; slot 0 is clamped to "Save01.qsd" and slot 99 to "Save15.qsd".
    // The longest result is ten characters, which fits the buffer with its terminator.
    std::snprintf(name, sizeof name, "Save%.2d.qsd",
                  static_cast<int>(Clamp(slot, 1, SaveSlotCount)));
    return name;
}

bool HoldsSaves(const std::string& folder) {
    for (int32_t slot = 1; slot <= SaveSlotCount; ++slot)
        if (FileExists(folder + SlotName(slot))) return true;
    return false;
}

} // namespace

// ---- the save data ----

TQyrgSaveData::TQyrgSaveData() {
    // The destructor does not run for an object whose constructor throws, so the objects already
    // made have to be freed here before the exception goes on.
    try {
        CreateObjects();
    } catch (...) {
        // A database that one of the objects refuses: those made go again.
        FreeObjects();
        throw;
    }
}

TQyrgSaveData::~TQyrgSaveData() { FreeObjects(); }

void TQyrgSaveData::CreateObjects() {
    // Published before the state objects are made, so the global is already set while their
    // constructors run.
    GameSaveData = this;
    GameSaveHeader = new TQyrgSaveHeader();
    GameSystem = new TQyrgSystem();
    GameScreen = new TQyrgScreen();
    GamePicture = new TQyrgPicture();
    GameParty = new TQyrgParty();
    GameShip1 = new TQyrgShip(1);
    GameShip2 = new TQyrgShip(2);
    GameShip3 = new TQyrgShip(3);
    GamePlayer = new TQyrgPlayer();
    GamePartyInfo = new TQyrgPartyInfo();
    GameTeleport = new TQyrgTeleport();
    GameMap = new TQyrgMap();
    GamePanorama = new TQyrgPanorama();
    GameScripter = new TQyrgScripter();
    GameCommonEvent = new TQyrgCommonEvent();
    GameMonster = new TQyrgMonster();
    GameBattleScripter = new TQyrgBattleScripter();
    // The links hold plain pointers to the party, the ships and the map's events, so they can only
    // be set once those objects exist.
    GameMap->Party = GameParty;
    GameMap->Vehicles = {GameShip1, GameShip2, GameShip3};
    ScriptLinks.Map = &MapEventLink();
    ScriptLinks.Party = GameParty;
}

void TQyrgSaveData::FreeObjects() {
    delete GameSaveHeader;
    GameSaveHeader = nullptr;
    delete GameSystem;
    GameSystem = nullptr;
    delete GameScreen;
    GameScreen = nullptr;
    delete GamePicture;
    GamePicture = nullptr;
    // The script links are cleared while GameParty and the map are still alive, and only if they
    // still point to these objects. The comparison has to come before the delete, since GameParty
    // is null afterwards.
    if (ScriptLinks.Party == GameParty) ScriptLinks.Party = nullptr;
    if (ScriptLinks.Map == &MapEventLink()) ScriptLinks.Map = nullptr;
    delete GameParty;
    GameParty = nullptr;
    delete GameShip1;
    GameShip1 = nullptr;
    delete GameShip2;
    GameShip2 = nullptr;
    delete GameShip3;
    GameShip3 = nullptr;
    delete GamePlayer;
    GamePlayer = nullptr;
    delete GamePartyInfo;
    GamePartyInfo = nullptr;
    delete GameTeleport;
    GameTeleport = nullptr;
    delete GameMap;
    GameMap = nullptr;
    delete GamePanorama;
    GamePanorama = nullptr;
    delete GameScripter;
    GameScripter = nullptr;
    delete GameCommonEvent;
    GameCommonEvent = nullptr;
    delete GameMonster;
    GameMonster = nullptr;
    delete GameBattleScripter;
    GameBattleScripter = nullptr;
    // The global is left alone when it already names another instance.
    if (GameSaveData == this) GameSaveData = nullptr;
}

void TQyrgSaveData::ResetAll() {
    // None of the globals is tested for null, so this may only be called while the objects made by
    // CreateObjects exist.
    GameSaveHeader->Clear();
    GameSystem->Clear();
    GameScreen->Clear();
    GamePicture->CreateSlots();
    GameParty->Clear();
    GameShip1->Clear();
    GameShip2->Clear();
    GameShip3->Clear();
    GamePlayer->Reset();
    GamePartyInfo->Clear();
    GameTeleport->Reset();
    GameMap->Clear();
    GameMap->LeaveMap();
    GamePanorama->Clear();
    GameScripter->Clear();
    GameCommonEvent->Reset();
    GameMonster->Clear();
    GameBattleScripter->Clear();
}

void TQyrgSaveData::NewGame() {
    // The reset comes before the check of the start position, so the exception below leaves an
    // emptied state and not the former game.
    ResetAll();
    if (!MapTree || MapTree->StartPositions.GetMapID(0) == 0)
        throw Exception("You must set a starting party position.");
    if (!FieldSceneLink) return;
    FieldSceneLink->RequestTransfer(MapTree->StartPositions.GetMapID(0),
                                    MapTree->StartPositions.GetX(0),
                                    MapTree->StartPositions.GetY(0), 0);
    FieldSceneLink->DoTransfer();
}

std::vector<TQyrgSaveData::TSavePlace> TQyrgSaveData::SavePlaces() const {
    const std::string documents = GetNamedDocumentsFolder();
    const std::string home = GetHomeFolder();
    const std::string name = FolderName + PathDelim;
    // The documents place appears twice on purpose. If the documents folder is missing but the
    // home folder exists, the first entry is refused and the home place is taken; the third entry,
    // with no required folder, is reached only when home is refused too.
    return {{documents + name, documents}, {home + name, ""}, {documents + name, ""},
            {GetNamedDesktopFolder() + name, ""}, {GetDataFolder() + name, ""}};
}

namespace {

// The game folder stands where the place would be.
constexpr int IsTheGameFolder = -1;

// 0 when new saves can go to the place, else why not: IsTheGameFolder or
// an errno value. A place is made when missing, with the folders above it,
// but a missing home folder is never made.
int PlaceRefusedBecause(const TQyrgSaveData::TSavePlace& place, const std::string& home) {
    if (SameFolder(place.Folder, GameFolder)) return IsTheGameFolder;
    if (!place.MustExist.empty())
        if (const int why = NotAFolderBecause(place.MustExist)) return why;
    // Making the place also makes the folders above it, so a place inside a missing home folder
    // has to be refused before the next call could create that home folder.
    if (IsWithinFolder(place.Folder, home))
        if (const int why = NotAFolderBecause(home)) return why;
    return FolderCannotBeMadeBecause(place.Folder);
}

} // namespace

std::string TQyrgSaveData::SaveFolder() const {
    if (!ExeReadOnly) return GameFolder;
    // Saves stay where they were made: the first place that holds saves of
    // the game keeps them, also when a place before it appeared since (a
    // documents folder made after saves went to the home folder) or can no
    // longer be written to. The game folder itself never counts.
    const std::vector<TSavePlace> places = SavePlaces();
    for (const TSavePlace& place : places)
        if (!SameFolder(place.Folder, GameFolder) && HoldsSaves(place.Folder)) return place.Folder;
    // Else the first place that new saves can go to.
    const std::string home = GetHomeFolder();
    // Collects each refused folder with its reason, and is used only if the loop finds no place.
    std::string tried;
    for (const TSavePlace& place : places) {
        const int why = PlaceRefusedBecause(place, home);
        if (why == 0) return place.Folder;
        const std::string named = "\"" + place.Folder + "\"";
        // A folder that is listed twice is reported once, with its first reason. The quotes are
        // part of the search text, so "/a/" is not taken for found inside "/a/b/".
        if (tried.find(named) != std::string::npos) continue;
        tried += (tried.empty() ? "" : ", ") + named + " (" +
                 (why == IsTheGameFolder ? std::string("the game folder itself")
                                         : std::string(std::strerror(why))) +
                 ")";
    }
    EFCreateError error("No folder for the saves can be made: " + tried + ".");
    error.FileName = places.front().Folder;
    throw error;
}

std::string TQyrgSaveData::SlotPath(int32_t slot) const {
    return SaveFolder() + SlotName(slot);
}

std::string TQyrgSaveData::SlotFileName(int32_t slot) const {
    const std::string folder = SaveFolder();
    // An empty folder skips the creation, and the bare file name is then relative to the current
    // directory.
    if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder)) {
        // Read at once, since building the message below may call library functions that change
        // errno.
        const int why = errno;
        EFCreateError error("Cannot create folder \"" + folder + "\". " + std::strerror(why));
        error.FileName = folder;
        throw error;
    }
    return folder + SlotName(slot);
}

void TQyrgSaveData::SaveSlot(int32_t slot) {
    SaveToFile(SlotFileName(slot));
}

bool TQyrgSaveData::LoadSlot(int32_t slot) {
    // LoadSlotHeader leaves this at 1, and both loaders branch on it, so it must be cleared for a
    // full load. The file test then comes before any reset, which keeps the running game intact
    // when the slot is empty.
    HeaderOnly = 0;
    const std::string name = SlotPath(slot);
    if (!FileExists(name)) return false;
    LoadFromFile(name);
    return true;
}

bool TQyrgSaveData::LoadSlotHeader(int32_t slot) {
    try {
        // Cleared before the file is looked for, so an empty slot shows Time 0 and no names
        // instead of the slot read before it.
        GameSaveHeader->Clear();
        HeaderOnly = 1;
        const std::string name = SlotPath(slot);
        if (!FileExists(name)) return false;
        LoadFromFile(name);
        return true;
    } catch (...) {
        return false;
    }
}

void TQyrgSaveData::SaveToFile(const std::string& fileName) {
    // The whole image is built in memory first, so an object that fails to save raises before the
    // slot's file is touched.
    TMemoryStream image;
    SaveToStream(image);
    RemoveStaleTemporaryFiles(fileName);
    WriteFileAtomically(fileName, image.Memory(), static_cast<size_t>(image.Size()));
}

void TQyrgSaveData::LoadFromFile(const std::string& fileName) {
    // A header-only read must not disturb the game in progress. A full load resets before the file
    // is opened, so records absent from the file leave their objects in the reset state.
    if (!HeaderOnly) ResetAll();
    ConcerningFile(fileName, [&] {
        TMemoryStream image;
        image.LoadFromFile(fileName);
        image.SetPosition(0);
        LoadFromStream(image);
    });
}

void TQyrgSaveData::SaveToStream(TStream& stream) {
    WriteSignature(stream, SaveDataSignature);
    for (const TSavedObject& object : SavedObjects()) {
        WriteBerInt(stream, object.Code);
        WriteSized(stream, [&](TStream& into) { object.Save(into); });
    }
}

void TQyrgSaveData::LoadFromStream(TStream& stream) {
    ReadSignature(stream, SaveDataSignature);
    TLoadBudget budget(stream.GetSize());
    const std::vector<TSavedObject> objects = SavedObjects();
    while (stream.Remaining() > 0) {
        const int32_t code = ReadBerInt(stream);
        const int32_t size = ReadBerInt(stream);
        // A negative size would move the position backwards below, and the same bytes could be
        // read over and over.
        if (size < 0) throw EReadError();
        const int64_t start = stream.GetPosition();
        const TSavedObject* object = SavedObject(objects, code);
        if (object && (!HeaderOnly || code == 100)) {
            // A last record whose size runs past the end reads the bytes that
            // exist; the position then lies past the end and the loop ends.
            const int64_t held = std::min<int64_t>(size, stream.Remaining());
            // Sized by the bytes that exist and not by the stored size: a record claiming 1000
            // bytes with 40 left allocates 40.
            std::vector<uint8_t> payload(static_cast<size_t>(held));
            stream.ReadBuffer(payload.data(), held);
            TMemoryStream record(std::move(payload));
            object->Load(record);
        }
        // Counted from the start of the payload and not from where the object stopped reading, so
        // unknown codes and records that are only partly read still lead to the next code.
        stream.SetPosition(start + size);
        // If no record has code 100, the loop passes over all records without loading them and the
        // header keeps its earlier contents.
        if (HeaderOnly && code == 100) return;
    }
    if (HeaderOnly) return;
    CheckRestoredInterpreters();
    // Runs only after all records are loaded and the interpreters have passed their check; an
    // exception above skips it.
    GameScreen->RestoreAnimation();
}

} // namespace kivo

// The owner of the run-time game state and the save files.
//
// TQyrgSaveData creates the game-state objects into their globals, resets
// them for a new game or a load, and writes and reads the fifteen slot
// files "Save%.2d.qsd": the signature "QyrSaveData", then one top-level
// record per state object (code, payload size, payload) in code order.
// TQyrgSaveHeader, code 100, is the summary of the party that the title and
// the save scene read without loading the rest.
//
// Every state object has its code in the table of saved objects
// (SaveData.cpp); a code that the table does not hold is skipped by its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "platform/Stream.h"

namespace kivo {

// The signature at the start of every save file.
extern const char* const SaveDataSignature;
// The slots are 1..SaveSlotCount.
inline constexpr int32_t SaveSlotCount = 15;

class TQyrgSaveHeader : public TCatalogBaseItem {
public:
    TQyrgSaveHeader() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Fills the fields from the party and the clock, then writes the record.
    void SaveToStream(TStream& stream) override;

    // Face file name and index of party member 0..3; empty and 0 for any
    // other number.
    std::string FaceName(int32_t member) const;
    int32_t FaceIndex(int32_t member) const;

    // Local date and time of the save (days since 30 December 1899); 0 is an
    // empty slot.
    double Time = 0.0;
    std::string LeaderName;
    int32_t LeaderLevel = 0;
    int32_t LeaderHP = 0;
    std::string Face1Name;
    int32_t Face1Index = 0;
    std::string Face2Name;
    int32_t Face2Index = 0;
    std::string Face3Name;
    int32_t Face3Index = 0;
    std::string Face4Name;
    int32_t Face4Index = 0;
};

class TQyrgSaveData;

extern TQyrgSaveHeader* GameSaveHeader;
extern TQyrgSaveData* GameSaveData;

class TQyrgSaveData {
public:
    // Creates the state objects in their order and publishes each (and
    // itself) in its global. The database must be loaded first.
    TQyrgSaveData();
    ~TQyrgSaveData();
    TQyrgSaveData(const TQyrgSaveData&) = delete;
    TQyrgSaveData& operator=(const TQyrgSaveData&) = delete;

    // Resets every state object in its order; the run-time map leaves the
    // map it was on (no events, CurrentMap holds map 0).
    void ResetAll();
    // ResetAll; raises Exception "You must set a starting party position."
    // when the map tree has no party start (map ID 0). Otherwise the field
    // scene (when there is one) transfers the party to its start at once.
    void NewGame();

    // A place a read-only game's saves may go: a folder named like the game
    // folder (FolderName) with its trailing '/', and a folder that must
    // already be there for new saves to go to it (empty: none).
    struct TSavePlace {
        std::string Folder;
        std::string MustExist;
    };
    // The places in the order they are looked at: the documents folder's
    // (when there is a documents folder), the home folder's, the documents
    // folder's (made when missing), the desktop folder's and the data
    // folder's (GetDataFolder).
    std::vector<TSavePlace> SavePlaces() const;
    // The folder of the slot files with its trailing '/': the game folder,
    // or, when ExeReadOnly, the first of SavePlaces that holds a slot file
    // (the game folder itself aside), else the first that new saves can go
    // to: not the game folder, and there or makeable, with its MustExist
    // folder there and never by making a missing home folder. Raises
    // EFCreateError, naming each place and why it fails, when none can be
    // had. Does not create it.
    std::string SaveFolder() const;
    // The full path of the slot's file (the slot clamped to 1..15), without
    // making its folder: what the slot is read from.
    std::string SlotPath(int32_t slot) const;
    // The same, making the save folder when it is missing (EFCreateError
    // when it cannot): what the slot is written to.
    std::string SlotFileName(int32_t slot) const;

    // Writes the slot's file. The file is replaced only once the whole new
    // image is on the disk: a failure raises and keeps the old file.
    void SaveSlot(int32_t slot);
    // Full load; false, with nothing changed, when the file does not exist.
    // Neither read makes the save folder.
    // A broken file raises after the reset and the records read so far.
    bool LoadSlot(int32_t slot);
    // Reads only the header into GameSaveHeader (cleared first); true when
    // the file exists and read without error. Never raises.
    bool LoadSlotHeader(int32_t slot);

    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    // Reads a save image. Every record is read from its own payload only,
    // so a record cannot read into the next; a last record whose size runs
    // past the end reads the bytes that exist. The read is charged to one
    // budget of the stream's size (data/LoadBudget.h). A full load then
    // checks the running scripts it restored (CheckFrames): a save whose
    // frames do not fit their scripts or the map raises EReadError.
    void LoadFromStream(TStream& stream);

    // True while a slot is read for its header only.
    uint8_t HeaderOnly = 0;
    // Where the slot files go; the main form sets them from its start-up
    // flags (the game folder not writable by the user, and its own name).
    bool ExeReadOnly = false;
    std::string FolderName;

private:
    void CreateObjects();
    // Frees every state object that exists and clears its global.
    void FreeObjects();
};

} // namespace kivo

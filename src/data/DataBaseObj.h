// The game database: the root that reads KIVO_RT.qdb and the global tables
// and records it fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace kivo {

class TQyrPlayer;
class TQyrSkill;
class TQyrItem;
class TQyrMonster;
class TQyrMonGroup;
class TQyrGround;
class TQyrAttrib;
class TQyrStatus;
class TQyrAnimation;
class TQyrChipSet;
class TQyrVocabulary;
class TQyrSystem;
class TQyrSwitch;
class TQyrVariable;
class TQyrCommonEvent;
class TQyrBattle;
class TQyrJob;
class TQyrAnimation2;
class TQyrDataBase;

// The tables of the database; created by TQyrDataBase and null without one.
extern TQyrPlayer* DbPlayer;           // actors, top-level code 11
extern TQyrSkill* DbSkill;             // 12
extern TQyrItem* DbItem;               // 13
extern TQyrMonster* DbMonster;         // enemies, 14
extern TQyrMonGroup* DbMonGroup;       // troops, 15
extern TQyrGround* DbGround;           // terrain, 16
extern TQyrAttrib* DbAttrib;           // attributes, 17
extern TQyrStatus* DbStatus;           // conditions, 18
extern TQyrAnimation* DbAnimation;     // battle animations, 19
extern TQyrChipSet* DbChipSet;         // tile sets, 20
extern TQyrVocabulary* DbVocabulary;   // record, 21
extern TQyrSystem* DbSystem;           // record, 22
extern TQyrSwitch* DbSwitch;           // switch names, 23
extern TQyrVariable* DbVariable;       // variable names, 24
extern TQyrCommonEvent* DbCommonEvent; // 25
extern TQyrBattle* DbBattle;           // battle settings record, 29
extern TQyrJob* DbJob;                 // classes, 30
extern TQyrAnimation2* DbAnimation2;   // battler animation sets, 32

extern TQyrDataBase* DataBase;

// The database file's name in the game folder and its signature.
extern const char* const DataBaseFileName;
extern const char* const DataBaseSignature;

// The database root: creates the eighteen tables and records into the
// globals above (and itself into DataBase), resets them and reads the
// database file into them. One root exists at a time.
class TQyrDataBase {
public:
    TQyrDataBase();
    ~TQyrDataBase();
    TQyrDataBase(const TQyrDataBase&) = delete;
    TQyrDataBase& operator=(const TQyrDataBase&) = delete;

    // Every table back to one row with ID 1 at its reset, the three records
    // cleared, the remembered file size and age 0.
    void Reset();
    // LoadFromFile of the database file in a game folder (a path that ends
    // in a separator).
    void Load(const std::string& gameFolder);
    // Reads a database file. The database is reset first unless the file's
    // size and age equal those of the file last read; then every table and
    // record the file holds is replaced. A file that fails to read (missing,
    // bad signature, cut short) raises and leaves the database as it was.
    void LoadFromFile(const std::string& path);
    // Checks the signature, then replaces every table and record the stream
    // holds (top-level chunks in any order; unknown codes skipped). A failure
    // raises and leaves the database as it was.
    void ReadFromStream(TStream& stream);
    // The signature and every table and record in code order, each written
    // by its own class (the system record counts one save).
    void WriteToStream(TStream& stream);
    void SaveToFile(const std::string& path);

    // The byte size and the age of the file last read; 0 before any.
    int32_t FileSize = 0;
    int32_t FileAge = 0;

    struct TTables;

private:
    std::unique_ptr<TTables> FTables;
};

} // namespace kivo

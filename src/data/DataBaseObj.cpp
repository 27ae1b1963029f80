/*
 * Owns the database's tables and records, publishes them through global pointers, and reads and
 * writes them as a signature followed by chunks of code, length and content. Both ways of reading
 * parse into a separate TTables first and move the result into the live one only after the whole
 * parse has succeeded. The live TTables itself is never exchanged, so the global pointers stay
 * valid across loads while the contents behind them change. Entries ties each code to its object,
 * and its order is shared by parsing, moving and writing.
 */
#include "data/DataBaseObj.h"

#include <array>
#include <filesystem>

#include "data/FileSignature.h"
#include "data/LoadBudget.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_Switch.h"
#include "data/QD_System.h"
#include "data/QD_Variable.h"
#include "data/QD_Vocabulary.h"
#include "data/StreamUtils.h"

namespace kivo {

// These globals own nothing: they point at members of the TTables held by the current root, and
// its destructor sets them back to null.
TQyrPlayer* DbPlayer = nullptr;
TQyrSkill* DbSkill = nullptr;
TQyrItem* DbItem = nullptr;
TQyrMonster* DbMonster = nullptr;
TQyrMonGroup* DbMonGroup = nullptr;
TQyrGround* DbGround = nullptr;
TQyrAttrib* DbAttrib = nullptr;
TQyrStatus* DbStatus = nullptr;
TQyrAnimation* DbAnimation = nullptr;
TQyrChipSet* DbChipSet = nullptr;
TQyrVocabulary* DbVocabulary = nullptr;
TQyrSystem* DbSystem = nullptr;
TQyrSwitch* DbSwitch = nullptr;
TQyrVariable* DbVariable = nullptr;
TQyrCommonEvent* DbCommonEvent = nullptr;
TQyrBattle* DbBattle = nullptr;
TQyrJob* DbJob = nullptr;
TQyrAnimation2* DbAnimation2 = nullptr;

TQyrDataBase* DataBase = nullptr;

const char* const DataBaseFileName = "KIVO_RT.qdb";
const char* const DataBaseSignature = "QyrDataBase";

// The eighteen objects of a database, with their top-level codes.
struct TQyrDataBase::TTables {
    TQyrPlayer Player;
    TQyrSkill Skill;
    TQyrItem Item;
    TQyrMonster Monster;
    TQyrMonGroup MonGroup;
    TQyrGround Ground;
    TQyrAttrib Attrib;
    TQyrStatus Status;
    TQyrAnimation Animation;
    TQyrChipSet ChipSet;
    TQyrVocabulary Vocabulary;
    TQyrSystem System;
    TQyrSwitch Switch;
    TQyrVariable Variable;
    TQyrCommonEvent CommonEvent;
    TQyrBattle Battle;
    TQyrJob Job;
    TQyrAnimation2 Animation2;

    // One top-level object: a table or a record.
    struct TEntry {
        int32_t Code;
        TCatalog* Table;
        TCatalogBaseItem* Record;
    };

    // The position of an entry is also its index in Present and in the list of IndexOf, so a new
    // object has to be added at the same place in both lists. Each entry has exactly one of Table
    // and Record set, which the loops rely on when they test Table alone.
    std::array<TEntry, 18> Entries() {
        return {{{11, &Player, nullptr},
                 {12, &Skill, nullptr},
                 {13, &Item, nullptr},
                 {14, &Monster, nullptr},
                 {15, &MonGroup, nullptr},
                 {16, &Ground, nullptr},
                 {17, &Attrib, nullptr},
                 {18, &Status, nullptr},
                 {19, &Animation, nullptr},
                 {20, &ChipSet, nullptr},
                 {21, nullptr, &Vocabulary},
                 {22, nullptr, &System},
                 {23, &Switch, nullptr},
                 {24, &Variable, nullptr},
                 {25, &CommonEvent, nullptr},
                 {29, nullptr, &Battle},
                 {30, &Job, nullptr},
                 {32, &Animation2, nullptr}}};
    }

    // Index into Entries of a top-level code; -1 for a code without object.
    static int32_t IndexOf(int32_t code) {
        // Repeats the codes of Entries in the same order. The codes have gaps, so the index can't
        // be computed from them: 25 is at index 14, but 29 is at 15 and 32 at 17.
        static constexpr int32_t kCodes[18] = {11, 12, 13, 14, 15, 16, 17, 18, 19,
                                               20, 21, 22, 23, 24, 25, 29, 30, 32};
        for (int32_t i = 0; i < 18; ++i)
            if (kCodes[i] == code) return i;
        return -1;
    }

    void Reset() {
        for (const TEntry& entry : Entries()) {
            if (entry.Table)
                entry.Table->SetItemCount(1);
            else
                entry.Record->Clear();
        }
    }

    // The objects that the last Parse read.
    std::array<bool, 18> Present{};

    // Checks the signature, then reads every top-level chunk into these
    // objects. A later chunk of the same code replaces the earlier one. The
    // whole read is charged to one budget of the stream's size.
    void Parse(TStream& stream) {
        ReadSignature(stream, DataBaseSignature);
        // Stays open until Parse returns or throws, so the charges made while the objects load
        // count against this one total.
        TLoadBudget budget(stream.GetSize());
        std::array<TEntry, 18> entries = Entries();
        while (stream.GetPosition() < stream.GetSize()) {
            const int32_t code = ReadBerInt(stream);
            const int32_t length = ReadBerInt(stream);
            // A negative length would move the position backwards at the end of the pass, and the
            // same bytes could be read again without end.
            if (length < 0) throw EReadError();
            // A chunk whose length runs past the end of the file is the last:
            // its object reads what the bytes hold, and the loop ends.
            const int64_t start = stream.GetPosition();
            const int32_t index = IndexOf(code);
            if (index >= 0) {
                const TEntry& entry = entries[static_cast<size_t>(index)];
                if (entry.Table)
                    entry.Table->LoadFromStream(stream);
                else
                    entry.Record->LoadFromStream(stream);
                Present[static_cast<size_t>(index)] = true;
            }
            // The next chunk is found from the stored length, not from where the object stopped
            // reading. This also skips unknown codes: content that starts at 40 with a length of
            // 10 puts the next code at 50.
            stream.SetPosition(start + length);
        }
    }

    // Moves every object that source read into these objects.
    void TakeFrom(TTables& source) {
        std::array<TEntry, 18> mine = Entries();
        std::array<TEntry, 18> theirs = source.Entries();
        for (size_t i = 0; i < mine.size(); ++i) {
            // An object without a chunk in the source keeps its present content here; copying it
            // anyway would overwrite it with the blank one of the scratch tables.
            if (!source.Present[i]) continue;
            // Swapping hands the rows over without copying them. The old rows end up in source,
            // which the callers destroy soon after, so a row pointer taken before a load must not
            // be used after it.
            if (mine[i].Table)
                mine[i].Table->Items.swap(theirs[i].Table->Items);
            else
                mine[i].Record->Assign(*theirs[i].Record);
        }
    }
};

namespace {

// The file's age: its last change as a 32-bit value (0 when unknown).
int32_t FileAgeOf(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return 0;
    const auto ticks = static_cast<uint64_t>(time.time_since_epoch().count());
    // Folds the upper half into the lower, so that a difference in either half can show in 32
    // bits: 0x0000000100000002 becomes 3. The result only serves to compare for equality, as it
    // has no order in time.
    return static_cast<int32_t>(static_cast<uint32_t>(ticks ^ (ticks >> 32)));
}

} // namespace

TQyrDataBase::TQyrDataBase() : FTables(std::make_unique<TTables>()) {
    TTables& t = *FTables;
    DbPlayer = &t.Player;
    DbSkill = &t.Skill;
    DbItem = &t.Item;
    DbMonster = &t.Monster;
    DbMonGroup = &t.MonGroup;
    DbGround = &t.Ground;
    DbAttrib = &t.Attrib;
    DbStatus = &t.Status;
    DbAnimation = &t.Animation;
    DbChipSet = &t.ChipSet;
    DbVocabulary = &t.Vocabulary;
    DbSystem = &t.System;
    DbSwitch = &t.Switch;
    DbVariable = &t.Variable;
    DbCommonEvent = &t.CommonEvent;
    DbBattle = &t.Battle;
    DbJob = &t.Job;
    DbAnimation2 = &t.Animation2;
    DataBase = this;
    Reset();
}

TQyrDataBase::~TQyrDataBase() {
    // If another root has been created since, the globals already point at its tables and must be
    // left alone.
    if (DataBase == this) {
        DbPlayer = nullptr;
        DbSkill = nullptr;
        DbItem = nullptr;
        DbMonster = nullptr;
        DbMonGroup = nullptr;
        DbGround = nullptr;
        DbAttrib = nullptr;
        DbStatus = nullptr;
        DbAnimation = nullptr;
        DbChipSet = nullptr;
        DbVocabulary = nullptr;
        DbSystem = nullptr;
        DbSwitch = nullptr;
        DbVariable = nullptr;
        DbCommonEvent = nullptr;
        DbBattle = nullptr;
        DbJob = nullptr;
        DbAnimation2 = nullptr;
        DataBase = nullptr;
    }
}

// With the remembered size and age gone, the next LoadFromFile resets again even when it reads the
// same file as before.
void TQyrDataBase::Reset() {
    FTables->Reset();
    FileSize = 0;
    FileAge = 0;
}

void TQyrDataBase::Load(const std::string& gameFolder) {
    LoadFromFile(gameFolder + DataBaseFileName);
}

void TQyrDataBase::LoadFromFile(const std::string& path) {
    TMemoryStream data;
    int32_t size = 0;
    // Everything is read aside first, so a broken file changes nothing.
    auto scratch = std::make_unique<TTables>();
    ConcerningFile(path, [&] {
        {
            // The inner block closes the file before parsing starts; Parse works on the copy in
            // memory.
            TFileStream file(path, TFileMode::fmOpenRead);
            size = static_cast<int32_t>(file.GetSize());
            data.LoadFromStream(file);
        }
        // Parse reads from the current position to the end, so the copy has to be rewound first.
        data.SetPosition(0);
        scratch->Parse(data);
    });
    const int32_t age = FileAgeOf(path);
    if (size != FileSize || age != FileAge) {
        // Objects that a different file lacks must not keep values of the previous one. When the
        // same file is read again there is no reset, and objects without a chunk keep what they
        // hold now. The size and age are stored after the reset because it sets both to 0.
        Reset();
        FileSize = size;
        FileAge = age;
    }
    FTables->TakeFrom(*scratch);
}

// Unlike LoadFromFile, this never resets: objects missing from the stream keep their content, and
// FileSize and FileAge stay as they are.
void TQyrDataBase::ReadFromStream(TStream& stream) {
    auto scratch = std::make_unique<TTables>();
    scratch->Parse(stream);
    FTables->TakeFrom(*scratch);
}

void TQyrDataBase::WriteToStream(TStream& stream) {
    WriteSignature(stream, DataBaseSignature);
    TMemoryStream scratch;
    for (const TTables::TEntry& entry : FTables->Entries()) {
        // The length stands before the content, so each object is first written to memory to learn
        // its size. Clearing keeps the bytes of the previous object out of this chunk.
        scratch.Clear();
        if (entry.Table)
            entry.Table->SaveToStream(scratch);
        else
            entry.Record->SaveToStream(scratch);
        WriteBerInt(stream, entry.Code);
        WriteBerInt(stream, static_cast<int32_t>(scratch.Size()));
        stream.WriteBuffer(scratch.Memory(), scratch.Size());
    }
}

// The whole database is built in memory before the file is touched, so an object that fails to
// write leaves an existing file as it was. FileSize and FileAge still describe the file last read.
void TQyrDataBase::SaveToFile(const std::string& path) {
    TMemoryStream stream;
    WriteToStream(stream);
    stream.SaveToFile(path);
}

} // namespace kivo

#include "data/DataBaseObj.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <vector>

#include "data/ChunkReader.h"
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
    // whole read is charged to one budget of the stream's size, and its rows
    // are carved from blocks.
    void Parse(TStream& stream) {
        ReadSignature(stream, DataBaseSignature);
        TLoadBudget budget(stream.GetSize());
        TRowBlocks blocks;
        std::array<TEntry, 18> entries = Entries();
        while (stream.GetPosition() < stream.GetSize()) {
            const int32_t code = ReadBerInt(stream);
            const int32_t length = ReadBerInt(stream);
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
            stream.SetPosition(start + length);
        }
    }

    // The objects of a large file in memory are read on several threads,
    // each object on one: what Parse does, in the same time as the largest
    // object takes alone. Each object reads its chunks from copies of their
    // bytes, so an object whose read would run past its chunk fails here.
    // 0 when the file is small, the machine has one core, or anything
    // failed: then these objects are as a failed read leaves them, and the
    // caller reads the file with Parse into fresh ones, which gives every
    // file that Parse's result, its errors included. Else every object read
    // as Parse would have read it, the stream is at its end, and the result
    // is the number of threads that read.
    size_t ParseInParallel(TMemoryStream& stream, size_t maxThreads) {
        const int64_t size = stream.GetSize();
        if (size - stream.GetPosition() < ParallelReadBytes) return 0;
        const size_t cores = std::thread::hardware_concurrency();
        if (cores < 2 || maxThreads < 2) return 0;

        // The objects' chunks, in file order, and the bytes each object reads.
        struct TChunk {
            int64_t Start;
            int64_t Length;
        };
        struct TJob {
            int32_t Index;
            int64_t Bytes = 0;
            std::vector<TChunk> Chunks;
        };
        std::vector<TJob> jobs;
        try {
            ReadSignature(stream, DataBaseSignature);
            TChunkReader in(stream.Memory(), size);
            in.SetPosition(stream.GetPosition());
            std::array<int32_t, 18> jobOf;
            jobOf.fill(-1);
            while (in.Position() < size) {
                const int32_t code = in.ReadBerInt();
                const int32_t length = in.ReadBerInt();
                // A chunk that runs past the end is left to Parse.
                if (length < 0 || length > in.Remaining()) return 0;
                const int32_t index = IndexOf(code);
                if (index >= 0) {
                    int32_t& job = jobOf[static_cast<size_t>(index)];
                    if (job < 0) {
                        job = static_cast<int32_t>(jobs.size());
                        jobs.push_back({index, 0, {}});
                    }
                    jobs[static_cast<size_t>(job)].Chunks.push_back({in.Position(), length});
                    jobs[static_cast<size_t>(job)].Bytes += length;
                }
                in.SetPosition(in.Position() + length);
            }
        } catch (const EReadError&) {
            return 0;
        }
        if (jobs.size() < 2) return 0;
        // The largest first, each taken by the next thread free.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const TJob& a, const TJob& b) { return a.Bytes > b.Bytes; });

        TLoadBudget budget(size);
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        const std::array<TEntry, 18> entries = Entries();
        const uint8_t* const bytes = stream.Memory();
        auto work = [&]() noexcept {
            try {
                TLoadBudget share(budget);
                TRowBlocks blocks;
                for (;;) {
                    const size_t job = next.fetch_add(1, std::memory_order_relaxed);
                    if (job >= jobs.size() || failed.load(std::memory_order_relaxed)) break;
                    const TJob& mine = jobs[job];
                    const TEntry& entry = entries[static_cast<size_t>(mine.Index)];
                    for (const TChunk& chunk : mine.Chunks) {
                        TMemoryStream part(std::vector<uint8_t>(
                            bytes + chunk.Start, bytes + chunk.Start + chunk.Length));
                        if (entry.Table)
                            entry.Table->LoadFromStream(part);
                        else
                            entry.Record->LoadFromStream(part);
                    }
                    Present[static_cast<size_t>(mine.Index)] = true;
                }
            } catch (...) {
                failed.store(true, std::memory_order_relaxed);
            }
        };
        std::vector<std::thread> helpers;
        const size_t threads = std::min<size_t>({cores, maxThreads, jobs.size()});
        try {
            for (size_t k = 1; k < threads; ++k)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads share the work.
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
        budget.JoinShares();
        if (failed.load()) return 0;
        stream.SetPosition(size);
        return helpers.size() + 1;
    }

    // Parse into fresh objects, on up to maxThreads threads where that can be
    // done; threads tells how many read.
    static std::unique_ptr<TTables> Read(TStream& stream, int32_t maxThreads, int32_t& threads) {
        auto tables = std::make_unique<TTables>();
        if (typeid(stream) == typeid(TMemoryStream)) {
            const int64_t origin = stream.GetPosition();
            const size_t most = static_cast<size_t>(std::max(maxThreads, 1));
            if (const size_t n =
                    tables->ParseInParallel(static_cast<TMemoryStream&>(stream), most)) {
                threads = static_cast<int32_t>(n);
                return tables;
            }
            tables = std::make_unique<TTables>();
            stream.SetPosition(origin);
        }
        threads = 1;
        tables->Parse(stream);
        return tables;
    }

    // Moves every object that source read into these objects.
    void TakeFrom(TTables& source) {
        std::array<TEntry, 18> mine = Entries();
        std::array<TEntry, 18> theirs = source.Entries();
        for (size_t i = 0; i < mine.size(); ++i) {
            if (!source.Present[i]) continue;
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
    std::unique_ptr<TTables> scratch;
    int32_t threads = 0;
    ConcerningFile(path, [&] {
        {
            TFileStream file(path, TFileMode::fmOpenRead);
            size = static_cast<int32_t>(file.GetSize());
            data.LoadFromStream(file);
        }
        data.SetPosition(0);
        scratch = TTables::Read(data, MaxReadThreads, threads);
    });
    const int32_t age = FileAgeOf(path);
    if (size != FileSize || age != FileAge) {
        Reset();
        FileSize = size;
        FileAge = age;
    }
    FTables->TakeFrom(*scratch);
    ReadThreads = threads;
}

void TQyrDataBase::ReadFromStream(TStream& stream) {
    int32_t threads = 0;
    std::unique_ptr<TTables> scratch = TTables::Read(stream, MaxReadThreads, threads);
    FTables->TakeFrom(*scratch);
    ReadThreads = threads;
}

void TQyrDataBase::WriteToStream(TStream& stream) {
    WriteSignature(stream, DataBaseSignature);
    TMemoryStream scratch;
    for (const TTables::TEntry& entry : FTables->Entries()) {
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

void TQyrDataBase::SaveToFile(const std::string& path) {
    TMemoryStream stream;
    WriteToStream(stream);
    stream.SaveToFile(path);
}

} // namespace kivo

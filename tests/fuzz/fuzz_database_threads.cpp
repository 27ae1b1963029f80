// The database file read on several threads against the same bytes read in
// order: both load alike or both refuse.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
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
#include "data/QD_Variable.h"
#include "data/StreamUtils.h"

namespace {

// The top-level tables, whose rows the comparison counts.
std::vector<kivo::TCatalog*> Tables() {
    using namespace kivo;
    return {DbPlayer, DbSkill,    DbItem,        DbMonster,   DbMonGroup,
            DbGround, DbAttrib,   DbStatus,      DbAnimation, DbChipSet,
            DbSwitch, DbVariable, DbCommonEvent, DbJob,       DbAnimation2};
}

// Whether the read loaded, and what the database then holds: the whole
// database written out (the battle animations from their fields, not from
// the bytes they came from), or for many rows, too slow to write for every
// input, each table's row IDs. A refused read changes nothing, which the
// database's tests check.
std::pair<bool, std::vector<uint8_t>>
ReadAndHold(kivo::TQyrDataBase& database, const std::vector<uint8_t>& bytes, int32_t threads) {
    database.Reset();
    database.MaxReadThreads = threads;
    kivo::TMemoryStream stream(bytes);
    bool loaded = false;
    kivo::fuzz::Refusable([&] {
        database.ReadFromStream(stream);
        loaded = true;
    });
    if (!loaded) return {false, {}};
    size_t rows = 0;
    for (kivo::TCatalog* table : Tables())
        rows += table->Items.size();
    kivo::TMemoryStream held;
    if (rows > 2000) {
        for (kivo::TCatalog* table : Tables()) {
            kivo::WriteBerInt(held, table->Count());
            for (const auto& row : table->Items)
                kivo::WriteBerInt(held, row->ID);
        }
        return {true, held.Bytes()};
    }
    for (const auto& row : kivo::DbAnimation->Items)
        static_cast<kivo::TQyrAnimationItem&>(*row).Dirty = true;
    database.WriteToStream(held);
    return {true, held.Bytes()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::TQyrDataBase database;
    // After the signature, an unknown chunk that makes the file large enough
    // to be read on several threads; the input's chunks follow it.
    kivo::TMemoryStream file;
    kivo::WriteBerString(file, kivo::DataBaseSignature);
    const size_t head = static_cast<size_t>(file.GetSize());
    if (size >= head && std::memcmp(data, file.Memory(), head) == 0) {
        kivo::WriteBerInt(file, 27);
        kivo::WriteBerInt(file, static_cast<int32_t>(kivo::TQyrDataBase::ParallelReadBytes));
        file.SetSize(file.GetSize() + kivo::TQyrDataBase::ParallelReadBytes);
        file.SetPosition(file.GetSize());
        file.WriteBuffer(data + head, static_cast<int64_t>(size - head));
    } else {
        file = kivo::fuzz::StreamOf(data, size);
    }
    const std::vector<uint8_t> bytes = file.Bytes();

    const auto inOrder = ReadAndHold(database, bytes, 1);
    const auto threads = ReadAndHold(database, bytes, kivo::TQyrDataBase::ParallelReadThreads);
    if (inOrder != threads) std::abort();
    database.Reset();
    return 0;
}

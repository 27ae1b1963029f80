/*
 * Puts values off their defaults into the global database tables and builds database files in
 * memory from them. Filling walks the chunk codes that records describe through DefineChunk and
 * writes through the addresses it gets back, going down into nested tables and records. The
 * builder turns a table or record into payload bytes at the moment it is added, so later changes
 * to the object do not reach the chunk. Bytes then joins signature, chunks and trailer. The Db
 * globals that FillDatabase and AddDatabase use must point to objects beforehand.
 */
#include "support/DatabaseBuilder.h"

#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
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
#include "demo/ScriptBuilder.h"

namespace kivo {

namespace {

std::vector<uint8_t> StreamBytes(TMemoryStream& stream) { return stream.Bytes(); }

// Nested tables get at least this many rows, and the nesting stops here.
constexpr int32_t kNestedRows = 2;
// A starting record or table is at depth 0. A record at depth 4 still gets its plain fields, but
// its nested tables and records stay as they are. As nested tables get rows even when empty, a
// type that contains itself would otherwise recurse without end.
constexpr int32_t kMaxDepth = 4;

void FillTable(TCatalog& table, int32_t rows, int32_t salt, int32_t depth);

// A text holding a number (GCC 12 warns falsely on "S" + std::to_string).
std::string Numbered(const char* format, int32_t n) {
    // The longest text, "line -2147483648\C[2]", takes 22 bytes with its terminator; snprintf
    // would cut a longer one.
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The codes of the three lines of a filled script.
constexpr TQyrEventCommand kFillCodes[] = {ecShowMessage, ecMessageOptions, ecSelectFace};

// A script of three lines with text and parameters.
void FillScript(TQyrEventScriptList& script, int32_t salt) {
    script.Clear();
    // Line k gets k + 1 parameters, so the lines differ in length: salt 5 gives 14, then 14, 15,
    // then 14, 15, 16.
    for (int32_t k = 0; k < 3; ++k) {
        std::vector<int32_t> params;
        for (int32_t p = 0; p <= k; ++p)
            params.push_back(salt * 3 + p - 1);
        script.Add(ScriptLine({kFillCodes[k], params, Numbered("line %d\\C[2]", salt), k}));
    }
}

void FillFields(TCatalogBaseItem& record, int32_t salt, int32_t depth) {
    TCatalogVarData data;
    for (int32_t code = 1; code <= 999; ++code) {
        // Reset for each code, so that the kind and address of the previous field are not used
        // again for a code that the record does not describe.
        data.Kind = ckNone;
        // The reading form describes every field, also those a writer
        // leaves out at their reset.
        record.DefineChunk(code, data, true);
        const int32_t v = salt + code;
        switch (data.Kind) {
        // The value lies 1 to 3 above the default, as long as salt + code is not negative: default
        // 100 and v = 112 give 100 + 1 + 1 = 102. The sum is unsigned because signed overflow
        // would be undefined.
        case ckInteger:
            // Past the largest default the value goes on from the smallest.
            *static_cast<int32_t*>(data.Address) = static_cast<int32_t>(
                static_cast<uint32_t>(data.IntDefault) + 1u + static_cast<uint32_t>(v % 3));
            break;
        case ckBoolean:
            *static_cast<uint8_t*>(data.Address) = data.ByteDefault ? 0 : 1;
            break;
        // A fixed-size block is overwritten in place, modulo 256: v = 12 gives 15, 22, 29 and so
        // on.
        case ckBlock: {
            auto* bytes = static_cast<uint8_t*>(data.Address);
            for (int32_t i = 0; i < data.Size; ++i) bytes[i] = static_cast<uint8_t>(v + i * 7 + 3);
            break;
        }
        case ckDouble:
            *static_cast<double*>(data.Address) = data.FloatDefault + 0.5 + v;
            break;
        // The vector is replaced by eight bytes, whatever length it had.
        case ckDynBlock:
            data.DynBlock->assign(8, 0);
            for (size_t i = 0; i < 8; ++i)
                (*data.DynBlock)[i] = static_cast<uint8_t>(v + i * 5 + 1);
            break;
        case ckString:
            *static_cast<std::string*>(data.Address) = Numbered("S%d", v);
            break;
        case ckTable:
            // Rows beyond the minimum are kept: a nested table of five rows stays at five, an
            // empty one gets two.
            if (depth < kMaxDepth)
                FillTable(*data.Table, std::max(kNestedRows, data.Table->Count()), salt, depth + 1);
            break;
        case ckRecord:
            if (depth < kMaxDepth) FillFields(*data.Record, salt, depth + 1);
            break;
        case ckNone:
            break;
        }
    }
    // Decoded forms that stand in for their packed chunks.
    if (auto* page = dynamic_cast<TQyrBaseEventPageItem*>(&record)) FillScript(page->Script, salt);
    // The old commands go first, so filling a route twice still leaves three. Only the switch
    // command carries a switch number, at least 1 for a salt of 0 or more.
    if (auto* route = dynamic_cast<TQyrMoveRoute*>(&record)) {
        route->Commands.clear();
        for (const int32_t code : {mvUp, mvSwitchOn, mvDown}) {
            auto item = std::make_unique<TQyrMoveRouteItem>();
            item->Code = code;
            item->SwitchID = code == mvSwitchOn ? salt + 1 : 0;
            route->AddCommand(std::move(item));
        }
    }
    if (auto* member = dynamic_cast<TQyrTestPlayerItem*>(&record))
        for (int32_t slot = 0; slot < TQyrTestPlayerItem::Slots; ++slot)
            member->Equipment[static_cast<size_t>(slot)] = static_cast<uint16_t>(salt + slot + 1);
    // Condition 1 empties its third and fourth messages whenever it loads.
    if (auto* status = dynamic_cast<TQyrStatusItem*>(&record); status && status->ID == 1) {
        status->Messages[2].clear();
        status->Messages[3].clear();
    }
}

void FillTable(TCatalog& table, int32_t rows, int32_t salt, int32_t depth) {
    table.SetItemCount(rows);
    // The ID goes into the salt so that rows differ: under salt 101, row 1 is filled with 112 and
    // row 2 with 123.
    for (auto& row : table.Items) FillFields(*row, salt + row->ID * 11, depth);
}

} // namespace

void FillRecord(TCatalogBaseItem& record, int32_t salt) { FillFields(record, salt, 0); }

void FillDatabase(int32_t rows) {
    TCatalog* tables[] = {DbPlayer, DbSkill, DbItem, DbMonster, DbMonGroup, DbGround,
                          DbAttrib, DbStatus, DbAnimation, DbChipSet, DbSwitch,
                          DbVariable, DbCommonEvent, DbJob, DbAnimation2};
    int32_t salt = 0;
    // Each table gets its own salt, from 101 for DbPlayer to 1515 for DbAnimation2, so that equal
    // rows of two tables do not hold the same values.
    for (TCatalog* table : tables) FillTable(*table, rows, salt += 101, 0);
    FillRecord(*DbVocabulary, 7);
    FillRecord(*DbSystem, 13);
    FillRecord(*DbBattle, 17);
}

TDatabaseBuilder& TDatabaseBuilder::AddTable(int32_t code, TCatalog& table) {
    TMemoryStream stream;
    table.SaveToStream(stream);
    Chunks.push_back({code, StreamBytes(stream)});
    return *this;
}

TDatabaseBuilder& TDatabaseBuilder::AddRecord(int32_t code, TCatalogBaseItem& record) {
    TMemoryStream stream;
    auto* system = dynamic_cast<TQyrSystem*>(&record);
    // Lowered before the writer raises it again: a count of 5 goes to 4 and is saved as 5, and the
    // object also ends at 5.
    if (system) --system->SaveCount;
    record.SaveToStream(stream);
    Chunks.push_back({code, StreamBytes(stream)});
    return *this;
}

TDatabaseBuilder& TDatabaseBuilder::AddRaw(int32_t code, std::vector<uint8_t> payload) {
    Chunks.push_back({code, std::move(payload)});
    return *this;
}

TDatabaseBuilder& TDatabaseBuilder::AddDatabase() {
    // Chunks are appended to those already present, so a second call writes every code twice. The
    // system record has to go through AddRecord, which corrects its save count.
    AddTable(11, *DbPlayer);
    AddTable(12, *DbSkill);
    AddTable(13, *DbItem);
    AddTable(14, *DbMonster);
    AddTable(15, *DbMonGroup);
    AddTable(16, *DbGround);
    AddTable(17, *DbAttrib);
    AddTable(18, *DbStatus);
    AddTable(19, *DbAnimation);
    AddTable(20, *DbChipSet);
    AddRecord(21, *DbVocabulary);
    AddRecord(22, *DbSystem);
    AddTable(23, *DbSwitch);
    AddTable(24, *DbVariable);
    AddTable(25, *DbCommonEvent);
    AddRecord(29, *DbBattle);
    AddTable(30, *DbJob);
    AddTable(32, *DbAnimation2);
    return *this;
}

std::vector<uint8_t> TDatabaseBuilder::Bytes() const {
    TMemoryStream stream;
    WriteSignature(stream, Signature);
    // Each chunk is its code, its payload length and the payload. An empty payload still writes
    // its length of 0. No end mark follows the last chunk; a test that wants one puts it in
    // Trailer.
    for (const TChunk& chunk : Chunks) {
        WriteBerInt(stream, chunk.Code);
        WriteBerInt(stream, static_cast<int32_t>(chunk.Payload.size()));
        if (!chunk.Payload.empty())
            stream.WriteBuffer(chunk.Payload.data(), static_cast<int64_t>(chunk.Payload.size()));
    }
    if (!Trailer.empty()) stream.WriteBuffer(Trailer.data(), static_cast<int64_t>(Trailer.size()));
    return stream.Bytes();
}

void TDatabaseBuilder::SaveToFile(const std::string& path) const {
    TMemoryStream stream(Bytes());
    stream.SaveToFile(path);
}

} // namespace kivo

// The chunk codes of the fixed and resizable blocks, nested tables and
// sub-records of the database and map-tree record classes, checked against
// tables written here: every payload is laid out byte by byte by the test
// (16-bit and 32-bit entries little-endian, nested tables and records in
// the record format), read into the class, checked field by field through
// the class's getters and compared with what the class writes back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Event.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_MoveRoute.h"
#include "data/QD_Music.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "support/ChunkTable.h"

namespace kivo {
namespace {

using test::BlockRow;
using test::ByteRow;
using test::CountedRows;
using test::ExpectChunkTable;
using test::IntRow;
using test::IntRowBy;
using test::JoinRows;
using test::LittleEndian;
using test::RecordRow;
using test::StrRow;
using test::TableRow;
using test::TChunkBytes;
using test::TChunkRow;
using test::TNestedRow;


// One line of an event script as the packed block holds it.
struct TScriptLine {
    // The members stand in the order in which the block stores them. The text length and the
    // parameter count have no member here, because ScriptRows takes both from Text.size() and
    // Params.size().
    int32_t Code, Indent;
    std::string Text;
    std::vector<int32_t> Params;
};

// Turns one line into text, so that a whole script can be compared as a single string. ScriptRows
// calls it for the expected lines and again for the decoded ones, so a change of format here stays
// the same on both sides.
std::string ShowLine(int32_t code, int32_t indent, const std::string& text,
                     const std::vector<int32_t>& params) {
    // Slashes part the fields, so an empty text still leaves its place: indent 1, no text and
    // parameters 0 and 5 give the code followed by "/1//0,5,;". None of the texts in kScript
    // contains a separator, which keeps the joined string unambiguous.
    std::string out = std::to_string(code) + "/" + std::to_string(indent) + "/" + text + "/";
    for (const int32_t p : params)
        out += std::to_string(p) + ",";
    // The closing semicolon ends the line, so a parameter that moved from one line to the next
    // changes the string even though the numbers keep their order.
    return out + ";";
}

// The packed-size chunk and the packed block of a script, laid out line by
// line (code, indent, text, parameter count, parameters), read back through
// the decoded script.
template <class T>
std::vector<TChunkRow<T>> ScriptRows(int32_t sizeCode, int32_t blockCode,
                                     const std::vector<TScriptLine>& lines) {
    // Bytes and expected text grow together in one loop, so both describe the same lines in the
    // same order.
    TChunkBytes block;
    std::string expected;
    for (const TScriptLine& line : lines) {
        // Numbers go in as unsigned 32-bit values. A parameter of -3 is passed as 4294967293 and
        // has to come back from the decoded script as -3, or the two strings differ.
        test::PutVarInt(block, static_cast<uint32_t>(line.Code));
        test::PutVarInt(block, static_cast<uint32_t>(line.Indent));
        // The length counts the bytes of the text and has to come before them, since nothing in
        // the block marks where a text ends. An empty text is a length of 0 followed directly by
        // the parameter count.
        test::PutVarInt(block, static_cast<uint32_t>(line.Text.size()));
        block.insert(block.end(), line.Text.begin(), line.Text.end());
        // The count is written even when there are no parameters. Without it the first parameter,
        // or the code of the next line, would be taken for the count.
        test::PutVarInt(block, static_cast<uint32_t>(line.Params.size()));
        for (const int32_t p : line.Params)
            test::PutVarInt(block, static_cast<uint32_t>(p));
        expected += ShowLine(line.Code, line.Indent, line.Text, line.Params);
    }
    // Taken after the last line is in, so it covers the complete block. Taken earlier, it would
    // disagree with the bytes that the block row carries.
    const int32_t size = static_cast<int32_t>(block.size());
    // The size is given twice to IntRowBy: once as the value put into the stream and once as the
    // value PackedSize has to show after reading. The second row carries the raw block, and its
    // expected result is the joined text instead of the bytes.
    return {IntRowBy<T>(sizeCode, size, size, [](const T& o) { return o.PackedSize; }),
            {blockCode, block, expected, [](const T& o) {
                 std::string got;
                 // Walks the decoded lines by the script's own count. A line too many or too few
                 // changes the joined string, so the count needs no check of its own.
                 for (int32_t i = 0; i < o.Script.GetCount(); ++i) {
                     const TQyrEventScriptLine& l = *o.Script.GetLine(i);
                     std::vector<int32_t> params;
                     // Reads as many parameters as the decoded line reports. A wrong ParamCount
                     // therefore shows as a shorter or longer list of numbers in the result.
                     for (int32_t k = 0; k < l.ParamCount; ++k)
                         params.push_back(l.GetParam(k));
                     got += ShowLine(l.Code, l.Indent, l.Text, params);
                 }
                 return got;
             }}};
}

// The lines cover the shapes that can go wrong: text without parameters, parameters without text,
// both together, and neither. Among the parameters, -3 tests the sign and 70000 does not fit in 16
// bits.
const std::vector<TScriptLine> kScript = {{ecShowMessage, 0, "Hello", {}},
                                          {ecControlVariables, 1, "", {0, 5, -3, 70000}},
                                          {ecConditionalBranch, 2, "x", {1}},
                                          {ecEnd, 0, "", {}}};

// Six curves of 99 levels, curve-major, as the 1188-byte block holds them.
TChunkBytes CurveBlock() {
    // The curve is the outer loop and the level the inner one, so the 99 entries of curve 0 come
    // first. That makes 6 * 99 = 594 entries of two bytes, or 1188 bytes.
    TChunkBytes out;
    for (int p = 0; p < 6; ++p)
        for (int level = 1; level <= 99; ++level) {
            // Each entry gets its own value, because the step of 1000 between curves is larger
            // than the 99 levels. Curve 0 runs from 8 to 106 and curve 5 from 5008 to 5106, so
            // exchanged curves or a level off by one show up.
            const int value = 1000 * p + level + 7;
            // The low byte goes first. Curve 2 at level 50 is 2000 + 50 + 7 = 2057, or 0x0809, and
            // is stored as 09 08.
            out.push_back(static_cast<uint8_t>(value & 0xFF));
            out.push_back(static_cast<uint8_t>(value >> 8));
        }
    return out;
}

// The curve block read back through the class's parameter getter.
template <class T> TChunkBytes CurvesRead(const T& o) {
    // Has to visit curves and levels in the same order as CurveBlock, since the two byte strings
    // are compared position by position.
    TChunkBytes out;
    for (int p = 0; p < 6; ++p)
        for (int level = 1; level <= 99; ++level) {
            // Levels are passed from 1 to 99 and curves from 0 to 5. A getter that counted levels
            // from 0 would return the neighbouring entry, and the bytes would differ.
            const int value = o.GetParameter(p, level);
            out.push_back(static_cast<uint8_t>(value & 0xFF));
            out.push_back(static_cast<uint8_t>(value >> 8));
        }
    return out;
}

template <class T> TChunkBytes BattleCommandsRead(const T& o) {
    // Rebuilds the seven 32-bit entries of the block under code 80, 28 bytes in all, in stored
    // order.
    TChunkBytes out;
    for (int slot = 0; slot < 6; ++slot) {
        // Slots count from 0, so slot 0 has to return the first stored entry, which is 5 in the
        // rows of HeroBlockRows.
        const TChunkBytes entry = LittleEndian({o.GetBattleCommand(slot)}, 4);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    // The seventh entry is taken from the array itself, after the six slots read through the
    // getter. Its test value 300 becomes 2C 01 00 00, so an entry kept in one byte would be
    // noticed.
    const TChunkBytes seventh = LittleEndian({o.BattleCommands[6]}, 4);
    out.insert(out.end(), seventh.begin(), seventh.end());
    return out;
}

// The rows that actors and classes share: curves, ranks, battle commands
// and skills learned by level.
template <class T, class Learning, class LearningItem>
std::vector<TChunkRow<T>> HeroBlockRows(std::function<const Learning&(const T&)> skills) {
    // In the counted rows the first code holds the number of entries, the second the entries
    // themselves, and the 1 after the list is the width of an entry in bytes. Ids count from 1:
    // with state ranks {1, 0, 3}, GetStateRank(3) has to return 3. The skill table uses ids 1 and
    // 4, so a record's id cannot be mistaken for its position in the table.
    return JoinRows<T>({
        {BlockRow<T>(31, CurveBlock(), [](const T& o) { return CurvesRead(o); }),
         TableRow<T, LearningItem, Learning>(
             63,
             {{1,
               {IntRow<LearningItem>(1, 5, &LearningItem::Level),
                IntRow<LearningItem>(2, 7, &LearningItem::SkillID)}},
              {4,
               {IntRow<LearningItem>(1, 12, &LearningItem::Level),
                IntRow<LearningItem>(2, 300, &LearningItem::SkillID)}}},
             skills)},
        CountedRows<T>(
            71, 72, {1, 0, 3}, 1, [](const T& o) { return o.StateRanks.Count; },
            [](const T& o, int32_t id) { return o.GetStateRank(id); }),
        CountedRows<T>(
            73, 74, {4, 0}, 1, [](const T& o) { return o.AttributeRanks.Count; },
            [](const T& o, int32_t id) { return o.GetAttributeRank(id); }),
        {BlockRow<T>(80, LittleEndian({5, 4, 3, 2, 1, 0, 300}, 4),
                     [](const T& o) { return BattleCommandsRead(o); })},
    });
}

TEST(ChunkBlockCodes, PlayerItem) {
    using T = TQyrPlayerItem;
    // The return type of the lambda has to be spelled out as a reference. Left to deduction, the
    // lambda would return a copy, and the reference handed on by std::function would point to a
    // temporary that is already gone.
    std::vector<TChunkRow<T>> rows = HeroBlockRows<T, TQyrPlayerLearning, TQyrPlayerLearningItem>(
        [](const T& o) -> const TQyrPlayerLearning& { return o.Skills; });
    // Five 16-bit entries, one for each equipment slot. 300 and 65535 use the high byte as well,
    // so entries read as single bytes would not match. The row is appended behind code 80 although
    // its own code is lower.
    rows.push_back(BlockRow<T>(51, LittleEndian({11, 300, 13, 65535, 15}, 2), [](const T& o) {
        TChunkBytes out;
        for (int slot = 0; slot < 5; ++slot) {
            // Slots run from 0 to 4 in stored order: slot 1 has to give 300, which goes back into
            // the block as 2C 01.
            const TChunkBytes entry = LittleEndian({o.GetInitialEquipment(slot)}, 2);
            out.insert(out.end(), entry.begin(), entry.end());
        }
        return out;
    }));
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, JobItem) {
    using T = TQyrJobItem;
    // Actors and classes use the same codes for these blocks, so only the types differ. A code
    // changed in HeroBlockRows changes the check of both classes.
    ExpectChunkTable(HeroBlockRows<T, TQyrJobLearning, TQyrJobLearningItem>(
        [](const T& o) -> const TQyrJobLearning& { return o.Skills; }));
}

TEST(ChunkBlockCodes, System) {
    using T = TQyrSystem;
    // Both arrays have 16-bit entries. The getters count from 0 while the rows count ids from 1,
    // hence the id - 1: id 1 asks for GetPartyMember(0) and expects 300, and id 3 asks for
    // GetPartyMember(2) and expects 65535.
    std::vector<TChunkRow<T>> rows = JoinRows<T>({
        CountedRows<T>(
            21, 22, {300, 7, 65535}, 2, [](const T& o) { return o.PartyCount(); },
            [](const T& o, int32_t id) { return o.GetPartyMember(id - 1); }),
        CountedRows<T>(
            26, 27, {2, 5}, 2, [](const T& o) { return o.MenuCount(); },
            [](const T& o, int32_t id) { return o.GetMenuCommand(id - 1); }),
    });
    // System music 1..8 under codes 31..38.
    for (int i = 0; i < T::MusicCount; ++i)
        rows.push_back(RecordRow<T, TQyrMusic>(
            31 + i,
            {StrRow<TQyrMusic>(1, test::Label("m", 31 + i), &TQyrMusic::FileName),
             IntRow<TQyrMusic>(3, 40 + i, &TQyrMusic::Volume)},
            [i](const T& o) -> const TQyrMusic& { return o.Musics[static_cast<size_t>(i)]; }));
    // System sounds 1..12 under codes 41..52.
    for (int i = 0; i < T::SoundCount; ++i)
        rows.push_back(RecordRow<T, TQyrSound>(
            41 + i,
            {StrRow<TQyrSound>(1, test::Label("e", 41 + i), &TQyrSound::FileName),
             IntRow<TQyrSound>(5, 10 + i, &TQyrSound::Balance)},
            [i](const T& o) -> const TQyrSound& { return o.Sounds[static_cast<size_t>(i)]; }));
    // Transitions 1..6 under codes 61..66, one-byte blocks.
    for (int i = 0; i < T::TransitionCount; ++i)
        rows.push_back(BlockRow<T>(61 + i, {static_cast<uint8_t>(3 + 2 * i)}, [i](const T& o) {
            // The braces build a block of one byte that holds the value; with parentheses the
            // value would be taken as a length. The six codes 61 to 66 carry 3, 5, 7, 9, 11 and
            // 13, so two exchanged transitions are noticed.
            return TChunkBytes{o.Transitions[static_cast<size_t>(i)]};
        }));
    // The battle-test party; equipment is kept at 16 bits.
    using P = TQyrTestPlayerItem;
    // Makes the row for one equipment slot, where slot 0 has code 11 and slot 4 has code 15.
    auto equipment = [](int32_t slot, int32_t value) {
        // The stream carries the full value, but the getter is expected to return its low 16 bits.
        // For 70001 that is 70001 - 65536 = 4465.
        TChunkRow<P> row = IntRowBy<P>(11 + slot, value, value & 0xFFFF,
                                       [slot](const P& o) { return o.GetEquipment(slot); });
        // The class writes back what it kept, so the expected output has to be cut in the same
        // way. Without this the row for 70001 would expect the original number in the written
        // bytes.
        return test::WrittenAs(row, value & 0xFFFF);
    };
    // The two party members together use all five slots: the first sets 0 and 4, the second 1, 2
    // and 3. The value 65535 is the largest that passes unchanged, while 70001 is cut.
    rows.push_back(TableRow<T, P, TQyrTestPlayer>(
        85,
        {{1,
          {IntRow<P>(1, 4, &P::ActorID), IntRow<P>(2, 17, &P::Level), equipment(0, 12),
           equipment(4, 70001)}},
         {2,
          {IntRow<P>(1, 2, &P::ActorID), equipment(1, 65535), equipment(2, 9), equipment(3, 300)}}},
        [](const T& o) -> const TQyrTestPlayer& { return o.TestParty; }));
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, MapStartPosition) {
    using T = TQyrMapStartPosition;
    std::vector<TChunkRow<T>> rows;
    // Four groups of three chunks, with the group number also used as the argument of the getters.
    for (int32_t kind = 0; kind < 4; ++kind) {
        // Groups start ten codes apart: kind 0 uses 1 to 3, kind 1 uses 11 to 13, kind 2 uses 21
        // to 23 and kind 3 uses 31 to 33.
        const int32_t base = 10 * kind + 1;
        // The kind is captured by value, because the row keeps the lambda beyond this pass of the
        // loop. Map, x and y start at 100, 200 and 300, so for kind 2 the codes 21, 22 and 23
        // carry 102, 202 and 302, and no two of the twelve values are equal.
        rows.push_back(IntRowBy<T>(base, 100 + kind, 100 + kind,
                                   [kind](const T& o) { return o.GetMapID(kind); }));
        rows.push_back(IntRowBy<T>(base + 1, 200 + kind, 200 + kind,
                                   [kind](const T& o) { return o.GetX(kind); }));
        rows.push_back(IntRowBy<T>(base + 2, 300 + kind, 300 + kind,
                                   [kind](const T& o) { return o.GetY(kind); }));
    }
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, ItemItem) {
    using T = TQyrItemItem;
    using A = TQyrCBADataItem;
    // The flag arrays differ in length or in which ids are set, so one read in place of another
    // gives a different result. Class flags {0, 0, 1, 0}, for example, are four entries with just
    // id 3 set. The animation table uses ids 1 and 3, and each record sets a different field.
    std::vector<TChunkRow<T>> rows = JoinRows<T>({
        {ByteRow<T>(3, 1, &T::Type), ByteRow<T>(15, 1, &T::TwoHanded), ByteRow<T>(31, 1, &T::Scope),
         ByteRow<T>(51, 1, &T::UseSkillMessage)},
        CountedRows<T>(
            61, 62, {0, 1, 0}, 1, [](const T& o) { return o.ActorFlags.Count; },
            [](const T& o, int32_t id) { return o.GetActorFlag(id); }),
        CountedRows<T>(
            63, 64, {0, 1}, 1, [](const T& o) { return o.StateFlags.Count; },
            [](const T& o, int32_t id) { return o.GetStateFlag(id); }),
        CountedRows<T>(
            65, 66, {1, 0, 1}, 1, [](const T& o) { return o.AttributeFlags.Count; },
            [](const T& o, int32_t id) { return o.GetAttributeFlag(id); }),
        {TableRow<T, A, TQyrCBAData>(
            70, {{1, {IntRow<A>(3, 2, &A::WeaponDisplay)}}, {3, {IntRow<A>(14, 9, &A::Pose)}}},
            [](const T& o) -> const TQyrCBAData& { return o.WeaponAnimations; })},
        CountedRows<T>(
            72, 73, {0, 0, 1, 0}, 1, [](const T& o) { return o.ClassFlags.Count; },
            [](const T& o, int32_t id) { return o.GetClassFlag(id); }),
    });
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, SkillItem) {
    using T = TQyrSkillItem;
    using A = TQyrCBADataItem;
    // The sound under code 16 is a whole record inside the chunk, with its own codes: its code 1
    // is the file name and has nothing to do with code 1 of the skill. The animation table holds a
    // single record with id 2, so the id has to be read from the stream.
    std::vector<TChunkRow<T>> rows = JoinRows<T>({
        {ByteRow<T>(8, 2, &T::Kind), ByteRow<T>(12, 3, &T::Scope),
         RecordRow<T, TQyrSound>(16, {StrRow<TQyrSound>(1, "s16", &TQyrSound::FileName)},
                                 [](const T& o) -> const TQyrSound& { return o.Sound; })},
        CountedRows<T>(
            41, 42, {0, 1}, 1, [](const T& o) { return o.StateFlags.Count; },
            [](const T& o, int32_t id) { return o.GetStateFlag(id); }),
        CountedRows<T>(
            43, 44, {1, 0, 1}, 1, [](const T& o) { return o.AttributeFlags.Count; },
            [](const T& o, int32_t id) { return o.GetAttributeFlag(id); }),
        {TableRow<T, A, TQyrCBAData>(
            50, {{2, {IntRow<A>(4, 3, &A::WeaponPose)}}},
            [](const T& o) -> const TQyrCBAData& { return o.BattlerAnimations; })},
    });
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, Monster) {
    {
        using T = TQyrMonsterActItem;
        // The action record is checked alone before the table under code 42 nests it, so an error
        // in its own codes shows up without the table around it.
        ExpectChunkTable<T>({ByteRow<T>(1, 1, &T::ActionKind), ByteRow<T>(2, 6, &T::BasicAction),
                             ByteRow<T>(5, 4, &T::ConditionType)});
    }
    using T = TQyrMonsterItem;
    using A = TQyrMonsterActItem;
    // The two rank arrays differ in length and content. The two actions set different fields, so a
    // value carried over from the first record into the second would be seen when the table is
    // compared.
    ExpectChunkTable(JoinRows<T>({
        CountedRows<T>(
            31, 32, {4, 1, 0}, 1, [](const T& o) { return o.StateRanks.Count; },
            [](const T& o, int32_t id) { return o.GetStateRank(id); }),
        CountedRows<T>(
            33, 34, {0, 3}, 1, [](const T& o) { return o.AttributeRanks.Count; },
            [](const T& o, int32_t id) { return o.GetAttributeRank(id); }),
        {TableRow<T, A, TQyrMonsterAct>(
            42,
            {{1, {ByteRow<A>(1, 1, &A::ActionKind), IntRow<A>(3, 33, &A::SkillID)}},
             {2, {ByteRow<A>(2, 5, &A::BasicAction), IntRow<A>(13, 9, &A::Rating)}}},
            [](const T& o) -> const TQyrMonsterAct& { return o.Actions; })},
    }));
}

TEST(ChunkBlockCodes, MonGroupItem) {
    {
        using T = TQyrBattleEventTrigger;
        // The flags are a two-byte block and not a number chunk. 0x0105 is stored as 05 01. The
        // two bytes differ and neither is zero, so both a reversed order and a dropped high byte
        // are found.
        ExpectChunkTable<T>({BlockRow<T>(1, LittleEndian({0x0105}, 2),
                                         [](const T& o) { return LittleEndian({o.Flags}, 2); })});
    }
    using T = TQyrMonGroupItem;
    using M = TQyrMonGroupMonsterItem;
    using G = TQyrBattleEventPageItem;
    using C = TQyrBattleEventTrigger;
    // The pages go three levels deep: the group holds a page table, a page holds a condition
    // record, and the condition holds the two-byte flags. Codes start afresh at each level, which
    // is why code 2 is the member table in the group but the condition in a page. Page ids 1 and 3
    // leave a gap that has to survive reading and writing.
    ExpectChunkTable(JoinRows<T>({
        {TableRow<T, M, TQyrMonGroupMonster>(
            2,
            {{1, {IntRow<M>(1, 7, &M::EnemyID), IntRow<M>(2, 150, &M::X)}},
             {2, {IntRow<M>(1, 300, &M::EnemyID), ByteRow<M>(4, 1, &M::Hidden)}}},
            [](const T& o) -> const TQyrMonGroupMonster& { return o.Members; })},
        CountedRows<T>(
            4, 5, {0, 1, 0}, 1, [](const T& o) { return o.TerrainFlags.Count; },
            [](const T& o, int32_t id) { return o.GetTerrainFlag(id); }),
        {TableRow<T, G, TQyrBattleEventPage>(
            11,
            {{1,
              {RecordRow<G, C>(2,
                               {BlockRow<C>(1, LittleEndian({0x0081}, 2),
                                            [](const C& o) { return LittleEndian({o.Flags}, 2); }),
                                IntRow<C>(4, 12, &C::VariableID)},
                               [](const G& o) -> const C& { return o.Condition; })}},
             {3,
              {RecordRow<G, C>(2, {IntRow<C>(23, 5, &C::CommandID)},
                               [](const G& o) -> const C& { return o.Condition; })}}},
            [](const T& o) -> const TQyrBattleEventPage& { return o.Pages; })},
    }));
}

TEST(ChunkBlockCodes, SmallBlocks) {
    {
        using T = TQyrGroundItem;
        // Code 15 holds a sound record whose own code 1 is the file name, so the string sits one
        // level below the terrain record.
        ExpectChunkTable<T>(
            {ByteRow<T>(11, 2, &T::BushDepth),
             RecordRow<T, TQyrSound>(15, {StrRow<TQyrSound>(1, "s15", &TQyrSound::FileName)},
                                     [](const T& o) -> const TQyrSound& { return o.StepSound; })});
    }
    {
        using T = TQyrAttribItem;
        ExpectChunkTable<T>({ByteRow<T>(2, 1, &T::AttributeType)});
    }
    {
        using T = TQyrStatusItem;
        // The two bytes carry different values, 1 and 3, so exchanging codes 2 and 5 would be
        // noticed.
        ExpectChunkTable<T>({ByteRow<T>(2, 1, &T::Persistence), ByteRow<T>(5, 3, &T::Restriction)});
    }
}

TEST(ChunkBlockCodes, MapTreeItem) {
    using T = TQyrMapTreeItem;
    using E = TQyrEncountItem;
    // The rectangle is one block of four signed 32-bit values. -2 is stored as FE FF FF FF and
    // 70000 as 70 11 01 00, so both a lost sign and entries cut to 16 bits are found. The
    // encounter ids work alike: 300 does not fit in one byte.
    ExpectChunkTable<T>({
        IntRow<T>(3, 3007, &T::EditorValue3),
        IntRow<T>(5, 5007, &T::EditorValue5),
        IntRow<T>(6, 6007, &T::EditorValue6),
        ByteRow<T>(7, 1, &T::EditorFlag7),
        RecordRow<T, TQyrMusic>(12,
                                {StrRow<TQyrMusic>(1, "m12", &TQyrMusic::FileName),
                                 IntRow<TQyrMusic>(5, 20, &TQyrMusic::Balance)},
                                [](const T& o) -> const TQyrMusic& { return o.Music; }),
        TableRow<T, E, TQyrEncount>(
            41, {{1, {IntRow<E>(1, 9, &E::TroopID)}}, {2, {IntRow<E>(1, 300, &E::TroopID)}}},
            [](const T& o) -> const TQyrEncount& { return o.Encounters; }),
        BlockRow<T>(51, LittleEndian({3, -2, 40, 70000}, 4),
                    [](const T& o) {
                        // The sides have to be listed in stored order: left, top, right, bottom.
                        // With right and top exchanged, 40 and -2 would change places and the
                        // blocks would differ.
                        return LittleEndian(
                            {o.AreaRect.Left, o.AreaRect.Top, o.AreaRect.Right, o.AreaRect.Bottom},
                            4);
                    }),
    });
}

// A map of 3 x 2 tiles: its generator blocks, both layers and an event
// table whose event holds a page table whose page holds two records.
TEST(ChunkBlockCodes, Map) {
    using T = TQyrMap;
    using V = TQyrEventItem;
    using G = TQyrEventPageItem;
    using C = TQyrEventCondition;
    // Takes arrays of exactly 18 entries of 16 bits, or 36 bytes, which is the size of each of the
    // three generator blocks below.
    auto tiles = [](const std::array<uint16_t, 18>& a) { return test::BytesOf(a); };
    // Reads a layer through its tile getter. The bounds 3 and 2 are fixed here and have to agree
    // with the Width and Height rows below.
    auto layer = [](const TQyrMapLayer& l) {
        TChunkBytes out;
        // Rows are the outer loop, so tile (x, y) is entry y * 3 + x of the block. In the lower
        // layer, 5000 is entry 4 and has to come from GetTile(1, 1).
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                const TChunkBytes entry = LittleEndian({l.GetTile(x, y)}, 2);
                out.insert(out.end(), entry.begin(), entry.end());
            }
        return out;
    };
    // Width and height decide how many tiles a layer has. Each layer block below holds 3 * 2 = 6
    // entries, so a change of either value also needs new blocks and new loop bounds in layer.
    std::vector<TChunkRow<T>> rows = {
        IntRow<T>(2, 3, &T::Width),
        IntRow<T>(3, 2, &T::Height),
        ByteRow<T>(42, 1, &T::GenExtraFlag),
    };
    // Codes 43 to 47 fill the five elements of one array, with values 4300 to 4304 in the same
    // order. The index is captured by value because the row outlives the loop pass.
    for (int32_t k = 0; k < 5; ++k)
        rows.push_back(IntRowBy<T>(43 + k, 4300 + k, 4300 + k,
                                   [k](const T& o) { return o.GenExtra[static_cast<size_t>(k)]; }));
    // All 18 entries differ, so a block shifted by one entry or read in another order does not
    // match.
    rows.push_back(BlockRow<T>(
        60, LittleEndian({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 2),
        [tiles](const T& o) { return tiles(o.GenExtraTiles1); }));
    // Just the first and the last entry are set, which pins down both ends of the block. The last
    // one, 4000, also needs its high byte.
    rows.push_back(
        BlockRow<T>(61, LittleEndian({21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4000}, 2),
                    [tiles](const T& o) { return tiles(o.GenExtraTiles2); }));
    // 5000 in front and 65535 at the end make this block differ from the two before it, so
    // exchanged codes among 60, 61 and 62 are noticed.
    rows.push_back(BlockRow<T>(
        62, LittleEndian({5000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 65535}, 2),
        [tiles](const T& o) { return tiles(o.GenTiles); }));
    rows.push_back(BlockRow<T>(71, LittleEndian({1, 2, 3, 300, 5000, 65535}, 2),
                               [layer](const T& o) { return layer(o.LowerLayer); }));
    // The upper layer shares no value with the lower one, so layers read into each other's place
    // are found.
    rows.push_back(BlockRow<T>(72, LittleEndian({10001, 10002, 10003, 10004, 10005, 10006}, 2),
                               [layer](const T& o) { return layer(o.UpperLayer); }));
    // The one event has id 4 and not 1, so the id has to come from the stream. Its page table sits
    // under code 5. Page 1 carries a condition record, a string and a move route record side by
    // side, so a wrong length of one record would upset what follows it. Page 2 sets just the move
    // speed.
    rows.push_back(TableRow<T, V, TQyrEvent>(
        81,
        {{4,
          {StrRow<V>(1, "ev4", &V::Name), IntRow<V>(2, 2, &V::X),
           TableRow<V, G, TQyrEventPage>(
               5,
               {{1,
                 {RecordRow<G, C>(2,
                                  {IntRow<C>(2, 7, &C::SwitchA), IntRow<C>(10, 4, &C::Comparison)},
                                  [](const G& o) -> const C& { return o.Condition; }),
                  StrRow<G>(21, "c21", &G::CharsetName),
                  RecordRow<G, TQyrMoveRoute>(
                      41, {ByteRow<TQyrMoveRoute>(21, 0, &TQyrMoveRoute::Repeating)},
                      [](const G& o) -> const TQyrMoveRoute& { return o.MoveRoute; })}},
                {2, {IntRow<G>(37, 5, &G::MoveSpeed)}}},
               [](const V& o) -> const TQyrEventPage& { return o.Pages; })}}},
        [](const T& o) -> const TQyrEvent& { return o.Events; }));
    ExpectChunkTable(rows);
}

TEST(ChunkBlockCodes, Animations) {
    {
        using T = TQyrAnimationItem;
        using M = TQyrAnimationTimingItem;
        using F = TQyrAnimationPatternItem;
        using L = TQyrAnimationCellItem;
        // The cell table lies two tables deep: animation, frame, cell. Frame 2 has a cell table
        // without entries, so an empty table has to be read and written as well. In the timings,
        // the first record has a sound record between two plain fields.
        ExpectChunkTable<T>({
            TableRow<T, M, TQyrAnimationTiming>(
                6,
                {{1,
                  {IntRow<M>(1, 4, &M::Frame),
                   RecordRow<M, TQyrSound>(2, {StrRow<TQyrSound>(1, "hit", &TQyrSound::FileName)},
                                           [](const M& o) -> const TQyrSound& { return o.Sound; }),
                   ByteRow<M>(3, 2, &M::FlashScope)}},
                 {2, {ByteRow<M>(3, 1, &M::FlashScope), IntRow<M>(8, 2, &M::Shake)}}},
                [](const T& o) -> const TQyrAnimationTiming& { return o.Timings; }),
            ByteRow<T>(9, 1, &T::Scope),
            ByteRow<T>(10, 0, &T::Anchor),
            TableRow<T, F, TQyrAnimationPattern>(
                12,
                {{1,
                  {TableRow<F, L, TQyrAnimationCell>(
                      1,
                      {{1, {IntRow<L>(2, 7, &L::CellIndex)}}, {2, {IntRow<L>(5, 150, &L::Zoom)}}},
                      [](const F& o) -> const TQyrAnimationCell& { return o.Cells; })}},
                 {2,
                  {TableRow<F, L, TQyrAnimationCell>(
                      1, {}, [](const F& o) -> const TQyrAnimationCell& { return o.Cells; })}}},
                [](const T& o) -> const TQyrAnimationPattern& { return o.Frames; }),
        });
    }
    {
        using T = TQyrAnimation2Item;
        using P = TQyrBattleMyCharacterItem;
        using W = TQyrCBAWeaponItem;
        // The two tables have different record types, and the codes differ with them: a pose has
        // its name under code 1, while the weapon row uses code 2 for the sheet name.
        ExpectChunkTable<T>({
            TableRow<T, P, TQyrBattleMyCharacter>(
                10,
                {{1, {StrRow<P>(1, "p1", &P::Name), IntRow<P>(3, 5, &P::SheetIndex)}},
                 {2, {IntRow<P>(4, 1, &P::PoseType)}}},
                [](const T& o) -> const TQyrBattleMyCharacter& { return o.Poses; }),
            TableRow<T, W, TQyrCBAWeapon>(
                11, {{1, {StrRow<W>(2, "w1", &W::SheetName)}}},
                [](const T& o) -> const TQyrCBAWeapon& { return o.WeaponPoses; }),
        });
    }
    {
        using T = TQyrBattle;
        using C = TQyrBattleCMDItem;
        // The second command sets both fields and the first just the name, so a command type that
        // leaked from one record into another would change the written bytes.
        ExpectChunkTable<T>({TableRow<T, C, TQyrBattleCMD>(
            10,
            {{1, {StrRow<C>(1, "Fight", &C::Name)}},
             {2, {StrRow<C>(1, "Run", &C::Name), IntRow<C>(2, 3, &C::CommandType)}}},
            [](const T& o) -> const TQyrBattleCMD& { return o.Commands; })});
    }
}

TEST(ChunkBlockCodes, ChipSetItem) {
    using T = TQyrChipSetItem;
    // One block for each of the three arrays: 162 terrain entries of two bytes, 162 lower passage
    // bytes and 144 upper passage bytes. The counts return as loop bounds in the readers below and
    // have to change together.
    TChunkBytes terrain, lower, upper;
    for (int i = 0; i < 162; ++i) {
        // The values run from 1 to 1 + 161 * 3 = 484. From entry 85 on, where the value is 256,
        // the high byte is needed as well.
        const TChunkBytes entry = LittleEndian({1 + i * 3}, 2);
        terrain.insert(terrain.end(), entry.begin(), entry.end());
        // Passage bytes stay between 0 and 63 and start again at 0 with entry 64.
        lower.push_back(static_cast<uint8_t>(i % 64));
    }
    // Multiplying by 7 gives an order that the lower block does not have: entry 10 is 70 % 64 = 6.
    // The upper and lower passages can therefore not stand in for each other.
    for (int i = 0; i < 144; ++i)
        upper.push_back(static_cast<uint8_t>((i * 7) % 64));
    ExpectChunkTable<T>({
        BlockRow<T>(3, terrain,
                    [](const T& o) {
                        TChunkBytes out;
                        // Chips are counted from 0 in stored order. Entry 85 has to return 256,
                        // written again as 00 01.
                        for (int chip = 0; chip < 162; ++chip) {
                            const TChunkBytes entry = LittleEndian({o.GetTerrain(chip)}, 2);
                            out.insert(out.end(), entry.begin(), entry.end());
                        }
                        return out;
                    }),
        BlockRow<T>(4, lower,
                    [](const T& o) {
                        TChunkBytes out;
                        for (int chip = 0; chip < 162; ++chip)
                            out.push_back(static_cast<uint8_t>(o.GetLowerPass(chip)));
                        return out;
                    }),
        BlockRow<T>(5, upper,
                    [](const T& o) {
                        TChunkBytes out;
                        for (int chip = 0; chip < 144; ++chip)
                            out.push_back(static_cast<uint8_t>(o.GetUpperPass(chip)));
                        return out;
                    }),
    });
}

// Packed event scripts and move routes.
TEST(ChunkBlockCodes, PackedBlocks) {
    {
        using T = TQyrCommonEventItem;
        // The same script is used for three classes, each with its own pair of codes. The first
        // code of a pair holds the size and the second the packed lines.
        std::vector<TChunkRow<T>> rows = ScriptRows<T>(21, 22, kScript);
        rows.push_back(ByteRow<T>(11, 3, &T::Trigger));
        ExpectChunkTable(rows);
    }
    ExpectChunkTable(ScriptRows<TQyrEventPageItem>(51, 52, kScript));
    ExpectChunkTable(ScriptRows<TQyrBattleEventPageItem>(11, 12, kScript));
    {
        using T = TQyrMoveRoute;
        TChunkBytes block;
        // Numbers above 127 take two bytes, each with seven bits, and the high bit says that
        // another byte follows. 0x82 0x2C is 2 * 128 + 44 = 300, and 0x81 0x00 is 128. The letters
        // are cast to int because a braced list in a range loop needs elements of one type.
        for (const int b :
             {1,  32, 0x82,     0x2C,     34,       3,  int('a'), int('b'), int('c'), 5,
              35, 3,  int('s'), int('n'), int('d'), 80, 0x81,     0x00,     50,       2})
            block.push_back(static_cast<uint8_t>(b));
        // The block has 20 bytes for its five commands. The number is computed, so a command added
        // to the list above keeps the size row right.
        const int32_t size = static_cast<int32_t>(block.size());
        ExpectChunkTable<T>({
            IntRowBy<T>(11, size, size, [](const T& o) { return o.PackedSize; }),
            {12, block, "1;32:300;34:abc,5;35:snd,80,128,50;2;",
             [](const T& o) {
                 // Builds the text that the row expects. Each command starts with its code and
                 // adds just the operands that this code has.
                 std::string got;
                 for (const auto& c : o.Commands) {
                     got += std::to_string(c->Code);
                     // Switch commands carry one number. The block holds a 32 with 300, which
                     // becomes "32:300".
                     if (c->Code == 32 || c->Code == 33) got += test::Label(":", c->SwitchID);
                     // Name first, then the index: the length 3, the letters abc and the byte 5
                     // become "34:abc,5".
                     if (c->Code == 34)
                         got += ":" + c->GraphicName + "," + std::to_string(c->GraphicIndex);
                     // The three numbers follow the name as volume, tempo and balance. The bytes
                     // 80, 0x81 0x00 and 50 become "80,128,50", so a tempo read as a single byte
                     // would shift the balance.
                     if (c->Code == 35)
                         got += ":" + c->SoundName + "," + std::to_string(c->SoundVolume) + "," +
                                std::to_string(c->SoundTempo) + "," +
                                std::to_string(c->SoundBalance);
                     // Codes 1 and 2 carry no operands and give just the number. A reader that
                     // took the wrong number of bytes for an earlier command would lose the final
                     // "2;".
                     got += ";";
                 }
                 return got;
             }},
        });
    }
}

// The block check itself: a counted array's entries read at the wrong
// width, or two nested rows' codes exchanged, are found.
TEST(ChunkBlockCodes, WrongLayoutsAreFound) {
    using T = TQyrSystem;
    // The party has 16-bit entries, but the rows lay them out one byte wide. Two members then fill
    // two bytes where the class takes four, so the members cannot come back as 300 and 7.
    std::vector<TChunkRow<T>> party = CountedRows<T>(
        21, 22, {300, 7}, 1, [](const T& o) { return o.PartyCount(); },
        [](const T& o, int32_t id) { return o.GetPartyMember(id - 1); });
    EXPECT_FALSE(test::ChunkTableMismatches(party).empty());
    using P = TQyrTestPlayerItem;
    // The codes of the two fields are exchanged: 4 goes out under code 2 and 17 under code 1. The
    // class then reads an actor id of 17 and a level of 4, while the rows expect the reverse.
    std::vector<TChunkRow<T>> swapped = {TableRow<T, P, TQyrTestPlayer>(
        85, {{1, {IntRow<P>(2, 4, &P::ActorID), IntRow<P>(1, 17, &P::Level)}}},
        [](const T& o) -> const TQyrTestPlayer& { return o.TestParty; })};
    // The error lies inside a nested record, so this also shows that the check looks into the
    // records of a table.
    EXPECT_FALSE(test::ChunkTableMismatches(swapped).empty());
}

} // namespace
} // namespace kivo

// The database root: reset, the file's signature, top-level dispatch in any
// order, the unchanged-file test, broken files that change nothing, and a
// full database that loads and re-saves byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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
#include "support/Bytes.h"
#include "support/DatabaseBuilder.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::SaveBytes;
using test::TBytes;

// Builds a path in the shared output folder and creates that folder first. Creating a folder that
// already exists is no error, so tests may call this in any order and more than once.
std::string TestFile(const std::string& name) {
    std::filesystem::create_directories(KIVO_TEST_OUTPUT_DIR);
    return std::string(KIVO_TEST_OUTPUT_DIR) + "/" + name;
}

// Takes the stream route into the loader, so a test can hand over bytes without writing a file.
// The signature must come first in the bytes, as it does in a file.
void ReadBytes(TQyrDataBase& db, const TBytes& bytes) {
    TMemoryStream stream(bytes);
    db.ReadFromStream(stream);
}

// Every table of the database with its row count.
std::vector<int32_t> RowCounts() {
    // Reads the tables through the globals, so a TQyrDataBase must be alive at the call; its
    // destructor sets these pointers back to null.
    return {DbPlayer->Count(),    DbSkill->Count(),    DbItem->Count(),      DbMonster->Count(),
            DbMonGroup->Count(),  DbGround->Count(),   DbAttrib->Count(),    DbStatus->Count(),
            DbAnimation->Count(), DbChipSet->Count(),  DbSwitch->Count(),    DbVariable->Count(),
            DbCommonEvent->Count(), DbJob->Count(),    DbAnimation2->Count()};
}

// The whole database as the builder writes it.
TBytes DatabaseBytes() { return TDatabaseBuilder().AddDatabase().Bytes(); }

// The inner block ends the database's life before the last three checks, which need its destructor
// to have run.
TEST(DataBase, CreateSetsTheGlobalsAndResetsEveryTableToRowOne) {
    {
        TQyrDataBase db;
        EXPECT_EQ(DataBase, &db);
        for (int32_t count : RowCounts()) EXPECT_EQ(count, 1);
        EXPECT_EQ(DbPlayer->ItemByID(1)->ID, 1);
        // Party places count from 0 while row IDs count from 1: the first place of a reset party
        // holds the hero with ID 1.
        EXPECT_EQ(DbSystem->GetPartyMember(0), 1);
        EXPECT_EQ(DbBattle->Commands.Count(), 1);
        EXPECT_EQ(db.FileSize, 0);
        EXPECT_EQ(db.FileAge, 0);
    }
    EXPECT_EQ(DataBase, nullptr);
    EXPECT_EQ(DbPlayer, nullptr);
    EXPECT_EQ(DbAnimation2, nullptr);
}

TEST(DataBase, ResetClearsTablesAndRecords) {
    TQyrDataBase db;
    DbItem->SetItemCount(5);
    // Row 1 is still there after a reset, so the row count alone would not show whether its fields
    // were cleared. The name set here does.
    DbItem->ItemByID(1)->Name = "Potion";
    DbVocabulary->SetTerm(vtCurrency, "G");
    DbSystem->TitleGraphic = "Title1";
    DbBattle->AutoPlacement = 1;
    db.FileSize = 10;
    db.Reset();
    EXPECT_EQ(DbItem->Count(), 1);
    EXPECT_EQ(DbItem->ItemByID(1)->Name, "");
    EXPECT_EQ(DbVocabulary->GetTerm(vtCurrency), "");
    EXPECT_EQ(DbSystem->TitleGraphic, "");
    EXPECT_EQ(DbBattle->AutoPlacement, 0);
    EXPECT_EQ(db.FileSize, 0);
}

TEST(DataBase, SignatureOnlyLeavesEveryTableAtItsResetRow) {
    TQyrDataBase db;
    ReadBytes(db, TDatabaseBuilder().Bytes());
    for (int32_t count : RowCounts()) EXPECT_EQ(count, 1);
}

// The builder keeps each chunk as a code with its finished payload, so reversing the list changes
// only the order in the file. The final comparison works because DatabaseBytes writes the tables
// in its own fixed order, whatever order they were loaded in.
TEST(DataBase, TopLevelChunksInAnyOrderLoadTheSame) {
    TQyrDataBase db;
    FillDatabase(3);
    TDatabaseBuilder builder;
    builder.AddDatabase();
    const TBytes ascending = builder.Bytes();
    std::reverse(builder.Chunks.begin(), builder.Chunks.end());
    const TBytes reversed = builder.Bytes();
    // If both orders gave the same bytes, the rest of the test would prove nothing, so it stops
    // here.
    ASSERT_NE(ascending, reversed);

    // Without this reset the three rows could be those of FillDatabase, and a load that read
    // nothing would pass.
    db.Reset();
    ReadBytes(db, reversed);
    EXPECT_EQ(DbItem->Count(), 3);
    EXPECT_EQ(DatabaseBytes(), ascending);
}

TEST(DataBase, UnknownCodesAndCodeZeroAreSkipped) {
    TQyrDataBase db;
    TQyrSwitch switches;
    switches.SetItemCount(2);
    switches.ItemByID(2)->Name = "Door open";
    // The switch table sits behind two chunks that must be stepped over by their length. The bytes
    // FF FF 01 02 would make a false chunk header if read as one, and code 0 must not end the file
    // at this level, or the switches would be lost. The last chunk covers a payload of length 0.
    TBytes bytes = TDatabaseBuilder()
                       .AddRaw(27, {0xFF, 0xFF, 0x01, 0x02})
                       .AddRaw(0, {0x05, 0x06})
                       .AddTable(23, switches)
                       .AddRaw(31, {})
                       .Bytes();
    ReadBytes(db, bytes);
    ASSERT_EQ(DbSwitch->Count(), 2);
    EXPECT_EQ(DbSwitch->ItemByID(2)->Name, "Door open");
}

TEST(DataBase, ALastChunkPastTheEndLoadsWhatItHoldsAndEndsTheFile) {
    TQyrSwitch switches;
    switches.SetItemCount(3);
    switches.ItemByID(3)->Name = "Last";
    const TBytes table = SaveBytes(switches);
    // The switch table's chunk claims 200 bytes more than the file holds;
    // then an unknown last chunk that claims 127 bytes and holds none.
    TBytes tableLast = TDatabaseBuilder().Bytes();
    // The header is written by hand because the claimed length has to differ from the real one.
    // The table still loads whole, since its rows end where its own data says and not where the
    // chunk claims to end.
    const TBytes head = test::Written([&](TStream& s) {
        WriteBerInt(s, 23);
        WriteBerInt(s, static_cast<int32_t>(table.size()) + 200);
    });
    tableLast.insert(tableLast.end(), head.begin(), head.end());
    tableLast.insert(tableLast.end(), table.begin(), table.end());
    TBytes unknownLast = TDatabaseBuilder().AddTable(23, switches).Bytes();
    unknownLast.insert(unknownLast.end(), {27, 0x7F});
    for (const TBytes& bytes : {tableLast, unknownLast}) {
        // A new database for each input, so the second cannot pass on rows the first one loaded.
        TQyrDataBase db;
        ReadBytes(db, bytes);
        ASSERT_EQ(DbSwitch->Count(), 3);
        EXPECT_EQ(DbSwitch->ItemByID(3)->Name, "Last");
    }
}

TEST(DataBase, ALaterChunkOfTheSameCodeReplacesTheEarlier) {
    TQyrDataBase db;
    TQyrVariable first, second;
    // The later table is the smaller one on purpose: rows left over from the first would give a
    // count of 4, and appended rows a count of 6.
    first.SetItemCount(4);
    second.SetItemCount(2);
    ReadBytes(db, TDatabaseBuilder().AddTable(24, first).AddTable(24, second).Bytes());
    EXPECT_EQ(DbVariable->Count(), 2);
}

TEST(DataBase, TopLevelLookupsRaiseTheirTables) {
    TQyrDataBase db;
    // Each lookup is wrapped in a function so that it runs inside RaisesMessage and not while the
    // array is built. The tables hold one row here, so ID 2 and index 1 are the first values past
    // the end, and 0 and -1 lie below the first ID.
    struct Case {
        std::function<void()> Lookup;
        const char* Message;
    };
    const Case cases[] = {
        {[] { DbPlayer->ItemByID(2); }, "Event script referenced a hero that does not exist."},
        {[] { DbSkill->ItemByID(2); }, "Event script referenced a skill that does not exist."},
        {[] { DbItem->ItemByID(2); }, "Event script referenced an item that does not exist."},
        {[] { DbMonster->ItemByID(0); }, "Event script referenced a monster that does not exist."},
        {[] { DbMonGroup->ItemByID(2); },
         "Event script referenced a monster group that does not exist."},
        {[] { DbGround->ItemByID(2); }, "Event script referenced terrain that does not exist."},
        {[] { DbAttrib->ItemByID(2); },
         "Event script referenced an attribute that does not exist."},
        {[] { DbStatus->ItemByID(2); }, "Event script referenced a condition that does not exist."},
        {[] { DbAnimation->ItemByID(2); },
         "Event script referenced a battle animation that does not exist."},
        {[] { DbAnimation->ItemByIndex(1); },
         "Event script referenced a battle animation that does not exist."},
        {[] { DbChipSet->ItemByID(2); }, "Event script referenced a tileset that does not exist."},
        {[] { DbSwitch->ItemByID(2); }, "Event script referenced a switch that does not exist."},
        {[] { DbVariable->ItemByID(-1); },
         "Event script referenced a variable that does not exist."},
        {[] { DbCommonEvent->ItemByID(2); },
         "Event script referenced a common event that does not exist."},
        {[] { DbCommonEvent->ItemByIndex(1); },
         "Event script referenced a common event that does not exist."},
        {[] { DbJob->ItemByID(2); }, "Event script referenced a job class that does not exist."},
        {[] { DbAnimation2->ItemByID(2); },
         "Event script referenced a battle animation that does not exist."},
        {[] { DbBattle->Commands.ItemByID(2); },
         "Event script referenced a battle command that does not exist."},
    };
    for (const Case& c : cases) EXPECT_TRUE(test::RaisesMessage(c.Lookup, c.Message));
    EXPECT_EQ(DbItem->ItemByID(1)->ID, 1);
    EXPECT_EQ(DbCommonEvent->ItemByIndex(0)->ID, 1);
}

// A full database: every table with rows, every field off its default.
TEST(DataBase, FullDatabaseRoundTripsByteForByte) {
    TQyrDataBase db;
    FillDatabase(4);
    // Taken from the filled tables before the reset below; this is what the loaded database has to
    // reproduce at the end.
    const TBytes original = DatabaseBytes();
    const std::string path = TestFile("full.qdb");
    TDatabaseBuilder builder;
    builder.AddDatabase();
    builder.SaveToFile(path);

    // Empties the tables, so that everything checked from here on must have come from the file.
    db.Reset();
    db.LoadFromFile(path);
    for (int32_t count : RowCounts()) EXPECT_EQ(count, 4);
    EXPECT_EQ(db.FileSize, static_cast<int32_t>(original.size()));
    // Lookups reach the loaded rows.
    EXPECT_EQ(DbItem->ItemByID(4)->ID, 4);
    EXPECT_FALSE(DbItem->ItemByID(4)->Name.empty());
    EXPECT_FALSE(DbVocabulary->GetTerm(vtCurrency).empty());
    // Lists nested inside rows are checked by their own counts, which the row counts above do not
    // cover.
    EXPECT_EQ(DbCommonEvent->ItemByID(2)->Script.GetCount(), 3);
    EXPECT_EQ(DbMonGroup->ItemByID(3)->Pages.Count(), 2);
    EXPECT_NE(DbSystem->TestParty.ItemByIndex(0)->GetEquipment(0), 0);

    EXPECT_EQ(DatabaseBytes(), original);
}

TEST(DataBase, FilledRowsDifferFromFreshRowsInEveryTable) {
    // The round trip above proves nothing about fields left at their
    // defaults; make sure the filler really moves them.
    TQyrDataBase db;
    const TBytes fresh = DatabaseBytes();
    // One row per table, the same number a reset leaves. A larger payload can then come only from
    // the fields, not from extra rows.
    FillDatabase(1);
    TDatabaseBuilder filled;
    filled.AddDatabase();
    TDatabaseBuilder reset;
    // The filled chunks must be taken before this call and the reset ones after it, as both
    // builders read the same global tables.
    db.Reset();
    reset.AddDatabase();
    // The loop below uses one index for both lists, so unequal lengths have to stop the test here.
    ASSERT_EQ(filled.Chunks.size(), reset.Chunks.size());
    for (size_t i = 0; i < filled.Chunks.size(); ++i)
        EXPECT_GT(filled.Chunks[i].Payload.size(), reset.Chunks[i].Payload.size())
            << "code " << filled.Chunks[i].Code;
    EXPECT_EQ(DatabaseBytes(), fresh);
}

TEST(DataBase, LoadOfAGameFolderReadsItsDatabaseFile) {
    TQyrDataBase db;
    DbSkill->SetItemCount(6);
    // The slash belongs to the folder name: the file's path below is made by plain joining, and
    // Load gets the same text.
    const std::string folder = TestFile("game") + "/";
    std::filesystem::create_directories(folder);
    TDatabaseBuilder().AddTable(12, *DbSkill).SaveToFile(folder + "KIVO_RT.qdb");
    db.Reset();
    db.Load(folder);
    EXPECT_EQ(DbSkill->Count(), 6);
}

TEST(DataBase, UnchangedFileReloadsItsTablesWithoutResettingTheRest) {
    TQyrDataBase db;
    TQyrSwitch switches;
    switches.SetItemCount(3);
    const std::string path = TestFile("unchanged.qdb");
    TDatabaseBuilder().AddTable(23, switches).SaveToFile(path);
    db.LoadFromFile(path);
    EXPECT_EQ(DbSwitch->Count(), 3);
    EXPECT_NE(db.FileSize, 0);

    // Not in the file: kept by a reload of the same file ...
    DbVariable->SetItemCount(9);
    DbSwitch->SetItemCount(1);
    db.LoadFromFile(path);
    EXPECT_EQ(DbSwitch->Count(), 3);
    EXPECT_EQ(DbVariable->Count(), 9);

    // ... and reset by a file that changed.
    switches.SetItemCount(4);
    TDatabaseBuilder().AddTable(23, switches).SaveToFile(path);
    db.LoadFromFile(path);
    EXPECT_EQ(DbSwitch->Count(), 4);
    EXPECT_EQ(DbVariable->Count(), 1);
}

TEST(DataBase, MissingFileRaisesTheOpenError) {
    TQyrDataBase db;
    EXPECT_THROW(db.LoadFromFile(TestFile("no-such-database.qdb")), EFOpenError);
    EXPECT_EQ(DbItem->Count(), 1);
}

// Broken files: each raises a read error and leaves the database exactly as
// it was before the load.
struct TBrokenFile {
    // Used twice: as part of the file name on disk and, with its hyphens replaced, as the name of
    // the test. It must therefore be unique in the list.
    const char* Name;
    // A function and not finished bytes, because some cases need a live database to build them,
    // which should happen inside the test and not while the tests are registered.
    std::function<TBytes()> Make;
    const char* Message; // null: any read error
};

// Drops the last cut bytes. The cut must not be larger than the input, or the end iterator would
// lie before the beginning.
TBytes Truncated(const TBytes& bytes, size_t cut) {
    return TBytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
}

// The bytes are made while scratch is still alive; its destructor then clears the globals. Callers
// must not hold another database at that time, as its globals would be lost too.
TBytes WholeFilled() {
    TQyrDataBase scratch;
    FillDatabase(3);
    return DatabaseBytes();
}

class DataBaseBrokenFile : public ::testing::TestWithParam<TBrokenFile> {};

TEST_P(DataBaseBrokenFile, RaisesAReadErrorAndChangesNothing) {
    // Must come before db is created: several makers build a database of their own, which takes
    // over the globals and sets them to null when it goes.
    const TBytes bytes = GetParam().Make();
    TQyrDataBase db;
    // Two rows per table, while the filled broken files carry three, so even one table taken over
    // from a failed load would change the bytes compared below.
    FillDatabase(2);
    // A marker value that a failed load must leave alone. If the size of the broken file were
    // stored, a second load could take that file for unchanged.
    db.FileSize = 77;
    const TBytes before = DatabaseBytes();
    const std::string path = TestFile(std::string("broken-") + GetParam().Name + ".qdb");
    TMemoryStream(bytes).SaveToFile(path);
    try {
        db.LoadFromFile(path);
        // Records the failure without leaving the test, so the checks on the database's state
        // still run.
        ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
        if (GetParam().Message) {
            EXPECT_EQ(e.Message, GetParam().Message);
        }
    }
    EXPECT_EQ(DatabaseBytes(), before);
    EXPECT_EQ(db.FileSize, 77);
    // The same through a stream.
    EXPECT_THROW(ReadBytes(db, bytes), EReadError);
    EXPECT_EQ(DatabaseBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataBaseBrokenFile,
    ::testing::Values(
        TBrokenFile{"empty", [] { return TBytes{}; }, "Invalid file signature"},
        TBrokenFile{"last-signature-byte",
                    [] {
                        TBytes bytes = WholeFilled();
                        // Byte 0 holds the signature's length, 11, and bytes 1 to 11 its letters,
                        // so this changes the last letter only.
                        bytes[11] = 'c';
                        return bytes;
                    },
                    "Invalid file signature"},
        TBrokenFile{"other-signature",
                    [] {
                        TDatabaseBuilder builder;
                        builder.Signature = "QyrMapTree";
                        return builder.Bytes();
                    },
                    "Invalid file signature"},
        TBrokenFile{"signature-cut", [] { return TBytes{0x0B, 'Q', 'y', 'r'}; },
                    "Invalid file signature"},
        TBrokenFile{"cut-inside-last-table", [] { return Truncated(WholeFilled(), 5); }, nullptr},
        TBrokenFile{"cut-inside-first-table",
                    [] { return Truncated(WholeFilled(), WholeFilled().size() - 40); }, nullptr},
        TBrokenFile{"cut-inside-chunk-header",
                    [] {
                        TBytes bytes = TDatabaseBuilder().Bytes();
                        bytes.push_back(11);
                        // The high bit says that more digits of the length follow, but the file
                        // ends here, so the number cannot be completed.
                        bytes.push_back(0x85);
                        return bytes;
                    },
                    nullptr},
        TBrokenFile{"last-chunk-past-the-end-with-its-table-cut",
                    [] {
                        // Two items announced, one present.
                        TDatabaseBuilder builder;
                        builder.AddRaw(13, {2, 1, 0});
                        TBytes bytes = builder.Bytes();
                        // The signature takes bytes 0 to 11 and the chunk's code byte 12, so byte
                        // 13 is its length, which was 3. With 127 claimed, it is the end of the
                        // file and not the end of the chunk that cuts the second item off.
                        bytes[13] = 0x7F; // the chunk claims 127 bytes
                        return bytes;
                    },
                    nullptr},
        TBrokenFile{"huge-row-count",
                    [] {
                        // 2147483647 rows announced, two present.
                        return TDatabaseBuilder()
                            .AddRaw(13, {0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x02, 0x00})
                            .Bytes();
                    },
                    nullptr},
        TBrokenFile{"huge-string-length",
                    [] {
                        // An item whose name claims 2^28 bytes.
                        return TDatabaseBuilder()
                            .AddRaw(13, {0x01, 0x01, 0x01, 0x81, 0x80, 0x80, 0x00, 'a'})
                            .Bytes();
                    },
                    nullptr},
        TBrokenFile{"huge-packed-script",
                    [] {
                        // A common event whose script block claims 2^28 bytes.
                        return TDatabaseBuilder()
                            .AddRaw(25, {0x01, 0x01, 0x16, 0x81, 0x80, 0x80, 0x00, 0x00})
                            .Bytes();
                    },
                    nullptr}),
    [](const ::testing::TestParamInfo<TBrokenFile>& info) {
        // Test names may hold only letters, digits and underscores, so the hyphens of the file
        // names are replaced.
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(DataBase, HugeCountsOfCountedArraysReadAsTheStoredEntries) {
    TQyrDataBase db;
    // Condition rank count 2^30 with a 2-byte block: 71 = count, 72 = block.
    TBytes payload = {0x01, 0x01, 71, 0x05, 0x84, 0x80, 0x80,
                      0x80, 0x00, 72, 0x02, 0x00, 0x01, 0x00};
    // The five count bytes 84 80 80 80 00 hold seven bits each: 4 times 2^28 is 2^30. The block
    // holds the entries 0 and 1, so ranks 1 and 2 come from it, while rank 3 lies beyond it and
    // reads as the default 2.
    ReadBytes(db, TDatabaseBuilder().AddRaw(11, payload).Bytes());
    TQyrPlayerItem* actor = DbPlayer->ItemByID(1);
    EXPECT_EQ(actor->StateRanks.Count, 1 << 30);
    EXPECT_EQ(actor->GetStateRank(1), 0);
    EXPECT_EQ(actor->GetStateRank(2), 1);
    EXPECT_EQ(actor->GetStateRank(3), 2);
    // Saved with the entries it really holds, cut to the one condition row.
    const TBytes saved = SaveBytes(*actor);
    EXPECT_EQ(test::ChunkPayload(saved, 72), TBytes{0});
    // Saving also changes the record itself: the array is trimmed to the condition table's single
    // row, so the count falls from 2^30 to 1 and the second entry is gone.
    EXPECT_EQ(actor->StateRanks.Count, 1);
}

TEST(FileSignature, OneTextForEveryFileType) {
    TMemoryStream stream;
    WriteSignature(stream, "QyrMapUnit");
    stream.SetPosition(0);
    try {
        ReadSignature(stream, "QyrSaveData");
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), BadSignatureText);
    }
    // The failed read has moved the position, so the stream is rewound before the matching name is
    // tried.
    stream.SetPosition(0);
    EXPECT_NO_THROW(ReadSignature(stream, "QyrMapUnit"));
    // One length byte and the ten letters of the name: reading stops right behind the signature,
    // where the file's data would begin.
    EXPECT_EQ(stream.GetPosition(), 11);
}

} // namespace
} // namespace kivo

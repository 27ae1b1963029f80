// The chunk reader: a memory stream is read in place, any other stream
// through its calls, and both give the same records, positions and errors.
// Tables that reuse their rows on a load end as a fresh table would.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <typeinfo>

#include "data/Catalog.h"
#include "data/ChunkReader.h"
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
#include "support/Bytes.h"
#include "support/DatabaseBuilder.h"

namespace kivo {
namespace {

using test::Bytes;
using test::Hex;
using test::Written;

// A memory stream of a class of its own: the reader goes through its calls.
class TCalledStream : public TMemoryStream {
public:
    explicit TCalledStream(test::Bytes bytes) : TMemoryStream(std::move(bytes)) {}
};

// Rows of a class that declares fixed fields are read through their class's
// field table, the others by asking DefineChunk for every chunk.
template <bool Fixed>
class LeafOf : public TCatalogItem {
public:
    static constexpr bool FixedFields = Fixed;
    explicit LeafOf(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        if (code == 1) d.DefineString(&Name, true);
        if (code == 2) d.DefineInteger(&Value, 0);
    }
    void Clear() override {
        Name.clear();
        Value = 0;
    }
    int32_t Value = 0;
};

template <bool Fixed>
class MixedOf : public TCatalogItem {
public:
    static constexpr bool FixedFields = Fixed;
    explicit MixedOf(int32_t id = 0) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        switch (code) {
        case 1: d.DefineString(&Name, true); break;
        case 2: d.DefineInteger(&Number, 7); break;
        case 3: d.Define(ckBlock, Block, sizeof Block); break;
        case 4: d.Define(&Dyn); break;
        case 5: d.Define(&Rows); break;
        case 6: d.Define(&Inner); break;
        case 7: d.DefineBoolean(&Flag, 1); break;
        case 8: d.DefineDouble(&Real, 1.5); break;
        case 9: d.Define(Held.get()); break; // held apart from the row
        case 1000: d.DefineInteger(&Far, 0); break; // read, never written
        default: break;
        }
    }
    void Clear() override {
        Name.clear();
        Number = 7;
        std::memset(Block, 0xAA, sizeof Block);
        Dyn.clear();
        Rows.Clear();
        Inner.Clear();
        Held->Clear();
        Flag = 1;
        Real = 1.5;
        Far = 0;
    }
    int32_t Number = 7;
    uint8_t Block[3];
    TDynBlock Dyn;
    TCatalogOf<LeafOf<Fixed>> Rows;
    LeafOf<Fixed> Inner{0};
    std::unique_ptr<LeafOf<Fixed>> Held = std::make_unique<LeafOf<Fixed>>(0);
    uint8_t Flag = 1;
    double Real = 1.5;
    int32_t Far = 0;
};

using Leaf = LeafOf<false>;
using Mixed = MixedOf<false>;

// What one load gives: the record saved again (none on a read error), the
// field that is never written, and where the stream was left.
struct TOutcome {
    std::optional<Bytes> Saved;
    int32_t Far = 0;
    int64_t Position = 0;
    bool operator==(const TOutcome&) const = default;
};

// A record of fixed fields is loaded as a row its table made.
template <class Stream, bool Fixed = false>
TOutcome LoadMixed(const Bytes& bytes) {
    Stream in(bytes);
    TCatalogOf<MixedOf<Fixed>> table;
    MixedOf<Fixed> alone;
    MixedOf<Fixed>& record = Fixed ? *table.AddItem() : alone;
    TOutcome outcome;
    try {
        record.LoadFromStream(in);
        outcome.Saved = Written([&](TStream& s) { record.SaveToStream(s); });
        outcome.Far = record.Far;
    } catch (const EReadError&) {
    }
    outcome.Position = in.GetPosition();
    return outcome;
}

TEST(ChunkReader, InPlaceAndThroughTheStreamLoadTheSame) {
    const char* cases[] = {
        // every kind of field, a nested table of two rows and a record
        "01 02 41 42 02 01 05 03 03 01 02 03 04 02 09 08 05 0B 02 01 01 01 31 00 "
        "02 02 01 04 00 06 04 02 01 06 00 07 01 00 08 08 00 00 00 00 00 00 F0 3F "
        "09 04 02 01 05 00 00",
        "02 03 05 EE EE 07 01 00 00",     // an integer chunk longer than its integer
        "03 02 01 02 02 01 09 00",        // a block of the wrong length
        "63 02 01 02 02 01 04 8F 67 01 FF 00", // unknown codes
        "06 06 01 01 41 00 EE EE 02 01 03 00", // a nested record pulled back
        "02 05 8F FF FF FF 7F 00",        // a long integer inside its chunk
        "",                               // nothing at all
        "02",                             // cut inside a length
        "82",                             // cut inside a code
        "02 01",                          // cut inside a payload
        "02 02 85",                       // cut inside an integer's value
        "01 05 61 62",                    // a string past the end
        "04 8F FF FF FF 7F 00",           // a negative block length
        "05 06 03 01 00 02 00 00",        // a nested table cut in its third row
        "05 06 87 FF FF FF 7F 01 00",     // a nested table with a huge row count
        "05 04 02 01 00 01 00 00",        // a row ID twice
        "01 01 41",                       // no end byte
        "87 68 01 2A 09 01 00 00",        // a code past the written ones
        "87 68 05 2A",                    // the same cut short
        "8F FF FF FF 7F 01 05 00",        // a negative code
        "09 03 02 01 85 00",              // a held record cut in its value
        "05 08 02 01 02 01 05 00 01 00 00", // a row ID twice, the second empty
        "02 01 7F 07 01 00 02 01 03 00",  // one-byte integers and flags, one read twice
        "02 01 85 00",                    // a one-byte chunk whose integer runs past it
        "02 01 85",                       // the same at the end of the bytes
        "07 01 85 00",                    // a flag of a byte past 0x7F
        "03 01 07 00",                    // a one-byte chunk of a longer block
        "02 01 05",                       // no end byte after a one-byte chunk
        "02 01 05 07",                    // cut inside a chunk after one
        "7F 01 05 00",                    // a one-byte code the class does not have
    };
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        const Bytes bytes = Hex(hex);
        const TOutcome inPlace = LoadMixed<TMemoryStream>(bytes);
        const TOutcome called = LoadMixed<TCalledStream>(bytes);
        EXPECT_EQ(inPlace, called);
        EXPECT_EQ((LoadMixed<TMemoryStream, true>(bytes)), inPlace);
        EXPECT_EQ((LoadMixed<TCalledStream, true>(bytes)), inPlace);
    }
    // The first case loads every field off its reset and saves back as read.
    const TOutcome full = LoadMixed<TMemoryStream>(Hex(cases[0]));
    ASSERT_TRUE(full.Saved);
    EXPECT_EQ(*full.Saved, Hex(cases[0]));
    EXPECT_EQ(LoadMixed<TMemoryStream>(Hex("87 68 01 2A 09 01 00 00")).Far, 42);
}

TEST(ChunkReader, ReadsFailAndLeaveTheStreamWhereItsOwnReadsWould) {
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "through the stream");
        TMemoryStream memory(Hex("85 01 03 41 42 43 10 20"));
        TCalledStream called(Hex("85 01 03 41 42 43 10 20"));
        TStream& stream = inPlace ? static_cast<TStream&>(memory) : called;
        {
            TChunkReader in(stream);
            EXPECT_EQ(in.ReadBerInt(), 0x281);
            EXPECT_EQ(in.ReadBerString(), "ABC");
            EXPECT_EQ(in.Remaining(), 2);
            EXPECT_THROW(in.CheckLength(3), EReadError);
            EXPECT_THROW(in.CheckLength(-1), EReadError);
            // A nested reader of the lent stream moves on; the position it
            // leaves is taken back.
            {
                TChunkReader nested(in.Lend());
                uint8_t b = 0;
                nested.ReadBuffer(&b, 1);
                EXPECT_EQ(b, 0x10);
            }
            in.Retake();
            EXPECT_EQ(in.Position(), 7);
            // A short read takes what is left, then fails.
            uint8_t two[2] = {0, 0};
            EXPECT_THROW(in.ReadBuffer(two, 2), EReadError);
            EXPECT_EQ(two[0], 0x20);
            EXPECT_EQ(in.Position(), 8);
            EXPECT_THROW(in.ReadBerInt(), EReadError);
            in.SetPosition(20);
            EXPECT_EQ(in.Remaining(), 0);
            in.SetPosition(1);
        }
        // The reader handed its position back.
        EXPECT_EQ(stream.GetPosition(), 1);
    }
}

TEST(ChunkReader, ABlockOfBytesReadsLikeAStreamOfThem) {
    const Bytes bytes = Hex("81 00 02 61 62");
    TChunkReader in(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(in.ReadBerInt(), 128);
    EXPECT_EQ(in.ReadBerString(), "ab");
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_THROW(in.ReadBerInt(), EReadError);
    TChunkReader none(nullptr, 0);
    EXPECT_EQ(none.Remaining(), 0);
    EXPECT_THROW(none.ReadBerString(), EReadError);
}

// A battler animation set loaded over its default poses (which its table
// reuses) and over an empty table (which builds every row) ends the same.
TEST(ReusedRows, PosesLoadedOverTheDefaultsEqualFreshOnes) {
    TQyrAnimation2Item source(1);
    source.Poses.GetItem(0)->SheetName = "hero";
    source.Poses.GetItem(2)->Name.clear();
    source.Poses.GetItem(2)->PoseType = 1;
    source.WeaponPoses.GetItem(5)->SheetIndex = 3;
    const Bytes poses = Written([&](TStream& s) { source.Poses.SaveToStream(s); });
    // Only rows 2 and 40: the default names and the other rows go.
    const Bytes few = Hex("02 02 02 01 41 00 28 03 01 02 00");
    for (const Bytes* bytes : {&poses, &few}) {
        TQyrAnimation2Item withDefaults(1);
        withDefaults.Poses.GetItem(1)->SheetIndex = 9; // stale state to be cleared
        TQyrBattleMyCharacter empty;
        TMemoryStream a(*bytes);
        TMemoryStream b(*bytes);
        withDefaults.Poses.LoadFromStream(a);
        empty.LoadFromStream(b);
        ASSERT_EQ(withDefaults.Poses.Count(), empty.Count());
        for (int32_t i = 0; i < empty.Count(); ++i) {
            const TQyrBattleMyCharacterItem* x = withDefaults.Poses.GetItem(i);
            const TQyrBattleMyCharacterItem* y = empty.GetItem(i);
            EXPECT_EQ(x->ID, y->ID);
            EXPECT_EQ(x->Name, y->Name);
            EXPECT_EQ(x->SheetName, y->SheetName);
            EXPECT_EQ(x->SheetIndex, y->SheetIndex);
            EXPECT_EQ(x->PoseType, y->PoseType);
            EXPECT_EQ(x->PoseAnimation, y->PoseAnimation);
        }
        EXPECT_EQ(Written([&](TStream& s) { withDefaults.Poses.SaveToStream(s); }),
                  Written([&](TStream& s) { empty.SaveToStream(s); }));
    }
    TQyrBattleMyCharacter few2;
    TMemoryStream in(few);
    few2.LoadFromStream(in);
    ASSERT_EQ(few2.Count(), 2);
    EXPECT_EQ(few2.GetItem(0)->ID, 2);
    EXPECT_EQ(few2.GetItem(0)->Name, "");
    EXPECT_EQ(few2.GetItem(0)->SheetName, "A");
    EXPECT_EQ(few2.GetItem(1)->ID, 40);
    EXPECT_EQ(few2.GetItem(1)->SheetIndex, 2);
}

// Frames loaded over the default frames keep nothing of them, not even a
// name set on one.
TEST(ReusedRows, FramesLoadedOverTheDefaultsKeepNothingOfThem) {
    TQyrAnimationItem animation(1);
    animation.Frames.GetItem(0)->Name = "stale";
    animation.Frames.GetItem(1)->Cells.AddItem()->X = 3;
    // Two frames: frame 1 with one cell at x 4, frame 2 empty.
    TMemoryStream in(Hex("02 01 01 06 01 01 03 01 04 00 00 02 00"));
    animation.Frames.LoadFromStream(in);
    ASSERT_EQ(animation.GetFrameCount(), 2);
    EXPECT_EQ(animation.Frames.GetItem(0)->Name, "");
    ASSERT_EQ(animation.Frames.GetItem(0)->Cells.Count(), 1);
    EXPECT_EQ(animation.Frames.GetItem(0)->Cells.GetItem(0)->X, 4);
    EXPECT_EQ(animation.Frames.GetItem(1)->Cells.Count(), 0);
}

// A reset clears the default rows in place: the set equals a new one.
TEST(ReusedRows, AResetSetEqualsANewOne) {
    TQyrAnimation2Item item(1);
    item.Name = "x";
    item.Poses.GetItem(0)->Name = "renamed";
    item.Poses.GetItem(31)->SheetName = "s";
    item.WeaponPoses.GetItem(0)->SheetIndex = 4;
    item.Clear();
    TQyrAnimation2Item fresh(1);
    EXPECT_EQ(Written([&](TStream& s) { item.SaveToStream(s); }),
              Written([&](TStream& s) { fresh.SaveToStream(s); }));
    EXPECT_EQ(item.Poses.GetItem(0)->Name, "Idle Stance");
    EXPECT_EQ(item.Poses.GetItem(31)->SheetName, "");

    for (bool extraFrame : {false, true}) {
        SCOPED_TRACE(extraFrame ? "21 frames" : "20 frames");
        TQyrAnimationItem animation(1);
        animation.Frames.GetItem(3)->Name = "named";
        animation.Frames.GetItem(3)->Cells.AddItem()->X = 5;
        if (extraFrame) animation.Frames.AddItem();
        animation.Clear();
        TQyrAnimationItem freshAnimation(1);
        EXPECT_EQ(Written([&](TStream& s) { animation.SaveToStream(s); }),
                  Written([&](TStream& s) { freshAnimation.SaveToStream(s); }));
        ASSERT_EQ(animation.GetFrameCount(), TQyrAnimationItem::DefaultFrameCount);
        EXPECT_EQ(animation.Frames.GetItem(3)->Name, "");
        EXPECT_EQ(animation.Frames.GetItem(3)->Cells.Count(), 0);
        EXPECT_EQ(animation.Frames.GetItem(19)->ID, 20);
    }
}

// The one default row of an item's weapon animations, a skill's battler
// animations and a troop's pages is reused by a reset and by a load: the
// row ends as a new one would, and a load keeps none of the rows the bytes
// leave out.
template <class Row, class Table, class NestedRow>
void CheckDefaultRowReused(Table& (*nested)(Row&), void (*stale)(NestedRow&)) {
    SCOPED_TRACE(typeid(Row).name());
    const auto save = [](Row& row) { return Written([&](TStream& s) { row.SaveToStream(s); }); };
    Row fresh(1);
    {
        Row used(1);
        used.Name = "used";
        stale(*nested(used).GetItem(0));
        used.Clear();
        EXPECT_EQ(save(used), save(fresh));
    }
    // A source whose table holds rows 2 and 3 only.
    Row source(1);
    nested(source).SetItemCount(0);
    nested(source).FindOrAddItem(2)->Name = "two";
    stale(*nested(source).FindOrAddItem(3));
    const Bytes bytes = save(source);
    Row used(1);
    stale(*nested(used).GetItem(0));
    TMemoryStream a(bytes);
    used.LoadFromStream(a);
    Row blank(1);
    TMemoryStream b(bytes);
    blank.LoadFromStream(b);
    ASSERT_EQ(nested(used).Count(), 2);
    EXPECT_EQ(nested(used).GetItem(0)->ID, 2);
    EXPECT_EQ(nested(used).GetItem(1)->ID, 3);
    EXPECT_EQ(save(used), bytes);
    EXPECT_EQ(save(used), save(blank));
    // Bytes that hold the default row 1 load over a stale row 1.
    Row stale1(1);
    stale(*nested(stale1).GetItem(0));
    TMemoryStream c(save(fresh));
    stale1.LoadFromStream(c);
    EXPECT_EQ(save(stale1), save(fresh));
}

TEST(ReusedRows, TheDefaultRowOfAnimationsAndPagesEndsAsANewOne) {
    CheckDefaultRowReused<TQyrItemItem, TQyrCBAData, TQyrCBADataItem>(
        [](TQyrItemItem& r) -> TQyrCBAData& { return r.WeaponAnimations; },
        [](TQyrCBADataItem& row) {
            row.Name = "stale";
            row.Movement = 3;
            row.Pose = 9;
        });
    CheckDefaultRowReused<TQyrSkillItem, TQyrCBAData, TQyrCBADataItem>(
        [](TQyrSkillItem& r) -> TQyrCBAData& { return r.BattlerAnimations; },
        [](TQyrCBADataItem& row) {
            row.Ranged = 1;
            row.WeaponAnimation = 7;
        });
    CheckDefaultRowReused<TQyrMonGroupItem, TQyrBattleEventPage, TQyrBattleEventPageItem>(
        [](TQyrMonGroupItem& r) -> TQyrBattleEventPage& { return r.Pages; },
        [](TQyrBattleEventPageItem& page) {
            page.Name = "stale";
            page.Condition.Flags = 3;
            page.Condition.SwitchA = 4;
            page.Packed.assign(6, 1);
            page.PackedSize = 6;
        });
}

// Rows of a table that reuses its rows, each holding such a table of its own.
class ReusedInner : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit ReusedInner(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        if (code == 1) d.DefineString(&Name, true);
        if (code == 2) d.DefineInteger(&Value, 5);
    }
    void Clear() override { Value = 5; }
    int32_t Value = 5;
};

class ReusedOuter : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit ReusedOuter(int32_t id) : TCatalogItem(id) {
        Inner.ReusesRowsOnLoad = true;
        Clear();
    }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        if (code == 1) d.DefineInteger(&Value, 0);
        if (code == 2) d.Define(&Inner);
    }
    void Clear() override {
        Name.clear();
        Value = 0;
        Inner.ResetItems(3);
    }
    int32_t Value = 0;
    TCatalogOf<ReusedInner> Inner;
};

// Loads over reused rows, at two depths, after a load that failed halfway,
// end as loads into fresh tables.
TEST(ReusedRows, NestedReusedTablesLoadAsFreshOnesAfterAFailure) {
    const auto table = [] {
        auto made = std::make_unique<TCatalogOf<ReusedOuter>>();
        made->ReusesRowsOnLoad = true;
        return made;
    };
    const auto save = [](TCatalog& t) { return Written([&](TStream& s) { t.SaveToStream(s); }); };
    auto source = table();
    source->SetItemCount(3);
    for (const auto& row : source->Items) {
        auto& outer = static_cast<ReusedOuter&>(*row);
        outer.Value = row->ID * 10;
        outer.Inner.GetItem(0)->Value = row->ID;
        outer.Inner.GetItem(1)->Name = "kept";
        outer.Inner.DeleteItem(3);
    }
    // Row 2 holds a fourth inner row.
    static_cast<ReusedOuter&>(*source->Items[1]).Inner.FindOrAddItem(4)->Value = 9;
    const Bytes bytes = save(*source);
    const Bytes cut(bytes.begin(), bytes.end() - 6);

    auto used = table();
    used->SetItemCount(3);
    static_cast<ReusedOuter&>(*used->Items[0]).Inner.GetItem(2)->Value = 77; // stale
    for (int32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 1) {
            TMemoryStream in(cut);
            EXPECT_THROW(used->LoadFromStream(in), EReadError);
            EXPECT_EQ(used->Count(), 0);
            used->SetItemCount(2);
        }
        TMemoryStream in(bytes);
        used->LoadFromStream(in);
        auto fresh = table();
        TMemoryStream again(bytes);
        fresh->LoadFromStream(again);
        EXPECT_EQ(save(*used), save(*fresh));
        EXPECT_EQ(save(*used), bytes);
        ASSERT_EQ(used->Count(), 3);
        EXPECT_EQ(static_cast<ReusedOuter&>(*used->Items[0]).Inner.Count(), 2);
        EXPECT_EQ(static_cast<ReusedOuter&>(*used->Items[1]).Inner.Count(), 3);
    }
}

// A row its table has just made is loaded without being cleared again: rows
// of every table loaded from records that hold nothing equal rows made and
// cleared, and a table loaded again over its rows keeps nothing of them.
TEST(ReusedRows, RowsLoadedFromEmptyRecordsEqualClearedOnes) {
    TQyrDataBase db;
    const auto save = [](TCatalogItem& row) {
        if (auto* animation = dynamic_cast<TQyrAnimationItem*>(&row)) animation->Dirty = true;
        return Written([&](TStream& s) { row.SaveToStream(s); });
    };
    // Three rows, IDs 1 to 3, each only the end of its record.
    const Bytes empty = Hex("03 01 00 02 00 03 00");
    for (TCatalog* table : std::initializer_list<TCatalog*>{
             DbPlayer, DbSkill, DbItem, DbMonster, DbMonGroup, DbGround, DbAttrib, DbStatus,
             DbAnimation, DbChipSet, DbSwitch, DbVariable, DbCommonEvent, DbJob, DbAnimation2}) {
        SCOPED_TRACE(typeid(*table).name());
        for (int32_t pass = 0; pass < 2; ++pass) {
            // The second pass loads over the rows of a full one.
            if (pass == 1) {
                TMemoryStream full(Written([&](TStream& s) {
                    table->SetItemCount(3);
                    for (const auto& row : table->Items) FillRecord(*row, row->ID);
                    table->SaveToStream(s);
                }));
                table->LoadFromStream(full);
            }
            TMemoryStream in(empty);
            table->LoadFromStream(in);
            ASSERT_EQ(table->Count(), 3);
            for (const auto& row : table->Items) {
                std::unique_ptr<TCatalogItem> cleared = table->ItemClass(row->ID);
                cleared->Clear();
                EXPECT_EQ(save(*row), save(*cleared)) << "row " << row->ID;
            }
        }
    }
}

} // namespace
} // namespace kivo

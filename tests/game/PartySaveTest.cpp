#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "data/StreamUtils.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/DateTime.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"
#include "support/GeneratedSheets.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::Bytes;

// Four actors (no faces on file needed: their face names are set only in
// the header test through the name overrides), the database party 2, 1.
class PartySaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameFolder = Folder.Path();
        SetFixedDateTime(46000.25);
        DbPlayer->SetItemCount(4);
        for (int32_t id = 1; id <= 4; id++) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            a.Name = "Hero" + std::to_string(id);
            a.InitialLevel = id + 2;
            for (int32_t level = 1; level <= 99; level++)
                a.SetParameter(prMaxHP, level, 10 * level + id);
        }
        DbSystem->PartyMembers.SetEntries({2, 1});
        Data = std::make_unique<TQyrgSaveData>();
    }
    void TearDown() override {
        Data.reset();
        CurrentMap = nullptr;
        MapTree = nullptr;
        SetFixedDateTime(std::nullopt);
        GameFolder.clear();
    }
    // The top-level records of a save image: code and payload.
    static std::vector<std::pair<int32_t, Bytes>> Records(const Bytes& image) {
        TMemoryStream s(image);
        ReadBerString(s);
        std::vector<std::pair<int32_t, Bytes>> records;
        while (s.Remaining() > 0) {
            const int32_t code = ReadBerInt(s);
            Bytes payload(static_cast<size_t>(ReadBerInt(s)));
            if (!payload.empty())
                s.ReadBuffer(payload.data(), static_cast<int64_t>(payload.size()));
            records.emplace_back(code, std::move(payload));
        }
        return records;
    }
    static Bytes Image() {
        TMemoryStream s;
        GameSaveData->SaveToStream(s);
        return s.Bytes();
    }

    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
};

TEST_F(PartySaveTest, ANewGameStartsWithTheDatabasesParty) {
    TQyrMapTree tree;
    tree.StartPositions.Positions[0] = {1, 4, 5};
    MapTree = &tree;
    GamePartyInfo->AddMember(3);
    GamePartyInfo->GainGold(50);
    GamePlayer->ItemByID(2)->SetName("Renamed");
    Data->NewGame();
    ASSERT_EQ(GamePartyInfo->MemberCount, 2);
    EXPECT_EQ(GamePartyInfo->Member(0)->ID, 2);
    EXPECT_EQ(GamePartyInfo->Member(1)->ID, 1);
    EXPECT_EQ(GamePartyInfo->Member(0)->GetName(), "Hero2");
    EXPECT_EQ(GamePartyInfo->Member(0)->GetLevel(), 4);
    EXPECT_EQ(GamePartyInfo->Member(0)->HP, 42);
    EXPECT_EQ(GamePartyInfo->Gold, 0);
}

TEST_F(PartySaveTest, TheHeaderSummarisesTheParty) {
    GamePartyInfo->AddMember(4);
    GamePlayer->ItemByID(2)->SetFace("FaceA", 3);
    GamePlayer->ItemByID(4)->SetFace("FaceB", 6);
    GamePlayer->ItemByID(2)->DamageHP(10, true);
    const auto records = Records(Image());
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0].first, 100);
    TQyrgSaveHeader header;
    test::LoadBytes(header, records[0].second);
    EXPECT_EQ(header.Time, 46000.25);
    EXPECT_EQ(header.LeaderName, "Hero2");
    EXPECT_EQ(header.LeaderLevel, 4);
    EXPECT_EQ(header.LeaderHP, 32);
    EXPECT_EQ(header.Face1Name, "FaceA");
    EXPECT_EQ(header.Face1Index, 3);
    EXPECT_EQ(header.Face2Name, "");
    EXPECT_EQ(header.Face3Name, "FaceB");
    EXPECT_EQ(header.Face3Index, 6);
    EXPECT_EQ(header.Face4Name, "");
    EXPECT_EQ(header.Face4Index, 0);
}

TEST_F(PartySaveTest, AnEmptyPartySavesOnlyTheTime) {
    GamePartyInfo->RemoveMember(1);
    GamePartyInfo->RemoveMember(2);
    const auto records = Records(Image());
    EXPECT_EQ(test::ToHex(records[0].second), "01 08 00 00 00 00 08 76 E6 40 00");
}

TEST_F(PartySaveTest, ThePartyAndTheActorsComeBackFromAFile) {
    GamePartyInfo->RemoveMember(2);
    GamePartyInfo->AddMember(4);
    GamePartyInfo->AddMember(3);
    GamePartyInfo->GainItem(2, 7);
    GamePartyInfo->GainGold(777);
    GamePartyInfo->CountStep();
    GamePlayer->ItemByID(4)->DamageHP(5, true);
    GamePlayer->ItemByID(3)->AddExp(5000, false);
    TQyrMap file(1), inPlay(0);
    test::WritePartyMap(file, Folder.Path());
    CurrentMap = &inPlay;
    GameParty->MapID = 1;
    const Bytes image = Image();
    std::vector<int32_t> codes;
    for (const auto& record : Records(image))
        codes.push_back(record.first);
    // The records come in ascending code order, the actors and the party among them.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 108), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 109), codes.end());

    Data->SaveToFile(Folder.Path() + "Save07.qsd");
    Data->ResetAll();
    EXPECT_EQ(GamePartyInfo->Member(0)->ID, 2);
    ASSERT_TRUE(Data->LoadSlot(7));
    ASSERT_EQ(GamePartyInfo->MemberCount, 3);
    EXPECT_EQ(GamePartyInfo->Member(0)->ID, 1);
    EXPECT_EQ(GamePartyInfo->Member(1)->ID, 4);
    EXPECT_EQ(GamePartyInfo->Member(2)->ID, 3);
    EXPECT_EQ(GamePartyInfo->ItemCount(2), 7);
    EXPECT_EQ(GamePartyInfo->Gold, 777);
    EXPECT_EQ(GamePartyInfo->StepCount, 1);
    EXPECT_EQ(GamePlayer->ItemByID(4)->HP, GamePlayer->ItemByID(4)->GetMaxHP() - 5);
    EXPECT_GT(GamePlayer->ItemByID(3)->GetLevel(), 5);
    EXPECT_EQ(Image(), image);

    ASSERT_TRUE(Data->LoadSlotHeader(7));
    EXPECT_EQ(GameSaveHeader->LeaderName, "Hero1");
    EXPECT_EQ(GameSaveHeader->LeaderLevel, 3);
    EXPECT_EQ(GameSaveHeader->LeaderHP, 31);
}

// A save made while the database had a fifth actor, loaded after the game
// dropped it: a party that holds that actor is refused at load, whether a
// script had given it a face and a sprite of its own (so that nothing of
// the load asks the database for it) or not. Nothing half-read goes on.
TEST_F(PartySaveTest, AMemberTheDatabaseNoLongerHasIsRefusedAtLoad) {
    struct TCase {
        const char* What;
        bool Leader;      // the gone actor leads, else it follows actor 2
        bool OwnGraphics; // face and sprite set by a script
    };
    const TCase cases[] = {
        {"leader with its own graphics", true, true},
        {"leader with the database's graphics", true, false},
        {"second member with its own graphics", false, true},
    };
    TQyrMap file(1), inPlay(0);
    test::WritePartyMap(file, Folder.Path());
    CurrentMap = &inPlay;
    Folder.Write("FaceSet/Own.xyz", test::IndexedXyzFile(test::PatternImage(192, 96)));
    for (const TCase& c : cases) {
        DbPlayer->SetItemCount(5);
        DbPlayer->ItemByID(5)->Name = "Gone";
        Data->ResetAll();
        GameParty->MapID = 1;
        GamePlayer->FindOrAddItem(5)->Clear();
        if (c.OwnGraphics) {
            GamePlayer->ItemByID(5)->SetFace("Own", 1);
            GamePlayer->ItemByID(5)->SetCharset("Walker", 2, false);
        }
        if (c.Leader) {
            GamePartyInfo->RemoveMember(2);
            GamePartyInfo->RemoveMember(1);
        }
        GamePartyInfo->AddMember(5);
        Data->SaveToFile(Folder.Path() + "Save03.qsd");
        DbPlayer->SetItemCount(4);
        EXPECT_TRUE(test::RaisesMessage([&] { Data->LoadSlot(3); },
                                        "Event script referenced a hero that does not exist."))
            << c.What;
        // The header of the slot still reads: the slot is listed.
        EXPECT_TRUE(Data->LoadSlotHeader(3)) << c.What;
    }
}

// A save made while the database had a fifth actor keeps a row for it, and
// a load of it keeps that row. Whatever the load did, the reset that follows
// (the title's, a new game's, the one after a failed load) leaves exactly
// one cleared row per database actor, so a new game's saves hold no other.
TEST_F(PartySaveTest, AResetAfterALoadLeavesOneRowPerDatabaseActor) {
    TQyrMap file(1), inPlay(0);
    test::WritePartyMap(file, Folder.Path());
    CurrentMap = &inPlay;
    for (const bool loads : {true, false}) {
        DbPlayer->SetItemCount(5);
        Data->ResetAll();
        GameParty->MapID = 1;
        GamePlayer->ItemByID(5)->SetName("Fifth");
        if (!loads) GamePartyInfo->AddMember(5);
        Data->SaveToFile(Folder.Path() + "Save04.qsd");
        DbPlayer->SetItemCount(4);
        Data->ResetAll();
        if (loads) {
            ASSERT_TRUE(Data->LoadSlot(4));
            EXPECT_EQ(GamePlayer->ItemByID(5)->GetName(), "Fifth");
        } else {
            EXPECT_ANY_THROW(Data->LoadSlot(4));
        }
        Data->ResetAll();
        ASSERT_EQ(GamePlayer->Count(), 4) << loads;
        for (int32_t k = 0; k < 4; k++)
            EXPECT_EQ(GamePlayer->ItemByIndex(k)->ID, k + 1) << loads;
        EXPECT_EQ(GamePlayer->FindItem(5), nullptr) << loads;
        // A new game's save writes the four rows only.
        TQyrgPlayer rows;
        test::LoadBytes(rows, Records(Image())[8].second);
        EXPECT_EQ(rows.Count(), 4) << loads;
    }
}

// A damaged save whose actor rows hold a fifth actor the database no longer
// has, and whose party record names actor 1 and that actor and then breaks
// off: the failed load leaves no member that the database lacks.
TEST_F(PartySaveTest, ABrokenPartyRecordKeepsNoMemberTheDatabaseLacks) {
    TQyrMap file(1), inPlay(0);
    test::WritePartyMap(file, Folder.Path());
    CurrentMap = &inPlay;
    DbPlayer->SetItemCount(5);
    Data->ResetAll();
    GameParty->MapID = 1;
    GamePartyInfo->RemoveMember(2);
    GamePartyInfo->AddMember(5);
    TMemoryStream image;
    WriteBerString(image, "QyrSaveData");
    for (auto [code, payload] : Records(Image())) {
        if (code == 109) {
            // The member count and the members (01 01 02, 02 04 01 00 05 00),
            // then a chunk code with nothing after it.
            ASSERT_EQ(test::ToHex(Bytes(payload.begin(), payload.begin() + 9)),
                      "01 01 02 02 04 01 00 05 00");
            payload.resize(10);
        }
        WriteBerInt(image, code);
        WriteBerInt(image, static_cast<int32_t>(payload.size()));
        image.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
    }
    image.SaveToFile(Folder.Path() + "Save06.qsd");
    DbPlayer->SetItemCount(4);
    EXPECT_THROW(Data->LoadSlot(6), EReadError);
    EXPECT_FALSE(GamePartyInfo->HasMember(5));
    ASSERT_EQ(GamePartyInfo->MemberCount, 1);
    EXPECT_EQ(GamePartyInfo->Member(0)->ID, 1);
}

} // namespace
} // namespace kivo

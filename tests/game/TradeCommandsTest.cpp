// The commands that open the shop and the name entry and run the inn, on
// the foreground interpreter with links that stand in for the scenes and
// the message box: what they hand over, the branch byte the shop and the
// inn answer through, and the inn rest taken after the box closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScripterFixture.h"
#include "data/QD_Player.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_ScriptCommands2.h"

namespace kivo {
namespace {

using test::kClose;
using test::kLog;
using test::MakeScript;
using test::TLine;

// The message box with the inn's question: open from Start until the test
// closes it.
class TInnMessageLink : public test::TTestMessageLink {
public:
    void Start() override {
        TTestMessageLink::Start();
        Visible = true;
    }
    void SetInn(int32_t price) override {
        InnFlag = true;
        Price = price;
    }
    bool InnPending() const override { return InnFlag; }
    int32_t InnPrice() const override { return Price; }
    bool TakeInnStay() override {
        InnFlag = false;
        return Result.Read() == 0;
    }
    bool InnFlag = false;
    int32_t Price = -1;
};

// The field scene's side: the scene set-ups the commands ask for, the inn.
class TTradeFieldLink : public TQyrFieldSceneLink {
public:
    void RequestTransfer(int32_t, int32_t, int32_t, int32_t) override {}
    void DoTransfer() override {}
    void RefreshEvents() override {}
    void StartBattle() override {}
    void Inn() override { ++Rests; }
    void CheckGameOver() override {}
    bool ScreenDark() const override { return false; }
    void EraseScreen(uint8_t) override {}
    void ShowScreen(uint8_t) override {}
    void FadeOut(uint8_t, double) override {}
    void HideMessage() override { ++Hides; }
    bool PrepareSaveScene() override { return false; }
    bool PrepareShop(int32_t kind, int32_t messageSet, const TQyrBranchResultRef& result,
                     const std::vector<int32_t>& goods) override {
        Kind = kind;
        MessageSet = messageSet;
        Result = result;
        Goods = goods;
        return true;
    }
    bool PrepareNameInput(int32_t actor, int32_t page, int32_t showName) override {
        Name = {actor, page, showName};
        return true;
    }
    int32_t Rests = 0;
    int32_t Hides = 0;
    int32_t Kind = -1;
    int32_t MessageSet = -1;
    TQyrBranchResultRef Result;
    std::vector<int32_t> Goods;
    std::vector<int32_t> Name;
};

class TradeCommandsTest : public test::ScripterTest {
protected:
    void SetUp() override {
        DbPlayer->SetItemCount(1);
        DbSystem->PartyMembers.SetEntries({1});
        TQyrVocabulary& words = *DbVocabulary;
        words.SetTerm(vtCurrency, "G");
        TQyrVocabularyInn& inn = *words.GetInnTerms(1);
        inn.BeforePrice = "Rest for";
        inn.AfterPrice = "?";
        inn.StayChoice = "Yes";
        inn.DeclineChoice = "No";
        ScripterTest::SetUp();
        ScriptLinks.Message = &Inn;
        FieldSceneLink = &Field;
    }
    void TearDown() override {
        FieldSceneLink = nullptr;
        ScripterTest::TearDown();
    }
    TInnMessageLink Inn;
    TTradeFieldLink Field;
};

// The shop's outcome and its two branches.
TQyrEventScriptList ShopScript(std::initializer_list<int32_t> params) {
    TQyrEventScriptList script = MakeScript({{ecOpenShop, 0, params},
                                             {ecShopTradedBranch, 0},
                                             {kLog, 1, {10}},
                                             {ecShopNoTradeBranch, 0},
                                             {kLog, 1, {11}},
                                             {kClose, 0},
                                             {kLog, 0, {99}},
                                             {ecEnd}});
    return script;
}

TEST_F(TradeCommandsTest, TheShopCommandHandsOverItsGoodsAndBranchesOnTheOutcome) {
    for (uint8_t outcome : {0, 1}) {
        SCOPED_TRACE(outcome);
        Log.clear();
        Field = TTradeFieldLink();
        GameSystem->FaceShown = 0;
        GameSystem->Scene = scField;
        GameScripter->Start(0, ShopScript({1, 2, 7, 7, 3, 1, 2}));
        FieldFrame();
        EXPECT_EQ(GameSystem->Scene, scShop);
        EXPECT_EQ(GameSystem->FaceShown, 1);
        EXPECT_EQ(Field.Hides, 1);
        EXPECT_EQ(Field.Kind, 1);
        EXPECT_EQ(Field.MessageSet, 2);
        EXPECT_EQ(Field.Goods, (std::vector<int32_t>{3, 1, 2}));
        // The scene switch stops the run for the frame.
        EXPECT_TRUE(Log.empty());
        // The shop answers; back on the map the branch of its outcome runs.
        ASSERT_TRUE(Field.Result.Write(outcome));
        GameSystem->Scene = scField;
        FieldFrame();
        EXPECT_EQ(Logged(), (std::vector<int32_t>{outcome == 0 ? 10 : 11, 99}));
    }
}

TEST_F(TradeCommandsTest, AShopLineOfFourParametersHasNoGoods) {
    GameScripter->Start(0, ShopScript({0, 0, 5, 5}));
    FieldFrame();
    EXPECT_EQ(GameSystem->Scene, scShop);
    EXPECT_TRUE(Field.Goods.empty());
}

TEST_F(TradeCommandsTest, TheNameInputCommandHandsOverTheActorAndPage) {
    GameScripter->Start(0, MakeScript({{ecNameInput, 0, {1, 1, 1}}, {kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(GameSystem->Scene, scName);
    EXPECT_EQ(Field.Name, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(Field.Hides, 1);
    EXPECT_TRUE(Log.empty());
}

// The inn's two branches after the line.
TQyrEventScriptList InnScript(int32_t price) {
    return MakeScript({{ecInn, 0, {1, price}},
                       {ecInnStayBranch, 0},
                       {kLog, 1, {1}},
                       {ecInnDeclineBranch, 0},
                       {kLog, 1, {2}},
                       {kClose, 0},
                       {ecEnd}});
}

TEST_F(TradeCommandsTest, AFreeInnAsksNothingAndRestsAtOnce) {
    GamePartyInfo->Gold = 10;
    GameScripter->Start(0, InnScript(0));
    FieldFrame();
    EXPECT_EQ(Inn.Starts, 0);
    EXPECT_EQ(Field.Rests, 1);
    EXPECT_EQ(GamePartyInfo->Gold, 10);
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

struct TInnCase {
    const char* Name;
    int32_t Gold;
    uint8_t Answer;
    const char* StayChoice;
    int32_t Rests;
    int32_t GoldAfter;
    int32_t Branch;
};

TEST_F(TradeCommandsTest, AnInnAsksItsPriceAndTakesItForTheRest) {
    const TInnCase cases[] = {
        {"stay", 50, 0, "  \\C[0]Yes", 1, 30, 1},
        {"decline", 50, 1, "  \\C[0]Yes", 0, 50, 2},
        // Too little gold: the box refuses the stay; the cancel declines.
        {"poor", 19, 1, "  \\C[3]Yes", 0, 19, 2},
    };
    for (const TInnCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        Field.Rests = 0;
        Inn.Visible = false;
        GamePartyInfo->Gold = c.Gold;
        GameScripter->Start(0, InnScript(20));
        FieldFrame();
        EXPECT_EQ(Inn.Lines, (std::vector<std::string>{"\\$Rest for\001"
                                                       "20G?",
                                                       c.StayChoice, "  \\C[0]No"}));
        EXPECT_EQ(Inn.CancelChoice, 2);
        EXPECT_TRUE(Inn.InnFlag);
        EXPECT_EQ(Inn.Price, 20);
        EXPECT_EQ(GameSystem->FaceShown, 1);
        // Nothing more while the box is open.
        FieldFrame();
        EXPECT_TRUE(Log.empty());
        EXPECT_EQ(Field.Rests, 0);
        ASSERT_TRUE(Inn.Result.Write(c.Answer));
        Inn.Visible = false;
        FieldFrame();
        EXPECT_FALSE(Inn.InnFlag);
        EXPECT_EQ(Field.Rests, c.Rests);
        EXPECT_EQ(GamePartyInfo->Gold, c.GoldAfter);
        EXPECT_EQ(Logged(), (std::vector<int32_t>{c.Branch}));
    }
}

} // namespace
} // namespace kivo

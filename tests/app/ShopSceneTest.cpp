// The shop on the demo game: buying within the gold and the 99 limit,
// selling one and many (half the price each, never an item without a
// price), the fit and strength marks over the members, the shopkeeper's,
// innkeeper's and scribe's events that lead into the shop, the inn rest and
// the name entry, and the debug scene's changes seen by an event on the map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SceneScenario.h"
#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "app/QS_Debug.h"
#include "app/QS_Name.h"
#include "app/QS_Shop.h"
#include "data/DataBaseObj.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_EventScript.h"
#include "data/QD_Item.h"
#include "data/QD_Map.h"
#include "data/QD_Vocabulary.h"
#include "demo/DemoGame.h"
#include "demo/ScriptBuilder.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/GR_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TSceneScenario;
using test::WindowLooks;

// The demo's title timing: the New Game press and the first lit frame of
// the field.
constexpr int64_t NewGamePress = 172;
constexpr int64_t FieldLit = 290;
constexpr int64_t ShopOpen = FieldLit + 10;
constexpr int64_t Ready = ShopOpen + 40;
constexpr int64_t Gap = 6;
// The pause that shows the done sentence, and a little more.
constexpr int64_t TradePause = 36;

// Items the tests add to the demo's: a herb of price 15, a tonic of 100, a
// pebble of no price, a rock of a negative price, a gem of 200 and an axe
// stronger than the demo's swords.
enum : int32_t {
    Herb = 1,
    Tonic = 2,
    Sword = 5,
    Buckler = 6,
    Pebble = 7,
    Rock = 8,
    Gem = 9,
    Axe = 10
};

void AddTestItems() {
    DbItem->FindOrAddItem(Herb)->Price = 15;
    DbItem->FindOrAddItem(Tonic)->Price = 100;
    const struct {
        int32_t ID;
        const char* Name;
        uint8_t Type;
        int32_t Price;
        int32_t Attack;
    } items[] = {{Pebble, "Pebble", itPlain, 0, 0},
                 {Rock, "Rock", itPlain, -40, 0},
                 {Gem, "Gem", itPlain, 200, 0},
                 {Axe, "Great Axe", itWeapon, 500, 30}};
    for (const auto& it : items) {
        TQyrItemItem& item = *DbItem->FindOrAddItem(it.ID);
        item.Name = it.Name;
        item.Description = std::string("A ") + it.Name;
        item.Type = it.Type;
        item.Price = it.Price;
        item.Attack = it.Attack;
    }
}

int Buzzes(const TSceneScenario& s) {
    return s.PlayCount("SonveraPlaySound", "Buzzer.wav");
}

// New Game, then the shop opened from the map as the shop command opens it.
struct TShopRun : TSceneScenario {
    TShopRun(int32_t kind, std::vector<int32_t> goods, std::function<void()> party)
        : TSceneScenario(AddTestItems) {
        Press(NewGamePress, vkReturn);
        Game.At(ShopOpen, [kind, goods, party] {
            GamePartyInfo->Gold = 0;
            party();
            ShopScene->ShopKind = kind;
            ShopScene->MessageSet = 0;
            ShopScene->ResultByte.reset();
            ShopScene->Goods = goods;
            GameSystem->Scene = scShop;
        });
    }
};

struct TShopNow {
    int Scene = -1;
    int State = -1;
    int Gold = -1;
    int Held = -1;
    int Count = -1;
    int MaxCount = -1;
    int SellCursor = -1;
    int Buzzes = -1;
};

// The shop now, with the count held of one item.
TShopNow ShopNow(const TSceneScenario& s, int32_t item) {
    TShopNow n;
    n.Scene = GameSystem->Scene;
    n.State = ShopScene->SubState;
    n.Gold = GamePartyInfo->Gold;
    n.Held = GamePartyInfo->ItemCount(item);
    n.Count = ShopScene->NumberWindow.Count;
    n.MaxCount = ShopScene->NumberWindow.MaxCount;
    n.SellCursor = ShopScene->SellWindow.Cursor;
    n.Buzzes = Buzzes(s);
    return n;
}

std::string Text(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The number window's texts: the item, its count and the total in the
// currency.
std::function<void(TQyrWindow&)> NumberTexts(const std::string& item, const std::string& count,
                                             const std::string& total) {
    return [item, count, total](TQyrWindow& ref) {
        const std::string currency = DbVocabulary->GetTerm(vtCurrency);
        const int shift = 6 * static_cast<int>(currency.size());
        ref.DrawText(8, 40, item, 0, true);
        ref.DrawText(140, 40, "x ", 0, true);
        ref.DrawText(158, 40, count, 0, true);
        ref.DrawText(128 - shift, 72, total, 0, true);
        ref.DrawText(176 - shift, 72, currency, 1, true);
    };
}

// The shop as the next frame shows it, as a PNG to look at.
void SaveShop(const std::string& name) {
    TNimbraBoard& board = ScreenBoard();
    board.Clear();
    ShopScene->Draw();
    test::WriteBoardPng(board, test::TestOutputDir() + "/" + name + ".png");
}

TEST(ShopScene, BuysWithinTheGoldAndTheLimit) {
    TShopRun s(1, {Herb, Tonic, Sword}, [] {
        GamePartyInfo->Gold = 250;
        GamePartyInfo->GainItem(Herb, 99);
        GamePartyInfo->GainItem(Tonic, 97);
    });
    std::vector<TShopNow> at;
    bool numberLooks = false;
    auto probe = [&](int64_t frame) {
        s.Game.At(frame - 1, [&] { at.push_back(ShopNow(s, Tonic)); });
    };
    int64_t f = Ready;
    probe(f);                          // 0: the goods
    f = s.Keys({vkReturn}, f);         // 99 herbs held: refused
    probe(f);                          // 1
    f = s.Keys({vkDown, vkReturn}, f); // the tonic: at most 2 (97 held)
    probe(f);                          // 2
    f = s.Keys({vkUp}, f);             // +10, kept at 2
    probe(f);                          // 3
    s.Game.At(f, [&] {
        numberLooks = WindowLooks(ShopScene->NumberWindow, NumberTexts("Tonic", " 2", "     200"),
                                  "shop_buy_two_tonics");
        SaveShop("shop_scene_buy_number");
    });
    f = s.Keys({vkDown, vkDown}, f + 1); // -10 twice: 1
    probe(f);                            // 4
    f = s.Keys({vkRight, vkReturn}, f);  // 2, bought
    probe(f);                            // 5: the pause
    f += TradePause;
    probe(f);                          // 6: back in the goods
    f = s.Keys({vkDown, vkReturn}, f); // the sword: 150 > 50 gold
    probe(f);                          // 7
    f = s.Keys({vkEscape}, f);         // a buy-only shop: away
    f += 30;
    probe(f); // 8
    s.Game.Run(f + 2);

    ASSERT_EQ(at.size(), 9u);
    EXPECT_EQ(at[0].Scene, scShop);
    EXPECT_EQ(at[0].State, ssBuyList);
    EXPECT_EQ(at[1].State, ssBuyList);
    EXPECT_EQ(at[1].Buzzes, at[0].Buzzes + 1);
    EXPECT_EQ(at[2].State, ssBuyNumber);
    EXPECT_EQ(at[2].MaxCount, 2);
    EXPECT_EQ(at[2].Count, 1);
    EXPECT_EQ(at[3].Count, 2);
    EXPECT_TRUE(numberLooks);
    EXPECT_EQ(at[4].Count, 1);
    EXPECT_EQ(at[4].Gold, 250);
    EXPECT_EQ(at[5].State, ssBought);
    EXPECT_EQ(at[5].Gold, 50);
    EXPECT_EQ(at[5].Held, 99);
    EXPECT_EQ(at[6].State, ssBuyList);
    EXPECT_EQ(at[7].State, ssBuyList);
    EXPECT_EQ(at[7].Buzzes, at[6].Buzzes + 1);
    EXPECT_EQ(at[7].Gold, 50);
    EXPECT_EQ(at[8].Scene, scField);
}

TEST(ShopScene, SellsOneAndManyForHalfThePriceAndNeverWithoutAPrice) {
    TShopRun s(2, {}, [] {
        GamePartyInfo->Gold = 100;
        GamePartyInfo->GainItem(Herb, 5);
        GamePartyInfo->GainItem(Pebble, 1);
        GamePartyInfo->GainItem(Rock, 1);
        GamePartyInfo->GainItem(Gem, 1);
    });
    std::vector<TShopNow> at;
    bool listLooks = false, totalLooks = false;
    auto probe = [&](int64_t frame) {
        s.Game.At(frame - 1, [&] { at.push_back(ShopNow(s, Herb)); });
    };
    int64_t f = Ready;
    s.Game.At(f, [&] {
        // Two columns of name and ": count"; what cannot be sold is grey.
        listLooks = WindowLooks(
            ShopScene->SellWindow,
            [](TQyrWindow& ref) {
                const struct {
                    const char* Name;
                    int Count;
                    int Colour;
                } rows[] = {{"Herb", 5, 0}, {"Pebble", 1, 3}, {"Rock", 1, 3}, {"Gem", 1, 0}};
                for (int i = 0; i < 4; ++i) {
                    const int x = (i % 2) * 160 + 8, y = (i / 2) * 16 + 8;
                    ref.DrawText(x, y, rows[i].Name, rows[i].Colour, true);
                    ref.DrawText(x + 120, y, Text(": %2lld", rows[i].Count), rows[i].Colour, true);
                }
            },
            "shop_sell_list");
        SaveShop("shop_scene_sell_list");
    });
    probe(f + 1);                                    // 0
    f = s.Keys({vkReturn, vkRight, vkRight}, f + 1); // three herbs
    probe(f);                                        // 1
    s.Game.At(f, [&] {
        totalLooks = WindowLooks(ShopScene->NumberWindow, NumberTexts("Herb", " 3", "      21"),
                                 "shop_sell_three_herbs");
    });
    f = s.Keys({vkReturn}, f + 1); // sold
    probe(f);                      // 2
    f += TradePause;
    f = s.Keys({vkReturn, vkReturn}, f); // one more
    probe(f);                            // 3
    f += TradePause;
    f = s.Keys({vkRight, vkReturn}, f);           // the pebble: no price
    probe(f);                                     // 4
    f = s.Keys({vkRight, vkReturn}, f);           // the rock: a negative price
    probe(f);                                     // 5
    f = s.Keys({vkRight, vkReturn, vkReturn}, f); // the gem, the last entry
    f += TradePause;
    probe(f); // 6
    s.Game.Run(f + 2);

    ASSERT_EQ(at.size(), 7u);
    EXPECT_TRUE(listLooks);
    EXPECT_EQ(at[0].Scene, scShop);
    EXPECT_EQ(at[0].State, ssSellList);
    EXPECT_EQ(at[1].State, ssSellNumber);
    EXPECT_EQ(at[1].MaxCount, 5);
    EXPECT_EQ(at[1].Count, 3);
    EXPECT_TRUE(totalLooks);
    // 3 x (15 div 2).
    EXPECT_EQ(at[2].Gold, 121);
    EXPECT_EQ(at[2].Held, 2);
    EXPECT_EQ(at[2].State, ssSold);
    EXPECT_EQ(at[3].Gold, 128);
    EXPECT_EQ(at[3].Held, 1);
    EXPECT_EQ(at[4].State, ssSellList);
    EXPECT_EQ(at[4].Buzzes, at[3].Buzzes + 1);
    EXPECT_EQ(at[5].State, ssSellList);
    EXPECT_EQ(at[5].Buzzes, at[4].Buzzes + 1);
    EXPECT_EQ(at[5].Gold, 128);
    // The gem went; the cursor stands on the new last entry.
    EXPECT_EQ(at[6].State, ssSellList);
    EXPECT_EQ(at[6].Gold, 228);
    EXPECT_EQ(at[6].SellCursor, 2);
}

// The greeting of the demo's first message set, made longer than a line
// beside a face.
void LongGreeting() {
    AddTestItems();
    DbVocabulary->GetShopTerms(0)->Greeting = "Welcome, welcome! Every blade and herb is here.";
}

TEST(ShopScene, AnEmptyShopBesideAFaceRefusesTheEmptyRowAndGreetsAgain) {
    test::TSceneScenario s(LongGreeting);
    s.Press(NewGamePress, vkReturn);
    s.Game.At(ShopOpen, [] {
        GameSystem->FaceName = "Faces";
        GameSystem->FaceIndex = 3;
        GameSystem->FaceRight = 0;
        GameSystem->FaceShown = 1;
        GameSystem->LoadFace();
        ShopScene->ShopKind = 0;
        ShopScene->MessageSet = 0;
        ShopScene->ResultByte.reset();
        ShopScene->Goods.clear();
        GameSystem->Scene = scShop;
    });
    const std::string greeting = "Welcome, welcome! Every blade and herb is here.";
    int left = -1, maxBytes = -1, rows = -1, before = -1, after = -1, state = -1, scene = -1;
    bool menuLooks = false, infoLooks = false, againLooks = false;
    auto menu = [](const std::string& first) {
        return [first](TQyrWindow& ref) {
            ref.DrawText(80, 8, first, 0, true);
            ref.DrawText(80, 24, "  Buy", 0, true);
            ref.DrawText(80, 40, "  Sell", 0, true);
            ref.DrawText(80, 56, "  Leave", 0, true);
        };
    };
    s.Game.At(Ready, [&] {
        left = ShopScene->TextLeft;
        maxBytes = ShopScene->TextMaxBytes;
        menuLooks =
            WindowLooks(ShopScene->TextWindow, menu(greeting.substr(0, 38)), "shop_face_menu");
        SaveShop("shop_scene_face_menu");
    });
    s.Press(Ready + 2, vkReturn);
    s.Game.At(Ready + 6, [&] {
        rows = ShopScene->BuyWindow.ItemCount;
        before = Buzzes(s);
        infoLooks = WindowLooks(
            ShopScene->InfoWindow,
            [](TQyrWindow& ref) {
                ref.DrawText(8, 8, "Owned", 1, true);
                ref.DrawText(8, 24, "Worn", 1, true);
                ref.DrawText(116, 8, " 0", 0, true);
                ref.DrawText(116, 24, " 0", 0, true);
            },
            "shop_empty_info");
        SaveShop("shop_scene_empty_goods");
    });
    s.Press(Ready + 8, vkReturn);
    s.Game.At(Ready + 12, [&] {
        after = Buzzes(s);
        state = ShopScene->SubState;
    });
    s.Press(Ready + 14, vkEscape);
    s.Game.At(Ready + 18, [&] {
        againLooks = WindowLooks(ShopScene->TextWindow, menu("Anything else?"), "shop_regreeting");
    });
    s.Press(Ready + 20, vkEscape);
    s.Game.At(Ready + 60, [&] { scene = GameSystem->Scene; });
    s.Game.Run(Ready + 62);

    EXPECT_EQ(left, 80);
    EXPECT_EQ(maxBytes, 38);
    EXPECT_TRUE(menuLooks);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(infoLooks);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(state, ssBuyList);
    EXPECT_TRUE(againLooks);
    EXPECT_EQ(scene, scField);
}

// The members as the party panel shows them for an item: the sprite of
// each (walking in the given pattern, or grey and standing) and the mark in
// the given frame, drawn with the sheet cache and the system graphic at the
// panel's places.
void DrawPartyByHand(TNimbraBoard& board, const std::vector<bool>& takes,
                     const std::vector<int>& marks, int walking, int markFrame) {
    auto* sheets = dynamic_cast<TQyrCharSetGraphic*>(CurrentMap->CharSetGraphic());
    for (int i = 0; i < static_cast<int>(takes.size()); ++i) {
        TQyrgPlayerItem& member = *GamePartyInfo->Member(i);
        const int index = sheets->IndexOf(member.GetCharsetName());
        sheets->Gray = takes[static_cast<size_t>(i)] ? 0 : 1;
        sheets->Transparency = member.GetCharsetTransparency();
        sheets->DrawCell(board, 200 + 32 * i, 68, index, member.GetCharsetIndex(), 2,
                         takes[static_cast<size_t>(i)] ? walking : 1, 0);
        if (marks[static_cast<size_t>(i)] >= 0)
            GameSystem->Graphic->DrawMarker(board, 208 + 32 * i, 60, marks[static_cast<size_t>(i)],
                                            markFrame);
    }
    sheets->Gray = 0;
}

TEST(ShopScene, MarksWhoCanTakeAnItemAndWhoGetsStronger) {
    TShopRun s(1, {Herb, Sword, Buckler}, [] {
        GamePartyInfo->Gold = 1000;
        GamePartyInfo->AddMember(3);
        TQyrgPlayerItem& bren = *GamePartyInfo->Member(1);
        GamePartyInfo->Member(0)->Equipment = {static_cast<uint16_t>(Axe), 0, 0, 0, 0};
        bren.Equipment = {static_cast<uint16_t>(Axe), 0, 0, 0, 0};
        bren.TwoWeapons = 1;
        TQyrgPlayerItem& cela = *GamePartyInfo->Member(2);
        cela.Equipment = {0, static_cast<uint16_t>(Buckler), 0, 0, 0};
    });
    struct TCase {
        int Down;
        const char* Name;
        std::vector<bool> Takes;
        std::vector<int> Marks;
        // The frame count, and the walking pattern (its div 12 mod 4) and
        // the mark's frame (its div 8 mod 4) that it shows.
        int32_t FrameCount, Walking, MarkFrame;
    };
    // The herb fits everybody, without marks. The sword: Ari's axe is better
    // (weaker), Bren with two weapons holds it beside the axe (stronger),
    // Cela may not hold it. The buckler: stronger for Ari, not for
    // two-weapon Bren, worn by Cela; a negative count (as a save can hold
    // one) walks and blinks in the same cycle.
    const std::vector<TCase> cases = {
        {0, "shop_party_herb", {true, true, true}, {-1, -1, -1}, 40, 3, 1},
        {1, "shop_party_sword", {true, true, false}, {2, 0, -1}, 17, 1, 2},
        {1, "shop_party_buckler", {true, false, true}, {0, -1, 3}, -24, 2, 1}};
    std::vector<std::vector<int>> kinds(cases.size());
    std::vector<bool> looks(cases.size(), false);
    std::vector<bool> unchanged(cases.size(), false);
    int64_t f = Ready;
    for (size_t c = 0; c < cases.size(); ++c) {
        if (cases[c].Down) f = s.Keys({vkDown}, f);
        s.Game.At(f, [&, c] {
            const int32_t item = ShopScene->BuyWindow.SelectedItem();
            for (int i = 0; i < 3; ++i) {
                TQyrgPlayerItem& member = *GamePartyInfo->Member(i);
                const TQyrItemItem& it = *DbItem->ItemByID(item);
                const bool equipment = it.Type >= itWeapon && it.Type <= itAccessory;
                kinds[c].push_back(cases[c].Takes[static_cast<size_t>(i)] && equipment
                                       ? TQyrShopScene::MarkKind(member, item)
                                       : -1);
            }
            GameSystem->FrameCount = cases[c].FrameCount;
            TNimbraBoard& board = ScreenBoard();
            board.Clear();
            DrawPartyByHand(board, cases[c].Takes, cases[c].Marks, cases[c].Walking,
                            cases[c].MarkFrame);
            const uint32_t expected = test::BoardCrc(board);
            std::vector<std::array<uint16_t, 5>> worn;
            for (int i = 0; i < 3; ++i)
                worn.push_back(GamePartyInfo->Member(i)->Equipment);
            board.Clear();
            ShopScene->DrawParty(item);
            looks[c] = test::BoardMatches(board, expected, cases[c].Name);
            bool same = true;
            for (int i = 0; i < 3; ++i)
                same = same && GamePartyInfo->Member(i)->Equipment == worn[static_cast<size_t>(i)];
            unchanged[c] = same;
            SaveShop(std::string("shop_scene_") + cases[c].Name);
        });
        f += 2;
    }
    s.Game.Run(f + 4);

    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].Name);
        EXPECT_EQ(kinds[c], cases[c].Marks);
        EXPECT_TRUE(looks[c]);
        EXPECT_TRUE(unchanged[c]);
    }
}

// ---- the town's events ----

// New Game, the hero put beside an event and facing it, the decision key.
struct TTownRun : TSceneScenario {
    TTownRun(int32_t x, int32_t y, uint8_t direction, std::function<void()> setup = {})
        : TSceneScenario(AddTestItems) {
        Press(NewGamePress, vkReturn);
        Game.At(FieldLit, [x, y, direction, setup] {
            if (setup) setup();
            GameParty->SetPosition(1, x, y);
            GameParty->MoveDir = direction;
            GameParty->UpdateFacing();
        });
        Press(FieldLit + 4, vkReturn);
    }
};

TEST(ShopScene, TheShopkeeperOpensTheShopAndHearsWhetherAnythingWasTraded) {
    TTownRun s(15, 5, drLeft);
    int scene = -1, state = -1, kind = -1;
    std::vector<int32_t> goods;
    bool menuLooks = false;
    const int64_t open = FieldLit + 50;
    s.Game.At(open, [&] {
        scene = GameSystem->Scene;
        state = ShopScene->SubState;
        kind = ShopScene->ShopKind;
        goods = ShopScene->Goods;
        menuLooks = WindowLooks(
            ShopScene->TextWindow,
            [](TQyrWindow& ref) {
                ref.DrawText(8, 8, "Welcome! What can I do for you?", 0, true);
                ref.DrawText(8, 24, "  Buy", 0, true);
                ref.DrawText(8, 40, "  Sell", 0, true);
                ref.DrawText(8, 56, "  Leave", 0, true);
            },
            "shop_menu");
        SaveShop("shop_scene_menu");
    });
    // Leave at once: nothing traded.
    s.Press(open + 2, vkEscape);
    s.WatchLines(open + 40, open + 100);
    // The word closed; once more, and a herb bought.
    s.Press(open + 100, vkReturn);
    s.Press(open + 120, vkReturn);
    const int64_t again = open + 170;
    int gold = -1, herbs = -1, sceneAgain = -1;
    s.Game.At(again - 10, [&] {
        GamePartyInfo->Gold = 100;
        herbs = GamePartyInfo->ItemCount(Herb);
        sceneAgain = GameSystem->Scene;
    });
    int64_t f = s.Keys({vkReturn, vkReturn, vkReturn}, again) + TradePause;
    s.Press(f, vkEscape);
    s.Press(f + Gap, vkEscape);
    s.Game.At(f + 40, [&] { gold = GamePartyInfo->Gold; });
    std::set<std::string> first;
    s.Game.At(open + 100, [&] {
        first = s.Seen;
        s.Seen.clear();
    });
    s.WatchLines(f + 40, f + 100);
    s.Game.Run(f + 100);

    EXPECT_EQ(scene, scShop);
    EXPECT_EQ(state, ssMenu);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(goods, (std::vector<int32_t>{Herb, Tonic, Sword, Buckler}));
    EXPECT_TRUE(menuLooks);
    EXPECT_TRUE(first.count("Just looking? That's fine."));
    EXPECT_FALSE(first.count("Come again soon!"));
    EXPECT_EQ(sceneAgain, scShop);
    EXPECT_EQ(herbs, 0);
    EXPECT_EQ(gold, 85);
    EXPECT_TRUE(s.Seen.count("Come again soon!"));
    EXPECT_FALSE(s.Seen.count("Just looking? That's fine."));
}

TEST(ShopScene, TheInnkeeperAsksThePriceAndRestsThePartyForIt) {
    int goldShown = -1, hpBefore = -1, hpAfter = -1, maxHP = -1, goldAfter = -1;
    TTownRun s(12, 7, drUp, [&] {
        GamePartyInfo->Gold = 50;
        TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
        ari.HP = 1;
        hpBefore = ari.HP;
    });
    std::vector<std::string> lines;
    const int64_t asked = FieldLit + 80;
    s.Game.At(asked, [&] {
        lines = MessageWindow->Lines;
        goldShown = MessageWindow->GoldWindow.IsVisible() ? 1 : 0;
    });
    s.Press(asked + 2, vkReturn); // stay
    s.WatchLines(asked + 10, asked + 900);
    s.Game.At(asked + 900, [&] {
        TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
        hpAfter = ari.HP;
        maxHP = ari.GetMaxHP();
        goldAfter = GamePartyInfo->Gold;
    });
    s.Game.Run(asked + 902);

    EXPECT_EQ(lines,
              (std::vector<std::string>{"\\$A night's rest is\001"
                                        "20G.",
                                        "Will you stay?", "  \\C[0]Stay", "  \\C[0]Not now"}));
    EXPECT_EQ(goldShown, 1);
    EXPECT_EQ(hpBefore, 1);
    EXPECT_EQ(hpAfter, maxHP);
    EXPECT_EQ(goldAfter, 30);
    EXPECT_TRUE(s.Seen.count("Good morning! You look rested."));
}

TEST(ShopScene, TheInnRefusesAStayThatCannotBePaidAndTheCancelDeclines) {
    TTownRun s(12, 7, drUp, [] { GamePartyInfo->Gold = 5; });
    const int64_t asked = FieldLit + 80;
    int before = -1, after = -1, gold = -1;
    std::vector<std::string> lines;
    s.Game.At(asked, [&] {
        lines = MessageWindow->Lines;
        before = Buzzes(s);
    });
    s.Press(asked + 2, vkReturn);
    s.Game.At(asked + 8, [&] { after = Buzzes(s); });
    s.Press(asked + 10, vkEscape);
    s.WatchLines(asked + 12, asked + 120);
    s.Game.At(asked + 120, [&] { gold = GamePartyInfo->Gold; });
    s.Game.Run(asked + 122);

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "  \\C[3]Stay");
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(gold, 5);
    EXPECT_TRUE(s.Seen.count("Safe travels, then."));
}

TEST(ShopScene, TheScribeWritesTheNameEnteredOnTheGrid) {
    TTownRun s(18, 7, drDown);
    const int64_t named = FieldLit + 80;
    // The box's word, then the grid.
    s.Press(FieldLit + 60, vkReturn);
    int scene = -1, actor = -1, page = -1;
    std::string shownName;
    s.Game.At(named + 40, [&] {
        scene = GameSystem->Scene;
        actor = NameScene->Actor;
        page = NameScene->Page;
        shownName = NameScene->ViewWindow.Name;
    });
    // The first character of the grid, then up and left to the done cell.
    const int64_t f = s.Keys({vkReturn, vkUp, vkLeft}, named + 44);
    int column = -1, row = -1;
    s.Game.At(f, [&] {
        column = NameScene->InputWindow.CellColumn;
        row = NameScene->InputWindow.CellRow;
    });
    s.Press(f + 1, vkReturn);
    std::string name;
    s.Game.At(f + 60, [&] { name = GamePartyInfo->Member(0)->GetName(); });
    s.WatchLines(f + 30, f + 120);
    s.Game.Run(f + 120);

    EXPECT_EQ(scene, scName);
    EXPECT_EQ(actor, 1);
    EXPECT_EQ(page, 0);
    // The demo's name is of one-byte letters: no whole two-byte cell shows.
    EXPECT_EQ(shownName, "");
    EXPECT_EQ(column, TQyrNameScene::DoneColumn);
    EXPECT_EQ(row, TQyrNameScene::CommandRow);
    EXPECT_EQ(name, NameCharacter(0, 0, 0));
    EXPECT_TRUE(s.Seen.count(name + "... a fine name!"));
}

// ---- the debug scene of test play ----

// A common event that starts by itself once switch 1 is on and tells
// variable 1.
void AddVariableTeller() {
    AddTestItems();
    TQyrCommonEventItem& teller = *DbCommonEvent->FindOrAddItem(1);
    teller.Name = "Teller";
    teller.Trigger = 3;
    teller.UseSwitch = 1;
    teller.SwitchID = 1;
    teller.Script.Assign(EndedScript(
        {{ecShowMessage, {}, "Variable 1 reads \\V[1]."}, {ecControlSwitches, {0, 1, 1, 1}}}));
}

TEST(ShopScene, F9OpensTheDebugSceneWhoseChangesAnEventShowsOnTheMap) {
    TSceneScenario s(AddVariableTeller);
    s.Game.Arguments = {"TestPlay", "", "Window"};
    // In test play the title needs no logo: its window is open from frame 62.
    s.Press(64, vkReturn);
    const int64_t f9 = 64 + 200;
    s.Game.At(f9 - 2, [] { DebugState = {}; });
    s.Press(f9, vkF9);
    int sceneIn = -1;
    s.Game.At(f9 + 10, [&] { sceneIn = GameSystem->Scene; });
    // Switch 1 on; variable 1 := 21.
    const int64_t f = s.Keys({vkReturn, vkReturn, vkEscape, vkRight, vkRight, vkRight, vkReturn,
                              vkReturn, vkUp, vkLeft, vkUp, vkUp, vkReturn, vkEscape, vkEscape},
                             f9 + 12);
    int sceneOut = -1, switch1 = -1, variable1 = -1;
    s.Game.At(f + 2, [&] {
        sceneOut = GameSystem->Scene;
        variable1 = GameSystem->GetVariable(1);
    });
    s.WatchLines(f, f + 300);
    for (int64_t g = f + 60; g < f + 300; g += 40)
        s.Press(g, vkReturn);
    s.Game.At(f + 300, [&] { switch1 = GameSystem->GetSwitch(1); });
    // Enemies set up: the debug scene goes back to the battle.
    int battleReturn = -1;
    s.Game.At(f + 302, [] {
        GameMonster->FindOrAddItem(1);
        BattleScene->TroopID = DemoWildsTroop;
        GameSystem->Scene = scDebug;
    });
    s.Press(f + 306, vkEscape);
    s.Game.At(f + 312, [&] { battleReturn = GameSystem->Scene; });
    s.Game.Run(f + 316);

    EXPECT_EQ(sceneIn, scDebug);
    EXPECT_EQ(sceneOut, scField);
    EXPECT_EQ(variable1, 21);
    EXPECT_TRUE(s.Seen.count("Variable 1 reads 21.")) << s.Seen.size();
    EXPECT_EQ(switch1, 0);
    EXPECT_EQ(battleReturn, scBattle);
}

} // namespace
} // namespace kivo

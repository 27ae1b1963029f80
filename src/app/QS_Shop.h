// The shop (scene 3): buying from a list of goods and selling from the
// inventory, with the quantity and price of a trade, the counts possessed
// and worn, and for every member whether the item under the cursor fits and
// whether it would make the member stronger. The words come from one of the
// vocabulary's three shop message sets; the calling event learns whether
// anything was traded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/GameWindows.h"
#include "app/QS_Base.h"
#include "game/QGD_Scripter.h"

namespace kivo {

class TQyrgPlayerItem;

enum TQyrShopState : uint8_t {
    ssMenu = 0,
    ssBuyList = 1,
    ssBuyNumber = 2,
    ssBought = 3,
    ssSellList = 4,
    ssSellNumber = 5,
    ssSold = 6,
};

// The goods with their prices; greyed when the party cannot afford an
// item or holds 99 of it.
class TQyrShopBuyItemWindow : public TQyrWindow {
public:
    void Setup();
    // The goods item under the cursor; 0 past the list.
    int32_t SelectedItem() const;

    void Refresh() override;
    void DrawItem(int32_t x, int32_t y, int32_t index) override;

    // The scene's list (not owned).
    const std::vector<int32_t>* Goods = nullptr;
};

// The inventory with counts, in two columns; greyed when an item cannot be
// sold.
class TQyrShopSellItemWindow : public TQyrWindow {
public:
    void Setup();
    // The inventory item under the cursor; 0 when the inventory is empty.
    int32_t SelectedItem() const;

    void Refresh() override;
    void DrawItem(int32_t x, int32_t y, int32_t index) override;
};

// The quantity of a trade and its total; right and left change it by one,
// up and down by ten, within 1..MaxCount.
class TQyrShopItemNumberWindow : public TQyrWindow {
public:
    void Setup();
    // The gold the trade costs (buying) or gives (selling).
    int64_t Total() const;

    void Refresh() override;
    void Update() override;

    int32_t Item = 0;
    int32_t Count = 0;
    int32_t MaxCount = 0;
    uint8_t Selling = 0;
};

class TQyrShopScene : public TQyrScene {
public:
    static constexpr int32_t TradePauseFrames = 30;

    TQyrShopScene();

    void Reset() override;
    void Update() override;
    void Draw() override;

    void Start();
    void Leave();

    // The state entries; to say a sentence is to refresh the text window
    // and write it on its first line.
    void ShowMenu(int32_t greeting);
    void ShowBuyList();
    void ShowBuyNumber();
    void Buy();
    void ShowSellList();
    void ShowSellNumber();
    void Sell();
    // The help line and the counts possessed and worn of an item (0: none).
    void ShowItemInfo(int32_t item);
    // The members over the party panel, walking when they can take the
    // item, grey and standing when not, with the marks of the equipment
    // try-on (0 stronger, 1 no change, 2 weaker, 3 worn already).
    void DrawParty(int32_t item);
    // The mark kind of an equipment item over a member that can take it.
    static int32_t MarkKind(TQyrgPlayerItem& member, int32_t item);

    // Sentence 1..11 of the message set, cut to TextMaxBytes.
    std::string Sentence(int32_t position) const;
    void Say(int32_t position);

    uint8_t SubState = ssMenu;
    uint8_t Started = 0;
    TQyrWindow MainWindow;
    TQyrWindow TextWindow;
    TQyrHelpWindow HelpWindow;
    TQyrShopBuyItemWindow BuyWindow;
    TQyrShopSellItemWindow SellWindow;
    TQyrShopItemNumberWindow NumberWindow;
    TQyrWindow PartyWindow;
    TQyrWindow InfoWindow;
    TQyrGoldWindow GoldWindow;
    // Set by the caller before it writes the scene number: 0 buy and sell,
    // 1 buy only, 2 sell only; the vocabulary's message set 0..2; where the
    // outcome goes (1 nothing traded, 0 traded); the goods in order.
    int32_t ShopKind = 0;
    int32_t MessageSet = 0;
    std::optional<TQyrBranchResultRef> ResultByte;
    std::vector<int32_t> Goods;
    int32_t WaitFrames = 0;
    int32_t SoldItem = 0;
    int32_t TextLeft = 8;
    int32_t TextMaxBytes = 50;

private:
    void WriteResult(uint8_t value);
    // Enters the number window's state for an item, starting at one.
    void ShowNumber(uint8_t state, int32_t sentence, int32_t item, int32_t maxCount);
    // The gold of the trade in the number window, kept within the gold's range.
    int32_t TradeGold() const;
    // After a trade: the sentence said, the gold, the item's counts and the
    // list redrawn, the calling event told that something was traded, and the
    // pause before the list comes back.
    void EndTrade(uint8_t state, int32_t sentence, TQyrWindow& list);
    // One frame of the buy or the sell list: the item's counts follow the
    // cursor; the decision opens the number window for an item that
    // tradable(id) accepts and buzzes at any other; cancel leaves a shop of
    // one trade and goes back to the menu of one of both.
    template <class TList, class TTradable> void UpdateList(TList& list, TTradable tradable);
};

extern TQyrShopScene* ShopScene;

} // namespace kivo

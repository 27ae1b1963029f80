/*
 * Runs a shop as a small state machine: SubState names the step the player is in, the Show methods
 * enter a step and redraw what it needs, and Update reads the keys for that step once a frame. The
 * first Update calls Start, which enters the menu, the buy list or the sell list by ShopKind. From
 * a list the player goes to the quantity, then Buy or Sell changes gold and items and EndTrade
 * holds a short pause before the list returns. Item id 0 stands for "no item" throughout. Leave
 * resets the scene, so the next visit starts afresh.
 */
#include "app/QS_Shop.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Map.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"

namespace kivo {

TQyrShopScene* ShopScene = nullptr;

namespace {

// Both the buying test and the largest quantity offered come from this limit, so they have to keep
// using the same value.
constexpr int32_t MaxHeld = TQyrgPartyInfo::MaxItemCount;

// Gold and counts of the shop, some of them wider than an int.
std::string FormatLong(const char* format, long long value) {
    // The 32 bytes hold any 64-bit number with its sign, plus the few extra characters the formats
    // here add.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The result of the lookup is dereferenced at once, so callers rule out id 0 first.
const TQyrItemItem& ItemOf(int32_t id) {
    return *DbItem->ItemByID(id);
}

// Takes the getter rather than a sound, so the sound is looked up at the moment it is played.
void PlaySound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    GameSystem->PlaySound((GameSystem->*sound)());
}

bool Triggered(TInputButton button) {
    return GameInput->IsTriggered(button);
}

std::string Currency() {
    return DbVocabulary->GetTerm(vtCurrency);
}

// Null when there is no current map or its graphic is of another type; callers then skip the
// party's figures.
TQyrCharSetGraphic* CharSheets() {
    return CurrentMap ? dynamic_cast<TQyrCharSetGraphic*>(CurrentMap->CharSetGraphic()) : nullptr;
}

} // namespace

// ---- the goods ----

void TQyrShopBuyItemWindow::Setup() {
    TQyrWindow::Setup(0, 32, 184, 128, false);
}

int32_t TQyrShopBuyItemWindow::SelectedItem() const {
    // An empty shop still has one row for the cursor, so the index is checked against the goods
    // themselves and not against ItemCount.
    if (!Goods || Cursor < 0 || Cursor >= static_cast<int32_t>(Goods->size())) return 0;
    return (*Goods)[static_cast<size_t>(Cursor)];
}

void TQyrShopBuyItemWindow::Refresh() {
    SetActive(true);
    // At least one row is kept even without goods. DrawItem leaves that row blank and SelectedItem
    // gives 0 for it, so deciding there sounds the buzzer.
    ItemCount = std::max<int32_t>(1, Goods ? static_cast<int32_t>(Goods->size()) : 0);
    TQyrWindow::Refresh();
}

void TQyrShopBuyItemWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (!Goods || index < 0 || index >= static_cast<int32_t>(Goods->size())) return;
    const int32_t id = (*Goods)[static_cast<size_t>(index)];
    const TQyrItemItem& item = ItemOf(id);
    // Matches the test Update passes to UpdateList for the buy list; change both together, or a
    // row's colour will disagree with what deciding on it does.
    const bool refused =
        GamePartyInfo->Gold < item.Price || GamePartyInfo->ItemCount(id) > MaxHeld - 1;
    const int32_t colour = refused ? 3 : 0;
    DrawText(x, y, item.Name, colour, false);
    DrawText(x + 132, y, FormatLong("%6lld", item.Price), colour, false);
}

// ---- the inventory ----

void TQyrShopSellItemWindow::Setup() {
    Columns = 2;
    TQyrWindow::Setup(0, 32, 320, 128, false);
}

int32_t TQyrShopSellItemWindow::SelectedItem() const {
    if (Cursor < 0 || Cursor >= GamePartyInfo->EntryCount) return 0;
    return GamePartyInfo->ItemIDAt(Cursor);
}

void TQyrShopSellItemWindow::Refresh() {
    SetActive(true);
    ItemCount = GamePartyInfo->EntryCount;
    // A sale that emptied the last entry leaves the cursor on the new last.
    if (Cursor >= ItemCount && Cursor > 0) {
        Cursor = ItemCount - 1;
        // The view follows when the cursor falls above its first row. With TopRow 3 and six
        // entries left, cursor 6 becomes 5; 5 is less than 3 * 2, so TopRow becomes 5 / 2 = 2. An
        // inventory sold empty gives cursor -1 and row 0.
        if (Cursor < TopRow * Columns) TopRow = std::max(Cursor, 0) / Columns;
    }
    TQyrWindow::Refresh();
}

void TQyrShopSellItemWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (index < 0 || index >= GamePartyInfo->EntryCount) return;
    const int32_t id = GamePartyInfo->ItemIDAt(index);
    const TQyrItemItem& item = ItemOf(id);
    // Items without a positive price are greyed, in step with the sell test in Update.
    const int32_t colour = item.Price <= 0 ? 3 : 0;
    DrawText(x, y, item.Name, colour, false);
    DrawText(x + 120, y, FormatLong(": %2lld", GamePartyInfo->ItemCountAt(index)), colour, false);
}

// ---- the quantity ----

void TQyrShopItemNumberWindow::Setup() {
    TQyrWindow::Setup(0, 32, 184, 128, false);
    SetActive(true);
    // The margins place the cursor cell on the count that Refresh draws at (158, 40), and the
    // width covers its two digits.
    LeftMargin = 158;
    TopMargin = 40;
    CursorWidth = 12;
    ItemCount = 1;
}

int64_t TQyrShopItemNumberWindow::Total() const {
    if (Item <= 0) return 0;
    const int64_t price = DbItem->ItemByID(Item)->Price;
    // Half the price is rounded down for one item before multiplying: three items of price 15 sell
    // for 3 * 7 = 21, not 22. The product is 64 bits wide because a large price times the count
    // can exceed an int.
    return static_cast<int64_t>(Count) * (Selling ? price / 2 : price);
}

void TQyrShopItemNumberWindow::Refresh() {
    TQyrWindow::Refresh();
    // EndTrade relies on this exit: it sets Item to 0 so that no count or total is drawn during
    // the pause.
    if (Item <= 0) return;
    DrawCursorCell(0, true);
    DrawText(8, 40, ItemOf(Item).Name, 0, true);
    DrawText(140, 40, "x ", 0, true);
    DrawText(158, 40, FormatLong("%2lld", Count), 0, true);
    const std::string currency = Currency();
    // At six pixels a byte, the currency ends at x 176 and the eight-character total ends where
    // the currency begins. A one-byte currency gives a shift of 6: the total runs from 122 to 170
    // and the currency from 170 to 176.
    const int32_t shift = 6 * static_cast<int32_t>(currency.size());
    DrawText(128 - shift, 72, FormatLong("%8lld", Total()), 0, true);
    DrawText(176 - shift, 72, currency, 1, true);
}

void TQyrShopItemNumberWindow::Update() {
    TQyrWindow::Update();
    int32_t change = 0;
    if (GameInput->IsRepeated(ibRight)) change += 1;
    if (GameInput->IsRepeated(ibLeft)) change -= 1;
    if (GameInput->IsRepeated(ibUp)) change += 10;
    if (GameInput->IsRepeated(ibDown)) change -= 10;
    // Steps of ten stop at the bounds instead of being refused: 5 with Down becomes 1, and 95 with
    // Up under a maximum of 99 becomes 99. The lower bound is applied last, so the count is at
    // least 1.
    const int32_t count = std::max(std::min(Count + change, MaxCount), 1);
    if (count == Count) return;
    PlaySound(&TQyrgSystem::CursorSound);
    Count = count;
    Refresh();
}

// ---- the scene ----

TQyrShopScene::TQyrShopScene() {
    // The window reads the scene's own list through this pointer, so a changed list needs no
    // copying.
    BuyWindow.Goods = &Goods;
    Reset();
}

void TQyrShopScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (TQyrWindow* w :
         {&MainWindow, &TextWindow, static_cast<TQyrWindow*>(&HelpWindow),
          static_cast<TQyrWindow*>(&BuyWindow), static_cast<TQyrWindow*>(&SellWindow),
          static_cast<TQyrWindow*>(&NumberWindow), &PartyWindow, &InfoWindow,
          static_cast<TQyrWindow*>(&GoldWindow)})
        w->Hide();
}

// Start writes 1 and each finished trade writes 0, so the byte ends as 0 if anything was bought or
// sold. Without a ResultByte the outcome is simply dropped.
void TQyrShopScene::WriteResult(uint8_t value) {
    if (ResultByte) ResultByte->Write(value);
}

std::string TQyrShopScene::Sentence(int32_t position) const {
    TQyrVocabularyShop* terms = DbVocabulary->GetShopTerms(MessageSet);
    const std::string* text = terms ? terms->Term(position) : nullptr;
    if (!text) return std::string();
    // A negative limit would turn into a huge size_t and cut nothing, hence the floor of 0. The
    // cut counts bytes, not characters.
    return text->substr(0, static_cast<size_t>(std::max(TextMaxBytes, 0)));
}

// Refreshes the text window before drawing, so anything else meant for it, such as the menu's
// choices, must be drawn after this call.
void TQyrShopScene::Say(int32_t position) {
    TextWindow.Refresh();
    TextWindow.DrawText(TextLeft, 8, Sentence(position), 0, true);
}

void TQyrShopScene::Start() {
    ScreenBoard().Clear();
    MainWindow.Setup(0, 32, 320, 128, false);
    TextWindow.Setup(0, 160, 320, 80, false);
    HelpWindow.Setup(0, 0, 320, 32, false);
    BuyWindow.Goods = &Goods;
    BuyWindow.Setup();
    SellWindow.Setup();
    NumberWindow.Setup();
    PartyWindow.Setup(184, 32, 136, 48, false);
    InfoWindow.Setup(184, 80, 136, 48, false);
    GoldWindow.Open(184, 128, 136, 32, false);

    const bool face = GameSystem->FaceVisible();
    // These two must be set before the switch below, whose states draw text through Say. At six
    // pixels a byte, 38 bytes from x 80 and 50 bytes from x 8 both end at x 308; with the face on
    // the right, 38 bytes from x 8 end at 236, short of the face at 256.
    TextLeft = face && GameSystem->FaceRight == 0 ? 80 : 8;
    TextMaxBytes = face ? 38 : 50;

    // Draw shows nothing while this is 0, so it is set before the fade in.
    Started = 1;
    switch (ShopKind) {
    case 0:
        ShowMenu(1);
        break;
    case 1:
        ShowBuyList();
        break;
    case 2:
        ShowSellList();
        break;
    default:
        break;
    }
    WriteResult(1);

    // DrawParty looks named sheets up with CachedIndexOf every frame, so the members' sheets are
    // acquired once here.
    if (TQyrCharSetGraphic* sheets = CharSheets())
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
            if (TQyrgPlayerItem* member = GamePartyInfo->Member(i)) {
                const std::string name = member->GetCharsetName();
                if (!name.empty()) sheets->Acquire(name);
            }
    FadeIn(20);
}

void TQyrShopScene::Leave() {
    FadeOut(20);
    ScreenBoard().Clear();
    GameDraw->Flip();
    // Reset comes after the fade because it hides the windows and clears Started, which Draw
    // depends on.
    Reset();
    GameSystem->Scene = scField;
}

// ---- the states ----

void TQyrShopScene::ShowMenu(int32_t greeting) {
    SubState = ssMenu;
    HelpWindow.SetText(std::string());
    Say(greeting);
    for (int32_t i = 0; i < 3; ++i) {
        const std::string choice = std::string(2, ' ') + Sentence(3 + i);
        // Sentence already cut the text, but the two leading spaces lengthen it again: 38 bytes
        // would become 40, so the whole line is cut once more.
        TextWindow.DrawText(TextLeft, 24 + 16 * i,
                            choice.substr(0, static_cast<size_t>(std::max(TextMaxBytes, 0))), 0,
                            true);
    }
    const bool face = GameSystem->FaceVisible();
    TextWindow.LeftMargin = TextLeft + 6;
    TextWindow.CursorWidth = face ? 220 : 292;
    // Moves the first cursor row one cursor height down, past the greeting line.
    TextWindow.TopMargin = TextWindow.CursorHeight + 8;
    TextWindow.ItemCount = 3;
    TextWindow.SetActive(true);
}

void TQyrShopScene::ShowBuyList() {
    SubState = ssBuyList;
    Say(6);
    BuyWindow.Refresh();
    // UpdateList redraws the details only when the selection changes, so the item already under
    // the cursor must be shown here.
    ShowItemInfo(BuyWindow.SelectedItem());
}

void TQyrShopScene::ShowBuyNumber() {
    const int32_t id = BuyWindow.SelectedItem();
    const int32_t price = ItemOf(id).Price;
    // A price below 1 sets no limit by gold and avoids dividing by zero. With 500 gold and a price
    // of 120 the party can afford 4; the room left under MaxHeld may lower that further.
    const int32_t affordable = price < 1 ? MaxHeld : GamePartyInfo->Gold / price;
    ShowNumber(ssBuyNumber, 7, id, std::min(affordable, MaxHeld - GamePartyInfo->ItemCount(id)));
}

void TQyrShopScene::Buy() {
    // The gold is worked out from NumberWindow, so it has to be taken before EndTrade clears the
    // item there.
    GamePartyInfo->LoseGold(TradeGold());
    GamePartyInfo->GainItem(NumberWindow.Item, NumberWindow.Count);
    EndTrade(ssBought, 8, BuyWindow);
}

void TQyrShopScene::ShowSellList() {
    SubState = ssSellList;
    Say(9);
    SellWindow.Refresh();
    ShowItemInfo(SellWindow.SelectedItem());
}

void TQyrShopScene::ShowSellNumber() {
    const int32_t id = SellWindow.SelectedItem();
    ShowNumber(ssSellNumber, 10, id, GamePartyInfo->ItemCount(id));
    // Remembered apart from the windows, because EndTrade clears the number window's item and a
    // sale can move the list's cursor, while Draw still needs the item for the party's marks.
    SoldItem = id;
}

void TQyrShopScene::Sell() {
    GamePartyInfo->GainGold(TradeGold());
    GamePartyInfo->LoseItem(NumberWindow.Item, NumberWindow.Count);
    EndTrade(ssSold, 11, SellWindow);
}

void TQyrShopScene::ShowNumber(uint8_t state, int32_t sentence, int32_t item, int32_t maxCount) {
    SubState = state;
    Say(sentence);
    NumberWindow.Selling = state == ssSellNumber ? 1 : 0;
    NumberWindow.Item = item;
    NumberWindow.Count = 1;
    NumberWindow.MaxCount = maxCount;
    NumberWindow.Refresh();
}

int32_t TQyrShopScene::TradeGold() const {
    // Brings the 64-bit total into the int range: 99 items at 50,000,000 make 4,950,000,000, which
    // becomes 2,147,483,647. A negative price counts as 0 gold, so buying never pays the party.
    return static_cast<int32_t>(
        std::clamp<int64_t>(NumberWindow.Total(), 0, std::numeric_limits<int32_t>::max()));
}

void TQyrShopScene::EndTrade(uint8_t state, int32_t sentence, TQyrWindow& list) {
    // Copied first, since the number window's item is cleared below after the details have been
    // redrawn with the new counts.
    const int32_t id = NumberWindow.Item;
    SubState = state;
    Say(sentence);
    GoldWindow.Refresh();
    WriteResult(0);
    ShowItemInfo(id);
    list.Refresh();
    NumberWindow.Item = 0;
    NumberWindow.Refresh();
    WaitFrames = TradePauseFrames;
}

void TQyrShopScene::ShowItemInfo(int32_t item) {
    HelpWindow.SetText(item != 0 ? ItemOf(item).Description : std::string());
    InfoWindow.Refresh();
    InfoWindow.DrawText(8, 8, DbVocabulary->GetTerm(vtPossessed), 1, true);
    InfoWindow.DrawText(8, 24, DbVocabulary->GetTerm(vtEquipped), 1, true);
    const int32_t held = item != 0 ? GamePartyInfo->ItemCount(item) : 0;
    const int32_t worn = item != 0 ? GamePartyInfo->EquippedCount(item) : 0;
    InfoWindow.DrawText(116, 8, FormatLong("%2lld", held), 0, true);
    InfoWindow.DrawText(116, 24, FormatLong("%2lld", worn), 0, true);
}

// ---- the frame ----

template <class TList, class TTradable>
void TQyrShopScene::UpdateList(TList& list, TTradable tradable) {
    // A template because each list has its own SelectedItem; the caller's test decides whether the
    // chosen item may be traded. The selection is compared across the list's update so that the
    // details are redrawn only on a change.
    const int32_t before = list.SelectedItem();
    list.Update();
    const int32_t id = list.SelectedItem();
    if (id != before) ShowItemInfo(id);
    if (Triggered(ibDecide)) {
        if (id != 0 && tradable(id)) {
            PlaySound(&TQyrgSystem::DecisionSound);
            if (SubState == ssBuyList)
                ShowBuyNumber();
            else
                ShowSellNumber();
        } else {
            PlaySound(&TQyrgSystem::BuzzerSound);
        }
    } else if (Triggered(ibCancel)) {
        PlaySound(&TQyrgSystem::CancelSound);
        // A shop of one kind has no menu to go back to, so cancelling its list leaves the shop.
        if (ShopKind != 0)
            Leave();
        else
            ShowMenu(2);
    }
}

void TQyrShopScene::Update() {
    if (!Started) Start();
    // SubState is read once here, so a state entered by a key press gets its own input from the
    // next frame on.
    switch (SubState) {
    case ssMenu:
        TextWindow.Update();
        if (Triggered(ibDecide)) {
            PlaySound(&TQyrgSystem::DecisionSound);
            if (TextWindow.Cursor == 0)
                ShowBuyList();
            else if (TextWindow.Cursor == 1)
                ShowSellList();
            else
                Leave();
        } else if (Triggered(ibCancel)) {
            PlaySound(&TQyrgSystem::CancelSound);
            Leave();
        }
        break;
    case ssBuyList:
        // Passing this test also means at least one can be bought: gold covers the price, and the
        // party has not reached MaxHeld.
        UpdateList(BuyWindow, [](int32_t id) {
            return GamePartyInfo->Gold >= ItemOf(id).Price &&
                   GamePartyInfo->ItemCount(id) != MaxHeld;
        });
        break;
    case ssBuyNumber:
    case ssSellNumber:
        NumberWindow.Update();
        if (Triggered(ibDecide)) {
            PlaySound(&TQyrgSystem::DecisionSound);
            if (SubState == ssBuyNumber)
                Buy();
            else
                Sell();
        } else if (Triggered(ibCancel)) {
            PlaySound(&TQyrgSystem::CancelSound);
            if (SubState == ssBuyNumber)
                ShowBuyList();
            else
                ShowSellList();
        }
        break;
    case ssBought:
    case ssSold:
        // Counting down before the test makes the pause last exactly WaitFrames updates: from 3 it
        // goes 2, 1, 0, and the list returns on the third.
        if (WaitFrames > 0) --WaitFrames;
        if (WaitFrames == 0) {
            if (SubState == ssBought)
                ShowBuyList();
            else
                ShowSellList();
        }
        break;
    case ssSellList:
        // An item of no price, or a negative one, is not bought back.
        UpdateList(SellWindow, [](int32_t id) { return ItemOf(id).Price > 0; });
        break;
    default:
        break;
    }
}

void TQyrShopScene::Draw() {
    if (!Started) return;
    if (SubState == ssMenu) {
        HelpWindow.Draw();
        MainWindow.Draw();
        TextWindow.Draw();
    } else {
        HelpWindow.Draw();
        TextWindow.Draw();
        if (SubState == ssBuyList)
            BuyWindow.Draw();
        else if (SubState == ssSellList)
            SellWindow.Draw();
        else
            NumberWindow.Draw();
        // The sell list spans the full width and takes the place of the three windows on the
        // right.
        if (SubState != ssSellList) {
            PartyWindow.Draw();
            InfoWindow.Draw();
            GoldWindow.Draw();
            const bool selling = SubState == ssSellNumber || SubState == ssSold;
            // The number window's item is 0 during the pause, so the item comes from SoldItem or
            // from the buy list, whose cursor stands still outside its own state.
            DrawParty(selling ? SoldItem : BuyWindow.SelectedItem());
        }
    }
    if (GameSystem->FaceVisible())
        ScreenBoard().Draw(GameSystem->FaceRight ? 256 : 16, 176, GameSystem->FaceSheet,
                           GameSystem->FaceSheet.GetBoundsRect());
}

// Finds the mark by trying the item on and comparing the member's parameter total: 0 better, 2
// worse, 1 equal, 3 equal and already worn. From a total of 120, 131 gives 0 and 110 gives 2. The
// item must be equipment, which DrawParty checks before calling.
int32_t TQyrShopScene::MarkKind(TQyrgPlayerItem& member, int32_t item) {
    const TQyrItemItem& entry = ItemOf(item);
    int32_t kind = member.IsEquipped(item) ? 3 : 1;
    // A copy, not a reference: the trial overwrites the member's real equipment, and it must be
    // put back before returning.
    const auto worn = member.Equipment;
    const int32_t t0 = member.GetParamTotal();
    member.SetEquipmentRaw(entry.GetEquipSlot(), item);
    const int32_t t1 = member.GetParamTotal();
    if (t1 > t0)
        kind = 0;
    else if (t1 < t0)
        kind = 2;
    member.Equipment = worn;
    // A member with two weapons may also hold the weapon in the shield slot. That trial can only
    // improve the mark to 0; a loss there does not worsen it.
    if (entry.Type == itWeapon && member.TwoWeapons) {
        member.SetEquipmentRaw(esShield, item);
        if (member.GetParamTotal() > t0) kind = 0;
        member.Equipment = worn;
    }
    return kind;
}

void TQyrShopScene::DrawParty(int32_t item) {
    TQyrCharSetGraphic* sheets = CharSheets();
    if (!sheets) return;
    TNimbraBoard& screen = ScreenBoard();
    // One step every 12 frames, so a full walking cycle takes 48.
    const int32_t walking = PositiveMod(GameSystem->FrameCount / 12, 4);
    const TQyrItemItem* entry = item != 0 ? &ItemOf(item) : nullptr;
    for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        if (!member) continue;
        // Without an item nobody is greyed. A shield is refused to a member with two weapons,
        // whose shield slot holds a weapon.
        const bool takes = !entry || (TQyrgPartyInfo::MayUseItem(*member, item) &&
                                      !(entry->Type == itShield && member->TwoWeapons));
        // The sheets belong to the current map, so Gray is shared state: it is set for each member
        // and cleared after the loop.
        sheets->Gray = takes ? 0 : 1;
        sheets->Transparency = member->GetCharsetTransparency();
        const std::string name = member->GetCharsetName();
        const int32_t index = name.empty() ? sheets->IndexOf(name) : sheets->CachedIndexOf(name);
        if (TNimbraSheet* sheet = sheets->GetSheet(index)) {
            sheet->ScreenToneControl.Reset(true);
            sheets->DrawCell(screen, 200 + 32 * i, 68, index, member->GetCharsetIndex(), 2,
                             takes ? walking : 1, 0);
        }
        // Marks go only to members who can take the item, and only for types from weapon to
        // accessory; other items have no equipment slot to compare.
        if (entry && takes && entry->Type >= itWeapon && entry->Type <= itAccessory)
            if (TQyrSystemGraphic* graphic = GameSystem->Graphic.get())
                graphic->DrawMarker(screen, 208 + 32 * i, 60, MarkKind(*member, item),
                                    PositiveMod(GameSystem->FrameCount / 8, 4));
    }
    sheets->Gray = 0;
}

} // namespace kivo

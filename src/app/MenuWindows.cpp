/*
 * Builds and runs the party menu's screens on top of TQyrWindow: member rows, target rows,
 * equipment, status, teleport targets, the quit question and the party order, placed by fixed
 * pixels on a 320 by 240 screen. A screen's Setup lays out its own window and its child windows;
 * Draw and Hide pass on to the children. Children with an Owner read the shown actor from it, so
 * the parent sets Actor before it sets them up. The equipment screen tries candidates on the live
 * party member and puts the saved set back afterwards, while the sort screen works on copies and
 * rebuilds the party only when confirmed.
 */
#include "app/MenuWindows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/QS_Menu.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_MapTree.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/MultiInput.h"

namespace kivo {
namespace {

// Without GameInput no button counts as triggered, so the key handlers need no check of their own.
bool Triggered(TInputButton button) {
    return GameInput && GameInput->IsTriggered(button);
}

// Takes the getter of a sound instead of the sound itself, so nothing is read from GameSystem
// until it is known to exist.
void PlaySystemSound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    if (GameSystem) GameSystem->PlaySound((GameSystem->*sound)());
}

std::string Term(int32_t code) {
    return DbVocabulary ? DbVocabulary->GetTerm(code) : std::string();
}

// The smallest of the party's own count, the IDs actually held and MaxMembers, so a slot below it
// can index MemberIDs and the arrays of the sort window. A result above 0 also proves that
// GamePartyInfo exists, which the loops over it rely on.
int32_t PartySize() {
    if (!GamePartyInfo) return 0;
    const int32_t held = static_cast<int32_t>(GamePartyInfo->MemberIDs.size());
    return std::min({GamePartyInfo->MemberCount, held, TQyrSortWindow::MaxMembers});
}

// The slot is a position in the current party, not an actor ID; an empty slot gives an empty name.
std::string MemberName(int32_t slot) {
    TQyrgPlayerItem* member = GamePartyInfo ? GamePartyInfo->Member(slot) : nullptr;
    return member ? member->GetName() : std::string();
}

// Experience and next-level experience; dashes at the maximum level.
std::string ExpText(const TQyrgPlayerItem& member) {
    // Seven dashes on each side match the %7d/%7d below, 15 characters either way, so the text
    // keeps its width at the maximum level.
    if (member.GetLevel() >= member.GetMaxLevel()) return "-------/-------";
    // Two ints take at most 11 characters each; with the slash and the final zero that is 24,
    // within the 32.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%7d/%7d", static_cast<int>(member.GetExp()),
                  static_cast<int>(member.GetNextLevelExp()));
    return buffer;
}

// The party slot of an actor; -1 when it is not in the party.
int32_t SlotOf(int32_t actorID) {
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i)
        if (GamePartyInfo->MemberIDs[i] == actorID) return i;
    return -1;
}

// The member after (step 1) or before (step -1) the actor in party order,
// wrapping around.
int32_t NeighbourOf(int32_t actorID, int32_t step) {
    const int32_t count = PartySize();
    if (count == 0) return actorID;
    // An actor outside the party is treated as slot 0, so the step starts from the first member.
    const int32_t slot = std::max(SlotOf(actorID), 0);
    // Adding count keeps the left operand of % from going negative: with 4 members, slot 0 and
    // step -1 give (0 - 1 + 4) % 4 = 3, the last member.
    return GamePartyInfo->MemberIDs[(slot + step + count) % count];
}

// Left or right, triggered; 0 for neither.
int32_t SideStep() {
    // Right is tested first and wins when both are triggered in one frame.
    if (Triggered(ibRight)) return 1;
    if (Triggered(ibLeft)) return -1;
    return 0;
}

// Callers fade out, switch the actor and redraw, then fade in, so both calls have to stay paired
// around the redraw.
void FadeMenu(bool in) {
    if (!MenuScene) return;
    if (in)
        MenuScene->FadeIn(20);
    else
        MenuScene->FadeOut(20);
}

// The slot labels and the worn items' names of the equipment and status
// screens.
void DrawWornItems(TQyrWindow& window, const TQyrgPlayerItem& member) {
    window.DrawText(8, 8, Term(vtWeapon), 1, true);
    // The second slot holds another weapon for a member with TwoWeapons, and its label changes
    // with it.
    window.DrawText(8, 24, Term(member.TwoWeapons ? vtWeapon : vtShield), 1, true);
    window.DrawText(8, 40, Term(vtArmor), 1, true);
    window.DrawText(8, 56, Term(vtHelmet), 1, true);
    window.DrawText(8, 72, Term(vtAccessory), 1, true);
    for (int32_t i = 0; i < TQyrgPlayerItem::EquipSlotCount; ++i) {
        const int32_t id = member.GetEquipment(i);
        // Slot i shares the line of the label at 8 + 16 * i, so the labels above must stay in the
        // order of the equipment slots: slot 2 lands at y 40, beside the armor label. An ID of 0
        // is an empty slot and is not looked up.
        if (id > 0) window.DrawText(68, 8 + 16 * i, DbItem->ItemByID(id)->Name, 0, true);
    }
}

} // namespace

void TQyrMenuStatusWindow1::Setup() {
    Hide();
    // The class name is required: this class's own Setup hides the five-argument one of the base.
    TQyrWindow::Setup(88, 0, 232, 240, false);
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        if (!member) continue;
        // Rows are 58 pixels apart: 8, 66, 124 and 182 for four members. The last one's three text
        // lines end at 230, still inside the 240-pixel window.
        const int32_t y = 58 * i + 8;
        DrawText(64, y, member->GetName(), 0, true);
        DrawText(152, y, member->GetTitle(), 0, true);
        DrawText(64, y + 16, Term(vtLevelShort), 1, true);
        DrawText(76, y + 16, Format("%2d", member->GetLevel()), 0, true);
        DrawText(106, y + 16, member->GetConditionName(), member->GetConditionColor(), true);
        DrawText(158, y + 16, Term(vtHPShort), 1, true);
        DrawText(170, y + 16, Format("%4d", member->HP), member->HPColor(), true);
        // A character is 6 pixels wide, so the four digits from 170 end at 194, exactly where the
        // slash starts. Changing a format's width means moving the next column too.
        DrawText(194, y + 16, Format("/%4d", member->GetMaxHP()), 0, true);
        DrawText(64, y + 32, ExpText(*member), 0, true);
        DrawText(158, y + 32, Term(vtSPShort), 1, true);
        DrawText(170, y + 32, Format("%4d", member->SP), member->SPColor(), true);
        DrawText(194, y + 32, Format("/%4d", member->GetMaxSP()), 0, true);
    }
    // The cursor starts right of the face and covers the three text lines, 48 pixels; 64 + 160
    // leaves the 8-pixel border of the 232-pixel window free.
    LeftMargin = 64;
    CursorWidth = 160;
    CursorHeight = 48;
    RowHeight = 58;
    // All rows fit at once, so the visible rows equal the items and the list has nothing to
    // scroll.
    VisibleRows = ItemCount = count;
}

void TQyrMenuStatusWindow1::Draw() {
    TQyrWindow::Draw();
    if (!IsVisible() || !GamePartyInfo) return;
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        // Row 1 is the back row; its faces stand 8 pixels further right, which shows the formation
        // at a glance.
        const int32_t left = member && member->Row == 1 ? 12 : 4;
        // The position is in screen coordinates, hence X and Y, and the face comes after the base
        // Draw so that the window does not cover it.
        GamePartyInfo->DrawFace(i, X + left, Y + 58 * i + 8);
    }
}

// ---- the target rows ----

void TQyrMenuStatusWindow2::Setup() {
    // The two small windows are only laid out here; their text comes from elsewhere. The member
    // rows are not drawn either until Refresh is called.
    NameWindow.Setup(0, 0, 136, 32, false);
    CountWindow.Setup(0, 32, 136, 32, false);
    TQyrWindow::Setup(136, 0, 184, 240, false);
    LeftMargin = 64;
    CursorWidth = 112;
    CursorHeight = 48;
    RowHeight = 58;
    VisibleRows = ItemCount = PartySize();
}

// Redraws every row from the members' present values, so it can be called again after HP, SP or a
// condition has changed. The base Refresh goes first, before the new text is put down.
void TQyrMenuStatusWindow2::Refresh() {
    TQyrWindow::Refresh();
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        if (!member) continue;
        const int32_t y = 58 * i + 8;
        DrawText(64, y, member->GetName(), 0, true);
        DrawText(64, y + 16, Term(vtLevelShort), 1, true);
        DrawText(76, y + 16, Format("%2d", member->GetLevel()), 0, true);
        DrawText(110, y + 16, Term(vtHPShort), 1, true);
        DrawText(122, y + 16, Format("%4d", member->HP), member->HPColor(), true);
        DrawText(146, y + 16, Format("/%4d", member->GetMaxHP()), 0, true);
        DrawText(64, y + 32, member->GetConditionName(), member->GetConditionColor(), true);
        DrawText(110, y + 32, Term(vtSPShort), 1, true);
        // Three digits starting at 128 end at 146, the same column where the four HP digits from
        // 122 end, so both slashes line up.
        DrawText(128, y + 32, Format("%3d", member->SP), member->SPColor(), true);
        DrawText(146, y + 32, Format("/%4d", member->GetMaxSP()), 0, true);
    }
}

void TQyrMenuStatusWindow2::Hide() {
    NameWindow.Hide();
    CountWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrMenuStatusWindow2::Draw() {
    NameWindow.Draw();
    CountWindow.Draw();
    TQyrWindow::Draw();
    if (!IsVisible() || !GamePartyInfo) return;
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i)
        GamePartyInfo->DrawFace(i, X + 8, Y + 58 * i + 8);
}

// ---- the equipment screen ----

void TQyrEquipSubWindow1::Setup(TQyrEquipWindow* owner) {
    // Refresh finds the actor through Owner, so the pointer has to be set before it runs.
    Owner = owner;
    TQyrWindow::Setup(0, 32, 124, 96, false);
    Refresh();
}

// Takes the "before" values that DrawPreview compares against. It must therefore run while the
// member wears the real equipment, not a candidate being tried, or the comparison would start from
// the wrong figures.
void TQyrEquipSubWindow1::Refresh() {
    TQyrWindow::Refresh();
    TQyrgPlayerItem* member = Owner && GamePlayer ? GamePlayer->ItemByID(Owner->Actor) : nullptr;
    if (!member) return;
    AttackBefore = member->GetAttack();
    DefenseBefore = member->GetDefense();
    SpiritBefore = member->GetSpirit();
    AgilityBefore = member->GetAgility();
    DrawText(8, 8, member->GetName(), 0, true);
    const int32_t labels[] = {vtAttack, vtDefense, vtSpirit, vtAgility};
    const int32_t before[] = {AttackBefore, DefenseBefore, SpiritBefore, AgilityBefore};
    for (int32_t k = 0; k < 4; ++k) {
        DrawText(8, 24 + 16 * k, Term(labels[k]), 1, true);
        DrawText(56, 24 + 16 * k, Format("%4d", before[k]), 0, true);
        DrawText(80, 24 + 16 * k, "->", 1, true);
    }
    DrawPreview();
}

// Shows the figures the member has right now, with the tried candidate already worn. Only this
// column is redrawn, so the names and the "before" values stay as Refresh left them.
void TQyrEquipSubWindow1::DrawPreview() {
    if (!IsVisible()) return;
    const TRect column = Bounds(98, 24, 18, 64);
    // The old figures are removed from both surfaces, from Image by copying the bare frame back
    // and from the ring by clearing it, since DrawText below writes to both.
    Image.Draw(column.Left, column.Top, FrameImage, column);
    Contents.FillRect(column, 0);
    // With the candidate list inactive the column stays blank.
    if (!Owner || !Owner->Active || !GamePlayer) return;
    const TQyrgPlayerItem& member = *GamePlayer->ItemByID(Owner->Actor);
    const int32_t now[] = {member.GetAttack(), member.GetDefense(), member.GetSpirit(),
                           member.GetAgility()};
    const int32_t before[] = {AttackBefore, DefenseBefore, SpiritBefore, AgilityBefore};
    for (int32_t k = 0; k < 4; ++k) {
        // Colour 3 marks a loss, 2 a gain and 0 no change: attack 50 before and 45 now is drawn in
        // colour 3.
        const int32_t colour = now[k] < before[k] ? 3 : now[k] > before[k] ? 2 : 0;
        DrawText(92, 24 + 16 * k, Format("%4d", now[k]), colour, true);
    }
}

void TQyrEquipSubWindow2::Setup(TQyrEquipWindow* owner) {
    Owner = owner;
    TQyrWindow::Setup(124, 32, 196, 96, false);
    Refresh();
}

void TQyrEquipSubWindow2::Refresh() {
    TQyrWindow::Refresh();
    if (Owner && GamePlayer) DrawWornItems(*this, *GamePlayer->ItemByID(Owner->Actor));
}

TQyrgPlayerItem* TQyrEquipWindow::Member() const {
    return GamePlayer ? GamePlayer->ItemByID(Actor) : nullptr;
}

void TQyrEquipWindow::Setup(int32_t actorID) {
    Actor = actorID;
    Columns = 2;
    // Actor and Slot are set before the child windows and the list are filled, because their
    // Refresh reads them.
    Slot = 0;
    LastPreview = -1;
    HelpWindow.Setup(0, 0, 320, 32, false);
    ParamWindow.Setup(this);
    SlotWindow.Setup(this);
    SlotWindow.SetActive(true);
    ParamWindow.Refresh();
    SlotWindow.Refresh();
    TQyrWindow::Setup(0, 128, 320, 112, false);
    Refresh();
}

void TQyrEquipWindow::Refresh() {
    // The list may now belong to another slot or actor and be shorter, so the cursor returns to
    // the top before the items are counted.
    TopRow = 0;
    Cursor = 0;
    TQyrgPlayerItem* member = Member();
    // Locked equipment offers no candidates at all, though the worn items can still be looked at
    // slot by slot.
    ItemCount = !member || member->LockEquipment ? 0 : member->CountEquippable(Slot);
    TQyrWindow::Refresh();
    UpdateHelp();
}

// Describes the worn item while the slots have the keys, otherwise the candidate under the cursor;
// an empty slot or a cursor past the list clears the line. Calling it every frame costs little, as
// SetText redraws only a changed text.
void TQyrEquipWindow::UpdateHelp() {
    TQyrgPlayerItem* member = Member();
    int32_t item = 0;
    if (member) {
        if (SlotWindow.Active)
            item = member->GetEquipment(Slot);
        else if (Cursor < ItemCount)
            item = member->EquippableByIndex(Slot, Cursor);
    }
    HelpWindow.SetText(item > 0 ? DbItem->ItemByID(item)->Description : std::string());
}

void TQyrEquipWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    TQyrgPlayerItem* member = Member();
    const int32_t item = member ? member->EquippableByIndex(Slot, index) : 0;
    if (item <= 0) return;
    DrawText(x, y, DbItem->ItemByID(item)->Name, 0, false);
    // The party's stock of the item; the worn piece is not added here.
    DrawText(x + 120, y, Format(": %2d", GamePartyInfo ? GamePartyInfo->ItemCount(item) : 0), 0,
             false);
}

// Undoes a preview by writing all slots back from SavedEquipment, which UpdateSlots fills on
// entering the candidate list. It is meaningful only after that.
void TQyrEquipWindow::PutBackSaved() {
    TQyrgPlayerItem* member = Member();
    if (!member) return;
    for (int32_t i = 0; i < TQyrgPlayerItem::EquipSlotCount; ++i)
        member->SetEquipmentRaw(i, SavedEquipment[static_cast<size_t>(i)]);
}

void TQyrEquipWindow::Update() {
    TQyrWindow::Update();
    UpdateHelp();
    SlotWindow.Update();
    TQyrgPlayerItem* member = Member();
    // A preview is made only when the cursor has moved since the last one. LastPreview is -1 on
    // entering the list, so the first candidate is tried as well.
    if (Active && Cursor != LastPreview && member) {
        LastPreview = Cursor;
        // Each trial starts from the saved set, so the effects of the previous candidate do not
        // pile up.
        PutBackSaved();
        member->SetEquipmentRaw(Slot, member->EquippableByIndex(Slot, Cursor));
        ParamWindow.DrawPreview();
    }
    // The slots have priority: while they are active, the candidate keys are not read.
    if (SlotWindow.Active)
        UpdateSlots();
    else if (Active)
        UpdateCandidates();
}

void TQyrEquipWindow::UpdateSlots() {
    TQyrgPlayerItem* member = Member();
    if (!member) return;
    // Follows the slot cursor before any key is read, so a decision in the same frame applies to
    // the slot now shown.
    if (SlotWindow.Cursor != Slot) {
        Slot = SlotWindow.Cursor;
        Refresh();
    }
    if (Triggered(ibDecide)) {
        const int32_t worn = member->GetEquipment(Slot);
        // Refused when the member's equipment is locked, the worn item is cursed or a condition
        // locks it. The test for worn > 0 keeps an empty slot from being looked up as an item.
        if (member->LockEquipment || (worn > 0 && DbItem->ItemByID(worn)->Cursed) ||
            member->HasEquipLockCondition()) {
            PlaySystemSound(&TQyrgSystem::BuzzerSound);
            return;
        }
        PlaySystemSound(&TQyrgSystem::DecisionSound);
        // Saved before the first preview changes anything; both leaving paths of UpdateCandidates
        // restore from this copy.
        for (int32_t i = 0; i < TQyrgPlayerItem::EquipSlotCount; ++i)
            SavedEquipment[static_cast<size_t>(i)] = member->GetEquipment(i);
        SlotWindow.SetActive(false);
        SetActive(true);
        LastPreview = -1;
    } else if (Triggered(ibCancel)) {
        PlaySystemSound(&TQyrgSystem::CancelSound);
        Hide();
    } else if (const int32_t step = SideStep(); step != 0 && PartySize() >= 2) {
        PlaySystemSound(&TQyrgSystem::CursorSound);
        FadeMenu(false);
        // Slot is kept, so the same slot can be compared from member to member. The child windows
        // read the new Actor through Owner and are refreshed after it changes.
        Actor = NeighbourOf(Actor, step);
        ParamWindow.Refresh();
        SlotWindow.Refresh();
        Refresh();
        FadeMenu(true);
    }
}

void TQyrEquipWindow::UpdateCandidates() {
    TQyrgPlayerItem* member = Member();
    if (!member) return;
    if (Triggered(ibDecide)) {
        PlaySystemSound(&TQyrgSystem::DecisionSound);
        SetCursorVisible(false);
        SlotWindow.SetActive(true);
        // The tried item is taken off first, so that Equip exchanges the candidate with what was
        // really worn before the preview.
        PutBackSaved();
        member->Equip(Slot, member->EquippableByIndex(Slot, Cursor));
        Refresh();
        // Comes after Equip, so the new values become the "before" figures of the next comparison.
        ParamWindow.Refresh();
        SlotWindow.Refresh();
    } else if (Triggered(ibCancel)) {
        PlaySystemSound(&TQyrgSystem::CancelSound);
        SetCursorVisible(false);
        SlotWindow.SetActive(true);
        PutBackSaved();
        Refresh();
        // Nothing was changed for good, so the "before" figures still hold and only the preview
        // column is redone.
        ParamWindow.DrawPreview();
    }
}

void TQyrEquipWindow::Hide() {
    HelpWindow.Hide();
    ParamWindow.Hide();
    SlotWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrEquipWindow::Draw() {
    TQyrWindow::Draw();
    HelpWindow.Draw();
    ParamWindow.Draw();
    SlotWindow.Draw();
}

// ---- the status screen ----

void TQyrStatusViewHpWindow::Setup(TQyrStatusViewWindow* owner) {
    Owner = owner;
    // The three windows on the right are 64, 80 and 96 pixels high and fill the 240 of the screen,
    // so a change to one height moves the others.
    TQyrWindow::Setup(124, 0, 196, 64, false);
    TQyrWindow::Refresh();
    TQyrgPlayerItem* member = Owner && GamePlayer ? GamePlayer->ItemByID(Owner->Actor) : nullptr;
    if (!member) return;
    DrawText(8, 8, Term(vtHP), 1, true);
    DrawText(8, 24, Term(vtSP), 1, true);
    DrawText(8, 40, Term(vtExp), 1, true);
    DrawText(74, 8, Format("%4d", member->HP), member->HPColor(), true);
    DrawText(74, 24, Format("%4d", member->SP), member->SPColor(), true);
    DrawText(98, 8, Format("/%7d", member->GetMaxHP()), 0, true);
    DrawText(98, 24, Format("/%7d", member->GetMaxSP()), 0, true);
    DrawText(56, 40, ExpText(*member), 0, true);
}

void TQyrStatusViewAbirityWindow::Setup(TQyrStatusViewWindow* owner) {
    Owner = owner;
    TQyrWindow::Setup(124, 64, 196, 80, false);
    TQyrWindow::Refresh();
    TQyrgPlayerItem* member = Owner && GamePlayer ? GamePlayer->ItemByID(Owner->Actor) : nullptr;
    if (!member) return;
    const int32_t labels[] = {vtAttack, vtDefense, vtSpirit, vtAgility};
    const int32_t values[] = {member->GetAttack(), member->GetDefense(), member->GetSpirit(),
                              member->GetAgility()};
    for (int32_t k = 0; k < 4; ++k) {
        DrawText(8, 8 + 16 * k, Term(labels[k]), 1, true);
        DrawText(74, 8 + 16 * k, Format("%4d", values[k]), 0, true);
    }
}

void TQyrStatusViewEquipWindow::Setup(TQyrStatusViewWindow* owner) {
    Owner = owner;
    TQyrWindow::Setup(124, 144, 196, 96, false);
    TQyrWindow::Refresh();
    if (Owner && GamePlayer) DrawWornItems(*this, *GamePlayer->ItemByID(Owner->Actor));
}

void TQyrStatusViewWindow::Setup(int32_t actorID) {
    // The child windows take their actor from here during their own Setup.
    Actor = actorID;
    HpWindow.Setup(this);
    AbilityWindow.Setup(this);
    EquipWindow.Setup(this);
    TQyrWindow::Setup(0, 0, 124, 208, false);
    Refresh();
}

void TQyrStatusViewWindow::Hide() {
    HpWindow.Hide();
    AbilityWindow.Hide();
    EquipWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrStatusViewWindow::Update() {
    TQyrWindow::Update();
    const int32_t step = SideStep();
    if (step == 0 || PartySize() < 2) return;
    PlaySystemSound(&TQyrgSystem::CursorSound);
    FadeMenu(false);
    Actor = NeighbourOf(Actor, step);
    // Switching members sets up all four windows again, so no text of the previous actor is left
    // behind.
    Setup(Actor);
    FadeMenu(true);
}

void TQyrStatusViewWindow::Draw() {
    TQyrWindow::Draw();
    HpWindow.Draw();
    AbilityWindow.Draw();
    EquipWindow.Draw();
    TQyrgPlayerItem* member = IsVisible() && GamePlayer ? GamePlayer->ItemByID(Actor) : nullptr;
    if (!member) return;
    DrawText(92, 8, member->Row == 1 ? "Back" : "Frnt", 0, true);
    DrawText(8, 56, "Name", 1, true);
    DrawText(44, 72, member->GetName(), 0, true);
    DrawText(8, 88, "Class", 1, true);
    const int32_t classID = member->GetClassID();
    if (classID > 0) DrawText(44, 104, DbJob->ItemByID(classID)->Name, 0, true);
    DrawText(8, 120, "Title", 1, true);
    DrawText(44, 136, member->GetTitle(), 0, true);
    DrawText(8, 152, "Condition", 1, true);
    DrawText(44, 168, member->GetConditionName(), member->GetConditionColor(), true);
    DrawText(8, 184, Term(vtLevel), 1, true);
    DrawText(74, 184, Format("%2d", member->GetLevel()), 0, true);
    // DrawFace wants a party slot, not an actor ID. An actor who is not in the party has slot -1
    // and gets no face.
    const int32_t slot = SlotOf(Actor);
    if (slot >= 0 && GamePartyInfo) GamePartyInfo->DrawFace(slot, X + 8, Y + 8);
}

void TQyrTeleportWindow::Setup() {
    Columns = 2;
    TQyrWindow::Setup(0, 160, 320, 80, false);
    // Entry 0 of GameTeleport is left out of the list: a count of 4 gives 3 items, and an empty or
    // absent list gives 0, not -1.
    ItemCount = GameTeleport ? std::max(GameTeleport->Count() - 1, 0) : 0;
    SetActive(true);
    Refresh();
}

void TQyrTeleportWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (!GameTeleport || !MapTree) return;
    // Shifts past the skipped entry 0, so list item 0 is entry 1. It must agree with the count
    // taken in Setup.
    const TQyrgTeleportItem& target = *GameTeleport->ItemByIndex(index + 1);
    DrawText(x, y, MapTree->ItemByID(target.MapID)->Name, 0, false);
}

void TQyrEndWindow::Setup() {
    const std::string question = Term(vtEndGameQuestion);
    // Six pixels a character plus 8 on each side, centred on x 160: a question of 20 characters
    // makes w 136 and the left edge 92.
    int32_t w = 6 * static_cast<int32_t>(question.size()) + 16;
    QuestionWindow.Setup(160 - w / 2, 72, w, 32, false);
    QuestionWindow.DrawText(8, 8, question, 0, true);
    const std::string yes = Term(vtYes);
    const std::string no = Term(vtNo);
    // The longer of the two answers sets the width, so both fit in the same box.
    w = 6 * static_cast<int32_t>(std::max(yes.size(), no.size())) + 16;
    TQyrWindow::Setup(160 - w / 2, 120, w, 48, false);
    DrawText(8, 8, yes, 0, true);
    DrawText(8, 24, no, 0, true);
    SetActive(true);
}

void TQyrEndWindow::Hide() {
    QuestionWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrEndWindow::Update() {
    QuestionWindow.Update();
    TQyrWindow::Update();
}

void TQyrEndWindow::Draw() {
    QuestionWindow.Draw();
    TQyrWindow::Draw();
}

// Done is cleared here and not in Restart, so redoing the order does not count as a fresh start
// for the owner that reads it.
void TQyrSortWindow::Setup() {
    Done = 0;
    OrderWindow.Setup(164, 48, 88, 80, false);
    TQyrWindow::Setup(68, 48, 88, 80, false);
    Restart();
}

// Source keeps the actor ID of each unpicked row and 0 for a picked one; Picked holds the chosen
// IDs in order and PickedFrom the row each came from. All three start from the party as it stands,
// both on opening and after a redo.
void TQyrSortWindow::Restart() {
    PickedCount = 0;
    Source.fill(0);
    Picked.fill(0);
    PickedFrom.fill(0);
    const int32_t count = PartySize();
    for (int32_t i = 0; i < count; ++i) {
        Source[i] = GamePartyInfo->MemberIDs[i];
    }
    ItemCount = count;
    // Nothing is picked: the order list shows no name, the left list every
    // member again (its names are drawn by the next update).
    Refresh();
    OrderWindow.Refresh();
    SetCursor(0);
    SetActive(true);
}

void TQyrSortWindow::Hide() {
    OrderWindow.Hide();
    ConfirmWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrSortWindow::Update() {
    TQyrWindow::Update();
    // Tested first, so the list reads no keys while the confirm box is active.
    if (ConfirmWindow.Active) {
        UpdateConfirm();
    } else if (Active) {
        UpdateList();
    }
}

void TQyrSortWindow::UpdateConfirm() {
    ConfirmWindow.Update();
    // Row 0 accepts the new order. Deciding on the other row falls through to the branch below
    // and, like cancel, starts the picking again.
    if (Triggered(ibDecide) && ConfirmWindow.Cursor == 0) {
        PlaySystemSound(&TQyrgSystem::DecisionSound);
        const int32_t count = PickedCount;
        // Empties the party from its end, then adds the members in picked order: with 1, 2, 3 in
        // the party and 3, 1, 2 picked, it removes 3, 2, 1 and adds 3, 1, 2. Picked holds copied
        // IDs, so it outlives the removal. The loop ends only because RemoveMember lowers
        // MemberCount.
        while (GamePartyInfo->MemberCount > 0)
            GamePartyInfo->RemoveMember(GamePartyInfo->MemberIDs[GamePartyInfo->MemberCount - 1]);
        for (int32_t j = 0; j < count; ++j)
            GamePartyInfo->AddMember(Picked[j]);
        if (GameParty) GameParty->RefreshGraphic();
        Done = 1;
    } else if (Triggered(ibDecide) || Triggered(ibCancel)) {
        PlaySystemSound(&TQyrgSystem::CancelSound);
        ConfirmWindow.Hide();
        Restart();
    }
}

void TQyrSortWindow::UpdateList() {
    const int32_t count = PartySize();
    if (Triggered(ibDecide)) {
        // A row already picked holds 0 and is refused, so no member can be chosen twice.
        if (Cursor < 0 || Cursor >= count || Source[Cursor] == 0) {
            PlaySystemSound(&TQyrgSystem::BuzzerSound);
        } else {
            PlaySystemSound(&TQyrgSystem::DecisionSound);
            // Both lists are wiped before the pick; the loops at the end of this method write the
            // names back in their new places.
            Refresh();
            OrderWindow.Refresh();
            Picked[PickedCount] = Source[Cursor];
            PickedFrom[PickedCount] = Cursor;
            Source[Cursor] = 0;
            ++PickedCount;
            // With every member picked there is nothing left to choose, so the confirm box takes
            // over.
            if (PickedCount == count) {
                SetCursorVisible(false);
                ConfirmWindow.Setup(120, 144, 80, 48, false);
                ConfirmWindow.DrawText(8, 8, "Confirm", 0, true);
                ConfirmWindow.DrawText(8, 24, "Redo", 0, true);
                ConfirmWindow.SetActive(true);
            }
        }
    } else if (Triggered(ibCancel)) {
        // Leaving before any pick sets Done without touching the party.
        if (PickedCount == 0) {
            Done = 1;
            return;
        }
        PlaySystemSound(&TQyrgSystem::CancelSound);
        Refresh();
        OrderWindow.Refresh();
        // Takes back the latest pick: with rows 2 and 0 picked, PickedCount falls to 1 and
        // PickedFrom[1] returns the member to row 0, leaving row 2 picked.
        --PickedCount;
        Source[PickedFrom[PickedCount]] = Picked[PickedCount];
        Picked[PickedCount] = 0;
        OrderWindow.Refresh();
    }
    // Unpicked members stay on their own rows, so the left list shows gaps, while the picked names
    // close up on the right. Row numbers serve as party slots for MemberName, which holds because
    // the party keeps its order until confirmed.
    for (int32_t i = 0; i < count; ++i)
        if (Source[i] != 0) DrawText(8, 8 + 16 * i, MemberName(i), 0, true);
    for (int32_t j = 0; j < PickedCount; ++j)
        OrderWindow.DrawText(8, 8 + 16 * j, MemberName(PickedFrom[j]), 0, true);
}

void TQyrSortWindow::Draw() {
    TQyrWindow::Draw();
    OrderWindow.Draw();
    ConfirmWindow.Draw();
}

} // namespace kivo

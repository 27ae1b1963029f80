/*
 * Drives the menu's windows with simulated key presses over a small demo game and checks both
 * their state and their picture. The fixture first fills the global database and party that the
 * windows read, so a test changes those globals before it calls a window's Setup. Pictures are
 * checked by drawing the expected screen with plain windows on the shared board, taking its
 * checksum, clearing the board and drawing the tested window on it. Keys go to the outer window
 * even while one of its inner windows is active, and the inner windows are then read to see where
 * the input went.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoWindows.h"

#include "app/MenuWindows.h"
#include "app/QS_Menu.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_MapTree.h"
#include "data/QD_Player.h"
#include "data/QD_Vocabulary.h"
#include "demo/DemoGame.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "game/SaveData.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// Formats a single int, so the format must hold exactly one int conversion; a text with two
// figures is joined from two calls. Longer output would be cut off at 31 characters, and the
// widest format used here, "%7d/", stays well below that.
std::string Text(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The menu's windows over the demo game with a party of three: Ann, Bo, Cy
// (actors 1, 2, 3, without faces).
class MenuWindowsTest : public test::DemoWindowsTest {
protected:
    void SetUp() override {
        StartDemo(scMenu, [] {
            DbPlayer->SetItemCount(3);
            const char* names[] = {"Ann", "Bo", "Cy"};
            // Ids count from 1 and the array from 0, so id 3 takes names[2], "Cy".
            for (int id = 1; id <= 3; ++id) {
                TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
                a.Name = names[id - 1];
                a.FaceName.clear();
            }
        });
        // The demo's own party is emptied first, whatever its size, and then filled in id order.
        // The tests count on the result 1, 2, 3 as the starting order. The loop ends only because
        // RemoveMember lowers MemberCount.
        while (GamePartyInfo->MemberCount > 0)
            GamePartyInfo->RemoveMember(GamePartyInfo->MemberIDs.back());
        for (int id = 1; id <= 3; ++id)
            GamePartyInfo->AddMember(id);
    }
    // Puts the cursor straight on a row and presses Return, without arrow keys. On the order
    // screen the row is the member's original row, not a position among the names still left: rows
    // 2, 0, 1 pick Cy, Ann, Bo.
    void Pick(TQyrSortWindow& w, int row) {
        w.SetCursor(row);
        Tap(w, vkReturn);
    }
    // The order screen, its cursor hidden, against two plain windows drawn
    // by hand: the left one with the names by row ("" for a picked row), the
    // right one with the picked names in order.
    ::testing::AssertionResult OrderScreenShows(TQyrSortWindow& w,
                                                const std::vector<std::string>& left,
                                                const std::vector<std::string>& right,
                                                const std::string& name) {
        TQyrWindow unpicked, picked;
        unpicked.Setup(68, 48, 88, 80, false);
        // The height comes from the row index, so skipping an empty name leaves a gap instead of
        // moving later names up: with {"Ann", "", "Cy"} Cy stays at 8 + 16 x 2 = 40.
        for (size_t i = 0; i < left.size(); ++i)
            if (!left[i].empty()) unpicked.DrawText(8, 8 + 16 * int(i), left[i], 0, true);
        unpicked.ItemCount = static_cast<int32_t>(left.size());
        picked.Setup(164, 48, 88, 80, false);
        for (size_t j = 0; j < right.size(); ++j)
            picked.DrawText(8, 8 + 16 * int(j), right[j], 0, true);
        Board().Clear();
        unpicked.Draw();
        picked.Draw();
        // Both pictures use the same board, so the checksum has to be taken before the board is
        // cleared for the tested window.
        const uint32_t expected = test::BoardCrc(Board());
        // The reference windows show no cursor, so it is hidden here too. It stays hidden after
        // the call, which therefore belongs at the end of a test.
        w.SetCursorVisible(false);
        Board().Clear();
        w.Draw();
        return test::BoardMatches(Board(), expected, name);
    }
    // Copies the party's ids in their present order, so that a whole order can be compared with a
    // literal list.
    std::vector<int> Party() const {
        std::vector<int> ids;
        for (int i = 0; i < GamePartyInfo->MemberCount; ++i)
            ids.push_back(GamePartyInfo->MemberIDs[i]);
        return ids;
    }
};

TEST_F(MenuWindowsTest, EndGameWindowsAreCentredAndShowTheQuestionAndAnswers) {
    // The terms are set before Setup because the window sizes and positions checked below follow
    // from the length of these texts.
    DbVocabulary->SetTerm(vtEndGameQuestion, "Quit and go to title");
    DbVocabulary->SetTerm(vtYes, "Yes");
    DbVocabulary->SetTerm(vtNo, "No way");
    TQyrEndWindow w;
    w.Setup();
    // A 20-byte question: 6 x 20 + 16 = 136 wide, at 160 - 68.
    EXPECT_EQ(w.QuestionWindow.X, 92);
    EXPECT_EQ(w.QuestionWindow.Y, 72);
    EXPECT_EQ(w.QuestionWindow.Width, 136);
    EXPECT_EQ(w.QuestionWindow.Height, 32);
    // The answers take the longer of the two (6 bytes): 52 wide at 134.
    EXPECT_EQ(w.X, 134);
    // Heights are 16 per text row plus 16: 32 for the question, 48 for two answers. The question
    // ends at 72 + 32 = 104, which leaves 16 pixels above the answers. In width, 6 x 6 + 16 = 52,
    // centred at 160 - 26 = 134.
    EXPECT_EQ(w.Y, 120);
    EXPECT_EQ(w.Width, 52);
    EXPECT_EQ(w.Height, 48);
    EXPECT_TRUE(w.Active);
    EXPECT_EQ(w.Cursor, 0);

    // The same screen by hand: two plain windows with their texts in the
    // normal colour and the cursor on the first answer.
    TQyrWindow question, answers;
    question.Setup(92, 72, 136, 32, false);
    question.DrawText(8, 8, "Quit and go to title", 0, true);
    answers.Setup(134, 120, 52, 48, false);
    answers.DrawText(8, 8, "Yes", 0, true);
    answers.DrawText(8, 24, "No way", 0, true);
    // The cursor is part of this picture, so the reference takes over the row count, the active
    // state and the frame counter. With equal counters, anything that depends on the frame is
    // drawn alike in both.
    answers.ItemCount = w.ItemCount;
    answers.SetActive(true);
    answers.FrameCounter = w.FrameCounter;
    Board().Clear();
    question.Draw();
    answers.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    Board().Clear();
    w.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "end_game"));

    w.Hide();
    EXPECT_FALSE(w.IsVisible());
    EXPECT_FALSE(w.QuestionWindow.IsVisible());
}

TEST_F(MenuWindowsTest, OrderScreenRebuildsThePartyInThePickedOrder) {
    TQyrSortWindow w;
    w.Setup();
    EXPECT_EQ(w.ItemCount, 3);
    Pick(w, 2);
    Pick(w, 0);
    EXPECT_EQ(w.PickedCount, 2);
    EXPECT_FALSE(w.ConfirmWindow.Active);
    Pick(w, 1);
    ASSERT_TRUE(w.ConfirmWindow.Active);
    EXPECT_EQ(w.ConfirmWindow.X, 120);
    EXPECT_EQ(w.ConfirmWindow.Y, 144);
    // The third pick has only opened the question; the party keeps its old order until the Return
    // below. Rows 2, 0, 1 then give the ids 3, 1, 2.
    EXPECT_EQ(Party(), (std::vector<int>{1, 2, 3}));
    Tap(w, vkReturn);
    EXPECT_TRUE(w.Done);
    EXPECT_EQ(Party(), (std::vector<int>{3, 1, 2}));
}

TEST_F(MenuWindowsTest, OrderScreenCancelAndRedo) {
    TQyrSortWindow w;
    w.Setup();
    // Cancel before any pick leaves at once, the order unchanged.
    Tap(w, vkEscape);
    EXPECT_TRUE(w.Done);
    EXPECT_EQ(Party(), (std::vector<int>{1, 2, 3}));

    // Setup may be run again on a used window: it clears the Done flag that the cancel has set.
    w.Setup();
    EXPECT_FALSE(w.Done);
    Pick(w, 2);
    Pick(w, 0);
    // Picking a member twice is refused.
    Pick(w, 0);
    EXPECT_EQ(w.PickedCount, 2);
    // One cancel puts the second pick back in its old row.
    Tap(w, vkEscape);
    EXPECT_FALSE(w.Done);
    EXPECT_EQ(w.PickedCount, 1);
    // Source holds the unpicked ids by row, with 0 for a picked row. The picks of rows 2 and 0 had
    // left 0, 2, 0; the cancel puts id 1 back in row 0, and Cy remains the first pick.
    EXPECT_EQ(w.Source[0], 1);
    EXPECT_EQ(w.Source[1], 2);
    EXPECT_EQ(w.Source[2], 0);
    EXPECT_EQ(w.Picked[0], 3);
    Pick(w, 1);
    Pick(w, 0);
    ASSERT_TRUE(w.ConfirmWindow.Active);
    // Redo starts over with nothing picked and the order unchanged.
    w.ConfirmWindow.SetCursor(1);
    Tap(w, vkReturn);
    EXPECT_FALSE(w.Done);
    EXPECT_FALSE(w.ConfirmWindow.IsVisible());
    EXPECT_EQ(w.PickedCount, 0);
    EXPECT_EQ(Party(), (std::vector<int>{1, 2, 3}));
}

TEST_F(MenuWindowsTest, OrderScreenListsTheUnpickedAndThePickedNames) {
    TQyrSortWindow w;
    w.Setup();
    Pick(w, 1);
    // Left: Ann and Cy in their own rows, Bo's row empty; right: Bo first.
    EXPECT_EQ(w.Cursor, 1);
    EXPECT_TRUE(OrderScreenShows(w, {"Ann", "", "Cy"}, {"Bo"}, "order_one_picked"));
}

TEST_F(MenuWindowsTest, OrderScreenAfterRedoShowsNothingPicked) {
    TQyrSortWindow w;
    w.Setup();
    Pick(w, 2);
    Pick(w, 0);
    Pick(w, 1);
    ASSERT_TRUE(w.ConfirmWindow.Active);
    w.ConfirmWindow.SetCursor(1);
    Tap(w, vkReturn);
    ASSERT_EQ(w.PickedCount, 0);
    // Left: every member in its row again; right: empty.
    EXPECT_EQ(w.Cursor, 0);
    EXPECT_TRUE(OrderScreenShows(w, {"Ann", "Bo", "Cy"}, {}, "order_after_redo"));
}

TEST_F(MenuWindowsTest, TeleportWindowListsTheTargetsByMapName) {
    TQyrMapTree tree;
    const char* names[] = {"Town", "Cave", "Tower", "Lake", "Peak"};
    for (int id = 1; id <= 5; ++id)
        tree.FindOrAddItem(id)->Name = names[id - 1];
    // The global points to a local tree during this test and gets its old value back at the end,
    // before the local tree is destroyed. The checks in between are EXPECT, which carry on after a
    // failure; an ASSERT would return early and leave the global pointing to a dead object.
    TQyrMapTree* saved = MapTree;
    MapTree = &tree;
    GameTeleport->EscapePosition().MapID = 1;
    // Lake, id 4, is in the tree but is never set as a target, so the expected list shows that
    // rows come from the targets and the tree only supplies their names.
    GameTeleport->SetTarget(2, 1, 1, false, 0);
    GameTeleport->SetTarget(3, 1, 1, false, 0);
    GameTeleport->SetTarget(5, 1, 1, false, 0);
    TQyrTeleportWindow w;
    w.Setup();
    // The escape row is not listed.
    EXPECT_EQ(w.ItemCount, 3);
    EXPECT_TRUE(w.Active);
    TQyrWindow ref;
    // Two columns share the width of 320, so the second starts at 8 + 160 = 168. Rows fill from
    // left to right: the third target, Peak, goes to the first column of the next row at 24.
    ref.Columns = 2;
    ref.Setup(0, 160, 320, 80, false);
    ref.DrawText(8, 8, "Cave", 0, true);
    ref.DrawText(168, 8, "Tower", 0, true);
    ref.DrawText(8, 24, "Peak", 0, true);
    Board().Clear();
    ref.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    w.SetCursorVisible(false);
    Board().Clear();
    w.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "teleport_list"));
    // A target whose map is not in the tree raises the tree's error.
    GameTeleport->SetTarget(9, 1, 1, false, 0);
    TQyrTeleportWindow broken;
    EXPECT_ANY_THROW(broken.Setup());
    MapTree = saved;
}

TEST_F(MenuWindowsTest, MainStatusRowsShowEachMember) {
    TQyrgPlayerItem& ann = *GamePlayer->ItemByID(1);
    // The modifier is set to what is missing to 100: a maximum of 72 would need 28. This works
    // only if the modifier was 0 before, hence the ASSERT on the next line. An HP of 20 is then
    // exactly a fifth.
    ann.ParamModifiers[0] = 100 - ann.GetMaxHP();
    ASSERT_EQ(ann.GetMaxHP(), 100);
    ann.HP = 20;
    // Cy at the highest level shows dashes for the experience.
    TQyrgPlayerItem& cy = *GamePlayer->ItemByID(3);
    cy.Level = cy.GetMaxLevel();
    TQyrMenuStatusWindow1 w;
    w.Setup();
    EXPECT_EQ(w.ItemCount, 3);
    EXPECT_EQ(w.VisibleRows, 3);
    EXPECT_EQ(w.RowHeight, 58);
    EXPECT_EQ(w.CursorWidth, 160);
    EXPECT_EQ(w.CursorHeight, 48);
    TQyrWindow ref;
    ref.Setup(88, 0, 232, 240, false);
    for (int i = 0; i < 3; ++i) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(i);
        const int y = 58 * i + 8;
        ref.DrawText(64, y, m.GetName(), 0, true);
        ref.DrawText(152, y, m.GetTitle(), 0, true);
        ref.DrawText(64, y + 16, DbVocabulary->GetTerm(vtLevelShort), 1, true);
        ref.DrawText(76, y + 16, Text("%2d", m.GetLevel()), 0, true);
        ref.DrawText(106, y + 16, m.GetConditionName(), m.GetConditionColor(), true);
        ref.DrawText(158, y + 16, DbVocabulary->GetTerm(vtHPShort), 1, true);
        // Ann's HP, a fifth of her maximum, is in the low-HP colour.
        ref.DrawText(170, y + 16, Text("%4d", m.HP), i == 0 ? 4 : 0, true);
        // A character is 6 wide, so the four-digit figure at 170 ends at 170 + 24 = 194, where the
        // slash follows without a gap.
        ref.DrawText(194, y + 16, Text("/%4d", m.GetMaxHP()), 0, true);
        // Both forms are 15 characters long, seven on each side of the slash, so the dashes take
        // exactly the place of the figures.
        const std::string exp = i == 2
                                    ? "-------/-------"
                                    : Text("%7d/", m.GetExp()) + Text("%7d", m.GetNextLevelExp());
        ref.DrawText(64, y + 32, exp, 0, true);
        ref.DrawText(158, y + 32, DbVocabulary->GetTerm(vtSPShort), 1, true);
        ref.DrawText(170, y + 32, Text("%4d", m.SP), m.SPColor(), true);
        ref.DrawText(194, y + 32, Text("/%4d", m.GetMaxSP()), 0, true);
    }
    Board().Clear();
    ref.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    Board().Clear();
    w.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "menu_status_rows"));
}

// The equipment screen over Ann with a buckler worn, a sword (attack 5) and
// two two-handed axes (attack 15) in the inventory.
class EquipWindowTest : public MenuWindowsTest {
protected:
    static constexpr int Sword = 3, Axe = 8, Buckler = 9;
    // The base SetUp must come first, since it starts the game and builds the party that the items
    // and equipment are added to.
    void SetUp() override {
        MenuWindowsTest::SetUp();
        DbItem->ItemByID(Sword)->Attack = 5;
        TQyrItemItem& buckler = *DbItem->FindOrAddItem(Buckler);
        buckler.Name = "Buckler";
        buckler.Type = itShield;
        buckler.Defense = 4;
        GamePartyInfo->GainItem(Sword, 1);
        GamePartyInfo->GainItem(Axe, 2);
        // The buckler goes straight into slot 1 and is never gained for the inventory, so a count
        // of 1 later on can only come from taking it off.
        Ann().SetEquipmentRaw(1, Buckler);
        // Read while the weapon slot is still empty, so the expected attack is this value plus 5
        // with the sword or plus 15 with the axe.
        BaseAttack = Ann().GetAttack();
    }
    TQyrgPlayerItem& Ann() { return *GamePlayer->ItemByID(1); }
    // Lists the item ids of the five slots, 0 for an empty one. Slot 0 is the weapon and slot 1
    // the shield.
    std::vector<int> Worn() {
        std::vector<int> ids;
        for (int i = 0; i < 5; ++i)
            ids.push_back(Ann().GetEquipment(i));
        return ids;
    }
    int BaseAttack = 0;
};

TEST_F(EquipWindowTest, CandidatesAreTriedOnAndEveryWayOutPutsTheWornItemsBack) {
    TQyrEquipWindow w;
    w.Setup(1);
    EXPECT_EQ(w.HelpWindow.Text(), ""); // nothing in the weapon slot
    EXPECT_EQ(w.X, 0);
    EXPECT_EQ(w.Y, 128);
    EXPECT_EQ(w.ParamWindow.X, 0);
    EXPECT_EQ(w.ParamWindow.Y, 32);
    EXPECT_EQ(w.SlotWindow.X, 124);
    EXPECT_EQ(w.SlotWindow.ItemCount, 5);
    EXPECT_TRUE(w.SlotWindow.Active);
    // The two axes share one row, so the list has three rows and not four.
    EXPECT_EQ(w.ItemCount, 3); // sword, axe and the blank row
    Tap(w, vkReturn);
    EXPECT_TRUE(w.Active);
    EXPECT_FALSE(w.SlotWindow.Active);
    // The sword under the cursor is worn for the figures only.
    EXPECT_EQ(Ann().GetEquipment(0), Sword);
    EXPECT_EQ(Ann().GetAttack(), BaseAttack + 5);
    // Trying on takes nothing from the inventory: the sword is counted there although it is also
    // in the weapon slot.
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 1);
    // The help line follows the candidate (blanks shown as byte 1).
    EXPECT_EQ(w.HelpWindow.Text(), "A\x01plain\x01"
                                   "blade.");
    // The axe needs both hands: the buckler is off while it is tried on.
    Tap(w, vkRight);
    EXPECT_EQ(Worn(), (std::vector<int>{Axe, 0, 0, 0, 0}));
    // The before-figure belongs to the equipment really worn and does not follow the candidate.
    EXPECT_EQ(w.ParamWindow.AttackBefore, BaseAttack);
    // Cancel restores exactly.
    Tap(w, vkEscape);
    EXPECT_EQ(Worn(), (std::vector<int>{0, Buckler, 0, 0, 0}));
    EXPECT_TRUE(w.SlotWindow.Active);
    EXPECT_FALSE(w.CursorVisible);
    // Choosing the axe wears it through the inventory; the buckler comes back.
    Tap(w, vkReturn);
    Tap(w, vkRight);
    Tap(w, vkReturn);
    EXPECT_EQ(Worn(), (std::vector<int>{Axe, 0, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Axe), 1);
    EXPECT_EQ(GamePartyInfo->ItemCount(Buckler), 1);
    // With the choice made, the axe counts as worn, so the before-figure now includes its 15.
    EXPECT_EQ(w.ParamWindow.AttackBefore, BaseAttack + 15);
    // The blank last row takes the weapon off.
    Tap(w, vkReturn);
    // The blank row is addressed through ItemCount because the list can change with the inventory.
    // SetCursor moves without a key, so a frame is run for the new row before Return is pressed.
    w.SetCursor(w.ItemCount - 1);
    Frame(w);
    Tap(w, vkReturn);
    EXPECT_EQ(Ann().GetEquipment(0), 0);
    EXPECT_EQ(GamePartyInfo->ItemCount(Axe), 2);
    // Cancel on the slots hides the screen.
    Tap(w, vkEscape);
    EXPECT_FALSE(w.IsVisible());
    EXPECT_FALSE(w.SlotWindow.IsVisible());
    EXPECT_FALSE(w.HelpWindow.IsVisible());
}

TEST_F(EquipWindowTest, ACursedWeaponOrLockedEquipmentRefusesTheSlot) {
    // The curse is on the worn weapon and blocks its own slot only; the shield slot below still
    // opens, even though the axe is two-handed.
    DbItem->ItemByID(Axe)->Cursed = 1;
    Ann().SetEquipmentRaw(0, Axe);
    TQyrEquipWindow w;
    w.Setup(1);
    Tap(w, vkReturn);
    EXPECT_TRUE(w.SlotWindow.Active);
    EXPECT_FALSE(w.Active);
    // Another slot still changes.
    Tap(w, vkDown);
    EXPECT_EQ(w.Slot, 1);
    Tap(w, vkReturn);
    EXPECT_TRUE(w.Active);

    // The lock is on the member and not on an item, so it also refuses a slot without a cursed
    // item. The list is empty, without even the blank row.
    Ann().LockEquipment = 1;
    w.Setup(1);
    EXPECT_EQ(w.ItemCount, 0);
    Tap(w, vkDown);
    Tap(w, vkReturn);
    EXPECT_FALSE(w.Active);
}

TEST_F(EquipWindowTest, TheTriedOnFiguresAreColouredByTheirChange) {
    TQyrEquipWindow w;
    w.Setup(1);
    Tap(w, vkReturn);
    Tap(w, vkRight); // the axe: attack up, defence down (the buckler is off)
    // Read while the axe is tried on, so the defence lacks the buckler's 4 and the before-value is
    // defense + 4. Spirit and agility are touched by neither item and serve for both columns.
    const int attack = Ann().GetAttack(), defense = Ann().GetDefense();
    TQyrWindow ref;
    ref.Setup(0, 32, 124, 96, false);
    ref.DrawText(8, 8, "Ann", 0, true);
    const char* labels[] = {"Attack", "Defense", "Spirit", "Agility"};
    const int before[] = {BaseAttack, defense + 4, Ann().GetSpirit(), Ann().GetAgility()};
    const int now[] = {attack, defense, Ann().GetSpirit(), Ann().GetAgility()};
    // Colour 2 marks a rise, 3 a fall and 0 no change.
    const int colours[] = {2, 3, 0, 0};
    for (int k = 0; k < 4; ++k) {
        ref.DrawText(8, 24 + 16 * k, labels[k], 1, true);
        ref.DrawText(56, 24 + 16 * k, Text("%4d", before[k]), 0, true);
        ref.DrawText(80, 24 + 16 * k, "->", 1, true);
        ref.DrawText(92, 24 + 16 * k, Text("%4d", now[k]), colours[k], true);
    }
    Board().Clear();
    ref.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    Board().Clear();
    w.ParamWindow.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "equip_preview_figures"));
    // Back on the slots only the before-values stay.
    Tap(w, vkEscape);
    // A fresh reference is needed because the first one already has the new figures drawn on it.
    // The arrows stay, and only the last column is gone.
    TQyrWindow plain;
    plain.Setup(0, 32, 124, 96, false);
    plain.DrawText(8, 8, "Ann", 0, true);
    for (int k = 0; k < 4; ++k) {
        plain.DrawText(8, 24 + 16 * k, labels[k], 1, true);
        plain.DrawText(56, 24 + 16 * k, Text("%4d", before[k]), 0, true);
        plain.DrawText(80, 24 + 16 * k, "->", 1, true);
    }
    Board().Clear();
    plain.Draw();
    const uint32_t restored = test::BoardCrc(Board());
    Board().Clear();
    w.ParamWindow.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), restored, "equip_preview_erased"));
}

TEST_F(MenuWindowsTest, EquipAndStatusScreensChangeTheMemberWithWrapAround) {
    TQyrEquipWindow equip;
    // The party is 1, 2, 3, so member 3 is the last: Right wraps to 1 and Left goes back to 3. On
    // the status screen, two Lefts from 1 give 3 and then 2.
    equip.Setup(3);
    Tap(equip, vkRight);
    EXPECT_EQ(equip.Actor, 1);
    Tap(equip, vkLeft);
    EXPECT_EQ(equip.Actor, 3);
    TQyrStatusViewWindow status;
    status.Setup(3);
    Tap(status, vkRight);
    EXPECT_EQ(status.Actor, 1);
    Tap(status, vkLeft);
    Tap(status, vkLeft);
    EXPECT_EQ(status.Actor, 2);
    // A party of one: nothing changes.
    GamePartyInfo->RemoveMember(2);
    GamePartyInfo->RemoveMember(3);
    status.Setup(1);
    Tap(status, vkRight);
    EXPECT_EQ(status.Actor, 1);
}

TEST_F(MenuWindowsTest, StatusPanelsShowDashesAtTheHighestLevel) {
    TQyrgPlayerItem& cy = *GamePlayer->ItemByID(3);
    cy.Level = cy.GetMaxLevel();
    cy.Row = 1;
    TQyrStatusViewWindow w;
    w.Setup(3);
    EXPECT_EQ(w.Width, 124);
    EXPECT_EQ(w.Height, 208);
    // The panels on the right are stacked: the HP panel is 64 high, so the abilities start at 64,
    // and the equipment follows 80 lower at 144.
    EXPECT_EQ(w.AbilityWindow.Y, 64);
    EXPECT_EQ(w.EquipWindow.Y, 144);
    TQyrWindow ref;
    ref.Setup(124, 0, 196, 64, false);
    ref.DrawText(8, 8, "HP", 1, true);
    ref.DrawText(8, 24, "SP", 1, true);
    ref.DrawText(8, 40, "Exp", 1, true);
    ref.DrawText(74, 8, Text("%4d", cy.HP), cy.HPColor(), true);
    ref.DrawText(74, 24, Text("%4d", cy.SP), cy.SPColor(), true);
    ref.DrawText(98, 8, Text("/%7d", cy.GetMaxHP()), 0, true);
    ref.DrawText(98, 24, Text("/%7d", cy.GetMaxSP()), 0, true);
    // The 15 characters from 56 end at 56 + 90 = 146. The maxima above, 8 characters from 98, end
    // at the same place.
    ref.DrawText(56, 40, "-------/-------", 0, true);
    Board().Clear();
    ref.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    Board().Clear();
    w.HpWindow.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "status_hp_max_level"));
    w.Hide();
    EXPECT_FALSE(w.HpWindow.IsVisible());
    EXPECT_FALSE(w.AbilityWindow.IsVisible());
    EXPECT_FALSE(w.EquipWindow.IsVisible());
}

TEST_F(MenuWindowsTest, TargetRowsHaveOneCursorPerMemberBesideTheirCompanions) {
    TQyrMenuStatusWindow2 w;
    w.Setup();
    EXPECT_EQ(w.X, 136);
    EXPECT_EQ(w.Width, 184);
    EXPECT_EQ(w.ItemCount, 3);
    EXPECT_EQ(w.RowHeight, 58);
    EXPECT_EQ(w.CursorWidth, 112);
    // The name window fills the 136 pixels to the left of the rows, and 136 + 184 gives the full
    // width of 320. The count window sits below the name, at 32.
    EXPECT_EQ(w.NameWindow.Width, 136);
    EXPECT_EQ(w.CountWindow.Y, 32);
    // The window is made active before the keys are sent. Three Downs from row 0 then go through 1
    // and 2 and back to 0.
    w.SetActive(true);
    Tap(w, vkDown);
    Tap(w, vkDown);
    Tap(w, vkDown);
    EXPECT_EQ(w.Cursor, 0); // three rows wrap
    // Hiding the rows has to hide both companion windows too, since they are windows of their own.
    w.Hide();
    EXPECT_FALSE(w.NameWindow.IsVisible());
    EXPECT_FALSE(w.CountWindow.IsVisible());
}

} // namespace
} // namespace kivo

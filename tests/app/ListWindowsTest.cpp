/*
 * Checks the item, skill and gold windows by their pixels and by their cursor, scroll and help
 * state. The fixture fills the item and skill tables and pins the first player's SP, so the
 * expected name, cost and colour of a row follow from its ID alone. A test puts the party, scene
 * and database in order first and then calls the window's Setup, which reads them. For the
 * picture, ListLooks draws the same rows by hand on a plain window and compares the two boards.
 */
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoWindows.h"

#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Vocabulary.h"
#include "demo/DemoGame.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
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

std::string Format1(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The item and skill lists over the demo game with thirty items (odd IDs
// medicine, usable in the menu; even IDs weapons, not) and twenty-six
// skills (even IDs heal an ally; odd IDs strike an enemy, which the menu
// cannot use; costs ID mod 7, skill 3 ten percent of max SP).
class ListTest : public test::DemoWindowsTest {
protected:
    static constexpr int ItemTotal = 30;
    static constexpr int SkillTotal = 26;

    void SetUp() override {
        StartDemo(scMenu, [] {
            DbItem->SetItemCount(ItemTotal);
            for (int id = 1; id <= ItemTotal; ++id) {
                TQyrItemItem& item = *DbItem->ItemByID(id);
                item.Name = Format1("Item %02d", id);
                item.Description = Format1("About item %d", id);
                item.Type = id % 2 ? itMedicine : itWeapon;
            }
            DbSkill->SetItemCount(SkillTotal);
            for (int id = 1; id <= SkillTotal; ++id) {
                TQyrSkillItem& skill = *DbSkill->ItemByID(id);
                skill.Name = Format1("Skill %02d", id);
                skill.Description = Format1("About skill %d", id);
                skill.Scope = id % 2 ? 0 : 2;
                skill.AffectsHP = 1;
                // The costs run from 0 to 6, so against the 5 SP given below only skills 6, 13 and
                // 20 are too dear.
                skill.SPCost = id % 7;
            }
            DbSkill->ItemByID(3)->SPCostPercent = 1;
            DbSkill->ItemByID(3)->SPPercent = 10;
        });
        Actor = GamePlayer->ItemByID(1);
        // The modifier is cleared first so that GetMaxSP gives the bare value and the difference
        // lands on exactly 55. With an old modifier still in place, that value would be counted in
        // GetMaxSP and then overwritten.
        Actor->ParamModifiers[1] = 0;
        Actor->ParamModifiers[1] = 55 - Actor->GetMaxSP();
        ASSERT_EQ(Actor->GetMaxSP(), 55);
        Actor->SP = 5;
        for (int id = 1; id <= SkillTotal; ++id)
            Actor->LearnSkill(id);
    }
    // A tap, and frames until the list has scrolled.
    void Tap(TQyrWindow& w, int key) {
        DemoWindowsTest::Tap(w, key);
        // While rows are still sliding the picture matches neither the old nor the new place, so
        // checks after a tap wait for the offset to reach zero.
        while (w.ScrollOffset != 0)
            Frame(w);
    }
    // The two kinds of cost round differently. The percentage rounds down at both steps: 55 * 10 /
    // 100 is 5, halved 2. A fixed cost is halved upwards: 5 becomes 3 and 1 stays 1.
    static int SkillCost(int id, bool half) {
        if (id == 3) return half ? 55 * 10 / 100 / 2 : 55 * 10 / 100;
        return half ? (id % 7 + 1) / 2 : id % 7;
    }
    // The window's pixels, without its cursor, against a plain window of
    // the same place with the entries of the visible rows drawn by hand.
    ::testing::AssertionResult
    ListLooks(TQyrWindow& w, int x, int y, int width, int height, int first, int count,
              const std::function<void(TQyrWindow&, int, int, int)>& entry,
              const std::string& name) {
        TQyrWindow ref;
        ref.Columns = 2;
        ref.Setup(x, y, width, height, false);
        // Here i counts entries, not rows, and first must be even or the columns would swap. With
        // first 6, entry 9 lands in the right column at x 168 and in the second visible row at y
        // 24.
        for (int i = first; i < count && i < first + 2 * ref.VisibleRows; ++i)
            entry(ref, (i % 2) * 160 + 8, ((i - first) / 2) * 16 + 8, i);
        // The scroll arrows as the list's own.
        ref.ItemCount = w.ItemCount;
        ref.TopRow = w.TopRow;
        ref.FrameCounter = w.FrameCounter;
        Board().Clear();
        ref.Draw();
        const uint32_t expected = test::BoardCrc(Board());
        // The cursor is hidden only for this drawing. Its place and the active state are put back
        // afterwards, so that a test can go on tapping keys on the same window.
        const int32_t cursor = w.Cursor;
        w.SetCursorVisible(false);
        Board().Clear();
        // The qualified call runs the base class's Draw even if the list class overrides it, so
        // the board holds the one window that the reference copies.
        w.TQyrWindow::Draw();
        w.SetActive(true);
        w.Cursor = cursor;
        return test::BoardMatches(Board(), expected, name);
    }

    // Points into the global player table and is not owned here.
    TQyrgPlayerItem* Actor = nullptr;
};

TEST_F(ListTest, ItemListShowsTheInventoryWithUnusableItemsGreyedAndScrolls) {
    for (int id = 1; id <= ItemTotal; ++id)
        GamePartyInfo->GainItem(id, id % 12 + 1);
    // The row drawing below takes entry i to be item i + 1, so the order of the inventory is
    // settled before any picture is compared.
    for (int i = 0; i < ItemTotal; ++i)
        ASSERT_EQ(GamePartyInfo->ItemIDAt(i), i + 1);
    TQyrItemWindow w;
    w.Setup(0);
    EXPECT_EQ(w.ItemCount, ItemTotal);
    EXPECT_EQ(w.VisibleRows, 12);
    const auto entry = [](TQyrWindow& ref, int x, int y, int i) {
        const int id = i + 1;
        const int colour = id % 2 ? 0 : 3;
        ref.DrawText(x, y, Format1("Item %02d", id), colour, true);
        ref.DrawText(x + 120, y, Format1(": %2d", id % 12 + 1), colour, true);
    };
    EXPECT_TRUE(ListLooks(w, 0, 32, 320, 208, 0, ItemTotal, entry, "items_top"));
    // The help text carries byte 1 where the description has a space. The literal is split before
    // the digits because a hex escape takes every hex digit that follows, and "\x011" would be one
    // character.
    EXPECT_EQ(w.HelpWindow.Text(), "About\x01item\x01"
                                   "1");
    // Down the left column past the last visible row: one row scrolls in.
    for (int i = 0; i < 12; ++i)
        Tap(w, vkDown);
    // Each step down adds a whole row of two entries: 12 * 2 is 24. That is row 12, one past the
    // visible rows 0 to 11, so the top row becomes 1 and the picture starts at entry 2.
    EXPECT_EQ(w.Cursor, 24);
    EXPECT_EQ(w.TopRow, 1);
    EXPECT_TRUE(ListLooks(w, 0, 32, 320, 208, 2, ItemTotal, entry, "items_scrolled"));
    Tap(w, vkRight);
    EXPECT_EQ(w.SelectedItem(), 26);
    EXPECT_EQ(w.HelpWindow.Text(), "About\x01item\x01"
                                   "26");
    w.SetCursor(29);
    // Entry 29 is in row 14, and 14 - 12 + 1 gives top row 3, hence the first drawn entry 6.
    EXPECT_EQ(w.TopRow, 3);
    EXPECT_TRUE(ListLooks(w, 0, 32, 320, 208, 6, ItemTotal, entry, "items_bottom"));
    EXPECT_TRUE(w.CursorOnItem(30));
    EXPECT_FALSE(w.CursorOnItem(0));
    w.Hide();
    EXPECT_FALSE(w.HelpWindow.IsVisible());
}

TEST_F(ListTest, AnEmptyInventoryGivesAnEmptyListAndHelpLine) {
    TQyrItemWindow w;
    w.Setup(0);
    EXPECT_EQ(w.ItemCount, 0);
    // ID 0 stands for no item.
    EXPECT_EQ(w.SelectedItem(), 0);
    EXPECT_FALSE(w.CursorOnItem(1));
    EXPECT_EQ(w.HelpWindow.Text(), "");
    Tap(w, vkDown);
    EXPECT_EQ(w.HelpWindow.Text(), "");
}

TEST_F(ListTest, BattleListsStandWhereTheBattleLayoutPutsThem) {
    GameSystem->Scene = scBattle;
    GamePartyInfo->GainItem(1, 3);
    // The battle window is measured against the actor's own list, which therefore has to be built
    // before Setup.
    Actor->BuildItemList();
    struct Case {
        int Layout;
        int Small;
        int Y;
        int Height;
    };
    // The small windows are 12 lower in height and start 12 further down, so the bottom edge stays
    // put: 240 in the first pair, 144 for layout 2.
    for (const Case& c :
         {Case{0, 0, 160, 80}, Case{2, 0, 64, 80}, Case{1, 1, 172, 68}, Case{2, 1, 76, 68}}) {
        DbBattle->BattleLayout = c.Layout;
        DbBattle->WindowSize = c.Small;
        TQyrItemWindow items;
        items.Setup(1);
        EXPECT_EQ(items.Y, c.Y) << c.Layout << c.Small;
        EXPECT_EQ(items.Height, c.Height);
        EXPECT_EQ(items.ItemCount, Actor->ItemListSize());
        TQyrSkillWindow skills;
        skills.Setup(1, 0);
        EXPECT_EQ(skills.Y, c.Y);
        EXPECT_EQ(skills.Height, c.Height);
        EXPECT_EQ(skills.SPWindow.IsVisible(), c.Layout == 0);
    }
    // Without this the equal counts above could both be zero and prove nothing.
    EXPECT_GT(Actor->ItemListSize(), 0);
}

TEST_F(ListTest, SkillListShowsCostsGreysWhatCannotBeUsedAndScrolls) {
    TQyrSkillWindow w;
    w.Setup(1, 0);
    EXPECT_EQ(w.ItemCount, SkillTotal);
    EXPECT_EQ(w.Y, 64);
    EXPECT_EQ(w.VisibleRows, 10);
    const auto entry = [](TQyrWindow& ref, int x, int y, int i) {
        const int id = i + 1;
        const int cost = SkillCost(id, false);
        // A cost equal to the 5 SP left can still be paid: skill 12 costs 5 and stays bright,
        // skill 20 costs 6 and is greyed.
        const int colour = id % 2 == 0 && cost <= 5 ? 0 : 3;
        ref.DrawText(x, y, Format1("Skill %02d", id), colour, true);
        ref.DrawText(x + 120, y, Format1("-%3d", cost), colour, true);
    };
    EXPECT_TRUE(ListLooks(w, 0, 64, 320, 176, 0, SkillTotal, entry, "skills_top"));
    EXPECT_EQ(w.HelpWindow.Text(), "About\x01skill\x01"
                                   "1");
    // Entry 25 is in row 12, and with ten visible rows the top row becomes 3.
    w.SetCursor(25);
    Frame(w);
    EXPECT_EQ(w.TopRow, 3);
    EXPECT_EQ(w.HelpWindow.Text(), "About\x01skill\x01"
                                   "26");
    EXPECT_TRUE(ListLooks(w, 0, 64, 320, 176, 6, SkillTotal, entry, "skills_bottom"));

    // The status line of the actor.
    TQyrWindow ref;
    ref.Setup(0, 32, 320, 32, false);
    const int maxHP = Actor->GetMaxHP();
    ref.DrawText(8, 8, "Ari", 0, true);
    ref.DrawText(88, 8, "L", 1, true);
    ref.DrawText(100, 8, Format1("%2d", Actor->Level), 0, true);
    ref.DrawText(132, 8, "Normal", 0, true);
    ref.DrawText(186, 8, "HP", 1, true);
    ref.DrawText(258, 8, "SP", 1, true);
    ref.DrawText(198, 8, Format1("%4d", Actor->HP), Actor->HP <= maxHP / 4 ? 4 : 0, true);
    ref.DrawText(222, 8, Format1("/%4d", maxHP), 0, true);
    // Colour 4 marks a quarter of the maximum or less: 5 is below 55 / 4, which is 13.
    ref.DrawText(270, 8, "  5", 4, true);
    ref.DrawText(288, 8, "/ 55", 0, true);
    Board().Clear();
    ref.Draw();
    const uint32_t expected = test::BoardCrc(Board());
    Board().Clear();
    w.StatusWindow.Draw();
    EXPECT_TRUE(test::BoardMatches(Board(), expected, "skills_status"));
}

TEST_F(ListTest, HalfCostArmourHalvesTheShownCosts) {
    DbItem->ItemByID(4)->Type = itArmor;
    DbItem->ItemByID(4)->HalvesSPCost = 1;
    // Slot 2 takes item 4 directly; the inventory is not involved.
    Actor->SetEquipmentRaw(2, 4);
    ASSERT_TRUE(Actor->HalvesSPCost());
    TQyrSkillWindow w;
    w.Setup(1, 0);
    const auto entry = [](TQyrWindow& ref, int x, int y, int i) {
        const int id = i + 1;
        const int cost = SkillCost(id, true);
        // Halving brings the dearest cost from 6 to 3, so 5 SP pay for all of them and only the
        // odd skills stay grey.
        const int colour = id % 2 == 0 && cost <= 5 ? 0 : 3;
        ref.DrawText(x, y, Format1("Skill %02d", id), colour, true);
        ref.DrawText(x + 120, y, Format1("-%3d", cost), colour, true);
    };
    EXPECT_TRUE(ListLooks(w, 0, 64, 320, 176, 0, SkillTotal, entry, "skills_half_cost"));
    EXPECT_EQ(SkillCost(5, true), 3);
    EXPECT_EQ(SkillCost(3, true), 2);
}

TEST_F(ListTest, ASkillSubsetCommandListsOnlyItsSubset) {
    GameSystem->Scene = scBattle;
    // Commands 1..4: attack, subset, skills, subset.
    DbBattle->Commands.SetItemCount(4);
    const int types[] = {0, 2, 1, 2};
    for (int i = 0; i < 4; ++i)
        DbBattle->Commands.GetItem(i)->CommandType = types[i];
    // The IDs fall into three groups: multiples of 3 get kind 4, those with remainder 1 get kind
    // 5, the rest kind 0. Command 2, the first subset command, lists kind 4, and command 4, the
    // second one, lists kind 5.
    for (int id = 1; id <= SkillTotal; ++id)
        DbSkill->ItemByID(id)->Kind = static_cast<uint8_t>(id % 3 == 0 ? 4 : id % 3 == 1 ? 5 : 0);
    TQyrSkillWindow w;
    w.Setup(1, 4);
    EXPECT_TRUE(w.SubsetOnly);
    std::vector<int> listed;
    for (int i = 0; i < w.ItemCount; ++i)
        listed.push_back(w.SkillAt(i));
    EXPECT_EQ(listed, (std::vector<int>{1, 4, 7, 10, 13, 16, 19, 22, 25}));
    // One past the last of the nine entries gives 0.
    EXPECT_EQ(w.SkillAt(9), 0);
    w.SelectSkill(16);
    EXPECT_EQ(w.Cursor, 5);
    EXPECT_EQ(w.SelectedSkill(), 16);
    // Skill 3 is not in this subset, so the cursor stays where it was.
    w.SelectSkill(3);
    EXPECT_EQ(w.Cursor, 5);
    w.Setup(1, 2);
    EXPECT_EQ(w.ItemCount, 8);
    EXPECT_EQ(w.SkillAt(0), 3);
    w.Setup(1, 3);
    EXPECT_FALSE(w.SubsetOnly);
    EXPECT_EQ(w.ItemCount, SkillTotal);
    w.SelectSkill(16);
    EXPECT_EQ(w.Cursor, 15);
}

TEST_F(ListTest, GoldWindowShowsTheGoldOnceOpen) {
    GamePartyInfo->GainGold(4321);
    TQyrGoldWindow w;
    w.Open(0, 0, 160, 32, true);
    TQyrWindow ref;
    ref.Setup(0, 0, 160, 32, false);
    // Six characters of 6 pixels from x 110 end at 146, where the G begins.
    ref.DrawText(160 - 6 - 44, 8, "  4321", 0, true);
    ref.DrawText(160 - 6 - 8, 8, "G", 1, true);
    // Two stages are kept for comparison: the finished picture with its text, and the bare frame.
    std::vector<uint8_t> opened(ref.Image.Pixels(), ref.Image.Pixels() + 160 * 32);
    std::vector<uint8_t> frame(ref.FrameImage.Pixels(), ref.FrameImage.Pixels() + 160 * 32);
    const auto pixels = [&w] {
        return std::vector<uint8_t>(w.Image.Pixels(), w.Image.Pixels() + 160 * 32);
    };
    // The first six updates show only the frame; the contents appear with the seventh.
    for (int i = 0; i < 6; ++i) {
        w.Update();
        EXPECT_EQ(pixels(), frame) << i;
    }
    w.Update();
    EXPECT_EQ(pixels(), opened);
    w.Close();
    w.Update();
    // One update after Close the full picture is still there.
    EXPECT_EQ(pixels(), opened);
}

} // namespace
} // namespace kivo

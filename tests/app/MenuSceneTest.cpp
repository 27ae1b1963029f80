/*
 * Plays the demo game with scripted keys and checks what the field menu does to the party, the map
 * and the screen. TMenuRun opens the menu and spaces the key presses; a test queues keys and
 * callbacks, and nothing happens until Game.Run plays the frames. The callbacks store what they
 * see in locals of the test, which are checked after the run, so those locals must outlive it.
 * Whole screens are compared with hand-drawn plain windows through ScreenMatches, and the Add
 * functions extend the database for the tests that need further items or skills.
 */
#include "app/QS_Menu.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/GR_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// In test play the title's window is open from frame 62: New Game there,
// the map is lit well before the cancel key opens the menu.
constexpr int64_t TitleOpen = 62;
constexpr int64_t MenuKey = 200;
// The field fades out, the menu fades in: keys count from here, one every
// KeyGap frames (a screen change takes two fades of 5 frames).
constexpr int64_t MenuReady = MenuKey + 30;
// A gap of 20 is twice the length of a screen change, so each key meets a settled screen. Slower
// moves, such as saving or returning from the map, need Next pushed further by hand.
constexpr int64_t KeyGap = 20;

// The demo's items and skills added for the menu.
constexpr int32_t Potion = 7;
constexpr int32_t GreatAxe = 8;
constexpr int32_t ShortSword = 3;
constexpr int32_t Heal = 1;
constexpr int32_t Warp = 2;

// Cuts the result to 31 characters; the formats used here pad to eight at most.
std::string Text(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A new game in test play with the menu opened by the cancel key on the
// map; Keys presses its keys one every KeyGap frames from MenuReady.
struct TMenuRun : TSceneScenario {
    // edit is handed on to the scenario and is where tests change the database. atStart runs at
    // frame 180, when the new game exists but the menu has not yet opened, and is where tests
    // change the party.
    explicit TMenuRun(const std::function<void()>& edit = {},
                      const std::function<void()>& atStart = {})
        : TSceneScenario(edit) {
        Game.Arguments = {"TestPlay", "", "Window"};
        Press(TitleOpen, vkReturn);
        // Calling an empty std::function throws, so the callback is queued only when one was
        // given.
        if (atStart) Game.At(MenuKey - 20, atStart);
        Press(MenuKey, vkEscape);
        Next = MenuReady;
    }
    // Presses the keys in turn; returns the frame after the last one has
    // had its effect.
    int64_t Keys(const std::vector<int>& keys) {
        // Only queues the keys. Four keys from frame 230 are pressed at 230, 250, 270 and 290, and
        // the result is 310. That is also the frame of the next call's first key, so a callback
        // queued there must see, and may change, the state before that key takes effect.
        for (int key : keys) {
            Press(Next, key);
            Next += KeyGap;
        }
        return Next;
    }
    // The frame of the next key. Tests move it forward when the game needs more than KeyGap
    // frames.
    int64_t Next = 0;
};

std::vector<uint16_t> PixelsOf(const TNimbraBoard& board) {
    // Copies the 16-bit pixels in one block, which takes the rows to lie directly after one
    // another. The copy is needed because callers draw on the same board again.
    std::vector<uint16_t> pixels(320 * 240);
    std::memcpy(pixels.data(), board.GetBits(), pixels.size() * sizeof(uint16_t));
    return pixels;
}

// The menu's own drawing now, then the expected screen drawn by build on a
// board filled with the background colour; the board matches or PNGs of
// both are written.
bool ScreenMatches(const std::function<void()>& build, const std::string& name) {
    TNimbraBoard& board = ScreenBoard();
    MenuScene->Draw();
    // The live picture must be copied out before the board is filled, since the expected picture
    // is drawn on the same board. Afterwards that board holds the expected picture, not the
    // menu's.
    const std::vector<uint16_t> actual = PixelsOf(board);
    board.FillRect(Rect(0, 0, 320, 240), GameSystem->Graphic->BackgroundColor());
    build();
    const uint32_t expected = test::BoardCrc(board);
    // The saved picture goes onto a board of its own for the comparison, which leaves the expected
    // one on the screen board for the PNG below.
    TNimbraBoard shown(320, 240);
    std::memcpy(shown.GetBits(), actual.data(), actual.size() * sizeof(uint16_t));
    const bool same = test::BoardMatches(shown, expected, name + "_actual");
    if (!same) test::WriteBoardPng(board, test::TestOutputDir() + "/" + name + "_expected.png");
    return same;
}

// A plain window laid out and drawn as a live one stands: the cursor in
// the same blink phase, the same frame count for the arrows.
void MatchCursor(TQyrWindow& copy, const TQyrWindow& live) {
    copy.ItemCount = live.ItemCount;
    copy.Cursor = live.Cursor;
    copy.CursorVisible = live.CursorVisible;
    copy.Active = live.Active;
    copy.FrameCounter = live.FrameCounter;
    // Goes back one count and rounds down to a multiple of ten, giving the count at which the
    // current blink phase began: 1 to 10 give 0, 11 to 20 give 10. Zero is kept apart so that it
    // does not turn negative first.
    copy.BlinkCounter = live.BlinkCounter > 0 ? ((live.BlinkCounter - 1) / 10) * 10 : 0;
    if (copy.CursorVisible) copy.DrawCursorCell(copy.Cursor, true);
}

TEST(MenuScene, TheCancelKeyOnTheMapOpensTheMainScreen) {
    TMenuRun s;
    s.Probe(MenuReady + 10);
    // Starts out false, so the check after the run also fails when the callback never ran or left
    // early.
    bool drawn = false;
    s.Game.At(MenuReady, [&] {
        // ASSERT leaves only this callback, not the test; the frames go on and the checks after
        // Run are still made.
        ASSERT_EQ(GameSystem->Scene, scMenu);
        EXPECT_EQ(MenuScene->SubState, msMain);
        drawn = ScreenMatches(
            [] {
                // Commands 1..8 and the end-game line: nine rows, 160 high.
                TQyrWindow commands;
                commands.Setup(0, 0, 88, 9 * 16 + 16, false);
                const char* texts[] = {"Items", "Skills", "Equip",    "Save",    "Status",
                                       "Row",   "Order",  "Wait Off", "End Game"};
                for (int i = 0; i < 9; ++i)
                    commands.DrawText(8, 8 + 16 * i, texts[i], 0, true);
                MatchCursor(commands, MenuScene->CommandWindow);
                TQyrGoldWindow gold;
                gold.Open(0, 208, 88, 32, false);
                TQyrWindow rows;
                rows.Setup(88, 0, 232, 240, false);
                for (int i = 0; i < 2; ++i) {
                    TQyrgPlayerItem& m = *GamePartyInfo->Member(i);
                    // Each member takes 58 pixels, so the two blocks begin at y 8 and y 66.
                    const int y = 58 * i + 8;
                    rows.DrawText(64, y, m.GetName(), 0, true);
                    rows.DrawText(152, y, m.GetTitle(), 0, true);
                    rows.DrawText(64, y + 16, "L", 1, true);
                    rows.DrawText(76, y + 16, Text("%2d", m.GetLevel()), 0, true);
                    rows.DrawText(106, y + 16, "Normal", 0, true);
                    rows.DrawText(158, y + 16, "HP", 1, true);
                    // The maximum stands in for the current HP, since nothing has hurt the party
                    // in a new game. The same goes for SP below.
                    rows.DrawText(170, y + 16, Text("%4d", m.GetMaxHP()), 0, true);
                    rows.DrawText(194, y + 16, Text("/%4d", m.GetMaxHP()), 0, true);
                    rows.DrawText(64, y + 32,
                                  Text("%7d/", m.GetExp()) + Text("%7d", m.GetNextLevelExp()), 0,
                                  true);
                    rows.DrawText(158, y + 32, "SP", 1, true);
                    rows.DrawText(170, y + 32, Text("%4d", m.GetMaxSP()), 0, true);
                    rows.DrawText(194, y + 32, Text("/%4d", m.GetMaxSP()), 0, true);
                }
                commands.Draw();
                gold.Draw();
                rows.Draw();
                // The faces are drawn after the windows, which would otherwise cover them.
                for (int i = 0; i < 2; ++i)
                    GamePartyInfo->DrawFace(i, 88 + 4, 58 * i + 8);
            },
            "menu_main");
    });
    s.Game.Run(MenuReady + 10);
    EXPECT_TRUE(drawn);
    // The menu fades in over 5 frames after the field faded out.
    const int64_t lit = s.FirstFrame(
        [](const auto& f) { return f.Scene == scMenu && f.Brightness == 100; }, MenuKey);
    // A result of zero or less would slip through the upper bound below, so it is ruled out first.
    ASSERT_GT(lit, 0);
    EXPECT_LE(lit, MenuReady);
}

// The target rows of the item and skill screens, by hand: the two
// companions with their texts, the rows and the faces.
void DrawTargetRows(const std::string& name, const std::string& label, int countX,
                    const std::string& count) {
    // The cursor's height and top margin depend on the chosen item or skill: one member, the user,
    // or the whole party. They are taken from the live window, so this picture does not prove
    // them; other tests check them by number.
    const TQyrMenuStatusWindow2& live = MenuScene->TargetWindow;
    TQyrWindow nameWindow, countWindow, rows;
    nameWindow.Setup(0, 0, 136, 32, false);
    nameWindow.DrawText(8, 8, name, 0, true);
    countWindow.Setup(0, 32, 136, 32, false);
    countWindow.DrawText(8, 8, label, 1, true);
    countWindow.DrawText(countX, 8, count, 0, true);
    rows.Setup(136, 0, 184, 240, false);
    rows.LeftMargin = 64;
    rows.CursorWidth = 112;
    rows.CursorHeight = live.CursorHeight;
    rows.TopMargin = live.TopMargin;
    rows.RowHeight = 58;
    rows.VisibleRows = 2;
    for (int i = 0; i < 2; ++i) {
        TQyrgPlayerItem& m = *GamePartyInfo->Member(i);
        const int y = 58 * i + 8;
        rows.DrawText(64, y, m.GetName(), 0, true);
        rows.DrawText(64, y + 16, "L", 1, true);
        rows.DrawText(76, y + 16, Text("%2d", m.GetLevel()), 0, true);
        rows.DrawText(110, y + 16, "HP", 1, true);
        // Four digits from x 122 and the three SP digits from x 128 both end at 146, where the
        // slash of the maximum begins.
        rows.DrawText(122, y + 16, Text("%4d", m.HP), m.HPColor(), true);
        rows.DrawText(146, y + 16, Text("/%4d", m.GetMaxHP()), 0, true);
        rows.DrawText(64, y + 32, "Normal", 0, true);
        rows.DrawText(110, y + 32, "SP", 1, true);
        rows.DrawText(128, y + 32, Text("%3d", m.SP), m.SPColor(), true);
        rows.DrawText(146, y + 32, Text("/%4d", m.GetMaxSP()), 0, true);
    }
    // The cursor goes in once all the texts stand, with the geometry set above.
    MatchCursor(rows, live);
    nameWindow.Draw();
    countWindow.Draw();
    rows.Draw();
    for (int i = 0; i < 2; ++i)
        GamePartyInfo->DrawFace(i, 136 + 8, 58 * i + 8);
}

TEST(MenuScene, APotionHealsTheHurtMemberAndIsUsedUp) {
    TMenuRun s({}, [] {
        GamePartyInfo->GainItem(Potion, 3);
        // With 10 HP the potion has room for its full effect of 50, hence the 60 expected below.
        GamePartyInfo->Member(1)->HP = 10;
    });
    // Items, the potion, Bren: used. Ari at full HP: the buzzer, nothing used.
    const int64_t used = s.Keys({vkReturn, vkReturn, vkDown, vkReturn});
    int hp = -1, count = -1, state = -1;
    bool drawn = false;
    s.Game.At(used, [&] {
        hp = GamePartyInfo->Member(1)->HP;
        count = GamePartyInfo->ItemCount(Potion);
        state = MenuScene->SubState;
        // The count is already one lower while the target screen stays open. Its two characters
        // from x 116 end at 128, eight pixels from the window's right edge.
        drawn = ScreenMatches([] { DrawTargetRows("Potion", "Owned", 116, " 2"); }, "menu_item_target");
    });
    const int64_t refused = s.Keys({vkUp, vkReturn});
    // The two start values differ on purpose of the comparison below: had the callback not run, -1
    // and -2 would not pass as equal.
    int ariHP = -1, ariMax = -2, countAfter = -1;
    s.Game.At(refused, [&] {
        ariHP = GamePartyInfo->Member(0)->HP;
        ariMax = GamePartyInfo->Member(0)->GetMaxHP();
        countAfter = GamePartyInfo->ItemCount(Potion);
    });
    // Back to the list (the cursor where it was), then to the main screen.
    const int64_t back = s.Keys({vkEscape});
    int listState = -1, listCursor = -1;
    s.Game.At(back, [&] {
        listState = MenuScene->SubState;
        // The list keeps its cursor while the target screen is open.
        listCursor = MenuScene->ItemWindow.Cursor;
    });
    const int64_t main = s.Keys({vkEscape});
    int mainState = -1;
    s.Game.At(main, [&] { mainState = MenuScene->SubState; });
    s.Game.Run(main + 5);
    EXPECT_EQ(state, msItemTarget);
    EXPECT_EQ(hp, 60);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(ariHP, ariMax);
    EXPECT_EQ(countAfter, 2);
    EXPECT_EQ(listState, msItemList);
    EXPECT_EQ(listCursor, 0);
    EXPECT_EQ(mainState, msMain);
    // The item-use sound and the buzzer.
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
}

TEST(MenuScene, AHealingSkillCostsItsSpAndHealsTheChosenAlly) {
    TMenuRun s({}, [] { GamePartyInfo->Member(1)->HP = 10; });
    // Skills, Ari, Heal, Bren.
    const int64_t used = s.Keys({vkDown, vkReturn, vkReturn, vkReturn, vkDown, vkReturn});
    int hp = -1, sp = -1, maxSP = -1, state = -1;
    bool drawn = false;
    s.Game.At(used, [&] {
        hp = GamePartyInfo->Member(1)->HP;
        sp = GamePartyInfo->Member(0)->SP;
        maxSP = GamePartyInfo->Member(0)->GetMaxSP();
        state = MenuScene->SubState;
        // The fixed cost is three characters wide and starts at x 110, so it ends at 128 like the
        // item count.
        drawn = ScreenMatches([] { DrawTargetRows("Heal", "SP used", 110, "  4"); },
                              "menu_skill_target");
    });
    const int64_t back = s.Keys({vkEscape});
    int listState = -1, skill = -1;
    s.Game.At(back, [&] {
        listState = MenuScene->SubState;
        // Cancelling returns to the list with the skill just used still under the cursor.
        skill = MenuScene->SkillWindow.SelectedSkill();
    });
    s.Game.Run(back + 5);
    EXPECT_EQ(state, msSkillTarget);
    EXPECT_EQ(hp, 40);
    // A new game starts with full SP, so the maximum less the cost of 4 is what remains.
    EXPECT_EQ(sp, maxSP - 4);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(listState, msSkillList);
    EXPECT_EQ(skill, Heal);
}

TEST(MenuScene, TheTeleportSkillMovesThePartyAndTheMapFadesInSlowly) {
    // Registers map 2 at 5, 6 as a destination. It is the single entry of the list that the skill
    // opens.
    TMenuRun s({}, [] { GameTeleport->SetTarget(2, 5, 6, false, 0); });
    // Skills, Ari, Warp (the second column), the one target.
    const int64_t list = s.Keys({vkDown, vkReturn, vkReturn, vkRight, vkReturn});
    int state = -1;
    bool drawn = false;
    s.Game.At(list, [&] {
        state = MenuScene->SubState;
        drawn = ScreenMatches(
            [] {
                TQyrWindow w;
                w.Columns = 2;
                w.Setup(0, 160, 320, 80, false);
                w.DrawText(8, 8, "Meadow", 0, true);
                MatchCursor(w, MenuScene->TeleportWindow);
                w.Draw();
            },
            "menu_teleport");
    });
    const int64_t chosen = s.Keys({vkReturn});
    // The key is pressed at chosen - 20. With 25 frames to black and 50 back to light the map
    // stands near chosen + 55, well before the reading at chosen + 110.
    s.Probe(chosen + 120);
    int map = -1, x = -1, y = -1, sp = -1, maxSP = -1;
    s.Game.At(chosen + 110, [&] {
        map = GameParty->MapID;
        x = GameParty->X;
        y = GameParty->Y;
        sp = GamePartyInfo->Member(0)->SP;
        maxSP = GamePartyInfo->Member(0)->GetMaxSP();
    });
    s.Game.Run(chosen + 120);
    EXPECT_EQ(state, msTeleport);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(map, 2);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(sp, maxSP - 6);
    // 25 frames of fading out in the menu, then 50 of the map fading in.
    const int64_t dark = s.FirstFrame([](const auto& f) { return f.Brightness == 0; }, chosen - 20);
    const int64_t lit =
        s.FirstFrame([](const auto& f) { return f.Scene == scField && f.Brightness == 100; }, dark);
    ASSERT_GT(dark, 0);
    // chosen lies KeyGap frames after the key, so subtracting it measures the fade from the press
    // itself. Both ranges allow a few frames around the nominal 25 and 50.
    EXPECT_GE(dark - (chosen - KeyGap), 24);
    EXPECT_LE(dark - (chosen - KeyGap), 28);
    EXPECT_GE(lit - dark, 49);
    EXPECT_LE(lit - dark, 52);
}

TEST(MenuScene, TryingOnATwoHandedAxeShowsTheFiguresAndEquipsIt) {
    TMenuRun s({}, [] {
        // The candidates stand in ID order, sword 3 before axe 8, which is why one step right
        // reaches the axe.
        GamePartyInfo->GainItem(ShortSword, 1);
        GamePartyInfo->GainItem(GreatAxe, 1);
    });
    // Equip, Ari, the weapon slot, the axe (second candidate).
    const int64_t preview = s.Keys({vkDown, vkDown, vkReturn, vkReturn, vkReturn, vkRight});
    bool drawn = false;
    int attackBefore = -1, attackNow = -1;
    s.Game.At(preview, [&] {
        TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
        // The window keeps the attack from before the trial, while the actor already answers with
        // the axe's figures although nothing has been confirmed.
        attackBefore = MenuScene->EquipWindow.ParamWindow.AttackBefore;
        attackNow = ari.GetAttack();
        drawn = ScreenMatches(
            [&] {
                // The tried-on axe: attack up 15 (colour 2), agility down 3
                // (colour 3), defence and spirit unchanged.
                const int before[] = {ari.GetAttack() - 15, ari.GetDefense(), ari.GetSpirit(),
                                      ari.GetAgility() + 3};
                const int now[] = {ari.GetAttack(), ari.GetDefense(), ari.GetSpirit(),
                                   ari.GetAgility()};
                const int colours[] = {2, 0, 0, 3};
                TQyrWindow list, params, slots;
                TQyrHelpWindow help;
                list.Columns = 2;
                list.Setup(0, 128, 320, 112, false);
                list.DrawText(8, 8, "Short Sword", 0, true);
                list.DrawText(128, 8, ":  1", 0, true);
                // The second column starts 160 pixels to the right of the first, and each count
                // stands 120 pixels after its name.
                list.DrawText(168, 8, "Great Axe", 0, true);
                list.DrawText(288, 8, ":  1", 0, true);
                // The candidate list and the slot list both show a cursor state here, so each copy
                // is matched with its own live window.
                MatchCursor(list, MenuScene->EquipWindow);
                help.Setup(0, 0, 320, 32, false);
                help.SetText("Heavy; needs both hands.");
                params.Setup(0, 32, 124, 96, false);
                params.DrawText(8, 8, "Ari", 0, true);
                const char* labels[] = {"Attack", "Defense", "Spirit", "Agility"};
                for (int k = 0; k < 4; ++k) {
                    params.DrawText(8, 24 + 16 * k, labels[k], 1, true);
                    params.DrawText(56, 24 + 16 * k, Text("%4d", before[k]), 0, true);
                    params.DrawText(80, 24 + 16 * k, "->", 1, true);
                    params.DrawText(92, 24 + 16 * k, Text("%4d", now[k]), colours[k], true);
                }
                slots.Setup(124, 32, 196, 96, false);
                const char* slotLabels[] = {"Weapon", "Shield", "Armor", "Helmet", "Other"};
                for (int k = 0; k < 5; ++k)
                    slots.DrawText(8, 8 + 16 * k, slotLabels[k], 1, true);
                MatchCursor(slots, MenuScene->EquipWindow.SlotWindow);
                list.Draw();
                help.Draw();
                params.Draw();
                slots.Draw();
            },
            "menu_equip_preview");
    });
    const int64_t equipped = s.Keys({vkReturn});
    int weapon = -1, axes = -1, state = -1;
    s.Game.At(equipped, [&] {
        // Slot 0 is the weapon. The confirmed axe has left the inventory, so its count is 0, and
        // the equipment screen stays open.
        weapon = GamePartyInfo->Member(0)->GetEquipment(0);
        axes = GamePartyInfo->ItemCount(GreatAxe);
        state = MenuScene->SubState;
    });
    const int64_t left = s.Keys({vkEscape});
    int mainState = -1;
    s.Game.At(left, [&] { mainState = MenuScene->SubState; });
    s.Game.Run(left + 5);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(attackNow - attackBefore, 15);
    EXPECT_EQ(weapon, GreatAxe);
    EXPECT_EQ(axes, 0);
    EXPECT_EQ(state, msEquip);
    EXPECT_EQ(mainState, msMain);
}

TEST(MenuScene, TheStatusScreenShowsTheMemberAndItsThreePanels) {
    TMenuRun s;
    // Four steps down reach Status, the first Return enters the member choice and the second takes
    // Ari.
    const int64_t open = s.Keys({vkDown, vkDown, vkDown, vkDown, vkReturn, vkReturn});
    bool drawn = false;
    s.Game.At(open, [&] {
        ASSERT_EQ(MenuScene->SubState, msStatus);
        drawn = ScreenMatches(
            [] {
                TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
                TQyrWindow view, hp, ability, equip;
                view.Setup(0, 0, 124, 208, false);
                view.DrawText(92, 8, "Frnt", 0, true);
                view.DrawText(8, 56, "Name", 1, true);
                view.DrawText(44, 72, "Ari", 0, true);
                view.DrawText(8, 88, "Class", 1, true);
                view.DrawText(8, 120, "Title", 1, true);
                view.DrawText(44, 136, "Wanderer", 0, true);
                view.DrawText(8, 152, "Condition", 1, true);
                view.DrawText(44, 168, "Normal", 0, true);
                view.DrawText(8, 184, "Level", 1, true);
                view.DrawText(74, 184, " 1", 0, true);
                hp.Setup(124, 0, 196, 64, false);
                hp.DrawText(8, 8, "HP", 1, true);
                hp.DrawText(8, 24, "SP", 1, true);
                hp.DrawText(8, 40, "Exp", 1, true);
                // HP and SP are at their maximum in a new game, so one value serves both sides of
                // the slash; the experience is 0.
                hp.DrawText(74, 8, Text("%4d", ari.GetMaxHP()), 0, true);
                hp.DrawText(74, 24, Text("%4d", ari.GetMaxSP()), 0, true);
                hp.DrawText(98, 8, Text("/%7d", ari.GetMaxHP()), 0, true);
                hp.DrawText(98, 24, Text("/%7d", ari.GetMaxSP()), 0, true);
                hp.DrawText(56, 40, Text("%7d/", 0) + Text("%7d", ari.GetNextLevelExp()), 0, true);
                ability.Setup(124, 64, 196, 80, false);
                const char* labels[] = {"Attack", "Defense", "Spirit", "Agility"};
                const int values[] = {ari.GetAttack(), ari.GetDefense(), ari.GetSpirit(),
                                      ari.GetAgility()};
                for (int k = 0; k < 4; ++k) {
                    ability.DrawText(8, 8 + 16 * k, labels[k], 1, true);
                    ability.DrawText(74, 8 + 16 * k, Text("%4d", values[k]), 0, true);
                }
                equip.Setup(124, 144, 196, 96, false);
                const char* slotLabels[] = {"Weapon", "Shield", "Armor", "Helmet", "Other"};
                for (int k = 0; k < 5; ++k)
                    equip.DrawText(8, 8 + 16 * k, slotLabels[k], 1, true);
                TQyrGoldWindow gold;
                gold.Open(0, 208, 124, 32, false);
                view.Draw();
                hp.Draw();
                ability.Draw();
                equip.Draw();
                // The face lies inside the first window's area and has to be drawn after it.
                GamePartyInfo->DrawFace(0, 8, 8);
                gold.Draw();
            },
            "menu_status");
    });
    // Right goes to Bren, right again wraps to Ari; cancel returns.
    const int64_t bren = s.Keys({vkRight});
    int shown = -1, wrapped = -1, state = -1;
    // Actor holds a player ID counted from 1, unlike Member, which takes a position from 0. Bren
    // is therefore 2 here and Ari 1 after the wrap.
    s.Game.At(bren, [&] { shown = MenuScene->StatusViewWindow.Actor; });
    const int64_t ari = s.Keys({vkRight});
    s.Game.At(ari, [&] { wrapped = MenuScene->StatusViewWindow.Actor; });
    const int64_t back = s.Keys({vkEscape});
    s.Game.At(back, [&] { state = MenuScene->SubState; });
    s.Game.Run(back + 5);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(state, msMain);
}

TEST(MenuScene, TheOrderScreenRebuildsThePartyInThePickedOrder) {
    TMenuRun s;
    // Order, Bren first.
    const int64_t picked =
        s.Keys({vkDown, vkDown, vkDown, vkDown, vkDown, vkDown, vkReturn, vkDown, vkReturn});
    bool drawn = false;
    s.Game.At(picked, [&] {
        // Bren, once picked, has moved to the right-hand window and his row on the left is blank,
        // so only Ari is written there.
        drawn = ScreenMatches(
            [] {
                TQyrWindow left, right;
                right.Setup(164, 48, 88, 80, false);
                right.DrawText(8, 8, "Bren", 0, true);
                left.Setup(68, 48, 88, 80, false);
                left.DrawText(8, 8, "Ari", 0, true);
                MatchCursor(left, MenuScene->SortWindow);
                left.Draw();
                right.Draw();
            },
            "menu_order");
    });
    // Up goes to Ari, the first Return picks him and the second confirms the finished order.
    const int64_t done = s.Keys({vkUp, vkReturn, vkReturn});
    std::vector<int> order;
    int state = -1;
    s.Game.At(done, [&] {
        // Reads the IDs in party order; Bren is 2 and Ari 1, so the new order reads 2, 1.
        for (int i = 0; i < GamePartyInfo->MemberCount; ++i)
            order.push_back(GamePartyInfo->MemberIDs[i]);
        state = MenuScene->SubState;
    });
    s.Game.Run(done + 5);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(state, msMain);
}

TEST(MenuScene, RowToggleKeepsOneMemberInFrontAndWaitModeFlips) {
    TMenuRun s;
    // Row for Ari: two in front, so Ari goes back.
    const int64_t first = s.Keys({vkDown, vkDown, vkDown, vkDown, vkDown, vkReturn, vkReturn});
    int ariRow = -1, ariDesired = -1;
    s.Game.At(first, [&] {
        // Row 0 is the front and 1 the back. The wish is checked as well as the actual row,
        // because the two are separate fields.
        ariRow = GamePartyInfo->Member(0)->Row;
        ariDesired = GamePartyInfo->Member(0)->DesiredRow;
    });
    // Row for Bren: only Bren in front, so Bren stays there.
    const int64_t second = s.Keys({vkReturn, vkDown, vkReturn});
    int brenRow = -1;
    s.Game.At(second, [&] { brenRow = GamePartyInfo->Member(1)->Row; });
    // Wait mode, twice.
    const int64_t on = s.Keys({vkDown, vkDown, vkReturn});
    int waitOn = -1, waitOff = -1;
    s.Game.At(on, [&] { waitOn = GameSystem->BattleWaitMode; });
    const int64_t off = s.Keys({vkReturn});
    s.Game.At(off, [&] { waitOff = GameSystem->BattleWaitMode; });
    s.Game.Run(off + 5);
    EXPECT_EQ(ariRow, 1);
    EXPECT_EQ(ariDesired, 1);
    EXPECT_EQ(brenRow, 0);
    EXPECT_EQ(waitOn, 1);
    EXPECT_EQ(waitOff, 0);
}

TEST(MenuScene, SavingReturnsToTheMenuAndEndGameLeadsToTheTitleWhereTheSaveLoads) {
    TMenuRun s({}, [] {
        // The gold and Bren's wounded HP are what the loaded game is recognised by at the end.
        GamePartyInfo->GainGold(123);
        GamePartyInfo->Member(1)->HP = 33;
    });
    // Save, slot 1.
    const int64_t saved = s.Keys({vkDown, vkDown, vkDown, vkReturn});
    // Opening the save screen and coming back each take more than one KeyGap, so the next key is
    // put off by 30 frames both times.
    s.Next += 30;
    const int64_t back = s.Keys({vkReturn});
    s.Next += 30;
    int sceneAfterSave = -1, cursor = -1;
    // Read 20 frames after the slot was confirmed. The menu is back with its cursor on the first
    // row, which is what lets Up wrap to the end-game line below.
    s.Game.At(back, [&] {
        sceneAfterSave = GameSystem->Scene;
        cursor = MenuScene->CommandWindow.Cursor;
    });
    (void)saved;
    // The end-game line (up wraps to the last row), yes.
    const int64_t question = s.Keys({vkUp, vkReturn});
    bool drawn = false;
    s.Game.At(question, [&] {
        drawn = ScreenMatches(
            [] {
                // "End the game?": 13 bytes, 94 wide; the answers 34 wide.
                TQyrWindow q, answers;
                // The width is 13 characters of 6 pixels plus 16 for the frame, 94 in all, and
                // half of it is taken from the middle of the screen at 160. "Yes" gives 3 * 6 +
                // 16, or 34.
                q.Setup(160 - 47, 72, 94, 32, false);
                q.DrawText(8, 8, "End the game?", 0, true);
                answers.Setup(160 - 17, 120, 34, 48, false);
                answers.DrawText(8, 8, "Yes", 0, true);
                answers.DrawText(8, 24, "No", 0, true);
                MatchCursor(answers, MenuScene->EndWindow);
                q.Draw();
                answers.Draw();
            },
            "menu_end_game");
    });
    const int64_t yes = s.Keys({vkReturn});
    s.Probe(yes + 400);
    // On the title: continue, the newest save.
    s.Press(yes + 150, vkDown);
    // The title keys are set by frame instead of through Keys: down to the continue line, Return
    // to open the saves, and 60 frames later Return to load the one under the cursor.
    s.Press(yes + 160, vkReturn);
    s.Press(yes + 220, vkReturn);
    int gold = -1, hp = -1, scene = -1;
    s.Game.At(yes + 390, [&] {
        scene = GameSystem->Scene;
        gold = GamePartyInfo->Gold;
        hp = GamePartyInfo->Member(1)->HP;
    });
    s.Game.Run(yes + 400);
    EXPECT_EQ(sceneAfterSave, scMenu);
    EXPECT_EQ(cursor, 0);
    EXPECT_TRUE(drawn);
    EXPECT_GT(s.FirstFrame([](const auto& f) { return f.Scene == scTitle; }, yes), 0);
    EXPECT_EQ(scene, scField);
    EXPECT_EQ(gold, 123);
    EXPECT_EQ(hp, 33);
}

TEST(MenuScene, WithoutCommandsOnlyTheEndGameLineShows) {
    // An empty list leaves the end-game line alone: one row, 16 + 16 high, and Return on it asks
    // the question at once.
    TMenuRun s([] { DbSystem->MenuCommands.SetEntries({}); });
    int height = -1, rows = -1;
    s.Game.At(MenuReady, [&] {
        height = MenuScene->CommandWindow.Height;
        rows = MenuScene->CommandWindow.ItemCount;
    });
    const int64_t end = s.Keys({vkReturn});
    int state = -1;
    s.Game.At(end, [&] { state = MenuScene->SubState; });
    s.Game.Run(end + 5);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(state, msEndGame);
}

TEST(MenuScene, ADamagedCommandCountIsHeldToAHundredRows) {
    TMenuRun s([] {
        DbSystem->MenuCommands.SetEntries({1});
        // The count no longer agrees with the single entry. Adding a row for the end-game line to
        // this largest int would overflow, so the menu has to limit the count before it reckons
        // the height.
        DbSystem->MenuCommands.Count = 2147483647;
    });
    int height = -1, rows = -1, state = -1;
    s.Game.At(MenuReady, [&] {
        height = MenuScene->CommandWindow.Height;
        rows = MenuScene->CommandWindow.ItemCount;
        state = MenuScene->SubState;
    });
    s.Game.Run(MenuReady + 5);
    // A hundred command rows and the end-game line make 101 rows, so the height is 1632.
    EXPECT_EQ(height, 101 * 16 + 16);
    EXPECT_EQ(rows, 101);
    EXPECT_EQ(state, msMain);
}

TEST(MenuScene, AnUnknownCommandDoesNothingAndCancelGoesBackToTheMap) {
    // Command 9 stands first, under the cursor. With command 1 and the end-game line there are
    // three rows, 3 * 16 + 16 high.
    TMenuRun s([] { DbSystem->MenuCommands.SetEntries({9, 1}); });
    const int64_t chosen = s.Keys({vkReturn});
    int height = -1, state = -1, active = -1;
    s.Game.At(chosen, [&] {
        height = MenuScene->CommandWindow.Height;
        state = MenuScene->SubState;
        active = MenuScene->CommandWindow.Active;
    });
    const int64_t left = s.Keys({vkEscape});
    // Leaves 40 frames after the last key's gap for the menu to fade out and the map to fade in,
    // so the last recorded frame shows the map at full brightness.
    s.Probe(left + 40);
    s.Game.Run(left + 40);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(state, msMain);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(s.Frames.back().Scene, scField);
    EXPECT_EQ(s.Frames.back().Brightness, 100);
}

TEST(MenuScene, APartyOfOneCannotReorderAndAlwaysStandsInFront) {
    // Takes the player ID, not the position, so this removes Bren and leaves Ari as member 0.
    TMenuRun s({}, [] { GamePartyInfo->RemoveMember(2); });
    const int64_t order = s.Keys({vkDown, vkDown, vkDown, vkDown, vkDown, vkDown, vkReturn});
    int state = -1;
    s.Game.At(order, [&] { state = MenuScene->SubState; });
    const int64_t row = s.Keys({vkUp, vkReturn, vkReturn, vkReturn, vkReturn});
    int ariRow = -1;
    s.Game.At(row, [&] { ariRow = GamePartyInfo->Member(0)->Row; });
    s.Game.Run(row + 5);
    EXPECT_EQ(state, msMain);
    EXPECT_EQ(ariRow, 0);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
}

// Items 9 and 10: a medicine for the whole party (20 HP) and a revival of
// 50 % for the dead only.
constexpr int32_t Elixir = 9;
constexpr int32_t Phoenix = 10;

// Phoenix keeps the default scope and is aimed at one member, while the elixir takes the party as
// a whole. Each entry is filled in before the next one is added, so no reference is used after the
// table has grown.
void AddMedicines() {
    TQyrItemItem& elixir = *DbItem->FindOrAddItem(Elixir);
    elixir.Name = "Elixir";
    elixir.Type = itMedicine;
    elixir.Scope = 1;
    elixir.HPPoints = 20;
    TQyrItemItem& phoenix = *DbItem->FindOrAddItem(Phoenix);
    phoenix.Name = "Phoenix";
    phoenix.Type = itMedicine;
    phoenix.HPRate = 50;
    phoenix.DeadOnly = 1;
    // The first flag belongs to condition 1, the one the test gives Bren to make him dead.
    phoenix.StateFlags.SetEntries({1});
}

TEST(MenuScene, PartyMedicineAndRevivalFollowTheirRules) {
    TMenuRun s(AddMedicines, [] {
        GamePartyInfo->GainItem(Elixir, 2);
        GamePartyInfo->GainItem(Phoenix, 2);
        TQyrgPlayerItem& bren = *GamePartyInfo->Member(1);
        // Adds the missing amount to the modifier already there, so that the maximum becomes
        // exactly 300. A maximum of 120 with a modifier of 0, for instance, would give a modifier
        // of 180.
        bren.ParamModifiers[0] = 300 - bren.GetMaxHP() + bren.ParamModifiers[0];
        // Filled up after the maximum has changed; otherwise Bren would count as hurt and the
        // first elixir would be used.
        bren.HP = bren.GetMaxHP();
    });
    // The elixir on a party at full HP: nothing changes, nothing is used.
    const int64_t full = s.Keys({vkReturn, vkReturn, vkReturn});
    int countFull = -1, cursorHeight = -1, rows = -1;
    s.Game.At(full, [&] {
        countFull = GamePartyInfo->ItemCount(Elixir);
        cursorHeight = MenuScene->TargetWindow.CursorHeight;
        rows = MenuScene->TargetWindow.ItemCount;
        // The hurt comes in the same frame as the next key, after the refused use has been read.
        // The following Return then finds someone to heal.
        GamePartyInfo->Member(1)->HP = 10;
    });
    const int64_t healed = s.Keys({vkReturn});
    int brenHP = -1, countHealed = -1;
    s.Game.At(healed, [&] {
        brenHP = GamePartyInfo->Member(1)->HP;
        countHealed = GamePartyInfo->ItemCount(Elixir);
    });
    // The revival on the living Bren does nothing; on the dead Bren it
    // leaves half of his 300 HP.
    const int64_t living = s.Keys({vkEscape, vkRight, vkReturn, vkDown, vkReturn});
    int countLiving = -1;
    s.Game.At(living, [&] {
        countLiving = GamePartyInfo->ItemCount(Phoenix);
        // Bren dies only after the refusal has been read. The target cursor is still on him, so
        // the next use needs Return alone.
        GamePartyInfo->Member(1)->AddCondition(1);
    });
    const int64_t revived = s.Keys({vkReturn});
    int hpRevived = -1, dead = -1, countRevived = -1;
    s.Game.At(revived, [&] {
        hpRevived = GamePartyInfo->Member(1)->HP;
        dead = GamePartyInfo->Member(1)->HasCondition(1);
        countRevived = GamePartyInfo->ItemCount(Phoenix);
    });
    s.Game.Run(revived + 5);
    EXPECT_EQ(countFull, 2);
    // One cursor spans both members, two blocks of 58 less 10, and the window therefore counts a
    // single row.
    EXPECT_EQ(cursorHeight, 2 * 58 - 10);
    EXPECT_EQ(rows, 1);
    // 10 HP and the elixir's 20; Ari was full and gains nothing.
    EXPECT_EQ(brenHP, 30);
    EXPECT_EQ(countHealed, 1);
    EXPECT_EQ(countLiving, 2);
    EXPECT_EQ(hpRevived, 150);
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(countRevived, 1);
}

// Skill 3 costs 150 % of the maximum SP, skill 4 a fixed 5; item 9 halves
// SP costs.
void AddCostlySkills() {
    TQyrSkillItem& aura = *DbSkill->FindOrAddItem(3);
    aura.Name = "Aura";
    aura.SPCostPercent = 1;
    // For 80 SP this asks 120, more than Ari can hold. Only the charm's halving to 60 brings the
    // skill within reach.
    aura.SPPercent = 150;
    aura.Scope = 2;
    aura.AffectsHP = 1;
    aura.Power = 10;
    aura.Variance = 0;
    TQyrSkillItem& mend = *DbSkill->FindOrAddItem(4);
    mend.Name = "Mend";
    mend.SPCost = 5;
    mend.Scope = 3;
    mend.AffectsHP = 1;
    mend.Power = 10;
    // With both rates and the variance at zero the healing is exactly the power of 10, so the HP
    // can be checked as a fixed number.
    mend.AttackRate = 0;
    mend.SpiritRate = 0;
    mend.Variance = 0;
    // ID 9 is also the elixir of AddMedicines. The two functions serve different runs and would
    // overwrite each other's entry in one.
    TQyrItemItem& charm = *DbItem->FindOrAddItem(9);
    charm.Name = "Charm";
    charm.Type = itAccessory;
    charm.HalvesSPCost = 1;
}

// The count window of the target screen as the cost rule draws it.
bool CostShows(int x, const std::string& cost) {
    // Draws the count window alone. The board is cleared before each of the two drawings, so the
    // rest of the screen is equal and any difference comes from the label, the cost or its place.
    TNimbraBoard& board = ScreenBoard();
    board.Clear();
    MenuScene->TargetWindow.CountWindow.Draw();
    const std::vector<uint16_t> actual = PixelsOf(board);
    TQyrWindow ref;
    ref.Setup(0, 32, 136, 32, false);
    ref.DrawText(8, 8, "SP used", 1, true);
    ref.DrawText(x, 8, cost, 0, true);
    board.Clear();
    ref.Draw();
    return PixelsOf(board) == actual;
}

TEST(MenuScene, TheTargetScreenShowsTheCostAsTheMemberPaysIt) {
    TMenuRun s(AddCostlySkills, [] {
        TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
        ari.LearnSkill(3);
        ari.LearnSkill(4);
        // Shifts the present modifier by the difference, so the maximum becomes 80 whatever it was
        // before; the SP are then filled to match.
        ari.ParamModifiers[1] += 80 - ari.GetMaxSP();
        ari.SP = 80;
        // Slot 4 takes the charm directly, without it ever being in the inventory.
        ari.SetEquipmentRaw(4, 9);
        GamePartyInfo->Member(1)->HP = 10;
    });
    // Aura for the half-cost Ari: 150 % of 80, halved: 60, at x 104; its
    // cursor sits on the user's row.
    const int64_t aura = s.Keys({vkDown, vkReturn, vkReturn, vkDown, vkReturn});
    bool auraShown = false;
    int state = -1, topMargin = -1, rows = -1;
    s.Game.At(aura, [&] {
        state = MenuScene->SubState;
        auraShown = CostShows(104, " 60");
        // A margin of 8 puts the cursor on the first member, who is the user, and the one row
        // leaves nowhere to move it.
        topMargin = MenuScene->TargetWindow.TopMargin;
        rows = MenuScene->TargetWindow.ItemCount;
    });
    // Mend, a fixed 5: 3 for Ari, at x 110; on Bren it costs 3.
    const int64_t mend = s.Keys({vkEscape, vkRight, vkReturn});
    bool mendShown = false;
    s.Game.At(mend, [&] { mendShown = CostShows(110, "  3"); });
    const int64_t used = s.Keys({vkDown, vkReturn});
    int sp = -1, hp = -1;
    s.Game.At(used, [&] {
        sp = GamePartyInfo->Member(0)->SP;
        hp = GamePartyInfo->Member(1)->HP;
    });
    s.Game.Run(used + 5);
    EXPECT_EQ(state, msSkillTarget);
    EXPECT_TRUE(auraShown);
    EXPECT_EQ(topMargin, 8);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(mendShown);
    // Aura was only looked at, never cast. Mend alone was paid for: 5 halved upwards is 3, and 80
    // - 3 leaves 77.
    EXPECT_EQ(sp, 77);
    EXPECT_EQ(hp, 20);
}

// Item 10 carries the teleport skill, item 11 turns switch 5 on; skill 5
// escapes, skill 6 turns switch 6 on.
void AddFieldSkills() {
    TQyrItemItem& wing = *DbItem->FindOrAddItem(10);
    wing.Name = "Wing";
    wing.Type = itSkillItem;
    // The wing works through the teleport skill and so opens the same list of destinations.
    wing.SkillID = Warp;
    TQyrItemItem& lever = *DbItem->FindOrAddItem(11);
    lever.Name = "Lever";
    lever.Type = itSwitchItem;
    lever.SwitchID = 5;
    TQyrSkillItem& flee = *DbSkill->FindOrAddItem(5);
    flee.Name = "Flee";
    flee.Kind = skEscape;
    flee.SPCost = 2;
    TQyrSkillItem& call = *DbSkill->FindOrAddItem(6);
    call.Name = "Call";
    call.Kind = skSwitch;
    call.SwitchID = 6;
    call.SPCost = 1;
}

TEST(MenuScene, SwitchItemsAndSkillsTeleportItemsAndEscapesLeaveForTheMap) {
    TMenuRun s(AddFieldSkills, [] {
        GamePartyInfo->GainItem(10, 2);
        GamePartyInfo->GainItem(11, 2);
        TQyrgPlayerItem& ari = *GamePartyInfo->Member(0);
        ari.LearnSkill(5);
        ari.LearnSkill(6);
        // The teleport list and the escape point are separate: the wing goes to 5, 6 and Flee to
        // 7, 8, so the two arrivals can be told apart.
        GameTeleport->SetTarget(2, 5, 6, false, 0);
        GameTeleport->EscapePosition().MapID = 2;
        GameTeleport->EscapePosition().X = 7;
        GameTeleport->EscapePosition().Y = 8;
    });
    // The lever: switch 5, the map.
    const int64_t lever = s.Keys({vkReturn, vkRight, vkReturn});
    int switch5 = -1, levers = -1, scene1 = -1;
    // The lever needs no target and leaves for the map at once; 20 frames later the field is the
    // running scene.
    s.Game.At(lever + 20, [&] {
        switch5 = GameSystem->GetSwitch(5);
        levers = GamePartyInfo->ItemCount(11);
        scene1 = GameSystem->Scene;
    });
    // Back in the menu: Call (the fourth skill) turns switch 6 on.
    s.Next = lever + 40;
    s.Keys({vkEscape});
    // Together with the KeyGap already added this makes 30 frames after the cancel key, the same
    // wait as from MenuKey to MenuReady.
    s.Next += 10;
    // Down from Heal is Flee and right of it is Call, since the four skills stand in two columns.
    const int64_t call = s.Keys({vkDown, vkReturn, vkReturn, vkDown, vkRight, vkReturn});
    int switch6 = -1, scene2 = -1, spAfterCall = -1, maxSP = -1;
    s.Game.At(call + 20, [&] {
        switch6 = GameSystem->GetSwitch(6);
        scene2 = GameSystem->Scene;
        spAfterCall = GamePartyInfo->Member(0)->SP;
        maxSP = GamePartyInfo->Member(0)->GetMaxSP();
    });
    // The wing: the teleport list, then the meadow.
    s.Next = call + 40;
    s.Keys({vkEscape});
    s.Next += 10;
    const int64_t wing = s.Keys({vkReturn, vkReturn, vkReturn});
    int map = -1, x = -1, wings = -1;
    // The reading waits 100 frames because a teleport fades slowly, about 75 frames in all.
    s.Game.At(wing + 100, [&] {
        map = GameParty->MapID;
        x = GameParty->X;
        wings = GamePartyInfo->ItemCount(10);
    });
    // Flee (the third skill): the escape point.
    s.Next = wing + 120;
    s.Keys({vkEscape});
    s.Next += 10;
    const int64_t flee = s.Keys({vkDown, vkReturn, vkReturn, vkDown, vkReturn});
    int fx = -1, fy = -1, spAfterFlee = -1;
    s.Game.At(flee + 100, [&] {
        fx = GameParty->X;
        fy = GameParty->Y;
        spAfterFlee = GamePartyInfo->Member(0)->SP;
    });
    s.Game.Run(flee + 110);
    EXPECT_EQ(switch5, 1);
    EXPECT_EQ(levers, 1);
    EXPECT_EQ(scene1, scField);
    EXPECT_EQ(switch6, 1);
    EXPECT_EQ(scene2, scField);
    EXPECT_EQ(spAfterCall, maxSP - 1);
    EXPECT_EQ(map, 2);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(wings, 1);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 8);
    // Call took 1 SP and Flee 2. The wing between them was paid for with an item and took none.
    EXPECT_EQ(spAfterFlee, maxSP - 3);
}

// Item 12 teaches the healing skill; item 13 raises max HP by 10 and attack
// by 2.
void AddBooksAndSeeds() {
    TQyrItemItem& book = *DbItem->FindOrAddItem(12);
    book.Name = "Tome";
    book.Type = itSkillBook;
    book.SkillID = Heal;
    TQyrItemItem& seed = *DbItem->FindOrAddItem(13);
    seed.Name = "Seed";
    seed.Type = itBooster;
    // Entry 0 of the boosts is the maximum HP and entry 2 the attack.
    seed.Boosts[0] = 10;
    seed.Boosts[2] = 2;
}

TEST(MenuScene, ASkillBookTeachesOnceAndASeedRaisesTheParameters) {
    // Declared before the run and captured by reference: Bren's first figures can be read only
    // once the game has started, and the final checks compare with them.
    int maxHP = -1, attack = -1;
    TMenuRun s(AddBooksAndSeeds, [&] {
        GamePartyInfo->GainItem(12, 2);
        GamePartyInfo->GainItem(13, 1);
        maxHP = GamePartyInfo->Member(1)->GetMaxHP();
        attack = GamePartyInfo->Member(1)->GetAttack();
    });
    // The book on Ari, who knows Heal: refused; on Bren: learnt.
    const int64_t taught = s.Keys({vkReturn, vkReturn, vkReturn, vkDown, vkReturn});
    int books = -1, knows = -1;
    s.Game.At(taught, [&] {
        books = GamePartyInfo->ItemCount(12);
        knows = GamePartyInfo->Member(1)->KnowsSkill(Heal);
    });
    // The seed on Bren.
    const int64_t seeded = s.Keys({vkEscape, vkRight, vkReturn, vkDown, vkReturn});
    int newMaxHP = -1, newAttack = -1, seeds = -1;
    s.Game.At(seeded, [&] {
        newMaxHP = GamePartyInfo->Member(1)->GetMaxHP();
        newAttack = GamePartyInfo->Member(1)->GetAttack();
        seeds = GamePartyInfo->ItemCount(13);
    });
    s.Game.Run(seeded + 5);
    EXPECT_EQ(books, 1);
    EXPECT_EQ(knows, 1);
    EXPECT_EQ(newMaxHP, maxHP + 10);
    EXPECT_EQ(newAttack, attack + 2);
    EXPECT_EQ(seeds, 0);
}

} // namespace
} // namespace kivo

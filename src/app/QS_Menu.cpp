/*
 * Runs the main menu as a set of screens, one at a time, chosen by SubState. The first Update
 * calls Start; from then on Update passes the keys to the current screen's handler and Draw shows
 * that screen's windows. The open and return methods fade from one screen to the next. UsedItem
 * and UsedSkill carry a choice from the lists to the target or teleport screen and on to the
 * payment: UsedItem 0 means that a skill is used directly, and the member chosen in StatusWindow
 * is its user.
 */
#include "app/QS_Menu.h"

#include <algorithm>
#include <string>

#include "app/QS_Field.h"
#include "app/QS_SaveFile.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Event.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"

namespace kivo {

TQyrMenuScene* MenuScene = nullptr;

namespace {

bool Triggered(TInputButton button) {
    return GameInput && GameInput->IsTriggered(button);
}

void Play(const TQyrSound& (TQyrgSystem::*sound)() const) {
    GameSystem->PlaySound((GameSystem->*sound)());
}

std::string Term(int32_t code) {
    return DbVocabulary->GetTerm(code);
}

// The smallest of the stored count, the length of the ID list and the party limit, so that loops
// and cursors built on it stay inside the list. Without party data it is 0.
int32_t MemberCount() {
    if (!GamePartyInfo) return 0;
    return std::min({GamePartyInfo->MemberCount,
                     static_cast<int32_t>(GamePartyInfo->MemberIDs.size()),
                     TQyrgPartyInfo::MaxMembers});
}

// The count comes from the database file: a damaged one must not size the
// command window beyond reason.
constexpr int32_t MaxMenuCommands = 100;

int32_t MenuCount() {
    return std::clamp(DbSystem->MenuCount(), 0, MaxMenuCommands);
}

const TQyrItemItem& Item(int32_t id) {
    return *DbItem->ItemByID(id);
}

const TQyrSkillItem& Skill(int32_t id) {
    return *DbSkill->ItemByID(id);
}

// The item stands for its skill: a skill item, or the use-skill flag.
bool UsesSkill(const TQyrItemItem& item) {
    return item.Type == itSkillItem || item.UsableAsSkill;
}

int32_t ConditionCount() {
    return DbStatus ? DbStatus->Count() : 0;
}

} // namespace

TQyrMenuScene::TQyrMenuScene() {
    Reset();
}

void TQyrMenuScene::HideAll() {
    CommandWindow.Hide();
    GoldWindow.Hide();
    StatusWindow.Hide();
    TargetWindow.Hide();
    ItemWindow.Hide();
    SkillWindow.Hide();
    TeleportWindow.Hide();
    EquipWindow.Hide();
    EndWindow.Hide();
    StatusViewWindow.Hide();
    SortWindow.Hide();
}

void TQyrMenuScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    HideAll();
}

void TQyrMenuScene::ClearToBackground() {
    TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    ScreenBoard().FillRect(Rect(0, 0, ScreenWidth, ScreenHeight),
                           graphic ? graphic->BackgroundColor() : TColor{});
    GameDraw->Flip();
}

// Puts the menu away and sets the scene to the map, so a caller that wants another scene must set
// it after this returns. The cleared board is flipped so that the last menu picture is not left on
// it.
void TQyrMenuScene::LeaveFading(double step) {
    FadeOut(step);
    ScreenBoard().Clear();
    GameDraw->Flip();
    Reset();
    GameSystem->Scene = scField;
}

void TQyrMenuScene::Leave() {
    LeaveFading(20);
}

void TQyrMenuScene::LeaveWithSlowFade() {
    LeaveFading(4);
}

int32_t TQyrMenuScene::CommandAt(int32_t row) const {
    return row < MenuCount() ? DbSystem->GetMenuCommand(row) : 0;
}

// The cursor keeps its place after a member is chosen, so the skill, equipment and status screens
// still find their member here. The clamp turns a cursor past the end into the last member; an
// empty party gives null.
TQyrgPlayerItem* TQyrMenuScene::ChosenMember() const {
    if (MemberCount() == 0) return nullptr;
    return GamePartyInfo->Member(std::clamp(StatusWindow.Cursor, 0, MemberCount() - 1));
}

TQyrgPlayerItem* TQyrMenuScene::TargetMember() const {
    if (MemberCount() == 0) return nullptr;
    return GamePartyInfo->Member(std::clamp(TargetWindow.Cursor, 0, MemberCount() - 1));
}

// ---- start and drawing ----

void TQyrMenuScene::Start() {
    Reset();
    ScreenBoard().Clear();
    GameDraw->Flip();
    SubState = msMain;
    Started = 1;
    CommandWindow.Setup(0, 0, 88, (MenuCount() + 1) * 16 + 16, false);
    GoldWindow.Open(0, 208, 88, 32, false);
    StatusWindow.Setup();
    BuildCommands();
    if (SaveFileScene && SaveFileScene->ReturnToMenu) {
        CommandWindow.SetCursor(0);
        SaveFileScene->ReturnToMenu = 0;
    }
    FadeIn(20);
}

// A command that cannot be used is merely drawn in colour 3 instead of 0. ChooseCommand tests the
// conditions again before it acts, so a changed condition has to be changed in both. An unknown
// command leaves its row blank, and the rows below keep their places.
void TQyrMenuScene::BuildCommands() {
    const bool members = MemberCount() > 0;
    const int32_t count = MenuCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t text = 0;
        bool enabled = members;
        switch (CommandAt(i)) {
        case mcItem:
            text = vtMenuItem;
            break;
        case mcSkill:
            text = vtMenuSkill;
            break;
        case mcEquipment:
            text = vtMenuEquipment;
            break;
        case mcSave:
            text = vtMenuSave;
            enabled = GameSystem->CanSave != 0;
            break;
        case mcStatus:
            text = vtMenuStatus;
            break;
        case mcRow:
            text = vtMenuRow;
            break;
        case mcOrder:
            text = vtMenuOrder;
            enabled = MemberCount() >= 2;
            break;
        case mcWaitMode:
            text = GameSystem->BattleWaitMode ? vtMenuWaitOn : vtMenuWaitOff;
            enabled = true;
            break;
        default:
            break;
        }
        if (text != 0) CommandWindow.DrawText(8, 8 + 16 * i, Term(text), enabled ? 0 : 3, true);
    }
    CommandWindow.DrawText(8, 8 + 16 * count, Term(vtMenuEndGame), 0, true);
    CommandWindow.SetActive(true);
}

void TQyrMenuScene::Draw() {
    if (!Started) return;
    TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    ScreenBoard().FillRect(Rect(0, 0, ScreenWidth, ScreenHeight),
                           graphic ? graphic->BackgroundColor() : TColor{});
    switch (SubState) {
    case msMain:
        CommandWindow.Draw();
        GoldWindow.Draw();
        StatusWindow.Draw();
        break;
    case msItemList:
        ItemWindow.Draw();
        break;
    case msItemTarget:
    case msSkillTarget:
        TargetWindow.Draw();
        break;
    case msSkillList:
        SkillWindow.Draw();
        break;
    case msTeleport:
        TeleportWindow.Draw();
        break;
    case msEquip:
        EquipWindow.Draw();
        break;
    case msEndGame:
        EndWindow.Draw();
        break;
    case msStatus:
        StatusViewWindow.Draw();
        GoldWindow.Draw();
        break;
    case msOrder:
        SortWindow.Draw();
        break;
    default:
        break;
    }
}

// ---- screen changes ----

void TQyrMenuScene::ReturnToMain() {
    // The status window is set up again because the screen being left may have changed the members
    // or their order. The command window is not touched, so its cursor stays on the command that
    // was used.
    FadeOut(20);
    SubState = msMain;
    TargetWindow.Hide();
    StatusWindow.Setup();
    FadeIn(20);
}

void TQyrMenuScene::OpenItemList() {
    // The open methods share this order: fade out, wipe, switch SubState, set up the window, fade
    // in. Draw follows SubState, so switching before the fade-out could show the new screen too
    // early.
    FadeOut(20);
    ClearToBackground();
    SubState = msItemList;
    ItemWindow.Setup(0);
    FadeIn(20);
}

// Must follow TargetWindow.Setup, whose cursor it reshapes. For the whole party one tall cursor
// spans the members: 4 of them give 4 * 58 - 10 = 222 pixels. For a skill on its user the cursor
// is fixed at that member: StatusWindow.Cursor 2 gives a top margin of 2 * 58 + 8 = 124. ItemCount
// 1 leaves the cursor a single place; in the other cases the player picks a member.
void TQyrMenuScene::ShapeTargetCursor() {
    bool wholeParty = false, userOnly = false;
    if (UsedItem != 0) {
        const TQyrItemItem& item = Item(UsedItem);
        if (item.Type == itMedicine && item.Scope == 1) wholeParty = true;
    }
    if (UsedItem == 0 || Item(UsedItem).Type == itSkillItem) {
        const uint8_t scope = Skill(UsedSkill).Scope;
        if (scope == 4) wholeParty = true;
        if (scope == 2) userOnly = true;
    }
    if (wholeParty) {
        TargetWindow.CursorHeight = MemberCount() * 58 - 10;
        TargetWindow.ItemCount = 1;
    } else if (userOnly) {
        TargetWindow.TopMargin = StatusWindow.Cursor * 58 + 8;
        TargetWindow.ItemCount = 1;
    }
}

void TQyrMenuScene::OpenItemTarget() {
    FadeOut(20);
    ClearToBackground();
    SubState = msItemTarget;
    // Kept for ReturnToItemList, which sets the list up anew and then puts the view back.
    ItemTopRow = ItemWindow.TopRow;
    ItemCursor = ItemWindow.Cursor;
    ItemWindow.Hide();
    TargetWindow.Setup();
    ShapeTargetCursor();
    RefreshItemTarget();
    FadeIn(20);
}

void TQyrMenuScene::ReturnToItemList() {
    FadeOut(20);
    SubState = msItemList;
    TargetWindow.Hide();
    ItemWindow.Setup(0);
    // Using up the last item may have emptied the list, and then there is no row to go back to.
    // UpdateHelp comes after the cursor is set, so that the help matches the restored row.
    if (ItemWindow.ItemCount > 0) {
        ItemWindow.SetTopRow(ItemTopRow);
        ItemWindow.SetCursor(ItemCursor);
        ItemWindow.UpdateHelp();
    }
    FadeIn(20);
}

void TQyrMenuScene::OpenSkillList() {
    FadeOut(20);
    ClearToBackground();
    SubState = msSkillList;
    if (TQyrgPlayerItem* member = ChosenMember()) SkillWindow.Setup(member->ID, -1);
    FadeIn(20);
}

void TQyrMenuScene::OpenSkillTarget() {
    FadeOut(20);
    ClearToBackground();
    SubState = msSkillTarget;
    SkillTopRow = SkillWindow.TopRow;
    SkillCursor = SkillWindow.Cursor;
    SkillWindow.Hide();
    TargetWindow.Setup();
    ShapeTargetCursor();
    RefreshSkillTarget();
    FadeIn(20);
}

void TQyrMenuScene::ReturnToSkillList() {
    FadeOut(20);
    ClearToBackground();
    SubState = msSkillList;
    TargetWindow.Hide();
    if (TQyrgPlayerItem* member = ChosenMember()) SkillWindow.Setup(member->ID, -1);
    SkillWindow.SetTopRow(SkillTopRow);
    SkillWindow.SetCursor(SkillCursor);
    SkillWindow.UpdateHelp();
    FadeIn(20);
}

void TQyrMenuScene::OpenTeleportList() {
    FadeOut(20);
    ClearToBackground();
    // This screen opens from either list, so the positions of both are kept; UpdateTeleport picks
    // the way back by UsedItem.
    ItemTopRow = ItemWindow.TopRow;
    ItemCursor = ItemWindow.Cursor;
    SkillTopRow = SkillWindow.TopRow;
    SkillCursor = SkillWindow.Cursor;
    ItemWindow.Hide();
    SkillWindow.Hide();
    SubState = msTeleport;
    TeleportWindow.Setup();
    FadeIn(20);
}

void TQyrMenuScene::OpenEquip() {
    FadeOut(20);
    ClearToBackground();
    SubState = msEquip;
    if (TQyrgPlayerItem* member = ChosenMember()) EquipWindow.Setup(member->ID);
    FadeIn(20);
}

void TQyrMenuScene::OpenEndGame() {
    FadeOut(20);
    ClearToBackground();
    SubState = msEndGame;
    EndWindow.Setup();
    FadeIn(20);
}

void TQyrMenuScene::OpenStatus() {
    FadeOut(20);
    ClearToBackground();
    SubState = msStatus;
    if (TQyrgPlayerItem* member = ChosenMember()) StatusViewWindow.Setup(member->ID);
    GoldWindow.Open(0, 208, 124, 32, false);
    FadeIn(20);
}

void TQyrMenuScene::OpenOrder() {
    FadeOut(20);
    ClearToBackground();
    SubState = msOrder;
    SortWindow.Setup();
    FadeIn(20);
}

// ---- the frame ----

void TQyrMenuScene::Update() {
    if (!Started) Start();
    switch (SubState) {
    case msMain:
        UpdateMain();
        break;
    case msItemList:
        UpdateItemList();
        break;
    case msItemTarget:
        TargetWindow.Update();
        if (Triggered(ibDecide)) {
            UseItemOnTarget();
        } else if (Triggered(ibCancel)) {
            Play(&TQyrgSystem::CancelSound);
            ReturnToItemList();
        }
        break;
    case msSkillList:
        UpdateSkillList();
        break;
    case msSkillTarget:
        TargetWindow.Update();
        if (Triggered(ibDecide)) {
            UseSkillOnTargets();
        } else if (Triggered(ibCancel)) {
            Play(&TQyrgSystem::CancelSound);
            ReturnToSkillList();
        }
        break;
    case msTeleport:
        UpdateTeleport();
        break;
    case msEquip:
        // The cancel key is not tested here: the window hides itself when it is done, and its
        // being hidden is the sign to go back.
        EquipWindow.Update();
        if (!EquipWindow.IsVisible()) ReturnToMain();
        break;
    case msEndGame:
        UpdateEndGame();
        break;
    case msStatus:
        StatusViewWindow.Update();
        if (Triggered(ibCancel)) {
            Play(&TQyrgSystem::CancelSound);
            StatusViewWindow.Hide();
            GoldWindow.Open(0, 208, 88, 32, false);
            ReturnToMain();
        }
        break;
    case msOrder:
        SortWindow.Update();
        if (SortWindow.Done) {
            StatusWindow.Hide();
            SortWindow.Hide();
            ReturnToMain();
        }
        break;
    default:
        break;
    }
}

void TQyrMenuScene::UpdateMain() {
    CommandWindow.Update();
    StatusWindow.Update();
    // One handler runs per frame, so the key press that hands over to StatusWindow in
    // ChooseCommand is not read again by ChooseMember in the same frame. CommandWindow is tested
    // first, so making it active is enough to return to the commands.
    if (CommandWindow.Active)
        ChooseCommand();
    else if (StatusWindow.Active)
        ChooseMember();
}

void TQyrMenuScene::ChooseCommand() {
    if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        Leave();
        return;
    }
    if (!Triggered(ibDecide)) return;
    const bool members = MemberCount() > 0;
    if (CommandWindow.Cursor >= MenuCount()) {
        Play(&TQyrgSystem::DecisionSound);
        OpenEndGame();
        return;
    }
    switch (CommandAt(CommandWindow.Cursor)) {
    case mcItem:
        if (!members) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        Play(&TQyrgSystem::DecisionSound);
        OpenItemList();
        break;
    case mcSave:
        if (!GameSystem->CanSave || !SaveFileScene) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        Play(&TQyrgSystem::DecisionSound);
        // Leave sets the scene to the map, so the save scene has to be set after it. ReturnToMenu
        // 1 is what Start later reads to put the cursor back on the first command.
        Leave();
        SaveFileScene->SaveMode = 1;
        SaveFileScene->ReturnToMenu = 1;
        GameSystem->Scene = scSaveFile;
        break;
    case mcOrder:
        if (MemberCount() < 2) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        Play(&TQyrgSystem::DecisionSound);
        OpenOrder();
        break;
    case mcWaitMode:
        Play(&TQyrgSystem::DecisionSound);
        GameSystem->BattleWaitMode = GameSystem->BattleWaitMode ? 0 : 1;
        CommandWindow.Refresh();
        BuildCommands();
        break;
    case mcSkill:
    case mcEquipment:
    case mcStatus:
    case mcRow:
        if (!members) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        Play(&TQyrgSystem::DecisionSound);
        // The command is not stored: CommandWindow.Cursor keeps pointing at it, and ChooseMember
        // reads it from there.
        CommandWindow.SetActive(false);
        StatusWindow.SetCursor(0);
        StatusWindow.SetActive(true);
        break;
    default:
        break;
    }
}

// A member who cannot act is refused for skills but not for equipment, status or row. After a
// choice or a cancel the commands are active again. The status cursor is hidden rather than moved,
// because ChosenMember still needs its position on the screen just opened.
void TQyrMenuScene::ChooseMember() {
    if (Triggered(ibDecide)) {
        TQyrgPlayerItem* member = ChosenMember();
        const int32_t command = CommandAt(CommandWindow.Cursor);
        if (!member || (command == mcSkill && !member->CanAct())) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        Play(&TQyrgSystem::DecisionSound);
        switch (command) {
        case mcSkill:
            OpenSkillList();
            break;
        case mcEquipment:
            OpenEquip();
            break;
        case mcStatus:
            OpenStatus();
            break;
        case mcRow:
            ToggleRow(*member);
            break;
        case mcOrder:
            OpenOrder();
            break;
        default:
            break;
        }
        CommandWindow.SetActive(true);
        StatusWindow.SetCursorVisible(false);
    } else if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        CommandWindow.SetActive(true);
        StatusWindow.SetCursorVisible(false);
    }
}

// Row 0 is the front, and it is not left empty. With fewer than two members there, this member is
// put or kept in front: a lone front member stays, and one from the back comes forward. With three
// in front, a front member goes to Row 1.
void TQyrMenuScene::ToggleRow(TQyrgPlayerItem& member) {
    int32_t front = 0;
    for (int32_t i = 0; i < MemberCount(); ++i)
        if (TQyrgPlayerItem* m = GamePartyInfo->Member(i); m && m->Row == 0) ++front;
    const int32_t row = front < 2 ? 0 : (member.Row == 0 ? 1 : 0);
    member.Row = row;
    member.DesiredRow = row;
}

void TQyrMenuScene::UpdateItemList() {
    ItemWindow.Update();
    if (Triggered(ibDecide)) {
        const int32_t id = ItemWindow.SelectedItem();
        if (!GamePartyInfo->ItemUsableNow(id)) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        UsedItem = id;
        Play(&TQyrgSystem::DecisionSound);
        const TQyrItemItem& item = Item(id);
        // An item's skill goes to the target screen if it is of a plain kind. Otherwise
        // UseSpecialSkill handles it, and PaySkill takes the item instead of SP because UsedItem
        // is set.
        if (UsesSkill(item)) {
            UsedSkill = item.SkillID;
            if (Skill(UsedSkill).IsPlainKind())
                OpenItemTarget();
            else
                UseSpecialSkill();
        } else if (item.Type == itMedicine || item.Type == itSkillBook || item.Type == itBooster) {
            OpenItemTarget();
        } else if (item.Type == itSwitchItem) {
            // A switch item needs no target. The switch is set before the event pages are
            // refreshed, so that the refresh meets its new value, and then the menu closes.
            GamePartyInfo->UseItemOnce(id);
            GameSystem->SetSwitch(item.SwitchID, 1);
            TQyrgEvent::RefreshPages();
            Leave();
        }
    } else if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        ItemWindow.Hide();
        ReturnToMain();
    }
}

void TQyrMenuScene::UpdateSkillList() {
    SkillWindow.Update();
    if (Triggered(ibDecide)) {
        TQyrgPlayerItem* member = ChosenMember();
        const int32_t skill = SkillWindow.SelectedSkill();
        if (member && member->CanUseSkill(skill)) {
            // 0 marks a direct use, so that the payment takes SP from the chosen member.
            // UseSpecialSkill also receives the ordinary skills and sends them on to the target
            // screen.
            UsedItem = 0;
            UsedSkill = skill;
            Play(&TQyrgSystem::DecisionSound);
            UseSpecialSkill();
        } else {
            Play(&TQyrgSystem::BuzzerSound);
        }
    } else if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        SkillWindow.Hide();
        ReturnToMain();
    }
}

// Called with the menu already closed and the screen dark from LeaveWithSlowFade. The events at
// the new place are updated before the fade-in shows them.
void TQyrMenuScene::ShowFieldAfterMove() {
    if (FieldScene) {
        FieldScene->RefreshEvents();
        FieldScene->FadeIn(2);
    }
}

void TQyrMenuScene::UpdateTeleport() {
    TeleportWindow.Update();
    if (Triggered(ibDecide)) {
        // Row 0 of the window is entry 1, so entry 0 is not offered. With a Count of 3, rows 0 and
        // 1 are valid; with a Count of 1 or less even row 0 gives the buzzer.
        const int32_t index = TeleportWindow.Cursor + 1;
        if (index >= GameTeleport->Count()) {
            Play(&TQyrgSystem::BuzzerSound);
            return;
        }
        GameSystem->PlaySound(Skill(UsedSkill).Sound);
        // Paid now that a place is chosen, so backing out of the list costs nothing. The index was
        // taken above, before leaving hides the window, and the move itself runs while the screen
        // is dark.
        PaySkill();
        LeaveWithSlowFade();
        GameTeleport->ItemByIndex(index)->Execute();
        ShowFieldAfterMove();
    } else if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        TeleportWindow.Hide();
        if (UsedItem != 0)
            ReturnToItemList();
        else
            ReturnToSkillList();
    }
}

void TQyrMenuScene::UpdateEndGame() {
    EndWindow.Update();
    if (Triggered(ibDecide)) {
        Play(&TQyrgSystem::DecisionSound);
        if (EndWindow.Cursor != 0) {
            ReturnToMain();
            return;
        }
        GameSystem->FadeOutMusic(400);
        LeaveWithSlowFade();
        GameDraw->Reset();
    } else if (Triggered(ibCancel)) {
        Play(&TQyrgSystem::CancelSound);
        ReturnToMain();
    }
}

// ---- item and skill use ----

void TQyrMenuScene::PaySkill() {
    if (UsedItem != 0) {
        GamePartyInfo->UseItemOnce(UsedItem);
    } else if (TQyrgPlayerItem* member = ChosenMember()) {
        member->LoseSP(member->SkillSPCost(UsedSkill));
    }
}

// Teleport is not paid here but in UpdateTeleport, once a place is picked. Escape and switch
// skills need no further choice, so sound, payment and effect follow at once and the menu closes.
// Other kinds go to the target screen, where UseSkillOnTargets takes the payment.
void TQyrMenuScene::UseSpecialSkill() {
    const TQyrSkillItem& skill = Skill(UsedSkill);
    switch (skill.Kind) {
    case skTeleport:
        OpenTeleportList();
        break;
    case skEscape:
        GameSystem->PlaySound(skill.Sound);
        PaySkill();
        LeaveWithSlowFade();
        GameTeleport->EscapePosition().Execute();
        ShowFieldAfterMove();
        break;
    case skSwitch:
        GameSystem->PlaySound(skill.Sound);
        PaySkill();
        GameSystem->SetSwitch(skill.SwitchID, 1);
        TQyrgEvent::RefreshPages();
        Leave();
        break;
    default:
        OpenSkillTarget();
        break;
    }
}

// Runs on opening and again after each successful use, so that the count shown follows the items
// left. The screen stays open at 0, and UseItemOnTarget then answers with the buzzer.
void TQyrMenuScene::RefreshItemTarget() {
    TargetWindow.Refresh();
    TargetWindow.NameWindow.Refresh();
    TargetWindow.NameWindow.DrawText(8, 8, Item(UsedItem).Name, 0, true);
    TargetWindow.CountWindow.Refresh();
    TargetWindow.CountWindow.DrawText(8, 8, Term(vtPossessed), 1, true);
    TargetWindow.CountWindow.DrawText(116, 8, Format("%2d", GamePartyInfo->ItemCount(UsedItem)), 0,
                                      true);
    TargetWindow.SetActive(true);
}

void TQyrMenuScene::RefreshSkillTarget() {
    const TQyrSkillItem& skill = Skill(UsedSkill);
    TargetWindow.Refresh();
    TargetWindow.NameWindow.Refresh();
    TargetWindow.NameWindow.DrawText(8, 8, skill.Name, 0, true);
    TargetWindow.CountWindow.Refresh();
    TargetWindow.CountWindow.DrawText(8, 8, Term(vtSPCost), 1, true);
    TQyrgPlayerItem* member = ChosenMember();
    const int32_t cost = member ? member->SkillSPCost(UsedSkill) : 0;
    // A percent cost shows the number alone, like a fixed one.
    if (skill.SPCostPercent != 0 && skill.SPPercent > 99)
        TargetWindow.CountWindow.DrawText(104, 8, Format("%3d", cost), 0, true);
    else if (skill.SPCostPercent != 0)
        TargetWindow.CountWindow.DrawText(110, 8, Format("%2d", cost), 0, true);
    else
        TargetWindow.CountWindow.DrawText(110, 8, Format("%3d", cost), 0, true);
    TargetWindow.SetActive(true);
}

// Returns whether anything changed, and the item is taken only if so. A member with full HP and SP
// and nothing to cure therefore leaves it unused.
bool TQyrMenuScene::ApplyMedicine(TQyrgPlayerItem& member) {
    const TQyrItemItem& item = Item(UsedItem);
    if (!TQyrgPartyInfo::MayUseItem(member, UsedItem)) return false;
    const int32_t h0 = member.HP;
    if (item.DeadOnly && h0 != 0) return false;
    bool effect = false;
    // A share of the maximum plus fixed points: a maximum of 250 with HPRate 30 and HPPoints 20
    // gives 75 + 20 = 95. The 64-bit sum and the clamp keep large and negative results within 0 to
    // INT32_MAX.
    const int32_t hpAmount = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(member.GetMaxHP()) * item.HPRate / 100 + item.HPPoints, 0, INT32_MAX));
    const int32_t spAmount = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(member.GetMaxSP()) * item.SPRate / 100 + item.SPPoints, 0, INT32_MAX));
    if ((item.HPRate > 0 || item.HPPoints > 0) && member.RecoverHP(hpAmount) > 0) effect = true;
    if ((item.SPRate > 0 || item.SPPoints > 0) && member.RecoverSP(spAmount) > 0) effect = true;
    for (int32_t c = 1; c <= ConditionCount(); ++c)
        if (item.GetStateFlag(c) != 0 && member.GetConditionTurns(c) > 0) {
            member.RemoveCondition(c);
            effect = true;
        }
    // For a member who was dead at the start and is alive now. The amount is one less because at
    // least 1 HP is already there: with an amount of 95 and 1 HP on revival, 94 more make 95.
    if (h0 == 0 && member.HP > 0) member.RecoverHP(std::max(0, hpAmount - 1));
    return effect;
}

void TQyrMenuScene::UseItemOnTarget() {
    if (GamePartyInfo->ItemCount(UsedItem) <= 0) {
        Play(&TQyrgSystem::BuzzerSound);
        return;
    }
    const TQyrItemItem& item = Item(UsedItem);
    if (UsesSkill(item)) {
        UseSkillOnTargets();
        return;
    }
    bool effect = false;
    TQyrgPlayerItem* target = TargetMember();
    if (item.Type == itMedicine) {
        if (item.Scope == 0) {
            if (target) effect = ApplyMedicine(*target);
        } else if (item.Scope == 1) {
            // The loop does not stop at the first success, so the whole party is treated, while a
            // single use of the item is taken for all of them.
            for (int32_t i = 0; i < MemberCount(); ++i)
                if (TQyrgPlayerItem* m = GamePartyInfo->Member(i); m && ApplyMedicine(*m))
                    effect = true;
        }
    } else if (item.Type == itSkillBook) {
        if (target && TQyrgPartyInfo::MayUseItem(*target, UsedItem) && target->HP > 0 &&
            !target->KnowsSkill(item.SkillID)) {
            target->LearnSkill(item.SkillID);
            effect = true;
        }
    } else if (item.Type == itBooster) {
        if (target && TQyrgPartyInfo::MayUseItem(*target, UsedItem) && target->HP > 0) {
            for (int32_t p = 0; p < TQyrItemItem::BoostCount; ++p)
                target->ChangeParamModifier(p, item.Boosts[p]);
            effect = true;
        }
    }
    if (!effect) {
        Play(&TQyrgSystem::BuzzerSound);
        return;
    }
    Play(&TQyrgSystem::ItemUseSound);
    GamePartyInfo->UseItemOnce(UsedItem);
    RefreshItemTarget();
}

bool TQyrMenuScene::ApplySkill(TQyrgPlayerItem& user, TQyrgPlayerItem& target) {
    const TQyrSkillItem& skill = Skill(UsedSkill);
    // v may be negative and is raised to 0 for the recoveries. dead is noted before anything is
    // applied, because curing a condition below can bring the target back.
    const int32_t v = user.SkillDamage(UsedSkill, target);
    const bool dead = target.HP == 0;
    bool effect = false;
    if (skill.AffectsHP && target.RecoverHP(std::max(v, 0)) > 0) effect = true;
    if (skill.AffectsSP && target.RecoverSP(std::max(v, 0)) > 0) effect = true;
    for (int32_t c = 1; c <= ConditionCount(); ++c) {
        if (skill.GetStateFlag(c) == 0) continue;
        if (skill.ReverseConditions == 0 && target.GetConditionTurns(c) > 0) {
            target.RemoveCondition(c);
            effect = true;
            if (dead && target.HP > 0) {
                // A revived target gets the rest of the amount, one less for the HP it already
                // has. Without AffectsHP, v counts as a percentage of the maximum: 30 with a
                // maximum of 250 gives 75 - 1 = 74. The clamp turns a negative result into 0.
                const int64_t amount = skill.AffectsHP
                                           ? static_cast<int64_t>(v) - 1
                                           : static_cast<int64_t>(v) * target.GetMaxHP() / 100 - 1;
                target.RecoverHP(static_cast<int32_t>(std::clamp<int64_t>(amount, 0, INT32_MAX)));
            }
        } else if (skill.ReverseConditions == 1 && target.GetConditionTurns(c) == 0) {
            target.AddCondition(c);
            effect = true;
        }
    }
    return effect;
}

void TQyrMenuScene::UseSkillOnTargets() {
    TQyrgPlayerItem* user = nullptr;
    if (UsedItem != 0) {
        // An item's skill is cast by the member with the highest level among those who may use the
        // item and can act. The strict comparison keeps the first on a tie: levels 12, 15 and 15
        // choose the second member.
        for (int32_t i = 0; i < MemberCount(); ++i) {
            TQyrgPlayerItem* m = GamePartyInfo->Member(i);
            if (!m || !TQyrgPartyInfo::MayUseItem(*m, UsedItem) || !m->CanAct()) continue;
            if (!user || m->GetLevel() > user->GetLevel()) user = m;
        }
    } else {
        user = ChosenMember();
        // Tested for each use, because the screen stays open and the use before has cost SP.
        if (user && !user->CanUseSkill(UsedSkill)) user = nullptr;
    }
    if (!user) {
        Play(&TQyrgSystem::BuzzerSound);
        return;
    }
    const TQyrSkillItem& skill = Skill(UsedSkill);
    bool effect = false;
    // Scope 2 is the user, 3 the member under the cursor and 4 the whole party. Another scope has
    // no effect and ends in the buzzer with nothing paid.
    switch (skill.Scope) {
    case 2:
        effect = ApplySkill(*user, *user);
        break;
    case 3:
        if (TQyrgPlayerItem* target = TargetMember()) effect = ApplySkill(*user, *target);
        break;
    case 4:
        for (int32_t i = 0; i < MemberCount(); ++i)
            if (TQyrgPlayerItem* m = GamePartyInfo->Member(i); m && ApplySkill(*user, *m))
                effect = true;
        break;
    default:
        break;
    }
    if (!effect) {
        Play(&TQyrgSystem::BuzzerSound);
        return;
    }
    // The first timing whose sound is not (OFF) gives the one sound of this use; the later ones
    // are skipped.
    const TQyrAnimationItem& animation = *DbAnimation->ItemByID(skill.Animation);
    for (int32_t i = 0; i < animation.Timings.Count(); ++i) {
        const TQyrAnimationTimingItem* timing = animation.Timings.ItemByIndex(i);
        if (timing && timing->Sound.FileName != "(OFF)") {
            GameSystem->PlaySound(timing->Sound);
            break;
        }
    }
    if (UsedItem != 0) {
        GamePartyInfo->UseItemOnce(UsedItem);
        RefreshItemTarget();
    } else {
        user->LoseSP(user->SkillSPCost(UsedSkill));
        RefreshSkillTarget();
    }
}

} // namespace kivo

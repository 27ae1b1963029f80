// The battle's command input and time gauges: the state step, the party
// command (Fight, Auto, Escape) with its slides, the choice of the hero
// whose gauge is full, the hero's command with its modal target, skill and
// item choices, the queuing of decided actions and the party's escape. The
// gauges run in the party status window's Update, the command logic in the
// hero command window's Update; both run inside the battle tick.
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

namespace {

// Battle command types.
constexpr int32_t ctAttack = 0;
constexpr int32_t ctSkill = 1;
constexpr int32_t ctSkillSubset = 2;
constexpr int32_t ctDefend = 3;
constexpr int32_t ctItem = 4;
constexpr int32_t ctEscape = 5;

// The battle poses the input sets.
constexpr uint8_t psReady = 15;
constexpr uint8_t psRunning = 16;

// ReadyQueue is worked as four entries, each the party slot of a hero whose gauge has filled, in
// the order they filled; -1 marks a free entry. The entries are slots, not actor IDs.
constexpr int32_t QueueSlots = 4;

// Without an input object no button counts as pressed, so the callers need no null check of their
// own.
bool Triggered(TInputButton button) {
    return GameInput && GameInput->IsTriggered(button);
}
bool Repeated(TInputButton button) {
    return GameInput && GameInput->IsRepeated(button);
}

// Takes the getter as a member pointer, so one null check on GameSystem covers the four sound
// helpers below.
void PlaySystemSound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    if (GameSystem) GameSystem->PlaySound((GameSystem->*sound)());
}
void DecisionSound() {
    PlaySystemSound(&TQyrgSystem::DecisionSound);
}
void CancelSound() {
    PlaySystemSound(&TQyrgSystem::CancelSound);
}
void BuzzerSound() {
    PlaySystemSound(&TQyrgSystem::BuzzerSound);
}
void EscapeSound() {
    PlaySystemSound(&TQyrgSystem::EscapeSound);
}

// The modal choices call this once per pass, before the tick, so that the tick and the key tests
// after it see the same input.
void LatchInput() {
    if (GameInput) GameInput->Update();
}
void FlushKeys() {
    if (GameInput) GameInput->Flush();
}
void RestartTiming() {
    if (GameDraw) GameDraw->ResetTiming();
}

std::string Term(int32_t code) {
    return DbVocabulary ? DbVocabulary->GetTerm(code) : std::string();
}

int32_t PartySize() {
    return GamePartyInfo ? GamePartyInfo->MemberCount : 0;
}
TQyrgPlayerItem* Member(int32_t slot) {
    return GamePartyInfo ? GamePartyInfo->Member(slot) : nullptr;
}
int32_t EnemyCount() {
    return GameMonster ? GameMonster->Count() : 0;
}
// Gives null for an index outside the monster list, which lets QueueEnemyAction take an index
// unchecked; loops that stay below EnemyCount use the result directly.
TQyrgMonsterItem* Enemy(int32_t index) {
    return index >= 0 && index < EnemyCount() ? GameMonster->ItemByIndex(index) : nullptr;
}

bool PartyAnimationPlays() {
    return GamePlayer && GamePlayer->AnimationActive != 0;
}
// Gauges of both sides stand still while either side animates. PartyAnimationPlays alone decides
// whether a full hero may enter the ready queue.
bool SideAnimationPlays() {
    return PartyAnimationPlays() || (GameMonster && GameMonster->AnimationActive != 0);
}
bool BattleEventRuns() {
    return GameBattleScripter && GameBattleScripter->IsRunning();
}
bool WaitMode() {
    return GameSystem && GameSystem->BattleWaitMode != 0;
}
void ClearPageFlags() {
    if (GameBattleScripter) GameBattleScripter->ClearPageFlags();
}
void CountPartyTurn() {
    if (GamePartyInfo) GamePartyInfo->CountTurn();
}

// The gauge a battler of the agility gains in one frame when the agilities
// of everybody present add up to s. Neither divisor is ever 0: one that
// comes out as 0 counts as 1.
int32_t GaugeStep(int32_t s, int32_t agility) {
    // The sums are done in 64 bits because agility + 1 and s * 100 can pass the 32-bit range. With
    // s = 200, agility 49 gives 20000 / 50 = 400 and a step of GaugeMax / 400; agility 99 gives
    // 20000 / 100 = 200, so that gauge fills about twice as fast. A larger s slows everybody down.
    int64_t inner = static_cast<int64_t>(agility) + 1;
    if (inner == 0) inner = 1;
    int64_t outer = static_cast<int64_t>(s) * 100 / inner;
    if (outer == 0) outer = 1;
    return static_cast<int32_t>(GaugeMax / outer);
}

// The type of a battle command; -1 for a command the database lacks.
int32_t CommandType(int32_t commandID) {
    if (!DbBattle) return -1;
    const TQyrBattleCMDItem* command = DbBattle->Commands.FindItem(commandID);
    return command ? command->CommandType : -1;
}

// The party command's row top and step.
int32_t CommandRowTop() {
    return TQyrBattleScene::Compact() ? 2 : 8;
}
int32_t CommandRowStep() {
    return TQyrBattleScene::Compact() ? 15 : 16;
}

// Re-entry guard of the hero command window: its modal choices run battle
// ticks, and the tick updates the window again.
int32_t CommandUpdateDepth = 0;

// Counts the depth up for the length of a scope. The destructor brings it down again on every
// return path of the window's Update, which has several; a missed decrement would shut the command
// window's logic off for good.
struct TDepthGuard {
    TDepthGuard() { ++CommandUpdateDepth; }
    ~TDepthGuard() { --CommandUpdateDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
};

} // namespace

// ---- the state step ----

void TQyrBattleScene::StateStep() {
    // One step of the state machine. Only the party command and the cancel out of the hero choice
    // are handled here; the hero choice and hero command themselves are driven by the windows'
    // Update methods, which change State in turn.
    switch (State) {
    case stPartyCommand:
        if (Triggered(ibDecide)) {
            switch (PartyCommandWindow.Cursor) {
            case 0:
            case 1:
                DecisionSound();
                // Both choices set ActsAutomatically before the slide and the hero choice, since
                // that flag decides whether a ready hero gets a menu or acts alone.
                if (PartyCommandWindow.Cursor == 0)
                    ChooseFight();
                else
                    ChooseAuto();
                ActingHeroIndex = -1;
                // The slide runs battle ticks while State is still stPartyCommand, so gauges do
                // not fill until BeginHeroChoice has changed the state.
                SlideOut();
                BeginHeroChoice();
                break;
            case 2:
                if (CanEscapeParty()) {
                    DecisionSound();
                    StartEscape();
                } else {
                    BuzzerSound();
                }
                break;
            default:
                break;
            }
        } else if (Layout() == 0) {
            ActingHeroIndex = -1;
            SlideOut();
            BeginHeroChoice();
        }
        break;
    case stHeroChoice:
        // CancelRequest is raised by the party status window's Update when cancel is pressed
        // during the hero choice; this step answers it.
        if (PartyStatusWindow.CancelRequest != 0 && Layout() != 0) {
            CancelSound();
            // The Escape row is drawn again because CanEscapeParty may have changed since the
            // window was set up: colour 3 when escape is refused, 0 when it is open.
            PartyCommandWindow.DrawText(8, CommandRowTop() + 2 * CommandRowStep(), Term(vtEscape),
                                        CanEscapeParty() ? 0 : 3, true);
            PartyStatusWindow.SetCursorVisible(false);
            if (Layout() == 2) HeroCommandWindow.Hide();
            SlideIn();
            PartyCommandWindow.SetActive(true);
            State = stPartyCommand;
            // Cleared last. During the slide State is still stHeroChoice, and the pending request
            // is what makes the status window's Update return before its gauges; once the state is
            // stPartyCommand, that state holds them.
            PartyStatusWindow.CancelRequest = 0;
        } else {
            ExecuteNext();
        }
        break;
    case stHeroCommand:
        ExecuteNext();
        break;
    case stEscaping:
        RunAway();
        break;
    default:
        break;
    }
}

// ---- the party command ----

void TQyrBattleScene::BeginPartyCommand() {
    // The battle events run before any window is laid out, so what they change, such as the party
    // or the escape conditions, is already in force when the rows are drawn.
    EventsEnabled = true;
    RunBattleEvents(nullptr, ptPartyCommand);
    BattleMessageWindow.Hide();
    HeroCommandWindow.SetCursorVisible(false);
    PartyStatusWindow.Layout();
    const int32_t layout = Layout();
    if (layout == 0) {
        EnemyTargetWindow.Setup();
        EnemyTargetWindow.SetCursorVisible(false);
    } else {
        // Layout 1 moves the status window right by 76, the width of the party command window set
        // up at x 0.
        if (layout == 1) PartyStatusWindow.X = 76;
        // Both forms end at the same bottom edge: 172 + 68 and 160 + 80 are both 240.
        if (Compact())
            PartyCommandWindow.Setup(0, 172, 76, 68, false);
        else
            PartyCommandWindow.Setup(0, 160, 76, 80, false);
        const int32_t t = CommandRowTop(), h = CommandRowStep();
        PartyCommandWindow.DrawText(8, t, Term(vtFight), 0, true);
        PartyCommandWindow.DrawText(8, t + h, Term(vtAuto), 0, true);
        PartyCommandWindow.DrawText(8, t + 2 * h, Term(vtEscape), CanEscapeParty() ? 0 : 3, true);
    }
    PartyCommandWindow.ItemCount = 3;
    PartyCommandWindow.SetActive(true);
    SetState(stPartyCommand);
}

// Fight does not hand every hero to the player: a member whose own AutoBattle is set still acts
// automatically. The flag is written for each member, so an earlier Auto choice is undone.
void TQyrBattleScene::ChooseFight() {
    AutoBattle = false;
    BattleAutoOption = false;
    for (int32_t i = 0; i < PartySize(); ++i)
        if (TQyrgPlayerItem* member = Member(i))
            member->ActsAutomatically = member->AutoBattle != 0 ? 1 : 0;
}

// Auto marks every member, whatever the member's own AutoBattle says. FirstAutoHero then picks
// each one up as soon as it is in the ready queue.
void TQyrBattleScene::ChooseAuto() {
    AutoBattle = true;
    BattleAutoOption = true;
    for (int32_t i = 0; i < PartySize(); ++i)
        if (TQyrgPlayerItem* member = Member(i)) member->ActsAutomatically = 1;
}

void TQyrBattleScene::SlideOut() {
    RestartTiming();
    if (Layout() != 0) {
        // Nine steps of 8 pixels. The party command goes from -12 to -76, just its own width out
        // of view, the status window from 64 to 0, and the hero command from 308 to 244, the place
        // BuildCommandWindow is given in layout 1.
        for (int32_t i = 1; i <= 9; ++i) {
            PartyCommandWindow.X = -8 * i - 4;
            PartyStatusWindow.X = 72 - 8 * i;
            HeroCommandWindow.X = 316 - 8 * i;
            Tick();
            WaitFrame();
        }
    }
    // Keys pressed during the slide are dropped before the next state reads input.
    FlushKeys();
}

void TQyrBattleScene::SlideIn() {
    RestartTiming();
    if (Layout() != 0) {
        // The way back of SlideOut in nine steps: n = 8 puts the windows at -64, 12 and 256, n = 0
        // at 0, 76 and 320.
        for (int32_t n = 8; n >= 0; --n) {
            PartyCommandWindow.X = -8 * n;
            PartyStatusWindow.X = 76 - 8 * n;
            HeroCommandWindow.X = 320 - 8 * n;
            Tick();
            WaitFrame();
        }
    }
    FlushKeys();
}

// ---- the hero choice and the hero command ----

void TQyrBattleScene::SetState(uint8_t value) {
    // An escape under way is final as far as this method goes: later calls from the windows or the
    // modal choices cannot pull the battle out of stEscaping before StateStep reaches RunAway.
    if (State != stEscaping) State = value;
}

void TQyrBattleScene::SetReadyHero(int32_t i, int32_t value) {
    // An index outside the queue is ignored here and reads as -1 in ReadyHero, the same value as a
    // free entry.
    if (i < 0 || i >= QueueSlots) return;
    ReadyQueue[static_cast<size_t>(i)] = value;
}

int32_t TQyrBattleScene::ReadyHero(int32_t i) const {
    if (i < 0 || i >= static_cast<int32_t>(ReadyQueue.size())) return -1;
    return ReadyQueue[static_cast<size_t>(i)];
}

void TQyrBattleScene::BeginHeroChoice() {
    PartyCommandWindow.SetActive(false);
    PartyStatusWindow.SetCursorVisible(false);
    // The cursor moves only when some hero is ready. Otherwise slot 0 merely serves as the hero
    // whose commands layout 1 shows beside the status window.
    int32_t a = ReadyQueue[0];
    if (a >= 0)
        PartyStatusWindow.SetCursor(a);
    else
        a = 0;
    if (Layout() == 1)
        if (TQyrgPlayerItem* member = Member(a)) {
            BuildCommandWindow(member->ID, 244, 160);
            HeroCommandWindow.SetCursorVisible(false);
        }
    SetState(stHeroChoice);
}

void TQyrBattleScene::PreviewHeroCommand() {
    // The cursor can be negative while nothing is selected; the first member is shown then.
    TQyrgPlayerItem* member = Member(std::max(PartyStatusWindow.Cursor, 0));
    if (!member) return;
    const int32_t layout = Layout();
    // Only shows the commands of the hero under the cursor. The window is not made active here, so
    // OpenHeroCommand can still tell that no command is being entered.
    const int32_t x = layout == 2 ? 0 : layout == 1 ? 244 : 16;
    BuildCommandWindow(member->ID, x, layout == 2 ? 80 : 160);
}

void TQyrBattleScene::OpenHeroCommand(int32_t index) {
    // With the command window already active only the state is set. The window's Update calls this
    // on every undecided frame, and rebuilding it each time would lose the cursor.
    if (HeroCommandWindow.Active == 0) {
        PartyCommandWindow.SetActive(false);
        PartyStatusWindow.SetActive(false);
        const int32_t layout = Layout();
        int32_t x;
        if (layout == 0) {
            // Layout 0 has no choice of hero by cursor, so the cursor is put on the hero whose
            // turn it is.
            PartyStatusWindow.SetCursor(index);
            PartyStatusWindow.SetCursorVisible(true);
            x = 28;
        } else {
            x = layout == 2 ? 0 : 244;
        }
        if (TQyrgPlayerItem* member = Member(index)) {
            BuildCommandWindow(member->ID, x, layout == 2 ? 80 : 160);
            HeroCommandWindow.SetActive(true);
        }
    }
    SetState(stHeroCommand);
}

void TQyrBattleScene::BuildCommandWindow(int32_t actorID, int32_t x, int32_t y) {
    // Closes what was shown for the previous hero before the window is set up for this one. Size
    // and place depend on Compact; the compact form starts 12 lower and is 12 less high, so the
    // bottom edge stays put.
    HeroCommandWindow.Hide();
    HeroCommandWindow.ActorID = actorID;
    if (Compact())
        HeroCommandWindow.Setup(x, y + 12, 76, 68, false);
    else
        HeroCommandWindow.Setup(x, y, 76, 80, false);
    int32_t commands = 0;
    if (GamePlayer) {
        // The result is used without a null check, so the actor ID must exist; the callers pass
        // the ID of a current party member.
        const TQyrgPlayerItem& actor = *GamePlayer->ItemByID(actorID);
        // Commands are counted up to the first entry that is not above 0, at most six.
        while (commands < 6 && actor.GetBattleCommand(commands) > 0)
            ++commands;
    }
    // The additional row is the row change. A hero with three commands gets four rows, and on the
    // last one GetBattleCommand yields a value not above 0, which the window's Update treats as
    // changing rows.
    HeroCommandWindow.ItemCount = commands + 1;
    HeroCommandWindow.Refresh();
}

// ---- the modal choices ----

bool TQyrBattleScene::ChooseEnemy() {
    EnemyTargetWindow.Setup();
    if (Layout() == 1) {
        PartyStatusWindow.Layout();
        PartyStatusWindow.X = 0;
        PreviewHeroCommand();
    }
    RestartTiming();
    // Set only while the loop runs and cleared on both ways out.
    ChoosingTarget = true;
    EnemyTargetWindow.SetCursorVisible(true);
    EnemyTargetWindow.SetActive(true);
    // A modal loop inside the battle tick: it latches input, ticks and waits a frame by itself
    // until a key ends it. Gauges and queued actions can therefore go on meanwhile, and the hero
    // command window's depth guard keeps that tick from starting a second choice.
    for (;;) {
        LatchInput();
        Tick();
        if (Triggered(ibDecide)) break;
        if (Triggered(ibCancel)) {
            CancelSound();
            PartyStatusWindow.Hide();
            EnemyTargetWindow.SetCursorVisible(false);
            ChoosingTarget = false;
            // Keys are flushed on both ways out, because the caller may be a skill or item loop
            // that polls the same two buttons.
            FlushKeys();
            EnemyTargetWindow.Hide();
            return false;
        }
        WaitFrame();
    }
    ChoosingTarget = false;
    DecisionSound();
    // The target is written into the acting hero's action, where QueueHeroAction later reads it.
    // The selection is taken while the target window is still open.
    if (ActingHero) {
        ActingHero->Action.TargetSide = tsOneEnemy;
        ActingHero->Action.TargetIndex = EnemyTargetWindow.SelectedEnemy();
    }
    FlushKeys();
    EnemyTargetWindow.Hide();
    return true;
}

// Works as ChooseEnemy does, with the cursor of the ally window taken as the party slot of the
// target. On cancel the hero's action keeps its earlier target.
bool TQyrBattleScene::ChooseAlly() {
    RestartTiming();
    AllyTargetWindow.Layout();
    const int32_t layout = Layout();
    if (layout != 0) AllyTargetWindow.X = 0;
    if (layout == 1) PreviewHeroCommand();
    AllyTargetWindow.SetActive(true);
    for (;;) {
        LatchInput();
        Tick();
        if (Triggered(ibDecide)) break;
        if (Triggered(ibCancel)) {
            CancelSound();
            FlushKeys();
            AllyTargetWindow.Hide();
            return false;
        }
        WaitFrame();
    }
    DecisionSound();
    if (ActingHero) {
        ActingHero->Action.TargetSide = tsOneActor;
        ActingHero->Action.TargetIndex = AllyTargetWindow.Cursor;
    }
    FlushKeys();
    AllyTargetWindow.Hide();
    return true;
}

bool TQyrBattleScene::ChooseSkillTarget(int32_t skillID) {
    const TQyrSkillItem& skill = *DbSkill->ItemByID(skillID);
    if (skill.Kind == skTeleport || skill.Kind == skEscape || skill.Kind == skSwitch) {
        // These kinds need no target. The side is still set to tsNone so that a target left from
        // an earlier turn does not stay in the action.
        if (ActingHero) ActingHero->Action.TargetSide = tsNone;
        return true;
    }
    // Layouts other than 0 close the list before a target is chosen; layout 0 keeps it open until
    // the choice is over.
    const bool hideFirst = Layout() != 0;
    if (hideFirst) SkillWindow.Hide();
    bool chosen = false;
    auto target = [this](uint8_t side, int32_t index) {
        if (!ActingHero) return;
        ActingHero->Action.TargetSide = side;
        ActingHero->Action.TargetIndex = index;
    };
    switch (skill.Scope) {
    // Scopes 0 and 3 ask the player and can be cancelled. The others fix the side at once, and a
    // scope not listed counts as not chosen, which leads back to the list.
    case 0:
        chosen = ChooseEnemy();
        break;
    case 1:
        // A whole side needs no index, so the one already in the action is kept.
        target(tsAllEnemies, ActingHero ? ActingHero->Action.TargetIndex : 0);
        chosen = true;
        break;
    case 2:
        target(tsOneActor, ActingHeroIndex);
        chosen = true;
        break;
    case 3:
        chosen = ChooseAlly();
        break;
    case 4:
        target(tsAllActors, ActingHero ? ActingHero->Action.TargetIndex : 0);
        chosen = true;
        break;
    default:
        break;
    }
    if (!hideFirst) SkillWindow.Hide();
    return chosen;
}

bool TQyrBattleScene::ChooseSkill(int32_t commandID) {
    BattleMessageWindow.Hide();
    PartyStatusWindow.Hide();
    EnemyTargetWindow.Hide();
    if (!ActingHero) return false;
    TQyrgPlayerItem& hero = *ActingHero;
    SkillWindow.Setup(hero.ID, commandID);
    RestartTiming();
    // The list position is remembered in each hero's own action, so every hero comes back to the
    // skill last picked. The top row is restored before the skill is selected.
    if (hero.Action.SkillID > 0) {
        SkillWindow.SetTopRow(hero.Action.SkillTopRow);
        SkillWindow.SelectSkill(hero.Action.SkillID);
    }
    for (;;) {
        LatchInput();
        Tick();
        if (Triggered(ibDecide)) {
            // Stored before the check, so the place is remembered even when the skill cannot be
            // used and the buzzer sounds.
            hero.Action.SkillTopRow = SkillWindow.TopRow;
            hero.Action.SkillID = SkillWindow.SelectedSkill();
            if (hero.CanUseSkill(hero.Action.SkillID)) {
                DecisionSound();
                SkillWindow.SetActive(false);
                if (ChooseSkillTarget(hero.Action.SkillID)) {
                    FlushKeys();
                    SkillWindow.Hide();
                    return true;
                }
                // The target choice was cancelled. It may have opened a command preview, in layout
                // 1, and closed the skill list, so the preview goes and the list is set up again
                // before the loop continues; the next pass starts from a fresh window.
                HeroCommandWindow.Hide();
                SkillWindow.Setup(hero.ID, commandID);
                SkillWindow.SetActive(true);
            } else {
                BuzzerSound();
            }
        } else if (Triggered(ibCancel)) {
            break;
        }
        WaitFrame();
    }
    CancelSound();
    FlushKeys();
    SkillWindow.Hide();
    return false;
}

bool TQyrBattleScene::ChooseItemTarget(int32_t itemID) {
    const TQyrItemItem& item = *DbItem->ItemByID(itemID);
    const bool hideFirst = Layout() != 0;
    if (hideFirst) ItemWindow.Hide();
    // Starts as true: an item of a type not handled below needs no target and is accepted as it
    // stands.
    bool chosen = true;
    if (item.Type == itMedicine) {
        // Medicine with a scope other than 0 goes to the whole party without asking; with scope 0
        // the player picks one member.
        if (item.Scope != 0) {
            if (ActingHero) ActingHero->Action.TargetSide = tsAllActors;
        } else {
            chosen = ChooseAlly();
        }
    } else if ((item.Type >= itWeapon && item.Type <= itAccessory) || item.Type == itSkillItem) {
        // Equipment and skill items act through a skill, so the target follows that skill's kind
        // and scope, including its ways to need no target.
        chosen = ChooseSkillTarget(item.SkillID);
    }
    if (!hideFirst) ItemWindow.Hide();
    return chosen;
}

bool TQyrBattleScene::ChooseItem() {
    BattleMessageWindow.Hide();
    if (!ActingHero) return false;
    TQyrgPlayerItem& hero = *ActingHero;
    // The hero's list is rebuilt before the window is set up from it, so it matches the items held
    // at this moment.
    hero.BuildItemList();
    if (Layout() != 2) PartyStatusWindow.Hide();
    EnemyTargetWindow.Hide();
    ItemWindow.Setup(hero.ID);
    RestartTiming();
    // Unlike the skill position, this one belongs to the scene and is shared by all heroes.
    if (ItemCursor > 0) {
        ItemWindow.SetTopRow(ItemTopRow);
        ItemWindow.SetCursor(ItemCursor);
    }
    for (;;) {
        LatchInput();
        Tick();
        if (Triggered(ibDecide)) {
            ItemTopRow = ItemWindow.TopRow;
            ItemCursor = ItemWindow.Cursor;
            hero.Action.ItemID = ItemWindow.SelectedItem();
            // Both tests must hold: the hero can use the item, and the cursor really stands on it.
            // Otherwise the buzzer sounds and the list stays open.
            if (hero.CanUseItem(hero.Action.ItemID) &&
                ItemWindow.CursorOnItem(hero.Action.ItemID)) {
                DecisionSound();
                ItemWindow.SetActive(false);
                if (ChooseItemTarget(hero.Action.ItemID)) {
                    FlushKeys();
                    ItemWindow.Hide();
                    return true;
                }
                HeroCommandWindow.Hide();
                ItemWindow.Setup(hero.ID);
                ItemWindow.SetActive(true);
            } else {
                BuzzerSound();
            }
        } else if (Triggered(ibCancel)) {
            break;
        }
        WaitFrame();
    }
    CancelSound();
    ItemWindow.Hide();
    FlushKeys();
    return false;
}

// ---- queuing ----

void TQyrBattleScene::QueueHeroAction(int32_t index) {
    // The turn is counted and, at the end, the page flags are cleared on every call, even when the
    // action is not queued.
    CountPartyTurn();
    TQyrgPlayerItem* member = Member(index);
    if (member) {
        member->IncTurnCounter();
        const TQyrgUnitActItem& action = member->Action;
        const uint8_t basic = action.BasicAction;
        // An action without a target side is queued only for the basic actions listed or for an
        // automatic hero. One that fails the test leaves the hero in the ready queue with a full
        // gauge, so the command is asked for again.
        const bool queued = action.TargetSide != tsNone || basic == baAttack || basic == baDefend ||
                            basic == baEscape || basic == baNothing || basic == baChangeRow ||
                            action.Kind == akAuto;
        if (queued) {
            Actions.push_back(member);
            // The list holds a pointer to the hero, so the action chosen after the push is the one
            // that will be found there.
            if (member->Action.Kind == akAuto) member->ChooseAction();
            HeroCommandWindow.SetCursorVisible(false);
            // Takes the hero out and closes the gap. For slot 0 in a queue of 2, 0, 3, -1 the
            // result is 2, 3, -1, -1. The gauge restarts at 0, and QueueState 1 keeps it from
            // filling until the state is reset.
            for (int32_t k = 0; k < QueueSlots; ++k) {
                if (ReadyQueue[static_cast<size_t>(k)] != index) continue;
                for (int32_t m = k; m < QueueSlots - 1; ++m)
                    ReadyQueue[static_cast<size_t>(m)] = ReadyQueue[static_cast<size_t>(m + 1)];
                ReadyQueue[QueueSlots - 1] = -1;
                member->TimeGauge = 0;
                member->QueueState = 1;
                break;
            }
        }
    }
    ClearPageFlags();
}

void TQyrBattleScene::QueueEnemyAction(int32_t index) {
    CountPartyTurn();
    TQyrgMonsterItem* enemy = Enemy(index);
    if (enemy) {
        enemy->IncTurnCounter();
        // Only an enemy that joins the list chooses: an absent one has no
        // turn to plan, and the last entry belongs to someone else.
        if (enemy->Present != 0) {
            Actions.push_back(enemy);
            enemy->ChooseAction();
        }
    }
    ClearPageFlags();
}

// ---- escape ----

bool TQyrBattleScene::CanEscapeParty() const {
    // The party command offers escape only before any battle turn has been counted, and then only
    // with a first strike or in an initiative or surround battle.
    const int32_t turns = GamePartyInfo ? GamePartyInfo->BattleTurn : 0;
    return CanEscape && turns == 0 &&
           (FirstStrike || Condition == bcInitiative || Condition == bcSurround);
}

bool TQyrBattleScene::CanEscapeCommand() const {
    // The hero's own escape command does not look at the turn, only at the CanEscape flag and the
    // battle's condition.
    return CanEscape && Condition >= bcNormal && Condition <= bcSurround;
}

bool TQyrBattleScene::TryEscape() {
    // The number is drawn even with a first strike, which succeeds whatever the draw.
    const bool escaped = Random(100) < EscapeChance || FirstStrike;
    if (escaped) {
        for (int32_t i = 0; i < PartySize(); ++i)
            if (TQyrgPlayerItem* member = Member(i)) member->Action.Kind = akNone;
        StartEscape();
        return true;
    }
    BattleMessageWindow.Setup();
    BattleMessageWindow.SetLine(0, Term(vtEscapeFailed));
    Wait(10, 30);
    BattleMessageWindow.Hide();
    // Each failure makes the next try easier: a chance of 40 becomes 50, then 60.
    EscapeChance += 10;
    return false;
}

void TQyrBattleScene::StartEscape() {
    EscapeSound();
    // Only starts the escape. The battle is left when StateStep next finds stEscaping and calls
    // RunAway.
    SetState(stEscaping);
    for (int32_t i = 0; i < PartySize(); ++i)
        if (TQyrgPlayerItem* member = Member(i))
            if (!member->IsIncapacitated()) member->Pose = psRunning;
}

void TQyrBattleScene::RunAway() {
    // Clears the members' action kinds before the wait, so no decided command is still pending on
    // a hero when the battle is left.
    for (int32_t i = 0; i < PartySize(); ++i)
        if (TQyrgPlayerItem* member = Member(i)) member->Action.Kind = akNone;
    EscapeSound();
    Wait(10, 30);
    Leave(brEscape);
}

// ---- the party status window: gauges and the hero choice ----

int32_t TQyrBattleStatusWindow::FirstAutoHero() const {
    if (!BattleScene) return -1;
    // Walks the ready queue, not the party, so the hero who was ready first wins. The result is a
    // party slot, or -1 if no ready hero acts without a command.
    for (int32_t i = 0; i < PartySize() && i < QueueSlots; ++i) {
        const int32_t k = BattleScene->ReadyQueue[static_cast<size_t>(i)];
        const TQyrgPlayerItem* hero = k >= 0 ? Member(k) : nullptr;
        if (hero && hero->IsAlive() &&
            (hero->IsBerserk() || hero->IsConfused() || hero->ActsAutomatically != 0))
            return k;
    }
    return -1;
}

void TQyrBattleStatusWindow::FillEnemyGauges(int32_t s) {
    if (!BattleScene || SideAnimationPlays()) return;
    TQyrBattleScene& scene = *BattleScene;
    for (int32_t i = 0; i < EnemyCount(); ++i) {
        TQyrgMonsterItem& enemy = *Enemy(i);
        if (!enemy.IsAlive()) continue;
        // Tested before the state, so an enemy already past the maximum is queued during the party
        // command too. The break allows one enemy per call; those after it neither act nor gain in
        // this frame.
        if (enemy.TimeGauge > GaugeMax && scene.EnemiesMayAct) {
            enemy.TimeGauge = 0;
            enemy.QueueState = 1;
            scene.LastHeroID = -1;
            scene.QueueEnemyAction(i);
            break;
        }
        // In wait mode gauges fill only during the hero choice, so an open command menu stops
        // time. An enemy kept from acting goes on gaining past the maximum, which is why the sum
        // is saturated.
        if (scene.State != TQyrBattleScene::stPartyCommand && enemy.QueueState == 0 &&
            (!WaitMode() || scene.State == TQyrBattleScene::stHeroChoice))
            enemy.TimeGauge =
                SaturateToInt32(int64_t{enemy.TimeGauge} + GaugeStep(s, enemy.GetAgility()));
    }
}

void TQyrBattleStatusWindow::MoveCursorCustom() {
    const int32_t count = ItemCount;
    if (count <= 0) return;
    auto full = [](int32_t slot) {
        const TQyrgPlayerItem* member = Member(slot);
        return member && member->TimeGauge >= GaugeMax;
    };
    // The cursor skips heroes whose gauge is not full and wraps around. With four rows, down from
    // row 3 tries (3 + 1) % 4 = 0 first, and up from row 0 tries (0 + 4 - 1) % 4 = 3. If nobody
    // else is ready it stays.
    if (Repeated(ibDown))
        for (int32_t step = 1; step <= count; ++step) {
            const int32_t c = (Cursor + step) % count;
            if (full(c)) {
                Cursor = c;
                return;
            }
        }
    if (Repeated(ibUp))
        for (int32_t step = 1; step <= count; ++step) {
            const int32_t c = (Cursor + count - step) % count;
            if (full(c)) {
                Cursor = c;
                return;
            }
        }
}

void TQyrBattleStatusWindow::Update() {
    TQyrWindow::Update();
    if (!BattleScene) return;
    TQyrBattleScene& scene = *BattleScene;
    if (scene.OutcomePhase != 0) return;
    const int32_t size = PartySize();
    bool anyoneStands = false;
    for (int32_t i = 0; i < size; ++i)
        if (const TQyrgPlayerItem* member = Member(i); member && !member->IsIncapacitated())
            anyoneStands = true;
    // With every member incapacitated the battle's time stops here: no gauge moves and no enemy is
    // queued.
    if (!anyoneStands) return;

    const int32_t layout = TQyrBattleScene::Layout();
    if (layout != 0 && CursorVisible != 0 && Active != 0 && Member(Cursor)) {
        // Flashes at once when the cursor reaches another hero and again every 30 frames.
        // Resetting FlashedCursor to -1 below makes a cursor that reappears flash without delay.
        if (Cursor != FlashedCursor || FrameCounter % 30 == 0) {
            Member(Cursor)->StartFlash(31, 31, 31, 24, 16);
            FlashedCursor = Cursor;
        }
    } else {
        FlashedCursor = -1;
    }

    // A running battle event or a closed status window holds all gauges and the hero choice.
    if (BattleEventRuns() || !IsOpen()) return;
    if (layout != 0 && scene.State == TQyrBattleScene::stHeroChoice && Triggered(ibCancel)) {
        CancelRequest = 1;
        SetCursorVisible(false);
    }
    if (scene.State != TQyrBattleScene::stPartyCommand && CancelRequest != 0) return;
    // The ally target choice shows the same rows; the gauges run once a
    // frame, in the party status window alone.
    if (this != &scene.PartyStatusWindow) return;

    // The sum takes in everybody present on both sides, even those who cannot act, so a battler
    // who leaves makes the others' gauges fill faster.
    int32_t s = 0;
    for (int32_t i = 0; i < size; ++i)
        if (const TQyrgPlayerItem* member = Member(i); member && member->Present != 0)
            s += member->GetAgility();
    for (int32_t i = 0; i < EnemyCount(); ++i)
        if (const TQyrgMonsterItem* enemy = Enemy(i); enemy->Present != 0) s += enemy->GetAgility();

    for (int32_t j = 0; j < size; ++j) {
        TQyrgPlayerItem* member = Member(j);
        if (!member || !member->CanAct()) continue;
        if (member->QueueState == 0 && scene.State != TQyrBattleScene::stPartyCommand &&
            !SideAnimationPlays() && (!WaitMode() || scene.State == TQyrBattleScene::stHeroChoice))
            member->TimeGauge =
                SaturateToInt32(int64_t{member->TimeGauge} + GaugeStep(s, member->GetAgility()));
        // The gauge is cut back to the maximum, but the hero keeps gaining while QueueState is 0,
        // so the test can hold again in later frames. That lets a hero held back by a party
        // animation join afterwards, and the check for an existing entry prevents duplicates.
        if (member->TimeGauge > GaugeMax) {
            member->TimeGauge = GaugeMax;
            if (!PartyAnimationPlays())
                for (int32_t k = 0; k < QueueSlots; ++k) {
                    int32_t& entry = scene.ReadyQueue[static_cast<size_t>(k)];
                    if (entry == j) break;
                    if (entry == -1) {
                        entry = j;
                        break;
                    }
                }
        }
    }
    FillEnemyGauges(s);

    // Gauges run in other states as well; giving a ready hero the command happens only in the hero
    // choice.
    if (scene.State != TQyrBattleScene::stHeroChoice) return;
    if (scene.ReadyQueue[0] >= 0)
        for (int32_t k = 0; k < size && k < QueueSlots; ++k) {
            const int32_t entry = scene.ReadyQueue[static_cast<size_t>(k)];
            const TQyrgPlayerItem* hero = entry >= 0 ? Member(entry) : nullptr;
            if (!hero || hero->CanAct()) continue;
            for (int32_t m = k; m < size && m < QueueSlots; ++m)
                scene.ReadyQueue[static_cast<size_t>(m)] =
                    scene.ReadyQueue[static_cast<size_t>(m + 1)];
            break;
        }

    if (layout != 0) {
        if (Active != 0) {
            // A hero who acts alone goes before the player's key. Either way the hero passes
            // through OpenHeroCommand, and the command window's Update decides the action.
            int32_t c = FirstAutoHero();
            if (c < 0 && Triggered(ibDecide) && Member(Cursor) &&
                Member(Cursor)->TimeGauge >= GaugeMax) {
                DecisionSound();
                c = Cursor;
            }
            if (c >= 0) {
                SetCursor(c);
                SetCursorVisible(false);
                scene.ActingHeroIndex = c;
                scene.ActingHero = Member(c);
                scene.OpenHeroCommand(c);
                return;
            }
        }
        if (scene.ReadyQueue[0] < 0) {
            SetCursorVisible(false);
            return;
        }
        // The window turns active when the first hero becomes ready, with the cursor on that hero.
        // A decision is taken at the earliest in the next update, since the test above needs an
        // active window.
        if (Active == 0) {
            SetCursor(scene.ReadyQueue[0]);
            SetActive(true);
            scene.PreviewHeroCommand();
        }
        if (Cursor < size && (Repeated(ibUp) || Repeated(ibDown))) scene.PreviewHeroCommand();
        return;
    }
    if (scene.HeroCommandWindow.Active != 0) {
        scene.SetState(TQyrBattleScene::stHeroCommand);
        return;
    }
    // Layout 0 lets the player choose no order: the hero at the head of the queue gets the command
    // menu directly.
    if (scene.ReadyQueue[0] >= 0) {
        scene.ActingHeroIndex = scene.ReadyQueue[0];
        scene.ActingHero = Member(scene.ReadyQueue[0]);
        scene.OpenHeroCommand(scene.ReadyQueue[0]);
    }
}

// ---- the hero command window ----

void TQyrCommandWindow2::Update() {
    TQyrWindow::Update();
    // The base update still runs in the nested ticks of a modal choice; only the command logic
    // below is held back.
    if (!BattleScene || CommandUpdateDepth > 0) return;
    TQyrBattleScene& scene = *BattleScene;
    if (!IsOpen() || scene.State != TQyrBattleScene::stHeroCommand) return;
    TDepthGuard guard;
    TQyrgPlayerItem* hero = scene.ActingHero;
    // A hero who was struck down or otherwise stopped while the menu was open loses it, and the
    // hero choice takes over.
    if (!hero || !hero->CanAct()) {
        SetCursorVisible(false);
        scene.SetState(TQyrBattleScene::stHeroChoice);
        return;
    }
    const int32_t layout = TQyrBattleScene::Layout();
    bool decided = false;
    int32_t command = 0;
    if (Active != 0) {
        // No menu for such a hero. The kind akAuto passes the queue test in QueueHeroAction, which
        // then lets the hero choose; the command is recorded as -1.
        if (hero->ActsAutomatically != 0 || hero->IsBerserk() || hero->IsConfused()) {
            if (layout != 1) Hide();
            hero->Action.Kind = akAuto;
            command = -1;
            decided = true;
        } else if (Triggered(ibDecide)) {
            command = hero->GetBattleCommand(Cursor);
            // Layout 1 keeps the window on screen beside the target choice, but inactive. Being
            // inactive also makes OpenHeroCommand rebuild it if the choice is cancelled.
            auto close = [&] {
                DecisionSound();
                if (layout != 1) Hide();
                SetActive(false);
            };
            auto basic = [&](uint8_t kind) {
                hero->Action.Kind = akBasic;
                hero->Action.BasicAction = kind;
            };
            if (command > 0) {
                switch (CommandType(command)) {
                case ctAttack:
                    close();
                    basic(baAttack);
                    decided = scene.ChooseEnemy();
                    break;
                case ctDefend:
                    close();
                    basic(baDefend);
                    SetCursorVisible(false);
                    decided = true;
                    break;
                case ctItem:
                    close();
                    hero->Action.Kind = akItem;
                    Hide();
                    decided = scene.ChooseItem();
                    // Set only after the choice succeeded: baAttack lets QueueHeroAction accept an
                    // item whose target side is tsNone.
                    if (decided) hero->Action.BasicAction = baAttack;
                    break;
                case ctEscape:
                    if (!scene.CanEscapeCommand()) {
                        BuzzerSound();
                        // Leaves before the windows are laid out again, so the menu stays active
                        // just as it was.
                        return;
                    }
                    DecisionSound();
                    if (layout != 1) Hide();
                    basic(baEscape);
                    hero->Pose = psReady;
                    SetCursorVisible(false);
                    decided = true;
                    break;
                case ctSkill:
                case ctSkillSubset:
                    close();
                    hero->Action.Kind = akSkill;
                    // With baNothing a skill that needs no target, such as a teleport, still
                    // passes the queue test in QueueHeroAction.
                    hero->Action.BasicAction = baNothing;
                    Hide();
                    decided = scene.ChooseSkill(command);
                    break;
                default:
                    decided = true;
                    break;
                }
            } else {
                // Counts members whose Row equals their Facing. The last of them may not change:
                // with a count of 1 and this hero being that one, the buzzer sounds. With 2, or
                // for a hero in the other row, the change goes through.
                int32_t inFront = 0;
                for (int32_t i = 0; i < PartySize(); ++i)
                    if (const TQyrgPlayerItem* member = Member(i);
                        member && member->Row == member->Facing)
                        ++inFront;
                if (inFront < 2 && hero->Row == hero->Facing) {
                    BuzzerSound();
                } else {
                    DecisionSound();
                    if (layout != 1) Hide();
                    basic(baChangeRow);
                    SetCursorVisible(false);
                    decided = true;
                }
            }
            // The choices above closed or moved the status and target windows, so they are
            // restored here for the decided and the cancelled case alike.
            if (layout == 1) scene.PartyStatusWindow.Hide();
            scene.PartyStatusWindow.Layout();
            if (layout != 0) scene.PartyStatusWindow.X = 0;
            if (layout == 0) {
                scene.EnemyTargetWindow.Setup();
                scene.EnemyTargetWindow.SetCursorVisible(false);
            }
        } else if (Triggered(ibCancel) && layout != 0) {
            CancelSound();
            if (layout == 2)
                Hide();
            else
                SetCursorVisible(false);
            scene.SetState(TQyrBattleScene::stHeroChoice);
            return;
        }
    }

    const int32_t size = PartySize();
    int32_t b = -1;
    // The choices above ran battle ticks, so the hero's place in the queue is looked up again
    // rather than assumed. The search ends at the first free entry, as the queue is kept without
    // gaps.
    for (int32_t i = 0; i < size && i < QueueSlots; ++i) {
        const int32_t entry = scene.ReadyQueue[static_cast<size_t>(i)];
        if (entry == -1) break;
        const TQyrgPlayerItem* member = Member(entry);
        if (member && member->ID == hero->ID) {
            b = i;
            break;
        }
    }
    // The hero has left the queue, so the command is dropped. The entries are packed in place,
    // which works because w never runs ahead of i: with four members 1, -1, 5, 2 becomes 1, 2, -1,
    // -1.
    if (b < 0) {
        int32_t w = 0;
        for (int32_t i = 0; i < QueueSlots; ++i) {
            const int32_t entry = scene.ReadyQueue[static_cast<size_t>(i)];
            if (entry >= 0 && entry < size) scene.ReadyQueue[static_cast<size_t>(w++)] = entry;
        }
        for (; w < QueueSlots; ++w)
            scene.ReadyQueue[static_cast<size_t>(w)] = -1;
        if (scene.ReadyQueue[0] >= 0) scene.ActingHero = Member(scene.ReadyQueue[0]);
        scene.BeginHeroChoice();
        return;
    }
    const int32_t entry = scene.ReadyQueue[static_cast<size_t>(b)];
    // Either no key was pressed, where OpenHeroCommand only sets the state again, or a choice was
    // cancelled and the window, now inactive, is built anew.
    if (!decided) {
        scene.OpenHeroCommand(entry);
        SetActive(true);
        return;
    }
    // Recorded before the action is queued, so for an automatic hero these are the target values
    // from before ChooseAction.
    scene.LastTargetSide = hero->Action.TargetSide;
    scene.LastTargetIndex = hero->Action.TargetIndex;
    scene.LastHeroID = hero->ID;
    hero->ChosenCommand = command;
    // Takes the party slot read from the queue, not the queue position. The call shifts the queue,
    // so BeginHeroChoice afterwards starts with the next ready hero.
    scene.QueueHeroAction(entry);
    scene.BeginHeroChoice();
}

} // namespace kivo

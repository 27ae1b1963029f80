// The battle scene (scene 2): a side-view battle of the party against one
// troop, driven by active time gauges.
//
// A caller sets the parameters (troop, backdrop or terrain, condition,
// formation, the escape, defeat, first-strike and event options and where
// the result goes) and writes scene 2. The first Update starts the battle;
// from then on every Update runs one battle frame (Tick) and the state step
// of the input. Blocking work (messages, animations, choices, battle events,
// victory and defeat) runs nested loops of Tick and WaitFrame. Leave ends the
// battle from any depth by raising EQyrBattleEnd, which only Update catches.
//
// The operations are spread over four files: the set-up, the frame tick and
// the drawing (QS_Battle.cpp), the command input and the time gauges
// (QS_BattleInput.cpp), the execution of actions (QS_BattleAction.cpp) and
// the outcome with the troop's battle events (QS_BattleOutcome.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/BattleWindows.h"
#include "app/GameWindows.h"
#include "app/QS_Base.h"
#include "game/BattleStartLink.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_Unit.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrgMonsterItem;

enum TQyrBattleResult : uint8_t {
    brVictory = 0,
    brEscape = 1,
    brDefeat = 2,
    brAborted = 3,
};

// Leaves the battle from any depth of nested loops; control flow, never an
// error: only TQyrBattleScene::Update catches it.
class EQyrBattleEnd {};

// One entry of the draw order, made for one Draw.
struct TOrder {
    int32_t Index = 0; // enemy index, or the actor ID of a party member
    int32_t Key = 0;   // vertical sort key
    int32_t IsHero = 0;
};

class TQyrBattleScene : public TQyrScene, public TQyrBattleSceneLink {
public:
    // The input states.
    static constexpr uint8_t stPartyCommand = 0;
    static constexpr uint8_t stHeroChoice = 1;
    static constexpr uint8_t stHeroCommand = 2;
    static constexpr uint8_t stEscaping = 4;

    TQyrBattleScene();
    ~TQyrBattleScene() override;

    // ---- set-up, frame tick, drawing and the way out ----
    void Reset() override;
    void Update() override;
    void Draw() override;
    void Start();
    // One battle frame without drawing.
    void Tick();
    // A pause of MinFrames..MaxFrames battle frames (decision or shift ends
    // it after MinFrames; a held cancel button holds it with frozen windows).
    void Wait(int32_t minFrames, int32_t maxFrames);
    void SetupBackground();
    // Never returns: raises EQyrBattleEnd.
    [[noreturn]] void Leave(TQyrBattleResult result);
    [[noreturn]] void Abort();
    // Ascending key; equal keys put the larger index first.
    static bool CompareOrder(const TOrder& a, const TOrder& b);
    // The battle settings' layout (0, 1, 2), compact and translucent flags.
    static int32_t Layout();
    static bool Compact();
    static bool Translucent();
    // The part of Reset that touches only the scene's own fields and windows.
    void ResetScene();

    // ---- command input and time gauges ----
    // The per-frame state step after the tick.
    void StateStep();
    void BeginPartyCommand();
    void BeginHeroChoice();
    void PreviewHeroCommand();
    void OpenHeroCommand(int32_t index);
    void BuildCommandWindow(int32_t actorID, int32_t x, int32_t y);
    // Writes the state unless it is already 4 (escaping).
    void SetState(uint8_t value);
    void SetReadyHero(int32_t i, int32_t value);
    int32_t ReadyHero(int32_t i) const;
    void ChooseFight();
    void ChooseAuto();
    void SlideOut();
    void SlideIn();
    bool ChooseEnemy();
    bool ChooseAlly();
    bool ChooseSkill(int32_t commandID);
    bool ChooseSkillTarget(int32_t skillID);
    bool ChooseItem();
    bool ChooseItemTarget(int32_t itemID);
    void QueueHeroAction(int32_t index);
    void QueueEnemyAction(int32_t index);
    bool CanEscapeParty() const;
    bool CanEscapeCommand() const;
    bool TryEscape();
    void StartEscape();
    [[noreturn]] void RunAway();

    // ---- execution of actions ----
    void ExecuteNext();
    // True when the action is done with (executed or dropped).
    bool ExecuteAction(TQyrgUnitItem& battler);
    void ApplyTurnConditions(TQyrgUnitItem& battler);
    // Moves a dead single target to the lowest living one of its side;
    // whether the (new) target is alive.
    bool RetargetIfDead(TQyrgUnitItem& battler) override;
    void ExecuteBasic(TQyrgUnitItem& battler);
    void BasicAttack(TQyrgUnitItem& battler);
    void PrepareAttackMove(TQyrgPlayerItem& actor);
    void AttackTarget(TQyrgUnitItem& attacker, TQyrgUnitItem& target);
    void Strike(TQyrgUnitItem& attacker, TQyrgUnitItem& target);
    // One weapon strike of the actor's active hand.
    void StrikeWithHand(TQyrgPlayerItem& actor, TQyrgUnitItem& target);
    // The miss roll, the critical roll and the damage of a physical strike;
    // false, with the miss shown, when the target evades. The striker's terms
    // of the miss chance come in, and its base damage once the strike hits.
    bool LandStrike(TQyrgUnitItem& attacker, TQyrgUnitItem& target, bool attackerHasAgility,
                    double rowEvasion, const std::function<int32_t()>& damage);
    // The conditions that the weapon in the actor's attacking hand inflicts
    // or cures on a target still standing, at the chances chanceOf gives.
    void ApplyWeaponConditions(TQyrgPlayerItem& actor, TQyrgUnitItem& target,
                               int32_t (TQyrgPlayerItem::*chanceOf)(int32_t) const);
    void StrikeIfValid(TQyrgPlayerItem& actor, TQyrgUnitItem& target) override;
    void SelfDestruct(TQyrgMonsterItem& enemy);
    void EscapeAction(TQyrgUnitItem& battler);
    void TransformAction(TQyrgMonsterItem& enemy);
    void UseSkill(TQyrgUnitItem& battler);
    void ApplySkill(TQyrgUnitItem& battler);
    void ApplySkillTo(TQyrgUnitItem& user, TQyrgUnitItem& target);
    void StartSkillAnimation(TQyrgPlayerItem& actor) override;
    bool StartReflectAnimation(TQyrgPlayerItem& actor) override;
    void ApplySkillEffects(TQyrgPlayerItem& actor) override;
    void UseItem(TQyrgUnitItem& battler);
    void UseMedicineOn(TQyrgUnitItem& user, TQyrgUnitItem& target);
    bool DamageHP(TQyrgUnitItem& target, int32_t amount, int32_t popupTimer,
                  int32_t releaseTenths, int32_t rate);
    bool HealHP(TQyrgUnitItem& target, int32_t amount, int32_t rate);
    bool LowerParameter(TQyrgUnitItem& target, int32_t kind, int32_t rate, int32_t amount);
    bool RaiseParameter(TQyrgUnitItem& target, int32_t kind, int32_t rate, int32_t amount);
    bool AbsorbHP(TQyrgUnitItem& user, TQyrgUnitItem& target, int32_t rate, int32_t amount);
    bool AbsorbSP(TQyrgUnitItem& user, TQyrgUnitItem& target, int32_t rate, int32_t amount);
    bool TryInflictCondition(TQyrgUnitItem& target, int32_t condition, int32_t rate);
    bool TryCureCondition(TQyrgUnitItem& target, int32_t condition, int32_t rate);
    bool LowerAttribute(TQyrgUnitItem& target, int32_t attribute, int32_t rate);
    bool RaiseAttribute(TQyrgUnitItem& target, int32_t attribute, int32_t rate);
    bool DefeatBattler(TQyrgUnitItem& battler);
    void ReleaseByDamage(TQyrgUnitItem& battler);
    void ShowMiss(TQyrgUnitItem& target);
    // Empties the battle message lines from MessageLine to 3.
    void ClearMessageLines();

    // ---- outcome and battle events ----
    void CheckOutcome();
    [[noreturn]] void Victory();
    [[noreturn]] void Defeat();
    // Every line of the message pool, one window each.
    void ShowMessages();
    // Every troop page that applies to the timing, one after the other.
    void RunBattleEvents(TQyrgUnitItem* battler, int32_t timing) override;
    // What a victory brings: experience and gold summed over the present
    // enemies, and the items they drop, in enemy order.
    struct TSpoils {
        int32_t Exp = 0;
        int32_t Gold = 0;
        std::vector<int32_t> Drops;
    };
    // Draws Random(100) for each enemy with a drop item.
    TSpoils CollectSpoils() const;
    // The victory lines (victory, experience, gold, each item) into the
    // message pool, which is emptied first.
    static void AnnounceSpoils(const TSpoils& spoils);
    // The experience to every member above 0 HP (level-up lines into the
    // pool), the gold and one of each item to the party.
    static void GrantSpoils(const TSpoils& spoils);
    // Battle frames while the message window is visible and not closing.
    void MessageFrames();

    // ---- what the battle-only script commands reach ----
    bool EscapeAllowed() const override { return CanEscape; }
    void SetEscapeChance(int32_t percent) override { EscapeChance = percent; }
    void SetEnemiesMayAct(bool value) override { EnemiesMayAct = value; }
    void ForceEscape(TQyrgUnitItem& battler) override { EscapeAction(battler); }
    void ChangeBackground(const std::string& name) override;
    [[noreturn]] void EndBattle() override { Abort(); }
    uint8_t LastCommandSide() const override { return LastTargetSide; }
    int32_t LastCommandTarget() const override { return LastTargetIndex; }
    int32_t LastCommandHero() const override { return LastHeroID; }
    int32_t ReadyQueueEntry(int32_t i) const override { return ReadyHero(i); }
    void SetReadyQueueEntry(int32_t i, int32_t partyIndex) override { SetReadyHero(i, partyIndex); }
    void PartyChanged() override;

    // ---- what the actor battlers read ----
    bool Escaping() const override { return State == stEscaping; }
    bool VictoryPhase() const override { return OutcomePhase == 2; }

    // ---- the caller's parameters (Reset leaves them) ----
    int32_t TroopID = 0;
    std::string BackdropName;
    bool CanEscape = true;
    bool DefeatContinues = false;
    bool FirstStrike = false;
    // Where Leave writes the result; a handle into the interpreter's frame,
    // dropped when that frame has ended.
    std::optional<TQyrBranchResultRef> ResultTarget;
    int32_t Formation = 0;
    int32_t Condition = bcNormal;
    int32_t TerrainID = 0;
    bool EventBattle = false;
    bool KeepMapErased = false;

    // ---- the battle's own state ----
    TNimbraSheet Backdrop;
    uint8_t State = stPartyCommand;
    bool Started = false;
    TQyrBattleStatusWindow PartyStatusWindow;
    TQyrWindow PartyCommandWindow;
    TQyrCommandWindow2 HeroCommandWindow;
    TQyrSkillWindow SkillWindow;
    TQyrItemWindow ItemWindow;
    TQyrBattleStatusWindow AllyTargetWindow;
    TQyrBattleMonsterWindow EnemyTargetWindow;
    TQyrBattleMessageWindow BattleMessageWindow;
    int32_t MessageLine = 0;
    int32_t ActingHeroIndex = 0;
    TQyrgPlayerItem* ActingHero = nullptr;
    int32_t ItemTopRow = 0;
    int32_t ItemCursor = 0;
    int32_t EscapeChance = 0;
    // Battlers whose action waits for execution, oldest first (not owned).
    std::vector<TQyrgUnitItem*> Actions;
    // Heroes whose gauge is full, in order of arrival; entry 4 stays -1.
    std::array<int32_t, 5> ReadyQueue{-1, -1, -1, -1, -1};
    bool ChoosingTarget = false;
    // 0 running, 1 defeat shown, 2 victory shown, 3 left.
    int32_t OutcomePhase = 0;
    int32_t OutcomeDelay = 0;
    bool DefeatPending = false;
    bool VictoryPending = false;
    int32_t CursorX = 0;
    int32_t CursorY = 0;
    TQyrgPanorama Layer1;
    TQyrgPanorama Layer2;
    TQyrgUnitItem* Reflector = nullptr;
    uint8_t ReflectSide = tsNone;
    bool ReflectPending = false;
    bool AutoBattle = false;
    uint8_t LastTargetSide = tsNone;
    int32_t LastTargetIndex = -1;
    int32_t LastHeroID = 0;
    bool EventsEnabled = false;
    bool EnemiesMayAct = true;
    bool Held = false;
};

// The one battle scene, created with the other scenes by the main form.
extern TQyrBattleScene* BattleScene;

// The one link through which the game state starts battles; the main form
// publishes it while the battle scene exists.
TQyrBattleStartLink& AppBattleStartLink();

} // namespace kivo

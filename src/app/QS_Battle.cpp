/*
 * Carries a battle from its set-up to the return to the field. The start link at the end copies a
 * caller's parameters into the scene, and the first Update then resets the battle state, sets up
 * troop and party and plays the opening. From there Tick advances the shared game objects and the
 * windows, while Draw paints from those same objects, so blocking waits alternate the two. Leave
 * delivers the result, erases the picture, resets, chooses the next scene and throws, so code
 * after a call that may end the battle cannot count on running.
 */
#include "app/QS_Battle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/GameMain.h"
#include "app/QS_Debug.h"
#include "app/QS_Field.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Battle.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Status.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Event.h"
#include "game/QGD_Monster.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_Animation.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace kivo {

TQyrBattleScene* BattleScene = nullptr;

namespace {

// The terrain whose two panorama layers replace the backdrop; none for a
// backdrop battle.
const TQyrGroundItem* LayeredTerrain(int32_t terrainID) {
    // The ID is tested before the lookup because 0 or less stands for no terrain; such a battle,
    // or one without a terrain database, uses the backdrop picture.
    if (terrainID <= 0 || !DbGround) return nullptr;
    const TQyrGroundItem* terrain = DbGround->ItemByID(terrainID);
    return terrain->BackgroundType == 1 ? terrain : nullptr;
}

// Returns a reference, so the missing-vocabulary case needs a string that outlives the call; the
// static empty one serves. Start treats an empty term as no message.
const std::string& Term(int32_t code) {
    static const std::string none;
    return DbVocabulary ? DbVocabulary->GetTerm(code) : none;
}

} // namespace

TQyrBattleScene::TQyrBattleScene() {
    PartyStatusWindow.CustomCursor = 1;
    // The scene's own state only: the battle state of the game (the party's
    // animation, the troop, the battle interpreter) belongs to whatever runs
    // now and is cleared when a battle starts or ends.
    ResetScene();
}

TQyrBattleScene::~TQyrBattleScene() {
    // The link is cleared only while it still points here, so destroying this scene cannot cut off
    // another one that has been published since.
    if (BattleSceneLink == this) BattleSceneLink = nullptr;
}

// ---- the battle settings ----

int32_t TQyrBattleScene::Layout() {
    return DbBattle ? DbBattle->BattleLayout : 0;
}
bool TQyrBattleScene::Compact() {
    return DbBattle && DbBattle->WindowSize != 0;
}
bool TQyrBattleScene::Translucent() {
    return DbBattle && DbBattle->TransparentWindows != 0;
}

// ---- set-up ----

void TQyrBattleScene::Reset() {
    // Runs at both ends of a battle, from Start and from Leave. The pointer guards let it run
    // before the game objects exist.
    ResetScene();
    if (GamePlayer) GamePlayer->ClearAnimation();
    if (GameMonster) GameMonster->Clear();
    if (GameBattleScripter) GameBattleScripter->Clear();
    Layer1.Clear();
    Layer2.Clear();
}

void TQyrBattleScene::ResetScene() {
    TQyrScene::Reset();
    ReadyQueue.fill(-1);
    // This changes the loaded settings themselves, not a copy: once a reset has run under layout
    // 0, Translucent reports false to every caller.
    if (DbBattle && DbBattle->BattleLayout == 0) DbBattle->TransparentWindows = 0;
    // With Started off, Draw returns at once and the next Update begins a new battle.
    Started = false;
    State = stPartyCommand;
    Backdrop.FreeImage();
    PartyStatusWindow.Hide();
    PartyCommandWindow.Hide();
    HeroCommandWindow.Hide();
    SkillWindow.Hide();
    ItemWindow.Hide();
    AllyTargetWindow.Hide();
    EnemyTargetWindow.Hide();
    BattleMessageWindow.Hide();
    PartyStatusWindow.CancelRequest = 0;
    ActingHeroIndex = 0;
    ActingHero = nullptr;
    ItemTopRow = 0;
    ItemCursor = 0;
    EscapeChance = 0;
    Actions.clear();
    OutcomePhase = 0;
    OutcomeDelay = 0;
    DefeatPending = false;
    VictoryPending = false;
    ChoosingTarget = false;
    AutoBattle = false;
    LastTargetSide = tsNone;
    LastTargetIndex = -1;
    LastHeroID = 0;
    EnemiesMayAct = true;
    Held = false;
}

// The tick comes before the state step, so input is handled against the battle as this frame left
// it. When Leave throws from either, or from the waits inside Start, the rest of the frame is
// dropped.
void TQyrBattleScene::Update() {
    try {
        if (!Started) Start();
        Tick();
        StateStep();
    } catch (const EQyrBattleEnd&) {
        // The battle has been left; the scene number says where to.
    }
}

void TQyrBattleScene::Start() {
    // Reset has to come before Started is set, because it clears that flag. Started must in turn
    // be true before the transition and the waits below, or Draw would paint nothing.
    Reset();
    Started = true;
    SetupBackground();
    // A party caught from behind or between enemies loses a first strike it was given. This must
    // precede the copy into BattleFirstStrike, which the battlers read.
    if (Condition == bcBackAttack || Condition == bcPincer) FirstStrike = false;

    // What the battlers read while they set themselves up.
    BattleCondition = Condition;
    BattleFormation = Formation;
    BattleTerrain = TerrainID;
    BattleFirstStrike = FirstStrike;
    BattleAutoOption = false;

    GameMonster->SetupTroop(TroopID);
    GamePlayer->SetupBattlers();
    GamePartyInfo->ResetTurns();
    GamePlayer->ResetTurnCounters();
    GameMonster->ResetTurnCounters();
    // The troop may have fallen back to another condition.
    Condition = BattleCondition;

    GameScreen->Flash(0, 0, 0, 0.0, 0, 0);

    // The escape chance is 150 minus the enemies' average agility as a percentage of the party's,
    // held within 0 to 100. Equal averages give 50; enemies at 30 against a party at 60 give 100;
    // enemies at 60 against 40 give 0. Raising both averages to at least 1 prevents a division by
    // zero.
    const double r = 100.0 * std::max(GameMonster->AverageAgility(), 1) /
                     std::max(GamePartyInfo->AverageAgility(), 1);
    // In the default rounding mode halves go to the even neighbour: averages of 9 and 8 give
    // 112.5, which becomes 112 and a chance of 38.
    const int32_t rounded = static_cast<int32_t>(std::nearbyint(r));
    EscapeChance = std::min(100, std::max(0, 150 - rounded));

    // The transition ends on a picture of this scene, so the background and all battlers have to
    // be set up by now.
    ShowScreen(GameSystem->BattleStartShowTransition());

    const std::string& opening = Term(vtBattleStart);
    if (!opening.empty()) {
        BattleMessageWindow.Setup();
        BattleMessageWindow.SetLine(0, opening);
        Wait(10, 80);
        BattleMessageWindow.Hide();
    }
    // Back attack and pincer can't reach this message, even if the caller asked for a first
    // strike; they get a pause of the same length without text.
    if (Condition == bcInitiative || Condition == bcSurround ||
        (Condition == bcNormal && FirstStrike)) {
        BattleMessageWindow.Setup();
        BattleMessageWindow.SetLine(0, Term(vtBattleInitiative));
        Wait(30, 70);
        BattleMessageWindow.Hide();
    } else if (Condition == bcBackAttack || Condition == bcPincer) {
        Wait(30, 70);
    }

    GamePlayer->UpdateFacing();
    GameMonster->UpdateFacing();
    BeginPartyCommand();
}

void TQyrBattleScene::SetupBackground() {
    // A layered terrain takes precedence over BackdropName and leaves Backdrop empty. Draw makes
    // the same choice through LayeredTerrain, so both must keep using the same test.
    if (const TQyrGroundItem* terrain = LayeredTerrain(TerrainID)) {
        Layer1.Setup(terrain->Panorama1, true, terrain->Panorama1ScrollX != 0,
                     terrain->Panorama1ScrollY != 0, terrain->Panorama1SpeedX != 0,
                     terrain->Panorama1SpeedY != 0, false, false, false, false,
                     terrain->Panorama1SpeedX, terrain->Panorama1SpeedY, ScreenWidth, ScreenHeight);
        Layer1.LoadFrameImage(terrain->Panorama1);
        if (terrain->UsePanorama2) {
            Layer2.Setup(terrain->Panorama2, true, terrain->Panorama2ScrollX != 0,
                         terrain->Panorama2ScrollY != 0, terrain->Panorama2SpeedX != 0,
                         terrain->Panorama2SpeedY != 0, false, false, true, false,
                         terrain->Panorama2SpeedX, terrain->Panorama2SpeedY, ScreenWidth,
                         ScreenHeight);
            Layer2.LoadFrameImage(terrain->Panorama2);
        }
        return;
    }
    Backdrop.Transparent = 1;
    Backdrop.AutoSize = true;
    Backdrop.LoadFromResourceFile(BackdropName, "Backdrop", TPoint{0, 0}, true);
}

// ---- the frame ----

void TQyrBattleScene::Tick() {
    GameScreen->Update();
    GamePlayer->UpdateBattle();
    GameMonster->UpdateBattle();

    // Read once, before anything below can run the interpreter, so the whole tick works with one
    // answer.
    const bool waiting = GameBattleScripter->IsWaiting();
    // The countdowns and the outcome check belong to the running phase only. Victory and Defeat
    // run ticks of their own, and a later phase keeps those from entering here again.
    if (OutcomePhase == 0) {
        if (DefeatPending) {
            // A delay of 3 lets two ticks pass and calls Defeat on the third. Meanwhile the early
            // return holds back windows, messages, battle events and timers; only the status
            // window's frame counter moves on.
            if (--OutcomeDelay < 1) Defeat();
            ++PartyStatusWindow.FrameCounter;
            return;
        }
        if (VictoryPending) {
            if (--OutcomeDelay > 0) return;
            Victory();
        }
        CheckOutcome();
        // Input windows stand still while the interpreter waits or wants a key, while a message is
        // open, or while Wait is held by the cancel button. The outcome check above is not subject
        // to this.
        const bool frozen = waiting || GameBattleScripter->KeyInputWait != 0 ||
                            (MessageWindow && MessageWindow->IsVisible()) || Held;
        if (!frozen) {
            EnemyTargetWindow.RefreshTargets();
            EnemyTargetWindow.Update();
            HeroCommandWindow.Update();
            PartyStatusWindow.Update();
            PartyCommandWindow.Update();
            SkillWindow.Update();
            ItemWindow.Update();
            AllyTargetWindow.Update();
        }
    } else if (OutcomePhase == 2) {
        PartyStatusWindow.Update();
    }

    // The message windows are updated outside the frozen test: an open message freezes the input
    // windows, and it could not be read on and closed if it froze itself too.
    if (!waiting) {
        BattleMessageWindow.Update();
        if (MessageWindow) MessageWindow->Update();
    }
    // Battle events pause while either side's animation plays. Once the interpreter reports that
    // it has nothing left, EventsEnabled goes off and it is not run again until something sets the
    // flag.
    if (EventsEnabled && !GamePlayer->AnimationActive && !GameMonster->AnimationActive)
        if (!GameBattleScripter->Update()) EventsEnabled = false;

    Layer1.Update();
    Layer2.Update();

    // Only timers marked for battle count here: the other one may stand at 0 without ending the
    // fight. Reaching 0 seconds leaves with the aborted result, which throws out of this tick.
    const bool t1 = GamePartyInfo->Timer1InBattle != 0;
    const bool t2 = GamePartyInfo->Timer2InBattle != 0;
    if (t1 || t2) {
        GamePartyInfo->UpdateTimers();
        if ((t1 && GamePartyInfo->Timer1Seconds() == 0) ||
            (t2 && GamePartyInfo->Timer2Seconds() == 0))
            Leave(brAborted);
    }

    // The debug scene runs in a loop of its own inside this tick, so the battle stands still until
    // the scene number changes. A frame with half the permitted lag or more skips its drawing but
    // still handles input and waits.
    if (IsTestPlay && DebugScene && Services().Keys->IsKeyDown(vkF9)) {
        GameSystem->Scene = scDebug;
        for (;;) {
            GameInput->Update();
            DebugScene->Update();
            if (GameSystem->Scene != scDebug) return;
            if (GameDraw->GetLag() < GameDraw->MaxLag() / 2) {
                DebugScene->Draw();
                GameDraw->Flip();
            }
            GameDraw->WaitFrame();
        }
    }
}

void TQyrBattleScene::Wait(int32_t minFrames, int32_t maxFrames) {
    Held = false;
    GameDraw->ResetTiming();
    for (int32_t i = 0; i < maxFrames; ++i) {
        GameInput->Update();
        Tick();
        WaitFrame();
        // The test follows the frame and i starts at 0, so Wait(30, 70) runs at least 31 frames
        // even with the button down, and at most 70. Wait(30, 30) never gets to i = 30 and
        // therefore can't be cut short.
        if (i >= minFrames && (GameInput->IsPressed(ibDecide) || GameInput->IsPressed(ibShift)))
            break;
    }
    // Also reached when the maximum has run out. Held freezes the input windows in Tick while the
    // battlers go on; the input must be read inside the loop, or the release would never be seen.
    while (GameInput->IsPressed(ibCancel)) {
        Held = true;
        GameInput->Update();
        Tick();
        WaitFrame();
    }
    Held = false;
    // Discards the key press that ended the pause, so that the next window doesn't take it as its
    // own input.
    GameInput->Flush();
}

// ---- drawing ----

bool TQyrBattleScene::CompareOrder(const TOrder& a, const TOrder& b) {
    // Later entries are painted over earlier ones. With equal keys, index 5 comes before index 2,
    // so 2 ends up in front.
    if (a.Key != b.Key) return a.Key < b.Key;
    return a.Index > b.Index;
}

void TQyrBattleScene::Draw() {
    // Also covers the time after Leave has reset the scene: the board keeps the erased picture
    // instead of showing an emptied battle.
    if (!Started) return;
    TNimbraBoard& board = ScreenBoard();
    board.Clear();

    GameScreen->ApplyScreenTone(Backdrop);
    GameScreen->ApplyScreenTone(Layer1.Sheet);
    GameScreen->ApplyScreenTone(Layer2.Sheet);

    const int32_t sx = GameScreen->ShakeX, sy = GameScreen->ShakeY;
    if (const TQyrGroundItem* terrain = LayeredTerrain(TerrainID)) {
        // The remainder keeps its sign, so the offset lies between -15 and 15. The extra row and
        // column on each side cover the gap: a shake of 5 gives an offset of -5, and columns then
        // start at -11, -11 + 16 and so on up to 325.
        const int32_t ox = (-sx) % 16, oy = (-sy) % 16;
        for (int32_t r = -1; r <= 15; ++r)
            for (int32_t c = -1; c <= 20; ++c) {
                const int32_t x = 16 * c - ox, y = 16 * r - oy;
                Layer1.DrawCell(board, x, y, sx, sy);
                if (terrain->UsePanorama2) Layer2.DrawCell(board, x, y, sx, sy);
            }
    } else if (Backdrop.Width() > 0) {
        // The picture moves with the shake, and the strip it uncovers stays black from the Clear
        // above.
        board.Draw(sx, sy, Backdrop, TRect{0, 0, ScreenWidth, Backdrop.Height()});
    }

    std::vector<TOrder> order;
    order.reserve(static_cast<size_t>(GameMonster->Count() + GamePartyInfo->MemberCount));
    for (int32_t i = 0; i < GameMonster->Count(); ++i) {
        const TQyrgMonsterItem& enemy = *GameMonster->GetItem(i);
        if (enemy.IsVisible()) order.push_back(TOrder{i, enemy.GetDrawOrder(), 0});
    }
    for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k)
        if (const TQyrgPlayerItem* member = GamePartyInfo->Member(k))
            order.push_back(TOrder{member->ID, member->GetDrawOrder(), 1});
    // Sorted once for the whole Draw: the battlers, the animations on a whole side and the popups
    // all follow this list, which holds no hidden enemies.
    std::sort(order.begin(), order.end(), CompareOrder);

    // IsHero must be checked before Index is used, since actor 2 and enemy 2 carry the same number
    // but come from different lists.
    const auto battlerOf = [](const TOrder& o) -> TQyrgUnitItem& {
        if (o.IsHero) return *GamePlayer->ItemByID(o.Index);
        return *GameMonster->ItemByIndex(o.Index);
    };
    for (const TOrder& o : order) {
        if (o.IsHero)
            GamePlayer->ItemByID(o.Index)->DrawBattler(board);
        else
            GameMonster->ItemByIndex(o.Index)->DrawBattler(board);
    }

    // The side animations: over the screen, on one battler or on every
    // battler of the side in draw order.
    const auto sideAnimation = [&](bool heroes, uint8_t active, int32_t id, int32_t target,
                                   int32_t counter, TQyrAnimationGraphic& graphic) {
        // A target of -1 means the whole side, 0 or more a single battler, and anything lower
        // draws nothing.
        if (!active || id <= 0 || target < -1) return;
        const TQyrAnimationItem& animation = *DbAnimation->ItemByID(id);
        // Each picture lasts two counter steps: counters 6 and 7 both show frame 3.
        const int32_t frame = counter / 2;
        // Scope 1 is drawn once at a fixed place, whatever the target; scope 0 goes onto battlers,
        // and other values draw nothing.
        if (animation.Scope == 1) {
            graphic.DrawFrame(board, 160, 80, frame, animation.LargeCells != 0);
            return;
        }
        if (animation.Scope != 0) return;
        // The casts hold because both callers below pass only battlers of the side that heroes
        // names: one looks up on that side, the other filters the order by IsHero.
        const auto drawOn = [&](TQyrgUnitItem& battler) {
            if (heroes)
                static_cast<TQyrgPlayerItem&>(battler).DrawAnimationOn(board, graphic, id, frame);
            else
                static_cast<TQyrgMonsterItem&>(battler).DrawAnimationOn(board, graphic, id, frame);
        };
        if (target >= 0) {
            if (heroes) {
                if (TQyrgPlayerItem* member = GamePartyInfo->Member(target)) drawOn(*member);
            } else {
                drawOn(*GameMonster->ItemByIndex(target));
            }
            return;
        }
        for (const TOrder& o : order)
            if ((o.IsHero != 0) == heroes) drawOn(battlerOf(o));
    };
    sideAnimation(false, GameMonster->AnimationActive, GameMonster->AnimationID,
                  GameMonster->AnimationTarget, GameMonster->AnimationCounter,
                  GameMonster->AnimationGraphic());
    sideAnimation(true, GamePlayer->AnimationActive, GamePlayer->AnimationID,
                  GamePlayer->AnimationTarget, GamePlayer->AnimationCounter,
                  GamePlayer->AnimationGraphic());

    // A separate pass after all battlers and animations, so that no popup is hidden behind a
    // battler drawn later.
    for (const TOrder& o : order)
        battlerOf(o).DrawPopup(board, sx, sy);

    GameScreen->DrawWeather(board);

    PartyStatusWindow.Draw();
    PartyCommandWindow.Draw();
    SkillWindow.Draw();
    ItemWindow.Draw();
    AllyTargetWindow.Draw();
    EnemyTargetWindow.Draw();
    // In layout 2 the command window disappears while the status cursor is on a member who acts
    // automatically; an empty place leaves it shown.
    bool commandShown = true;
    if (Layout() == 2)
        if (const TQyrgPlayerItem* member = GamePartyInfo->Member(PartyStatusWindow.Cursor))
            commandShown = member->ActsAutomatically == 0;
    if (commandShown) HeroCommandWindow.Draw();
    // During target choice the enemy's conditions take the place of the battle message, so the two
    // are not drawn together.
    if (!(ChoosingTarget && EnemyTargetWindow.HasConditions())) BattleMessageWindow.Draw();
    if (MessageWindow) MessageWindow->Draw();

    if (ChoosingTarget) {
        EnemyTargetWindow.ShowConditions();
        const int32_t selected = EnemyTargetWindow.SelectedEnemy();
        if (selected >= 0) {
            const TQyrgMonsterItem& enemy = *GameMonster->ItemByIndex(selected);
            // Centres the cursor over the enemy: X 100 with a picture 48 wide gives 124. A
            // negative selection leaves the last position stored and draws no cursor.
            CursorX = enemy.X + enemy.ImageWidth() / 2;
            CursorY = enemy.Y;
            if (GameSystem->Graphic)
                GameSystem->Graphic->DrawBattleCursor(board, CursorX, CursorY,
                                                      EnemyTargetWindow.FrameCounter);
        }
    }

    if (GameSystem->Graphic) {
        const TQyrgPartyInfo& party = *GamePartyInfo;
        if (party.Timer1Visible && party.Timer1InBattle)
            GameSystem->Graphic->DrawTimer(board, 4, 140, party.Timer1Frames);
        if (party.Timer2Visible && party.Timer2InBattle)
            GameSystem->Graphic->DrawTimer(board, 276, 140, party.Timer2Frames);
    }
}

// ---- the way out ----

void TQyrBattleScene::Leave(TQyrBattleResult result) {
    // Written before any of the exits below, so the caller's script gets its result on the
    // game-over paths too.
    if (ResultTarget) ResultTarget->Write(result);
    for (int32_t i = 0; i < GamePlayer->Count(); ++i)
        GamePlayer->GetItem(i)->ResetBattle();
    // Must come before Reset: the transition starts from a drawing of this scene, and Draw does
    // nothing once Started is cleared.
    EraseScreen(GameSystem->BattleEndEraseTransition());
    Reset();
    // Set after Reset, which puts the phase back to 0. Phase 3 keeps the ticks of the wait below
    // from checking the outcome or updating the input windows.
    OutcomePhase = 3;
    GameScreen->Flash(0, 0, 0, 0.0, 0, 0);

    if (IsBattleTest) {
        Wait(30, 30);
        GameSystem->Scene = scGameOver;
        throw EQyrBattleEnd();
    }
    // A defeat that the caller doesn't let continue always ends an event battle in game over; a
    // random encounter does so only when the defeat handler is 0 or there are no battle settings.
    // These exits skip the battle counters.
    if (result == brDefeat && !DefeatContinues &&
        (EventBattle || !DbBattle || DbBattle->DefeatHandler == 0)) {
        GameSystem->Scene = scGameOver;
        throw EQyrBattleEnd();
    }

    // An aborted battle raises only the total, since none of the three results below matches it.
    GamePartyInfo->CountBattle();
    if (result == brVictory) GamePartyInfo->CountVictory();
    if (result == brEscape) GamePartyInfo->CountEscape();
    if (result == brDefeat) GamePartyInfo->CountDefeat();
    TQyrgEvent::RefreshPages();
    GameSystem->Scene = scField;
    for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k) {
        TQyrgPlayerItem* member = GamePartyInfo->Member(k);
        if (!member) continue;
        // Takes off conditions that should not outlast the battle: those with persistence 0 that
        // are flagged on worn armour or an accessory whose condition effect is 1. The weapon slot
        // is left out, and an empty slot or an item of another type is skipped.
        for (int32_t slot = esShield; slot <= esAccessory; ++slot) {
            const int32_t itemID = member->GetEquipment(slot);
            const TQyrItemItem* item = itemID > 0 && DbItem ? DbItem->FindItem(itemID) : nullptr;
            if (!item || item->Type < itShield || item->Type > itAccessory ||
                item->ConditionEffect != 1)
                continue;
            for (int32_t c = 1; DbStatus && c <= DbStatus->Count(); ++c) {
                const TQyrStatusItem* condition = DbStatus->FindItem(c);
                if (condition && condition->Persistence == 0 && item->StateFlags.Get(c, 0) != 0)
                    member->RemoveCondition(c);
            }
        }
    }

    if (result == brDefeat && !EventBattle) {
        // The transfer is carried out here and not left to the field's next frame, so that the
        // transition below already shows the destination.
        if (DbBattle && DbBattle->DefeatTeleport && FieldScene) {
            FieldScene->RequestTransfer(DbBattle->DefeatMap, DbBattle->DefeatX, DbBattle->DefeatY,
                                        DbBattle->DefeatDirection);
            FieldScene->DoTransfer();
        }
        if (DbBattle) GameScripter->PushCommonEvent(DbBattle->DefeatCommonEvent);
    }

    GameSystem->BattleReturnMusic.FadeIn = 0;
    GameSystem->PlayMusic(GameSystem->BattleReturnMusic);
    if (FieldScene) {
        if (!KeepMapErased) FieldScene->ShowScreen(GameSystem->BattleEndShowTransition());
        FieldScene->Started = 1;
    }
    // The ordinary return throws as well: Leave may have been called from deep inside nested
    // waits, and none of those loops may go on with a battle that has been reset.
    throw EQyrBattleEnd();
}

// Takes the ordinary way back to the field; apart from a battle test, an abort never leads to game
// over.
void TQyrBattleScene::Abort() {
    Leave(brAborted);
}

} // namespace kivo

namespace kivo {

namespace {

// The battles the game state starts: the parameters go to the battle
// scene, then the field scene's battle start switches to it.
class TQyrAppBattleStart : public TQyrBattleStartLink {
public:
    void StartEncounter(int32_t troopID) override {
        TQyrBattleParameters battle;
        battle.TroopID = troopID;
        // A background set for the map wins and leaves the terrain ID unset, so the terrain's
        // panorama layers are not used either. Otherwise the terrain under the party supplies both
        // picture and ID.
        if (!GameSystem->MapBattleBackground.empty()) {
            battle.BackdropName = GameSystem->MapBattleBackground;
        } else if (GameParty) {
            const int32_t terrain = GameParty->TerrainID();
            if (terrain > 0) {
                battle.BackdropName = DbGround->ItemByID(terrain)->Backdrop;
                battle.TerrainID = terrain;
            }
        }
        battle.FirstStrike = Random(32) == 0;
        Start(battle);
    }
    // Restoring the condition after Start is still in time, because the scene reads it only in its
    // first Update.
    void StartEventBattle(const TQyrBattleParameters& battle) override {
        Start(battle);
        // The field scene's start may have let the terrain choose one.
        if (BattleScene) BattleScene->Condition = battle.Condition;
    }

private:
    static void Start(const TQyrBattleParameters& battle) {
        // Without both scenes the request is dropped and nothing is changed.
        if (!BattleScene || !FieldScene) return;
        TQyrBattleScene& scene = *BattleScene;
        // The scene's parameters survive Reset, so a value that is not copied here carries over
        // from the battle before. StartBattle comes last because it may adjust what was copied.
        scene.TroopID = battle.TroopID;
        scene.BackdropName = battle.BackdropName;
        scene.TerrainID = battle.TerrainID;
        scene.Condition = battle.Condition;
        scene.Formation = battle.Formation;
        scene.CanEscape = battle.CanEscape;
        scene.DefeatContinues = battle.DefeatContinues;
        scene.FirstStrike = battle.FirstStrike;
        scene.ResultTarget = battle.ResultTarget;
        scene.EventBattle = battle.EventBattle;
        FieldScene->StartBattle();
    }
};

} // namespace

TQyrBattleStartLink& AppBattleStartLink() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // whoever stores it; the link holds no state of its own.
    static TQyrAppBattleStart link;
    return link;
}

} // namespace kivo

// The end of a battle: the outcome check, victory with its rewards and
// messages, defeat, the message pool shown one line a window, and the troop's
// battle events run at their moments.
#include <string>

#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Vocabulary.h"
#include "game/MessagePool.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "media/MultiInput.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

namespace {

// The frames between the deciding blow and the victory or defeat.
constexpr int32_t OutcomeFrames = 60;

const std::string& Term(int32_t code) {
    static const std::string none;
    return DbVocabulary ? DbVocabulary->GetTerm(code) : none;
}

TQyrgPartyInfo& Party() {
    return *GamePartyInfo;
}

void PlayMusicOf(const TQyrMusic& slot) {
    TQyrMusic music;
    music.Assign(slot);
    GameSystem->PlayMusic(music);
}

} // namespace

void TQyrBattleScene::CheckOutcome() {
    // The first result found stands, and its delay is not started again.
    if (OutcomePhase != 0 || DefeatPending || VictoryPending) return;
    bool anyPresent = false;
    bool allDown = true;
    for (int32_t k = 0; k < Party().MemberCount; ++k) {
        const TQyrgPlayerItem* member = Party().Member(k);
        if (!member) continue;
        if (member->Present != 0) anyPresent = true;
        if (!member->IsIncapacitated()) allDown = false;
    }
    if (!anyPresent) Leave(brEscape);
    if (allDown) {
        DefeatPending = true;
        OutcomeDelay = OutcomeFrames;
        return;
    }
    for (int32_t i = 0; i < GameMonster->Count(); ++i)
        if (const TQyrgMonsterItem* enemy = GameMonster->GetItem(i); enemy && enemy->IsAlive())
            return;
    VictoryPending = true;
    OutcomeDelay = OutcomeFrames;
    EnemyTargetWindow.Setup();
}

TQyrBattleScene::TSpoils TQyrBattleScene::CollectSpoils() const {
    TSpoils spoils;
    for (int32_t i = 0; i < GameMonster->Count(); ++i) {
        const TQyrgMonsterItem* enemy = GameMonster->GetItem(i);
        if (!enemy || enemy->Present == 0) continue;
        spoils.Exp = SaturateToInt32(int64_t{spoils.Exp} + enemy->GetExpReward());
        spoils.Gold = SaturateToInt32(int64_t{spoils.Gold} + enemy->GetGoldReward());
        // A chance of 0 never drops and one of 100 always does.
        if (enemy->GetDropItem() > 0 && Random(100) < enemy->GetDropChance())
            spoils.Drops.push_back(enemy->GetDropItem());
    }
    return spoils;
}

void TQyrBattleScene::AnnounceSpoils(const TSpoils& spoils) {
    MessagePool->Clear();
    MessagePool->Add(Term(vtVictory) + "\\|");
    if (spoils.Exp > 0)
        MessagePool->Add(std::to_string(spoils.Exp) + '\x01' + Term(vtExpGained) + "\\.");
    if (spoils.Gold > 0) {
        std::string line = Term(vtGoldBefore);
        line += '\x01';
        line += std::to_string(spoils.Gold);
        line += Term(vtCurrency);
        line += Term(vtGoldAfter);
        line += "\\.";
        MessagePool->Add(line);
    }
    for (int32_t itemID : spoils.Drops) {
        std::string line = DbItem->ItemByID(itemID)->Name;
        line += Term(vtItemFound);
        line += "\\.";
        MessagePool->Add(line);
    }
}

void TQyrBattleScene::GrantSpoils(const TSpoils& spoils) {
    for (int32_t k = 0; k < Party().MemberCount; ++k) {
        TQyrgPlayerItem* member = Party().Member(k);
        if (member && member->HP > 0) member->AddExp(spoils.Exp, true);
    }
    Party().GainGold(spoils.Gold);
    for (int32_t itemID : spoils.Drops)
        Party().GainItem(itemID, 1);
}

void TQyrBattleScene::Victory() {
    OutcomePhase = 2;
    PlayMusicOf(GameSystem->VictoryMusic());
    Wait(30, 30);
    BattleMessageWindow.Hide();
    const TSpoils spoils = CollectSpoils();
    AnnounceSpoils(spoils);
    ShowMessages();
    GrantSpoils(spoils);
    ShowMessages();
    Leave(brVictory);
}

void TQyrBattleScene::Defeat() {
    OutcomePhase = 1;
    PlayMusicOf(GameSystem->GameOverMusic());
    Wait(60, 60);
    BattleMessageWindow.Hide();
    MessageWindow->SetupBattle();
    MessageWindow->AddLine(Term(vtDefeat));
    MessageFrames();
    MessageWindow->Hide();
    Leave(brDefeat);
}

void TQyrBattleScene::MessageFrames() {
    const auto showing = [] {
        return MessageWindow->IsVisible() && MessageWindow->CloseStage == 0;
    };
    while (showing()) {
        GameInput->Update();
        Tick();
        if (showing()) WaitFrame();
    }
}

void TQyrBattleScene::ShowMessages() {
    MessageLine = 0;
    while (MessagePool->Count() > 0) {
        GameSystem->FaceShown = 0;
        MessageWindow->SetupBattle();
        // Empty lines are skipped; a pool that holds only empty lines shows
        // no window.
        while (MessageWindow->LineCount() == 0 && MessagePool->Count() > 0) {
            const std::string line = MessagePool->Take();
            if (!line.empty()) MessageWindow->AddLine(line);
        }
        if (MessageWindow->LineCount() == 0) break;
        MessageFrames();
    }
    MessageWindow->Hide();
}

void TQyrBattleScene::RunBattleEvents(TQyrgUnitItem* battler, int32_t timing) {
    TQyrgBattleScripter& events = *GameBattleScripter;
    if (timing == ptAfterAction &&
        (BattleMessageWindow.IsVisible() || events.IsWaiting() || events.KeyInputWait != 0 ||
         events.WaitAnyKey != 0 || MessageWindow->IsVisible()))
        return;
    CheckOutcome();
    const auto running = [&events] { return events.IsRunning() && GameSystem->Scene == scBattle; };
    for (;;) {
        // A page stopped by one of its commands goes on in the next frame.
        while (running()) {
            EventsEnabled = true;
            GameInput->Update();
            Tick();
            if (running()) WaitFrame();
        }
        // An event that ended the game leaves at once; a battle that is no
        // longer shown runs no more pages.
        if (GameSystem->Scene == scGameOver) throw EQyrBattleEnd();
        if (GameSystem->Scene != scBattle) return;
        CheckOutcome();
        events.StartTroopPage(TroopID, timing, battler);
        if (!events.IsRunning()) return;
    }
}

} // namespace kivo

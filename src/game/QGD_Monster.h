// The enemies of the battle being fought: one TQyrgMonsterItem per member of
// the troop, built when the battle starts (SetupTroop) and cleared when it
// ends, and the enemy-side battle animation. Enemies are never saved.
//
// Row ID = 1-based position in the troop; ItemByIndex takes the 0-based
// position that scripts and chosen actions use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/Catalog.h"
#include "game/QGD_Unit.h"

namespace kivo {

class TNimbraBoard;
class TNimbraSheet;
class TQyrAnimationGraphic;
class TQyrMonsterItem;

// The battle scene's set-up parameters that the battlers read (besides
// BattleCondition): the formation value of the automatic layout, the terrain
// ID, whether the battle was started with the first-strike option and with
// the auto option (every member chooses by itself). The battle scene sets
// them when a battle starts.
extern int32_t BattleFormation;
extern int32_t BattleTerrain;
extern bool BattleFirstStrike;
extern bool BattleAutoOption;

// The conditions of an enemy's action pattern.
enum TQyrPatternCondition : uint8_t {
    pcAlways = 0,
    pcSwitch = 1,
    pcTurns = 2,
    pcEnemyCount = 3,
    pcHP = 4,
    pcSP = 5,
    pcPartyLevel = 6,
    pcPartyExhaustion = 7,
};

// value * 100 div maximum; 0 for a maximum of 0 or less.
int32_t PercentOf(int32_t value, int32_t maximum);

class TQyrgMonsterItem : public TQyrgUnitItem {
public:
    static constexpr int32_t VanishFrames = 36;
    static constexpr int32_t BurstFrames = 20;

    explicit TQyrgMonsterItem(int32_t id);
    ~TQyrgMonsterItem() override;

    // The base's Clear; enemy 0, HP and SP 0, both sheets empty, no flash,
    // timers 0, class override 0, gauge 0, a random frame counter 0..63.
    void Clear() override;
    // Clear, then becomes the database enemy at full HP and SP with its
    // image (a missing image leaves the sheets empty).
    void LoadEnemy(int32_t enemyID);
    // The database enemy it currently is (raises the enemy table's error).
    TQyrMonsterItem& DbEnemy() const;

    std::string GetName() const override;
    int32_t GetMaxHP() const override;
    int32_t GetMaxSP() const override;
    int32_t GetBaseAttack() const override;
    int32_t GetBaseDefense() const override;
    int32_t GetBaseSpirit() const override;
    int32_t GetBaseAgility() const override;
    int32_t GetAttributeRankBase(int32_t attribute) const override;
    int32_t GetConditionRank(int32_t condition) const override;
    // 0 with a critical denominator of 0 or less.
    double GetCriticalRate() const override;
    int32_t GetHitRate() const override;
    bool IsSameKind(const TQyrgUnitItem& other) const override { return other.IsEnemy(); }
    bool IsActor() const override { return false; }
    bool IsEnemy() const override { return true; }
    // Chooses the next action from berserk, charge, confusion or the
    // patterns; akNone when nothing may be done.
    void ChooseAction() override;

    int32_t GetExpReward() const;
    int32_t GetGoldReward() const;
    int32_t GetDropItem() const;
    int32_t GetDropChance() const;

    // Becomes another database enemy: HP capped at the new maximum, SP
    // raised to it, the new image, a white flash.
    void Transform(int32_t enemyID);
    void SetBlink(int32_t frames) { BlinkTimer = frames; }
    void StartAppear() { VanishTimer = VanishFrames; }
    void StartDeathFade() { BurstTimer = BurstFrames; }
    bool IsVisible() const { return IsAlive() || VanishTimer > 0 || BurstTimer > 0; }
    int32_t GetDrawOrder() const;
    // Once per battle frame: flash and shake, the timers, the frame counter.
    void UpdateBattler();
    void DrawBattler(TNimbraBoard& board);
    void DrawAnimationOn(TNimbraBoard& board, TQyrAnimationGraphic& graphic, int32_t animationID,
                         int32_t frame);

    TNimbraSheet& Image() { return *FImage; }
    TNimbraSheet& MirroredImage() { return *FMirroredImage; }
    int32_t ImageWidth() const;
    int32_t ImageHeight() const;

    int32_t EnemyID = 0;
    int32_t BlinkTimer = 0;
    int32_t VanishTimer = 0;
    int32_t BurstTimer = 0;

private:
    void LoadImages();
    // A random living party position, or -1 when no member lives.
    static int32_t RandomLivingActor();
    // Sets the action's target at a random living party member; false (and
    // the action reset) when none lives.
    bool TargetRandomActor();
    void ChooseFromPatterns();

    std::unique_ptr<TNimbraSheet> FImage;
    std::unique_ptr<TNimbraSheet> FMirroredImage;
};

class TQyrgMonster : public TCatalogOf<TQyrgMonsterItem> {
public:
    TQyrgMonster();
    ~TQyrgMonster() override;

    // Every row freed, troop 0, the animation stopped.
    void Clear() override;
    // Raises "Event script referenced a monster that does not exist." for a
    // position without a row.
    TQyrgMonsterItem* ItemByIndex(int32_t index) const;
    // Builds the enemies of a troop: presence, the battle condition's
    // fallbacks (BattleCondition may change), placement, facing and gauges.
    void SetupTroop(int32_t troopID);
    void UpdateFacing();
    void ShowAnimation(int32_t animationID, int32_t mirror, int32_t target);
    void ClearAnimation();
    // Once per battle frame: every enemy, then the enemy-side animation.
    void UpdateBattle();
    int32_t AverageAgility() const;
    int32_t AliveCount() const;
    void ResetTurnCounters();

    TQyrAnimationGraphic& AnimationGraphic() { return *FAnimationGraphic; }

    uint8_t AnimationActive = 0;
    int32_t AnimationID = 0;
    // An enemy position, -1 every enemy, -2 no battler.
    int32_t AnimationTarget = 0;
    int32_t AnimationCounter = 0;
    int32_t TroopID = 0;

private:
    std::unique_ptr<TQyrAnimationGraphic> FAnimationGraphic;
};

// The enemies of the running battle; created with the other state objects.
extern TQyrgMonster* GameMonster;

} // namespace kivo

/*
 * Runs the enemy side of a battle: SetupTroop builds one row per troop member from the database,
 * places it on the screen and fills its starting gauge. Each row keeps only its changing state,
 * such as HP, SP, timers and the chosen action, and reads its base stats through EnemyID whenever
 * they are asked for. ChooseAction writes a decision into Action, taking the party from
 * GamePartyInfo and the fellow enemies from GameMonster. Each UpdateBattle call advances the
 * timers of the rows and the running animation by one step, while DrawBattler turns those timers
 * into opacity, zoom and position. A row needs LoadEnemy before its stats or images are used,
 * because Clear leaves EnemyID at 0.
 */
#include "game/QGD_Monster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Battle.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Skill.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_Animation.h"
#include "media/NimbraSheet.h"
#include "platform/Exceptions.h"
#include "platform/Random.h"

namespace kivo {

// SetupTroop hands this and BattleTerrain to the placement formulas, so both must be set before
// the troop is built.
int32_t BattleFormation = 0;
int32_t BattleTerrain = 0;
// In a normal battle this starts the enemies with an empty gauge instead of a half-full one; the
// other battle conditions ignore it.
bool BattleFirstStrike = false;
bool BattleAutoOption = false;
// Null while no troop exists; the enemy code tests it before counting fellow enemies.
TQyrgMonster* GameMonster = nullptr;

namespace {

const char* const MissingMonster = "Event script referenced a monster that does not exist.";

// Without a party the count is 0, so the loops over members run no turns and need no null test of
// their own.
int32_t PartyCount() {
    return GamePartyInfo ? GamePartyInfo->MemberCount : 0;
}

} // namespace

// The share of maximum in whole percent, with the fraction dropped: 299 of 300 gives 99, so 100 is
// reached only at the full value. A maximum of zero or less gives 0 instead of a division by zero.
int32_t PercentOf(int32_t value, int32_t maximum) {
    if (maximum <= 0) return 0;
    // The product is taken in 64 bits, since a value above about 21 million times 100 no longer
    // fits 32 bits.
    return static_cast<int32_t>(static_cast<int64_t>(value) * 100 / maximum);
}

// ---- one enemy ----

TQyrgMonsterItem::TQyrgMonsterItem(int32_t id)
    : TQyrgUnitItem(id), FImage(std::make_unique<TNimbraSheet>()),
      FMirroredImage(std::make_unique<TNimbraSheet>()) {
    for (TNimbraSheet* sheet : {FImage.get(), FMirroredImage.get()}) {
        sheet->AutoSize = 1;
        sheet->Transparent = 1;
    }
    // Clear empties both sheets, so they must already exist here; the initializer list creates
    // them first.
    Clear();
}

TQyrgMonsterItem::~TQyrgMonsterItem() = default;

void TQyrgMonsterItem::Clear() {
    TQyrgUnitItem::Clear();
    EnemyID = 0;
    HP = 0;
    SP = 0;
    FImage->Clear();
    FMirroredImage->Clear();
    FlashRed = FlashGreen = FlashBlue = 100;
    FlashLevel = 0.0;
    FlashFrames = 0;
    BlinkTimer = 0;
    VanishTimer = 0;
    BurstTimer = 0;
    ClassOverride = 0;
    TimeGauge = 0;
    // Random start of the bobbing phase, so that floating enemies loaded together don't all rise
    // and sink in step.
    PoseFrameCounter = GetRandom().Random(64);
}

// Looked up again on every call, so a change of EnemyID changes all base stats at once. EnemyID
// must name a database row; the result is dereferenced without a test.
TQyrMonsterItem& TQyrgMonsterItem::DbEnemy() const {
    return *DbMonster->ItemByID(EnemyID);
}

// Both facings are kept ready as separate sheets, so turning an enemy only selects the other
// sheet. Needs EnemyID to be set, as the graphic and hue come from the database row.
void TQyrgMonsterItem::LoadImages() {
    const TQyrMonsterItem& enemy = DbEnemy();
    for (TNimbraSheet* sheet : {FImage.get(), FMirroredImage.get()}) {
        sheet->LoadFromResourceFile(enemy.Graphic, "Monster", TPoint{0, 0}, false);
        sheet->RotateHue(enemy.Hue);
    }
    FMirroredImage->FlipHorizontal();
}

void TQyrgMonsterItem::LoadEnemy(int32_t enemyID) {
    // Clear sets EnemyID to 0, so it has to run before the new number is stored and before HP and
    // SP are filled.
    Clear();
    EnemyID = enemyID;
    const TQyrMonsterItem& enemy = DbEnemy();
    HP = enemy.MaxHP;
    SP = enemy.MaxSP;
    LoadImages();
}

std::string TQyrgMonsterItem::GetName() const {
    return DbEnemy().Name;
}
int32_t TQyrgMonsterItem::GetMaxHP() const {
    return DbEnemy().MaxHP;
}
int32_t TQyrgMonsterItem::GetMaxSP() const {
    return DbEnemy().MaxSP;
}
int32_t TQyrgMonsterItem::GetBaseAttack() const {
    return DbEnemy().Attack;
}
int32_t TQyrgMonsterItem::GetBaseDefense() const {
    return DbEnemy().Defense;
}
int32_t TQyrgMonsterItem::GetBaseSpirit() const {
    return DbEnemy().Spirit;
}
int32_t TQyrgMonsterItem::GetBaseAgility() const {
    return DbEnemy().Agility;
}
int32_t TQyrgMonsterItem::GetAttributeRankBase(int32_t attribute) const {
    return DbEnemy().GetAttributeRank(attribute);
}
int32_t TQyrgMonsterItem::GetConditionRank(int32_t condition) const {
    return DbEnemy().GetStateRank(condition);
}

// Turns "one in n" into a percentage: a chance of 30 gives about 3.33. A disabled critical or an n
// of zero or less gives 0, which also keeps the division valid.
double TQyrgMonsterItem::GetCriticalRate() const {
    const TQyrMonsterItem& enemy = DbEnemy();
    if (enemy.CriticalEnabled == 0 || enemy.CriticalChance <= 0) return 0.0;
    return 100.0 / enemy.CriticalChance;
}

int32_t TQyrgMonsterItem::GetHitRate() const {
    return DbEnemy().MissesOften ? 70 : 90;
}

int32_t TQyrgMonsterItem::GetExpReward() const {
    return DbEnemy().Exp;
}
int32_t TQyrgMonsterItem::GetGoldReward() const {
    return DbEnemy().Gold;
}
int32_t TQyrgMonsterItem::GetDropItem() const {
    return DbEnemy().DropItem;
}
int32_t TQyrgMonsterItem::GetDropChance() const {
    return DbEnemy().DropChance;
}

// Gives a party index, not an actor's ID, or -1 when nobody is alive. The living are collected
// first, so a single draw picks among them with equal chance, whatever gaps the fallen leave.
int32_t TQyrgMonsterItem::RandomLivingActor() {
    std::vector<int32_t> living;
    for (int32_t k = 0; k < PartyCount(); ++k) {
        const TQyrgPlayerItem* member = GamePartyInfo->Member(k);
        if (member && member->IsAlive()) living.push_back(k);
    }
    if (living.empty()) return -1;
    return living[static_cast<size_t>(GetRandom().Random(static_cast<int32_t>(living.size())))];
}

// On failure the whole Action is reset, including the kind the caller has already written; the
// caller must then stop and add nothing more to it.
bool TQyrgMonsterItem::TargetRandomActor() {
    const int32_t k = RandomLivingActor();
    if (k < 0) {
        Action.Reset();
        return false;
    }
    Action.TargetSide = tsOneActor;
    Action.TargetIndex = k;
    return true;
}

// The checks run in order of precedence: unable to act, then berserk or charged, then confused,
// then the enemy's own patterns. An enemy that is both berserk and confused therefore attacks the
// party. Action stays reset when nothing can be done.
void TQyrgMonsterItem::ChooseAction() {
    Action.Reset();
    if (!CanAct()) return;
    if (IsBerserk() || Charged) {
        Action.Kind = akBasic;
        Action.BasicAction = baAttack;
        TargetRandomActor();
        return;
    }
    if (IsConfused()) {
        Action.Kind = akBasic;
        Action.BasicAction = baAttack;
        Action.TargetSide = tsOneEnemy;
        // The confused attack picks a row of the troop, and the draw includes this enemy itself.
        const int32_t count = GameMonster ? GameMonster->Count() : 0;
        Action.TargetIndex = count > 0 ? GetRandom().Random(count) : 0;
        return;
    }
    ChooseFromPatterns();
}

// Picks one of the enemy's action patterns by weighted chance, in three passes: ratings of the
// patterns whose condition holds, then a cut against the best rating, then the draw. Action
// remains as ChooseAction reset it when no weight is left.
void TQyrgMonsterItem::ChooseFromPatterns() {
    const TQyrMonsterItem& enemy = DbEnemy();
    const int32_t count = enemy.Actions.Count();
    std::vector<int32_t> weights(static_cast<size_t>(count), 0);
    // Both ends count as inside, so a condition of 0 to 50 still holds at exactly 50 percent.
    auto within = [](int32_t a, int32_t value, int32_t b) { return a <= value && value <= b; };
    for (int32_t i = 0; i < count; ++i) {
        const TQyrMonsterActItem& p = *enemy.Actions.ItemByIndex(i);
        const int32_t a = p.ConditionMin;
        const int32_t b = p.ConditionMax;
        bool holds = false;
        switch (p.ConditionType) {
        case pcAlways:
            holds = true;
            break;
        case pcSwitch:
            holds = GameSystem && GameSystem->GetSwitch(p.ConditionSwitch) != 0;
            break;
        case pcTurns:
            holds = GamePartyInfo && GamePartyInfo->TurnMatches(a, b);
            break;
        case pcEnemyCount:
            holds = GameMonster && within(a, GameMonster->AliveCount(), b);
            break;
        case pcHP:
            holds = within(a, PercentOf(HP, GetMaxHP()), b);
            break;
        case pcSP:
            holds = within(a, PercentOf(SP, GetMaxSP()), b);
            break;
        case pcPartyLevel:
            holds = GamePartyInfo && within(a, GamePartyInfo->AverageLevel(), b);
            break;
        case pcPartyExhaustion:
            holds = GamePartyInfo && within(a, GamePartyInfo->FatiguePercent(), b);
            break;
        default:
            break;
        }
        // A skill that can't be used is dropped before the best rating is taken, so it doesn't
        // push weaker patterns out.
        if (holds && p.ActionKind == akSkill && !CanUseSkill(p.SkillID)) holds = false;
        // Negative ratings count as 0, which keeps the sum and the draw below valid.
        weights[static_cast<size_t>(i)] = holds ? std::max(0, p.Rating) : 0;
    }
    // max_element on an empty list returns the end, which must not be read, hence the test of
    // count.
    const int32_t best = count > 0 ? *std::max_element(weights.begin(), weights.end()) : 0;
    if (best <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        int32_t& w = weights[static_cast<size_t>(i)];
        // The best rating always becomes 10 and the others keep their distance to it; those 10 or
        // more below drop out. Ratings 50, 45 and 30 become 10, 5 and 0, while 5 and 3 become 10
        // and 8.
        if (w > 0) w = std::max(0, w - (best - 10));
        const TQyrMonsterActItem& p = *enemy.Actions.ItemByIndex(i);
        if (w == 0 || p.ActionKind != akSkill) continue;
        const TQyrSkillItem& skill = *DbSkill->ItemByID(p.SkillID);
        if (!skill.IsPlainKind()) continue;
        // A skill with nobody to affect loses its weight only now, after best is fixed. It still
        // counts for the cut: if a useless skill rated 50 stands beside patterns rated 45 and 30,
        // only the 45 remains, with weight 5.
        bool useful = true;
        if (skill.Scope == 2) {
            useful = SkillAffects(p.SkillID);
        } else if (skill.Scope == 3 || skill.Scope == 4) {
            // For one or all fellow enemies, a single row the skill affects is enough; the loop
            // ends at the first.
            useful = false;
            for (int32_t e = 0; GameMonster && e < GameMonster->Count() && !useful; ++e)
                useful = GameMonster->GetItem(e)->SkillAffects(p.SkillID);
        }
        if (!useful) w = 0;
    }
    int32_t sum = 0;
    for (int32_t w : weights)
        sum += w;
    if (sum == 0) return;
    const int32_t r = GetRandom().Random(sum);
    int32_t chosen = -1;
    // Each pattern owns a stretch of the range as long as its weight. With weights 10, 0 and 5 and
    // r = 12, the first covers 0 to 9, the second nothing, and the third 10 to 14, so the third is
    // chosen.
    for (int32_t i = 0, before = 0; i < count; ++i) {
        const int32_t w = weights[static_cast<size_t>(i)];
        if (before <= r && r < before + w) {
            chosen = i;
            break;
        }
        before += w;
    }
    Assert(chosen >= 0, "QGD_Monster", 644);
    const TQyrMonsterActItem& p = *enemy.Actions.ItemByIndex(chosen);
    switch (p.ActionKind) {
    case akBasic:
        Action.Kind = akBasic;
        Action.BasicAction = p.BasicAction;
        if (p.BasicAction == baAttack || p.BasicAction == baDoubleAttack) {
            // With no living target the Action is already reset; returning here also leaves out
            // the switch changes at the end.
            if (!TargetRandomActor()) return;
        } else if (p.BasicAction == baSelfDestruct) {
            Action.TargetSide = tsAllActors;
        }
        break;
    case akSkill: {
        Action.Kind = akSkill;
        Action.SkillID = p.SkillID;
        const TQyrSkillItem& skill = *DbSkill->ItemByID(p.SkillID);
        // Skills of the other kinds need no target, so the scope is not looked at; the switch
        // changes below still apply.
        if (!skill.IsPlainKind()) break;
        switch (skill.Scope) {
        case 0:
            if (!TargetRandomActor()) return;
            break;
        case 1:
            Action.TargetSide = tsAllActors;
            break;
        case 2:
            Action.TargetSide = tsOneEnemy;
            // SetupTroop numbers the rows from 1 in index order, so ID - 1 is this enemy's own
            // index.
            Action.TargetIndex = ID - 1;
            break;
        case 3: {
            Action.TargetSide = tsOneEnemy;
            Action.TargetIndex = 0;
            const int32_t n = GameMonster ? GameMonster->Count() : 0;
            // Draws rows at random until the skill affects one, which gives each suitable row an
            // equal chance. The limit of 100 tries ends the search when luck or a changed state
            // yields none; index 0 then stays as the target.
            for (int32_t tries = 0; n > 0 && tries < 100; ++tries) {
                const int32_t e = GetRandom().Random(n);
                if (GameMonster->GetItem(e)->SkillAffects(p.SkillID)) {
                    Action.TargetIndex = e;
                    break;
                }
            }
            break;
        }
        case 4:
            Action.TargetSide = tsAllEnemies;
            break;
        default:
            break;
        }
        break;
    }
    case akTransform:
        Action.Kind = akTransform;
        Action.TransformID = p.TransformID;
        break;
    default:
        break;
    }
    // The switch numbers are only noted in Action here; no switch is changed while choosing.
    if (p.SwitchOnAfter) Action.SwitchOn = p.SwitchOnID;
    if (p.SwitchOffAfter) Action.SwitchOff = p.SwitchOffID;
}

void TQyrgMonsterItem::Transform(int32_t enemyID) {
    const TQyrMonsterItem& enemy = *DbMonster->ItemByID(enemyID);
    // LoadImages reads the graphic through EnemyID, so the new number must be in place before it
    // is called.
    EnemyID = enemyID;
    // Current HP carries over, cut to the new maximum: 500 HP becomes 300 in a form with 300, and
    // 200 stays 200.
    HP = std::min(HP, enemy.MaxHP);
    SP = std::max(SP, enemy.MaxSP);
    LoadImages();
    StartFlash(31, 31, 31, 31, 20);
}

int32_t TQyrgMonsterItem::ImageWidth() const {
    return FImage->Width();
}
int32_t TQyrgMonsterItem::ImageHeight() const {
    return FImage->Height();
}

// The lower edge of the image, as Y is its centre; enemies standing lower on the screen get higher
// values. A bursting enemy is lifted by 1000, above the ordinary places on the screen.
int32_t TQyrgMonsterItem::GetDrawOrder() const {
    return Y + ImageHeight() / 2 + (BurstTimer > 0 ? 1000 : 0);
}

// One step per call, with every timer stopping at 0. PopupTimer falls by 4 a step and is held at
// 0, so a start value that isn't a multiple of 4 can't leave it negative.
void TQyrgMonsterItem::UpdateBattler() {
    UpdateFlashAndShake();
    if (BlinkTimer > 0) --BlinkTimer;
    if (VanishTimer > 0) --VanishTimer;
    if (BurstTimer > 0) --BurstTimer;
    if (PopupTimer > 0) PopupTimer = std::max(0, PopupTimer - 4);
    ++PoseFrameCounter;
}

void TQyrgMonsterItem::DrawBattler(TNimbraBoard& board) {
    // A defeated enemy is still drawn while its vanish timer runs, so the fade can be seen.
    if (HP == 0 && VanishTimer == 0) return;
    // Blinking hides the image for five steps out of ten: a timer of 9 to 5 hides it, 4 to 0 shows
    // it. A stopped timer leaves it visible.
    if (BlinkTimer % 10 >= 5) return;
    int32_t opacity = 255;
    if (VanishTimer > 0)
        opacity = 7 * VanishTimer;
    else if (BurstTimer > 0)
        opacity = 12 * BurstTimer;
    // Scales whatever fade is already in force, so a transparent enemy also fades out evenly: 255
    // becomes 160, and a vanish timer of 12 gives 84, then 52.
    if (DbEnemy().Transparent) opacity = opacity * 160 / 255;
    // Both facings get the same opacity, flash and tone, although only one is drawn below.
    for (TNimbraSheet* sheet : {FImage.get(), FMirroredImage.get()}) {
        sheet->Opacity = opacity;
        sheet->ToneControl.SetFlash(FlashRed, FlashGreen, FlashBlue, RoundHalfEven(FlashLevel),
                                    true);
        if (GameScreen) GameScreen->ApplyScreenTone(*sheet);
    }
    // The burst grows as its timer falls: 1.0 at 20, 1.5 at 10 and 1.95 at 1. Drawing is centred
    // on the image, so it grows evenly to all sides.
    const double zoom = BurstTimer > 0 ? (20.0 - BurstTimer) / 20.0 + 1.0 : 1.0;
    int32_t lift = 0;
    if (DbEnemy().Floating)
        lift = static_cast<int32_t>(std::trunc(4.0 * Sin256(PoseFrameCounter & 255)));
    TNimbraSheet& sheet = Facing == 1 ? *FMirroredImage : *FImage;
    const int32_t shakeX = GameScreen ? GameScreen->ShakeX : 0;
    const int32_t shakeY = GameScreen ? GameScreen->ShakeY : 0;
    board.DrawZoom(shakeX + X + ShakeOffsetX, shakeY + Y + ShakeOffsetY + lift, sheet,
                   sheet.GetBoundsRect(), sheet.Width() / 2, sheet.Height() / 2, zoom);
}

void TQyrgMonsterItem::DrawAnimationOn(TNimbraBoard& board, TQyrAnimationGraphic& graphic,
                                       int32_t animationID, int32_t frame) {
    const TQyrAnimationItem& animation = *DbAnimation->ItemByID(animationID);
    // Anchor 0 puts the animation at the enemy's upper edge and 2 at its lower edge; any other
    // value leaves it at the centre.
    int32_t y = Y;
    if (animation.Anchor == 0)
        y = Y - ImageHeight() / 2;
    else if (animation.Anchor == 2)
        y = Y + ImageHeight() / 2;
    graphic.DrawFrame(board, X, y, frame, animation.LargeCells != 0);
}

// ---- the troop ----

TQyrgMonster::TQyrgMonster() : FAnimationGraphic(std::make_unique<TQyrAnimationGraphic>()) {}

TQyrgMonster::~TQyrgMonster() = default;

void TQyrgMonster::Clear() {
    TCatalog::Clear();
    TroopID = 0;
    ClearAnimation();
}

// Setup with no animation detaches the graphic from its database row, and the cleared active flag
// makes UpdateBattle skip the animation part.
void TQyrgMonster::ClearAnimation() {
    FAnimationGraphic->Setup(nullptr, 0, true);
    AnimationID = 0;
    AnimationTarget = 0;
    AnimationCounter = 0;
    AnimationActive = 0;
}

// The checked way to a row: an index outside the troop raises the event script error instead of
// returning null.
TQyrgMonsterItem* TQyrgMonster::ItemByIndex(int32_t index) const {
    TQyrgMonsterItem* row = index >= 0 && index < Count() ? GetItem(index) : nullptr;
    if (!row) throw Exception(MissingMonster);
    return row;
}

// Works in two passes, because the places, the battle condition and the layout depend on how many
// enemies are visible, which is known only after the first. It may also change BattleCondition.
// PartyCount is read here, so the party must be set up before.
void TQyrgMonster::SetupTroop(int32_t troopID) {
    Clear();
    TroopID = troopID;
    const TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(troopID);
    const int32_t members = troop.Members.Count();
    int32_t visible = 0;
    for (int32_t i = 0; i < members; ++i) {
        const TQyrMonGroupMonsterItem& member = *troop.Members.ItemByIndex(i);
        // Row IDs start at 1, so index i always holds ID i + 1.
        TQyrgMonsterItem& enemy = *FindOrAddItem(i + 1);
        enemy.LoadEnemy(member.EnemyID);
        bool present = member.Hidden == 0;
        // The first enemy that isn't hidden always appears, so random appearance can't empty a
        // troop that has one. Each later one appears in 9 of 15 cases.
        if (visible > 0 && present && troop.RandomAppearance) present = GetRandom().Random(15) < 9;
        enemy.Present = present ? 1 : 0;
        if (present) ++visible;
    }
    const bool automatic = DbBattle && DbBattle->AutoPlacement != 0;
    // Surrounding needs automatic placement and at least two party members, and a pincer needs
    // automatic placement and two visible enemies. Otherwise each falls back to its simpler form,
    // before the condition is copied for the layout below.
    if (BattleCondition == bcSurround && !(automatic && PartyCount() >= 2))
        BattleCondition = bcInitiative;
    if (BattleCondition == bcPincer && !(automatic && visible >= 2)) BattleCondition = bcBackAttack;
    const int32_t c = BattleCondition;
    // k counts only the visible enemies, so they fill the formation without gaps where hidden ones
    // stand in the list.
    for (int32_t i = 0, k = 0; i < members; ++i) {
        const TQyrMonGroupMonsterItem& member = *troop.Members.ItemByIndex(i);
        TQyrgMonsterItem& enemy = *GetItem(i);
        const int32_t h = enemy.ImageHeight();
        if (troop.AutoLayout != 0 || c == bcSurround || c == bcPincer) {
            // A hidden enemy gets its place too, figured from the full member count, so it already
            // has a position should it appear later.
            const int32_t n = enemy.Present ? visible : members;
            enemy.X = TQyrBattle::GetEnemyX(c, BattleFormation, enemy.ImageWidth() / 2, k, n,
                                            BattleTerrain);
            enemy.Y = TQyrBattle::GetEnemyY(c, BattleFormation, k, n, BattleTerrain) - h / 2;
        } else {
            // A troop's place far beyond the screen is taken as one a
            // million pixels off, so that no sum of places overflows.
            const int32_t x = std::clamp(member.X, -FarOffPlace, FarOffPlace);
            // In a back attack the sides are swapped by mirroring on the 320-pixel screen: x = 80
            // becomes 240.
            enemy.X = c == bcBackAttack ? 320 - x : x;
            enemy.Y = std::clamp(member.Y, -FarOffPlace, FarOffPlace);
        }
        // Keeps the whole image between the top of the screen and row 230: a height of 60 allows
        // 30 to 200. For an image taller than 230 the upper bound would fall below the lower one,
        // which clamp doesn't permit, so both become h / 2.
        enemy.Y = std::clamp(enemy.Y, h / 2, std::max(h / 2, 230 - h / 2));
        enemy.Facing = TQyrBattle::GetEnemyFacing(c, k);
        // Initiative, surround and hidden enemies start empty; a back attack or pincer starts the
        // visible ones full.
        int32_t gauge = 0;
        if (enemy.Present) {
            switch (c) {
            case bcBackAttack:
            case bcPincer:
                gauge = GaugeMax;
                break;
            case bcNormal:
                gauge = BattleFirstStrike ? 0 : GaugeMax / 2;
                break;
            default:
                break;
            }
        }
        enemy.TimeGauge = gauge;
        if (enemy.Present) ++k;
    }
}

// Facing 1 selects the mirrored sheet. Only present party members are considered; with none, a
// back attack gives 0 and the ordinary case 1.
void TQyrgMonster::UpdateFacing() {
    for (int32_t i = 0, j = 0; i < Count(); ++i) {
        TQyrgMonsterItem& enemy = *GetItem(i);
        auto someMember = [&enemy](bool leftOf) {
            for (int32_t k = 0; k < PartyCount(); ++k) {
                const TQyrgPlayerItem* m = GamePartyInfo->Member(k);
                if (!m || m->Present == 0) continue;
                if (leftOf ? m->X <= enemy.X : m->X >= enemy.X) return true;
            }
            return false;
        };
        switch (BattleCondition) {
        case bcBackAttack:
            enemy.Facing = someMember(true) ? 1 : 0;
            break;
        case bcSurround:
        case bcPincer:
            // Visible enemies alternate by their place among the visible ones: 1, 0, 1 and so on.
            enemy.Facing = (j + 1) % 2;
            break;
        default:
            enemy.Facing = someMember(false) ? 0 : 1;
            break;
        }
        if (enemy.Present) ++j;
    }
}

// Target is a row index, -1 for every enemy, or -2, which flashes and shakes no single enemy and
// takes its length from the timings. Number 0 is the plain attack sound without a picture. A
// running animation is replaced.
void TQyrgMonster::ShowAnimation(int32_t animationID, int32_t mirror, int32_t target) {
    AnimationID = animationID;
    AnimationTarget = target;
    AnimationCounter = 0;
    if (animationID > 0)
        FAnimationGraphic->Setup(DbAnimation->ItemByID(animationID), mirror, target == -2);
    else
        FAnimationGraphic->Setup(nullptr, 0, true);
    AnimationActive = 1;
}

void TQyrgMonster::UpdateBattle() {
    // The enemies' own timers run on every call, even when no animation is active.
    for (int32_t i = 0; i < Count(); ++i)
        GetItem(i)->UpdateBattler();
    if (!AnimationActive) return;
    ++AnimationCounter;
    if (AnimationID == 0) {
        if (AnimationCounter == 1 && GameSystem)
            GameSystem->PlaySound(GameSystem->EnemyAttackSound());
        // Without an animation the step still lasts 20 updates, so a caller waiting on
        // AnimationActive gets a pause.
        if (AnimationCounter >= 20) AnimationActive = 0;
        return;
    }
    const TQyrAnimationItem* animation = FAnimationGraphic->Animation;
    const int32_t span = AnimationTarget == -2 ? FAnimationGraphic->GetTimingSpan()
                                               : (animation ? animation->GetFrameCount() : 0);
    // A frame lasts two updates. A span of 3 shows frames 0, 1, 1, 2, 2 on updates 1 to 5 and ends
    // on update 6; a missing animation has span 0 and ends at once.
    if (AnimationCounter >= 2 * span) {
        AnimationActive = 0;
        return;
    }
    const int32_t f = AnimationCounter / 2;
    const TQyrFlash screen = FAnimationGraphic->GetScreenFlash(f);
    if (GameScreen) GameScreen->Flash(screen.Red, screen.Green, screen.Blue, screen.Level, 0, 0);
    const TQyrFlash flash = FAnimationGraphic->GetTargetFlash(f);
    const int16_t shake = FAnimationGraphic->GetShake(f);
    for (int32_t i = 0; i < Count(); ++i) {
        if (AnimationTarget != -1 && AnimationTarget != i) continue;
        TQyrgMonsterItem& enemy = *GetItem(i);
        enemy.StartFlash(flash.Red, flash.Green, flash.Blue, flash.Level, 0);
        if (shake == 1) enemy.StartShake(3, 4, 30);
    }
    if (shake == 2 && GameScreen) GameScreen->Shake(3, 4, 0, 30);
    // Frames begin on odd updates, so each frame's sounds play once rather than on both of its
    // updates.
    if (AnimationCounter % 2 == 1) FAnimationGraphic->PlayFrameSounds(f);
}

// Every row counts, fallen or hidden ones included. The result is at least 1, even for an empty
// troop, so it can serve as a divisor.
int32_t TQyrgMonster::AverageAgility() const {
    if (Count() == 0) return 1;
    int64_t sum = 0;
    for (int32_t i = 0; i < Count(); ++i)
        sum += GetItem(i)->GetAgility();
    return std::max<int32_t>(1, static_cast<int32_t>(sum / Count()));
}

int32_t TQyrgMonster::AliveCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItem(i)->IsAlive()) ++n;
    return n;
}

void TQyrgMonster::ResetTurnCounters() {
    for (int32_t i = 0; i < Count(); ++i)
        GetItem(i)->TurnCounter = 0;
}

} // namespace kivo

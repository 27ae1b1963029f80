// Placeholder definitions that let the battle scene link while its
// operations are being written in parallel branches. Each entry goes away
// when its real definition lands; this file is deleted before the merge.
#include <stdexcept>

#include "app/QS_Battle.h"
#include "game/QGD_Monster.h"

namespace kivo {

namespace {
// Throws std::logic_error with the text it is given, so a call to an operation defined here stops
// at once and what() tells which one was reached. The attribute matters to the entries that return
// bool: they have no return statement, and running off their end would be undefined behaviour if
// this call ever came back. Internal linkage lets neighbouring files define a helper of the same
// name and signature without a clash at link time.
[[noreturn]] void Pending(const char* what) { throw std::logic_error(what); }
} // namespace

// An entry has to go in the same change that adds its real definition, since two definitions of
// one member break the build. The name in the string is plain text that the compiler does not
// check against the member, so a rename must be made in both places.
void TQyrBattleScene::ExecuteNext() { Pending("TQyrBattleScene::ExecuteNext"); }
// No bool ever reaches the caller, because control leaves by the exception; the call cannot be
// taken for either answer.
bool TQyrBattleScene::ExecuteAction(TQyrgUnitItem&) { Pending("TQyrBattleScene::ExecuteAction"); }
void TQyrBattleScene::ApplyTurnConditions(TQyrgUnitItem&) { Pending("TQyrBattleScene::ApplyTurnConditions"); }
bool TQyrBattleScene::RetargetIfDead(TQyrgUnitItem&) { Pending("TQyrBattleScene::RetargetIfDead"); }
void TQyrBattleScene::ExecuteBasic(TQyrgUnitItem&) { Pending("TQyrBattleScene::ExecuteBasic"); }
void TQyrBattleScene::BasicAttack(TQyrgUnitItem&) { Pending("TQyrBattleScene::BasicAttack"); }
void TQyrBattleScene::PrepareAttackMove(TQyrgPlayerItem&) { Pending("TQyrBattleScene::PrepareAttackMove"); }
// Both battlers have the same type, so a call with the two arguments swapped still compiles.
void TQyrBattleScene::AttackTarget(TQyrgUnitItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::AttackTarget"); }
void TQyrBattleScene::Strike(TQyrgUnitItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::Strike"); }
void TQyrBattleScene::StrikeWithHand(TQyrgPlayerItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::StrikeWithHand"); }
void TQyrBattleScene::StrikeIfValid(TQyrgPlayerItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::StrikeIfValid"); }
void TQyrBattleScene::SelfDestruct(TQyrgMonsterItem&) { Pending("TQyrBattleScene::SelfDestruct"); }
void TQyrBattleScene::EscapeAction(TQyrgUnitItem&) { Pending("TQyrBattleScene::EscapeAction"); }
void TQyrBattleScene::TransformAction(TQyrgMonsterItem&) { Pending("TQyrBattleScene::TransformAction"); }
void TQyrBattleScene::UseSkill(TQyrgUnitItem&) { Pending("TQyrBattleScene::UseSkill"); }
void TQyrBattleScene::ApplySkill(TQyrgUnitItem&) { Pending("TQyrBattleScene::ApplySkill"); }
void TQyrBattleScene::ApplySkillTo(TQyrgUnitItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::ApplySkillTo"); }
void TQyrBattleScene::StartSkillAnimation(TQyrgPlayerItem&) { Pending("TQyrBattleScene::StartSkillAnimation"); }
bool TQyrBattleScene::StartReflectAnimation(TQyrgPlayerItem&) { Pending("TQyrBattleScene::StartReflectAnimation"); }
void TQyrBattleScene::ApplySkillEffects(TQyrgPlayerItem&) { Pending("TQyrBattleScene::ApplySkillEffects"); }
void TQyrBattleScene::UseItem(TQyrgUnitItem&) { Pending("TQyrBattleScene::UseItem"); }
void TQyrBattleScene::UseMedicineOn(TQyrgUnitItem&, TQyrgUnitItem&) { Pending("TQyrBattleScene::UseMedicineOn"); }
// The parameters stay unnamed because nothing reads them, which also avoids unused-parameter
// warnings. Their types alone tie the entry to its declaration, so a changed parameter list in the
// header must be repeated here.
bool TQyrBattleScene::DamageHP(TQyrgUnitItem&, int32_t, int32_t, int32_t, int32_t) { Pending("TQyrBattleScene::DamageHP"); }
bool TQyrBattleScene::HealHP(TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::HealHP"); }
bool TQyrBattleScene::LowerParameter(TQyrgUnitItem&, int32_t, int32_t, int32_t) { Pending("TQyrBattleScene::LowerParameter"); }
bool TQyrBattleScene::RaiseParameter(TQyrgUnitItem&, int32_t, int32_t, int32_t) { Pending("TQyrBattleScene::RaiseParameter"); }
bool TQyrBattleScene::AbsorbHP(TQyrgUnitItem&, TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::AbsorbHP"); }
bool TQyrBattleScene::AbsorbSP(TQyrgUnitItem&, TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::AbsorbSP"); }
bool TQyrBattleScene::TryInflictCondition(TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::TryInflictCondition"); }
bool TQyrBattleScene::TryCureCondition(TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::TryCureCondition"); }
bool TQyrBattleScene::LowerAttribute(TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::LowerAttribute"); }
bool TQyrBattleScene::RaiseAttribute(TQyrgUnitItem&, int32_t, int32_t) { Pending("TQyrBattleScene::RaiseAttribute"); }
bool TQyrBattleScene::DefeatBattler(TQyrgUnitItem&) { Pending("TQyrBattleScene::DefeatBattler"); }
void TQyrBattleScene::ReleaseByDamage(TQyrgUnitItem&) { Pending("TQyrBattleScene::ReleaseByDamage"); }
void TQyrBattleScene::ShowMiss(TQyrgUnitItem&) { Pending("TQyrBattleScene::ShowMiss"); }
// Throws even though it takes no battler and returns nothing; a caller cannot treat it as a
// harmless empty step.
void TQyrBattleScene::ClearMessageLines() { Pending("TQyrBattleScene::ClearMessageLines"); }

} // namespace kivo

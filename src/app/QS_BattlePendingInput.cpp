// Placeholder definitions that let the battle scene link while its
// operations are being written in parallel branches. Each entry goes away
// when its real definition lands; this file is deleted before the merge.
#include <stdexcept>

#include "app/QS_Battle.h"
#include "game/QGD_Monster.h"

namespace kivo {

namespace {
// Reports the reached operation by throwing std::logic_error with its name. Since it never
// returns, the entries below that promise a bool or an int32_t need no return statement. The
// unnamed namespace keeps this copy private to the file, so equal helpers elsewhere do not collide
// with it.
[[noreturn]] void Pending(const char* what) { throw std::logic_error(what); }
} // namespace

// Nothing is changed before the throw: the battle's state is left just as the caller had it.
void TQyrBattleScene::StateStep() { Pending("TQyrBattleScene::StateStep"); }
void TQyrBattleScene::BeginPartyCommand() { Pending("TQyrBattleScene::BeginPartyCommand"); }
void TQyrBattleScene::BeginHeroChoice() { Pending("TQyrBattleScene::BeginHeroChoice"); }
void TQyrBattleScene::PreviewHeroCommand() { Pending("TQyrBattleScene::PreviewHeroCommand"); }
void TQyrBattleScene::OpenHeroCommand(int32_t) { Pending("TQyrBattleScene::OpenHeroCommand"); }
void TQyrBattleScene::BuildCommandWindow(int32_t, int32_t, int32_t) { Pending("TQyrBattleScene::BuildCommandWindow"); }
void TQyrBattleScene::SetState(uint8_t) { Pending("TQyrBattleScene::SetState"); }
void TQyrBattleScene::SetReadyHero(int32_t, int32_t) { Pending("TQyrBattleScene::SetReadyHero"); }
// The const is part of the signature; without it this would define a different member and fail to
// match the declaration. No index is returned, not even one meaning that no hero is ready.
int32_t TQyrBattleScene::ReadyHero(int32_t) const { Pending("TQyrBattleScene::ReadyHero"); }
void TQyrBattleScene::ChooseFight() { Pending("TQyrBattleScene::ChooseFight"); }
void TQyrBattleScene::ChooseAuto() { Pending("TQyrBattleScene::ChooseAuto"); }
void TQyrBattleScene::SlideOut() { Pending("TQyrBattleScene::SlideOut"); }
void TQyrBattleScene::SlideIn() { Pending("TQyrBattleScene::SlideIn"); }
bool TQyrBattleScene::ChooseEnemy() { Pending("TQyrBattleScene::ChooseEnemy"); }
bool TQyrBattleScene::ChooseAlly() { Pending("TQyrBattleScene::ChooseAlly"); }
bool TQyrBattleScene::ChooseSkill(int32_t) { Pending("TQyrBattleScene::ChooseSkill"); }
bool TQyrBattleScene::ChooseSkillTarget(int32_t) { Pending("TQyrBattleScene::ChooseSkillTarget"); }
bool TQyrBattleScene::ChooseItem() { Pending("TQyrBattleScene::ChooseItem"); }
bool TQyrBattleScene::ChooseItemTarget(int32_t) { Pending("TQyrBattleScene::ChooseItemTarget"); }
void TQyrBattleScene::QueueHeroAction(int32_t) { Pending("TQyrBattleScene::QueueHeroAction"); }
void TQyrBattleScene::QueueEnemyAction(int32_t) { Pending("TQyrBattleScene::QueueEnemyAction"); }
// Throwing gives neither yes nor no, so a caller cannot go on as if escape had been allowed or
// refused.
bool TQyrBattleScene::CanEscapeParty() const { Pending("TQyrBattleScene::CanEscapeParty"); }
bool TQyrBattleScene::CanEscapeCommand() const { Pending("TQyrBattleScene::CanEscapeCommand"); }
bool TQyrBattleScene::TryEscape() { Pending("TQyrBattleScene::TryEscape"); }
void TQyrBattleScene::StartEscape() { Pending("TQyrBattleScene::StartEscape"); }
void TQyrBattleScene::RunAway() { Pending("TQyrBattleScene::RunAway"); }
// The entries from here on belong to two window classes, not to the scene. Other members of the
// same classes are defined next to the scene's drawing and setup entries, so a class's real
// definitions may replace entries in more than one place.
int32_t TQyrBattleStatusWindow::FirstAutoHero() const { Pending("TQyrBattleStatusWindow::FirstAutoHero"); }
void TQyrBattleStatusWindow::FillEnemyGauges(int32_t) { Pending("TQyrBattleStatusWindow::FillEnemyGauges"); }
void TQyrBattleStatusWindow::MoveCursorCustom() { Pending("TQyrBattleStatusWindow::MoveCursorCustom"); }
void TQyrBattleStatusWindow::Update() { Pending("TQyrBattleStatusWindow::Update"); }
void TQyrCommandWindow2::Update() { Pending("TQyrCommandWindow2::Update"); }

} // namespace kivo

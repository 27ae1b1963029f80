// Placeholder definitions that let the battle scene link while its
// operations are being written in parallel branches. Each entry goes away
// when its real definition lands; this file is deleted before the merge.
#include <stdexcept>

#include "app/QS_Battle.h"
#include "game/QGD_Monster.h"

namespace kivo {

namespace {
// Turns a call into a std::logic_error that carries the member's name. It never returns, which is
// what allows the int32_t and bool entries below to end without a return statement.
[[noreturn]] void Pending(const char* what) { throw std::logic_error(what); }
} // namespace

// Starts as null, and no code here creates a scene, so whoever creates one must also set this
// pointer before it is used.
TQyrBattleScene* BattleScene = nullptr;

// Construction and destruction have empty bodies instead of throwing, so a scene object can exist;
// the first call to Reset, Start or Update on it is what fails.
TQyrBattleScene::TQyrBattleScene() {}
TQyrBattleScene::~TQyrBattleScene() {}
void TQyrBattleScene::Reset() { Pending("TQyrBattleScene::Reset"); }
void TQyrBattleScene::Update() { Pending("TQyrBattleScene::Update"); }
void TQyrBattleScene::Draw() { Pending("TQyrBattleScene::Draw"); }
void TQyrBattleScene::Start() { Pending("TQyrBattleScene::Start"); }
// MessageFrames and RunBattleEvents call this once a frame, after reading the input and before
// WaitFrame, so the throw ends their loops within the first pass.
void TQyrBattleScene::Tick() { Pending("TQyrBattleScene::Tick"); }
// Victory and Defeat call this just after starting their music. The throw leaves them with
// OutcomePhase already at 2 or 1, and Victory has not yet collected or granted any spoils.
void TQyrBattleScene::Wait(int32_t, int32_t) { Pending("TQyrBattleScene::Wait"); }
void TQyrBattleScene::SetupBackground() { Pending("TQyrBattleScene::SetupBackground"); }
// CheckOutcome has steps after its call to this for a party with no one present; the exception
// keeps them from running.
void TQyrBattleScene::Leave(TQyrBattleResult) { Pending("TQyrBattleScene::Leave"); }
void TQyrBattleScene::Abort() { Pending("TQyrBattleScene::Abort"); }
bool TQyrBattleScene::CompareOrder(const TOrder&, const TOrder&) { Pending("TQyrBattleScene::CompareOrder"); }
int32_t TQyrBattleScene::Layout() { Pending("TQyrBattleScene::Layout"); }
bool TQyrBattleScene::Compact() { Pending("TQyrBattleScene::Compact"); }
bool TQyrBattleScene::Translucent() { Pending("TQyrBattleScene::Translucent"); }
void TQyrBattleStatusWindow::Layout() { Pending("TQyrBattleStatusWindow::Layout"); }
void TQyrBattleStatusWindow::DrawRows() { Pending("TQyrBattleStatusWindow::DrawRows"); }
int32_t TQyrBattleStatusWindow::RowTop() const { Pending("TQyrBattleStatusWindow::RowTop"); }
int32_t TQyrBattleStatusWindow::RowStep() const { Pending("TQyrBattleStatusWindow::RowStep"); }
void TQyrBattleStatusWindow::Draw() { Pending("TQyrBattleStatusWindow::Draw"); }
void TQyrCommandWindow2::DrawItem(int32_t, int32_t, int32_t) { Pending("TQyrCommandWindow2::DrawItem"); }
// Like the scene, this window can be constructed without an exception, which matters wherever one
// is held as a member.
TQyrBattleMonsterWindow::TQyrBattleMonsterWindow() {}
void TQyrBattleMonsterWindow::Setup() { Pending("TQyrBattleMonsterWindow::Setup"); }
void TQyrBattleMonsterWindow::RefreshTargets() { Pending("TQyrBattleMonsterWindow::RefreshTargets"); }
int32_t TQyrBattleMonsterWindow::SelectedEnemy() const { Pending("TQyrBattleMonsterWindow::SelectedEnemy"); }
bool TQyrBattleMonsterWindow::HasConditions() const { Pending("TQyrBattleMonsterWindow::HasConditions"); }
void TQyrBattleMonsterWindow::ShowConditions() { Pending("TQyrBattleMonsterWindow::ShowConditions"); }
void TQyrBattleMonsterWindow::DrawItem(int32_t, int32_t, int32_t) { Pending("TQyrBattleMonsterWindow::DrawItem"); }
void TQyrBattleMonsterWindow::Hide() { Pending("TQyrBattleMonsterWindow::Hide"); }
void TQyrBattleMonsterWindow::BuildList() { Pending("TQyrBattleMonsterWindow::BuildList"); }
void TQyrBattleMessageWindow::Setup() { Pending("TQyrBattleMessageWindow::Setup"); }
void TQyrBattleMessageWindow::SetLine(int32_t, const std::string&) { Pending("TQyrBattleMessageWindow::SetLine"); }
void TQyrBattleMessageWindow::Refresh() { Pending("TQyrBattleMessageWindow::Refresh"); }
void TQyrBattleMessageWindow::Hide() { Pending("TQyrBattleMessageWindow::Hide"); }

} // namespace kivo

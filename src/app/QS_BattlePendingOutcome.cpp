// Placeholder definitions that let the battle scene link while its
// operations are being written in parallel branches. Each entry goes away
// when its real definition lands; this file is deleted before the merge.
#include <stdexcept>

#include "app/QS_Battle.h"
#include "game/QGD_Monster.h"

namespace kivo {

namespace {
[[noreturn]] void Pending(const char* what) { throw std::logic_error(what); }
} // namespace

void TQyrBattleScene::CheckOutcome() { Pending("TQyrBattleScene::CheckOutcome"); }
void TQyrBattleScene::Victory() { Pending("TQyrBattleScene::Victory"); }
void TQyrBattleScene::Defeat() { Pending("TQyrBattleScene::Defeat"); }
void TQyrBattleScene::ShowMessages() { Pending("TQyrBattleScene::ShowMessages"); }
void TQyrBattleScene::RunBattleEvents(TQyrgUnitItem*, int32_t) { Pending("TQyrBattleScene::RunBattleEvents"); }

} // namespace kivo

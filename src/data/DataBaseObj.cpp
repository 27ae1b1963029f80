#include "data/DataBaseObj.h"

namespace kivo {

TQyrPlayer* DbPlayer = nullptr;
TQyrSkill* DbSkill = nullptr;
TQyrItem* DbItem = nullptr;
TQyrMonster* DbMonster = nullptr;
TQyrMonGroup* DbMonGroup = nullptr;
TQyrGround* DbGround = nullptr;
TQyrAttrib* DbAttrib = nullptr;
TQyrStatus* DbStatus = nullptr;
TQyrAnimation* DbAnimation = nullptr;
TQyrChipSet* DbChipSet = nullptr;
TQyrVocabulary* DbVocabulary = nullptr;
TQyrSystem* DbSystem = nullptr;
TQyrSwitch* DbSwitch = nullptr;
TQyrVariable* DbVariable = nullptr;
TQyrCommonEvent* DbCommonEvent = nullptr;
TQyrBattle* DbBattle = nullptr;
TQyrJob* DbJob = nullptr;
TQyrAnimation2* DbAnimation2 = nullptr;

TQyrDataBase* DataBase = nullptr;

} // namespace kivo

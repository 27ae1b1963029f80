// The game database: the root that reads KIVO_RT.qdb and the global tables
// and records it fills.
#pragma once

namespace kivo {

class TQyrPlayer;
class TQyrSkill;
class TQyrItem;
class TQyrMonster;
class TQyrMonGroup;
class TQyrGround;
class TQyrAttrib;
class TQyrStatus;
class TQyrAnimation;
class TQyrChipSet;
class TQyrVocabulary;
class TQyrSystem;
class TQyrSwitch;
class TQyrVariable;
class TQyrCommonEvent;
class TQyrBattle;
class TQyrJob;
class TQyrAnimation2;
class TQyrDataBase;

// The tables of the database; created by TQyrDataBase and null without one.
extern TQyrPlayer* DbPlayer;           // actors, top-level code 11
extern TQyrSkill* DbSkill;             // 12
extern TQyrItem* DbItem;               // 13
extern TQyrMonster* DbMonster;         // enemies, 14
extern TQyrMonGroup* DbMonGroup;       // troops, 15
extern TQyrGround* DbGround;           // terrain, 16
extern TQyrAttrib* DbAttrib;           // attributes, 17
extern TQyrStatus* DbStatus;           // conditions, 18
extern TQyrAnimation* DbAnimation;     // battle animations, 19
extern TQyrChipSet* DbChipSet;         // tile sets, 20
extern TQyrVocabulary* DbVocabulary;   // record, 21
extern TQyrSystem* DbSystem;           // record, 22
extern TQyrSwitch* DbSwitch;           // switch names, 23
extern TQyrVariable* DbVariable;       // variable names, 24
extern TQyrCommonEvent* DbCommonEvent; // 25
extern TQyrBattle* DbBattle;           // battle settings record, 29
extern TQyrJob* DbJob;                 // classes, 30
extern TQyrAnimation2* DbAnimation2;   // battler animation sets, 32

extern TQyrDataBase* DataBase;

} // namespace kivo

// The chunk codes a save asks each database, map-tree and map record class
// for, found once for the class, hold every code its records describe while
// saving, whichever record the list was made from: as made, with every field
// off its default, or loaded.
#include <gtest/gtest.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Event.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_MoveRoute.h"
#include "data/QD_Music.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_Switch.h"
#include "data/QD_System.h"
#include "data/QD_Variable.h"
#include "data/QD_Vocabulary.h"
#include "support/SaveCodes.h"

namespace kivo {
namespace {

template <class T> class SaveCodes : public ::testing::Test {};

using TRecordClasses = ::testing::Types<
    TQyrMusic, TQyrSound, TQyrItemItem, TQyrEncountItem, TQyrMapTreeItem, TQyrMapStartPosition,
    TQyrJobLearningItem, TQyrPlayerLearningItem, TQyrJobItem, TQyrPlayerItem, TQyrBattleCMDItem,
    TQyrBattle, TQyrVariableItem, TQyrSwitchItem, TQyrGroundItem, TQyrMap, TQyrSkillItem,
    TQyrMoveRoute, TQyrTestPlayerItem, TQyrSystem, TQyrCommonEventItem, TQyrEventCondition,
    TQyrEventPageItem, TQyrEventItem, TQyrChipSetItem, TQyrBattleMyCharacterItem, TQyrCBAWeaponItem,
    TQyrAnimation2Item, TQyrAttribItem, TQyrVocabulary, TQyrMonGroupMonsterItem,
    TQyrBattleEventTrigger, TQyrBattleEventPageItem, TQyrMonGroupItem, TQyrAnimationTimingItem,
    TQyrAnimationCellItem, TQyrAnimationPatternItem, TQyrAnimationItem, TQyrCBADataItem,
    TQyrStatusItem, TQyrMonsterActItem, TQyrMonsterItem>;
TYPED_TEST_SUITE(SaveCodes, TRecordClasses);

TYPED_TEST(SaveCodes, AListHoldsEveryCodeARecordOfTheClassDescribes) {
    TQyrDataBase database; // the rows trim their arrays against its tables
    const auto faults = test::SaveCodeFaultsOf<TypeParam>();
    EXPECT_TRUE(faults.empty()) << test::JoinFaults(faults);
}

// A tile-set row writes its terrain and passage blocks only once they
// differ from their reset: a list made from a row as made asks for them.
TEST(SaveCodesOfARow, ATileSetRowAsMadeListsTheBlocksItWritesOnceChanged) {
    TQyrChipSetItem row(1);
    EXPECT_EQ(test::DescribedSaveCodes(row), (std::vector<int32_t>{1, 2, 11, 12}));
    EXPECT_EQ(SaveChunkCodes(row), (std::vector<int32_t>{1, 2, 3, 4, 5, 11, 12}));
}

} // namespace
} // namespace kivo

// The chunk codes of every database, map-tree and map record class, checked against tables
// written here: each row's value (off the field's default) is put into a
// record stream byte by byte, read into the class and written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "support/ChunkTable.h"

namespace kivo {
namespace {

using test::ByteRow;
using test::DoubleRow;
using test::ExpectChunkTable;
using test::IntRow;
using test::StrRow;


// TQyrMusic
TEST(ChunkCodes, Music) {
    using T = TQyrMusic;
    // The values are built from the codes, here and in the tables below: code 3 carries 3007 and
    // code 1 the string "s1". A value in the wrong field then tells which chunk it came from.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::FileName),
        IntRow<T>(2, 2007, &T::FadeIn),
        IntRow<T>(3, 3007, &T::Volume),
        IntRow<T>(4, 4007, &T::Tempo),
        IntRow<T>(5, 5007, &T::Balance),
    });
}

// TQyrMoveRoute
TEST(ChunkCodes, MoveRoute) {
    using T = TQyrMoveRoute;
    // Byte rows cannot hold the code, so they are numbered upwards instead, starting here with 2.
    // Two byte fields of one table therefore never expect the same value.
    ExpectChunkTable<T>({
        ByteRow<T>(21, 2, &T::Repeating),
        ByteRow<T>(22, 3, &T::Skippable),
    });
}

// TQyrEventCondition
TEST(ChunkCodes, EventCondition) {
    using T = TQyrEventCondition;
    // The flags are one byte in this record, while the trigger of a battle page keeps its flags in
    // a two-byte block. The numbers under codes 2 to 10 follow the code pattern, so the two
    // switches and the two timers cannot be mistaken for each other.
    ExpectChunkTable<T>({
        ByteRow<T>(1, 2, &T::Flags),
        IntRow<T>(2, 2007, &T::SwitchA),
        IntRow<T>(3, 3007, &T::SwitchB),
        IntRow<T>(4, 4007, &T::VariableID),
        IntRow<T>(5, 5007, &T::VariableValue),
        IntRow<T>(6, 6007, &T::ItemID),
        IntRow<T>(7, 7007, &T::ActorID),
        IntRow<T>(8, 8007, &T::Timer1Limit),
        IntRow<T>(9, 9007, &T::Timer2Limit),
        IntRow<T>(10, 10007, &T::Comparison),
    });
}

// TQyrEventPageItem
TEST(ChunkCodes, EventPageItem) {
    using T = TQyrEventPageItem;
    // Byte fields are mixed with numbers and count from 3 to 9 in code order. Neighbouring codes
    // such as 33 to 36 therefore carry 6, 7, 8 and 9, and a shift by one code is noticed. The
    // condition, the move route and the script of a page are blocks and are checked in
    // ChunkBlockCodes.
    ExpectChunkTable<T>({
        StrRow<T>(21, "s21", &T::CharsetName),
        IntRow<T>(22, 22007, &T::CharsetIndex),
        ByteRow<T>(23, 3, &T::Direction),
        IntRow<T>(24, 24007, &T::Pattern),
        ByteRow<T>(25, 4, &T::Transparent),
        ByteRow<T>(31, 5, &T::MoveType),
        IntRow<T>(32, 32007, &T::MoveFrequency),
        ByteRow<T>(33, 6, &T::Trigger),
        ByteRow<T>(34, 7, &T::Layer),
        ByteRow<T>(35, 8, &T::BlockEvents),
        ByteRow<T>(36, 9, &T::AnimationType),
        IntRow<T>(37, 37007, &T::MoveSpeed),
    });
}

// TQyrEventItem
TEST(ChunkCodes, EventItem) {
    using T = TQyrEventItem;
    // X and Y carry 2007 and 3007, so exchanged coordinates are found. The page table under code 5
    // needs nested records and is checked in ChunkBlockCodes.Map.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(2, 2007, &T::X),
        IntRow<T>(3, 3007, &T::Y),
    });
}

// TQyrSystem
TEST(ChunkCodes, System) {
    using T = TQyrSystem;
    // The save count is written one higher than it was read: 91007 comes in and 91008 goes out,
    // which is why that row is wrapped in WrittenAs. The function needs no using line, because its
    // argument is a type of the test namespace and the compiler looks there too. Values from 71007
    // up do not fit in 16 bits; a field of that width would return 5471 for 71007.
    ExpectChunkTable<T>({
        IntRow<T>(10, 10007, &T::Setting10),
        StrRow<T>(11, "s11", &T::Ship1Graphic),
        StrRow<T>(12, "s12", &T::Ship2Graphic),
        StrRow<T>(13, "s13", &T::AirshipGraphic),
        IntRow<T>(14, 14007, &T::Ship1Index),
        IntRow<T>(15, 15007, &T::Ship2Index),
        IntRow<T>(16, 16007, &T::AirshipIndex),
        StrRow<T>(17, "s17", &T::TitleGraphic),
        StrRow<T>(18, "s18", &T::GameOverGraphic),
        StrRow<T>(19, "s19", &T::SystemGraphic),
        StrRow<T>(20, "s20", &T::System2Graphic),
        IntRow<T>(71, 71007, &T::WallpaperMode),
        IntRow<T>(72, 72007, &T::FontIndex),
        IntRow<T>(81, 81007, &T::Setting81),
        ByteRow<T>(82, 2, &T::Setting82),
        StrRow<T>(84, "s84", &T::TestBattleBackdrop),
        WrittenAs(IntRow<T>(91, 91007, &T::SaveCount), 91008),
        IntRow<T>(94, 94007, &T::Setting94),
        IntRow<T>(95, 95007, &T::Setting95),
        IntRow<T>(96, 96007, &T::Setting96),
        IntRow<T>(97, 97007, &T::EquipByClass),
        IntRow<T>(98, 98007, &T::Setting98),
        IntRow<T>(99, 99007, &T::ShowFrame),
        StrRow<T>(100, "s100", &T::FrameGraphic),
        ByteRow<T>(101, 3, &T::MirrorAnimations),
    });
}

// TQyrTestPlayerItem
TEST(ChunkCodes, TestPlayerItem) {
    using T = TQyrTestPlayerItem;
    // The equipment under codes 11 to 15 is cut to 16 bits and so does not fit this pattern of
    // equal input and output. ChunkBlockCodes.System checks it.
    ExpectChunkTable<T>({
        IntRow<T>(1, 1007, &T::ActorID),
        IntRow<T>(2, 2007, &T::Level),
    });
}

// TQyrPlayerItem
TEST(ChunkCodes, PlayerItem) {
    using T = TQyrPlayerItem;
    // Seven byte fields count from 2 to 8, the last one being code 66. Code 67 is a string
    // although its neighbours are numbers and bytes, so the kind of a row cannot be told from its
    // code. Curves, ranks, equipment and learned skills are checked as blocks in
    // ChunkBlockCodes.PlayerItem.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Title),
        StrRow<T>(3, "s3", &T::CharsetName),
        IntRow<T>(4, 4007, &T::CharsetIndex),
        ByteRow<T>(5, 2, &T::CharsetTransparent),
        IntRow<T>(7, 7007, &T::InitialLevel),
        IntRow<T>(8, 8007, &T::FinalLevel),
        ByteRow<T>(9, 3, &T::CriticalEnabled),
        IntRow<T>(10, 10007, &T::CriticalChance),
        StrRow<T>(15, "s15", &T::FaceName),
        IntRow<T>(16, 16007, &T::FaceIndex),
        ByteRow<T>(21, 4, &T::TwoWeapons),
        ByteRow<T>(22, 5, &T::FixedEquipment),
        ByteRow<T>(23, 6, &T::AutoBattle),
        ByteRow<T>(24, 7, &T::StrongGuard),
        IntRow<T>(41, 41007, &T::ExpBase),
        IntRow<T>(42, 42007, &T::ExpExtra),
        IntRow<T>(43, 43007, &T::ExpCorrection),
        IntRow<T>(56, 56007, &T::UnarmedAnimation),
        IntRow<T>(57, 57007, &T::ClassID),
        IntRow<T>(58, 58007, &T::Setting58),
        IntRow<T>(59, 59007, &T::BattleX),
        IntRow<T>(60, 60007, &T::BattleY),
        IntRow<T>(62, 62007, &T::BattlerSet),
        IntRow<T>(64, 64007, &T::Setting64),
        ByteRow<T>(66, 8, &T::Setting66),
        StrRow<T>(67, "s67", &T::Setting67),
    });
}

// TQyrJobItem
TEST(ChunkCodes, JobItem) {
    using T = TQyrJobItem;
    // Codes 1 and 62 mean the same as in the actor record, but code 2 fills a different member
    // here. The larger blocks come from the rows that both classes share in ChunkBlockCodes.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Setting2),
        IntRow<T>(62, 62007, &T::BattlerSet),
    });
}

// TQyrItemItem
TEST(ChunkCodes, ItemItem) {
    using T = TQyrItemItem;
    // Codes 57 and 58 carry 5 and 6, and codes 37 and 38 carry 3 and 4, so neighbouring flags that
    // are exchanged give a wrong value. From code 67 on the numbers exceed 16 bits: 67007 cut to
    // that width would be 1471.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Description),
        IntRow<T>(5, 5007, &T::Price),
        IntRow<T>(6, 6007, &T::Uses),
        IntRow<T>(16, 16007, &T::AttackSPCost),
        IntRow<T>(17, 17007, &T::HitRate),
        IntRow<T>(18, 18007, &T::CriticalBonus),
        IntRow<T>(20, 20007, &T::Animation),
        ByteRow<T>(29, 2, &T::Cursed),
        ByteRow<T>(37, 3, &T::FieldOnly),
        ByteRow<T>(38, 4, &T::DeadOnly),
        IntRow<T>(53, 53007, &T::SkillID),
        IntRow<T>(55, 55007, &T::SwitchID),
        ByteRow<T>(57, 5, &T::FieldUsable),
        ByteRow<T>(58, 6, &T::BattleUsable),
        IntRow<T>(67, 67007, &T::ConditionChance),
        IntRow<T>(68, 68007, &T::ConditionEffect),
        IntRow<T>(69, 69007, &T::Setting69),
        ByteRow<T>(71, 7, &T::UsableAsSkill),
        IntRow<T>(75, 75007, &T::ReturnFlight),
        IntRow<T>(76, 76007, &T::MissileTargets),
    });
}

// TQyrSkillItem
TEST(ChunkCodes, SkillItem) {
    using T = TQyrSkillItem;
    // Codes 9, 10 and 11 hold three cost fields side by side with 9007, 10007 and 11007, which
    // makes a shift by one code visible. The kind, the scope, the sound and the flag arrays are
    // covered in ChunkBlockCodes.SkillItem.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Description),
        IntRow<T>(7, 7007, &T::FailureMessage),
        IntRow<T>(9, 9007, &T::SPCostPercent),
        IntRow<T>(10, 10007, &T::SPPercent),
        IntRow<T>(11, 11007, &T::SPCost),
        IntRow<T>(13, 13007, &T::SwitchID),
        IntRow<T>(14, 14007, &T::Animation),
        ByteRow<T>(18, 2, &T::FieldUsable),
        ByteRow<T>(19, 3, &T::BattleUsable),
        IntRow<T>(20, 20007, &T::ReverseConditions),
        IntRow<T>(21, 21007, &T::AttackRate),
        IntRow<T>(22, 22007, &T::SpiritRate),
        IntRow<T>(23, 23007, &T::Variance),
        IntRow<T>(24, 24007, &T::Power),
        IntRow<T>(25, 25007, &T::SuccessRate),
        ByteRow<T>(37, 4, &T::Absorb),
        ByteRow<T>(38, 5, &T::IgnoreDefense),
        ByteRow<T>(39, 6, &T::Setting39),
        ByteRow<T>(45, 7, &T::ShiftsAttributes),
        IntRow<T>(49, 49007, &T::Setting49),
    });
}

// TQyrMonsterActItem
TEST(ChunkCodes, MonsterActItem) {
    using T = TQyrMonsterActItem;
    // The two switch pairs alternate between a byte and a number: 9 and 10 for switching on, 11
    // and 12 for switching off. The bytes are 2 and 3 and the numbers 10007 and 12007, so
    // exchanged pairs are found. Codes 1, 2 and 5 are checked in ChunkBlockCodes.Monster.
    ExpectChunkTable<T>({
        IntRow<T>(3, 3007, &T::SkillID),
        IntRow<T>(4, 4007, &T::TransformID),
        IntRow<T>(6, 6007, &T::ConditionMin),
        IntRow<T>(7, 7007, &T::ConditionMax),
        IntRow<T>(8, 8007, &T::ConditionSwitch),
        ByteRow<T>(9, 2, &T::SwitchOnAfter),
        IntRow<T>(10, 10007, &T::SwitchOnID),
        ByteRow<T>(11, 3, &T::SwitchOffAfter),
        IntRow<T>(12, 12007, &T::SwitchOffID),
        IntRow<T>(13, 13007, &T::Rating),
    });
}

// TQyrMonsterItem
TEST(ChunkCodes, MonsterItem) {
    using T = TQyrMonsterItem;
    // Codes 11 to 14 are four numbers in a row and differ by 1000 each. The rank arrays and the
    // action table are left to ChunkBlockCodes.Monster.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Graphic),
        IntRow<T>(3, 3007, &T::Hue),
        ByteRow<T>(10, 2, &T::Transparent),
        IntRow<T>(11, 11007, &T::Exp),
        IntRow<T>(12, 12007, &T::Gold),
        IntRow<T>(13, 13007, &T::DropItem),
        IntRow<T>(14, 14007, &T::DropChance),
        ByteRow<T>(21, 3, &T::CriticalEnabled),
        IntRow<T>(22, 22007, &T::CriticalChance),
        ByteRow<T>(26, 4, &T::MissesOften),
        ByteRow<T>(28, 5, &T::Floating),
    });
}

// TQyrMonGroupMonsterItem
TEST(ChunkCodes, MonGroupMonsterItem) {
    using T = TQyrMonGroupMonsterItem;
    // This record also appears inside the member table under code 2 of a monster group. Here it is
    // read by itself, so a wrong code shows up without the table around it.
    ExpectChunkTable<T>({
        IntRow<T>(1, 1007, &T::EnemyID),
        IntRow<T>(2, 2007, &T::X),
        IntRow<T>(3, 3007, &T::Y),
        ByteRow<T>(4, 2, &T::Hidden),
    });
}

// TQyrBattleEventTrigger
TEST(ChunkCodes, BattleEventTrigger) {
    using T = TQyrBattleEventTrigger;
    // The switch, variable, enemy and actor numbers share one type, so the compiler would accept
    // any of them in place of another; just the differing values tell them apart. The flags under
    // code 1 are a two-byte block and stand in ChunkBlockCodes.MonGroupItem.
    ExpectChunkTable<T>({
        IntRow<T>(2, 2007, &T::SwitchA),
        IntRow<T>(3, 3007, &T::SwitchB),
        IntRow<T>(4, 4007, &T::VariableID),
        IntRow<T>(5, 5007, &T::VariableValue),
        IntRow<T>(10, 10007, &T::EnemyIndex),
        IntRow<T>(13, 13007, &T::ActorID),
        IntRow<T>(16, 16007, &T::TurnEnemyIndex),
        IntRow<T>(19, 19007, &T::TurnActorID),
        IntRow<T>(22, 22007, &T::CommandActorID),
        IntRow<T>(23, 23007, &T::CommandID),
    });
}

// TQyrBattleEventPageItem
TEST(ChunkCodes, BattleEventPageItem) {
    using T = TQyrBattleEventPageItem;
    // The list is empty because the chunks of this record that the tests use, codes 2, 11 and 12,
    // hold a condition record and a packed script, both checked in ChunkBlockCodes. The type has
    // to be named in the call, since an empty list gives the compiler nothing to deduce it from.
    ExpectChunkTable<T>({
    });
}

// TQyrMonGroupItem
TEST(ChunkCodes, MonGroupItem) {
    using T = TQyrMonGroupItem;
    // Three plain fields lie between the blocks of this record: codes 2, 4, 5 and 11 are tables
    // and flag arrays and are checked in ChunkBlockCodes.MonGroupItem.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(3, 3007, &T::AutoLayout),
        ByteRow<T>(6, 2, &T::RandomAppearance),
    });
}

// TQyrGroundItem
TEST(ChunkCodes, GroundItem) {
    using T = TQyrGroundItem;
    // The four vehicle flags carry 2, 3, 4 and 5 under codes 5, 6, 7 and 9. The step from 7 to 9
    // is part of the layout, so numbering them straight through would break the last one. The two
    // panoramas get "s21" and "s31" and can be told apart by their text.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(2, 2007, &T::Damage),
        IntRow<T>(3, 3007, &T::EncounterRate),
        StrRow<T>(4, "s4", &T::Backdrop),
        ByteRow<T>(5, 2, &T::Ship1Passable),
        ByteRow<T>(6, 3, &T::Ship2Passable),
        ByteRow<T>(7, 4, &T::AirshipPassable),
        ByteRow<T>(9, 5, &T::AirshipLandable),
        ByteRow<T>(16, 6, &T::SoundOnDamageOnly),
        IntRow<T>(17, 17007, &T::BackgroundType),
        StrRow<T>(21, "s21", &T::Panorama1),
        ByteRow<T>(30, 7, &T::UsePanorama2),
        StrRow<T>(31, "s31", &T::Panorama2),
        IntRow<T>(40, 40007, &T::SpecialBattles),
        IntRow<T>(45, 45007, &T::Setting45),
        IntRow<T>(46, 46007, &T::GridTop),
        IntRow<T>(47, 47007, &T::GridAngle),
        IntRow<T>(48, 48007, &T::GridSlant),
    });
}

// TQyrAttribItem
TEST(ChunkCodes, AttribItem) {
    using T = TQyrAttribItem;
    // The name is the one string here. The type under code 2 is a byte and is checked in
    // ChunkBlockCodes.SmallBlocks.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
    });
}

// TQyrStatusItem
TEST(ChunkCodes, StatusItem) {
    using T = TQyrStatusItem;
    // Codes 21, 22 and 23 are three numbers in a row, and 36, 37 and 38 three bytes with 2, 3 and
    // 4. In both groups a shift by one code changes each value that is read.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(3, 3007, &T::Color),
        IntRow<T>(4, 4007, &T::Priority),
        IntRow<T>(21, 21007, &T::HoldTurns),
        IntRow<T>(22, 22007, &T::RecoveryChance),
        IntRow<T>(23, 23007, &T::DamageRecoveryChance),
        IntRow<T>(30, 30007, &T::ParameterEffect),
        IntRow<T>(35, 35007, &T::HitRate),
        ByteRow<T>(36, 2, &T::Evasion),
        ByteRow<T>(37, 3, &T::Reflect),
        ByteRow<T>(38, 4, &T::EquipLock),
        IntRow<T>(39, 39007, &T::BattlerPose),
        IntRow<T>(45, 45007, &T::HPEffect),
        IntRow<T>(46, 46007, &T::SPEffect),
    });
}

// TQyrAnimationTimingItem
TEST(ChunkCodes, AnimationTimingItem) {
    using T = TQyrAnimationTimingItem;
    // Codes 2 and 3, a sound record and a byte, lie between these rows and are checked in
    // ChunkBlockCodes.Animations.
    ExpectChunkTable<T>({
        IntRow<T>(1, 1007, &T::Frame),
        IntRow<T>(7, 7007, &T::FlashStrength),
        IntRow<T>(8, 8007, &T::Shake),
    });
}

// TQyrAnimationCellItem
TEST(ChunkCodes, AnimationCellItem) {
    using T = TQyrAnimationCellItem;
    // A cell is stored two tables deep, inside a frame of an animation. Checking it alone keeps an
    // error in its codes apart from an error in the nesting.
    ExpectChunkTable<T>({
        ByteRow<T>(1, 2, &T::Visible),
        IntRow<T>(2, 2007, &T::CellIndex),
        IntRow<T>(5, 5007, &T::Zoom),
        IntRow<T>(9, 9007, &T::Saturation),
        IntRow<T>(10, 10007, &T::Transparency),
    });
}

// TQyrAnimationItem
TEST(ChunkCodes, AnimationItem) {
    using T = TQyrAnimationItem;
    // The name and the graphic have the same type, and "s1" against "s2" tells them apart. Timings
    // and frames are tables and are checked in ChunkBlockCodes.Animations.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Graphic),
        ByteRow<T>(3, 2, &T::LargeCells),
    });
}

// TQyrBattleMyCharacterItem
TEST(ChunkCodes, BattleMyCharacterItem) {
    using T = TQyrBattleMyCharacterItem;
    // The two strings and the three numbers are each neighbours of the same type, so the values
    // built from the codes are what shows an exchange. The poses of a TQyrAnimation2Item are
    // stored as such records under its code 10.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::SheetName),
        IntRow<T>(3, 3007, &T::SheetIndex),
        IntRow<T>(4, 4007, &T::PoseType),
        IntRow<T>(5, 5007, &T::PoseAnimation),
    });
}

// TQyrAnimation2Item
TEST(ChunkCodes, Animation2Item) {
    using T = TQyrAnimation2Item;
    // The tables under codes 10 and 11 hold poses and weapon poses and are checked in
    // ChunkBlockCodes.Animations.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(2, 2007, &T::Speed),
    });
}

// TQyrCBADataItem
TEST(ChunkCodes, CBADataItem) {
    using T = TQyrCBADataItem;
    // Items nest these records under code 70 and skills under code 50, so a wrong code here would
    // affect both classes. The byte under code 8 is the one row that is not a number.
    ExpectChunkTable<T>({
        IntRow<T>(2, 2007, &T::Setting2),
        IntRow<T>(3, 3007, &T::WeaponDisplay),
        IntRow<T>(4, 4007, &T::WeaponPose),
        IntRow<T>(5, 5007, &T::Movement),
        IntRow<T>(6, 6007, &T::AfterImage),
        IntRow<T>(7, 7007, &T::ExtraStrikes),
        ByteRow<T>(8, 2, &T::Ranged),
        IntRow<T>(9, 9007, &T::MissilePose),
        IntRow<T>(12, 12007, &T::MissileSpeed),
        IntRow<T>(13, 13007, &T::WeaponAnimation),
        IntRow<T>(14, 14007, &T::Pose),
    });
}

// TQyrBattle
TEST(ChunkCodes, Battle) {
    using T = TQyrBattle;
    // Codes 4 and 15 both read back the same member, so their rows carry the same value, 15007,
    // and agree whichever chunk fills it. With 4007 under code 4 the two rows would ask one field
    // for two values. This is the one row in the table whose number does not follow its code.
    ExpectChunkTable<T>({
        IntRow<T>(2, 2007, &T::AutoPlacement),
        IntRow<T>(4, 15007, &T::DefeatHandler),
        IntRow<T>(6, 6007, &T::Setting6),
        IntRow<T>(7, 7007, &T::BattleLayout),
        ByteRow<T>(9, 2, &T::Setting9),
        IntRow<T>(15, 15007, &T::DefeatHandler),
        IntRow<T>(16, 16007, &T::DefeatCommonEvent),
        IntRow<T>(20, 20007, &T::WindowSize),
        ByteRow<T>(24, 3, &T::TransparentWindows),
        ByteRow<T>(25, 4, &T::DefeatTeleport),
        IntRow<T>(29, 29007, &T::DefeatDirection),
    });
}

// TQyrChipSetItem
TEST(ChunkCodes, ChipSetItem) {
    using T = TQyrChipSetItem;
    // Codes 3, 4 and 5 hold the terrain and passage arrays as blocks; ChunkBlockCodes.ChipSetItem
    // checks them entry by entry.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        StrRow<T>(2, "s2", &T::Graphic),
        IntRow<T>(11, 11007, &T::AnimationType),
        IntRow<T>(12, 12007, &T::AnimationSpeed),
    });
}

// TQyrCommonEventItem
TEST(ChunkCodes, CommonEventItem) {
    using T = TQyrCommonEventItem;
    // The byte under code 12 and the number under code 13 belong together as a flag and its
    // switch. The trigger and the packed script are checked in ChunkBlockCodes.PackedBlocks.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        ByteRow<T>(12, 2, &T::UseSwitch),
        IntRow<T>(13, 13007, &T::SwitchID),
    });
}

// TQyrMapTreeItem
TEST(ChunkCodes, MapTreeItem) {
    using T = TQyrMapTreeItem;
    // The mode bytes run from 3 under code 11 to 7 under code 33. Teleport, escape and save modes
    // lie side by side as 5, 6 and 7, so a shift by one code is noticed.
    ExpectChunkTable<T>({
        StrRow<T>(1, "s1", &T::Name),
        IntRow<T>(2, 2007, &T::ParentID),
        ByteRow<T>(4, 2, &T::NodeKind),
        ByteRow<T>(11, 3, &T::MusicMode),
        ByteRow<T>(21, 4, &T::BackdropMode),
        StrRow<T>(22, "s22", &T::BackdropName),
        ByteRow<T>(31, 5, &T::TeleportMode),
        ByteRow<T>(32, 6, &T::EscapeMode),
        ByteRow<T>(33, 7, &T::SaveMode),
        IntRow<T>(44, 44007, &T::EncounterSteps),
    });
}

// TQyrMap
TEST(ChunkCodes, Map) {
    using T = TQyrMap;
    // The save counter is written back as it was read, unlike the save count of TQyrSystem, which
    // goes out one higher. The 13 byte rows carry 2 to 14, so the horizontal and vertical panorama
    // flags and the generator flags can all be told apart. Size, tile layers, generator blocks and
    // events are checked in ChunkBlockCodes.Map.
    ExpectChunkTable<T>({
        IntRow<T>(1, 1007, &T::ChipSetID),
        ByteRow<T>(11, 2, &T::LoopType),
        ByteRow<T>(31, 3, &T::PanoramaOn),
        StrRow<T>(32, "s32", &T::PanoramaName),
        ByteRow<T>(33, 4, &T::PanoramaLoopH),
        ByteRow<T>(34, 5, &T::PanoramaLoopV),
        ByteRow<T>(35, 6, &T::PanoramaAutoH),
        IntRow<T>(36, 36007, &T::PanoramaSpeedH),
        ByteRow<T>(37, 7, &T::PanoramaAutoV),
        IntRow<T>(38, 38007, &T::PanoramaSpeedV),
        ByteRow<T>(40, 8, &T::GenEnabled),
        IntRow<T>(41, 41007, &T::GenMode),
        IntRow<T>(48, 48007, &T::GenWidePassages),
        IntRow<T>(49, 49007, &T::GenRoomWidth),
        IntRow<T>(50, 50007, &T::GenRoomHeight),
        ByteRow<T>(51, 9, &T::GenSolidBorder),
        ByteRow<T>(52, 10, &T::GenTallWalls),
        ByteRow<T>(53, 11, &T::GenFloorVariant1On),
        ByteRow<T>(54, 12, &T::GenFloorVariant2On),
        ByteRow<T>(55, 13, &T::GenObject2On),
        ByteRow<T>(56, 14, &T::GenObject3On),
        IntRow<T>(91, 91007, &T::SaveCounter),
    });
}

// Classes whose few chunks are described in running text.
TEST(ChunkCodes, Sound) {
    using T = TQyrSound;
    // Volume, tempo and balance have the same codes 3, 4 and 5 as in TQyrMusic. There is no row
    // for code 2, which is the fade-in time of a music record.
    ExpectChunkTable<T>({StrRow<T>(1, "s1", &T::FileName), IntRow<T>(3, 3007, &T::Volume),
                         IntRow<T>(4, 4007, &T::Tempo), IntRow<T>(5, 5007, &T::Balance)});
}

// Each block names its own T, so the short alias can be used again for the next record class.
TEST(ChunkCodes, SmallRows) {
    {
        using T = TQyrCBAWeaponItem;
        // Both names are strings, and the sheet name is under code 2, the same place as in the
        // pose record TQyrBattleMyCharacterItem.
        ExpectChunkTable<T>({StrRow<T>(1, "s1", &T::Name), StrRow<T>(2, "s2", &T::SheetName),
                             IntRow<T>(3, 3007, &T::SheetIndex)});
    }
    {
        using T = TQyrBattleCMDItem;
        ExpectChunkTable<T>({StrRow<T>(1, "s1", &T::Name), IntRow<T>(2, 2007, &T::CommandType)});
    }
    {
        using T = TQyrEncountItem;
        ExpectChunkTable<T>({IntRow<T>(1, 1007, &T::TroopID)});
    }
    {
        using T = TQyrPlayerLearningItem;
        // The level comes first and the skill second. Exchanged, an actor would learn skill 1007
        // at level 2007, and both rows would fail.
        ExpectChunkTable<T>({IntRow<T>(1, 1007, &T::Level), IntRow<T>(2, 2007, &T::SkillID)});
    }
    {
        using T = TQyrJobLearningItem;
        // The same two codes as in the actor's learning record. They are a separate class, so they
        // need their own check although HeroBlockRows treats both alike.
        ExpectChunkTable<T>({IntRow<T>(1, 1007, &T::Level), IntRow<T>(2, 2007, &T::SkillID)});
    }
    {
        using T = TQyrSwitchItem;
        ExpectChunkTable<T>({StrRow<T>(1, "s1", &T::Name)});
    }
    {
        using T = TQyrVariableItem;
        ExpectChunkTable<T>({StrRow<T>(1, "s1", &T::Name)});
    }
}

// Every vocabulary code holds its own string.
TEST(ChunkCodes, Vocabulary) {
    // Each pair gives the first and last code of a run, both included. The gaps are codes without
    // a term; the 17 runs add up to 125 codes. Some runs touch, such as 4 to 35 and 36 to 39, but
    // none overlap, so no code gets two rows.
    const std::vector<std::pair<int32_t, int32_t>> spans = {
        {2, 2},     {4, 35},    {36, 39},   {41, 51},   {54, 64},   {67, 77},   {80, 89},   {92, 93},  {95, 95},
        {101, 108}, {110, 110}, {112, 112}, {114, 115}, {117, 131}, {132, 140}, {146, 148}, {151, 153}};
    std::vector<test::TChunkRow<TQyrVocabulary>> rows;
    // The text is 100000 plus the code, so code 4 holds "100004" and code 153 holds "100153". All
    // texts have six digits, and a term read from the wrong code shows which one it was. The code
    // is captured by value, since the row is used after the loop has moved on.
    for (const auto& [from, to] : spans)
        for (int32_t code = from; code <= to; ++code)
            rows.push_back(test::StrRowBy<TQyrVocabulary>(code, std::to_string(100000 + code),
                                                          [code](const TQyrVocabulary& v) { return v.GetTerm(code); }));
    // Ties the table to the class's own list of codes. A code added to the class without a span
    // here makes the sizes differ, where the rows alone would still pass.
    EXPECT_EQ(rows.size(), TQyrVocabulary::Codes().size());
    ExpectChunkTable(rows);
}

// The check itself: two fields whose codes are exchanged, or a value read
// into the wrong field, are found.
TEST(ChunkCodes, SwappedCodesAreFound) {
    using T = TQyrMusic;
    std::vector<test::TChunkRow<T>> rows = {IntRow<T>(3, 3007, &T::Volume), IntRow<T>(4, 4007, &T::Tempo)};
    // The correct table has to pass first. Otherwise the mismatches below could come from
    // something other than the exchanged codes.
    EXPECT_TRUE(test::ChunkTableMismatches(rows).empty());
    // Just the codes change places; each row keeps its value and its field. The first row now
    // sends 3007 under code 4, which the class reads as tempo, while the row still looks for 3007
    // in the volume and finds 4007.
    std::swap(rows[0].Code, rows[1].Code);
    // Uses the function that returns the mismatches as text, because ExpectChunkTable would make
    // this test fail on the very errors it wants to see.
    const std::vector<std::string> wrong = test::ChunkTableMismatches(rows);
    // Both values land in the other field (the written bytes agree with
    // what was read, so only the reading shows it).
    EXPECT_EQ(wrong.size(), 2u);
}

} // namespace
} // namespace kivo

// The interpreters' command table against the list of the commands: every
// code with its name, its message gate (N none; A: waits for the message box
// unless it is closing and still shown; B: waits while the box is visible)
// and a handler.
#include "game/QGD_Scripter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

// One expected row of the command table. The enumerator and its number are written separately, so
// a changed enumerator value shows up as a mismatch instead of moving the expectation along with
// it.
struct TCommandCase {
    TQyrEventCommand Name;
    int32_t Code;
    TQyrCommandGate Gate;
};

// One-letter aliases keep the gate column of the list narrow; they are local to this file through
// the unnamed namespace.
constexpr TQyrCommandGate N = cgNone;
constexpr TQyrCommandGate A = cgMessage;
constexpr TQyrCommandGate B = cgWindow;

// clang-format off
const TCommandCase kCommands[] = {
        {ecEnd, 0, N},
        {ecCallCommonEventDirect, 1005, N},
        {ecForceFlee, 1006, N},
        {ecEnableCombo, 1007, N},
        {ecChangeClass, 1008, N},
        {ecChangeBattleCommands, 1009, N},
        {ecShowMessage, 10110, A},
        {ecMessageOptions, 10120, A},
        {ecSelectFace, 10130, A},
        {ecShowChoices, 10140, A},
        {ecInputNumber, 10150, A},
        {ecControlSwitches, 10210, N},
        {ecControlVariables, 10220, N},
        {ecTimerOperation, 10230, N},
        {ecChangeGold, 10310, N},
        {ecChangeItems, 10320, N},
        {ecChangePartyMembers, 10330, N},
        {ecChangeExp, 10410, N},
        {ecChangeLevel, 10420, N},
        {ecChangeParameters, 10430, N},
        {ecChangeSkills, 10440, N},
        {ecChangeEquipment, 10450, N},
        {ecChangeHP, 10460, N},
        {ecChangeSP, 10470, N},
        {ecChangeCondition, 10480, N},
        {ecFullRecovery, 10490, N},
        {ecSimulatedAttack, 10500, N},
        {ecChangeActorName, 10610, N},
        {ecChangeActorTitle, 10620, N},
        {ecChangeActorCharSet, 10630, N},
        {ecChangeActorFace, 10640, N},
        {ecChangeVehicleGraphic, 10650, N},
        {ecChangeSystemBGM, 10660, N},
        {ecChangeSystemSE, 10670, N},
        {ecChangeSystemGraphic, 10680, N},
        {ecChangeScreenTransition, 10690, N},
        {ecStartBattle, 10710, B},
        {ecOpenShop, 10720, B},
        {ecInn, 10730, N},
        {ecNameInput, 10740, B},
        {ecTransferPlayer, 10810, B},
        {ecMemorizeLocation, 10820, N},
        {ecRecallLocation, 10830, B},
        {ecBoardOrLeaveVehicle, 10840, N},
        {ecSetVehicleLocation, 10850, N},
        {ecSetEventLocation, 10860, N},
        {ecSwapEventLocations, 10870, N},
        {ecGetTerrainID, 10910, N},
        {ecGetEventID, 10920, N},
        {ecEraseScreen, 11010, B},
        {ecShowScreen, 11020, B},
        {ecTintScreen, 11030, N},
        {ecFlashScreen, 11040, N},
        {ecShakeScreen, 11050, N},
        {ecPanScreen, 11060, N},
        {ecWeatherEffect, 11070, N},
        {ecShowPicture, 11110, B},
        {ecMovePicture, 11120, B},
        {ecErasePicture, 11130, B},
        {ecShowAnimation, 11210, N},
        {ecSetHeroTransparency, 11310, N},
        {ecFlashCharacter, 11320, N},
        {ecSetMoveRoute, 11330, N},
        {ecWaitForAllMoves, 11340, N},
        {ecStopAllMoves, 11350, N},
        {ecWait, 11410, N},
        {ecPlayBGM, 11510, N},
        {ecFadeOutBGM, 11520, N},
        {ecMemorizeBGM, 11530, N},
        {ecPlayMemorizedBGM, 11540, N},
        {ecPlaySE, 11550, N},
        {ecPlayMovie, 11560, B},
        {ecKeyInput, 11610, N},
        {ecChangeChipSet, 11710, N},
        {ecChangePanorama, 11720, N},
        {ecChangeEncounterRate, 11740, N},
        {ecChangeTile, 11750, N},
        {ecSetTeleportTarget, 11810, N},
        {ecEnableTeleport, 11820, N},
        {ecSetEscapeTarget, 11830, N},
        {ecEnableEscape, 11840, N},
        {ecOpenSaveMenu, 11910, B},
        {ecEnableSave, 11930, N},
        {ecOpenMainMenu, 11950, B},
        {ecEnableMainMenu, 11960, N},
        {ecConditionalBranch, 12010, N},
        {ecLabel, 12110, N},
        {ecJumpToLabel, 12120, N},
        {ecLoop, 12210, N},
        {ecBreakLoop, 12220, N},
        {ecEndEventProcessing, 12310, N},
        {ecEraseEvent, 12320, N},
        {ecCallEvent, 12330, N},
        {ecComment, 12410, N},
        {ecGameOver, 12420, B},
        {ecReturnToTitle, 12510, B},
        {ecChangeEnemyHP, 13110, N},
        {ecChangeEnemySP, 13120, N},
        {ecChangeEnemyCondition, 13130, N},
        {ecShowHiddenEnemy, 13150, N},
        {ecChangeBattleBackground, 13210, N},
        {ecShowBattleAnimation, 13260, N},
        {ecBattleConditionalBranch, 13310, N},
        {ecEndBattle, 13410, N},
        {ecMessageLine, 20110, N},
        {ecChoiceBranch, 20140, N},
        {ecVictoryBranch, 20710, N},
        {ecEscapeBranch, 20711, N},
        {ecDefeatBranch, 20712, N},
        {ecShopTradedBranch, 20720, N},
        {ecShopNoTradeBranch, 20721, N},
        {ecInnStayBranch, 20730, N},
        {ecInnDeclineBranch, 20731, N},
        {ecElseBranch, 22010, N},
        {ecEndLoop, 22210, N},
        {ecCommentLine, 22410, N},
        {ecBattleElseBranch, 23310, N},
};
// clang-format on

TEST(CommandTableTest, HoldsARowOfEveryCommandWithItsGateAndAHandler) {
    // The count catches a command dropped from both the list and the interpreters' table, which
    // the comparisons below would miss because the two would still agree. Adding a command means
    // raising this number together with the new row.
    ASSERT_EQ(std::size(kCommands), size_t{117});
    std::vector<int32_t> codes;
    for (const TCommandCase& c : kCommands) {
        // The lookups below go by the literal number, so this is the check that ties the
        // enumerator to it.
        EXPECT_EQ(static_cast<int32_t>(c.Name), c.Code);
        codes.push_back(c.Code);
        const TQyrCommandRow* row = ScriptCommands().Find(c.Code);
        // This has to be an ASSERT, since the row is dereferenced next. A missing code therefore
        // ends the test here, and neither the later codes nor the final comparison are checked.
        ASSERT_NE(row, nullptr) << c.Code;
        EXPECT_EQ(row->Gate, c.Gate) << c.Code;
        // The gate is read twice, from the row itself and through the table's own lookup by code,
        // and both ways must give the listed value.
        EXPECT_EQ(ScriptCommands().Gate(c.Code), c.Gate) << c.Code;
        // Only the presence of a handler is checked; none of the commands is run.
        EXPECT_TRUE(row->Handler) << c.Code;
    }
    // The loop looks up listed codes only, so a surplus command in the table is found here. Vector
    // equality also compares order: the list ascends by code, and a new row has to go in at the
    // place where Codes() returns it.
    EXPECT_EQ(ScriptCommands().Codes(), codes);
}

// A handler set for a code keeps the code's gate (a test's handler stands
// in for the command); a code without a row has no gate.
TEST(CommandTableTest, SetReplacesTheHandlerAndKeepsTheGate) {
    // The test changes its own copy, so the shared table keeps its handlers for other users and
    // still serves as the reference for the row count below.
    TQyrCommandTable table = ScriptCommands();
    int32_t calls = 0;
    const auto count = [&](TQyrgBaseScripter&, TQyrgScriptData&, const TQyrEventScriptLine&) {
        ++calls;
    };
    table.Set(ecTransferPlayer, count);
    // Code 9001 has no row yet, so this call adds one, while the call before it replaces the
    // handler of an existing row.
    table.Set(9001, count);
    EXPECT_EQ(table.Gate(ecTransferPlayer), cgWindow);
    // An added row has no earlier gate to keep and starts with cgNone.
    EXPECT_EQ(table.Gate(9001), cgNone);
    EXPECT_EQ(table.Gate(1), cgNone);
    // Gate() gives cgNone both for an ungated row and for no row at all, so absence needs its own
    // check. Asking for the gate of code 1 must not have created a row either.
    EXPECT_FALSE(table.Contains(1));
    // Two Set calls make one new row: 9001 is added, and the transfer command is replaced in
    // place.
    EXPECT_EQ(table.Rows().size(), ScriptCommands().Rows().size() + 1);
    // These three objects only fill the handler's parameters; the counting lambda ignores them.
    TQyrgRegularScripter scripter;
    TQyrgScriptData frame(1);
    const TQyrEventScriptLine line;
    // The handler is called straight from its row, not through a running interpreter, so the
    // cgWindow gate does not hold it back.
    table.Find(ecTransferPlayer)->Handler(scripter, frame, line);
    // Exactly one call shows that Set only stores a handler without running it, and that the
    // stored one is what the row now calls.
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kivo

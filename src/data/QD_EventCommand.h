// The event command codes: the code of every command line as stored in
// event pages, common events, troop pages and saved interpreter frames. A
// code that is not here does nothing.
#pragma once

#include <cstdint>

namespace kivo {

enum TQyrEventCommand : int32_t {
    // The end of a script; the direct call, flight, combos, class and battle
    // command changes.
    ecEnd = 0,
    ecCallCommonEventDirect = 1005,
    ecForceFlee = 1006,
    ecEnableCombo = 1007,
    ecChangeClass = 1008,
    ecChangeBattleCommands = 1009,

    // Messages, choices and number input.
    ecShowMessage = 10110,
    ecMessageOptions = 10120,
    ecSelectFace = 10130,
    ecShowChoices = 10140,
    ecInputNumber = 10150,

    // Switches, variables and timers; gold, items and the party.
    ecControlSwitches = 10210,
    ecControlVariables = 10220,
    ecTimerOperation = 10230,
    ecChangeGold = 10310,
    ecChangeItems = 10320,
    ecChangePartyMembers = 10330,

    // Actors.
    ecChangeExp = 10410,
    ecChangeLevel = 10420,
    ecChangeParameters = 10430,
    ecChangeSkills = 10440,
    ecChangeEquipment = 10450,
    ecChangeHP = 10460,
    ecChangeSP = 10470,
    ecChangeCondition = 10480,
    ecFullRecovery = 10490,
    ecSimulatedAttack = 10500,

    // Appearance, the system's music, sounds, graphic and transitions.
    ecChangeActorName = 10610,
    ecChangeActorTitle = 10620,
    ecChangeActorCharSet = 10630,
    ecChangeActorFace = 10640,
    ecChangeVehicleGraphic = 10650,
    ecChangeSystemBGM = 10660,
    ecChangeSystemSE = 10670,
    ecChangeSystemGraphic = 10680,
    ecChangeScreenTransition = 10690,

    // Scenes: battle, shop, inn, name entry.
    ecStartBattle = 10710,
    ecOpenShop = 10720,
    ecInn = 10730,
    ecNameInput = 10740,

    // Transfers and positions.
    ecTransferPlayer = 10810,
    ecMemorizeLocation = 10820,
    ecRecallLocation = 10830,
    ecBoardOrLeaveVehicle = 10840,
    ecSetVehicleLocation = 10850,
    ecSetEventLocation = 10860,
    ecSwapEventLocations = 10870,
    ecGetTerrainID = 10910,
    ecGetEventID = 10920,

    // The screen and pictures.
    ecEraseScreen = 11010,
    ecShowScreen = 11020,
    ecTintScreen = 11030,
    ecFlashScreen = 11040,
    ecShakeScreen = 11050,
    ecPanScreen = 11060,
    ecWeatherEffect = 11070,
    ecShowPicture = 11110,
    ecMovePicture = 11120,
    ecErasePicture = 11130,
    ecShowAnimation = 11210,

    // Movement and waits.
    ecSetHeroTransparency = 11310,
    ecFlashCharacter = 11320,
    ecSetMoveRoute = 11330,
    ecWaitForAllMoves = 11340,
    ecStopAllMoves = 11350,
    ecWait = 11410,

    // Music, sounds and movies; key input.
    ecPlayBGM = 11510,
    ecFadeOutBGM = 11520,
    ecMemorizeBGM = 11530,
    ecPlayMemorizedBGM = 11540,
    ecPlaySE = 11550,
    ecPlayMovie = 11560,
    ecKeyInput = 11610,

    // Map changes, teleport and escape targets, permissions.
    ecChangeChipSet = 11710,
    ecChangePanorama = 11720,
    ecChangeEncounterRate = 11740,
    ecChangeTile = 11750,
    ecSetTeleportTarget = 11810,
    ecEnableTeleport = 11820,
    ecSetEscapeTarget = 11830,
    ecEnableEscape = 11840,
    ecOpenSaveMenu = 11910,
    ecEnableSave = 11930,
    ecOpenMainMenu = 11950,
    ecEnableMainMenu = 11960,

    // Flow: branches, labels, loops, ending and calling events, comments.
    ecConditionalBranch = 12010,
    ecLabel = 12110,
    ecJumpToLabel = 12120,
    ecLoop = 12210,
    ecBreakLoop = 12220,
    ecEndEventProcessing = 12310,
    ecEraseEvent = 12320,
    ecCallEvent = 12330,
    ecComment = 12410,
    ecGameOver = 12420,
    ecReturnToTitle = 12510,

    // Battle.
    ecChangeEnemyHP = 13110,
    ecChangeEnemySP = 13120,
    ecChangeEnemyCondition = 13130,
    ecShowHiddenEnemy = 13150,
    ecChangeBattleBackground = 13210,
    ecShowBattleAnimation = 13260,
    ecBattleConditionalBranch = 13310,
    ecEndBattle = 13410,

    // Continuation and branch lines of the commands above.
    ecMessageLine = 20110,
    ecChoiceBranch = 20140,
    ecVictoryBranch = 20710,
    ecEscapeBranch = 20711,
    ecDefeatBranch = 20712,
    ecShopTradedBranch = 20720,
    ecShopNoTradeBranch = 20721,
    ecInnStayBranch = 20730,
    ecInnDeclineBranch = 20731,
    ecElseBranch = 22010,
    ecEndLoop = 22210,
    ecCommentLine = 22410,
    ecBattleElseBranch = 23310,
};

} // namespace kivo

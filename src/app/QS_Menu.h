// The party's main menu (scene 1): the commands the database chooses with
// the gold and the party rows, and the screens behind them: the item list
// with item use on members, the skill list with skill use (teleport, escape
// and switch skills included), the equipment and status screens, saving
// through the save scene, the front / back row, the party order, the battle
// wait mode and the end of the game. It leaves back to the map.
#pragma once

#include <cstdint>

#include "app/GameWindows.h"
#include "app/MenuWindows.h"
#include "app/QS_Base.h"

namespace kivo {

class TQyrgPlayerItem;

enum TQyrMenuState : uint8_t {
    msMain = 0,
    msItemList = 1,
    msItemTarget = 2,
    msSkillList = 3,
    msSkillTarget = 4,
    msTeleport = 5,
    msEquip = 6,
    msEndGame = 7,
    msStatus = 8,
    msOrder = 9,
};

// The command codes of the database's menu list.
enum TQyrMenuCommand : int32_t {
    mcItem = 1,
    mcSkill = 2,
    mcEquipment = 3,
    mcSave = 4,
    mcStatus = 5,
    mcRow = 6,
    mcOrder = 7,
    mcWaitMode = 8,
};

class TQyrMenuScene : public TQyrScene {
public:
    TQyrMenuScene();

    void Reset() override;
    void Update() override;
    void Draw() override;
    // Fades out, clears to black, resets and writes scene 0.
    void Leave();
    // The same with the slow fade (before a teleport, an escape and the end
    // of the game).
    void LeaveWithSlowFade();
    void Start();
    void BuildCommands();

    uint8_t SubState = msMain;
    uint8_t Started = 0;
    TQyrWindow CommandWindow;
    TQyrGoldWindow GoldWindow;
    TQyrMenuStatusWindow1 StatusWindow;
    TQyrMenuStatusWindow2 TargetWindow;
    TQyrItemWindow ItemWindow;
    TQyrSkillWindow SkillWindow;
    TQyrTeleportWindow TeleportWindow;
    TQyrEquipWindow EquipWindow;
    TQyrEndWindow EndWindow;
    int32_t ItemTopRow = 0;
    int32_t ItemCursor = 0;
    int32_t SkillTopRow = 0;
    int32_t SkillCursor = 0;
    int32_t UsedItem = 0;
    int32_t UsedSkill = 0;
    TQyrStatusViewWindow StatusViewWindow;
    TQyrSortWindow SortWindow;

    // The command of a command-window row: the database's code, or 0 for
    // the end-game line (the last row).
    int32_t CommandAt(int32_t row) const;
    // The member the status window's cursor is on; none without members.
    TQyrgPlayerItem* ChosenMember() const;

private:
    void HideAll();
    void ClearToBackground();
    void LeaveFading(double step);

    void ReturnToMain();
    void OpenItemList();
    void OpenItemTarget();
    void ReturnToItemList();
    void OpenSkillList();
    void OpenSkillTarget();
    void ReturnToSkillList();
    void OpenTeleportList();
    void OpenEquip();
    void OpenEndGame();
    void OpenStatus();
    void OpenOrder();
    // The target window's cursor: one for the whole party, fixed on the
    // user, or one per member.
    void ShapeTargetCursor();

    void UpdateMain();
    void ChooseCommand();
    void ChooseMember();
    void ToggleRow(TQyrgPlayerItem& member);
    void UpdateItemList();
    void UpdateSkillList();
    void UpdateTeleport();
    void UpdateEndGame();

    void RefreshItemTarget();
    void RefreshSkillTarget();
    void UseItemOnTarget();
    bool ApplyMedicine(TQyrgPlayerItem& member);
    void UseSkillOnTargets();
    bool ApplySkill(TQyrgPlayerItem& user, TQyrgPlayerItem& target);
    void UseSpecialSkill();
    // The item used up once, or the chosen member's SP cost paid.
    void PaySkill();
    // After a teleport or an escape: the map comes back slowly.
    void ShowFieldAfterMove();
    TQyrgPlayerItem* TargetMember() const;
};

extern TQyrMenuScene* MenuScene;

} // namespace kivo

// What the battle-only script commands do to the battle scene.
#include <string>

#include "app/QS_Battle.h"

namespace kivo {

void TQyrBattleScene::ChangeBackground(const std::string& name) {
    BackdropName = name;
    TerrainID = 0;
    SetupBackground();
}

void TQyrBattleScene::PartyChanged() {
    PartyStatusWindow.Hide();
    PartyStatusWindow.Layout();
    if (Layout() == 0) {
        SetState(stHeroChoice);
        PartyStatusWindow.SetCursorVisible(false);
        HeroCommandWindow.Hide();
    } else {
        PartyStatusWindow.X = 0;
    }
}

} // namespace kivo

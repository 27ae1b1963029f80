/*
 * Carries script commands over to the application's scenes through global pointers, read at each
 * call and tested for null first. Screen and message calls do nothing when their target is absent;
 * the Prepare calls then return false. A Prepare call only fills in the scene's settings and
 * leaves changing the scene number to the caller.
 */
#include "app/ScriptSceneLink.h"

#include "app/GameMain.h"
#include "app/GameWindows.h"
#include "app/QS_Base.h"
#include "app/QS_Field.h"
#include "app/QS_Name.h"
#include "app/QS_SaveFile.h"
#include "app/QS_Shop.h"

namespace kivo {

namespace {

class TQyrAppSceneLink : public TQyrScriptSceneLink {
public:
    bool ScreenDark() const override { return ScreenBoard().Brightness == 0; }
    void EraseScreen(uint8_t transition) override {
        if (FieldScene) FieldScene->EraseScreen(transition);
    }
    void ShowScreen(uint8_t transition) override {
        if (FieldScene) FieldScene->ShowScreen(transition);
    }
    void FadeOut(uint8_t scene, double step) override {
        // A scene number past the end of the list, or one with no scene, is ignored.
        if (TQyrScene* target = FormQyrGameMain && scene < FormQyrGameMain->Scenes.size()
                                    ? FormQyrGameMain->Scenes[scene]
                                    : nullptr)
            target->FadeOut(step);
    }
    void HideMessage() override {
        if (MessageWindow) MessageWindow->Hide();
    }
    bool PrepareSaveScene() override {
        if (!SaveFileScene) return false;
        SaveFileScene->SaveMode = 1;
        SaveFileScene->ReturnToMenu = 0;
        return true;
    }
    bool PrepareShop(int32_t kind, int32_t messageSet, const TQyrBranchResultRef& result,
                     const std::vector<int32_t>& goods) override {
        if (!ShopScene) return false;
        ShopScene->ShopKind = kind;
        ShopScene->MessageSet = messageSet;
        ShopScene->ResultByte = result;
        // The list is copied, so the scene does not depend on the caller's vector afterwards.
        ShopScene->Goods = goods;
        return true;
    }
    bool PrepareNameInput(int32_t actor, int32_t page, int32_t showName) override {
        if (!NameScene) return false;
        NameScene->Actor = actor;
        NameScene->Page = page;
        NameScene->ShowCurrentName = showName;
        return true;
    }
};

} // namespace

TQyrScriptSceneLink& AppScriptSceneLink() {
    // Built on the first call and shared by later ones; it holds no data of its own.
    static TQyrAppSceneLink link;
    return link;
}

} // namespace kivo

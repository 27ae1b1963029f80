// The field scene (scene 0): the map. Each frame it advances everything
// that lives on the map in a fixed order and draws the map in layers: the
// panorama under tiles with transparent pixels, the tiles below, the
// characters by layer and screen row, the tiles marked above, then the
// weather, the pictures, the map's battle animation, the message box, the
// timers and the frame overlay. It is the game state's link to the scenes:
// request and carry out a transfer, start a battle, rest at an inn, check
// for game over, its screen transitions, and the fade, message box and save
// scene that the map's scripts reach.
#pragma once

#include <cstdint>
#include <vector>

#include "app/QS_Base.h"
#include "game/FieldSceneLink.h"
#include "game/QGD_Picture.h"

namespace kivo {

class TQyrgCharacter;

class TQyrFieldScene : public TQyrScene, public TQyrFieldSceneLink {
public:
    // The screen grid of cells drawn around the view.
    static constexpr int32_t FirstRow = -1;
    static constexpr int32_t LastRow = 15;
    static constexpr int32_t FirstColumn = -1;
    static constexpr int32_t LastColumn = 20;

    // Publishes itself as FieldSceneLink.
    TQyrFieldScene();
    ~TQyrFieldScene() override;

    void Reset() override;
    void Update() override;
    // Draws what the state holds, also before the first update; black while
    // no map is entered.
    void Draw() override;

    void RequestTransfer(int32_t mapID, int32_t x, int32_t y, int32_t direction) override;
    void DoTransfer() override;
    void RefreshEvents() override;
    void StartBattle() override;
    void Inn() override;
    void CheckGameOver() override;
    bool ScreenDark() const override;
    void EraseScreen(uint8_t transition) override;
    void ShowScreen(uint8_t transition) override;
    using TQyrScene::FadeOut;
    void FadeOut(uint8_t scene, double step) override;
    void HideMessage() override;
    bool PrepareSaveScene() override;
    bool PrepareShop(int32_t kind, int32_t messageSet, const TQyrBranchResultRef& result,
                     const std::vector<int32_t>& goods) override;
    bool PrepareNameInput(int32_t actor, int32_t page, int32_t showName) override;

    // The draw order: negative when a goes before b.
    static int32_t CompareCharacters(const TQyrgCharacter& a, const TQyrgCharacter& b);

    uint8_t Started = 0;
    uint8_t TransferPending = 0;
    int32_t TargetMapID = 0;
    int32_t TargetX = 0;
    int32_t TargetY = 0;
    uint8_t ForcedDraw = 0;
    int32_t TargetDirection = 0;

private:
    void DrawTiles(TNimbraBoard& board, bool abovePass, int32_t tx, int32_t ty, int32_t ox,
                   int32_t oy);
    void DrawTimers(TNimbraBoard& board);
    void SortCharacters(std::vector<TQyrgCharacter*>& list);

    // Per frame, reused: the characters on screen by layer, and the cells'
    // above marks.
    std::vector<TQyrgCharacter*> FBelow;
    std::vector<TQyrgCharacter*> FSame;
    std::vector<int32_t> FSameY; // their screen rows while drawing
    struct TSortKey {
        TQyrgCharacter* Character;
        uint8_t Layer;
        int32_t Y, X;
        bool Hero;
    };
    std::vector<TQyrgCharacter*> FAbove;
    // The sort of a layer's characters in the order of CompareCharacters.
    std::vector<TSortKey> FSortKeys;
    // What the pictures will cover with opaque pixels.
    TPictureCovers FCovers;
};

extern TQyrFieldScene* FieldScene;

} // namespace kivo

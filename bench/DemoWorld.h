// The world a scene frame benchmark runs in: the test platform, the demo
// game in a scratch game folder of its own with its database loaded, the
// drawing component at 60 frames per second in a window, the input, the save
// data and the message window. Header only: every .cpp in this folder is a
// benchmark binary of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "demo/DemoGame.h"
#include "game/SaveData.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/NimbraPng.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/ScratchFolder.h"
#include "support/ScratchGameFolder.h"
#include "support/TestPlatform.h"

namespace kivo::bench {

// An 8-bit PNG of the given size whose palette entry k is (k, 255 - k,
// k * blueStep) and whose pixel (x, y) is pixel(x, y).
inline void WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                            int32_t blueStep,
                            const std::function<uint8_t(int32_t, int32_t)>& pixel) {
    TNimbraPng png;
    png.SetPixelFormat(TPixelFormat::pf8bit);
    png.SetSize(width, height);
    for (int k = 0; k < 256; ++k)
        png.Palette()[static_cast<size_t>(k)] = {uint8_t(k), uint8_t(255 - k),
                                                 uint8_t(k * blueStep), 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            png.ScanLine(y)[x] = pixel(x, y);
    png.SaveToFile(path);
}

// Battle animation 1: 20 frames of four cells of the sheet "Burst"; cell c
// of frame f shows cell (f + c) % 5 at ((20c - 30) * spread, (5c - 10) *
// spread), zoomed to zoom + 10c percent.
inline void MakeBurstAnimation(uint8_t scope, int32_t spread, int32_t zoom) {
    auto& burst = *DbAnimation->FindOrAddItem(1);
    burst.Graphic = "Burst";
    burst.Scope = scope;
    burst.Frames.SetItemCount(0);
    for (int32_t f = 1; f <= 20; ++f) {
        auto& frame = *burst.Frames.FindOrAddItem(f);
        for (int32_t c = 1; c <= 4; ++c) {
            auto& cell = *frame.Cells.FindOrAddItem(c);
            cell.CellIndex = (f + c) % 5;
            cell.X = (-30 + 20 * c) * spread;
            cell.Y = (-10 + 5 * c) * spread;
            cell.Zoom = zoom + 10 * c;
        }
    }
}

// The demo game in a battle layout, written once a process into a folder of
// its own (the writer makes the same files every time): a world copies it.
inline const std::string& DemoGameFiles(int32_t battleLayout) {
    static std::map<int32_t, std::unique_ptr<test::TScratchFolder>> written;
    std::unique_ptr<test::TScratchFolder>& folder = written[battleLayout];
    if (!folder) {
        folder = std::make_unique<test::TScratchFolder>();
        MakeDemoGame(folder->Path(), battleLayout);
    }
    return folder->Path();
}

class TDemoWorld {
public:
    // Seeds the random source, puts the demo game (in the battle layout
    // given) into a game folder of its own and loads its database.
    TDemoWorld(uint64_t seed, int32_t battleLayout) {
        RandSeed(seed);
        std::filesystem::copy(DemoGameFiles(battleLayout), Folder.Path(),
                              std::filesystem::copy_options::recursive);
        database = std::make_unique<TQyrDataBase>();
        database->Load(GameFolder);
    }
    ~TDemoWorld() { Stop(); }

    // Starts the drawing component and makes it and the input the game's.
    void StartDrawing() {
        draw.SetFrameRate(60);
        draw.SetMaxLag(20);
        draw.SetScreenMode(smWindow);
        draw.Initialize();
        GameDraw = &draw;
        GameInput = &input;
    }
    // Makes the save data, reset, and the message window.
    void StartData() {
        data = std::make_unique<TQyrgSaveData>();
        data->ResetAll();
        window = std::make_unique<TQyrMessageWindow>();
        MessageWindow = window.get();
    }
    // Ends the message window, the save data and the database (the scene
    // over them goes first), and lets go of the drawing and the input.
    void Stop() {
        MessageWindow = nullptr;
        window.reset();
        data.reset();
        database.reset();
        GameInput = nullptr;
        GameDraw = nullptr;
    }

    TTestPlatform platform;
    test::TScratchGameFolder Folder;
    TForm form;
    TNimbraDraw draw{&form};
    TMultiInput input;
    // Made after the demo game, whose writer uses a database of its own.
    std::unique_ptr<TQyrDataBase> database;
    std::unique_ptr<TQyrgSaveData> data;
    std::unique_ptr<TQyrMessageWindow> window;
};

} // namespace kivo::bench

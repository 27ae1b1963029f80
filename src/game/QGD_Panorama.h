// The panorama: a scrolling background layer drawn in 16 x 16 cells (the
// map's parallax background behind transparent tiles, and the battle
// backdrop's layers). The image sits in a sheet padded by 16 pixels right
// and below, repeating its left columns and top rows, so that every cell is
// one rectangle copy however it wraps. Offsets count thirty-seconds of a
// pixel. The record defines no chunks: save record 112 is the end mark alone.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrgPanorama : public TCatalogBaseItem {
public:
    static constexpr int32_t Cell = 16;

    TQyrgPanorama() { Clear(); }

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Offsets and image size 0; settings, name and sheet unchanged.
    void Clear() override;
    // The inherited reading, then LoadImage.
    void LoadFromStream(TStream& stream) override;

    // Stores the settings (transparent goes to the sheet); loads nothing.
    void Setup(const std::string& name, bool enabled, bool loopH, bool loopV, bool autoH,
               bool autoV, bool mapLoopH, bool mapLoopV, bool transparent, bool proportional,
               int32_t speedH, int32_t speedV, int32_t mapWidth, int32_t mapHeight);
    // Loads the image of Name from "Panorama" (or empties it when disabled),
    // then FollowMap. A failed read raises and keeps the previous image.
    void LoadImage();
    // Loads an image from "Frame" whatever Enabled says, then FollowMap; the
    // old image is dropped first.
    void LoadFrameImage(const std::string& name);
    // One frame of automatic scrolling.
    void Update();
    void SetOffsetX(int64_t v);
    void SetOffsetY(int64_t v);
    void ScrollLeft(int32_t d);
    void ScrollRight(int32_t d);
    void ScrollUp(int32_t d);
    void ScrollDown(int32_t d);
    // Proportional placement on the axes where neither the image nor the
    // map loops.
    void FollowMap();
    // One 16 x 16 cell at (x, y) of the board; (sx, sy) the screen shake.
    void DrawCell(TNimbraBoard& board, int32_t x, int32_t y, int32_t sx, int32_t sy);
    // The width x height area at (x, y) as the cells that tile it from (x, y)
    // would draw it, in as few copies as the sheet's padding allows.
    void DrawArea(TNimbraBoard& board, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t sx, int32_t sy);

    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    TNimbraSheet Sheet;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    std::string Name;
    uint8_t Enabled = 0;
    uint8_t LoopH = 0;
    uint8_t LoopV = 0;
    uint8_t AutoH = 0;
    uint8_t AutoV = 0;
    uint8_t MapLoopV = 0;
    uint8_t MapLoopH = 0;
    uint8_t Proportional = 0;
    int32_t SpeedH = 0;
    int32_t SpeedV = 0;
    int32_t MapWidth = 0;
    int32_t MapHeight = 0;

private:
    // Fills the sheet from an image file (an empty path: the blank image).
    void LoadSheet(const std::string& path);
};

// The map's panorama; created by the save data.
extern TQyrgPanorama* GamePanorama;

} // namespace kivo

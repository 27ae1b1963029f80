// The 120 picture slots that event scripts show on top of the map. Each
// holds an image from folder "Picture" with its centre (fixed to the screen
// or to the map), magnification, transparencies for its upper and lower
// halves, tone and an effect (rotation or waver); a move eases them toward
// targets over frames. One instance, GamePicture, owned by the save data
// and saved as record 103.
//
// The field scene calls UpdateAll after the screen effects every frame, and
// DrawAll after the weather and before the map's battle animation. Pictures
// take the screen's flash and shake but not its tint.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "media/NimbraSheet.h"

namespace kivo {

enum TQyrPictureEffect : int32_t {
    peNone = 0,
    peRotation = 1,
    peWaver = 2,
};

class TQyrgPictureItem : public TCatalogItem {
public:
    explicit TQyrgPictureItem(int32_t id);

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Reads the record, then loads the image of the name read.
    void LoadFromStream(TStream& stream) override;

    void Show(const std::string& name, double x, double y, bool fixedToMap, double zoom,
              double topTransparency, double bottomTransparency, bool transparentColor, double red,
              double green, double blue, double saturation, int32_t effect, double power);
    void Move(double x, double y, int32_t zoom, int32_t topTransparency, int32_t bottomTransparency,
              int32_t red, int32_t green, int32_t blue, int32_t saturation, int32_t effect,
              int32_t power, int32_t frames);
    // The image goes (nothing is drawn); the other values stay.
    void Erase();
    void Update();
    void Draw(TNimbraBoard& board);
    // For each row of the board (runs.size() its height) the longest run
    // that Draw would now cover with opaque pixels. False (runs untouched)
    // when it would not surely cover any: turned, zoomed, waving or
    // translucent, or no image.
    bool OpaqueRuns(const TNimbraBoard& board, std::vector<TColumnRun>& runs) const;
    // Loads the image of Name into both sheets. A name found nowhere or an
    // image that cannot be read leaves the sheets empty: nothing is drawn.
    void LoadImage();
    bool HasImage() const { return Lower.Width() > 0 && Lower.Height() > 0; }

    // The map scrolled: a map-fixed picture's start, current and target
    // positions move by d pixels.
    void ShiftBy(double dx, double dy);

    // Both hold the image; with TransparentColor the upper one keeps only the
    // upper half and the lower one only the lower half.
    TNimbraSheet Upper;
    TNimbraSheet Lower;
    // Name (the base's) is the image's file name; empty: no picture.
    double StartX = 0.0;
    double StartY = 0.0;
    double X = 0.0;
    double Y = 0.0;
    uint8_t FixedToMap = 0;
    double Zoom = 100.0;
    double TopTransparency = 0.0;
    double BottomTransparency = 0.0;
    uint8_t TransparentColor = 0;
    std::array<double, 4> Tone{100.0, 100.0, 100.0, 100.0};
    int32_t Effect = peNone;
    double Power = 0.0;
    double TargetX = 0.0;
    double TargetY = 0.0;
    int32_t TargetZoom = 100;
    int32_t TargetTop = 0;
    int32_t TargetBottom = 0;
    std::array<int32_t, 4> TargetTone{100, 100, 100, 100};
    int32_t TargetPower = 0;
    int32_t Frames = 0;
    double Angle = 0.0;
    int32_t WavePhase = 0;
};

// What the pictures that surely cover pixels with opaque ones (plain
// copies: no turn, zoom, wave or translucency) will cover, for what is drawn
// under them. The covers are the pictures that add to what the covers above
// them cover; each keeps one run a board row: what it and the covers above
// it cover (where two runs of a row neither touch nor overlap, the longer).
// Whatever is drawn under a cover may leave those pixels out: the cover and
// those above it draw over them with colours of their own.
class TPictureCovers {
public:
    // The covers' picture numbers, lowest first.
    const std::vector<int32_t>& Slots() const { return FSlots; }
    // What everything under cover i (by Slots) may leave out: one run a row.
    std::span<const TColumnRun> Runs(size_t i) const {
        return std::span<const TColumnRun>(FRuns).subspan(i * FHeight, FHeight);
    }
    // Hides from the board what everything drawn under all the pictures may
    // leave out (TNimbraBoard::HideRuns); nothing without covers.
    void HideUnderAll(TNimbraBoard& board) const;

private:
    friend class TQyrgPicture;
    size_t FHeight = 0;
    std::vector<int32_t> FSlots;
    std::vector<TColumnRun> FRuns; // a block of FHeight runs a cover
};

class TQyrgPicture : public TCatalogOf<TQyrgPictureItem> {
public:
    static constexpr int32_t SlotCount = 120;

    // All 120 slots, empty.
    TQyrgPicture();
    // Clears the table and creates the slots, then reads the saved pictures.
    // A picture number outside 1..120 is read and dropped. A failure leaves
    // the 120 slots empty and passes on.
    void LoadFromStream(TStream& stream) override;

    // The slot 1..120; any other number fails the assertion.
    TQyrgPictureItem* ItemByNumber(int32_t n) const;
    void UpdateAll();
    // The covers of the pictures as they stand now, drawn on board.
    void FindCovers(const TNimbraBoard& board, TPictureCovers& covers) const;
    // Draws the pictures in order; each picture leaves out what the covers
    // above it cover (covers from FindCovers, as the pictures still stand),
    // and all of the board is shown again at the end.
    void DrawAll(TNimbraBoard& board, const TPictureCovers& covers);
    void EraseAll();
    // The map scrolled by n sixteenths of a pixel.
    void ShiftUp(int32_t n);
    void ShiftDown(int32_t n);
    void ShiftLeft(int32_t n);
    void ShiftRight(int32_t n);
    // Adds every missing slot; existing ones keep their state.
    void CreateSlots();
};

extern TQyrgPicture* GamePicture;

} // namespace kivo

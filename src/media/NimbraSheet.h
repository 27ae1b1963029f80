// The drawing library's core.
//
// A TNimbraSheet is an 8-bit palette-indexed image with its own 256-colour
// palette and a 256-entry RGB565 colour table. Pixels are never recoloured:
// tone, gray level, flash and brightness are applied by rebuilding the
// colour table from the palette and the sheet's two colour controls
// (ToneControl, the object's own, and ScreenToneControl, the screen's).
//
// A TNimbraBoard is a 16-bit RGB565 drawing surface; the screen is one
// 320x240 board. Sheets are drawn onto boards through their colour tables,
// opaque, colour-keyed (index 0 skipped when Transparent) or blended with
// their Opacity, at their size, stretched, zoomed, rotated or waved. The
// board's Brightness is the global fade: a sheet drawn on a board first
// takes over the board's brightness into its colour table.
//
// Every draw clips: nothing reads outside a sheet and nothing writes outside
// a board, whatever rectangle the caller passes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Presenter.h"
#include "platform/Resources.h"

namespace kivo {

// The whole number nearest to x, halves going to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Every "nearest whole number" of the
// drawing code goes through here. Values beyond the 32-bit range saturate;
// NaN gives 0.
int32_t RoundHalfEven(double x);
// x with its fraction cut off (toward zero), saturating like RoundHalfEven.
int32_t TruncToInt(double x);

// The sine and cosine of an angle byte: 256 steps make one turn; only the
// low eight bits of the angle count.
double Sin256(int32_t angle);
double Cos256(int32_t angle);

// Reads an image file (a native path) into a bitmap, the reader chosen by
// the file's first four bytes: 0x89 "PNG" the PNG reader, "XYZ1" the XYZ
// reader, anything else the BMP reader. An empty result raises
// EInvalidGraphic "Invalid Bitmap Image.".
void LoadImageFile(TBitmap& bitmap, const std::string& fileName);

class TNimbraSheet;

// Tone (percent per channel and gray; 100 neutral) and flash (colour 0..31
// per channel, level 0..32) feeding a sheet's colour table.
class TNimbraColorControl {
public:
    explicit TNimbraColorControl(TNimbraSheet* owner) : Owner(owner) {}

    // SetAll(100, 100, 100, 100, 0, 0, 0, 0, rebuild).
    void Reset(bool rebuild);
    // Each setter does nothing at all when every value it sets is unchanged;
    // otherwise it stores them and, when rebuild is true, rebuilds the
    // owner's colour table.
    void SetTone(int32_t red, int32_t green, int32_t blue, int32_t gray, bool rebuild);
    void SetFlash(int32_t flashRed, int32_t flashGreen, int32_t flashBlue, int32_t flashLevel,
                  bool rebuild);
    void SetAll(int32_t red, int32_t green, int32_t blue, int32_t gray, int32_t flashRed,
                int32_t flashGreen, int32_t flashBlue, int32_t flashLevel, bool rebuild);

    TNimbraSheet* Owner;
    int32_t Red = 100;
    int32_t Green = 100;
    int32_t Blue = 100;
    int32_t Gray = 100;
    int32_t FlashRed = 0;
    int32_t FlashGreen = 0;
    int32_t FlashBlue = 0;
    int32_t FlashLevel = 0;
};

class TNimbraSheet {
public:
    TNimbraSheet();
    TNimbraSheet(const TNimbraSheet&) = delete;
    TNimbraSheet& operator=(const TNimbraSheet&) = delete;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Width x Height indices, row-major, top row first, rows contiguous.
    // Every write to the indices goes through the non-const Pixels() or
    // ScanLine() (or a member that changes them), and each of those counts
    // as a write (see PixelWrites): a pointer they return is for writes made
    // before the sheet is next drawn.
    uint8_t* Pixels() {
        ++FPixelWrites;
        return FPixels.data();
    }
    const uint8_t* Pixels() const { return FPixels.data(); }
    // A number no other sheet of the run has.
    uint64_t Identity() const { return FIdentity; }
    // Grows on every change, or possible change, of the indices or the size.
    uint64_t PixelWrites() const { return FPixelWrites; }

    // Unless the size is unchanged: frees the pixels and allocates W x H
    // zeroed ones. A negative size counts as 0.
    void SetSize(int32_t width, int32_t height);
    // Frees the pixels; size 0 x 0.
    void FreeImage();
    // Zeroes the pixels, the palette and the colour table (size kept).
    void Clear();
    // Writes one palette entry; the caller rebuilds the table when done.
    void SetPaletteEntry(int32_t index, uint8_t r, uint8_t g, uint8_t b);
    // Rebuilds all 256 colour-table entries from the palette, both colour
    // controls and Brightness.
    void UpdateColorTable();
    // Rotates the hue of palette entries 1..255 by the given degrees, then
    // rebuilds the colour table (also for 0).
    void RotateHue(int32_t degrees);
    TRect GetBoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }
    // The start of pixel row y (0 <= y < Height).
    uint8_t* ScanLine(int32_t y);
    const uint8_t* ScanLine(int32_t y) const;

    // Copies an 8-bit bitmap from its point origin to the sheet's (0, 0) and
    // takes its palette; with AutoSize the sheet first takes the bitmap's
    // size. What lies outside the bitmap or the sheet is not copied (a
    // negative origin leaves the sheet's first rows or columns alone).
    // Another pixel format raises EInvalidGraphic "Inavlid image format".
    void LoadFromBitmap(const TBitmap& bitmap, TPoint origin);
    // Clear, then, unless fileName is empty, LoadImageFile and LoadFromBitmap
    // from origin. Any failure is passed on only when raiseErrors is true;
    // else the sheet stays cleared (its size kept).
    void LoadFromFileAt(const std::string& fileName, TPoint origin, bool raiseErrors);
    void LoadFromFile(const std::string& fileName, bool raiseErrors);
    // LoadFromFileAt of the file FindResourceFile finds for a resource name in
    // a folder with ImageExts; a name found nowhere fails with EFOpenError
    // naming it, as a missing file does. An empty name clears the sheet.
    void LoadFromResourceFile(const std::string& name, std::string_view folder, TPoint origin,
                              bool raiseErrors);
    // Clear, then the resource of type "BITMAP" (a BMP file) or "XYZ" of that
    // name from a table of resources, from (0, 0); failures as LoadFromFileAt.
    void LoadFromResourceName(const TResourceTable& module, const std::string& name,
                              bool raiseErrors);
    void LoadFromXyzResource(const TResourceTable& module, const std::string& name,
                             bool raiseErrors);

    // Mirrors every pixel row in place.
    void FlipHorizontal();
    // True when a and b have the same size and the same pixels row by row;
    // two empty rectangles compare equal. Both are first cut to the sheet.
    bool CompareRects(const TRect& a, const TRect& b) const;
    // True when every pixel of r (cut to the sheet) is index 0 / none is.
    // An empty rectangle counts as true for both.
    bool IsRectTransparent(const TRect& r) const;
    bool IsRectOpaque(const TRect& r) const;
    // Fills the part of r inside the sheet with one index.
    void FillRect(const TRect& r, uint8_t index);
    // Copies srcRect of source to (x, y) of this sheet as indices, clipped to
    // both sheets; index 0 is skipped when source is Transparent. The
    // palettes are left alone.
    void Draw(int32_t x, int32_t y, const TNimbraSheet& source, const TRect& srcRect);

    // peFlags is not used by the sheet.
    TPalette Palette{};
    std::array<uint16_t, 256> ColorTable{};
    uint8_t Transparent = 0;
    // 255 and above opaque, below blended (0 leaves the board unchanged).
    int32_t Opacity = 255;
    uint8_t AutoSize = 0;
    TNimbraColorControl ToneControl;
    TNimbraColorControl ScreenToneControl;
    // The board brightness the colour table was last built for (percent).
    int32_t Brightness = 100;

private:
    // Clear, then load; failures as LoadFromFileAt.
    template <class Load>
    void ClearAndLoad(bool raiseErrors, Load&& load);

    std::vector<uint8_t> FPixels;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    uint64_t FIdentity;
    uint64_t FPixelWrites = 0;
};

// On this thread so far: the draws of a large opaque picture that were
// copied from its colours as kept from an earlier draw of it.
int64_t KeptPictureDraws();

// A 16-bit RGB565 drawing surface (red bits 15..11, green 10..5, blue 4..0).
// Rows are contiguous, top row first, RowPitch = 2 x width bytes.
// The columns Left .. Right - 1 of one board row; none when Right <= Left.
struct TColumnRun {
    int32_t Left = 0;
    int32_t Right = 0;
};

class TNimbraBoard {
public:
    TNimbraBoard() = default;
    TNimbraBoard(int32_t width, int32_t height) { SetSize(width, height); }
    TNimbraBoard(const TNimbraBoard&) = delete;
    TNimbraBoard& operator=(const TNimbraBoard&) = delete;

    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    // Bytes from the start of one row to the start of the next: 2 x width.
    int32_t RowPitch() const { return FWidth * 2; }
    // When the size is unchanged only Clear; otherwise the board is resized
    // and cleared. A negative size counts as 0.
    void SetSize(int32_t width, int32_t height);
    // Every pixel black (0).
    void Clear();
    // Fills r (cut to the board) with a colour of 8 bits a channel, adjusted
    // by Brightness and reduced to RGB565.
    void FillRect(const TRect& r, TColor color);
    // Hands the whole board to a presenter, stretched into r of its output.
    // The board must have pixels.
    void DrawTo(IPresenter& presenter, const TRect& r) const;

    // Every write to the pixels goes through the non-const GetBits() (which
    // counts as a write of every row) or ScanLine() (of its row), or a member
    // that changes them: a pointer they return is for writes made before the
    // board is next drawn on or presented.
    uint16_t* GetBits() {
        MarkAllRows();
        return FPixels.data();
    }
    const uint16_t* GetBits() const { return FPixels.data(); }
    // The start of row y (0 <= y < height).
    uint16_t* ScanLine(int32_t y);
    const uint16_t* ScanLine(int32_t y) const;
    // A number no other board of the run has.
    uint64_t Identity() const { return FIdentity; }
    // Grows with every write to the board. RowWrites(y) (0 <= y < height) is
    // its value at the last write that may have changed row y.
    uint64_t Writes() const { return FWrites; }
    uint64_t RowWrites(int32_t y) const {
        return std::max(FRowWrites[static_cast<size_t>(y)], FAllRowsWritten);
    }

    // Copies srcRect of another board (or of this one) to (x, y), pixel for
    // pixel, clipped as Draw; no brightness, key or blending.
    void DrawBoard(int32_t x, int32_t y, const TNimbraBoard& source, const TRect& srcRect);
    // Copies srcRect of a board stretched into destRect with nearest-neighbour
    // sampling, clipped to both boards (the transitions' stretched copy). A
    // source or destination of no width or height copies nothing.
    void StretchBoard(const TRect& destRect, const TNimbraBoard& source, const TRect& srcRect);

    // Draws srcRect of a sheet with its top-left corner at (x, y).
    void Draw(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect);
    // Draws srcRect scaled into destRect (nearest neighbour).
    void StretchDraw(const TRect& destRect, TNimbraSheet& sheet, const TRect& srcRect);
    // Draws srcRect centred on (x, y) at a zoom factor; halfW and halfH are
    // half the source's width and height.
    void DrawZoom(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect, int32_t halfW,
                  int32_t halfH, double zoom);
    // Draws srcRect rotated by an angle byte (a growing angle turns it
    // clockwise) and zoomed, its point (ox, oy), relative to srcRect, placed
    // on (x, y). A zoom of 0 or less draws nothing. shown, when given, is the
    // part of the sheet outside which every pixel is the transparent colour
    // of a keyed sheet: samples there are not taken, as they draw nothing.
    void DrawRotate(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect, int32_t ox,
                    int32_t oy, int32_t angle, double zoom, const TRect* shown = nullptr);
    // Draws srcRect zoomed around (x, y), each row shifted sideways along a
    // sine of the given amplitude, period (rows a turn) and phase (angle
    // byte); shown as for DrawRotate (rows outside it are not drawn).
    void DrawWave(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect, int32_t ox,
                  int32_t oy, int32_t amplitude, int32_t period, int32_t phase, double zoom,
                  const TRect* shown = nullptr);

    // Percent: 0 black, 100 neutral, 200 white; values outside are taken as
    // the nearest end.
    int32_t Brightness = 100;

    // The run of each row (runs[y] for row y, one per row) that a draw to
    // come will cover with opaque pixels: until ShowAll, Draw, StretchDraw,
    // DrawZoom, DrawRotate and DrawWave leave those pixels as they are, and
    // draw every other pixel as before. Any other size of runs shows all.
    void HideRuns(std::span<const TColumnRun> runs);
    void ShowAll() { FHidden.clear(); }

private:
    void TakeBrightness(TNimbraSheet& sheet) const;
    void MarkAllRows() { FAllRowsWritten = ++FWrites; }
    // Rows top .. bottom - 1, inside the board.
    void MarkRows(int32_t top, int32_t bottom);

    std::vector<uint16_t> FPixels;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    uint64_t FIdentity = NewBoardIdentity();
    uint64_t FWrites = 0;
    uint64_t FAllRowsWritten = 0;
    std::vector<uint64_t> FRowWrites;
    // One run a row while anything is hidden, else empty.
    std::vector<TColumnRun> FHidden;

    static uint64_t NewBoardIdentity();
};

// Shows all of a board again (ShowAll) however the scope it lives in is
// left.
class TShowAllAtEnd {
public:
    explicit TShowAllAtEnd(TNimbraBoard& board) : FBoard(board) {}
    TShowAllAtEnd(const TShowAllAtEnd&) = delete;
    TShowAllAtEnd& operator=(const TShowAllAtEnd&) = delete;
    ~TShowAllAtEnd() { FBoard.ShowAll(); }

private:
    TNimbraBoard& FBoard;
};

} // namespace kivo

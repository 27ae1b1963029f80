// The system graphic: the game's window skin and everything drawn from it
// (window backgrounds and frames, the selection cursor, scroll arrows, timer
// digits, markers, gauges, battle digits, the optional frame overlay), and
// the text renderer through which every string of the game is drawn.
//
// Text is a Shift-JIS byte string; every byte is 6 pixels wide. Each
// character is a 12x12 two-colour mask (the platform font's, or an extra
// glyph drawn white on black onto the 12x12 text board) whose lit pixels are
// copied into the target, each taking the pixel of the skin's texture of the
// text colour at the same place, with a shadow one pixel right and down when
// the skin has a shadow colour. "$A".."$Z" and "$a".."$z" draw the extra
// glyphs of the bitmap "EXFONT"; "$$" is a dollar sign; byte 1 is a 3-pixel
// space.
//
// Draws into a sheet write palette indices (windows compose their contents
// in sheets); draws onto a board go through the board's sheet draws.
#pragma once

#include <cstdint>
#include <string>

#include "media/NimbraSheet.h"
#include "platform/GlyphFont.h"

namespace kivo {

// The top-left corner of face index in a face sheet ("FaceSet") of four
// 48-pixel faces a row: ((index mod 4) x 48, (index div 4) x 48). An index
// far beyond the sheet gives a corner far outside it (worked out in 64 bits
// and kept within the 32-bit range), where no face is found.
TPoint FaceCellOrigin(int32_t index);

class TQyrSystemGraphic {
public:
    static constexpr int32_t TextColorCount = 20;
    static constexpr int32_t ByteWidth = 6;

    // Creates every sheet at its size, loads the extra glyphs and opens the
    // text font (a missing font file raises EFontError).
    TQyrSystemGraphic();
    TQyrSystemGraphic(const TQyrSystemGraphic&) = delete;
    TQyrSystemGraphic& operator=(const TQyrSystemGraphic&) = delete;

    // Loads the System image from folder "System", the System2 image from
    // folder "System2" (and its rows from 64 on into the time-gauge sheet)
    // and, unless frameName is empty, the Frame image from folder "Frame".
    // An empty System2 or Frame name leaves that sheet blank; an image that
    // cannot be loaded raises.
    void LoadGraphics(const std::string& systemName, const std::string& system2Name,
                      const std::string& frameName);
    // Font index 0 selects "MS Gothic", any other "MS Mincho".
    void SetFont(int32_t index);
    // The colour of the palette entry of System pixel (0, 32).
    TColor BackgroundColor() const;

    // Into a sheet.
    void DrawWindow(TNimbraSheet& target, int32_t x, int32_t y, int32_t width, int32_t height);
    void DrawWindowBackground(TNimbraSheet& target, int32_t x, int32_t y, int32_t width,
                              int32_t height);
    void DrawWindowFrame(TNimbraSheet& target, int32_t x, int32_t y, int32_t width,
                         int32_t height);
    void DrawCursor(TNimbraSheet& target, const TRect& rect, int32_t frame);
    void DrawText(TNimbraSheet& target, int32_t x, int32_t y, const std::string& text,
                  int32_t color);

    // Onto a board (the screen).
    void DrawUpArrow(TNimbraBoard& board, int32_t x, int32_t y);
    void DrawDownArrow(TNimbraBoard& board, int32_t x, int32_t y);
    void DrawShadow(TNimbraBoard& board, int32_t x, int32_t y, int32_t alpha);
    void DrawTimer(TNimbraBoard& board, int32_t x, int32_t y, int32_t frames);
    void DrawMarker(TNimbraBoard& board, int32_t x, int32_t y, int32_t kind, int32_t frame);
    void DrawGauge(TNimbraBoard& board, int32_t x, int32_t y, int32_t kind, int32_t fill);
    void DrawTranslucentTimeGauge(TNimbraBoard& board, int32_t x, int32_t y, int32_t kind,
                                  int32_t fill);
    void DrawBattleCursor(TNimbraBoard& board, int32_t x, int32_t y, int32_t counter);
    void DrawActorMarker(TNimbraBoard& board, int32_t x, int32_t y, int32_t counter);
    void DrawBattleNumber(TNimbraBoard& board, int32_t x, int32_t y, int32_t value);
    void DrawFrame(TNimbraBoard& board);

    TNimbraSheet System;     // 160x80, the window skin
    TNimbraSheet Glyphs;     // 156x48, the extra glyphs
    TNimbraBoard TextBoard;  // 12x12, one extra glyph white on black
    int32_t BackgroundMode = 0; // 0 stretches the window background, else tiles it
    int32_t FontIndex = 0;
    std::string FontName = "MS Gothic";
    TNimbraSheet System2;    // 80x96: battle cursor, actor marker, gauges, battle digits
    TNimbraSheet TimeGauge;  // 80x16: rows 64..79 of System2, opacity 96
    TNimbraSheet Frame;      // 320x240: the frame overlay

private:
    // Draws a 32x32 cell of the skin over a rectangle in 8x8 pieces: the
    // corners, the edges alternating between the cell's pieces at 8 and 16,
    // and, when inside is set, the inside alike.
    void DrawPieces(TNimbraSheet& target, const TRect& rect, int32_t cellX, bool inside);
    // The mask of the extra glyph "$letter", through the text board.
    TGlyphMask GlyphMask(char letter);
    // Lays a character's mask into the target at the pen (x, y): its shadow
    // at (+1, +3), its pixels at (+0, +2) from the texture at (texX, texY).
    void DrawMask(TNimbraSheet& target, int32_t x, int32_t y, const TGlyphMask& mask, int32_t texX,
                  int32_t texY, uint8_t shadow);
    void DrawAnimatedCell(TNimbraBoard& board, int32_t x, int32_t y, int32_t counter, int32_t row);

    TGlyphFont& Font;
    TFontFace Face = TFontFace::Gothic;
};

} // namespace kivo

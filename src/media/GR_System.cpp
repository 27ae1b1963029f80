/*
 * Draws text and interface pieces by copying small fixed cells out of the skin sheets that
 * LoadGraphics fills. Window, cursor and text draws write into a sheet, while arrows, timer,
 * markers, gauges and battle digits go straight onto a board. Text takes one route: DrawText
 * splits the string into characters, gets a 12x12 mask for each from the font or from GlyphMask,
 * and DrawMask paints it with texture pixels of the System sheet. The System sheet is shared by
 * nearly all of these draws, so a change to its settings must be undone before the next one, as
 * DrawShadow does.
 */
#include "media/GR_System.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/HelperUtils.h"
#include "platform/ShiftJis.h"

namespace kivo {

// Index 5 gives (48, 48): column 5 % 4 = 1, row 5 / 4 = 1. Only the row needs the clamp, since the
// column offset stays within three faces of 0. A negative index gives a corner left of or above
// the sheet, or the origin when it is a multiple of 4 above -4, which only 0 itself meets.
TPoint FaceCellOrigin(int32_t index) {
    constexpr int64_t Size = 48;
    const int64_t top = std::clamp<int64_t>(index / 4 * Size, INT32_MIN, INT32_MAX);
    return TPoint{static_cast<int32_t>(index % 4 * Size), static_cast<int32_t>(top)};
}

namespace {

constexpr int32_t GlyphSize = TGlyphMask::Size;
constexpr int32_t GlyphsPerRow = 13;
constexpr int32_t Piece = 8;
constexpr int32_t SkinCell = 32;

// The pieces of a 32x32 skin cell, as offsets in the cell.
constexpr int32_t EdgeOdd = 16, EdgeEven = 8, FarSide = 24;

// The glyph cell of "$X": A..M row 0, N..Z row 1, a..m row 2, n..z row 3.
TRect GlyphRect(char letter) {
    // The caller must have tested the letter with IsAlpha. For example "n" is 26 + 13 = 39, which
    // is column 0 of row 3.
    int32_t index = letter >= 'a' ? 26 + (letter - 'a') : letter - 'A';
    return Bounds((index % GlyphsPerRow) * GlyphSize, (index / GlyphsPerRow) * GlyphSize, GlyphSize,
                  GlyphSize);
}

// The four two-byte punctuation marks that may end exactly on the margin.
bool IsClosingPunctuation(uint8_t lead, uint8_t trail) {
    // In Shift-JIS these are the ideographic comma and full stop and the full-width comma and full
    // stop, 0x8141 to 0x8144.
    return lead == 0x81 && trail >= 0x41 && trail <= 0x44;
}

// Reads one palette index; a place outside the sheet reads as index 0, which DrawText takes as "no
// shadow".
uint8_t PixelOf(const TNimbraSheet& sheet, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= sheet.Width() || y >= sheet.Height()) return 0;
    return sheet.ScanLine(y)[x];
}

} // namespace

TQyrSystemGraphic::TQyrSystemGraphic() : Font(GetGlyphFont()) {
    System.SetSize(160, 80);
    System.Transparent = 1;
    Glyphs.SetSize(156, 48);
    Glyphs.LoadFromResourceName(ProgramResources(), "EXFONT", true);
    TextBoard.SetSize(GlyphSize, GlyphSize);
    System2.SetSize(80, 96);
    System2.Transparent = 1;
    TimeGauge.SetSize(80, 16);
    TimeGauge.Transparent = 1;
    TimeGauge.Opacity = 96;
    Frame.SetSize(320, 240);
    Frame.Transparent = 1;
}

void TQyrSystemGraphic::LoadGraphics(const std::string& systemName, const std::string& system2Name,
                                     const std::string& frameName) {
    System.LoadFromResourceFile(systemName, "System", Point(0, 0), true);
    System2.LoadFromResourceFile(system2Name, "System2", Point(0, 0), true);
    // The gauge sheet is filled from the same picture starting at its row 64, so row 0 here is row
    // 64 there. It is a sheet of its own so that its lower opacity does not touch the other
    // System2 draws.
    TimeGauge.LoadFromResourceFile(system2Name, "System2", Point(0, 64), true);
    // An empty name clears the sheet.
    Frame.LoadFromResourceFile(frameName, "Frame", Point(0, 0), true);
}

// Face is what DrawText hands to the font, so the change shows from the next text drawn; text
// already in a sheet keeps its old look.
void TQyrSystemGraphic::SetFont(int32_t index) {
    FontIndex = index;
    FontName = index == 0 ? "MS Gothic" : "MS Mincho";
    Face = FontFaceByName(FontName);
}

TColor TQyrSystemGraphic::BackgroundColor() const {
    const TPaletteEntry& e = System.Palette[PixelOf(System, 0, 32)];
    return RGBColor(e.peRed, e.peGreen, e.peBlue);
}

void TQyrSystemGraphic::DrawWindow(TNimbraSheet& target, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
    // The background overwrites every pixel of its area, so it has to come before the frame.
    DrawWindowBackground(target, x, y, width, height);
    DrawWindowFrame(target, x, y, width, height);
}

void TQyrSystemGraphic::DrawWindowBackground(TNimbraSheet& target, int32_t x, int32_t y,
                                             int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // Only the part inside the target is written (in 64 bits: the place may
    // lie anywhere).
    const int64_t j0 = std::max<int64_t>(0, -int64_t{x}), j1 = std::min<int64_t>(width, target.Width() - int64_t{x});
    // i and j count from the window's own corner, not from the target's. A window at y = -8
    // therefore starts with its ninth row, and the pattern stays in place as the window slides off
    // an edge.
    const int64_t i0 = std::max<int64_t>(0, -int64_t{y}), i1 = std::min<int64_t>(height, target.Height() - int64_t{y});
    if (j0 >= j1 || i0 >= i1) return;
    const bool stretch = BackgroundMode == 0;
    // Each row uses the same horizontal mapping, so it is worked out once. At width 320, column
    // 100 reads skin column 100 * 32 / 320 = 10 when stretched and 100 % 32 = 4 when tiled; both
    // stay within 0..31.
    std::vector<int32_t> columns(static_cast<size_t>(j1 - j0));
    for (int64_t j = j0; j < j1; ++j)
        columns[static_cast<size_t>(j - j0)] = static_cast<int32_t>(stretch ? j * SkinCell / width : j % SkinCell);
    for (int64_t i = i0; i < i1; ++i) {
        const int32_t sy = static_cast<int32_t>(stretch ? i * SkinCell / height : i % SkinCell);
        const uint8_t* src = System.ScanLine(sy);
        // Indices are copied as they are, index 0 included, so nothing of the old contents shows
        // through.
        uint8_t* dst = target.ScanLine(static_cast<int32_t>(y + i)) + (x + j0);
        for (size_t k = 0; k < columns.size(); ++k) dst[k] = src[columns[k]];
    }
}

void TQyrSystemGraphic::DrawPieces(TNimbraSheet& target, const TRect& rect, int32_t cellX,
                                   bool inside) {
    const int32_t x = rect.Left, y = rect.Top, w = rect.Width(), h = rect.Height();
    // A rectangle narrower or lower than one piece draws nothing, because the corners alone need 8
    // pixels each way.
    if (w < Piece || h < Piece) return;
    // The number of pieces between the two corners, rounded up so no gap is left. A width of 60
    // gives 67 / 8 - 2 = 6 pieces covering offsets 8 to 55, and the right corner at 52 overlaps
    // the last one. At width 8 the count is -1 and only the corners are drawn.
    const int32_t nw = (w + 7) / 8 - 2, nh = (h + 7) / 8 - 2;
    auto piece = [&](int32_t px, int32_t py, int32_t ox, int32_t oy) {
        target.Draw(px, py, System, Bounds(cellX + ox, oy, Piece, Piece));
    };
    // The order is inside, edges, corners: when a side is not a multiple of 8 the rounded-up
    // pieces run into the far edge, and the later draws go on top of them.
    if (inside) {
        for (int32_t i = 1; i <= nh; ++i)
            for (int32_t j = 1; j <= nw; ++j)
                piece(x + 8 * j, y + 8 * i, j % 2 ? EdgeOdd : EdgeEven, i % 2 ? EdgeOdd : EdgeEven);
    }
    for (int32_t i = 1; i <= nw; ++i) {
        const int32_t ox = i % 2 ? EdgeOdd : EdgeEven;
        piece(x + 8 * i, y, ox, 0);
        piece(x + 8 * i, y + h - Piece, ox, FarSide);
    }
    for (int32_t i = 1; i <= nh; ++i) {
        const int32_t oy = i % 2 ? EdgeOdd : EdgeEven;
        piece(x, y + 8 * i, 0, oy);
        piece(x + w - Piece, y + 8 * i, FarSide, oy);
    }
    piece(x, y, 0, 0);
    piece(x + w - Piece, y, FarSide, 0);
    piece(x, y + h - Piece, 0, FarSide);
    piece(x + w - Piece, y + h - Piece, FarSide, FarSide);
}

void TQyrSystemGraphic::DrawWindowFrame(TNimbraSheet& target, int32_t x, int32_t y, int32_t width,
                                        int32_t height) {
    // The inside must stay off here: the middle 16x16 of this cell holds the two scroll arrows,
    // which would otherwise be tiled over the window.
    DrawPieces(target, Bounds(x, y, width, height), 32, false);
}

void TQyrSystemGraphic::DrawCursor(TNimbraSheet& target, const TRect& rect, int32_t frame) {
    // Frame 0 takes the cell at x 64 and frame 1 the one at x 96; from x 128 on the skin holds the
    // marker cells.
    DrawPieces(target, rect, 64 + SkinCell * frame, true);
}

void TQyrSystemGraphic::DrawText(TNimbraSheet& target, int32_t x, int32_t y,
                                 const std::string& text, int32_t color) {
    // The pen moves in 64 bits: a place near the end of the range must not wrap.
    int64_t pen = x;
    // Colours outside 0..19 are taken modulo 20.
    const int32_t c = ((color % TextColorCount) + TextColorCount) % TextColorCount;
    // Textures are 16x16 cells, ten in a row from y 48, and the 12x12 glyph takes the part inset
    // by (2, 4). Colour 13 gives (50, 68), and colour -1 was turned into 19 above.
    const int32_t texX = 16 * (c % 10) + 2, texY = 48 + 16 * (c / 10) + 4;
    const uint8_t shadow = PixelOf(System, 16, 32);
    const int32_t targetW = target.Width();
    const size_t len = text.size();
    size_t p = 0;
    while (p < len) {
        const uint8_t b = static_cast<uint8_t>(text[p]);
        if (b == 1) {
            p += 1;
            pen += 3;
            continue;
        }
        // The 0 at the end of the text is only a filler; each use below also checks that a second
        // byte exists.
        const uint8_t next = p + 1 < len ? static_cast<uint8_t>(text[p + 1]) : 0;
        size_t bytes = 1;   // bytes taken from the text
        int32_t cells = 1;  // 6-pixel cells the character covers
        bool glyph = false, blank = false, punctuation = false;
        uint16_t code = b;
        if (b == '$' && p + 1 < len && IsAlpha(static_cast<char>(next))) {
            glyph = true;
            bytes = 2;
            cells = 2;
        } else if (b == '$' && p + 1 < len && next == '$') {
            // Two bytes are consumed but only one cell is covered, so "$$" advances 6 pixels and
            // not 12. A "$" before anything else is drawn as itself and takes one byte.
            bytes = 2;
        } else if (IsShiftJisLeadByte(b)) {
            // A lead byte without its trail byte is one blank byte.
            if (p + 1 < len && IsShiftJisTrailByte(next)) {
                code = static_cast<uint16_t>((b << 8) | next);
                bytes = 2;
                cells = 2;
                punctuation = IsClosingPunctuation(b, next);
            } else {
                // Only the lead byte is skipped, so the byte after it is read again as a character
                // of its own.
                blank = true;
            }
        }
        // One spare cell is kept free at the right. In a target 320 wide a two-cell character at
        // pen 300 ends at 318 and is drawn; at pen 302 it reaches 320 and is dropped, unless it is
        // closing punctuation. There is no line wrap.
        const int64_t right = pen + ByteWidth * cells + ByteWidth;
        const bool visible = right < targetW || (right == targetW && punctuation);
        if (visible && !blank) {
            // Visible means the pen lies left of the target's right edge.
            const int32_t at = static_cast<int32_t>(pen);
            if (glyph)
                DrawMask(target, at, y, GlyphMask(static_cast<char>(next)), texX, texY, shadow);
            else
                DrawMask(target, at, y, Font.Glyph(Face, code), texX, texY, shadow);
        }
        // Dropped and blank characters move the pen as well, so the position depends on the text
        // alone.
        p += bytes;
        pen += ByteWidth * cells;
    }
}

TGlyphMask TQyrSystemGraphic::GlyphMask(char letter) {
    // The glyph is drawn white on black onto the text board; what is not
    // black there is the glyph.
    TextBoard.Clear();
    TextBoard.Draw(0, 0, Glyphs, GlyphRect(letter));
    TGlyphMask mask;
    // The board's pixels are 16 bits wide and read as 12 to a row without padding. Bit j of a mask
    // row is column j from the left, the same order in which DrawMask tests the bits.
    const uint16_t* bits = TextBoard.GetBits();
    for (int32_t i = 0; i < GlyphSize; ++i)
        for (int32_t j = 0; j < GlyphSize; ++j)
            if (bits[i * GlyphSize + j] != 0) mask.Rows[i] |= static_cast<uint16_t>(1u << j);
    return mask;
}

void TQyrSystemGraphic::DrawMask(TNimbraSheet& target, int32_t x, int32_t y, const TGlyphMask& mask,
                                 int32_t texX, int32_t texY, uint8_t shadow) {
    const int32_t targetW = target.Width(), targetH = target.Height();
    uint8_t* pixels = target.Pixels();
    const int32_t skinW = System.Width();
    const uint8_t* skin = System.Pixels();
    // Rows top to bottom, pixels left to right: each pixel's shadow first,
    // so a character's own pixels cover the shadows of its earlier rows.
    for (int32_t i = 0; i < GlyphSize; ++i) {
        const uint16_t bits = mask.Rows[i];
        if (bits == 0) continue;
        const int64_t ty = int64_t{y} + i + 2, sy = ty + 1;
        // The texture row follows the glyph row and not the target row, so a character looks the
        // same wherever it is placed.
        const uint8_t* tex = skin + static_cast<ptrdiff_t>(texY + i) * skinW + texX;
        // The pixel row and the shadow row are clipped apart because the shadow lies one row
        // lower: with y = -3, glyph row 0 falls on -1 and is hidden while its shadow falls on row
        // 0 and is drawn.
        const bool rowIn = ty >= 0 && ty < targetH, shadowIn = shadow != 0 && sy >= 0 && sy < targetH;
        for (int32_t j = 0; j < GlyphSize; ++j) {
            if (!((bits >> j) & 1)) continue;
            const int64_t tx = int64_t{x} + j;
            if (shadowIn && tx + 1 >= 0 && tx + 1 < targetW)
                pixels[static_cast<ptrdiff_t>(sy) * targetW + tx + 1] = shadow;
            if (rowIn && tx >= 0 && tx < targetW) pixels[static_cast<ptrdiff_t>(ty) * targetW + tx] = tex[j];
        }
    }
}

// The arrows lie in the middle of the window frame's cell, the up arrow directly above the down
// arrow.
void TQyrSystemGraphic::DrawUpArrow(TNimbraBoard& board, int32_t x, int32_t y) {
    board.Draw(x, y, System, Bounds(40, 8, 16, 8));
}

void TQyrSystemGraphic::DrawDownArrow(TNimbraBoard& board, int32_t x, int32_t y) {
    board.Draw(x, y, System, Bounds(40, 16, 16, 8));
}

void TQyrSystemGraphic::DrawShadow(TNimbraBoard& board, int32_t x, int32_t y, int32_t alpha) {
    // Two cells are laid over each other at a quarter of the given strength, so alpha 128 draws
    // each at opacity 32. The opacity is put back to 255 because the other draws share this sheet.
    System.Opacity = alpha / 4;
    board.Draw(x, y, System, Bounds(128, 32, 16, 16));
    board.Draw(x, y, System, Bounds(144, 32, 16, 16));
    System.Opacity = 255;
}

void TQyrSystemGraphic::DrawTimer(TNimbraBoard& board, int32_t x, int32_t y, int32_t frames) {
    // Time runs at 60 frames a second: 5430 frames are 1 minute and 90 % 60 = 30 seconds, "01:30".
    const int32_t minutes = frames / 3600, seconds = (frames / 60) % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d", minutes, seconds);
    // The digits of "mm:ss"; anything but a digit there draws nothing.
    const int32_t at[4] = {0, 1, 3, 4};
    // The gap between 8 and 24 leaves the 8 pixels at offset 16 for the colon.
    const int32_t offset[4] = {0, 8, 24, 32};
    for (int k = 0; k < 4; ++k) {
        const char ch = text[at[k]];
        if (ch >= '0' && ch <= '9') board.Draw(x + offset[k], y, System, Bounds(32 + 8 * (ch - '0'), 32, 8, 16));
    }
    // The colon blinks: it is shown only in the second half of each second.
    if (frames % 60 >= 30) board.Draw(x + 16, y, System, Bounds(112, 32, 8, 16));
}

void TQyrSystemGraphic::DrawMarker(TNimbraBoard& board, int32_t x, int32_t y, int32_t kind,
                                   int32_t frame) {
    board.Draw(x, y, System, Bounds(128 + 8 * frame, 8 * kind, 8, 8));
}

void TQyrSystemGraphic::DrawGauge(TNimbraBoard& board, int32_t x, int32_t y, int32_t kind,
                                  int32_t fill) {
    // Kinds 0 to 2 use rows 32, 48 and 64; the battle digits start at row 80.
    const int32_t y0 = 32 + 16 * kind;
    board.Draw(x - 16, y, System2, Bounds(0, y0, 16, 16));
    board.StretchDraw(Bounds(x, y, 25, 16), System2, Bounds(16, y0, 16, 16));
    board.Draw(x + 25, y, System2, Bounds(32, y0, 16, 16));
    // The fill is a width in pixels, 25 being the full bar between the end caps. A full bar
    // switches from the cell at x 48 to the one at x 64.
    if (fill > 0)
        board.StretchDraw(Bounds(x, y, fill, 16), System2, Bounds(fill < 25 ? 48 : 64, y0, 16, 16));
}

// Lays out the bar like DrawGauge, but the kind is ignored since the sheet holds a single row of
// cells, the one DrawGauge uses for kind 2.
void TQyrSystemGraphic::DrawTranslucentTimeGauge(TNimbraBoard& board, int32_t x, int32_t y,
                                                 int32_t /*kind*/, int32_t fill) {
    board.Draw(x - 16, y, TimeGauge, Bounds(0, 0, 16, 16));
    board.StretchDraw(Bounds(x, y, 25, 16), TimeGauge, Bounds(16, 0, 16, 16));
    board.Draw(x + 25, y, TimeGauge, Bounds(32, 0, 16, 16));
    if (fill > 0)
        board.StretchDraw(Bounds(x, y, fill, 16), TimeGauge, Bounds(fill < 25 ? 48 : 64, 0, 16, 16));
}

void TQyrSystemGraphic::DrawAnimatedCell(TNimbraBoard& board, int32_t x, int32_t y,
                                         int32_t counter, int32_t row) {
    static constexpr int32_t Cells[4] = {0, 1, 2, 1};
    // Each step lasts 20 counts and the cycle 80. Counter 45 is step 2, cell 2; the second modulo
    // keeps negative counters in range, so -20 is step 3, cell 1.
    const int32_t f = ((counter / 20) % 4 + 4) % 4;
    board.Draw(x, y, System2, Bounds(16 * Cells[f], row, 16, 16));
}

void TQyrSystemGraphic::DrawBattleCursor(TNimbraBoard& board, int32_t x, int32_t y, int32_t counter) {
    DrawAnimatedCell(board, x, y, counter, 0);
}

void TQyrSystemGraphic::DrawActorMarker(TNimbraBoard& board, int32_t x, int32_t y, int32_t counter) {
    DrawAnimatedCell(board, x, y, counter, 16);
}

void TQyrSystemGraphic::DrawBattleNumber(TNimbraBoard& board, int32_t x, int32_t y, int32_t value) {
    const std::string digits = std::to_string(value);
    for (size_t k = 0; k < digits.size(); ++k) {
        const char ch = digits[k];
        // Digits run rightwards from x. A minus sign draws nothing but keeps its 8 pixels, so -5
        // puts the 5 at x + 8.
        if (ch >= '0' && ch <= '9')
            board.Draw(x + 8 * static_cast<int32_t>(k), y, System2, Bounds(8 * (ch - '0'), 80, 8, 16));
    }
}

void TQyrSystemGraphic::DrawFrame(TNimbraBoard& board) {
    board.Draw(0, 0, Frame, Frame.GetBoundsRect());
}

} // namespace kivo

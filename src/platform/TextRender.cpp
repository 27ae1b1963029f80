/*
 * Draws a line of text with FreeType into a packed buffer of coverage bytes. The first font in the
 * list that opens is used. The text is gone through twice: once to add up the advances that size
 * the buffer, once to draw each glyph at a moving pen.
 */
#include "platform/TextRender.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace kivo {

namespace {

const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

} // namespace

bool RenderTextLine(const std::string& text, int pixelHeight, TTextImage& image) {
    image = TTextImage{};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    for (const char* file : kFontFiles)
        if (FT_New_Face(library, file, 0, &face) == 0) break;
    bool done = false;
    if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) == 0) {
        // FreeType gives these metrics in 1/64 pixel: 832 >> 6 is 13 pixels. The descender is
        // normally negative, so subtracting it adds to the height.
        const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        const int height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        int width = 0;
        for (unsigned char c : text)
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += static_cast<int>(face->glyph->advance.x >> 6);
        image.Width = width;
        image.Height = height;
        image.Coverage.assign(static_cast<size_t>(width) * height, 0);
        int penX = 0;
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const int x = penX + g->bitmap_left + static_cast<int>(col);
                    const int y = ascent - g->bitmap_top + static_cast<int>(row);
                    // The box is sized by advances alone, and a glyph's ink may reach past its
                    // advance or left of the pen; what falls outside is cut off.
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    uint8_t& to = image.Coverage[static_cast<size_t>(y) * width + x];
                    // Neighbouring glyphs' bitmaps can overlap; keeping the larger coverage stops
                    // one's empty pixels from erasing another's ink.
                    to = std::max(to, g->bitmap.buffer[row * g->bitmap.pitch + col]);
                }
            penX += static_cast<int>(g->advance.x >> 6);
        }
        done = width > 0 && height > 0;
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return done;
}

} // namespace kivo

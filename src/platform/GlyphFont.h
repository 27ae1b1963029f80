// The player's text font: 12-pixel two-colour character images for code page
// 932, as the text output of the Japanese system fonts "MS Gothic" and
// "MS Mincho" at height 12 would draw them white on black into a 12x12 cell.
//
// The images come from the 12-dot bitmap fonts of Debian's xfonts-shinonome:
// the 6x12 ASCII and JIS X 0201 katakana fonts for single bytes, the Gothic
// and Mincho 12x12 JIS X 0208 fonts for double-byte characters (looked up by
// their JIS row and cell). Characters of the code page that JIS X 0208 lacks
// (the NEC and IBM extension rows) are converted to Unicode and rendered
// without anti-aliasing from the IPA fonts. Every mask is made once per face
// and code and kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Exceptions.h"

namespace kivo {

// A 12x12 character image; bit x of Rows[y] is the pixel (x, y).
struct TGlyphMask {
    static constexpr int Size = 12;
    std::array<uint16_t, Size> Rows{};

    bool Pixel(int x, int y) const {
        return x >= 0 && x < Size && y >= 0 && y < Size && ((Rows[y] >> x) & 1) != 0;
    }
    bool Empty() const;
    bool operator==(const TGlyphMask&) const = default;
};

// The two faces of the player's text.
enum class TFontFace : uint8_t { Gothic = 0, Mincho = 1 };

// The face a font name selects: "MS Mincho" the Mincho face, any other name
// the Gothic one (as a font mapper falls back to its default face).
TFontFace FontFaceByName(const std::string& name);

// A font file that is missing or unreadable.
class EFontError : public Exception {
public:
    using Exception::Exception;
};

// The font files and the Debian packages that install them.
struct TGlyphFontFiles {
    std::string Ascii;         // 6x12, ISO 8859-1 (Unicode charmap)
    std::string Kana;          // 6x12, JIS X 0201
    std::string Gothic;        // 12x12, JIS X 0208
    std::string Mincho;        // 12x12, JIS X 0208
    std::string UnicodeGothic; // outline font for the extension rows
    std::string UnicodeMincho;

    // The paths where Debian installs them.
    static TGlyphFontFiles Debian();
};

class TGlyphFont {
public:
    // Opens every font; a file that is missing or unreadable raises
    // EFontError naming the file and the package to install.
    explicit TGlyphFont(const TGlyphFontFiles& files = TGlyphFontFiles::Debian());
    ~TGlyphFont();
    TGlyphFont(const TGlyphFont&) = delete;
    TGlyphFont& operator=(const TGlyphFont&) = delete;

    // The image of one character: a single byte (code < 0x100), or a lead
    // byte and its trail byte (code = lead << 8 | trail). A byte or pair the
    // fonts have no image for gives an empty mask. The reference stays valid
    // while the font lives. Safe to call from any thread.
    const TGlyphMask& Glyph(TFontFace face, uint16_t code);

    // Number of masks made so far (for tests of the cache).
    size_t CachedCount();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The font of the whole program, opened on first use; raises EFontError
// (and tries again on the next call) while a font file is missing.
TGlyphFont& GetGlyphFont();

} // namespace kivo

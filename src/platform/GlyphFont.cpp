/*
 * Turns a face and a character code into a 12x12 one-bit mask, with FreeType drawing the glyphs
 * and iconv converting the codes JIS X 0208 does not cover. The constructor opens six font files
 * and the converter into one implementation object. After that Glyph is a cache lookup, and on a
 * miss Make picks the font, Render loads the glyph and MaskFromSlot copies its bits. One mutex
 * guards the cache, the FreeType faces and the converter, because Make runs only while Glyph holds
 * it.
 */
#include "platform/GlyphFont.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/ShiftJis.h"

namespace kivo {

namespace {

// The baseline of the 12-pixel cell: the bitmap fonts have ascent 10 and
// descent 2, and the outline fonts are placed on the same line.
constexpr int Baseline = 10;

struct TFontSlot {
    const char* Role;
    const char* Package;
};

// Fills a mask from the glyph FreeType just rendered into face->glyph.
TGlyphMask MaskFromSlot(FT_GlyphSlot slot) {
    TGlyphMask mask;
    const FT_Bitmap& bm = slot->bitmap;
    // The loop below reads one bit per pixel, so a bitmap in another pixel mode gives an empty
    // mask.
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return mask;
    for (unsigned y = 0; y < bm.rows; ++y) {
        // bitmap_top counts from the baseline up to the glyph's top row: with a top of 8, row 0
        // lands on cell row 2 and row 8 on cell row 10.
        int ty = Baseline - slot->bitmap_top + static_cast<int>(y);
        // Rows and columns outside the cell are cut off, which also keeps the index into Rows and
        // the shift in range.
        if (ty < 0 || ty >= TGlyphMask::Size) continue;
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (unsigned x = 0; x < bm.width; ++x) {
            int tx = slot->bitmap_left + static_cast<int>(x);
            if (tx < 0 || tx >= TGlyphMask::Size) continue;
            // FreeType keeps the leftmost pixel in a byte's high bit, the mask in bit 0. For x = 9
            // the test is byte 1 with 0x40, and with bitmap_left 1 it sets bit 10 of the row.
            if (row[x / 8] & (0x80 >> (x % 8))) mask.Rows[ty] |= static_cast<uint16_t>(1u << tx);
        }
    }
    return mask;
}

} // namespace

bool TGlyphMask::Empty() const {
    for (uint16_t r : Rows)
        if (r) return false;
    return true;
}

TFontFace FontFaceByName(const std::string& name) {
    // The match is exact, case included, so "ms mincho" gives Gothic.
    return name == "MS Mincho" ? TFontFace::Mincho : TFontFace::Gothic;
}

TGlyphFontFiles TGlyphFontFiles::Debian() {
    TGlyphFontFiles f;
    f.Ascii = "/usr/share/fonts/X11/misc/shnm6x12a.pcf.gz";
    f.Kana = "/usr/share/fonts/X11/misc/shnm6x12r.pcf.gz";
    f.Gothic = "/usr/share/fonts/X11/misc/shnmk12.pcf.gz";
    f.Mincho = "/usr/share/fonts/X11/misc/shnmk12min.pcf.gz";
    f.UnicodeGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    f.UnicodeMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
    return f;
}

struct TGlyphFont::TImpl {
    // These index Faces, and fCount sizes it, so a new font goes before fCount.
    enum { fAscii, fKana, fGothic, fMincho, fUnicodeGothic, fUnicodeMincho, fCount };

    FT_Library Library = nullptr;
    FT_Face Faces[fCount] = {};
    // The value iconv_open returns on failure doubles here as "not open".
    iconv_t ToUnicode = reinterpret_cast<iconv_t>(-1);
    std::mutex Lock;
    std::unordered_map<uint32_t, TGlyphMask> Cache;

    // Also runs when the TGlyphFont constructor throws half way, since FImpl is complete by then,
    // so each handle is tested before it is released. The faces go before the library that owns
    // them.
    ~TImpl() {
        for (FT_Face f : Faces)
            if (f) FT_Done_Face(f);
        if (Library) FT_Done_FreeType(Library);
        if (ToUnicode != reinterpret_cast<iconv_t>(-1)) iconv_close(ToUnicode);
    }

    void Open(int index, const std::string& path, const char* package, bool bitmap) {
        FT_Face face = nullptr;
        FT_Error err = FT_New_Face(Library, path.c_str(), 0, &face);
        if (err) {
            throw EFontError("Font file " + path + " is missing or unreadable (FreeType error " +
                             std::to_string(err) + "); install the Debian package " + package);
        }
        // Stored before the checks below, so that the destructor releases the face if they throw.
        Faces[index] = face;
        if (bitmap) {
            // The bitmap fonts carry one charmap in their own encoding (JIS
            // X 0201 or JIS X 0208 codes); FreeType selects only Unicode ones
            // by itself.
            if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
            // A bitmap font cannot be scaled, so one of its own sizes has to be selected before
            // glyphs load.
            if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
        } else {
            // A width of 0 means the same as the height, so this asks for 12 by 12 pixels.
            FT_Set_Pixel_Sizes(face, 0, TGlyphMask::Size);
        }
        if (!face->charmap)
            throw EFontError("Font file " + path + " has no usable character map; reinstall the Debian package " + package);
    }

    // Renders character code of face index; an empty mask when it has none.
    bool Render(int index, FT_ULong code, TGlyphMask& mask) {
        FT_Face face = Faces[index];
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Index 0 is the font's "missing glyph". Refusing it keeps its placeholder box from being
        // drawn and lets Make try the Unicode font.
        if (glyph == 0) return false;
        // The mono target yields the one-bit bitmap that MaskFromSlot requires.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return false;
        mask = MaskFromSlot(face->glyph);
        return true;
    }

    // The Unicode code point of a code page 932 pair, or 0.
    FT_ULong PairToUnicode(uint16_t code) {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        unsigned char out[4] = {};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        // A call with null buffers puts the converter back in its initial state, so a pair that
        // failed earlier cannot affect this one.
        iconv(ToUnicode, nullptr, nullptr, nullptr, nullptr);
        if (iconv(ToUnicode, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return 0;
        // One UTF-32 character fills exactly the four bytes; less output counts as no conversion.
        if (outLeft != 0) return 0;
        // Put together low byte first to match UTF-32LE on any host: 0x60, 0x24, 0, 0 gives
        // 0x2460.
        return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<FT_ULong>(out[3]) << 24);
    }

    // Each path that finds no image returns the mask still empty. Glyph caches that too, so a
    // missing character is searched for only once.
    TGlyphMask Make(TFontFace face, uint16_t code) {
        TGlyphMask mask;
        if (code < 0x100) {
            uint8_t b = static_cast<uint8_t>(code);
            if (b >= 0x21 && b <= 0x7E)
                Render(fAscii, b, mask);
            else if (IsHalfWidthKana(b))
                Render(fKana, b, mask);
            return mask;
        }
        uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
        if (!IsShiftJisLeadByte(lead) || !IsShiftJisTrailByte(trail)) return mask;
        bool mincho = face == TFontFace::Mincho;
        uint16_t jis = ShiftJisToJis(lead, trail);
        // A zero JIS code, or one the bitmap font lacks, falls through to the outline fonts.
        if (jis && Render(mincho ? fMincho : fGothic, jis, mask)) return mask;
        // Not in JIS X 0208: the NEC and IBM extensions through Unicode.
        if (FT_ULong u = PairToUnicode(code))
            Render(mincho ? fUnicodeMincho : fUnicodeGothic, u, mask);
        return mask;
    }
};

TGlyphFont::TGlyphFont(const TGlyphFontFiles& files) : FImpl(std::make_unique<TImpl>()) {
    if (FT_Init_FreeType(&FImpl->Library)) throw EFontError("The font library cannot be initialised");
    FImpl->Open(TImpl::fAscii, files.Ascii, "xfonts-shinonome", true);
    FImpl->Open(TImpl::fKana, files.Kana, "xfonts-shinonome", true);
    FImpl->Open(TImpl::fGothic, files.Gothic, "xfonts-shinonome", true);
    FImpl->Open(TImpl::fMincho, files.Mincho, "xfonts-shinonome", true);
    FImpl->Open(TImpl::fUnicodeGothic, files.UnicodeGothic, "fonts-ipafont-gothic", false);
    FImpl->Open(TImpl::fUnicodeMincho, files.UnicodeMincho, "fonts-ipafont-mincho", false);
    // Naming the byte order keeps iconv from writing a byte order mark, which would take up the
    // four output bytes of PairToUnicode.
    FImpl->ToUnicode = iconv_open("UTF-32LE", "CP932");
    if (FImpl->ToUnicode == reinterpret_cast<iconv_t>(-1))
        throw EFontError(std::string("The conversion from code page 932 is not available: ") + std::strerror(errno));
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TGlyphFont::~TGlyphFont() = default;

const TGlyphMask& TGlyphFont::Glyph(TFontFace face, uint16_t code) {
    // Single bytes look the same in both faces.
    if (code < 0x100) face = TFontFace::Gothic;
    // The face sits above the 16 code bits: Mincho with 0x889F gives key 0x1889F, Gothic 0x0889F.
    uint32_t key = (static_cast<uint32_t>(face) << 16) | code;
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    auto it = FImpl->Cache.find(key);
    if (it != FImpl->Cache.end()) return it->second;
    // Elements of an unordered_map keep their address when it grows.
    return FImpl->Cache.emplace(key, FImpl->Make(face, code)).first->second;
}

// Empty masks count as well, and a single byte asked for in both faces counts once.
size_t TGlyphFont::CachedCount() {
    std::lock_guard<std::mutex> guard(FImpl->Lock);
    return FImpl->Cache.size();
}

TGlyphFont& GetGlyphFont() {
    static std::mutex lock;
    static std::unique_ptr<TGlyphFont> font;
    std::lock_guard<std::mutex> guard(lock);
    // The pointer is assigned only after the constructor succeeds, so a throw leaves it null for
    // the next call.
    if (!font) font = std::make_unique<TGlyphFont>();
    return *font;
}

} // namespace kivo

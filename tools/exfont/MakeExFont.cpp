// Build tool: turns the text grid of the extra glyphs (resources/exfont.txt)
// into the 8-bit 156x48 bitmap "EXFONT": 13 x 4 cells of 12x12, glyphs A..M,
// N..Z, a..m, n..z row by row; palette index 0 black, 1 white.
//
//   kivo_make_exfont <exfont.txt> <EXFONT.bmp>
//
// Any fault in the grid stops the build with the file, the line and what is
// wrong.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int Cell = 12, Columns = 13, Rows = 4;
constexpr int Width = Cell * Columns, Height = Cell * Rows;
const std::string Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct TError {
    int Line;
    std::string Text;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The 156x48 index image, top row first.
std::vector<uint8_t> ReadGrid(std::istream& in) {
    std::vector<uint8_t> pixels(Width * Height, 0);
    std::string line;
    int lineNo = 0;
    size_t glyph = 0;
    int row = -1; // row of the current glyph being read, -1 between blocks
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (row < 0) {
            if (line.empty() || line[0] == '#') continue;
            if (glyph >= Letters.size()) throw TError{lineNo, "more than 52 glyphs"};
            if (line[0] != Letters[glyph] || (line.size() > 1 && line[1] != ' '))
                throw TError{lineNo, std::string("expected the block of glyph ") + Letters[glyph]};
            row = 0;
            continue;
        }
        if (line.size() != Cell) throw TError{lineNo, "a glyph row must be 12 pixels wide"};
        int cx = static_cast<int>(glyph % Columns) * Cell, cy = static_cast<int>(glyph / Columns) * Cell;
        for (int x = 0; x < Cell; ++x) {
            if (line[x] != '#' && line[x] != '.') throw TError{lineNo, "pixels are '#' or '.'"};
            pixels[(cy + row) * Width + cx + x] = line[x] == '#' ? 1 : 0;
        }
        if (++row == Cell) {
            row = -1;
            ++glyph;
        }
    }
    if (row >= 0) throw TError{lineNo, "the last glyph has fewer than 12 rows"};
    if (glyph != Letters.size())
        throw TError{lineNo, "only " + std::to_string(glyph) + " of the 52 glyphs are given"};
    return pixels;
}

// An uncompressed 8-bit bitmap file with a 256-colour palette.
std::vector<uint8_t> MakeBitmap(const std::vector<uint8_t>& pixels) {
    const uint32_t stride = (Width + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + stride * Height);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, Width);
    Put32(out, Height); // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0); // no compression
    Put32(out, stride * Height);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 256);
    Put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        uint8_t v = i == 1 ? 255 : 0;
        out.insert(out.end(), {v, v, v, 0});
    }
    for (int y = Height - 1; y >= 0; --y) {
        out.insert(out.end(), pixels.begin() + y * Width, pixels.begin() + (y + 1) * Width);
        out.insert(out.end(), stride - Width, 0);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <exfont.txt> <EXFONT.bmp>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::vector<uint8_t> bitmap;
    try {
        bitmap = MakeBitmap(ReadGrid(in));
    } catch (const TError& e) {
        std::cerr << argv[1] << ":" << e.Line << ": " << e.Text << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}

#include "platform/MessageBox.h"

#include <cstdio>

#include <iconv.h>

namespace kivo {

void TRecordingMessageBoxes::ShowError(const std::string& caption, const std::string& text,
                                       const std::string& fileName) {
    std::lock_guard<std::mutex> guard(FLock);
    FShown.push_back({caption, text, fileName});
}

void ReportError(const std::string& caption, const std::string& text, const std::string& fileName) {
    std::string report = caption.empty() ? std::string() : MessageTextForDisplay(caption) + ": ";
    report += MessageTextForDisplay(text) + "\n";
    if (!fileName.empty()) report += "  file: " + MessageTextForDisplay(fileName) + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

std::vector<TRecordingMessageBoxes::TShown> TRecordingMessageBoxes::Shown() {
    std::lock_guard<std::mutex> guard(FLock);
    return FShown;
}

namespace {

// The code point of the UTF-8 sequence at text[i] and its length in bytes;
// a stray byte is one character of its own.
char32_t CodePointAt(const std::string& text, size_t i, size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    if (length == 1) return b;
    char32_t c = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return b;
        }
        c = (c << 6) | (next & 0x3F);
    }
    return c;
}

// Full-width characters (the wide ranges of East Asian scripts and the
// full-width forms) take two columns.
size_t Columns(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

void WrapLine(const std::string& line, size_t columns, std::string& out) {
    size_t start = 0;
    while (start < line.size()) {
        // Walk the characters that fit, remembering where a break may go.
        size_t used = 0, i = start, lastSlash = 0, lastSpace = 0;
        bool fits = true;
        while (i < line.size()) {
            size_t length = 1;
            const size_t width = Columns(CodePointAt(line, i, length));
            if (used + width > columns && i > start) {
                fits = false;
                if (line[i] == ' ') lastSpace = i;
                break;
            }
            used += width;
            if (line[i] == '/') lastSlash = i + 1;
            if (line[i] == ' ' && i > start) lastSpace = i;
            i += length;
        }
        if (fits) {
            out.append(line, start, std::string::npos);
            return;
        }
        size_t end = i, next = i;
        if (lastSlash > start && (lastSlash - start) * 2 >= i - start) {
            end = next = lastSlash;
        } else if (lastSpace > start) {
            end = lastSpace;
            next = lastSpace + 1;
        } else if (lastSlash > start) {
            end = next = lastSlash;
        }
        out.append(line, start, end - start);
        out += '\n';
        start = next;
    }
}

} // namespace

std::string WrapMessageText(const std::string& text, size_t columns) {
    if (columns == 0) columns = 1;
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t lf = text.find('\n', from);
        WrapLine(text.substr(from, lf == std::string::npos ? std::string::npos : lf - from),
                 columns, out);
        if (lf == std::string::npos) break;
        out += '\n';
        from = lf + 1;
    }
    return out;
}

std::string MessageTextForDisplay(const std::string& text) {
    std::string converted = text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string out(text.size() * 3 + 4, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
            out.resize(out.size() - outLeft);
            converted = out;
        }
        iconv_close(cd);
    }
    for (char& c : converted)
        if (c == '\r') c = '\n';
    return converted;
}

} // namespace kivo

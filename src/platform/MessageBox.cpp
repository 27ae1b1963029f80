#include "platform/MessageBox.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/FileNames.h"

namespace kivo {

void TRecordingMessageBoxes::ShowError(const std::string& caption, const std::string& text,
                                       const std::string& fileName) {
    std::lock_guard<std::mutex> guard(FLock);
    FShown.push_back({caption, text, fileName});
}

void ReportError(const std::string& caption, const std::string& text, const std::string& fileName) {
    std::string report = caption.empty() ? std::string() : MessageTextForDisplay(caption) + ": ";
    report += MessageTextForDisplay(text, fileName) + "\n";
    // The file's name is the file system's own text: it goes out as it is.
    if (!fileName.empty()) report += "  file: " + fileName + "\n";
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

// Marks that combine with the character before them (accents written
// apart, the voicing marks of kana, variation selectors, the zero-width
// joiner): they take no column and stay with that character.
bool Combines(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) ||
           c == 0x3099 || c == 0x309A || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F);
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

// Punctuation that closes what comes before it (a quotation, a sentence, a
// clause, a parenthesis): where it follows a character other than a space,
// it stays with that character.
bool Closes(char c) {
    return c == '"' || c == '.' || c == ',' || c == ';' || c == ':' || c == ')';
}

// The end of the character at line[i] with the marks that combine with it;
// its columns go to width.
size_t CharacterEnd(const std::string& line, size_t i, size_t& width) {
    size_t length = 1;
    width = Columns(CodePointAt(line, i, length));
    for (size_t markLength = 1; i + length < line.size(); length += markLength)
        if (!Combines(CodePointAt(line, i + length, markLength))) break;
    return i + length;
}

void WrapLine(const std::string& line, size_t columns, std::string& out) {
    size_t start = 0;
    while (start < line.size()) {
        // Walk what fits, remembering where a break may go. A line breaks
        // only before a character, never before the closing punctuation
        // that follows it: the two are walked as one.
        size_t used = 0, i = start, lastSlash = 0, lastSpace = 0;
        // The line's first character: where it ends, with its closing
        // punctuation and without, and its columns with it.
        size_t firstEnd = 0, firstCharacterEnd = 0, firstWidth = 0;
        bool fits = true;
        while (i < line.size()) {
            size_t width = 0;
            const size_t characterEnd = CharacterEnd(line, i, width);
            size_t end = characterEnd;
            while (line[i] != ' ' && end < line.size() && Closes(line[end])) {
                size_t closing = 0;
                end = CharacterEnd(line, end, closing);
                width += closing;
            }
            if (i == start) {
                firstEnd = end;
                firstCharacterEnd = characterEnd;
                firstWidth = width;
            }
            if (used + width > columns && i > start) {
                fits = false;
                if (line[i] == ' ') lastSpace = i;
                break;
            }
            used += width;
            if (line[i] == '/') lastSlash = end;
            if (line[i] == ' ' && i > start) lastSpace = i;
            i = end;
        }
        if (firstWidth > columns && firstEnd > firstCharacterEnd) {
            // Narrower than a character and its closing punctuation: the
            // character ends its line and the punctuation fills lines of
            // its own.
            out.append(line, start, firstCharacterEnd - start);
            for (size_t from = firstCharacterEnd; from < firstEnd;) {
                size_t to = from, filled = 0, width = 0;
                while (to < firstEnd) {
                    const size_t next = CharacterEnd(line, to, width);
                    if (filled + width > columns && to > from) break;
                    filled += width;
                    to = next;
                }
                out += '\n';
                out.append(line, from, to - from);
                from = to;
            }
            if (firstEnd == line.size()) return;
            out += '\n';
            start = line[firstEnd] == ' ' ? firstEnd + 1 : firstEnd;
            continue;
        }
        if (fits) {
            out.append(line, start, std::string::npos);
            return;
        }
        size_t end = i, next = i;
        const bool slashHalfFull = lastSlash > start && (lastSlash - start) * 2 >= i - start;
        if (!slashHalfFull && lastSpace > start) {
            end = lastSpace;
            next = lastSpace + 1;
        } else if (lastSlash > start) {
            end = next = lastSlash;
            // A space right after the separator (and its closing
            // punctuation) goes with the break.
            if (line[next] == ' ') ++next;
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

namespace {

// Whether the bytes are UTF-8: shortest forms only, no surrogates, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t length = b < 0x80                 ? 1
                              : b >= 0xC2 && b <= 0xDF ? 2
                              : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t c = b & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
            (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// A byte below 0x40 (a control, a space, a digit, the punctuation of paths
// and sentences) is ASCII in UTF-8 and never half of a Shift-JIS character.
// The runs of other bytes between them are words: a word that is UTF-8
// already (a folder's name, a system message) stays, any other is the
// game's Shift-JIS and is converted; one that converts neither way stays.
void AppendWordsForDisplay(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x40) {
            out += text[i] == '\r' ? '\n' : text[i];
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x40)
            ++end;
        const std::string_view word = text.substr(i, end - i);
        const std::optional<std::string> converted =
            IsUtf8(word) ? std::nullopt : ShiftJisToUtf8(word);
        out += converted ? std::string_view(*converted) : word;
        i = end;
    }
}

} // namespace

std::string MessageTextForDisplay(const std::string& text, const std::string& fileName) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t at = fileName.empty() ? std::string::npos : text.find(fileName, from);
        AppendWordsForDisplay(std::string_view(text).substr(
                                  from, at == std::string::npos ? std::string::npos : at - from),
                              out);
        if (at == std::string::npos) break;
        out += fileName;
        from = at + fileName.size();
    }
    return out;
}

std::string MessageBoxText(const std::string& text, const std::string& fileName) {
    return WrapMessageText(MessageTextForDisplay(text, fileName));
}

TLocaleEnvironment LocaleEnvironment() {
    TLocaleEnvironment environment;
    const char* all = std::getenv("LC_ALL");
    environment.AllSet = all && *all;
    // "" takes every category from the environment, as the box's
    // setlocale(LC_ALL, "") does: it fails when any of them is missing.
    const locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return environment;
    environment.Codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return environment;
}

std::optional<TEnvironmentSetting> BoxLocaleSetting(const TLocaleEnvironment& environment) {
    if (environment.Codeset == "UTF-8") return std::nullopt;
    const bool all = environment.AllSet || !environment.Codeset;
    return TEnvironmentSetting{all ? "LC_ALL" : "LC_CTYPE", "C.UTF-8"};
}

void SetUtf8LocaleForBoxes() {
    const std::optional<TEnvironmentSetting> setting = BoxLocaleSetting(LocaleEnvironment());
    if (!setting) return;
    const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, setting->Value.c_str(), static_cast<locale_t>(nullptr));
    if (!utf8) return;
    freelocale(utf8);
    setenv(setting->Variable.c_str(), setting->Value.c_str(), 1);
}

} // namespace kivo

/*
 * Reads and edits settings directly on the file's lines, without building a model of sections and
 * keys. Each read loads the lines again and lets Find walk them; ReadBool rests on ReadInteger,
 * that on ReadString, and that on ReadValue, with defaults filling in for missing results.
 * WriteString uses the same Find to choose between replacing, inserting and appending a line, then
 * writes a temporary file and renames it over the old one. Only the file name is kept between
 * calls.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Folders.h"

namespace kivo {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    // Equal lengths are needed before the loop, which indexes both strings with one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded ('A' 65 + 32 = 'a' 97); other bytes, those of multi-byte
        // characters among them, must be equal as they stand.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    // A file that cannot be opened makes the first getline fail, so the result is an empty list
    // and no error.
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[Name]" lines give the section's name.
bool SectionLine(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string::npos) return false;
    // Text after the bracket is ignored and blanks inside are trimmed: "[ Game ] x" gives "Game".
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "Key=Value" lines; comment lines are none.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    // The size test stops a lone quote from pairing with itself. Trimming comes before this, so
    // blanks inside the quotes survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// The index of the line holding the key in the first matching section, and
// of the section's line; -1 when missing.
struct TLookup {
    int SectionLine = -1;
    int SectionEnd = -1;  // one past the section's last line
    int KeyLine = -1;
    std::string Value;
};

TLookup Find(const std::vector<std::string>& lines, const std::string& section, const std::string& ident) {
    TLookup r;
    std::string name, key, value;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        // Headers are tested first, so a line such as "[a]=1" starts a section and is not a key.
        if (SectionLine(lines[i], name)) {
            // The next header ends the search, so a second section of the same name is not
            // reached.
            if (r.SectionLine >= 0) break;
            if (SameText(name, section)) r.SectionLine = i;
            continue;
        }
        if (r.SectionLine < 0) continue;
        // Moves on with each line, blank and comment lines included, which is why the loop
        // continues after the key is found.
        r.SectionEnd = i + 1;
        if (r.KeyLine < 0 && KeyLine(lines[i], key, value) && SameText(key, ident)) {
            r.KeyLine = i;
            r.Value = value;
        }
    }
    // A section with nothing below its header: header at index 4 gives end 5, the place to insert
    // its first key.
    if (r.SectionLine >= 0 && r.SectionEnd < 0) r.SectionEnd = r.SectionLine + 1;
    return r;
}

} // namespace

// Value is written only on success, so a caller's variable is unchanged when this returns false.
bool TryStrToInt(const std::string& text, int32_t& value) {
    std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    // The sign comes before the hexadecimal prefix: "-$10" is -16.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or a prefix with no digit after it is not a number.
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // Checked after each digit, so v cannot overflow its 64 bits. The decimal limit is one
        // above the largest int32_t to let "-2147483648" through; the check after the loop refuses
        // that size without a minus.
        if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
    }
    // Hexadecimal is taken as a 32-bit pattern, so "$FFFFFFFF" is -1.
    if (base == 16) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    else if (!negative && v > 0x7FFFFFFF) return false;
    value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

std::optional<std::string> TIniFile::ReadValue(const std::string& section,
                                               const std::string& ident) const {
    TLookup r = Find(ReadLines(FFileName), section, ident);
    if (r.KeyLine < 0) return std::nullopt;
    return std::move(r.Value);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    // A key with nothing after '=' exists, so it gives an empty string and not the default.
    return ReadValue(section, ident).value_or(defaultValue);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t defaultValue) const {
    int32_t value = 0;
    // A missing key becomes "", which TryStrToInt refuses, so missing and malformed values both
    // end in the default.
    return TryStrToInt(ReadString(section, ident, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
    // Words such as "true" are not integers and give the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return Find(ReadLines(FFileName), section, "").SectionLine >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    return Find(ReadLines(FFileName), section, ident).KeyLine >= 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    std::vector<std::string> lines = ReadLines(FFileName);
    const TLookup r = Find(lines, section, ident);
    const std::string entry = ident + "=" + value;
    if (r.KeyLine >= 0) {
        lines[r.KeyLine] = entry;
    } else if (r.SectionLine >= 0) {
        // After the section's last non-blank line.
        int at = r.SectionEnd;
        while (at > r.SectionLine + 1 && Trim(lines[at - 1]).empty()) --at;
        // With the header at 2, a key at 3 and blanks at 4 and 5, at steps back from 6 to 4, so
        // the new key stays above the blank lines before the next section.
        lines.insert(lines.begin() + at, entry);
    } else {
        // Sets the new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }

    const size_t slash = FFileName.rfind('/');
    // A bare file name, or one directly under the root, has no folder to create.
    if (slash != std::string::npos && slash > 0) ForceDirectories(FFileName.substr(0, slash));
    // Being in the same folder keeps the rename within one file system, and the process id keeps
    // two processes from sharing a temporary file.
    const std::string temp = FFileName + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\n";
        out.flush();
        // The flush above brings write errors into the stream's state, so a failure is noticed
        // while the old file is still untouched.
        if (!out) {
            std::remove(temp.c_str());
            throw EFCreateError("Cannot create file \"" + FFileName + "\"");
        }
    }
    // The stream was closed by the end of its block, so the complete file is what takes the old
    // name.
    if (std::rename(temp.c_str(), FFileName.c_str()) != 0) {
        std::remove(temp.c_str());
        throw EFCreateError("Cannot create file \"" + FFileName + "\"");
    }
}

} // namespace kivo

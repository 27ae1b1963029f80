/*
 * Finds on disk the file that a game name means, going down from a base folder one component at a
 * time. The name is checked and split by bytes, then each component is matched against the current
 * folder, exactly first and by folded case after that, and the spelling found on disk is added to
 * the path. Folder listings for the second match come from a cache shared by all threads under one
 * mutex. The character set conversions go through iconv and give nothing on failure.
 */
#include "platform/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <iconv.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "platform/ShiftJis.h"

namespace kivo {

namespace {

// Converts the whole text or returns nothing; a partly converted text is never returned.
// fallbackFrom is a second name for the source encoding, tried when iconv does not know the first
// one.
std::optional<std::string> Convert(std::string_view text, const char* to, const char* from,
                                   const char* fallbackFrom = nullptr) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1) && fallbackFrom) cd = iconv_open(to, fallbackFrom);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // iconv is called once, so the buffer must hold the complete result. Four bytes for each input
    // byte are enough for UTF-8, where a half-width katakana grows from one byte to three; the 16
    // extra leave room for short texts.
    std::string out(text.size() * 4 + 16, '\0');
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// Splits at '\' and '/' outside Shift-JIS double-byte characters; empty and
// "." components are dropped.
std::vector<std::string> SplitGameName(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<uint8_t>(name[i]);
        // A lead byte takes the next byte with it, whatever its value. In the pair 0x83 0x5C the
        // second byte equals '\' but belongs to the character, so the name is not split there. A
        // lead byte at the very end stands alone.
        if (IsShiftJisLeadByte(b) && i + 1 < name.size()) {
            part += name[i];
            part += name[++i];
        } else if (b == '\\' || b == '/') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

// Lower-cases the single-byte ASCII letters of Shift-JIS text.
std::string FoldShiftJis(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<uint8_t>(out[i]);
        // The trail byte is skipped because it can lie in the range of 'A' to 'Z': lower-casing
        // the second byte of 0x83 0x41 would turn it into 0x83 0x61, a different character.
        if (IsShiftJisLeadByte(b)) ++i;
        else if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
    }
    return out;
}

// Lower-cases UTF-8 text: ASCII, full-width Latin, Greek and Cyrillic
// capitals. Bytes that are not UTF-8 stay.
std::string FoldUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out += s[i++]; continue; }
        // A sequence cut off by the end of the text or lacking a continuation byte is not decoded.
        // Just its first byte is copied, and decoding starts again at the next byte, so the loop
        // always advances.
        bool ok = i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) { out += s[i++]; continue; }
        // Small letters follow their capitals at a fixed distance in each block: U+FF21 becomes
        // U+FF41 and U+0410 becomes U+0430, both 32 on, while U+0401 becomes U+0451, 80 on. U+03A2
        // is left out because no letter is assigned to it.
        if (cp >= 'A' && cp <= 'Z') cp += 32;
        else if (cp >= 0xFF21 && cp <= 0xFF3A) cp += 32;
        else if (cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) cp += 32;
        else if (cp >= 0x0410 && cp <= 0x042F) cp += 32;
        else if (cp >= 0x0400 && cp <= 0x040F) cp += 80;
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        i += len;
    }
    return out;
}

// stat follows links, so a link counts as what it points to. A path that cannot be examined is of
// neither kind.
bool IsKind(const std::string& path, TFileKind kind) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return kind == TFileKind::fkFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Folder listings, kept while the folder's modification time stays.
struct TListing {
    timespec MTime{};
    std::vector<std::string> Names;  // sorted
};

std::mutex CacheLock;
std::map<std::string, TListing> Cache;
constexpr size_t MaxCachedFolders = 512;

// Returns a copy of the names, so the caller can go through them after the lock is released, even
// if another thread clears the cache. A folder that is missing or cannot be opened gives an empty
// list.
std::vector<std::string> Listing(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::lock_guard lock(CacheLock);
    auto it = Cache.find(folder);
    if (it != Cache.end() && it->second.MTime.tv_sec == st.st_mtim.tv_sec &&
        it->second.MTime.tv_nsec == st.st_mtim.tv_nsec)
        return it->second.Names;
    TListing listing;
    // The time stored was taken before the folder is read. If an entry is added during the
    // reading, the folder's time moves past the stored one and a later call reads it again.
    listing.MTime = st.st_mtim;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") listing.Names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order. Sorting makes the choice repeatable when several names differ
    // only in case: "A.txt" comes before "a.txt" and is tried first.
    std::sort(listing.Names.begin(), listing.Names.end());
    // At the limit the whole cache is dropped instead of choosing an entry to remove; folders
    // still in use are simply read again.
    if (Cache.size() >= MaxCachedFolders) Cache.clear();
    return (Cache[folder] = std::move(listing)).Names;
}

// The entry of folder that component names, of the kind asked for.
std::optional<std::string> FindComponent(const std::string& folder, const std::string& raw, TFileKind kind) {
    std::optional<std::string> utf8;
    if (!IsAscii(raw)) utf8 = ShiftJisToUtf8(raw);
    // The exact spellings are tried first: they need no listing, and they win over another entry
    // that differs only in case.
    if (IsKind(folder + raw, kind)) return raw;
    if (utf8 && IsKind(folder + *utf8, kind)) return *utf8;
    const std::string foldedRaw = FoldShiftJis(raw);
    const std::string foldedUtf8 = utf8 ? FoldUtf8(*utf8) : std::string();
    for (const std::string& name : Listing(folder)) {
        // An entry on disk may hold Shift-JIS or UTF-8 bytes, so it is folded both ways and
        // compared with the matching form of the name. For a plain ASCII name the first comparison
        // is enough.
        const bool match = FoldShiftJis(name) == foldedRaw || (utf8 && FoldUtf8(name) == foldedUtf8);
        // The kind is part of the match: when a file is wanted, a folder "Data" is passed over and
        // the search goes on to a file "data".
        if (match && IsKind(folder + name, kind)) return name;
    }
    return std::nullopt;
}

} // namespace

bool IsSafeGameName(std::string_view name) {
    // The leading separator has to be tested here, since SplitGameName drops empty components and
    // would turn "/etc" into the harmless-looking "etc".
    if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
    if (name.find('\0') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    const std::vector<std::string> parts = SplitGameName(name);
    // A name such as "." or ".\" leaves no components and is refused. Only a component that is
    // exactly ".." counts, so "a..b" passes.
    return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; });
}

std::string GameNameAsNativePath(std::string_view name) {
    std::string path;
    for (const std::string& part : SplitGameName(name)) {
        if (!path.empty()) path += '/';
        // Each component is converted by itself, so one that is not valid Shift-JIS keeps its
        // bytes without affecting the others.
        path += ShiftJisToUtf8(part).value_or(part);
    }
    return path;
}

std::optional<std::string> FindGameFile(const std::string& base, std::string_view name, TFileKind kind) {
    if (base.empty() || !IsSafeGameName(name)) return std::nullopt;
    std::string path = base;
    if (path.back() != '/') path += '/';
    const std::vector<std::string> parts = SplitGameName(name);
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Every component but the last must be a folder. For "Data\a.ogg" under "/g/", "Data" may
        // be found as "data", and "a.ogg" is then looked up in "/g/data/".
        const auto found = FindComponent(path, parts[i], last ? kind : TFileKind::fkFolder);
        if (!found) return std::nullopt;
        path += *found;
        if (!last) path += '/';
    }
    return path;
}

std::optional<std::string> ShiftJisToUtf8(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    return Convert(text, "UTF-8", "CP932", "SHIFT_JIS");
}

std::optional<std::string> Utf8ToShiftJis(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    // Convert has a second name for the source encoding only. Here the Shift-JIS side is the
    // target, so a trial opening decides which name to pass.
    iconv_t probe = iconv_open("CP932", "UTF-8");
    const bool haveCp932 = probe != reinterpret_cast<iconv_t>(-1);
    if (haveCp932) iconv_close(probe);
    return Convert(text, haveCp932 ? "CP932" : "SHIFT_JIS", "UTF-8");
}

void ClearFileNameCache() {
    std::lock_guard lock(CacheLock);
    Cache.clear();
}

} // namespace kivo

// Settings files in the INI form the games ship ("KIVO_RT.ini"):
// "[Section]" lines and "Key=Value" lines. Sections and keys match without
// regard to case (ASCII); the first matching section and key win; keys and
// values are trimmed of blanks and a value wrapped in a pair of matching
// quotes loses them; lines starting with ';' are comments. An integer is
// read as a decimal number (or "$" / "0x" hexadecimal), the default when it
// is not one; a Boolean is an integer, any non-zero value true.
// The file is read anew on every read, so changes on disk are seen; a file
// that does not exist reads as empty. Text is bytes, kept as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kivo {

class TIniFile {
public:
    // FileName is a native path.
    explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

    const std::string& FileName() const { return FFileName; }

    // The key's value; none when the section or the key is missing.
    std::optional<std::string> ReadValue(const std::string& Section,
                                         const std::string& Ident) const;
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;

    // Writes one value at once: replaces the key's line, or adds the key at
    // the end of its section, or adds the section at the end of the file.
    // Other lines are kept. The file is replaced atomically; its folder is
    // created when missing. Failure raises EFCreateError.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

private:
    std::string FFileName;
};

// Parses an integer the way the settings files do; false when Text is not one.
bool TryStrToInt(const std::string& Text, int32_t& Value);

} // namespace kivo

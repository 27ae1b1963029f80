// The per-user settings store that stands in for the system registry: one
// INI file, "kivo/registry.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config). A registry key such as
// "Software\Mirelune\Fablekin" is a section of that name; the values
// directly under the key are its keys, and a subsection S of the key is the
// section "Key\S". Every read reads the file anew.
#pragma once

#include <optional>
#include <string>

namespace kivo {

class TRegistryIniFile {
public:
    explicit TRegistryIniFile(std::string Key) : FKey(std::move(Key)) {}

    const std::string& Key() const { return FKey; }

    // Section "" is the key itself. ReadValue gives none when the store does
    // not hold the value.
    std::optional<std::string> ReadValue(const std::string& Section,
                                         const std::string& Ident) const;
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

    // The native path of the store's file.
    static std::string StoreFileName();

private:
    std::string SectionName(const std::string& Section) const;
    std::string FKey;
};

} // namespace kivo

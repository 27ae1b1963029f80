/*
 * Maps registry-style keys and values onto one INI file: each read or write builds a TIniFile for
 * the store and passes on the section name that SectionName forms, so this class holds nothing but
 * its key.
 */
#include "platform/Registry.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"

namespace kivo {

std::string TRegistryIniFile::StoreFileName() { return GetConfigFolder() + "kivo/registry.ini"; }

// An empty section adds no trailing backslash: key "A\B" stays "A\B", while section "C" gives
// "A\B\C".
std::string TRegistryIniFile::SectionName(const std::string& section) const {
    return section.empty() ? FKey : FKey + "\\" + section;
}

std::optional<std::string> TRegistryIniFile::ReadValue(const std::string& section,
                                                       const std::string& ident) const {
    return TIniFile(StoreFileName()).ReadValue(SectionName(section), ident);
}

std::string TRegistryIniFile::ReadString(const std::string& section, const std::string& ident,
                                         const std::string& defaultValue) const {
    return TIniFile(StoreFileName()).ReadString(SectionName(section), ident, defaultValue);
}

void TRegistryIniFile::WriteString(const std::string& section, const std::string& ident,
                                   const std::string& value) {
    TIniFile(StoreFileName()).WriteString(SectionName(section), ident, value);
}

} // namespace kivo

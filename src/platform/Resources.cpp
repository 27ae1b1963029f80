/*
 * Looks up embedded resources by name and type in a table, scanning it in order, so the first
 * match wins. The returned bytes are a view of the table's data, not a copy.
 */
#include "platform/Resources.h"

namespace kivo {

namespace {

// Folds only a to z, whatever the locale; other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

} // namespace

TResourceData FindResource(const TResourceTable& module, std::string_view name,
                           std::string_view type) {
    for (size_t i = 0; i < module.Count; ++i) {
        const TResourceEntry& e = module.Entries[i];
        if (SameText(e.Name, name) && SameText(e.Type, type))
            return TResourceData{true, std::span<const uint8_t>(e.Data, e.Size)};
    }
    return {};
}

std::span<const uint8_t> LoadResource(const TResourceTable& module, std::string_view name,
                                      std::string_view type) {
    const TResourceData found = FindResource(module, name, type);
    // Tests the flag and not the size, so an empty resource is returned and only a missing one
    // raises.
    if (!found.Found) throw EResNotFound(std::string(name));
    return found.Bytes;
}

} // namespace kivo

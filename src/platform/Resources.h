// Resources compiled into the program: files of the source tree's resources
// folder, each named by a type and a name (the start-up logo "LOGO1" of
// type "XYZ", the extra glyphs "EXFONT" of type "BITMAP"), found by name at
// run time. A table of resources stands where another platform would take
// the resources of an executable module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace kivo {

struct TResourceEntry {
    const char* Type;
    const char* Name;
    const uint8_t* Data;
    size_t Size;
};

struct TResourceTable {
    const TResourceEntry* Entries;
    size_t Count;
};

// The resources of the player itself (cmake/Resources.cmake builds them).
const TResourceTable& ProgramResources();

// The bytes of the resource of that name and type, matched without regard to
// ASCII case; an empty span when the table has none. A resource may itself
// be empty, so Found tells the two apart.
struct TResourceData {
    bool Found = false;
    std::span<const uint8_t> Bytes;
};
TResourceData FindResource(const TResourceTable& module, std::string_view name,
                           std::string_view type);

// A resource that is not there: "Resource <name> not found".
class EResNotFound : public Exception {
public:
    explicit EResNotFound(const std::string& name) : Exception("Resource " + name + " not found") {}
};

// The bytes of the resource, or EResNotFound.
std::span<const uint8_t> LoadResource(const TResourceTable& module, std::string_view name,
                                      std::string_view type);

} // namespace kivo

// Shared pieces of the fuzz targets: each target feeds the bytes libFuzzer
// makes to one reader of the files a game folder or a save slot holds. The
// reader may refuse the bytes with the player's own exceptions; anything else
// (a crash, a sanitizer report, another exception, a hang, memory out of
// proportion) is a failure that libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace kivo::fuzz {

// The bytes as a memory stream at position 0.
inline TMemoryStream StreamOf(const uint8_t* data, size_t size) {
    return TMemoryStream(std::vector<uint8_t>(data, data + size));
}

// A scratch folder of this process (ending with '/'), made once.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp && *tmp) ? tmp : "/tmp";
        std::string path = base + "/kivo-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) std::abort();
        return std::string(name.data()) + "/";
    }();
    return folder;
}

// Writes the bytes to a file of the scratch folder and returns its path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

// Runs a read; the player's own exceptions are refusals, not failures.
template <class F> void Refusable(F&& read) {
    try {
        read();
    } catch (const Exception&) {
    }
}

} // namespace kivo::fuzz

// Shared pieces of the fuzz targets: each target feeds the bytes libFuzzer
// makes to one reader of the files a game folder or a save slot holds. The
// reader may refuse the bytes with the player's own exceptions; anything else
// (a crash, a sanitizer report, another exception, a hang, memory out of
// proportion) is a failure that libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "data/Catalog.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

// The fuzz build checks the record classes' promises about their chunk codes
// (the top CMakeLists.txt defines KIVO_CHECK_CHUNK_CODES with KIVO_FUZZ): a
// target built without the check would pass what the check is there to stop.
#if !defined(KIVO_CHECK_CHUNK_CODES) || !KIVO_CHECK_CHUNK_CODES
#error "the fuzz targets are built with KIVO_CHECK_CHUNK_CODES=1"
#endif

namespace kivo::fuzz {

// The same for the records' library, which this header cannot see: a target
// whose library was built without the check stops at its start.
inline const bool ChunkCodesCheckedAtStart = [] {
    if (ChunkCodesChecked()) return true;
    std::fprintf(stderr, "kivo fuzz: the records' library was built without "
                         "KIVO_CHECK_CHUNK_CODES; the fuzz build needs its check\n");
    std::abort();
}();

// The bytes as a memory stream at position 0.
inline TMemoryStream StreamOf(const uint8_t* data, size_t size) {
    return TMemoryStream(std::vector<uint8_t>(data, data + size));
}

// The scratch folder of a process: made at the first use, removed with its
// content when the process ends normally (a return from main or exit(), as
// a fuzz run and each job of a forked one end). A child forked from the
// process leaves it to the process that made it.
class TProcessScratch {
public:
    TProcessScratch() : Owner(getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        std::string path = base + "/kivo-fuzz-" + std::to_string(Owner) + "-XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
        Path = path + "/";
    }
    ~TProcessScratch() {
        if (getpid() != Owner) return;
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TProcessScratch(const TProcessScratch&) = delete;
    TProcessScratch& operator=(const TProcessScratch&) = delete;

    // The folder's path, ending with '/'.
    const std::string& Folder() const { return Path; }

private:
    const pid_t Owner;
    std::string Path;
};

// The scratch folder of this process (ending with '/'). What a target keeps
// in statics made after the first call (its world) is destroyed before the
// folder goes.
inline const std::string& ScratchFolder() {
    static const TProcessScratch scratch;
    return scratch.Folder();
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

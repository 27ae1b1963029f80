// Shared modules of the player's own: the libraries that only some features
// need (the media decoders for MP3 music and movies, the MIDI synthesiser)
// are linked into small modules that are loaded when a feature first needs
// them, so that the program starts without loading their large dependency
// trees.
//
// A module is found by a path that the build fixes: first the folder of the
// running program (the file /proc/self/exe names, so a link to the player
// does not move it), then the folder the build wrote its modules to. No
// search path and nothing from the environment or the command line takes
// part. Each module hands out one table of the functions it offers; the
// table's version and size must match the program's, so a module of another
// build is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace kivo {

// The folders a module is looked for in, in order, each ending with '/'.
std::string ProgramModuleFolder(); // of the running program; empty when unknown
std::string BuildModuleFolder();   // where the build put its modules

class TPlayerModule {
public:
    // fileName: the module's file name; entry: its exported function, which
    // takes (version, size) and returns its table or null.
    TPlayerModule(const char* fileName, const char* entry, uint32_t version, size_t tableSize);
    TPlayerModule(const TPlayerModule&) = delete;
    TPlayerModule& operator=(const TPlayerModule&) = delete;

    // The module's path: the first of the folders that holds it; empty when
    // none does. Looks only at the files, loads nothing.
    std::string Find() const;

    // Loads the module on the first call (from any thread; later calls wait
    // for the first) and returns its table, or null when it is missing or
    // unusable: Error() then says why, with the path, and the first call
    // wrote that to standard error.
    const void* Table();
    // The table when it is loaded already, else null; never loads.
    const void* LoadedTable() const { return FTable.load(); }
    // Why Table() gave null (empty before the first call and after a load).
    std::string Error();

private:
    void Load();
    const char* FFileName;
    const char* FEntry;
    uint32_t FVersion;
    size_t FTableSize;
    std::once_flag FOnce;
    std::atomic<const void*> FTable{nullptr};
    std::mutex FLock; // of FError
    std::string FError;
};

} // namespace kivo

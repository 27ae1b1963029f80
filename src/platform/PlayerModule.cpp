/*
 * Finds a shared module in one of two fixed folders, loads it once and keeps the function table
 * its entry function returns. Table runs Load under a once flag; Load asks Find for the path, and
 * stores either the table or an error text. A failure is kept as well, so later calls return null
 * without another try.
 */
#include "platform/PlayerModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/Folders.h"

#ifndef KIVO_MODULE_DIR
#error "the build names the folder of its modules (KIVO_MODULE_DIR)"
#endif

namespace kivo {

namespace {

// Keeps the slash: "/a/b/player" gives "/a/b/", and a path without one gives an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

using TEntry = const void* (*)(uint32_t version, size_t size);

} // namespace

std::string ProgramModuleFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0 || buf[0] != '/') return {};
    // readlink writes no terminating zero, so the length has to come from n.
    return FolderOf(std::string(buf.data(), static_cast<size_t>(n)));
}

std::string BuildModuleFolder() {
    std::string folder = KIVO_MODULE_DIR;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

TPlayerModule::TPlayerModule(const char* fileName, const char* entry, uint32_t version,
                             size_t tableSize)
    : FFileName(fileName), FEntry(entry), FVersion(version), FTableSize(tableSize) {}

std::string TPlayerModule::Find() const {
    for (const std::string& folder : {ProgramModuleFolder(), BuildModuleFolder()}) {
        if (folder.empty()) continue;
        // The folder ends in '/', and a name with a slash makes dlopen open that very file instead
        // of searching.
        const std::string path = folder + FFileName;
        if (FileExists(path)) return path;
    }
    return {};
}

const void* TPlayerModule::Table() {
    std::call_once(FOnce, [this] { Load(); });
    return FTable.load();
}

std::string TPlayerModule::Error() {
    std::lock_guard<std::mutex> guard(FLock);
    return FError;
}

void TPlayerModule::Load() {
    const std::string path = Find();
    const void* table = nullptr;
    std::string error;
    if (path.empty()) {
        // Fetched again only for the message, which names the folder once when both are the same.
        const std::string program = ProgramModuleFolder(), build = BuildModuleFolder();
        error = std::string(FFileName) + ": the player's module is missing (looked in " +
                (program.empty() || program == build ? build : program + " and " + build) + ")";
    } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // A loaded module stays: its libraries may keep threads and hooks.
        const auto entry = reinterpret_cast<TEntry>(dlsym(handle, FEntry));
        // A missing entry function and a refused version or size both end as null, and so share
        // one error.
        table = entry ? entry(FVersion, FTableSize) : nullptr;
        if (!table) error = path + ": a module of another build of the player";
    } else {
        // dlerror may return null, and its text is only good until a later dl call, so it is
        // copied at once.
        const char* why = dlerror();
        error = path + ": " + (why ? why : "cannot be loaded");
    }
    if (!table) {
        const std::string report = error + "\n";
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fflush(stderr);
    }
    std::lock_guard<std::mutex> guard(FLock);
    FError = error;
    FTable.store(table);
}

} // namespace kivo

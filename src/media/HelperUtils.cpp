/*
 * Builds folder paths from what the platform layer reports, giving each a trailing delimiter so
 * that a file name can be appended directly.
 */
#include "media/HelperUtils.h"

#include "platform/Exceptions.h"
#include "platform/Folders.h"

namespace kivo {

std::string GetExeDir() {
    const std::string path = GetExecutablePath();
    const size_t slash = path.rfind(PathDelim);
    // The delimiter itself is kept: "/opt/game/run" gives "/opt/game/". A path without one gives
    // the root folder.
    return slash == std::string::npos ? std::string(1, PathDelim) : path.substr(0, slash + 1);
}

std::string AddTrailingBackslash(const std::string& Path) {
    // An empty path counts as having no delimiter and becomes the delimiter alone.
    if (!Path.empty() && Path.back() == PathDelim) return Path;
    return Path + PathDelim;
}

std::string GetTempDir() { return AddTrailingBackslash(GetTempFolder()); }

std::string GetSpecialFolderDir(int CSIDL) {
    switch (CSIDL) {
    case CSIDL_PERSONAL:
        return AddTrailingBackslash(GetDocumentsOrHomeFolder());
    case CSIDL_DESKTOP:
        return AddTrailingBackslash(GetDesktopOrHomeFolder());
    default:
        throw Exception("Special folder " + std::to_string(CSIDL) + " is not known.");
    }
}

std::string GetMyDocumentsDir() {
    try {
        // The desktop is tried only after the documents lookup has raised.
        return GetSpecialFolderDir(CSIDL_PERSONAL);
    } catch (const Exception& documents) {
        try {
            return GetSpecialFolderDir(CSIDL_DESKTOP);
        } catch (const Exception&) {
            // The documents folder is the one to tell of: it is where saves go.
            throw documents;
        }
    }
}

} // namespace kivo

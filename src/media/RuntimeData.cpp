/*
 * Finds resource files in the game folder and then in the shared package, whose path comes from
 * the registry store or from a CMN folder beside the executable. The lookup and the text that
 * describes a failed lookup apply the same name check, folder test and folder order, and must be
 * changed together. The package path is not cached: a lookup that gets as far as the package reads
 * the store again, and may write to it when the value is empty.
 */
#include "media/RuntimeData.h"

#include <cstring>

#include "media/HelperUtils.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Stream.h"

namespace kivo {

std::string GameFolder;

namespace {

// Whether resources are looked up under base: an absolute folder.
bool IsSearched(const std::string& base) {
    return !base.empty() && base[0] == PathDelim;
}

// Folder\Name.E under base for the first extension E that names a file.
bool FindIn(const std::string& base, const std::string& name, std::string_view folder,
            std::span<const std::string_view> exts, std::string& path) {
    if (!IsSearched(base)) return false;
    for (std::string_view ext : exts) {
        // With folder "Picture", name "hero" and ImageExts this tries Picture\hero.bmp, then .png,
        // then .xyz, so the order of the list decides which of several files wins.
        const std::string game = std::string(folder) + "\\" + name + "." + std::string(ext);
        if (auto found = FindGameFile(base, game, TFileKind::fkFile)) {
            path = *found;
            return true;
        }
    }
    return false;
}

} // namespace

std::string GetRuntimePackagePath() {
    TRegistryIniFile registry(PackageRegistryKey);
    std::string path = registry.ReadString("", PackagePathValue, "");
    // Only an empty value leads to the CMN folder; a stored path is returned without a check that
    // it exists.
    if (path.empty()) {
        if (auto cmn = FindGameFile(GetExeDir(), "CMN", TFileKind::fkFolder)) {
            path = *cmn;
            // The folder serves this run even when the store cannot be written.
            try {
                SetRuntimePackagePath(path);
            } catch (const Exception&) {
            }
        }
    }
    // An empty path is left empty, since callers take that to mean there is no package.
    if (!path.empty()) path = AddTrailingBackslash(path);
    return path;
}

void SetRuntimePackagePath(const std::string& Path) {
    TRegistryIniFile(PackageRegistryKey).WriteString("", PackagePathValue, Path);
}

std::string DescribePackageLookup() {
    // ReadValue tells a missing value from an empty one, which ReadString with its default cannot.
    // Reading the store directly also avoids the write that GetRuntimePackagePath may make.
    const std::optional<std::string> value =
        TRegistryIniFile(PackageRegistryKey).ReadValue("", PackagePathValue);
    std::string said = "looked for the package folder in " + std::string(PackagePathValue) +
                       " of [" + PackageRegistryKey + "] in " + TRegistryIniFile::StoreFileName();
    said += !value           ? std::string(" (not set)")
            : value->empty() ? std::string(" (empty)")
                             : " (\"" + *value + "\")";
    const std::string exeDir = GetExeDir();
    said += "\nlooked for a folder named CMN in " + exeDir;
    said += FindGameFile(exeDir, "CMN", TFileKind::fkFolder) ? " (there)" : " (none)";
    return said;
}

bool IsFullPackage() {
    if (GameFolder.empty()) return false;
    const auto ini = FindGameFile(GameFolder, "KIVO_RT.ini", TFileKind::fkFile);
    return ini && TIniFile(*ini).ReadBool("KIVO_RT", "FullPackageFlag", false);
}

bool FindResourceFile(const std::string& Name, std::string_view Folder,
                      std::span<const std::string_view> Exts, std::string& Path) {
    // Name and Path must be different strings, as this would empty the name as well.
    Path.clear();
    if (Name.empty()) return false;
    if (IsSafeGameName(Name)) {
        // The game folder is tried with every extension first: hero.xyz there beats hero.bmp in
        // the package.
        if (FindIn(GameFolder, Name, Folder, Exts, Path)) return true;
        if (FindIn(GetRuntimePackagePath(), Name, Folder, Exts, Path)) return true;
    }
    Path = Name;
    return false;
}

std::string ResourceFilesLookedFor(const std::string& Name, std::string_view Folder,
                                   std::span<const std::string_view> Exts) {
    if (!IsSafeGameName(Name)) return {};
    // For ImageExts the text ends in ".{bmp,png,xyz}".
    std::string file = GameNameAsNativePath(std::string(Folder) + "\\" + Name) + ".{";
    for (size_t i = 0; i < Exts.size(); ++i) {
        if (i > 0) file += ',';
        file.append(Exts[i]);
    }
    file += '}';
    std::string files;
    for (const std::string& base : {GameFolder, GetRuntimePackagePath()}) {
        if (!IsSearched(base)) continue;
        if (!files.empty()) files += " or ";
        files += base;
        files += file;
    }
    return files;
}

EFOpenError NoSuchImageError(const std::string& Name, std::string_view Folder) {
    EFOpenError error("Cannot open file \"" + std::string(Folder) + "\\" + Name +
                      "\". No such image in the game folder or the package");
    // FileName here may describe several candidate files, so it is for display and not for
    // opening.
    error.FileName = ResourceFilesLookedFor(Name, Folder, ImageExts);
    return error;
}

bool IsRiffFile(const std::string& Path) {
    try {
        TFileStream stream(Path, TFileMode::fmOpenRead);
        char id[4];
        // A file shorter than four bytes raises here and so counts as not RIFF.
        stream.ReadBuffer(id, 4);
        return std::memcmp(id, "RIFF", 4) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace kivo

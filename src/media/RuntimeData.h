// The shared resource package and the lookup of resource files. A resource
// name from the database or a script (no folder, no extension, Shift-JIS)
// is looked up in the game folder first and the shared package second, each
// with every extension of its list in order (see platform/FileNames.h for how
// names match files on disk).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace kivo {

inline constexpr std::array<std::string_view, 3> ImageExts{"bmp", "png", "xyz"};
inline constexpr std::array<std::string_view, 3> MusicExts{"mid", "wav", "mp3"};
inline constexpr std::array<std::string_view, 1> SoundExts{"wav"};
inline constexpr std::array<std::string_view, 2> MovieExts{"avi", "mpg"};

// The registry key of the shared package and its value.
inline constexpr const char* PackageRegistryKey = "Software\\Mirelune\\Fablekin";
inline constexpr const char* PackagePathValue = "RuntimePackagePath";

// The game folder, a native folder path ending with '/'; the program block
// sets it to GetExeDir. Empty: no game folder is searched.
extern std::string GameFolder;

// The shared package folder with its trailing delimiter, or empty. The value
// "RuntimePackagePath" is read anew on every call; when it is empty and a
// folder "CMN" lies beside the executable, that folder is taken and written
// to the store (without a trailing delimiter).
std::string GetRuntimePackagePath();
void SetRuntimePackagePath(const std::string& Path);
// Where GetRuntimePackagePath looks, for a person to check: the store's
// file with the value it holds there, and the "CMN" folder beside the
// executable that it looked for. One line each, without a final line feed.
std::string DescribePackageLookup();
// The Boolean "FullPackageFlag" of section "KIVO_RT" of GameFolder's
// "KIVO_RT.ini" (false when missing).
bool IsFullPackage();

// Looks Name up as Folder\Name.Ext in the game folder with each of Exts,
// then in the package folder with each of Exts. Found: Path is the file's
// native path and the result is true. Not found: Path is Name unchanged,
// which is no path; the caller must not open it but fails naming it, or
// skips it, by its own rule. An empty Name gives an empty Path. A name that
// is absolute or has a ".." component is never found; a package folder that
// is empty or not absolute is not searched.
bool FindResourceFile(const std::string& Name, std::string_view Folder,
                      std::span<const std::string_view> Exts, std::string& Path);
// What FindResourceFile looks for, for a person to check where it found
// nothing: Folder/Name.{Ext,...} (native, as GameNameAsNativePath gives it)
// in the game folder and then in the package folder, each that it searches,
// joined by " or "; empty when it searches nowhere (an empty or unsafe Name,
// no folder to search).
std::string ResourceFilesLookedFor(const std::string& Name, std::string_view Folder,
                                   std::span<const std::string_view> Exts);
// The failure of an image that FindResourceFile finds nowhere: "Cannot open
// file "Folder\Name". No such image in the game folder or the package",
// concerning the files it looked for (ResourceFilesLookedFor).
EFOpenError NoSuchImageError(const std::string& Name, std::string_view Folder);

// True when the file (a native path) begins with "RIFF"; false when it does
// not or cannot be read.
bool IsRiffFile(const std::string& Path);

} // namespace kivo

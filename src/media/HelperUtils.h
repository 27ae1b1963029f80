// The folders the program needs, a clamp and a letter test. Paths are
// native (see platform/Folders.h): folders end with '/', the platform's
// delimiter, which AddTrailingBackslash appends.
#pragma once

#include <string>

namespace kivo {

// Shell special folders that GetSpecialFolderDir knows.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;

// The folder of the path the program was started by, with its trailing '/'.
std::string GetExeDir();
// Path with the delimiter appended unless it already ends with one.
std::string AddTrailingBackslash(const std::string& Path);
// The temporary folder with its trailing delimiter.
std::string GetTempDir();
// The special folder's path with a trailing delimiter; raises Exception when
// it cannot be found or the CSIDL is not one of the above.
std::string GetSpecialFolderDir(int CSIDL);
// The user's documents folder; when that cannot be found, the desktop.
std::string GetMyDocumentsDir();

constexpr int Clamp(int Value, int Min, int Max) {
    return Value < Min ? Min : (Value > Max ? Max : Value);
}
// True for "A".."Z" and "a".."z" only.
constexpr bool IsAlpha(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

} // namespace kivo

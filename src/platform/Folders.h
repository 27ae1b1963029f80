// The folders of the operating system and simple file tests.
//
// Path convention of the whole player: paths are native, as the operating
// system takes them: bytes in the system's encoding (UTF-8), '/' as the only
// separator, a folder path ends with '/'. Names that games give (Shift-JIS,
// '\' separators, any case) never become paths by string pasting; they go
// through FindGameFile (platform/FileNames.h), the one place that converts
// them.
#pragma once

#include <string>

namespace kivo {

inline constexpr char PathDelim = '/';

// Records the path the program was started by. main passes argv[0] before it
// changes the working folder. A relative path is made absolute against the
// working folder; links are not resolved, so a link to the player placed in
// a game folder makes that folder the program's. Without a call, or when
// argv0 names no folder (a lookup through PATH), the program's path is
// /proc/self/exe.
void SetExecutablePath(const char* argv0);
// The absolute native path of the executable.
std::string GetExecutablePath();

// $TMPDIR when it is an absolute path, else "/tmp"; with a trailing '/'.
std::string GetTempFolder();
// $HOME, else the password database's home; with a trailing '/'.
std::string GetHomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config; with a trailing '/'.
std::string GetConfigFolder();
// $XDG_DATA_HOME when absolute, else ~/.local/share; with a trailing '/',
// whether or not it is there.
std::string GetDataFolder();
// The user's documents folder as the XDG user directories name it, with a
// trailing '/', whether or not it is there: the environment variable
// XDG_DOCUMENTS_DIR, else the entry of the user-dirs file (user-dirs.dirs in
// the configuration folder), else ~/Documents.
std::string GetNamedDocumentsFolder();
// The same for the desktop folder: XDG_DESKTOP_DIR, else the user-dirs
// entry, else ~/Desktop.
std::string GetNamedDesktopFolder();
// The user's documents / desktop folder as named like that (XDG_DESKTOP_DIR,
// else ~/Desktop for the desktop) when it is there and can be written to;
// else the home folder, which is what most users without a desktop session
// get. Raise Exception, naming the folders tried and why they failed, when
// the home folder is not there either.
std::string GetDocumentsOrHomeFolder();
std::string GetDesktopOrHomeFolder();

bool FileExists(const std::string& path);       // a regular file (links followed)
bool DirectoryExists(const std::string& path);  // a folder (links followed)
// 0 when the path names a folder (links followed), else the error why not
// (an errno value).
int NotAFolderBecause(const std::string& path);
// 0 when ForceDirectories could make the folder: it is a folder the user
// may create files in, or the nearest folder above it that exists is one
// (and nothing in between is a file); else the error why not.
int FolderCannotBeMadeBecause(const std::string& path);
// True when path names folder or a folder below it, compared by their
// components as written (empty and "." components do not count; links
// are not followed, so this serves for folders that may not exist).
bool IsWithinFolder(const std::string& path, const std::string& folder);
// True when both paths name one folder: the same folder on disk when both
// exist (links followed), else the same path but for trailing '/'.
bool SameFolder(const std::string& a, const std::string& b);
// True when the user may create and change files in the folder.
bool IsFolderWritable(const std::string& path);
// Creates the folder and its missing parents; false on failure.
bool ForceDirectories(const std::string& path);

} // namespace kivo

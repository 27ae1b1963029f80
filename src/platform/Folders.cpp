/*
 * Works out the user's and the program's folders from the environment, with the password database,
 * the user-dirs file or /proc behind it, and answers questions about folders on disk. Folder
 * getters pass their result through WithDelim, so callers can append a name directly. The tests
 * that give a reason return an errno value with 0 for success, and the yes-or-no tests are built
 * on them. Apart from the recorded program path, which a mutex guards, nothing is kept between
 * calls.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Exceptions.h"

namespace kivo {

namespace {

std::mutex ExeLock;
std::string ExePath;  // empty until SetExecutablePath found a folder in argv[0]

// Adds the delimiter only where it is missing; an empty path becomes "/".
std::string WithDelim(std::string path) {
    if (path.empty() || path.back() != PathDelim) path += PathDelim;
    return path;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string CurrentFolder() {
    std::vector<char> buf(PATH_MAX);
    // ERANGE means the buffer is too small for the path, so it is doubled and the call repeated.
    // On another error, such as a working folder that was deleted, the root stands in.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Drops empty and "." components; ".." stays (links are not resolved).
std::string Tidy(const std::string& absolute) {
    std::string out;
    size_t i = 0;
    while (i < absolute.size()) {
        size_t j = absolute.find('/', i);
        if (j == std::string::npos) j = absolute.size();
        const std::string part = absolute.substr(i, j - i);
        // The separator goes in front of each kept component, so the result has none at its end:
        // "/a//./b/" becomes "/a/b". IsWithinFolder and FolderCannotBeMadeBecause build on that
        // form.
        if (!part.empty() && part != ".") out += "/" + part;
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

std::string ProcSelfExe() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    // readlink does not end the text with a zero byte, so the length comes from its result.
    return std::string(buf.data(), static_cast<size_t>(n));
}

// The value of NAME in the XDG user-dirs file, with $HOME expanded.
std::string UserDir(const char* name) {
    std::string v = Env(name);
    if (IsAbsolute(v)) return v;
    std::ifstream in(GetConfigFolder() + "user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(name) + "=";
    // Entries have the form NAME="value". One whose value is not an absolute path after expansion
    // is passed over and the search continues; a missing file gives no lines and so an empty
    // result.
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // GetHomeFolder already ends with '/', so the '/' after $HOME is skipped too: with the
        // home "/home/u/", "$HOME/Docs" gives "/home/u/Docs".
        if (v.compare(0, 5, "$HOME") == 0) v = GetHomeFolder() + v.substr(v.size() > 5 && v[5] == '/' ? 6 : 5);
        if (IsAbsolute(v)) return v;
    }
    return "";
}

// The folder the user-dirs entry variable names: in the environment or the
// user-dirs file, else ~/fallback; whether or not it is there.
std::string NamedUserFolder(const char* variable, const char* fallback) {
    const std::string path = UserDir(variable);
    return WithDelim(path.empty() ? GetHomeFolder() + fallback : path);
}

// 0 when the user may create and change files in the folder, else the error
// why not.
int FolderUnusableBecause(const std::string& path) {
    if (const int why = NotAFolderBecause(path)) return why;
    // Both rights are needed on a folder: writing to add entries and searching to reach them.
    return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The named user folder (NamedUserFolder) when it can be used, else the home
// folder. Raises Exception, naming the folders tried and why each failed and
// concerning the named folder, when the home folder is not there either.
std::string UserFolderOrHome(const char* variable, const char* fallback, const char* what) {
    const std::string path = NamedUserFolder(variable, fallback);
    const int tried = FolderUnusableBecause(path);
    if (tried == 0) return path;
    const std::string home = GetHomeFolder();
    // The home folder only has to exist here; unlike the named folder, it is not tested for
    // writing.
    const int why = NotAFolderBecause(home);
    if (why == 0) return home;
    Exception error(std::string("The ") + what + " folder cannot be found: \"" + path +
                    "\" cannot be used (" + std::strerror(tried) + "), nor can the home folder \"" +
                    home + "\" (" + std::strerror(why) + ").");
    error.FileName = path;
    throw error;
}

} // namespace

int NotAFolderBecause(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void SetExecutablePath(const char* argv0) {
    std::string path = argv0 ? argv0 : "";
    std::lock_guard lock(ExeLock);
    // Without a '/' the shell found the program through PATH, and argv[0] does not say where. The
    // empty ExePath sends GetExecutablePath to /proc/self/exe.
    if (path.find('/') == std::string::npos) {
        ExePath.clear();
        return;
    }
    // For example, "./player" started in "/games/x" becomes "/games/x/./player", which Tidy
    // shortens to "/games/x/player".
    if (!IsAbsolute(path)) path = CurrentFolder() + "/" + path;
    ExePath = Tidy(path);
}

std::string GetExecutablePath() {
    {
        std::lock_guard lock(ExeLock);
        if (!ExePath.empty()) return ExePath;
    }
    // Reached when no path was recorded. The kernel gives the real file here, with links resolved,
    // and the result is empty if the link cannot be read.
    return ProcSelfExe();
}

std::string GetTempFolder() {
    const std::string tmp = Env("TMPDIR");
    return WithDelim(IsAbsolute(tmp) ? tmp : "/tmp");
}

std::string GetHomeFolder() {
    std::string home = Env("HOME");
    // An unset, empty or relative HOME is ignored in favour of the password database; if that has
    // no absolute path either, the root is returned.
    if (!IsAbsolute(home)) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return WithDelim(IsAbsolute(home) ? home : "/");
}

std::string GetConfigFolder() {
    const std::string config = Env("XDG_CONFIG_HOME");
    return WithDelim(IsAbsolute(config) ? config : GetHomeFolder() + ".config");
}

std::string GetDataFolder() {
    const std::string data = Env("XDG_DATA_HOME");
    return WithDelim(IsAbsolute(data) ? data : GetHomeFolder() + ".local/share");
}

std::string GetNamedDocumentsFolder() {
    return NamedUserFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::string GetNamedDesktopFolder() {
    return NamedUserFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::string GetDocumentsOrHomeFolder() {
    return UserFolderOrHome("XDG_DOCUMENTS_DIR", "Documents", "documents");
}

std::string GetDesktopOrHomeFolder() {
    return UserFolderOrHome("XDG_DESKTOP_DIR", "Desktop", "desktop");
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    return NotAFolderBecause(path) == 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
        S_ISDIR(sb.st_mode))
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return WithDelim(a) == WithDelim(b);
}

int FolderCannotBeMadeBecause(const std::string& path) {
    // Tidy leaves no trailing or doubled '/', so cutting at the last '/' below removes exactly one
    // component. For "/a/b/c" where only "/a" exists, the loop tries "/a/b/c", then "/a/b", and
    // judges "/a".
    std::string p = Tidy(IsAbsolute(path) ? path : CurrentFolder() + "/" + path);
    while (true) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0) return FolderUnusableBecause(p);
        // Only a missing name is made; a file or a folder that cannot be
        // searched on the way stops it.
        if (errno != ENOENT) return errno;
        if (p == "/") return ENOENT;
        const size_t slash = p.rfind('/');
        // The parent of "/a" is the root; cutting at position 0 would leave an empty path.
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

bool IsWithinFolder(const std::string& path, const std::string& folder) {
    const std::string inner = Tidy(path), outer = Tidy(folder);
    // The root already is its own '/', so the prefix test below, which would look for "//", cannot
    // serve for it.
    if (outer == "/") return IsAbsolute(inner);
    // The '/' is part of the comparison so that "/data2" is not taken to be inside "/data".
    return inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

bool IsFolderWritable(const std::string& path) {
    return FolderUnusableBecause(path) == 0;
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    // Trailing '/' are removed first; otherwise the last '/' of "/a/b/" would give "/a/b" itself
    // as the parent instead of "/a".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    // Parents are made first, by recursion that ends at a folder that exists. A name without '/'
    // has no parent to make and is created in the working folder.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    // EEXIST is still a success when a folder is there now, as when another process made it after
    // the test above.
    return mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(p));
}

} // namespace kivo

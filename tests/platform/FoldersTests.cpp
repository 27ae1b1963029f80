/*
 * Checks where the program finds its own executable and the user's temporary, config, data,
 * documents and desktop folders, along with the helpers that test, make and compare folders. The
 * answers depend on state of the whole process, namely environment variables and the current
 * folder, so the tests set or clear what they rely on before asking. Folder paths come back with
 * one slash at the end. The documents folder goes through a chain: the environment, the user-dirs
 * file, a default name and last the home folder.
 */
#include "platform/Folders.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include "support/EnvironmentScope.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

TEST(Folders, ExecutablePathFromArgv0) {
    test::TScratchFolder folder;
    const std::string game = folder.MakeFolder("Game");
    // The link points at another program, so a path that had been resolved would no longer lie in
    // the Game folder.
    ASSERT_EQ(symlink("/usr/bin/true", (game + "/player").c_str()), 0);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    // Asked from the system because the scratch path itself may contain links.
    const std::string cwd = [] { char b[4096]; return std::string(getcwd(b, sizeof b)); }();

    SetExecutablePath("./Game/player");  // a link: not resolved
    EXPECT_EQ(GetExecutablePath(), cwd + "/Game/player");
    SetExecutablePath("Game//./player");
    EXPECT_EQ(GetExecutablePath(), cwd + "/Game/player");
    SetExecutablePath("/abs/olute/kivo");
    EXPECT_EQ(GetExecutablePath(), "/abs/olute/kivo");
    // Chdir later does not change it.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(GetExecutablePath(), "/abs/olute/kivo");

    // No folder in argv[0]: the running executable.
    SetExecutablePath("kivo");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminating zero, so the length n must bound the string.
    EXPECT_EQ(GetExecutablePath(), std::string(self, static_cast<size_t>(n)));
}

TEST(Folders, TempFolderFromTmpdir) {
    setenv("TMPDIR", "/var/scratch", 1);
    EXPECT_EQ(GetTempFolder(), "/var/scratch/");
    setenv("TMPDIR", "/var/scratch/", 1);
    EXPECT_EQ(GetTempFolder(), "/var/scratch/");
    // A relative value counts as unset and falls back to /tmp/.
    setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(GetTempFolder(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempFolder(), "/tmp/");
}

TEST(Folders, DocumentsFromTheUserDirs) {
    test::TScratchFolder folder;
    const std::string home = folder.MakeFolder("home");
    setenv("HOME", home.c_str(), 1);
    // Values inherited from the user's session could win over the folders made here.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    // The folder does not exist yet: the config path is only named, not tested.
    EXPECT_EQ(GetConfigFolder(), home + "/.config/");

    // Nothing exists yet: the home folder serves.
    EXPECT_EQ(GetDocumentsOrHomeFolder(), home + "/");
    EXPECT_EQ(GetDesktopOrHomeFolder(), home + "/");
    folder.MakeFolder("home/Documents");
    EXPECT_EQ(GetDocumentsOrHomeFolder(), home + "/Documents/");

    // The user-dirs file names other folders; one that is not there gives
    // way to the home folder, not to ~/Desktop.
    folder.MakeFolder("home/Papiere");
    folder.MakeFolder("home/Desktop");
    // Both values start with $HOME, which has to be replaced by the home folder set above.
    folder.Write("home/.config/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(GetDocumentsOrHomeFolder(), home + "/Papiere/");
    EXPECT_EQ(GetDesktopOrHomeFolder(), home + "/");
    folder.MakeFolder("home/Schreibtisch");
    EXPECT_EQ(GetDesktopOrHomeFolder(), home + "/Schreibtisch/");

    // The environment comes first.
    const std::string elsewhere = folder.MakeFolder("elsewhere");
    setenv("XDG_DOCUMENTS_DIR", elsewhere.c_str(), 1);
    EXPECT_EQ(GetDocumentsOrHomeFolder(), elsewhere + "/");
    EXPECT_EQ(GetNamedDocumentsFolder(), elsewhere + "/");
    // A documents folder that cannot be used is passed over too, also one
    // that not even the superuser could make; the name stays as it is.
    const std::string file = folder.Write("a-file", "x");
    const std::string readOnly = folder.MakeFolder("read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // The superuser may write into any folder: the rights deny only others.
    const bool denied = access(readOnly.c_str(), W_OK) != 0;
    // Four ways to be unusable: absent, a file, below a file, and without write permission.
    // GetNamedDocumentsFolder still reports the folder as set; only GetDocumentsOrHomeFolder falls
    // back.
    for (const std::string& unusable :
         {folder.Path() + "missing", file, file + "/under-a-file", readOnly}) {
        if (unusable == readOnly && !denied) continue;
        setenv("XDG_DOCUMENTS_DIR", unusable.c_str(), 1);
        EXPECT_EQ(GetDocumentsOrHomeFolder(), home + "/") << unusable;
        EXPECT_EQ(GetNamedDocumentsFolder(), unusable + "/") << unusable;
    }
    chmod(readOnly.c_str(), 0755);

    setenv("XDG_CONFIG_HOME", "/etc/xdg-test", 1);
    EXPECT_EQ(GetConfigFolder(), "/etc/xdg-test/");
}

// With the home folder gone too, the failure names the folders tried and
// why neither serves.
TEST(Folders, NoHomeFolderNamesTheFoldersTried) {
    test::TScratchFolder folder;
    const std::string home = folder.Path() + "gone";
    const std::string file = folder.Write("a-file", "x");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DESKTOP_DIR");
    // An empty Documents leaves the variable unset, and an empty Message means that a folder must
    // be found. That is the second case, where the home is a file but the documents folder exists,
    // so the home is not needed.
    struct TCase {
        std::string Home, Documents, Message;
    };
    const TCase cases[] = {
        {home, "", "The documents folder cannot be found: \"" + home +
                       "/Documents/\" cannot be used (No such file or directory), nor can the "
                       "home folder \"" + home + "/\" (No such file or directory)."},
        {file, folder.Path(), ""},
        {file, folder.Path() + "missing", "The documents folder cannot be found: \"" + folder.Path() +
                                              "missing/\" cannot be used (No such file or "
                                              "directory), nor can the home folder \"" + file +
                                              "/\" (Not a directory)."},
        // The reason is the system's own for each folder.
        {home, file, "The documents folder cannot be found: \"" + file +
                         "/\" cannot be used (Not a directory), nor can the home folder \"" + home +
                         "/\" (No such file or directory)."},
        {home, file + "/Documents", "The documents folder cannot be found: \"" + file +
                                        "/Documents/\" cannot be used (Not a directory), nor can "
                                        "the home folder \"" + home +
                                        "/\" (No such file or directory)."},
    };
    for (const TCase& c : cases) {
        setenv("HOME", c.Home.c_str(), 1);
        if (c.Documents.empty())
            unsetenv("XDG_DOCUMENTS_DIR");
        else
            setenv("XDG_DOCUMENTS_DIR", c.Documents.c_str(), 1);
        try {
            // A return passes only when no message is expected, and a throw only when its text
            // matches, so one loop covers both outcomes.
            const std::string found = GetDocumentsOrHomeFolder();
            EXPECT_EQ(c.Message, "") << "found " << found;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(Folders, FileTests) {
    test::TScratchFolder folder;
    const std::string file = folder.Write("a/b.txt", "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder.Path() + "a"));
    EXPECT_TRUE(DirectoryExists(folder.Path() + "a"));
    EXPECT_FALSE(DirectoryExists(file));
    // Makes the three missing levels in one call and accepts the slash at the end.
    EXPECT_TRUE(ForceDirectories(folder.Path() + "x/y/z/"));
    EXPECT_TRUE(DirectoryExists(folder.Path() + "x/y/z"));
    // A file in the path cannot become a folder, which is told by the result and not by an
    // exception.
    EXPECT_FALSE(ForceDirectories(file + "/under-a-file"));
}

// Without HOME (or with one that is not absolute) the home folder is the
// password database's entry for the user, and the folders named after it
// follow.
TEST(Folders, WithoutHomeThePasswordDatabasesHomeServes) {
    // getpwuid returns storage that a later call may overwrite, so the path is copied into entry
    // before the functions under test run.
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    std::string entry = pw->pw_dir;
    if (entry.back() != '/') entry += '/';
    test::TEnvironmentScope environment;
    environment.UnsetUserFolders();
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile. nullptr stands for a variable that is unset, as opposed to one set to nothing.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        if (home)
            environment.Set("HOME", home);
        else
            environment.Unset("HOME");
        const std::string what = home ? std::string("HOME=") + home : "HOME unset";
        EXPECT_EQ(GetHomeFolder(), entry) << what;
        EXPECT_EQ(GetDataFolder(), entry + ".local/share/") << what;
        EXPECT_EQ(GetConfigFolder(), entry + ".config/") << what;
    }
}

TEST(Folders, DataFolderFromXdgDataHome) {
    test::TEnvironmentScope environment;
    environment.Set("HOME", "/home/someone");
    // Unset, empty and relative values all lead to the default under HOME. An absolute value is
    // taken as given and gets a closing slash only if it lacks one.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/home/someone/.local/share/"},
        {"", "/home/someone/.local/share/"},
        {"relative/data", "/home/someone/.local/share/"},
        {"/srv/data", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
    };
    for (const auto& [value, expected] : cases) {
        if (value)
            environment.Set("XDG_DATA_HOME", value);
        else
            environment.Unset("XDG_DATA_HOME");
        EXPECT_EQ(GetDataFolder(), expected) << (value ? value : "unset");
    }
}

// Whether ForceDirectories could make a folder, told without making it.
TEST(Folders, AFolderThatCanBeMadeIsToldWithoutMakingIt) {
    test::TScratchFolder folder;
    const std::string file = folder.Write("a-file", "x");
    folder.MakeFolder("there");
    // The number is an errno value, with 0 for a folder that exists or could be made. Missing
    // levels below a real folder are fine, however many; a file in the path, or at its end, gives
    // ENOTDIR.
    const std::pair<std::string, int> cases[] = {
        {folder.Path() + "there", 0},
        {folder.Path() + "there/", 0},
        {folder.Path() + "missing/and/deeper/", 0},
        {folder.Path() + "there//missing/./deeper", 0},
        {file, ENOTDIR},
        {file + "/under-a-file/", ENOTDIR},
    };
    for (const auto& [path, why] : cases) {
        EXPECT_EQ(FolderCannotBeMadeBecause(path), why) << path;
    }
    // The questions above must have made nothing. Only then does the next call show that the 0 was
    // a true answer.
    EXPECT_FALSE(DirectoryExists(folder.Path() + "missing"));
    EXPECT_TRUE(ForceDirectories(folder.Path() + "missing/and/deeper/"));
}

TEST(Folders, WithinAFolderByItsComponents) {
    // Whole components are compared, not characters: /home/ab/Quest starts with the text /home/a
    // but lies elsewhere. A folder counts as within itself, its parent does not, and doubled
    // slashes and lone dots are ignored.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/home/a/Quest/", "/home/a/", true},
        {"/home/a", "/home/a/", true},
        {"/home//a/./Quest", "/home/a", true},
        {"/home/ab/Quest", "/home/a", false},
        {"/home/", "/home/a", false},
        {"/srv/x", "/", true},
    };
    for (const auto& [path, folder, within] : cases)
        EXPECT_EQ(IsWithinFolder(path, folder), within) << path << " in " << folder;
}

} // namespace
} // namespace kivo

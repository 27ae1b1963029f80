#include "platform/Folders.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/ScratchFolder.h"

namespace kivo {
namespace {

TEST(Folders, ExecutablePathFromArgv0) {
    test::TScratchFolder folder;
    const std::string game = folder.MakeFolder("Game");
    ASSERT_EQ(symlink("/usr/bin/true", (game + "/player").c_str()), 0);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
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
    EXPECT_EQ(GetExecutablePath(), std::string(self, static_cast<size_t>(n)));
}

TEST(Folders, TempFolderFromTmpdir) {
    setenv("TMPDIR", "/var/scratch", 1);
    EXPECT_EQ(GetTempFolder(), "/var/scratch/");
    setenv("TMPDIR", "/var/scratch/", 1);
    EXPECT_EQ(GetTempFolder(), "/var/scratch/");
    setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(GetTempFolder(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempFolder(), "/tmp/");
}

TEST(Folders, DocumentsFromTheUserDirs) {
    test::TScratchFolder folder;
    const std::string home = folder.MakeFolder("home");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    EXPECT_EQ(GetConfigFolder(), home + "/.config/");

    // Nothing exists yet.
    EXPECT_THROW(GetDocumentsFolder(), Exception);
    folder.MakeFolder("home/Documents");
    EXPECT_EQ(GetDocumentsFolder(), home + "/Documents/");

    // The user-dirs file names another folder.
    folder.MakeFolder("home/Papiere");
    folder.Write("home/.config/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(GetDocumentsFolder(), home + "/Papiere/");
    EXPECT_THROW(GetDesktopFolder(), Exception);
    folder.MakeFolder("home/Schreibtisch");
    EXPECT_EQ(GetDesktopFolder(), home + "/Schreibtisch/");

    // The environment comes first.
    const std::string elsewhere = folder.MakeFolder("elsewhere");
    setenv("XDG_DOCUMENTS_DIR", elsewhere.c_str(), 1);
    EXPECT_EQ(GetDocumentsFolder(), elsewhere + "/");

    setenv("XDG_CONFIG_HOME", "/etc/xdg-test", 1);
    EXPECT_EQ(GetConfigFolder(), "/etc/xdg-test/");
}

TEST(Folders, FileTests) {
    test::TScratchFolder folder;
    const std::string file = folder.Write("a/b.txt", "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder.Path() + "a"));
    EXPECT_TRUE(DirectoryExists(folder.Path() + "a"));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(ForceDirectories(folder.Path() + "x/y/z/"));
    EXPECT_TRUE(DirectoryExists(folder.Path() + "x/y/z"));
    EXPECT_FALSE(ForceDirectories(file + "/under-a-file"));
}

} // namespace
} // namespace kivo

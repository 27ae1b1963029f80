/*
 * Checks how a resource name becomes a path on disk, how the package folder is found and
 * remembered, and how small arithmetic and folder helpers behave at their limits. The lookup tests
 * share a scratch tree that holds the game folder, the package folder and the settings store. A
 * test writes files or a stored package path, asks for a name, and compares both the returned flag
 * and the path. The helper tests use no fixture and set the executable path or environment
 * variables they need themselves.
 */
#include "media/RuntimeData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "media/HelperUtils.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// A game folder with the player in it, a package folder, and a settings
// store of the test's own.
class ResourceLookup : public ::testing::Test {
protected:
    // The executable path has to be set before GetExeDir is asked, since that call derives the
    // game folder from it. XDG_CONFIG_HOME moves the settings store into the scratch tree.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (Folder.Path() + "config").c_str(), 1);
        Game = Folder.MakeFolder("Game") + "/";
        Package = Folder.MakeFolder("Package") + "/";
        SetExecutablePath((Game + "player").c_str());
        GameFolder = GetExeDir();
    }
    // GameFolder and the executable path live outside the fixture, so they are cleared here;
    // otherwise the next test would start with this test's folders.
    void TearDown() override {
        GameFolder.clear();
        SetExecutablePath(nullptr);
    }
    std::string StoredPath() {
        return TRegistryIniFile(PackageRegistryKey).ReadString("", PackagePathValue, "<none>");
    }
    test::TScratchFolder Folder;
    // Both end in a slash, so expected paths are made by plain appending.
    std::string Game, Package;
};

TEST_F(ResourceLookup, GameFolderWithEveryExtensionBeforeThePackage) {
    // The path is stored without a trailing slash, yet the results below have one: it is added on
    // reading.
    SetRuntimePackagePath(Folder.Path() + "Package");
    Folder.Write("Game/Picture/Hero.png", "x");
    Folder.Write("Package/Picture/Hero.bmp", "x");
    Folder.Write("Package/Picture/Villain.bmp", "x");
    Folder.Write("Package/Picture/Villain.xyz", "x");
    std::string path;
    EXPECT_TRUE(FindResourceFile("Hero", "Picture", ImageExts, path));
    EXPECT_EQ(path, Game + "Picture/Hero.png");
    // Case does not matter in the search, and the result has the spelling on disk. Within one
    // folder the order of the extensions decides, here bmp before xyz.
    EXPECT_TRUE(FindResourceFile("villain", "Picture", ImageExts, path));
    EXPECT_EQ(path, Package + "Picture/Villain.bmp");
}

TEST_F(ResourceLookup, MusicOnlyInThePackage) {
    SetRuntimePackagePath(Package);
    Folder.Write("Package/Music/Field1.MP3", "x");
    std::string path;
    EXPECT_TRUE(FindResourceFile("field1", "Music", MusicExts, path));
    EXPECT_EQ(path, Package + "Music/Field1.MP3");
    // The same name under another folder is a separate search. On failure the path receives the
    // name asked for.
    EXPECT_FALSE(FindResourceFile("field1", "Sound", SoundExts, path));
    EXPECT_EQ(path, "field1");
}

// The name arrives as Shift-JIS bytes while the file system holds UTF-8, so the lookup must
// convert it; the path comes back in UTF-8.
TEST_F(ResourceLookup, ShiftJisResourceName) {
    Folder.Write("Game/CharSet/主人公.png", "x");
    const std::string name = *Utf8ToShiftJis("主人公");
    std::string path;
    EXPECT_TRUE(FindResourceFile(name, "CharSet", ImageExts, path));
    EXPECT_EQ(path, Game + "CharSet/主人公.png");
}

TEST_F(ResourceLookup, NamesFoundNowhereComeBackUnchanged) {
    Folder.Write("Game/Picture/x.png", "x");
    // The files that the names below could reach do exist: from Game/Picture, "..\..\secret" leads
    // to this one. A refusal therefore cannot come from the file merely being absent.
    Folder.Write("secret.png", "x");
    Folder.Write("Picture/cwd.png", "x");
    ASSERT_EQ(chdir(Folder.Path().c_str()), 0);  // a file beside the working folder is never taken
    std::string path = "stale";
    EXPECT_FALSE(FindResourceFile("", "Picture", ImageExts, path));
    EXPECT_EQ(path, "");
    for (const std::string name : {"Missing", "..\\..\\secret", "\\secret", "/etc/passwd", "C:\\secret", "cwd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindResourceFile(name, "Picture", ImageExts, path));
        EXPECT_EQ(path, name);
    }
    // No package and no game folder: nothing relative to the working folder.
    GameFolder.clear();
    EXPECT_FALSE(FindResourceFile("cwd", "Picture", ImageExts, path));
    SetRuntimePackagePath("relative/package");
    EXPECT_FALSE(FindResourceFile("cwd", "Picture", ImageExts, path));
    // The working folder belongs to the whole process; moving to the root keeps later tests from
    // running inside this scratch folder.
    ASSERT_EQ(chdir("/"), 0);
}

// An image found nowhere fails with its own words, concerning the files
// looked for: in the game folder and in the package, where each is searched,
// with the name as the file system holds it.
TEST_F(ResourceLookup, AnImageFoundNowhereNamesTheFilesLookedFor) {
    struct TCase {
        const char* What;
        std::string Name, Folder, PackagePath;
        bool InAGameFolder;
        // The expected FileName in UTF-8, or empty when no folder was searched.
        std::string Named;
    };
    const std::string hero = *Utf8ToShiftJis("主人公");
    const std::string front = *Utf8ToShiftJis("表"); // its second byte is a backslash
    // The name must be converted before its backslashes become slashes: splitting the raw bytes
    // would cut 表 in two. In "Jos\xE9" the last byte begins a two-byte character that never ends,
    // so conversion fails and the bytes are kept.
    const TCase cases[] = {
        {"no package", "Title", "Title", "", true, Game + "Title/Title.{bmp,png,xyz}"},
        {"a package", "Title", "Title", Package, true,
         Game + "Title/Title.{bmp,png,xyz} or " + Package + "Title/Title.{bmp,png,xyz}"},
        {"a package that is no absolute path", "Title", "Title", "relative/package", true,
         Game + "Title/Title.{bmp,png,xyz}"},
        {"a Shift-JIS name, in UTF-8", hero, "CharSet", "", true,
         Game + "CharSet/主人公.{bmp,png,xyz}"},
        {"a sub-folder of a Shift-JIS name", front + "\\Old", "Picture", "", true,
         Game + "Picture/表/Old.{bmp,png,xyz}"},
        {"a name that is not Shift-JIS, as its bytes", "Jos\xE9", "Picture", "", true,
         Game + "Picture/Jos\xE9.{bmp,png,xyz}"},
        {"a name that is never looked up", "..\\secret", "Picture", Package, true, ""},
        {"no folder to look in", "Title", "Title", "", false, ""},
    };
    for (const TCase& c : cases) {
        // Both places are set afresh for each case, so none inherits the folders of the one
        // before.
        SetRuntimePackagePath(c.PackagePath);
        GameFolder = c.InAGameFolder ? Game : "";
        const EFOpenError error = NoSuchImageError(c.Name, c.Folder);
        // The message repeats the name in its original bytes and with a backslash in every case;
        // FileName alone depends on where the search went.
        EXPECT_EQ(error.Message, "Cannot open file \"" + c.Folder + "\\" + c.Name +
                                     "\". No such image in the game folder or the package")
            << c.What;
        EXPECT_EQ(error.FileName, c.Named) << c.What;
    }
}

// GetRuntimePackagePath can also write: when nothing is stored and a CMN folder exists, it stores
// that folder's path without the slash it returns.
TEST_F(ResourceLookup, CmnFolderBesideTheExecutableIsTakenAndWritten) {
    EXPECT_EQ(GetRuntimePackagePath(), "");
    EXPECT_EQ(StoredPath(), "<none>");  // nothing written without a CMN folder
    Folder.MakeFolder("Game/CMN");
    EXPECT_EQ(GetRuntimePackagePath(), Game + "CMN/");
    EXPECT_EQ(StoredPath(), Game + "CMN");  // no trailing delimiter
    // A stored value wins over the folder, and is read anew.
    SetRuntimePackagePath(Package);
    EXPECT_EQ(GetRuntimePackagePath(), Package);
    SetRuntimePackagePath(Folder.Path() + "Other");
    // A stored path is not checked for existence: "Other" was never made.
    EXPECT_EQ(GetRuntimePackagePath(), Folder.Path() + "Other/");
}

// A plain file named config keeps the store's folder from being created, so the write fails, but
// the found path is still returned. The lower-case folder name matches too.
TEST_F(ResourceLookup, CmnFolderServesEvenWhenTheStoreCannotBeWritten) {
    Folder.MakeFolder("Game/cmn");
    Folder.Write("config", "a file where the store's folder should be");
    EXPECT_EQ(GetRuntimePackagePath(), Game + "cmn/");
}

// Where the package was looked for, as standard error tells it when none
// is found: the store's file with its value, and the CMN folder.
TEST_F(ResourceLookup, ThePackageLookupSaysWhereItLooked) {
    const std::string store = Folder.Path() + "config/kivo/registry.ini";
    const std::string cmn = "\nlooked for a folder named CMN in " + Game;
    EXPECT_EQ(DescribePackageLookup(),
              "looked for the package folder in RuntimePackagePath of [Software\\Mirelune\\Fablekin] in " +
                  store + " (not set)" + cmn + " (none)");
    // An empty stored value is reported differently from a missing one.
    SetRuntimePackagePath("");
    EXPECT_EQ(DescribePackageLookup(),
              "looked for the package folder in RuntimePackagePath of [Software\\Mirelune\\Fablekin] in " +
                  store + " (empty)" + cmn + " (none)");
    // Both places are reported even though the stored value wins over the folder.
    Folder.MakeFolder("Game/CMN");
    SetRuntimePackagePath(Package);
    EXPECT_EQ(DescribePackageLookup(),
              "looked for the package folder in RuntimePackagePath of [Software\\Mirelune\\Fablekin] in " +
                  store + " (\"" + Package + "\")" + cmn + " (there)");
}

// A missing file means no. Any number but 0 counts as yes, as -1 shows, and the section and key
// match in any case. The file is read at each call, so a rewrite takes effect at once.
TEST_F(ResourceLookup, FullPackageFlag) {
    EXPECT_FALSE(IsFullPackage());
    Folder.Write("Game/kivo_rt.INI", "[KIVO_RT]\nFullPackageFlag=1\n");
    EXPECT_TRUE(IsFullPackage());
    Folder.Write("Game/kivo_rt.INI", "[KIVO_RT]\nFullPackageFlag=0\n");
    EXPECT_FALSE(IsFullPackage());
    Folder.Write("Game/kivo_rt.INI", "[Kivo_Rt]\nfullpackageflag=-1\n");
    EXPECT_TRUE(IsFullPackage());
}

// The content decides, not the extension: c.wav is one byte short of the tag. A missing file and a
// folder give false instead of an error.
TEST_F(ResourceLookup, RiffFiles) {
    EXPECT_TRUE(IsRiffFile(Folder.Write("a.wav", "RIFF\x10\0\0\0WAVE")));
    EXPECT_FALSE(IsRiffFile(Folder.Write("b.mid", "MThd\0\0\0\6")));
    EXPECT_FALSE(IsRiffFile(Folder.Write("c.wav", "RIF")));
    EXPECT_FALSE(IsRiffFile(Folder.Path() + "missing.wav"));
    EXPECT_FALSE(IsRiffFile(Folder.Path()));
}

TEST(HelperUtils, ClampAndIsAlpha) {
    EXPECT_EQ(Clamp(5, 10, 20), 10);
    EXPECT_EQ(Clamp(25, 10, 20), 20);
    EXPECT_EQ(Clamp(15, 10, 20), 15);
    // Covers every byte value; where char is signed, those above 127 arrive negative and must
    // still not count as letters.
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(IsAlpha(static_cast<char>(c)), letter) << c;
    }
}

// Every pair of numbers divides: C++'s quotient and remainder where they
// are defined, 0 for a divisor of 0, the largest number for the one
// quotient that does not fit.
TEST(HelperUtils, SafeDivisionOfAnyNumbers) {
    // Quotients round towards zero and remainders take the sign of the dividend: -7 / 2 gives -3
    // and -1. Min / -1 would be 2147483648, one above Max.
    constexpr int32_t Min = INT32_MIN, Max = INT32_MAX;
    struct TCase {
        int32_t A, B, Quotient, Remainder;
    } cases[] = {
        {7, 2, 3, 1},      {-7, 2, -3, -1},   {7, -2, -3, 1},     {-7, -2, 3, -1},
        {5, -1, -5, 0},    {Min, -1, Max, 0}, {Min, 1, Min, 0},   {Min, Min, 1, 0},
        {Min, Max, -1, -1}, {Max, Min, 0, Max}, {9, 0, 0, 0},     {Min, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SafeDiv(c.A, c.B), c.Quotient) << c.A << " / " << c.B;
        EXPECT_EQ(SafeMod(c.A, c.B), c.Remainder) << c.A << " % " << c.B;
    }
    EXPECT_EQ(SafeDiv<int64_t>(INT64_MIN, -1), INT64_MAX);
    EXPECT_EQ(SafeMod<int64_t>(INT64_MIN, -1), 0);
    // The divisor is the count plus one, with negative counts taken as 0. The sum must be made in
    // double, since Max + 1 does not fit an int32_t.
    EXPECT_EQ(EaseDivisor(3), 4.0);
    EXPECT_EQ(EaseDivisor(0), 1.0);
    EXPECT_EQ(EaseDivisor(Min), 1.0);
    EXPECT_EQ(EaseDivisor(Max), 2147483648.0);
}

// A count steps up to the largest number and stays there; a remainder of a
// negative number goes on the cycle of the positive ones.
TEST(HelperUtils, SaturatedStepAndPositiveRemainder) {
    constexpr int32_t Min = INT32_MIN, Max = INT32_MAX;
    for (const auto& [before, after] :
         {std::pair{Min, Min + 1}, {-1, 0}, {41, 42}, {Max - 1, Max}, {Max, Max}}) {
        int32_t count = before;
        IncSaturated(count);
        EXPECT_EQ(count, after) << before;
    }
    // A negative remainder is lifted by N: -9 % 4 is -1, which becomes 3, and Min % 3 is -2, which
    // becomes 1.
    const struct {
        int32_t A, N, Remainder;
    } cases[] = {{9, 4, 1},   {-1, 4, 3},  {-4, 4, 0},  {-9, 4, 3},
                 {Min, 4, 0}, {Min, 3, 1}, {Max, 4, 3}, {5, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PositiveMod(c.A, c.N), c.Remainder) << c.A << " mod " << c.N;
}

TEST(HelperUtils, Folders) {
    EXPECT_EQ(AddTrailingBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(AddTrailingBackslash("/a/b/"), "/a/b/");
    // An empty path turns into the root folder, not into an empty result.
    EXPECT_EQ(AddTrailingBackslash(""), "/");
    SetExecutablePath("/games/Quest/player");
    EXPECT_EQ(GetExeDir(), "/games/Quest/");
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempDir(), "/var/tmp/");
    EXPECT_THROW(GetSpecialFolderDir(26), Exception);
}

// The user's documents folder, else the home folder; the desktop only when
// the home folder is gone; with neither, the documents folder's failure.
TEST(HelperUtils, DocumentsFallBackToTheHomeAndThenTheDesktop) {
    test::TScratchFolder folder;
    // The XDG variables are cleared so that HOME alone decides, whatever the environment or an
    // earlier test left in them.
    setenv("HOME", folder.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    folder.MakeFolder("Desktop");
    EXPECT_EQ(GetMyDocumentsDir(), folder.Path());
    folder.MakeFolder("Documents");
    EXPECT_EQ(GetMyDocumentsDir(), folder.Path() + "Documents/");

    // With HOME naming a folder that does not exist, both the documents and the home folder fail.
    // The desktop needs its own variable, as its default would lie under HOME too.
    const std::string gone = folder.Path() + "gone";
    setenv("HOME", gone.c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (folder.Path() + "Desktop").c_str(), 1);
    EXPECT_EQ(GetMyDocumentsDir(), folder.Path() + "Desktop/");
    unsetenv("XDG_DESKTOP_DIR");
    try {
        GetMyDocumentsDir();
        ADD_FAILURE() << "a folder was found";
    } catch (const Exception& e) {
        // Finding the text at position 0 makes this a prefix test; what follows the path is left
        // open.
        EXPECT_EQ(e.Message.rfind("The documents folder cannot be found: \"" + gone + "/Documents/\"", 0), 0u)
            << e.Message;
    }
    setenv("HOME", folder.Path().c_str(), 1);
}

} // namespace
} // namespace kivo

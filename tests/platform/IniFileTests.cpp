/*
 * Pins down how settings are read from and written to INI files, and how TRegistryIniFile keeps
 * registry keys in one. Each test writes its text to a scratch folder, opens it by path and reads
 * values back by section and key, with a default for what is missing. The writing tests also
 * compare the file byte for byte, since lines that a write does not concern have to survive it.
 */
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// FullPackageFlag stands in two sections with different values, so a reader that ignored sections
// would return 1 instead of 7. The second [KIVO_RT] differs from the first only in case and holds
// a key of its own, to show that a repeated section is not merged in.
const char* const Sample =
    "; settings\r\n"
    "[Other]\r\n"
    "FullPackageFlag=1\r\n"
    "[kivo_rt]\r\n"
    "  fullpackageflag = 7  \r\n"
    "GameTitle=\"  Quoted  \"\r\n"
    "Hex=$1F\r\n"
    "Words=true\r\n"
    ";Commented=1\r\n"
    "[KIVO_RT]\r\n"
    "Later=1\r\n";

TEST(IniFile, SectionsAndKeysMatchWithoutCase) {
    test::TScratchFolder folder;
    const TIniFile ini(folder.Write("KIVO_RT.ini", Sample));
    EXPECT_EQ(ini.ReadString("KIVO_RT", "FULLPACKAGEFLAG", "x"), "7");
    // The quotes go, but the spaces inside them stay; without quotes, as with the 7 above,
    // surrounding spaces are trimmed.
    EXPECT_EQ(ini.ReadString("Kivo_Rt", "GameTitle", "Untitled"), "  Quoted  ");
    EXPECT_EQ(ini.ReadString("KIVO_RT", "Missing", "Untitled"), "Untitled");
    EXPECT_EQ(ini.ReadString("KIVO_RT", "Commented", "none"), "none");
    EXPECT_EQ(ini.ReadString("KIVO_RT", "Later", "first section wins"), "first section wins");
    EXPECT_TRUE(ini.SectionExists("other"));
    EXPECT_TRUE(ini.ValueExists("kivo_rt", "hex"));
    EXPECT_FALSE(ini.ValueExists("nothing", "hex"));
}

// A value that is there, however empty, reads as one; a missing key or
// section as none.
TEST(IniFile, ReadValueTellsAnEmptyValueFromAMissingOne) {
    test::TScratchFolder folder;
    const TIniFile ini(folder.Write("a.ini", "[A]\nEmpty=\nQuoted=\"\"\nPath=/games/CMN\n"));
    EXPECT_EQ(ini.ReadValue("a", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(ini.ReadValue("A", "Quoted"), std::optional<std::string>(""));
    EXPECT_EQ(ini.ReadValue("A", "Path"), std::optional<std::string>("/games/CMN"));
    EXPECT_EQ(ini.ReadValue("A", "Missing"), std::nullopt);
    EXPECT_EQ(ini.ReadValue("B", "Path"), std::nullopt);
    EXPECT_EQ(TIniFile(folder.Path() + "none.ini").ReadValue("A", "Path"), std::nullopt);
}

TEST(IniFile, IntegersAndBooleans) {
    test::TScratchFolder folder;
    const TIniFile ini(folder.Write("a.ini", Sample));
    EXPECT_EQ(ini.ReadInteger("KIVO_RT", "Hex", 0), 31);
    EXPECT_TRUE(ini.ReadBool("KIVO_RT", "FullPackageFlag", false));   // 7: non-zero
    EXPECT_FALSE(ini.ReadBool("KIVO_RT", "Words", false));            // not an integer: the default
    // Asked with both defaults, because a single call could not tell the default from a word read
    // as a boolean.
    EXPECT_TRUE(ini.ReadBool("KIVO_RT", "Words", true));
    EXPECT_FALSE(ini.ReadBool("KIVO_RT", "Missing", false));
    const struct {
        const char* Text;
        bool Ok;
        int32_t Value;
    } numbers[] = {{"0", true, 0},          {"-12", true, -12},  {"+5", true, 5},
                   {"0x10", true, 16},      {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
                   {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"1.5", false, 0},
                   {"", false, 0},          {"-", false, 0},     {"12a", false, 0}};
    // Hexadecimal text fills all 32 bits, so $FFFFFFFF is the bit pattern of -1, while decimal
    // 2147483648 is refused for being one above the largest int32_t. Value counts only where Ok is
    // true.
    for (const auto& n : numbers) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(n.Text, v), n.Ok) << n.Text;
        if (n.Ok) {
            EXPECT_EQ(v, n.Value) << n.Text;
        }
    }
}

TEST(IniFile, MissingFileReadsAsEmpty) {
    const TIniFile ini("/nonexistent/folder/KIVO_RT.ini");
    EXPECT_FALSE(ini.ReadBool("KIVO_RT", "FullPackageFlag", false));
    EXPECT_EQ(ini.ReadString("KIVO_RT", "GameTitle", "Untitled"), "Untitled");
}

TEST(IniFile, WriteKeepsOtherLines) {
    test::TScratchFolder folder;
    const std::string path = folder.Write("w.ini", "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    TIniFile ini(path);
    // The key matches without case, and the line takes the spelling of the call: x=1 becomes X=10.
    ini.WriteString("a", "X", "10");     // replaces the line
    // The new line goes after the last key of A and before the blank line, so the gap between the
    // sections stays.
    ini.WriteString("A", "z", "3");      // added to A
    ini.WriteString("C", "w", "4");      // a new section
    EXPECT_EQ(ini.ReadString("A", "x", ""), "10");
    EXPECT_EQ(ini.ReadString("A", "z", ""), "3");
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
    EXPECT_EQ(ini.ReadString("C", "w", ""), "4");
    const auto bytes = test::ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n\n[C]\nw=4\n");

    // Neither the file nor its folders exist yet; the write has to create them.
    TIniFile fresh(folder.Path() + "new/folder/n.ini");
    fresh.WriteString("S", "k", "v");
    EXPECT_EQ(fresh.ReadString("s", "K", ""), "v");
}

TEST(Registry, StoreIsAnIniFileInTheConfigFolder) {
    test::TScratchFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    EXPECT_EQ(TRegistryIniFile::StoreFileName(), folder.Path() + "kivo/registry.ini");
    // The key path serves as the section name. An empty sub-key means that section itself, and
    // "Sub" is joined to it with a backslash.
    TRegistryIniFile registry("Software\\Mirelune\\Fablekin");
    EXPECT_EQ(registry.ReadString("", "RuntimePackagePath", "none"), "none");
    registry.WriteString("", "RuntimePackagePath", "/opt/package");
    registry.WriteString("Sub", "Value", "1");
    const auto bytes = test::ReadFileBytes(folder.Path() + "kivo/registry.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "[Software\\Mirelune\\Fablekin]\nRuntimePackagePath=/opt/package\n\n"
              "[Software\\Mirelune\\Fablekin\\Sub]\nValue=1\n");
    // Read anew on every call: an edit on disk is seen at once.
    test::WriteFileBytes(folder.Path() + "kivo/registry.ini",
                         {'[', 's', 'o', 'f', 't', 'w', 'a', 'r', 'e', '\\', 'm', 'i', 'r', 'e', 'l', 'u', 'n', 'e', '\\',
                          'f', 'a', 'b', 'l', 'e', 'k', 'i', 'n', ']', '\n', 'r', 'u', 'n', 't', 'i', 'm', 'e', 'p', 'a',
                          'c', 'k', 'a', 'g', 'e', 'p', 'a', 't', 'h', '=', '/', 'x', '\n'});
    // The edited file is all in lower case, so this also shows that section and key match without
    // case here.
    EXPECT_EQ(registry.ReadString("", "RuntimePackagePath", ""), "/x");
}

} // namespace
} // namespace kivo

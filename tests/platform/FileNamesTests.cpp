/*
 * Checks how game file names, written with either separator, in Shift-JIS or UTF-8 and whatever
 * their case, are matched to real files below a base folder. Lookups run against scratch folders
 * whose names often differ from the request in case or encoding, and the answer must be the path
 * as spelled on disk. Names that could lead out of the base folder must yield nothing. The tests
 * need a disk that tells upper from lower case.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// Throws instead of returning an empty name, so a literal that cannot be converted fails the test
// at its cause.
std::string Sjis(const std::string& utf8) {
    const auto s = Utf8ToShiftJis(utf8);
    if (!s) throw std::runtime_error("no Shift-JIS form: " + utf8);
    return *s;
}

TEST(FileNames, ShiftJisConversion) {
    EXPECT_EQ(Sjis("勇者"), "\x97\x45\x8E\xD2");
    EXPECT_EQ(ShiftJisToUtf8("\x97\x45\x8E\xD2"), "勇者");
    EXPECT_EQ(ShiftJisToUtf8("Hero.png"), "Hero.png");
    EXPECT_EQ(ShiftJisToUtf8("\x83\x5C"), "ソ");     // trail byte 0x5C
    EXPECT_EQ(ShiftJisToUtf8("\x81\x5F"), "＼");     // full-width backslash
    EXPECT_FALSE(ShiftJisToUtf8("\x83"));             // a lead byte alone
    EXPECT_FALSE(ShiftJisToUtf8("\xFD\xFE"));
}

TEST(FileNames, MixedCaseAndBothSeparators) {
    test::TScratchFolder folder;
    folder.Write("Picture/Hero.PNG", "x");
    folder.Write("Picture/Sub/Deep.bmp", "x");
    EXPECT_EQ(FindGameFile(folder.Path(), "picture\\hero.png"), folder.Path() + "Picture/Hero.PNG");
    EXPECT_EQ(FindGameFile(folder.Path(), "PICTURE\\SUB\\deep.BMP"), folder.Path() + "Picture/Sub/Deep.bmp");
    EXPECT_EQ(FindGameFile(folder.Path(), "Picture/sub\\\\.\\Deep.bmp"), folder.Path() + "Picture/Sub/Deep.bmp");
    EXPECT_FALSE(FindGameFile(folder.Path(), "Picture\\Hero.png\\"  "x"));
    EXPECT_FALSE(FindGameFile(folder.Path(), "Picture\\Villain.png"));
    // A folder is not a file, and a file is not a folder.
    EXPECT_FALSE(FindGameFile(folder.Path(), "picture\\sub"));
    EXPECT_EQ(FindGameFile(folder.Path(), "picture\\sub", TFileKind::fkFolder), folder.Path() + "Picture/Sub");
    EXPECT_FALSE(FindGameFile(folder.Path(), "picture\\hero.png", TFileKind::fkFolder));
}

TEST(FileNames, ExactNameWinsAndKindDecides) {
    test::TScratchFolder folder;
    folder.Write("Music/theme.mid", "lower");
    folder.Write("Music/THEME.MID", "upper");
    folder.MakeFolder("Music/Theme.mid");  // a folder of a matching name
    EXPECT_EQ(FindGameFile(folder.Path(), "Music\\THEME.MID"), folder.Path() + "Music/THEME.MID");
    EXPECT_EQ(FindGameFile(folder.Path(), "Music\\theme.mid"), folder.Path() + "Music/theme.mid");
    // The exact match is a folder while a file is asked for, so one of the two files must serve.
    // Which one is left open.
    const auto other = FindGameFile(folder.Path(), "music\\Theme.mid");
    ASSERT_TRUE(other);
    EXPECT_NE(*other, folder.Path() + "Music/Theme.mid");
}

// The Shift-JIS form of ソ ends in 0x5C, the code of the backslash, so splitting the raw bytes at
// backslashes would cut the name in two. Case folding also has to cover full-width, Greek and
// Cyrillic letters.
TEST(FileNames, ShiftJisNamesMatchUtf8NamesOnDisk) {
    test::TScratchFolder folder;
    folder.Write("CharSet/勇者.png", "x");
    folder.Write("Sound/ソード.wav", "x");        // 0x5C inside the Shift-JIS name
    folder.Write("Picture/Ｈｅｒｏ.png", "x");    // full-width capitals
    folder.Write("Picture/ΑΒΓ Ёж.png", "x");       // Greek and Cyrillic capitals
    folder.Write("日本語/Map.png", "x");
    EXPECT_EQ(FindGameFile(folder.Path(), "charset\\" + Sjis("勇者") + ".PNG"), folder.Path() + "CharSet/勇者.png");
    EXPECT_EQ(FindGameFile(folder.Path(), "Sound\\" + Sjis("ソード") + ".wav"), folder.Path() + "Sound/ソード.wav");
    EXPECT_EQ(FindGameFile(folder.Path(), "Picture\\" + Sjis("ｈｅｒｏ") + ".png"), folder.Path() + "Picture/Ｈｅｒｏ.png");
    EXPECT_EQ(FindGameFile(folder.Path(), "Picture\\" + Sjis("αβγ ёЖ") + ".png"), folder.Path() + "Picture/ΑΒΓ Ёж.png");
    EXPECT_EQ(FindGameFile(folder.Path(), Sjis("日本語") + "\\map.png"), folder.Path() + "日本語/Map.png");
    // A name already in UTF-8 matches too.
    EXPECT_EQ(FindGameFile(folder.Path(), "CharSet\\勇者.png"), folder.Path() + "CharSet/勇者.png");
}

TEST(FileNames, RawShiftJisNamesOnDisk) {
    test::TScratchFolder folder;
    const std::string raw = Sjis("ソード") + "A.wav";  // as unpacked without conversion
    // The name on disk is not valid UTF-8, yet A and a must still match and the path must come
    // back byte for byte.
    folder.Write("Sound/" + raw, "x");
    EXPECT_EQ(FindGameFile(folder.Path(), "sound\\" + Sjis("ソード") + "a.WAV"), folder.Path() + "Sound/" + raw);
}

TEST(FileNames, UnsafeNamesAreNeverFound) {
    test::TScratchFolder folder;
    folder.Write("Game/Picture/x.png", "x");
    // A real file just outside the base, so a name that climbs out would find something and the
    // test would notice.
    folder.Write("secret.png", "x");
    const std::string base = folder.Path() + "Game/";
    for (const char* name : {"", "\\", "\\secret.png", "/etc/passwd", "C:\\secret.png", "c:secret.png",
                             "..\\secret.png", "Picture\\..\\..\\secret.png", "Picture/../x.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSafeGameName(name));
        EXPECT_FALSE(FindGameFile(base, name));
    }
    // The explicit length of 18 keeps the zero byte and .txt; without it the string would end at
    // x.png, which exists.
    EXPECT_FALSE(FindGameFile(base, std::string("Picture\\x.png\0.txt", 18)));
    EXPECT_TRUE(IsSafeGameName("Picture\\x.png"));
    // Two dots are refused as a whole component, not as part of a longer name.
    EXPECT_TRUE(IsSafeGameName("..x\\y.."));
    EXPECT_FALSE(FindGameFile("", "Picture\\x.png"));
}

TEST(FileNames, ListingsFollowChangesOnDisk) {
    test::TScratchFolder folder;
    folder.Write("Save/Other.qsd", "x");
    EXPECT_FALSE(FindGameFile(folder.Path(), "save\\save01.qsd"));
    // The failed lookup may have left a listing of Save in memory; the new file must be found
    // without clearing it.
    folder.Write("Save/Save01.qsd", "x");
    EXPECT_EQ(FindGameFile(folder.Path(), "save\\save01.qsd"), folder.Path() + "Save/Save01.qsd");
    ClearFileNameCache();
    EXPECT_EQ(FindGameFile(folder.Path(), "SAVE\\SAVE01.QSD"), folder.Path() + "Save/Save01.qsd");
}

} // namespace
} // namespace kivo

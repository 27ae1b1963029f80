#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/X11Windows.h"
#include "support/ScratchFolder.h"
#include "support/X11Box.h"

namespace kivo {
namespace {

// The width of the widest line in columns (a full-width character in UTF-8
// takes three bytes and two columns).
size_t WidestLine(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    size_t widest = 0;
    while (std::getline(in, line)) {
        size_t columns = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            if ((b & 0xC0) == 0x80) continue;
            columns += b >= 0xE0 ? 2 : 1;
        }
        widest = std::max(widest, columns);
    }
    return widest;
}

const char* const LongFolderFailure =
    "Cannot open file \"/home/someone/My Games/An adventure in the northern hills/"
    "KIVO_RT.qdb\". No such file or directory";

TEST(MessageBoxText, LinesAreWrappedAtFolderSeparatorsSpacesAndInsideLongWords) {
    struct TCase {
        const char* What;
        std::string Text;
        size_t Columns;
        std::string Wrapped;
    };
    const TCase cases[] = {
        {"a short text stays", "Stream read error", 60, "Stream read error"},
        {"line feeds stay", "DirectDraw Error\n(no display)", 60, "DirectDraw Error\n(no display)"},
        {"a long path breaks after its separators", LongFolderFailure, 60,
         "Cannot open file \"/home/someone/My Games/\n"
         "An adventure in the northern hills/\n"
         "KIVO_RT.qdb\". No such file or directory"},
        {"a path alone breaks at its separators",
         "/home/someone/My Games/An adventure in the northern hills/Save01.qsd", 40,
         "/home/someone/My Games/\nAn adventure in the northern hills/\nSave01.qsd"},
        {"words break at spaces, which go", "one two three four", 9, "one two\nthree\nfour"},
        {"a separator too early in the line gives way to a space", "a b/ccccccccc dd", 13,
         "a b/ccccccccc\ndd"},
        {"a word longer than a line is cut", "abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"a folder's closing quote and stop stay with it",
         "Cannot create folder \"/home/someone/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\". Permission "
         "denied",
         41,
         "Cannot create folder \"/home/someone/\n"
         "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\". Permission denied"},
        {"a stop stays with the word it ends", "abcde.", 5, "abcd\ne."},
        {"a comma stays with its word", "one, two", 3, "on\ne,\ntwo"},
        {"narrower than a character and its punctuation", "ab.\").", 2, "a\nb\n.\"\n)."},
        {"full-width characters take two columns, and are not split",
         "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 5,
         "\xE3\x83\x86\xE3\x82\xB9\n\xE3\x83\x88\xE3\x83\x86\n\xE3\x82\xB9\xE3\x83\x88"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(WrapMessageText(c.Text, c.Columns), c.Wrapped) << c.What;
        EXPECT_LE(WidestLine(WrapMessageText(c.Text, c.Columns)), c.Columns) << c.What;
    }
}

// Closing punctuation (" . , ; : ) after anything but a space) stays with
// the character before it at every width: no line starts with it. Only where
// that character and its punctuation are wider than a line does the
// character end its line and the punctuation fill lines of its own. Every
// line stays within the width, and only the spaces where lines break go.
TEST(MessageBoxText, ClosingPunctuationStaysWithTheWordBeforeItAtEveryWidth) {
    const auto closes = [](char c) {
        return std::string_view("\".,;:)").find(c) != std::string_view::npos;
    };
    // Texts of characters one column wide.
    const std::string texts[] = {
        LongFolderFailure,
        "Cannot create folder \"/home/someone/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\". Permission "
        "denied",
        "The save file \"/home/Jos\xC3\xA9/Save01.qsd\" is damaged (Stream read error).",
        "one, two; three: four (five.six).\")",
    };
    for (const std::string& text : texts) {
        for (size_t columns = 1; columns <= text.size() + 1; ++columns) {
            const std::string wrapped = WrapMessageText(text, columns);
            const std::string what = "at " + std::to_string(columns) + " columns:\n" + wrapped;
            EXPECT_LE(WidestLine(wrapped), columns) << what;
            // Each line where it stands in the text.
            std::istringstream lines(wrapped);
            size_t at = 0;
            for (std::string line; std::getline(lines, line);) {
                ASSERT_EQ(text.compare(at, line.size(), line), 0) << what;
                if (at > 0 && text[at - 1] != ' ' && !line.empty() && closes(line[0])) {
                    // Punctuation split from its character: the whole line is
                    // punctuation, and the character with the punctuation
                    // after it is wider than a line.
                    EXPECT_TRUE(std::all_of(line.begin(), line.end(), closes)) << what;
                    size_t from = at, to = at;
                    while (from > 0 && closes(text[from - 1]))
                        --from;
                    while (to < text.size() && closes(text[to]))
                        ++to;
                    EXPECT_GT(to - from + 1, columns) << what;
                }
                at += line.size();
                if (at < text.size() && text[at] == ' ') ++at; // a space that went
            }
            EXPECT_EQ(at, text.size()) << what;
        }
    }
}

TEST(MessageBoxText, NothingIsLostInTheWrapping) {
    const std::string text = std::string(LongFolderFailure) + "\n" + std::string(200, 'x') +
                             "/a/b/" + std::string(70, 'y');
    std::string joined = WrapMessageText(text);
    EXPECT_LE(WidestLine(joined), BoxLineColumns);
    // Only spaces turned into line feeds, and line feeds were added.
    std::string a, b;
    for (char c : text)
        if (c != ' ' && c != '\n') a += c;
    for (char c : joined)
        if (c != ' ' && c != '\n') b += c;
    EXPECT_EQ(a, b);
}

// Accents written apart (NFD, as some file systems keep names) and the
// voicing mark of a kana stay with their character at a break.
TEST(MessageBoxText, AMarkStaysWithItsCharacter) {
    const std::string e = "e\xCC\x81";                 // e and a combining acute
    const std::string ga = "\xE3\x82\xAB\xE3\x82\x99"; // ka and the voicing mark
    EXPECT_EQ(WrapMessageText(e + e + e, 2), e + e + "\n" + e);
    EXPECT_EQ(WrapMessageText(ga + ga + ga, 4), ga + ga + "\n" + ga);
    EXPECT_EQ(WrapMessageText("Jos" + e + "/Aventure", 5), "Jos" + e + "/\nAvent\nure");
    EXPECT_EQ(WrapMessageText("Jos" + e + "x", 4), "Jos" + e + "\nx");
}

// What a box and standard error show: the game's Shift-JIS becomes UTF-8,
// text that is UTF-8 already (names from the file system, the system's own
// words) stays, and the file the error concerns stays exactly as it is, in
// the text and on standard error's file line.
TEST(MessageBoxText, FileSystemTextStaysAndGameTextIsConverted) {
    struct TCase {
        const char* What;
        std::string Text, FileName, Shown;
    };
    const std::string jose = "/home/someone/Jeux de Jos\xC3\xA9/Aventure";
    const std::string test = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"; // test, katakana
    const std::string testSjis = "\x83\x65\x83\x58\x83\x67";
    const std::string boken = "\xE5\x86\x92\xE9\x99\xBA"; // adventure, kanji
    const std::string bokenSjis = "\x96\x60\x8C\xAF";
    const TCase cases[] = {
        {"ASCII", "Stream read error", "", "Stream read error"},
        {"Latin accents",
         "Cannot open file \"" + jose + "/KIVO_RT.qdb\". No such file or directory", "",
         "Cannot open file \"" + jose + "/KIVO_RT.qdb\". No such file or directory"},
        {"Cyrillic",
         "Cannot create folder \"/home/someone/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\". Permission "
         "denied",
         "",
         "Cannot create folder \"/home/someone/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/\". Permission "
         "denied"},
        {"Japanese in UTF-8", "/home/someone/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/" + boken, "",
         "/home/someone/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/" + boken},
        {"Shift-JIS game text", testSjis + "\r(" + bokenSjis + ")", "", test + "\n(" + boken + ")"},
        {"half-width kana of the game", "\xC3\xBD\xC4", "", "\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84"},
        {"a path and game text",
         "Cannot open file \"Picture\\" + testSjis + "\" in \"" + jose + "\"", "",
         "Cannot open file \"Picture\\" + test + "\" in \"" + jose + "\""},
        {"the file concerned stays as it is, though it would convert",
         "The game could not be loaded: the save file \"/home/Jos\xE9"
         "e/Save01.qsd\" is "
         "damaged (" +
             testSjis + ")",
         "/home/Jos\xE9"
         "e/Save01.qsd",
         "The game could not be loaded: the save file \"/home/Jos\xE9"
         "e/Save01.qsd\" is "
         "damaged (" +
             test + ")"},
        {"a broken byte is kept", std::string("\x83", 1), "", std::string("\x83", 1)},
        {"the file line keeps a name that is not UTF-8, though it would convert",
         "Stream read error",
         "/home/Jos\xE9"
         "e/KIVO_RT.qdb",
         "Stream read error"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageTextForDisplay(c.Text, c.FileName), c.Shown) << c.What;
        if (c.FileName.empty()) continue;
        // Standard error: the text as shown, then the file byte for byte.
        ::testing::internal::CaptureStderr();
        ReportError("", c.Text, c.FileName);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.Shown + "\n  file: " + c.FileName + "\n")
            << c.What;
    }
}

// A failure in the game folder "Jeux de José/Aventure": standard error and
// the box show the path as it is, the file line too.
TEST(MessageBoxText, AFolderWithAccentsReachesStandardErrorAndTheBoxAsItIs) {
    const std::string folder = "/home/someone/Jeux de Jos\xC3\xA9/Aventure";
    const std::string file = folder + "/KIVO_RT.qdb";
    const std::string text = "Cannot open file \"" + file + "\". No such file or directory";
    ::testing::internal::CaptureStderr();
    ReportError("Aventure", text, file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Aventure: " + text + "\n  file: " + file + "\n");
    const std::string box = MessageBoxText(text, file);
    EXPECT_NE(box.find("Jeux de Jos\xC3\xA9/"), std::string::npos) << box;
    std::string joined;
    for (char c : box)
        if (c != '\n') joined += c;
    EXPECT_EQ(joined, text) << "the box's lines break only at the path's separators: " << box;
}

// The box is drawn in a UTF-8 locale however the environment names its
// own: only its character set changes, by LC_CTYPE where that decides it.
// Each case is what the C library makes of an environment (the character
// set as nl_langinfo names it).
TEST(MessageBoxText, TheBoxGetsAUtf8LocaleAndKeepsTheRest) {
    struct TCase {
        const char* What;
        TLocaleEnvironment Environment;
        const char* Variable; // nullptr: nothing is set
    };
    const std::string ascii = "ANSI_X3.4-1968"; // the C locale's
    const TCase cases[] = {
        {"no variable: the C locale", {false, ascii}, "LC_CTYPE"},
        {"LANG=C, LANG=POSIX, or a LC_CTYPE of C over a UTF-8 LANG", {false, ascii}, "LC_CTYPE"},
        {"a UTF-8 LANG, or a UTF-8 LC_CTYPE over LANG=C", {false, "UTF-8"}, nullptr},
        {"Latin 1", {false, "ISO-8859-1"}, "LC_CTYPE"},
        {"EUC-JP", {false, "EUC-JP"}, "LC_CTYPE"},
        {"LC_ALL=C decides over the rest", {true, ascii}, "LC_ALL"},
        {"a LC_ALL of Latin 1", {true, "ISO-8859-1"}, "LC_ALL"},
        {"a UTF-8 LC_ALL decides over the rest", {true, "UTF-8"}, nullptr},
        {"a locale the C library lacks", {false, std::nullopt}, "LC_ALL"},
        {"a LC_ALL the C library lacks", {true, std::nullopt}, "LC_ALL"},
    };
    for (const TCase& c : cases) {
        const std::optional<TEnvironmentSetting> set = BoxLocaleSetting(c.Environment);
        if (!c.Variable) {
            EXPECT_FALSE(set) << c.What << ": " << set->Variable;
            continue;
        }
        ASSERT_TRUE(set) << c.What;
        EXPECT_EQ(set->Variable, c.Variable) << c.What;
        EXPECT_EQ(set->Value, "C.UTF-8") << c.What;
    }
}

// The font set that SDL's box draws with on the display, in the locale
// that the player gives it under each way of naming the locale (in a
// process of its own: tests/programs/BoxFontSetChild.cpp), has the fonts of
// Latin accents, Cyrillic and Japanese letters and of the rest of Unicode,
// so that a folder named "ゲーム Игра" or "José" shows as it is.
TEST(MessageBox, X11BoxFontsDrawLatinCyrillicAndJapaneseInEveryLocale) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    struct TCase {
        const char* What;
        const char* Environment; // what env(1) is given
    };
    const TCase cases[] = {
        {"LANG=C", "-u LC_ALL -u LC_CTYPE LANG=C"},
        {"no locale variable", "-u LC_ALL -u LC_CTYPE -u LANG"},
        {"LC_ALL=C over a UTF-8 LANG", "-u LC_CTYPE LC_ALL=C LANG=C.UTF-8"},
        {"a UTF-8 LANG", "-u LC_ALL -u LC_CTYPE LANG=C.UTF-8"},
        {"a locale that is not installed", "-u LC_ALL -u LC_CTYPE LANG=xx_XX.UTF-8"},
        {"LC_ALL=POSIX", "-u LC_CTYPE LC_ALL=POSIX LANG=C"},
        {"a LC_CTYPE of C over a UTF-8 LANG", "-u LC_ALL LC_CTYPE=C LANG=C.UTF-8"},
        {"an empty LC_ALL, which counts as unset", "-u LC_CTYPE LC_ALL= LANG=C"},
        {"one category's locale not installed",
         "-u LC_ALL -u LC_CTYPE LC_MESSAGES=xx_XX.UTF-8 LANG=C.UTF-8"},
        {"a LC_ALL that is not installed", "-u LC_CTYPE LC_ALL=xx_XX.UTF-8 LANG=C"},
    };
    for (const TCase& c : cases) {
        const std::vector<uint8_t> out = test::CommandOutput(
            std::string("timeout 60 env ") + c.Environment + " " + KIVO_BOX_FONT_SET_CHILD);
        std::istringstream lines(std::string(out.begin(), out.end()));
        std::string locale, charset;
        std::getline(lines, locale);
        EXPECT_EQ(locale, "C.UTF-8") << c.What;
        std::vector<std::string> missing;
        while (std::getline(lines, charset))
            missing.push_back(charset);
        for (const char* needed : {"ISO8859-1", "ISO8859-5", "JISX0208.1983-0", "ISO10646-1"})
            EXPECT_EQ(std::count(missing.begin(), missing.end(), needed), 0)
                << c.What << ": no font for " << needed;
    }
}

// Who had the keyboard once events settled: the window lost the focus when
// SDL's last word on it was that.
bool FocusLostBySettledEvents() {
    bool lost = false;
    TPlatformEvent e;
    // Until a wait of a third of a second finds nothing (SDL tells of a
    // focus change a fifth of a second after it came).
    for (int i = 0; i < 100 && SdlServices().Events->Wait(330); ++i)
        while (SdlServices().Events->Poll(e))
            if (e.Kind == TEventKind::FocusGained || e.Kind == TEventKind::FocusLost)
                lost = e.Kind == TEventKind::FocusLost;
    return lost;
}

// The box of a failure in a game folder with an ordinary long name, and one
// whose every line is as long as lines get, in the widest letter, shown on
// X with no window manager for the player's window and before there is
// one: each stays within the 640 pixels of the player's zoomed window, it
// has the keyboard, so that Return closes it, and once it has closed the
// player's window has the keyboard again and stays active.
TEST(MessageBox, X11BoxOfALongGameFolderFitsAndReturnClosesIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (X11HasWindowManager()) GTEST_SKIP() << "a window manager places and focuses the box";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Titles of this process alone: other programs on the display may show
    // boxes of their own.
    const std::string own = std::to_string(getpid());
    const std::string windowTitle = std::string("The player's window ") + own;
    const std::string caption = std::string("A box of a long game folder ") + own;
    const std::string texts[] = {LongFolderFailure, std::string(150, 'W')};
    for (const bool withWindow : {true, false}) {
        IDisplay& display = *SdlServices().Display;
        unsigned long window = 0;
        if (withWindow) {
            ASSERT_EQ(display.Open(windowTitle), kDisplayOk);
            ASSERT_EQ(display.SetWindowed(320, 240), kDisplayOk);
            const auto found = FindX11Window(windowTitle);
            ASSERT_TRUE(found) << "the player's window is not on the screen";
            window = found->Id;
            FocusLostBySettledEvents();
        }
        for (const std::string& text : texts) {
            const std::string what =
                (withWindow ? "the window's box: " : "no window's box: ") + text;
            test::TX11BoxCloser closer(window, caption);
            SdlServices().MessageBoxes->ShowError(caption, text);
            closer.Stop();
            const test::TX11BoxOutcome shown = closer.Outcome();
            ASSERT_TRUE(shown.Box) << "the box never showed; " << what;
            ASSERT_TRUE(shown.Focused) << "the box did not get the keyboard; " << what;
            ASSERT_TRUE(shown.ClosedByReturn) << "Return did not close the box; " << what;
            EXPECT_LE(shown.Box->Width, 640) << what;
            EXPECT_GT(shown.Box->Height, 0) << what;
            if (withWindow) {
                EXPECT_EQ(X11InputFocus(), window) << "the keyboard stayed away; " << what;
                EXPECT_FALSE(FocusLostBySettledEvents()) << "the window stayed inactive; " << what;
            } else {
                EXPECT_NE(X11InputFocus(), shown.Box->Id) << what;
            }
            std::printf("%s box of %zu characters: %d x %d pixels\n",
                        withWindow ? "window's" : "lone", text.size(), shown.Box->Width,
                        shown.Box->Height);
        }
        display.Close();
    }
}

} // namespace
} // namespace kivo

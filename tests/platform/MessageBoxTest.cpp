#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/X11Windows.h"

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
        {"full-width characters take two columns, and are not split",
         "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 5,
         "\xE3\x83\x86\xE3\x82\xB9\n\xE3\x83\x88\xE3\x83\x86\n\xE3\x82\xB9\xE3\x83\x88"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(WrapMessageText(c.Text, c.Columns), c.Wrapped) << c.What;
        EXPECT_LE(WidestLine(WrapMessageText(c.Text, c.Columns)), c.Columns) << c.What;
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
// words) stays, and the file the error concerns stays exactly as it is.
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
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MessageTextForDisplay(c.Text, c.FileName), c.Shown) << c.What;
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

// A box of SDL's on the X display without a window manager: where it
// showed, and whether Return at the keyboard closed it.
struct TShownBox {
    std::optional<TX11Window> Window;
    bool ClosedByReturn = true;
};
TShownBox ShowAndCloseWithReturn(const std::string& caption, const std::string& text) {
    TShownBox shown;
    std::atomic<bool> closed{false}, watching{false}, closedByReturn{true};
    std::thread watcher([&] {
        using namespace std::chrono;
        watching = true;
        // A minute is for a busy machine.
        const auto until = steady_clock::now() + seconds(60);
        while (!shown.Window && steady_clock::now() < until) {
            shown.Window = FindX11Window(caption);
            if (!shown.Window) std::this_thread::sleep_for(milliseconds(20));
        }
        if (!shown.Window) return;
        // The box takes the focus by itself; the key goes where the focus is
        // (for a minute, as the focus may come late on a busy machine).
        for (int i = 0; i < 3000 && !closed; ++i) {
            SendX11Key(shown.Window->Id);
            std::this_thread::sleep_for(milliseconds(20));
        }
        // Not closed that way: closed at the box itself, so the test ends.
        while (!closed) {
            closedByReturn = false;
            SendX11Key(shown.Window->Id, false, true);
            std::this_thread::sleep_for(milliseconds(100));
        }
    });
    // SDL forks the process that shows the box: the watcher has started by then.
    while (!watching)
        std::this_thread::yield();
    SdlServices().MessageBoxes->ShowError(caption, text);
    closed = true;
    watcher.join();
    shown.ClosedByReturn = closedByReturn;
    return shown;
}

// The box of a failure in a game folder with an ordinary long name, and one
// whose every line is as long as lines get, in the widest letter: each stays
// within the 640 pixels of the player's zoomed window, and Return closes it.
TEST(MessageBox, X11BoxOfALongGameFolderFitsAndReturnClosesIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (X11HasWindowManager()) GTEST_SKIP() << "a window manager places and focuses the box";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::string texts[] = {LongFolderFailure, std::string(150, 'W')};
    for (const std::string& text : texts) {
        const TShownBox shown = ShowAndCloseWithReturn("A box of a long game folder", text);
        ASSERT_TRUE(shown.Window) << "the box never showed";
        EXPECT_TRUE(shown.ClosedByReturn) << "Return at the keyboard did not reach the box";
        EXPECT_LE(shown.Window->Width, 640) << text;
        EXPECT_GT(shown.Window->Height, 0);
        std::printf("box of %zu characters: %d x %d pixels\n", text.size(), shown.Window->Width,
                    shown.Window->Height);
    }
}

} // namespace
} // namespace kivo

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

// The built player, started in an environment whose locale is not UTF-8,
// shows its error boxes in a UTF-8 locale: its main sets the locale for the
// boxes before anything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/GameMain.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// The player is linked into a game folder that has no package (and no
// package folder is registered): it shows the box of the missing package
// and ends. The box is answered by tests/programs/BoxLocaleRecorder.cpp,
// preloaded, which records the character set of the locale SDL's box on X
// would be drawn in. Without a display the player shows no box.
TEST(PlayerBoxLocale, X11ThePlayersBoxIsDrawnInAUtf8Locale) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    struct TCase {
        const char* What;
        const char* Environment; // locale variables given to env(1)
    };
    const TCase cases[] = {
        {"LANG=C", "LANG=C"},
        {"LC_ALL=POSIX over a UTF-8 LANG", "LC_ALL=POSIX LANG=C.UTF-8"},
    };
    // A sanitizer build's runtime wants to be the first library loaded;
    // the preloaded one comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    for (const TCase& c : cases) {
        test::TScratchFolder folder;
        const std::string game = folder.MakeFolder("Game");
        const std::string player = folder.Path() + "Game/kivo_player";
        std::filesystem::create_symlink(KIVO_PLAYER, player);
        const std::string record = folder.File("box-locale.txt");
        const std::string errors = folder.File("stderr.txt");
        const std::string command =
            "timeout -k 10 60 env -u LC_ALL -u LC_CTYPE -u LANG " + std::string(c.Environment) +
            " SDL_VIDEODRIVER=x11 HOME=" + test::ShellQuote(folder.Path()) +
            " XDG_CONFIG_HOME=" + test::ShellQuote(folder.MakeFolder("config")) +
            " KIVO_BOX_LOCALE_RECORD=" + test::ShellQuote(record) +
            " LD_PRELOAD=" + test::ShellQuote(KIVO_BOX_LOCALE_RECORDER) +
            " ASAN_OPTIONS=" + test::ShellQuote(asanOptions) + " " + test::ShellQuote(player) +
            " 2>" + test::ShellQuote(errors);
        const int code = test::RunCommand(command);
        const std::vector<uint8_t> said = test::ReadFileBytes(errors);
        const std::string stderrText(said.begin(), said.end());
        EXPECT_EQ(code, 1) << c.What << ": " << stderrText;
        EXPECT_NE(stderrText.find(PackageMissingText), std::string::npos)
            << c.What << ": " << stderrText;
        // No file: no box was shown.
        const std::vector<uint8_t> shown =
            std::filesystem::exists(record) ? test::ReadFileBytes(record) : std::vector<uint8_t>();
        EXPECT_EQ(std::string(shown.begin(), shown.end()), "UTF-8\n")
            << c.What << ": the character set of each box's locale, one a line";
    }
}

} // namespace
} // namespace kivo

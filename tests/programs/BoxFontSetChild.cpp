// The locale and the fonts that the player's error box on X is drawn with,
// for the box test (tests/platform/MessageBoxTest.cpp), run as a process of
// its own in the environment that the test gives it: it sets the locale
// for the box as the player's main does, takes the locale from the
// environment as SDL's box does, and makes the font set that SDL's box
// asks for. It prints the locale's name on the first line and then each
// charset that the font set lacks, one a line; exit code 2 when there is
// no font set (no X display).
#include <clocale>
#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/X11Windows.h"

int main() {
    kivo::SetUtf8LocaleForBoxes();
    std::setlocale(LC_ALL, "");
    const auto fonts = kivo::X11BoxFontSet();
    if (!fonts) return 2;
    std::printf("%s\n", fonts->Locale.c_str());
    for (const std::string& charset : fonts->Missing)
        std::printf("%s\n", charset.c_str());
    return 0;
}

// Stands in for SDL's error box in a built player that the player's locale
// test (tests/app/PlayerBoxLocaleTest.cpp) starts with this library
// preloaded. It writes, one line a box, to the file that
// KIVO_BOX_LOCALE_RECORD names, the character set of the locale that SDL's
// box on X would be drawn in: SDL takes it from the environment with
// setlocale(LC_ALL, ""), and where the C library lacks a locale the
// environment names, the process keeps its own. Then it answers the box as
// its first button would, so that no box waits for a click.
#include <SDL.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int
SDL_ShowMessageBox(const SDL_MessageBoxData* box, int* pressed) {
    const locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    const char* codeset = locale ? nl_langinfo_l(CODESET, locale) : nl_langinfo(CODESET);
    if (const char* record = std::getenv("KIVO_BOX_LOCALE_RECORD"))
        if (FILE* file = std::fopen(record, "a")) {
            std::fprintf(file, "%s\n", codeset);
            std::fclose(file);
        }
    if (locale) freelocale(locale);
    if (pressed) *pressed = box && box->numbuttons > 0 ? box->buttons[0].buttonid : -1;
    return 0;
}

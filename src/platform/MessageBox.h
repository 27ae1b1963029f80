// Error boxes. The program's box shows the text in a window when a display
// exists and always writes it to standard error; tests record what was shown.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows an error box and returns when it is closed. The texts are the
    // game's Shift-JIS, UTF-8 where they hold names from the file system.
    // fileName, when given, is the file the error concerns: the box shows
    // only the text, the report on standard error adds the file.
    virtual void ShowError(const std::string& caption, const std::string& text,
                           const std::string& fileName = {}) = 0;
};

class TRecordingMessageBoxes : public IMessageBoxes {
public:
    struct TShown {
        std::string Caption, Text, FileName;
    };
    void ShowError(const std::string& caption, const std::string& text,
                   const std::string& fileName = {}) override;
    std::vector<TShown> Shown();

private:
    std::mutex FLock;
    std::vector<TShown> FShown;
};

// Writes an error to standard error as one report: "caption: text" (the text
// alone without a caption) as MessageTextForDisplay gives it, and the file it
// concerns, as it is, on a line of its own when there is one.
void ReportError(const std::string& caption, const std::string& text,
                 const std::string& fileName = {});

// The widest line of a box, in columns: a character takes one, a full-width
// one two, a mark that combines with the one before it none. A box is as
// wide as its longest line and a little margin; in the fonts that X offers
// boxes (about 12 points, up to 10 pixels a column at 100 dpi) 60 columns
// keep it within 640 pixels, the width of the player's zoomed window, and
// so on any screen the window fits.
inline constexpr size_t BoxLineColumns = 60;

// UTF-8 text broken into lines of at most columns columns. A longer line
// breaks after the last folder separator '/' that leaves it at least half
// full, else at its last space (which goes), else inside the word; line
// feeds already there stay. A character is never split, nor parted from
// the marks that combine with it, nor from the closing punctuation that
// follows it (" . , ; : ) after anything but a space): a line never starts
// with that, but where the character and its punctuation are wider than a
// line, the character ends its line and the punctuation fills lines of its
// own.
std::string WrapMessageText(const std::string& text, size_t columns = BoxLineColumns);

// The text as a person should read it, in UTF-8: the game's Shift-JIS is
// converted, text that is UTF-8 already (the names of files and folders,
// the system's own messages) stays, and so do bytes that convert neither
// way; carriage returns become line feeds. Where the text holds fileName,
// the name stays exactly as it is: it is the file system's own text.
std::string MessageTextForDisplay(const std::string& text, const std::string& fileName = {});

// The text of an error box: the text for display, broken into its lines.
std::string MessageBoxText(const std::string& text, const std::string& fileName = {});

// SDL's box on X is drawn in the locale that the environment names (it sets
// that locale while the box shows) and draws only the letters of that
// locale's character set: the names of files and folders, in UTF-8, need a
// UTF-8 locale. What the C library makes of the environment's locale
// variables: whether LC_ALL is set (an empty value counts as unset), and
// the character set of the locale they name, none when it lacks a locale
// they name (it then takes none of them: everything is the C locale).
struct TLocaleEnvironment {
    bool AllSet = false;
    std::optional<std::string> Codeset; // as nl_langinfo gives it: "UTF-8", "ANSI_X3.4-1968"
};
// The process's environment as the C library reads it.
TLocaleEnvironment LocaleEnvironment();

struct TEnvironmentSetting {
    std::string Variable, Value;
};
// The one variable to set so that the box has a UTF-8 locale: nothing when
// its character set is UTF-8 already; else LC_CTYPE=C.UTF-8, which keeps
// the rest of the locale; but LC_ALL=C.UTF-8 where LC_ALL is set (it
// overrides LC_CTYPE, so the whole locale becomes C.UTF-8) or where the C
// library lacks a locale the variables name (everything was the C locale).
std::optional<TEnvironmentSetting> BoxLocaleSetting(const TLocaleEnvironment& environment);

// Sets in the environment what BoxLocaleSetting says for it, when the C
// library has the locale C.UTF-8. The player's own process keeps the C
// locale it starts in; the environment is read by SDL's box. Changes the
// environment: only at the start of main, before any thread starts.
void SetUtf8LocaleForBoxes();

} // namespace kivo

// Error boxes. The program's box shows the text in a window when a display
// exists and always writes it to standard error; tests record what was shown.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kivo {

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows an error box (texts are Shift-JIS bytes) and returns when it is
    // closed. fileName, when given, is the file the error concerns: the box
    // shows only the text, the report on standard error adds the file.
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
// alone without a caption), and the file it concerns on a line of its own
// when there is one.
void ReportError(const std::string& caption, const std::string& text,
                 const std::string& fileName = {});

// The text as a person should read it: Shift-JIS turned into UTF-8 (bytes that
// do not convert are kept) and carriage returns into line feeds.
std::string MessageTextForDisplay(const std::string& text);

} // namespace kivo

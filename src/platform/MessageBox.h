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
    // Shows an error box (texts are Shift-JIS bytes) and returns when it is closed.
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

class TRecordingMessageBoxes : public IMessageBoxes {
public:
    struct TShown {
        std::string Caption, Text;
    };
    void ShowError(const std::string& caption, const std::string& text) override;
    std::vector<TShown> Shown();

private:
    std::mutex FLock;
    std::vector<TShown> FShown;
};

// The text as a person should read it: Shift-JIS turned into UTF-8 (bytes that
// do not convert are kept) and carriage returns into line feeds.
std::string MessageTextForDisplay(const std::string& text);

} // namespace kivo

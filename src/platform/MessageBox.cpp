#include "platform/MessageBox.h"

#include <cstdio>

#include <iconv.h>

namespace kivo {

void TRecordingMessageBoxes::ShowError(const std::string& caption, const std::string& text,
                                       const std::string& fileName) {
    std::lock_guard<std::mutex> guard(FLock);
    FShown.push_back({caption, text, fileName});
}

void ReportError(const std::string& caption, const std::string& text, const std::string& fileName) {
    std::string report = caption.empty() ? std::string() : MessageTextForDisplay(caption) + ": ";
    report += MessageTextForDisplay(text) + "\n";
    if (!fileName.empty()) report += "  file: " + MessageTextForDisplay(fileName) + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

std::vector<TRecordingMessageBoxes::TShown> TRecordingMessageBoxes::Shown() {
    std::lock_guard<std::mutex> guard(FLock);
    return FShown;
}

std::string MessageTextForDisplay(const std::string& text) {
    std::string converted = text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string out(text.size() * 3 + 4, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
            out.resize(out.size() - outLeft);
            converted = out;
        }
        iconv_close(cd);
    }
    for (char& c : converted)
        if (c == '\r') c = '\n';
    return converted;
}

} // namespace kivo

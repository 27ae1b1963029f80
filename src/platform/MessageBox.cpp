#include "platform/MessageBox.h"

#include <iconv.h>

namespace kivo {

void TRecordingMessageBoxes::ShowError(const std::string& caption, const std::string& text) {
    std::lock_guard<std::mutex> guard(FLock);
    FShown.push_back({caption, text});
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

// Event scripts: command lines stored as one packed block inside a chunk of
// event pages, common events, troop pages and saved interpreter frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/QD_EventCommand.h"
#include "platform/Stream.h"

namespace kivo {

class TQyrEventScriptLine {
public:
    // Resizes Params to n integers (n >= 0) and sets ParamCount.
    void SetParamCount(int32_t n);
    // The parameter, or 0 outside 0..ParamCount-1.
    int32_t GetParam(int32_t index) const;
    // Stores the value only inside 0..ParamCount-1.
    void SetParam(int32_t index, int32_t value);

    int32_t Code = 0; // a TQyrEventCommand
    int32_t Indent = 0;
    std::string Text;
    int32_t ParamCount = 0;
    std::vector<int32_t> Params;
};

class TQyrEventScriptList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(Lines.size()); }
    // Raises EListError outside 0..count-1.
    TQyrEventScriptLine* GetLine(int32_t index) const;
    void Add(std::unique_ptr<TQyrEventScriptLine> line);
    void Clear() { Lines.clear(); }
    // Clear, then decode lines from the stream's position to its end. A line
    // that runs past the end raises EReadError.
    void Decode(TStream& stream);
    void Encode(TStream& stream) const;
    // Decodes a packed block of bytes.
    void DecodeBlock(const uint8_t* bytes, int64_t length);
    void Assign(const TQyrEventScriptList& source);

    std::vector<std::unique_ptr<TQyrEventScriptLine>> Lines;
};

} // namespace kivo

// Event scripts written as tables of lines. The demo game's maps, the fuzz
// seeds, the tests and the benchmarks all build their scripts with these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/QD_EventScript.h"

namespace kivo {

// A line of an event script: its code, parameters, text and indent.
struct TScriptLine {
    int32_t Code = ecEnd;
    std::vector<int32_t> Params = {};
    std::string Text = {};
    int32_t Indent = 0;
};

// The line as a script holds it.
inline std::unique_ptr<TQyrEventScriptLine> ScriptLine(const TScriptLine& l) {
    auto line = std::make_unique<TQyrEventScriptLine>();
    line->Code = l.Code;
    line->Text = l.Text;
    line->Indent = l.Indent;
    line->SetParamCount(static_cast<int32_t>(l.Params.size()));
    for (size_t i = 0; i < l.Params.size(); ++i)
        line->SetParam(static_cast<int32_t>(i), l.Params[i]);
    return line;
}

// A script of exactly these lines.
inline TQyrEventScriptList ScriptLines(const std::vector<TScriptLine>& lines) {
    TQyrEventScriptList script;
    for (const TScriptLine& l : lines)
        script.Add(ScriptLine(l));
    return script;
}

// The lines with the end line after them.
inline TQyrEventScriptList EndedScript(const std::vector<TScriptLine>& lines) {
    TQyrEventScriptList script = ScriptLines(lines);
    script.Add(ScriptLine({ecEnd}));
    return script;
}

} // namespace kivo

/*
 * Converts event scripts between their packed byte form and a list of lines. Both decode entries
 * empty the list and run one loop that stops when the bytes are used up, since no line count is
 * stored. Encode writes the fields in the order that loop reads them, so the two must change
 * together. When a read fails midway, the lines decoded before it stay in the list.
 */
#include "data/QD_EventScript.h"

#include "data/ChunkReader.h"
#include "data/LoadBudget.h"
#include "data/StreamUtils.h"

namespace kivo {

void TQyrEventScriptLine::SetParamCount(int32_t n) {
    if (n < 0) n = 0;
    // Earlier values are dropped: all n entries become 0. ParamCount must match the vector's size,
    // because GetParam and SetParam check only ParamCount before indexing.
    Params.assign(static_cast<size_t>(n), 0);
    ParamCount = n;
}

int32_t TQyrEventScriptLine::GetParam(int32_t index) const {
    if (index < 0 || index >= ParamCount) return 0;
    return Params[static_cast<size_t>(index)];
}

void TQyrEventScriptLine::SetParam(int32_t index, int32_t value) {
    if (index < 0 || index >= ParamCount) return;
    Params[static_cast<size_t>(index)] = value;
}

TQyrEventScriptLine* TQyrEventScriptList::GetLine(int32_t index) const {
    if (index < 0 || index >= GetCount()) throw EListError(index);
    return Lines[static_cast<size_t>(index)].get();
}

void TQyrEventScriptList::Add(std::unique_ptr<TQyrEventScriptLine> line) {
    Lines.push_back(std::move(line));
}

namespace {

// Reads lines to the end of the bytes.
void DecodeLines(TChunkReader& in, std::vector<std::unique_ptr<TQyrEventScriptLine>>& lines) {
    while (in.Position() < in.Size()) {
        ChargeLoadRow(sizeof(TQyrEventScriptLine));
        auto line = std::make_unique<TQyrEventScriptLine>();
        line->Code = in.ReadBerInt();
        line->Indent = in.ReadBerInt();
        const int32_t textLength = in.ReadBerInt();
        in.CheckLength(textLength);
        in.ReadString(line->Text, textLength);
        const int32_t n = in.ReadBerInt();
        // Every parameter takes at least one byte.
        in.CheckLength(n);
        // Three parameters charge 12 bytes. The widening comes before the multiplication, as n * 4
        // would overflow 32 bits from n = 536870912.
        ChargeLoad(static_cast<int64_t>(n) * 4);
        line->SetParamCount(n);
        for (int32_t i = 0; i < n; ++i) line->Params[static_cast<size_t>(i)] = in.ReadBerInt();
        lines.push_back(std::move(line));
    }
}

} // namespace

void TQyrEventScriptList::Decode(TStream& stream) {
    Clear();
    TChunkReader in(stream);
    DecodeLines(in, Lines);
}

void TQyrEventScriptList::DecodeBlock(const uint8_t* bytes, int64_t length) {
    Clear();
    TChunkReader in(bytes, length);
    DecodeLines(in, Lines);
}

void TQyrEventScriptList::Encode(TStream& stream) const {
    for (const auto& line : Lines) {
        WriteBerInt(stream, line->Code);
        WriteBerInt(stream, line->Indent);
        WriteBerString(stream, line->Text);
        WriteBerInt(stream, line->ParamCount);
        for (int32_t i = 0; i < line->ParamCount; ++i) WriteBerInt(stream, line->GetParam(i));
    }
}

void TQyrEventScriptList::Assign(const TQyrEventScriptList& source) {
    if (&source == this) return;
    // Lines are held by unique_ptr, so the list is copied through its packed form. Encode leaves
    // the scratch stream at its end; without the rewind Decode would find no bytes.
    TMemoryStream scratch;
    source.Encode(scratch);
    scratch.SetPosition(0);
    Decode(scratch);
}

} // namespace kivo

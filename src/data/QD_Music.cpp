/*
 * Maps music and sound requests to catalog chunks, resets them and copies or compares them field
 * by field. Each numeric default passed in DefineChunk equals the value Clear sets, and the two
 * must change together. FileName is bound without a default text; its "(OFF)" is set in Clear.
 */
#include "data/QD_Music.h"

namespace kivo {

void TQyrMusic::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&FileName, false); break;
    case 2: data.DefineInteger(&FadeIn, 0); break;
    case 3: data.DefineInteger(&Volume, 100); break;
    case 4: data.DefineInteger(&Tempo, 100); break;
    case 5: data.DefineInteger(&Balance, 50); break;
    default: break;
    }
}

void TQyrMusic::Clear() {
    FileName = "(OFF)";
    FadeIn = 0;
    Volume = 100;
    Tempo = 100;
    Balance = 50;
}

void TQyrMusic::Assign(const TCatalogBaseItem& source) {
    const auto* src = dynamic_cast<const TQyrMusic*>(&source);
    // The cast gives null for an unrelated type, so such a source leaves this record unchanged, as
    // does assigning it to itself.
    if (!src || src == this) return;
    FileName = src->FileName;
    FadeIn = src->FadeIn;
    Volume = src->Volume;
    Tempo = src->Tempo;
    Balance = src->Balance;
}

bool TQyrMusic::Equals(const TQyrMusic& other) const {
    return FileName == other.FileName && FadeIn == other.FadeIn && Volume == other.Volume &&
           Tempo == other.Tempo && Balance == other.Balance;
}

void TQyrSound::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&FileName, false); break;
    // Codes 3 to 5 mean the same as in TQyrMusic; 2, the fade-in there, falls to the default
    // branch here.
    case 3: data.DefineInteger(&Volume, 100); break;
    case 4: data.DefineInteger(&Tempo, 100); break;
    case 5: data.DefineInteger(&Balance, 50); break;
    default: break;
    }
}

void TQyrSound::Clear() {
    FileName = "(OFF)";
    Volume = 100;
    Tempo = 100;
    Balance = 50;
}

void TQyrSound::Assign(const TCatalogBaseItem& source) {
    const auto* src = dynamic_cast<const TQyrSound*>(&source);
    if (!src || src == this) return;
    FileName = src->FileName;
    Volume = src->Volume;
    Tempo = src->Tempo;
    Balance = src->Balance;
}

bool TQyrSound::Equals(const TQyrSound& other) const {
    return FileName == other.FileName && Volume == other.Volume && Tempo == other.Tempo &&
           Balance == other.Balance;
}

} // namespace kivo

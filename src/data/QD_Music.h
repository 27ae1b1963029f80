// The music and sound descriptors of the database, maps and save files.
#pragma once

#include <string>

#include "data/Catalog.h"

namespace kivo {

// A music request: file name ("(OFF)" is silence), fade-in in ms, volume and
// tempo in percent, balance 0..100 (50 centre).
class TQyrMusic : public TCatalogBaseItem {
public:
    TQyrMusic() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // A direct copy when the source is a TQyrMusic; anything else is ignored.
    void Assign(const TCatalogBaseItem& source) override;
    bool Equals(const TQyrMusic& other) const;

    std::string FileName;
    int32_t FadeIn = 0;
    int32_t Volume = 100;
    int32_t Tempo = 100;
    int32_t Balance = 50;
};

// A sound effect request: the music record without a fade-in.
class TQyrSound : public TCatalogBaseItem {
public:
    TQyrSound() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    void Assign(const TCatalogBaseItem& source) override;
    bool Equals(const TQyrSound& other) const;

    std::string FileName;
    int32_t Volume = 100;
    int32_t Tempo = 100;
    int32_t Balance = 50;
};

} // namespace kivo

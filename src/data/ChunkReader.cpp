#include "data/ChunkReader.h"

#include <cstring>
#include <typeinfo>

#include "data/StreamUtils.h"

namespace kivo {

TChunkReader::TChunkReader(TStream& stream) : FStream(&stream) {
    // Only a plain memory stream is read in place: a class derived from it
    // may read differently.
    if (typeid(stream) == typeid(TMemoryStream)) {
        auto& memory = static_cast<TMemoryStream&>(stream);
        FInPlace = true;
        FBytes = memory.Memory();
        FSize = memory.GetSize();
        FPosition = memory.GetPosition();
    }
}

TChunkReader::~TChunkReader() {
    if (FInPlace && FStream && !FLent) FStream->SetPosition(FPosition);
}

void TChunkReader::Fail() { throw EReadError(); }

int32_t TChunkReader::ReadBerIntFromStream() { return kivo::ReadBerInt(*FStream); }

void TChunkReader::ReadBuffer(void* buffer, int64_t count) {
    if (!FInPlace) {
        FStream->ReadBuffer(buffer, count);
        return;
    }
    if (count < 0) Fail();
    const int64_t left = Remaining();
    const int64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, FBytes + FPosition, static_cast<size_t>(n));
    FPosition += n;
    if (n < count) Fail();
}

void TChunkReader::ReadString(std::string& text, int64_t count) {
    if (count < 0) Fail();
    if (FInPlace && count <= Remaining()) {
        text.assign(reinterpret_cast<const char*>(FBytes) + FPosition, static_cast<size_t>(count));
        FPosition += count;
        return;
    }
    text.assign(static_cast<size_t>(count), '\0');
    if (count > 0) ReadBuffer(text.data(), count);
}

void TChunkReader::ReadBlock(std::vector<uint8_t>& block, int64_t count) {
    if (count < 0) Fail();
    if (FInPlace && count <= Remaining()) {
        block.assign(FBytes + FPosition, FBytes + FPosition + count);
        FPosition += count;
    } else {
        block.assign(static_cast<size_t>(count), 0);
        if (count > 0) ReadBuffer(block.data(), count);
    }
    block.shrink_to_fit();
}

std::string TChunkReader::ReadBerString() {
    const int32_t len = ReadBerInt();
    CheckLength(len);
    std::string text;
    ReadString(text, len);
    return text;
}

TStream& TChunkReader::Lend() {
    if (FInPlace && FStream) FStream->SetPosition(FPosition);
    FLent = true;
    return *FStream;
}

} // namespace kivo

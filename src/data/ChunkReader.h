// A reader of the chunked record format over a stream or a block of bytes.
//
// Over a memory stream (or a plain block) it reads the bytes in place: a
// variable-length integer, a string or a block costs no call through the
// stream. Over any other stream every read goes to the stream. Either way it
// reads what the stream would give and fails where the stream would: the end
// of the bytes inside an integer or a block raises EReadError.
//
// A reader over a stream keeps its own position while it reads; Lend puts it
// into the stream for a nested load that reads the stream itself, Retake
// takes the position that load left, and the destructor hands the position
// back to the stream (unless it is lent: a nested load that failed leaves the
// stream where it failed). The stream must not be written while a reader is open.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Stream.h"

namespace kivo {

class TChunkReader {
public:
    explicit TChunkReader(TStream& stream) : FStream(&stream) {
        // Only a plain memory stream is read in place: a class derived from
        // it may read differently.
        if (typeid(stream) == typeid(TMemoryStream)) {
            FMemory = static_cast<TMemoryStream*>(&stream);
            FInPlace = true;
            FBytes = FMemory->Memory();
            FSize = static_cast<int64_t>(FMemory->Bytes().size());
            FPosition = FMemory->MemoryPosition();
        }
    }
    TChunkReader(const uint8_t* bytes, int64_t size)
        : FInPlace(true), FBytes(bytes), FSize(size > 0 ? size : 0) {}
    ~TChunkReader() {
        if (FMemory && !FLent) FMemory->SetMemoryPosition(FPosition);
    }
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    int64_t Position() const { return FInPlace ? FPosition : FStream->GetPosition(); }
    int64_t Size() const { return FInPlace ? FSize : FStream->GetSize(); }
    // A position past the end is allowed: the next read then fails.
    void SetPosition(int64_t position) {
        if (FInPlace)
            FPosition = position > 0 ? position : 0;
        else
            FStream->SetPosition(position);
    }
    // True when the reader reads its bytes in place: a reading loop of its
    // own may then read Bytes() from Position() up to Size(), and puts the
    // position back with SetPosition before anything that fails, lends the
    // stream or returns.
    bool InPlace() const { return FInPlace; }
    const uint8_t* Bytes() const { return FBytes; }
    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining() const {
        if (!FInPlace) return FStream->Remaining();
        return FPosition < FSize ? FSize - FPosition : 0;
    }
    // Raises EReadError unless length bytes are left (a negative length too).
    void CheckLength(int64_t length) const {
        if (length < 0 || length > Remaining()) Fail();
    }

    // 7-bit groups, most significant first, bit 7 set on every byte but the
    // last; taken modulo 2^32.
    int32_t ReadBerInt() {
        if (!FInPlace) return ReadBerIntFromStream(*FStream);
        uint32_t value = 0;
        for (;;) {
            if (FPosition >= FSize) Fail();
            const uint8_t b = FBytes[FPosition++];
            value = (value << 7) + (b & 0x7F);
            if ((b & 0x80) == 0) return static_cast<int32_t>(value);
        }
    }
    // Exactly count bytes. A short read takes what is left and fails.
    void ReadBuffer(void* buffer, int64_t count) {
        if (!FInPlace) {
            FStream->ReadBuffer(buffer, count);
            return;
        }
        if (count < 0) Fail();
        const int64_t left = Remaining();
        const int64_t n = count < left ? count : left;
        if (n == 1)
            *static_cast<uint8_t*>(buffer) = FBytes[FPosition];
        else if (n > 0)
            std::memcpy(buffer, FBytes + FPosition, static_cast<size_t>(n));
        FPosition += n;
        if (n < count) Fail();
    }
    // count bytes into a string or a block, replacing what it held; count
    // must have passed CheckLength.
    void ReadString(std::string& text, int64_t count) {
        if (count < 0) Fail();
        if (FInPlace && count <= Remaining()) {
            text.assign(reinterpret_cast<const char*>(FBytes) + FPosition,
                        static_cast<size_t>(count));
            FPosition += count;
            return;
        }
        text.assign(static_cast<size_t>(count), '\0');
        if (count > 0) ReadBuffer(text.data(), count);
    }
    void ReadBlock(std::vector<uint8_t>& block, int64_t count) {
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
    // A byte count as a variable-length integer, then the bytes.
    std::string ReadBerString() {
        const int32_t len = ReadBerInt();
        CheckLength(len);
        std::string text;
        ReadString(text, len);
        return text;
    }

    // The stream, at the reader's position, for a nested load (a reader over
    // a stream only).
    TStream& Lend() {
        if (FMemory) FMemory->SetMemoryPosition(FPosition);
        FLent = true;
        return *FStream;
    }
    // Takes the position a nested load left in the stream.
    void Retake() {
        if (FMemory) FPosition = FMemory->MemoryPosition();
        FLent = false;
    }

private:
    [[noreturn]] static void Fail();
    static int32_t ReadBerIntFromStream(TStream& stream);

    TStream* FStream = nullptr;
    // The stream when it is read in place.
    TMemoryStream* FMemory = nullptr;
    // False when every read goes to the stream.
    bool FInPlace = false;
    const uint8_t* FBytes = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
    // Lent and not yet taken back: the stream's position is the true one.
    bool FLent = false;
};

} // namespace kivo

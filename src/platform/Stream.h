// Byte streams: an abstract stream with position and size, a memory stream
// and a file stream. Reads past the end of a *Buffer call raise EReadError
// ("Stream read error"); writes that cannot be completed raise EWriteError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace kivo {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position; returns the new position. A position past the end
    // is allowed (the next read then reads nothing).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    int64_t Position() { return GetPosition(); }
    int64_t Size() { return GetSize(); }
    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining();

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's position; count 0 copies the whole
    // source from its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);

    uint8_t ReadByte();
    void WriteByte(uint8_t value);
};

// A stream over a growable memory block.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t newSize) override;

    void Clear();
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest);

    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    // The position as Seek keeps it, read and set without a call (a
    // position below 0 becomes 0).
    int64_t MemoryPosition() const { return FPosition; }
    void SetMemoryPosition(int64_t position) { FPosition = position > 0 ? position : 0; }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// File open modes.
enum class TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A stream over a file. Paths are native (UTF-8) paths.
class TFileStream : public TStream {
public:
    // Raises EFOpenError ("Cannot open file ...") or EFCreateError.
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    // Flushes written data to the disk; raises EWriteError on failure.
    void Flush();

private:
    int FHandle = -1;
    std::string FPath;
};

} // namespace kivo

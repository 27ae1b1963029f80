/*
 * Implements the stream helpers once, on top of the virtual Read, Write and Seek, and then those
 * calls for memory and for files. Read and Write may fall short and report it by their count;
 * ReadBuffer and WriteBuffer turn a short count into an exception. Copying, loading and saving go
 * through these two, so an incomplete transfer raises there. Size and position are found by
 * seeking unless a stream overrides GetSize, as the memory stream does.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

int64_t TStream::GetSize() {
    // The position is noted first and put back last, so asking for the size leaves the stream
    // where it was.
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

int64_t TStream::Remaining() {
    const int64_t left = GetSize() - GetPosition();
    return left > 0 ? left : 0;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0) throw EReadError();
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // Read takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 3 GiB takes
        // three calls. When a piece falls short, the bytes already read stay in the buffer and the
        // position stays advanced.
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
        const int32_t got = Read(p, chunk);
        if (got != chunk) throw EReadError();
        p += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0) throw EWriteError();
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
        const int32_t put = Write(p, chunk);
        if (put != chunk) throw EWriteError();
        p += put;
        count -= put;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    const int64_t total = count;
    // At most 64 KiB is held at a time: a copy of 150,000 bytes moves 65,536, 65,536 and 18,928.
    // If a piece fails, the earlier ones are already written.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 64 * 1024)));
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return total;
}

uint8_t TStream::ReadByte() {
    uint8_t b = 0;
    ReadBuffer(&b, 1);
    return b;
}

void TStream::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }

// --- TMemoryStream -------------------------------------------------------

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int64_t size = GetSize();
    if (FPosition >= size) return 0;
    const int64_t n = std::min<int64_t>(count, size - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

// The bytes past the end are appended rather than filled and then copied
// over; a position past the end leaves zeros up to it.
int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto at = static_cast<size_t>(FPosition);
    const auto n = static_cast<size_t>(count);
    // With 4 bytes held and the position at 6, writing 3 first grows the data to 6, then appends
    // all 3, giving 9. With the position at 2, 2 bytes are overwritten and 1 is appended, giving
    // 5.
    if (at > FData.size()) FData.resize(at);
    const size_t over = std::min(n, FData.size() - at);
    if (over > 0) std::memcpy(FData.data() + at, bytes, over);
    if (over < n) FData.insert(FData.end(), bytes + over, bytes + n);
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = FPosition; break;
    case TSeekOrigin::soEnd: base = GetSize(); break;
    }
    // A target before the start becomes 0; one past the end is kept, and the data grows only when
    // something is written there.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    if (FPosition > newSize) FPosition = std::max<int64_t>(0, newSize);
}

void TMemoryStream::Clear() {
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    // Read into a separate block first, so a failing source leaves this stream's data and position
    // as they were.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0) source.ReadBuffer(data.data(), size);
    FData = std::move(data);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) {
    // Writes the whole content whatever the position is, and does not move it.
    if (!FData.empty()) dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmCreate);
    SaveToStream(file);
    // Flushed here because a failure can still be thrown; the destructor ignores what close
    // returns.
    file.Flush();
}

// --- TFileStream ---------------------------------------------------------

TFileStream::TFileStream(const std::string& path, TFileMode mode) : FPath(path) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
    case TFileMode::fmOpenWrite: flags |= O_WRONLY; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    FHandle = ::open(path.c_str(), flags, 0666);
    if (FHandle < 0) {
        // Taken before anything else runs, since later calls may change errno.
        const std::string reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate) {
            EFCreateError error("Cannot create file \"" + path + "\". " + reason);
            error.FileName = path;
            throw error;
        }
        EFOpenError error("Cannot open file \"" + path + "\". " + reason);
        error.FileName = path;
        throw error;
    }
    struct stat st {};
    // Opening a directory for reading succeeds on Linux and only the reads fail, so it is refused
    // here. The handle is closed by hand because the destructor does not run when the constructor
    // throws.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        EFOpenError error("Cannot open file \"" + path + "\". Is a directory");
        error.FileName = path;
        throw error;
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
        // A signal that interrupts the call before any byte arrives is no error, so the read is
        // tried again. End of file and real errors both end the loop with the count so far, which
        // ReadBuffer reports as EReadError when it is short.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
    if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
    const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    // A refused seek, such as one to before the start, leaves the file position unchanged and
    // returns it, where the memory stream would go to 0.
    if (r < 0) return ::lseek(FHandle, 0, SEEK_CUR);
    return static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
    // The file position does not move, even when the file now ends before it.
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EWriteError("Stream write error");
}

void TFileStream::Flush() {
    // EINVAL and EROFS mean that the descriptor's file does not support syncing, so they do not
    // count as failed writes.
    if (::fsync(FHandle) != 0 && errno != EINVAL && errno != EROFS)
        throw EWriteError("Stream write error");
}

} // namespace kivo

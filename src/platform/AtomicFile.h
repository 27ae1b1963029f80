// Writing a whole file so that it is never seen half-written: the bytes go to
// a temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over the target only when all of it is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo {

// Replaces (or creates) the file at path with size bytes of data. A failure
// (no permission, disk full, a file-size limit) raises EFCreateError or
// EWriteError, removes the temporary file and leaves an existing file at
// path exactly as it was.
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace kivo

// Writing a whole file so that it is never seen half-written: the bytes go to
// a temporary file in the same folder (the target's name, a dot and six
// letters or digits), are flushed to the disk, and the temporary file is
// renamed over the target only when all of it is there; then the folder is
// flushed too, so the new name survives a power cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo {

// Replaces (or creates) the file at path with size bytes of data. A failure
// (no permission, disk full, a file-size limit) raises EFCreateError or
// EWriteError, removes the temporary file and leaves an existing file at
// path exactly as it was.
// The errors name path as the file they concern.
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Removes what writes killed half-way left behind in path's folder: the
// temporary files of every file there with path's extension. Failures are
// ignored. Nothing else may be writing such files in that folder meanwhile.
void RemoveStaleTemporaryFiles(const std::string& path);

} // namespace kivo

/*
 * Carries the chunk reader's out-of-line paths: failure and stream-read integers.
 */
#include "data/ChunkReader.h"

#include "data/StreamUtils.h"

namespace kivo {

void TChunkReader::Fail() { throw EReadError(); }

// Unqualified, ReadBerInt would find the member taking no stream.
int32_t TChunkReader::ReadBerIntFromStream(TStream& stream) { return kivo::ReadBerInt(stream); }

} // namespace kivo

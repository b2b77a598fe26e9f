#pragma once
// Sizes read from a stream are checked against what the stream can still
// supply before anything that large is allocated. Memory streams and files
// know their end; a custom stream fails later, at the short read.
#include "RwStream.h"

RwBool RwStreamCanSupply(const RwStream *stream, uint64_t bytes);

// The next `bytes` of a memory stream where they lie, the stream moved past
// them: a reader that converts what it reads takes it from there instead of
// copying it first. Null for other streams and when fewer bytes are left
// (the stream then stays where it was).
inline const RwUInt8 *RwStreamTakeInPlace(RwStream *stream, RwUInt32 bytes)
{
    if (stream->type != rwSTREAMMEMORY) return nullptr;
    RwStreamMemory &m = stream->Type.memory;
    if (m.memBlock == nullptr || bytes > m.nSize - m.position) return nullptr;
    const RwUInt8 *at = m.memBlock + m.position;
    m.position += bytes;
    return at;
}

#pragma once
// The string chunk (type 2, and the 16-bit variant 0x13 on reading), and the
// struct-prefix reader.
#include "RwStream.h"
#include "RwTypes.h"

#define rwID_UNICODESTRING 0x13

RwUInt32 RwStringStreamGetSize(const RwChar *string);
const RwChar *RwStringStreamWrite(const RwChar *string, RwStream *stream);
// Reads the next string chunk into `buffer` (bufferSize bytes), or into a new
// buffer from the memory functions when `buffer` is null (bufferSize is then
// not used). A text that does not fit the given buffer is refused. The result
// is always zero-terminated.
RwChar *RwStringStreamRead(RwChar *buffer, RwStream *stream, RwUInt32 bufferSize);

typedef struct RwStreamStructPrefix {
    RwUInt8 first;
    RwUInt8 second;
} RwStreamStructPrefix;
RwStreamStructPrefix *RwStreamReadStructPrefix(RwStream *stream, RwStreamStructPrefix *pair, RwUInt32 *size);

/*
 * Declares one stream record that serves files, memory and caller-supplied functions, so that code
 * reading or writing objects need not know which it has. The type field selects the union member
 * in use. Stored data is framed by chunk headers: a reader takes a header, looks at its type and
 * length, then reads or skips what follows. The typed readers and writers convert to and from the
 * streams' little-endian order.
 */
#pragma once
// Binary streams over files, memory or caller functions, and the chunk headers
// that frame every stored object.
#include "RwTypes.h"

enum RwStreamType : RwInt32 {
    rwNASTREAM = 0,
    rwSTREAMFILE = 1,
    rwSTREAMFILENAME = 2,
    rwSTREAMMEMORY = 3,
    rwSTREAMCUSTOM = 4,
};

enum RwStreamAccessType : RwInt32 {
    rwNASTREAMACCESS = 0,
    rwSTREAMREAD = 1,
    rwSTREAMWRITE = 2,
    rwSTREAMAPPEND = 3,
};

typedef struct RwMemory {
    RwUInt8 *start;
    RwUInt32 length;
} RwMemory;

// The data pointer is handed back as the first argument of each function, so it can carry the
// caller's own state. Reading returns a byte count, while the others return only success or
// failure.
typedef struct RwStreamCustom {
    RwBool (*sfnclose)(void *data);
    RwUInt32 (*sfnread)(void *data, void *buffer, RwUInt32 length);
    RwBool (*sfnwrite)(void *data, const void *buffer, RwUInt32 length);
    RwBool (*sfnskip)(void *data, RwUInt32 offset);
    void *data;
} RwStreamCustom;

typedef struct RwStreamMemory {
    // Must not exceed nSize: RwStreamTakeInPlace computes nSize - position unsigned, and a
    // negative result would wrap to a huge remainder. With nSize 100 and position 96, a request
    // for 8 bytes is refused because 4 are left.
    RwUInt32 position;
    RwUInt32 nSize; // data length when read, capacity when written
    RwUInt8 *memBlock;
} RwStreamMemory;

typedef struct RwStreamFile {
    void *fpFile;
} RwStreamFile;

// The members share storage, so read only the one that the stream's type names.
typedef union RwStreamUnion {
    RwStreamMemory memory;
    RwStreamFile file;
    RwStreamCustom custom;
} RwStreamUnion;

typedef struct RwStream {
    RwStreamType type;
    RwStreamAccessType accessType;
    RwStreamUnion Type;
    RwBool rwOwned;
} RwStream;

typedef struct RwChunkHeaderInfo {
    RwUInt32 type;
    RwUInt32 length;
    RwUInt32 version;
    RwBool isComplex;
} RwChunkHeaderInfo;

// Chunk types of the core.
enum RwCoreChunkType : RwUInt32 {
    // These numbers are written into streams, so changing one makes existing data unreadable.
    rwID_STRUCT = 1,
    rwID_STRING = 2,
    rwID_EXTENSION = 3,
    rwID_TEXTURE = 6,
    rwID_FRAMELIST = 0x0E,
    rwID_TEXTURENATIVE = 0x15,
    rwID_TEXDICTIONARY = 0x16,
    rwID_IMAGE = 0x18,
};

// Three 32-bit words: type, length and version. It is smaller than RwChunkHeaderInfo, whose
// isComplex is not part of the stored header, so do not use that record's sizeof.
#define rwCHUNKHEADERSIZE 12
#define rwID_STREAMMODULE 0x404

RwStream *RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void *data);
RwStream *RwStreamInitialize(RwStream *stream, RwBool owned, RwStreamType type,
                             RwStreamAccessType access, const void *data);
RwBool RwStreamClose(RwStream *stream, void *data);
RwUInt32 RwStreamRead(RwStream *stream, void *buffer, RwUInt32 length);
RwStream *RwStreamWrite(RwStream *stream, const void *buffer, RwUInt32 length);
RwStream *RwStreamSkip(RwStream *stream, RwUInt32 offset);

RwBool RwStreamReadChunkHeader(RwStream *stream, RwUInt32 *type, RwUInt32 *length, RwUInt32 *version);
RwStream *RwStreamReadChunkHeaderInfo(RwStream *stream, RwChunkHeaderInfo *info);
RwBool RwChunkTypeIsComplex(RwUInt32 type);
RwStream *RwStreamWriteChunkHeader(RwStream *stream, RwUInt32 type, RwUInt32 length, RwUInt32 version);
RwBool RwStreamFindChunk(RwStream *stream, RwUInt32 type, RwUInt32 *length, RwUInt32 *version);

// The typed functions count bytes, not elements: three 32-bit values are 12, three 16-bit values
// are 6.
RwStream *RwStreamWriteInt32(RwStream *stream, const RwInt32 *data, RwUInt32 bytes);
RwStream *RwStreamWriteInt16(RwStream *stream, const RwInt16 *data, RwUInt32 bytes);
RwStream *RwStreamWriteReal(RwStream *stream, const RwReal *data, RwUInt32 bytes);
RwStream *RwStreamReadInt32(RwStream *stream, RwInt32 *data, RwUInt32 bytes);
RwStream *RwStreamReadInt16(RwStream *stream, RwInt16 *data, RwUInt32 bytes);
RwStream *RwStreamReadReal(RwStream *stream, RwReal *data, RwUInt32 bytes);

// Conversions between machine order and the streams' little-endian order.
void *RwMemLittleEndian32(void *block, RwUInt32 bytes);
// The element width must match the data, because reversing pairs of bytes and reversing groups of
// four give different results.
void *RwMemLittleEndian16(void *block, RwUInt32 bytes);
void *RwMemNative32(void *block, RwUInt32 bytes);
void *RwMemNative16(void *block, RwUInt32 bytes);
void *RwMemRealToFloat32(void *block, RwUInt32 bytes);
void *RwMemFloat32ToReal(void *block, RwUInt32 bytes);

void *RwStreamModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwStreamModuleClose(void *instance, RwInt32 offset, RwInt32 size);

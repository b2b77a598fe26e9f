#pragma once
// Text-mode reading as the Windows C runtime does it, for files the game opens
// with "rt" or switches to _O_TEXT: CR LF reads as LF, everything else as is.
// Streams are always opened binary underneath; the mode is the caller's flag.
#include <cstdint>
#include <cstdio>

#ifndef _O_TEXT
#define _O_TEXT 0x4000
#endif
#ifndef _O_BINARY
#define _O_BINARY 0x8000
#endif

namespace plat {

// Reads at most `count` bytes of translated text into `buffer`, consuming at
// most `rawLimit` bytes of the stream. Returns the bytes stored; check ferror.
size_t ReadText(void* buffer, size_t count, FILE* stream, uint64_t rawLimit = UINT64_MAX);

// Length in bytes of the file behind the stream (the C runtime's _filelength), -1 on failure.
int64_t FileLength(FILE* stream);

}  // namespace plat

// RIFF chunks: finding a chunk's header and leaving the chunk. Every size
// comes from the file, so positions are worked out in 64 bits and checked
// before they are used.
#include "mmsys/MmIo.h"

#include <cstdint>
#include <cstdio>

namespace {

DWORD Le32(const unsigned char* b) { return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24; }

bool ReadWord(HMMIO file, DWORD* value)
{
    unsigned char b[4];
    // A word cut off by the end of the file counts as unreadable.
    if (mmioRead(file, reinterpret_cast<char*>(b), 4) != 4) return false;
    *value = Le32(b);
    return true;
}

bool SeekTo(HMMIO file, int64_t position)
{
    return position >= 0 && position <= INT32_MAX && mmioSeek(file, LONG(position), SEEK_SET) == LONG(position);
}

}  // namespace

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (!file || !chunk) return MMSYSERR_INVALPARAM;
    FOURCC wantId = 0, wantType = 0;
    if (flags & MMIO_FINDCHUNK) {
        wantId = chunk->ckid;
    } else if (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) {
        wantId = (flags & MMIO_FINDRIFF) ? FOURCC_RIFF : FOURCC_LIST;
        wantType = chunk->fccType;
    }
    // With a data offset of 8 and a size of 0xFFFFFFFF the end is 4294967303; in 32 bits it would
    // wrap to 7. Without a parent only the file itself limits the search.
    const int64_t end = parent ? int64_t(parent->dwDataOffset) + parent->cksize : INT64_MAX;
    int64_t at = mmioSeek(file, 0, SEEK_CUR);
    if (at < 0) return MMIOERR_CANNOTSEEK;
    for (;;) {
        if (at + 8 > end) return MMIOERR_CHUNKNOTFOUND;
        DWORD id, size, type = 0;
        if (!ReadWord(file, &id) || !ReadWord(file, &size)) return MMIOERR_CHUNKNOTFOUND;
        const bool list = id == FOURCC_RIFF || id == FOURCC_LIST;
        // The type is the first word of the chunk's data. The data offset therefore stays at + 8,
        // while the file is left at + 12 for a RIFF or LIST chunk.
        if (list && !ReadWord(file, &type)) return MMIOERR_CHUNKNOTFOUND;
        const bool match = wantId == 0 || (id == wantId && (!wantType || type == wantType));
        if (match) {
            if (at + 8 > INT32_MAX) return MMIOERR_CHUNKNOTFOUND;
            *chunk = MMCKINFO{id, size, list ? type : 0, DWORD(at + 8), 0};
            return MMSYSERR_NOERROR;
        }
        // Odd sizes are followed by a pad byte: a chunk of size 5 at 12 leads to 26. Each round
        // moves at least 8 bytes on, so the search ends.
        at += 8 + int64_t(size) + (size & 1);
        if (at > end || !SeekTo(file, at)) return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (!file || !chunk) return MMSYSERR_INVALPARAM;
    // Worked out from the chunk and not from the current position, so it does not matter how much
    // of the data was read.
    const int64_t end = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    return SeekTo(file, end) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

#pragma once
// Multimedia file I/O with the shapes of the Win32 mmio calls: files opened
// for reading, unbuffered, through I/O procedures. Plain names are disk files
// (resolved like every data path); a compound name "name.XXXX+element" is
// handed whole to the procedure installed under the four-character code XXXX,
// which serves every read, seek and close of that file. RIFF chunks are found
// with mmioDescend and left with mmioAscend.
#include "mmsys/MmResult.h"

#include <cstdint>

using FOURCC = DWORD;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct MmioFile;
using HMMIO = MmioFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(uint8_t(a)) | FOURCC(uint8_t(b)) << 8 | FOURCC(uint8_t(c)) << 16 | FOURCC(uint8_t(d)) << 24;
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

struct MMIOINFO;
// An I/O procedure: (file state, message, parameter 1, parameter 2) → result.
using LPMMIOPROC = LRESULT (*)(MMIOINFO* info, UINT message, LPARAM param1, LPARAM param2);

// The state of an open file that its I/O procedure sees. adwInfo is the
// procedure's own storage (pointer-sized here, so it can hold pointers);
// lDiskOffset is the file position as the procedure last reported it.
struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    LONG lDiskOffset;
    DWORD_PTR adwInfo[3];
    HMMIO hmmio;
};

// A chunk: its id and size, the form or list type of RIFF and LIST chunks,
// and the file offset of its data (of the type field for RIFF and LIST).
struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// Open modes; only reading is served.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;

// mmioInstallIOProcA.
constexpr DWORD MMIO_INSTALLPROC = 0x00010000;
constexpr DWORD MMIO_REMOVEPROC = 0x00020000;
constexpr DWORD MMIO_FINDPROC = 0x00040000;

// mmioDescend.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

// Messages to I/O procedures. READ: (buffer, bytes) → bytes read or -1.
// WRITE, WRITEFLUSH: (buffer, bytes) → bytes written or -1. SEEK: (offset,
// origin SEEK_SET/CUR/END) → new position or -1. OPEN: (file name) → 0 or an
// MMIOERR_ code. CLOSE: (close flags) → 0 or an error.
constexpr UINT MMIOM_READ = 0;
constexpr UINT MMIOM_WRITE = 1;
constexpr UINT MMIOM_SEEK = 2;
constexpr UINT MMIOM_OPEN = 3;
constexpr UINT MMIOM_CLOSE = 4;
constexpr UINT MMIOM_WRITEFLUSH = 5;

constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = 260;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
constexpr MMRESULT MMIOERR_INVALIDFILE = 272;

// Installs `proc` under `code` (MMIO_INSTALLPROC; a later installation of the
// same code is found first), removes the latest one (MMIO_REMOVEPROC, proc
// null) or finds it (MMIO_FINDPROC). Returns the procedure concerned, or null
// when there is none or the arguments are wrong. Files already open keep the
// procedure they were opened with.
LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC proc, DWORD flags);

// Opens `name` for reading. `info` may be null; when given, a nonzero
// fccIOProc or pIOProc selects the procedure, and wErrorRet receives the error
// of a failed open. Null on failure (an unknown procedure, a refused open, a
// mode other than MMIO_READ).
HMMIO mmioOpenA(const char* name, MMIOINFO* info, DWORD flags);
// Bytes read (fewer at the end of the file), or -1.
LONG mmioRead(HMMIO file, char* buffer, LONG bytes);
// The new position from the start, or -1; what the procedure answers.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// The procedure's answer to the close; the handle is gone afterwards.
MMRESULT mmioClose(HMMIO file, UINT flags);
// Reads the header of the next chunk from the current position and, with a
// FIND flag, skips chunks until one matches (ckid; RIFF or LIST with fccType),
// within `parent` when given. Leaves the file at the chunk's data (after the
// type field of RIFF and LIST). Sizes are taken from the file: a chunk that
// reaches beyond its parent or the file ends the search.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves to the end of the chunk, past its pad byte when its size is odd.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);

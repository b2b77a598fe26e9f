#pragma once
// The library's own RIFF WAVE reader: call-backs of the sample loader and the
// stream opener over mmio, and the "QBFM" I/O procedure that serves files out
// of a BigFile archive once one is set (SoundManager::SetArchive).
#include "sound/SoundTypes.h"

#include "mmsys/MmIo.h"

class BigFileArchive;

// The user value of the call-backs, one per loaded or streamed file; owned by
// its sample or stream (flag 0x400), which frees it with std::free.
struct WavReader {
    HMMIO file;  // null until the first info call and between close and info
    MMCKINFO riff;
    MMCKINFO chunk;  // "fmt ", then "data"
    uint32_t formatBytes;
    uint32_t dataBytes;
    WAVEFORMATEX format;  // the first 20 bytes of "fmt ", a WAVEFORMATEX
    SoundManager* manager;
    BigFileArchive* archive;  // the archive in force when the file was first opened
    uint32_t firstOpen;
};

// Opens the file and finds its format and data: a RIFF form "WAVE" with a
// "fmt " chunk of 16 bytes or more and a nonempty "data" chunk. The format
// tag is not looked at: the data plays as PCM. A data chunk that claims more
// than the file holds is reported no larger than the file, so that reading it
// comes up short instead of reaching past the file. Leaves the file at the data.
int WavInfo(const char* name, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
            void* reader);
// 1 when exactly `bytes` bytes were read.
int WavRead(void* destination, uint32_t bytes, void* reader);
// SOUND_SEEK_ origins; -1 for any other.
int32_t WavSeek(int32_t offset, uint32_t origin, void* reader);
int WavClose(void* reader);

// Serves "name.QBFM+ext" from the archive set when it was opened, as the
// entry "name.ext": open, read, seek and close; writing is refused.
LRESULT ArchiveIOProc(MMIOINFO* info, UINT message, LPARAM param1, LPARAM param2);

#pragma once
// Reading APC files (a 32-byte header, then 4-bit ADPCM codes) through the
// engine's file functions, behind the sound library's loader and stream
// call-backs. The same call-backs load samples whole (on the main thread) and
// feed streamed musics (on the library's timer thread); each touches only the
// reader it is handed.
#include <cstdint>

#include "adpcm/ApcCodec.h"

struct TApcReader {
    void* file = nullptr;  // engine file handle; null when closed
    AdpcmStream stream{};
    uint8_t header[ADPCM_HEADER_SIZE]{};
    uint8_t restart = 0;  // the next read starts the decoder again from the header
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t bytesPerFrame = 0;
    int32_t capacity = 0;
    uint8_t* buffer = nullptr;  // the codes read for one call
};

// Information call-back: opens the file, reads its header and answers the PCM
// size and format. 1, or 0 (the file then closed).
int ReadWavInfo(const char* fileName, uint32_t* pcmBytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
                void* reader);

// The reading call-back lives under the closing call-back's name.
struct ReadWavDatas {
    // Reads the codes for `bytes` bytes of PCM and decodes them into `output`.
    // When the whole sound has been decoded, the next read starts over from the
    // header's decoder values: that is how a looping music loops. 1 or 0.
    static int Adpcm_InitDecodeStream(void* output, uint32_t bytes, void* reader);
};

// Seeking call-back: origins 1 (start), 2 (current) and 4 (end); the new
// position, or -1.
int32_t ReadWavSeek(int32_t offset, uint32_t origin, void* reader);

// Closing call-back: closes the file and frees the buffer. 1.
int ReadWavDatas(void* reader);

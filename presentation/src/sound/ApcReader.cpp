// The APC reading call-backs over the engine's file functions (pack archives
// first, then the disk).
#include "presentation/sound/ApcReader.h"

#include <cstdio>
#include <cstdlib>

#include "game/core/Trace.h"
#include "game/pack/PackFileFunctions.h"

namespace {

constexpr int32_t kBufferBytes = 2048;
// A buffer grown past this by a large request (a whole sample) shrinks back.
constexpr int32_t kShrinkAbove = 16384;

TApcReader* Reader(void* user) { return static_cast<TApcReader*>(user); }

const char* CodecText(int code, char (&text)[128])
{
    Adpcm_GetErrorString(code, text, sizeof text);
    return text;
}

void CloseFile(TApcReader* r)
{
    if (r->file) gFileInterface->close(r->file);
    r->file = nullptr;
}

void FreeBuffer(TApcReader* r)
{
    std::free(r->buffer);
    r->buffer = nullptr;
    r->capacity = 0;
}

// The code bytes that hold the codes of `frames` frames from where the decoder
// stands: one a frame in stereo; in mono two codes a byte, less the low code of
// a byte already read.
uint32_t CodeBytesFor(const TApcReader* r, uint32_t frames)
{
    if (r->channels == 2) return frames;
    const uint32_t codes = r->stream.fHalfByte && frames > 0 ? frames - 1 : frames;
    return (codes + 1) / 2;
}

// The size of the open file; the position is kept.
long FileSize(void* file)
{
    const long at = gFileInterface->tell(file);
    if (gFileInterface->seek(file, 0, SEEK_END) != 0) return -1;
    const long size = gFileInterface->tell(file);
    gFileInterface->seek(file, at, SEEK_SET);
    return size;
}

}  // namespace

int ReadWavInfo(const char* fileName, uint32_t* pcmBytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
                void* user)
{
    TApcReader* r = Reader(user);
    char text[128];
    r->file = nullptr;
    if (int e = Adpcm_Init(ADPCM_VERSION)) {
        TraceError("ReadWavInfo error in Adpcm_Init: %s ,for %s", CodecText(e, text), fileName);
        return 0;
    }
    r->file = gFileInterface->open(fileName, "rb");
    if (!r->file) {
        TraceError("ReadWavInfo cannot open %s", fileName);
        return 0;
    }
    int stereo = 0;
    if (gFileInterface->read(r->header, 1, ADPCM_HEADER_SIZE, r->file) != ADPCM_HEADER_SIZE ||
        Adpcm_GetPcmSize(r->header, pcmBytes, frequency, &stereo) != ADPCM_OK) {
        TraceError("ReadWavInfo error in Adpcm_GetPcmSize for %s", fileName);
        CloseFile(r);
        return 0;
    }
    // The header's sample count is only believed as far as the file holds its
    // codes, so that a damaged file cannot ask for any amount of memory.
    const uint64_t frames = *pcmBytes / (stereo ? 4u : 2u);
    const uint64_t codeBytes = stereo ? frames : (frames + 1) / 2;
    const long size = FileSize(r->file);
    if (size < 0 || uint64_t(size) < ADPCM_HEADER_SIZE + codeBytes) {
        TraceError("ReadWavInfo: %s holds fewer codes than its header says", fileName);
        CloseFile(r);
        return 0;
    }
    r->restart = 1;
    r->channels = stereo ? 2 : 1;
    r->bits = 16;
    r->bytesPerFrame = stereo ? 4 : 2;
    *bits = 16;
    *channels = static_cast<uint32_t>(r->channels);
    r->buffer = static_cast<uint8_t*>(std::malloc(kBufferBytes));
    if (!r->buffer) {
        TraceError("ReadWavInfo error in malloc for %s", fileName);
        r->capacity = 0;
        CloseFile(r);
        return 0;
    }
    r->capacity = kBufferBytes;
    return 1;
}

int ReadWavDatas::Adpcm_InitDecodeStream(void* output, uint32_t bytes, void* user)
{
    TApcReader* r = Reader(user);
    char text[128];
    if (!r->file || r->bytesPerFrame <= 0) {
        TraceError("ReadWavDatas::Adpcm_InitDecodeStream File is NULL!!!");
        return 0;
    }
    const uint32_t frames = bytes / static_cast<uint32_t>(r->bytesPerFrame);
    if (r->restart) {
        if (int e = ::Adpcm_InitDecodeStream(r->header, ADPCM_HEADER_SIZE, &r->stream))
            TraceError("ReadWavDatas::Adpcm_InitDecodeStream %s", CodecText(e, text));
        r->restart = 0;
    }
    const uint32_t codeBytes = CodeBytesFor(r, frames);
    if (uint64_t(r->capacity) < codeBytes) {
        auto* grown = static_cast<uint8_t*>(std::realloc(r->buffer, codeBytes));
        if (!grown) {
            FreeBuffer(r);
            return 0;
        }
        r->buffer = grown;
        r->capacity = static_cast<int32_t>(codeBytes);
    }
    // A short read is a failed read: decoding garbage past the end would click.
    if (codeBytes > 0 && gFileInterface->read(r->buffer, 1, codeBytes, r->file) != codeBytes) {
        TraceError("ReadWavDatas::Adpcm_InitDecodeStream cannot read %u bytes", codeBytes);
        return 0;
    }

    const uint8_t* input = r->stream.pData;
    const uint32_t inputSize = r->stream.dataSize;
    r->stream.pData = r->buffer;
    r->stream.dataSize = codeBytes;
    void* out = output;
    uint32_t missing = 0;
    const int e = Adpcm_DecodeStream(&out, &r->stream, frames, &missing);
    r->stream.pData = input;
    r->stream.dataSize = inputSize;
    if (e != ADPCM_OK) {
        TraceError("ReadWavDatas::Adpcm_DecodeStream %s", CodecText(e, text));
        return 0;
    }
    if (missing != 0) {
        TraceError("ReadWavDatas::Adpcm_DecodeStream nbSamplesRemain != 0");
        return 0;
    }
    if (r->stream.nbSamplesRemain == 0) r->restart = 1;
    if (r->capacity > kShrinkAbove) {
        auto* shrunk = static_cast<uint8_t*>(std::realloc(r->buffer, kBufferBytes));
        if (shrunk) {
            r->buffer = shrunk;
            r->capacity = kBufferBytes;
        } else {
            FreeBuffer(r);
        }
    }
    return 1;
}

int32_t ReadWavSeek(int32_t offset, uint32_t origin, void* user)
{
    TApcReader* r = Reader(user);
    if (!r->file) {
        TraceError("ReadWavSeek Error File is NULL!!!");
        return -1;
    }
    int whence;
    switch (origin) {
    case 1: whence = SEEK_SET; break;
    case 2: whence = SEEK_CUR; break;
    case 4: whence = SEEK_END; break;
    default:
        TraceError("ReadWavSeek Error");
        return -1;
    }
    if (gFileInterface->seek(r->file, offset, whence) != 0) {
        TraceError("ReadWavSeek Error");
        return -1;
    }
    const long at = gFileInterface->tell(r->file);
    return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

int ReadWavDatas(void* user)
{
    TApcReader* r = Reader(user);
    CloseFile(r);
    FreeBuffer(r);
    return 1;
}

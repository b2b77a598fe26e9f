/*
 * Stores texts in a stream as string chunks and reads them back, from plain or 16-bit chunks. The
 * write pads each text with zeros to a multiple of four bytes. The read skips other chunks until
 * it meets a text, picks the caller's buffer or a new one, fills it in pieces and makes sure that
 * it ends in a zero. A separate helper takes the first two bytes of a struct chunk and steps over
 * the rest.
 */
#include "RwStringStream.h"

#include <cstring>

#include "RwEngine.h"
#include "RwStreamBounds.h"

namespace {

constexpr RwUInt32 kPiece8 = 64;
// Must stay even, or a 16-bit unit would be split between two pieces and lost.
constexpr RwUInt32 kPiece16 = 128;

bool VersionAccepted(RwUInt32 version)
{
    return version >= rwLIBRARYOLDESTVERSION && version <= rwLIBRARYVERSION;
}

// The buffer the `chars` stored characters (their zero included) go into: the
// caller's when they fit, else a new one of `allocate` bytes.
RwChar *Destination(RwChar *buffer, RwUInt32 bufferSize, RwUInt32 chars, RwUInt32 allocate)
{
    // Even an empty text needs one character, for the zero that Terminate writes.
    const RwUInt32 needed = chars ? chars : 1;
    if (buffer) {
        if (needed > bufferSize) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        return buffer;
    }
    // An empty chunk asks for 0 bytes, which is raised to that one character.
    if (allocate < needed) allocate = needed;
    RwChar *out = (RwChar *)RwMalloc(allocate);
    if (out == nullptr) RwErrorReport(E_RW_NOMEM, allocate);
    return out;
}

// A stored text that lacks its zero is cut at its last character.
void Terminate(RwChar *text, RwUInt32 chars)
{
    // Four stored characters "abcd" without a zero become "abc"; with no characters at all the
    // zero goes to the first place.
    if (chars == 0 || std::memchr(text, 0, chars) == nullptr) text[chars ? chars - 1 : 0] = 0;
}

RwChar *ReadPlain(RwChar *buffer, RwUInt32 bufferSize, RwStream *stream, RwUInt32 length)
{
    RwChar *out = Destination(buffer, bufferSize, length, length);
    if (out == nullptr) return nullptr;
    for (RwUInt32 done = 0; done < length;) {
        const RwUInt32 piece = length - done < kPiece8 ? length - done : kPiece8;
        if (RwStreamRead(stream, out + done, piece) != piece) {
            // Only a buffer allocated here is freed; the caller's stays with the caller, partly
            // filled.
            if (out != buffer) RwFree(out);
            return nullptr;
        }
        done += piece;
    }
    Terminate(out, length);
    return out;
}

// Each 16-bit unit keeps its low byte.
RwChar *ReadWide(RwChar *buffer, RwUInt32 bufferSize, RwStream *stream, RwUInt32 length)
{
    // An odd last byte is read but not stored: a length of 5 gives 2 characters.
    const RwUInt32 chars = length / 2;
    RwChar *out = Destination(buffer, bufferSize, chars, length);
    if (out == nullptr) return nullptr;
    RwUInt8 piece[kPiece16];
    RwUInt32 stored = 0;
    for (RwUInt32 done = 0; done < length;) {
        const RwUInt32 size = length - done < kPiece16 ? length - done : kPiece16;
        if (RwStreamRead(stream, piece, size) != size) {
            if (out != buffer) RwFree(out);
            return nullptr;
        }
        for (RwUInt32 i = 0; i + 1 < size && stored < chars; i += 2) out[stored++] = (RwChar)piece[i];
        done += size;
    }
    Terminate(out, chars);
    return out;
}

}  // namespace

RwUInt32 RwStringStreamGetSize(const RwChar *string)
{
    const RwUInt32 length = string ? (RwUInt32)std::strlen(string) : 0;
    // Leaves room for one to four zeros: a length of 3 gives 4, a length of 4 gives 8, and a null
    // or empty text gives 4.
    return (length + 4) & ~3u;
}

const RwChar *RwStringStreamWrite(const RwChar *string, RwStream *stream)
{
    // A null text is written as an empty one, so a null result means only that the writing failed.
    const RwChar *text = string ? string : "";
    const RwUInt32 length = (RwUInt32)std::strlen(text);
    const RwUInt32 size = RwStringStreamGetSize(text);
    static const RwUInt8 zeros[4] = {0, 0, 0, 0};
    if (!RwStreamWriteChunkHeader(stream, rwID_STRING, size, rwLIBRARYVERSION) ||
        !RwStreamWrite(stream, text, length) || !RwStreamWrite(stream, zeros, size - length))
        return nullptr;
    return text;
}

// With a null `buffer` the result is a new block that the caller must free with RwFree, and
// `bufferSize` is not looked at.
RwChar *RwStringStreamRead(RwChar *buffer, RwStream *stream, RwUInt32 bufferSize)
{
    for (;;) {
        RwUInt32 type, length, version;
        if (!RwStreamReadChunkHeader(stream, &type, &length, &version)) return nullptr;
        // The version is checked on skipped chunks too, so one outside the accepted range ends the
        // search.
        if (!VersionAccepted(version)) {
            RwErrorReport(E_RW_BADVERSION);
            return nullptr;
        }
        // The length comes from the stream, so it is checked before Destination allocates that
        // much.
        if ((type == rwID_STRING || type == rwID_UNICODESTRING) && !RwStreamCanSupply(stream, length)) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        if (type == rwID_STRING) return ReadPlain(buffer, bufferSize, stream, length);
        if (type == rwID_UNICODESTRING) return ReadWide(buffer, bufferSize, stream, length);
        if (!RwStreamSkip(stream, length)) return nullptr;
    }
}

RwStreamStructPrefix *RwStreamReadStructPrefix(RwStream *stream, RwStreamStructPrefix *pair, RwUInt32 *size)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwUInt8 prefix[4];
    if (length < sizeof(prefix) || RwStreamRead(stream, prefix, sizeof(prefix)) != sizeof(prefix)) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    // The pair and `size`, which counts the chunk header too, are set before the final skip, so
    // they have changed even if that skip fails.
    pair->first = prefix[0];
    pair->second = prefix[1];
    *size = length + rwCHUNKHEADERSIZE;
    return RwStreamSkip(stream, length - (RwUInt32)sizeof(prefix)) ? pair : nullptr;
}

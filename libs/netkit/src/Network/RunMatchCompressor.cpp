/*
 * Packs a buffer as literals, byte runs and back-references, and unpacks it again. The packed form
 * is a flag byte, then groups of a 16-bit control word and up to 16 items, one bit per item from
 * the top down, 1 for a coded one. Input that coding would make longer is stored behind a copy
 * flag instead; a single byte travels bare, without a flag. Both directions use kMinRun and
 * kMinMatch, so changing either changes the format.
 */
#include "Network/RunMatchCompressor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace netkit {

namespace {

constexpr uint32_t kMinRun = 16;
// A run's length less kMinRun has to fit 12 bits, as the top four bits of its first two bytes stay
// 0 to mark a run: 4095 - 16 = 4079 fits.
constexpr uint32_t kMaxRun = 4095;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kWindow = 4096;
// Cannot be a real position: coded input is at most 65535 bytes, so the last position is 65534.
constexpr uint16_t kNone = 0xFFFF;

// Maps three bytes to one of 4096 table slots; the caller makes sure that three remain. A
// collision costs at most a missed match, since candidates are compared byte by byte.
uint32_t Hash(const uint8_t* p)
{
    return ((40543u * (((static_cast<uint32_t>(p[0]) << 4 ^ p[1]) << 4) ^ p[2])) >> 4) & 0xFFF;
}

uint32_t Stored(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    if (ulInSize + 1 > ulOutCapacity) return Compressor::FAILED;
    pOut[0] = RunMatchCompressor::FLAG_COPY;
    std::memcpy(pOut + 1, pIn, ulInSize);
    return ulInSize + 1;
}

}  // namespace

uint32_t RunMatchCompressor::DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    if (ulInSize == 0) return 0;
    if (ulInSize == 1) {
        if (ulOutCapacity < 1) return FAILED;
        pOut[0] = pIn[0];
        return 1;
    }
    // Positions are 16-bit; anything longer is stored.
    if (ulInSize > 0xFFFF) return Stored(pIn, ulInSize, pOut, ulOutCapacity);

    // Coding stops as soon as the output would outgrow the input.
    std::vector<uint8_t> vOut(ulInSize + 1);
    std::vector<uint16_t> vTable(4096, kNone);
    vOut[0] = FLAG_COMPRESS;
    uint32_t ulOut = 3, ulControlAt = 1;
    uint32_t ulControl = 0, ulControlBits = 0;
    uint32_t ulPos = 0;
    bool bFits = true;
    auto emit = [&](std::initializer_list<uint8_t> bytes) {
        // Keeps ulOut within ulInSize, so coded output is at least one byte shorter than the
        // stored form.
        if (ulOut + bytes.size() > ulInSize) {
            bFits = false;
            return;
        }
        for (uint8_t b : bytes) vOut[ulOut++] = b;
    };
    while (ulPos < ulInSize && bFits) {
        // Flushed only when another item follows, so no control word is left without items at the
        // end.
        if (ulControlBits == 16) {
            vOut[ulControlAt] = static_cast<uint8_t>(ulControl >> 8);
            vOut[ulControlAt + 1] = static_cast<uint8_t>(ulControl);
            if (ulOut + 2 > ulInSize) {
                bFits = false;
                break;
            }
            ulControlAt = ulOut;
            ulOut += 2;
            ulControl = ulControlBits = 0;
        }
        uint32_t ulRun = 1;
        while (ulPos + ulRun < ulInSize && ulRun < kMaxRun && pIn[ulPos + ulRun] == pIn[ulPos]) ++ulRun;
        bool bCoded = false;
        if (ulRun >= kMinRun) {
            const uint32_t n = ulRun - kMinRun;
            // Twenty equal bytes are sent as 00 00 04 and the byte itself.
            emit({0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF), pIn[ulPos]});
            ulPos += ulRun;
            bCoded = true;
        } else if (ulPos + kMinMatch <= ulInSize) {
            uint16_t& usEntry = vTable[Hash(pIn + ulPos)];
            const uint32_t ulCandidate = usEntry;
            usEntry = static_cast<uint16_t>(ulPos);
            if (ulCandidate != kNone && ulPos - ulCandidate < kWindow) {
                const uint32_t ulLimit = std::min(kMaxMatch, ulInSize - ulPos);
                uint32_t ulLength = 0;
                while (ulLength < ulLimit && pIn[ulCandidate + ulLength] == pIn[ulPos + ulLength]) ++ulLength;
                if (ulLength >= kMinMatch) {
                    // Distance 5 and length 7 give 5 << 4 | 4 = 0x54, sent as 00 54. The distance
                    // is at least 1 here, which keeps 0 free to mark a run.
                    const uint32_t ulWord = (ulPos - ulCandidate) << 4 | (ulLength - kMinMatch);
                    emit({static_cast<uint8_t>(ulWord >> 8), static_cast<uint8_t>(ulWord)});
                    ulPos += ulLength;
                    bCoded = true;
                }
            }
        }
        if (!bCoded) {
            emit({pIn[ulPos]});
            ++ulPos;
        }
        ulControl = ulControl << 1 | (bCoded ? 1 : 0);
        ++ulControlBits;
    }
    if (!bFits) return Stored(pIn, ulInSize, pOut, ulOutCapacity);
    // Moves the last group's first bit up to bit 15, where the decoder starts: five items shift by
    // 11.
    ulControl <<= 16 - ulControlBits;
    vOut[ulControlAt] = static_cast<uint8_t>(ulControl >> 8);
    vOut[ulControlAt + 1] = static_cast<uint8_t>(ulControl);
    if (ulOut > ulOutCapacity) return FAILED;
    std::memcpy(pOut, vOut.data(), ulOut);
    return ulOut;
}

// Checks the room for each item before reading or writing it, and returns FAILED at the first that
// does not fit, when pOut may already be partly written.
uint32_t RunMatchCompressor::DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut,
                                          uint32_t ulOutCapacity)
{
    if (ulInSize == 0) return 0;
    if (ulInSize == 1) {
        if (ulOutCapacity < 1) return FAILED;
        pOut[0] = pIn[0];
        return 1;
    }
    if (pIn[0] == FLAG_COPY) {
        if (ulInSize - 1 > ulOutCapacity) return FAILED;
        std::memcpy(pOut, pIn + 1, ulInSize - 1);
        return ulInSize - 1;
    }
    if (pIn[0] != FLAG_COMPRESS) return FAILED;
    uint32_t ulRead = 1, ulOut = 0;
    uint32_t ulControl = 0, ulControlBits = 0;
    while (ulRead < ulInSize) {
        if (ulControlBits == 0) {
            if (ulRead + 2 > ulInSize) return FAILED;
            ulControl = static_cast<uint32_t>(pIn[ulRead]) << 8 | pIn[ulRead + 1];
            ulRead += 2;
            ulControlBits = 16;
            if (ulRead >= ulInSize) break;
        }
        const bool bCoded = (ulControl & 0x8000) != 0;
        ulControl <<= 1;
        --ulControlBits;
        if (!bCoded) {
            if (ulOut >= ulOutCapacity) return FAILED;
            pOut[ulOut++] = pIn[ulRead++];
            continue;
        }
        if (ulRead + 2 > ulInSize) return FAILED;
        const uint32_t ulWord = static_cast<uint32_t>(pIn[ulRead]) << 8 | pIn[ulRead + 1];
        const uint32_t ulDistance = ulWord >> 4;
        if (ulDistance == 0) {
            if (ulRead + 4 > ulInSize) return FAILED;
            const uint32_t ulRun = ((ulWord & 0x0F) << 8 | pIn[ulRead + 2]) + kMinRun;
            if (ulOut + ulRun > ulOutCapacity) return FAILED;
            std::memset(pOut + ulOut, pIn[ulRead + 3], ulRun);
            ulOut += ulRun;
            ulRead += 4;
        } else {
            const uint32_t ulLength = (ulWord & 0x0F) + kMinMatch;
            // A distance beyond what has been written would read from before pOut.
            if (ulDistance > ulOut || ulOut + ulLength > ulOutCapacity) return FAILED;
            // Byte by byte: an overlapping copy repeats the pattern.
            for (uint32_t i = 0; i < ulLength; ++i, ++ulOut) pOut[ulOut] = pOut[ulOut - ulDistance];
            ulRead += 2;
        }
    }
    return ulOut;
}

}  // namespace netkit

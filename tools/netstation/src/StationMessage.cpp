/*
 * Makes, checks and digests message bodies that follow from the seed, the number and the sizes
 * alone. MakeBody draws a size and filler and puts the checksum in front, and ReadBody checks it
 * again. RunDigest makes the same bodies without any traffic, which gives the digest that a
 * faultless run chains up message by message.
 */
#include "netstation/StationMessage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace netstation {

namespace {

// splitmix64: every number of a run gets its own stream.
uint64_t Mix(uint64_t& ui64State)
{
    uint64_t z = (ui64State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t Crc(const uint8_t* pucBytes, uint32_t ulSize)
{
    return static_cast<uint32_t>(crc32(0L, pucBytes, ulSize));
}

}  // namespace

std::vector<uint8_t> MakeBody(uint32_t ulSeed, uint32_t ulNumber, SizeRange oSizes)
{
    // Seed in the high half, number in the low one, so no two pairs start from the same state.
    uint64_t ui64State = static_cast<uint64_t>(ulSeed) << 32 | ulNumber;
    const uint32_t ulMinimum = std::max(oSizes.ulMinimum, HEADER_SIZE);
    const uint32_t ulMaximum = std::max(oSizes.ulMaximum, ulMinimum);
    const uint32_t ulSize = ulMinimum + static_cast<uint32_t>(Mix(ui64State) % (ulMaximum - ulMinimum + 1));
    std::vector<uint8_t> body(ulSize);
    for (uint32_t i = HEADER_SIZE; i < ulSize; i += 8) {
        const uint64_t ui64Bits = Mix(ui64State);
        // The last piece may be short: a body of 13 bytes takes 5 from its only draw.
        std::memcpy(&body[i], &ui64Bits, std::min<uint32_t>(8, ulSize - i));
    }
    const uint32_t ulCrc = Crc(body.data() + HEADER_SIZE, ulSize - HEADER_SIZE);
    std::memcpy(&body[0], &ulNumber, 4);
    std::memcpy(&body[4], &ulCrc, 4);
    return body;
}

bool ReadBody(const uint8_t* pucBody, uint32_t ulSize, uint32_t& ulNumber)
{
    if (ulSize < HEADER_SIZE) return false;
    uint32_t ulCrc;
    // The number is handed out even when the checksum then fails; a short body leaves the caller's
    // value as it was.
    std::memcpy(&ulNumber, pucBody, 4);
    std::memcpy(&ulCrc, pucBody + 4, 4);
    return ulCrc == Crc(pucBody + HEADER_SIZE, ulSize - HEADER_SIZE);
}

uint32_t ChainDigest(uint32_t ulDigest, const uint8_t* pucBody, uint32_t ulSize)
{
    // zlib carries on from the digest given, so chaining A and then B equals one CRC over A
    // followed by B.
    return static_cast<uint32_t>(crc32(ulDigest, pucBody, ulSize));
}

uint32_t RunDigest(uint32_t ulSeed, uint32_t ulCount, SizeRange oSizes)
{
    uint32_t ulDigest = 0;
    for (uint32_t ulNumber = 1; ulNumber <= ulCount; ++ulNumber) {
        const std::vector<uint8_t> body = MakeBody(ulSeed, ulNumber, oSizes);
        ulDigest = ChainDigest(ulDigest, body.data(), static_cast<uint32_t>(body.size()));
    }
    return ulDigest;
}

}  // namespace netstation

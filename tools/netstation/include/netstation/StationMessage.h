#pragma once
// The messages the station program exchanges, shared with the tests that check
// them. A message body is
//
//   offset 0   uint32  number, 1 for the first message of a run
//   offset 4   uint32  CRC-32 of the bytes from offset 8 to the end
//   offset 8   bytes   filler drawn from the run's seed and the number
//
// all little-endian; the body is the whole message after the kit's length word.
// Sizes are the whole body, at least 8 bytes.
#include <cstdint>
#include <vector>

namespace netstation {

constexpr uint32_t HEADER_SIZE = 8;

struct SizeRange {
    uint32_t ulMinimum = 64;
    uint32_t ulMaximum = 64;
};

// The body of message `number` of a run; the same seed, number and sizes give
// the same bytes.
std::vector<uint8_t> MakeBody(uint32_t ulSeed, uint32_t ulNumber, SizeRange oSizes);

// The number of a body whose checksum holds; false for a short or damaged one.
bool ReadBody(const uint8_t* pucBody, uint32_t ulSize, uint32_t& ulNumber);

// The run's digest: CRC-32 chained over every body in order, from 0.
uint32_t ChainDigest(uint32_t ulDigest, const uint8_t* pucBody, uint32_t ulSize);
uint32_t RunDigest(uint32_t ulSeed, uint32_t ulCount, SizeRange oSizes);

}  // namespace netstation

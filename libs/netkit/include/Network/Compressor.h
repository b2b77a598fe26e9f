#pragma once
// The packet compressors' common part: one call at a time under the lock, and
// the statistics of compression.
#include <cstdint>

#include "Utility/CriticalSection.h"

namespace netkit {

class Compressor {
public:
    // Returned when the output would not fit its capacity, or the input is not
    // a sound compressed datagram.
    static constexpr uint32_t FAILED = 0xFFFFFFFF;

    virtual ~Compressor() = default;

    // Both write at most `outCapacity` bytes and never read past `inSize`.
    uint32_t Compress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity);
    uint32_t Decompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity);
    // Bytes given out over bytes taken in by compression; 0 before any input.
    double GetRatio();

protected:
    virtual uint32_t DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) = 0;
    virtual uint32_t DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) = 0;

private:
    CriticalSection m_cs;
    uint32_t m_ulBytesIn = 0;
    uint32_t m_ulBytesOut = 0;
};

}  // namespace netkit

#pragma once
// Runs of identical bytes and back references found through a 4096-entry hash
// of 3-byte strings, sixteen items to a big-endian control word. Datagrams that
// do not shrink are stored behind the flag byte 0x80.
#include <cstdint>

#include "Network/Compressor.h"

namespace netkit {

class RunMatchCompressor : public Compressor {
public:
    static constexpr uint8_t FLAG_COMPRESS = 0x40;
    static constexpr uint8_t FLAG_COPY = 0x80;

protected:
    uint32_t DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;
    uint32_t DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;
};

}  // namespace netkit

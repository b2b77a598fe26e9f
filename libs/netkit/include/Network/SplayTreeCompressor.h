#pragma once
// An adaptive prefix code over the 256 byte values and an end marker, kept in a
// semi-splayed tree that every datagram starts afresh.
#include <cstdint>

#include "Network/Compressor.h"

namespace netkit {

class SplayTreeCompressor : public Compressor {
public:
    static constexpr uint16_t ROOT = 0;
    static constexpr uint16_t NB_INTERNAL = 256;
    static constexpr uint16_t END_OF_DATA = 256;
    static constexpr uint16_t NB_NODES = 513;

    SplayTreeCompressor();

protected:
    uint32_t DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;
    uint32_t DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;

private:
    void Reset();
    void Splay(uint16_t usSymbol);
    // False when the output is full.
    bool CodeSymbol(uint16_t usSymbol);
    bool PutBit(bool bBit);

    uint16_t m_ausLeft[NB_INTERNAL];
    uint16_t m_ausRight[NB_INTERNAL];
    uint8_t m_aucParent[NB_NODES];
    uint16_t m_ausInitialLeft[NB_INTERNAL];
    uint16_t m_ausInitialRight[NB_INTERNAL];
    uint8_t m_aucInitialParent[NB_NODES];
    static constexpr uint8_t s_aucMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    uint32_t m_ulBitPosition = 0;
    uint8_t m_ucCurrentByte = 0;
    uint32_t m_ulInCursor = 0;
    uint32_t m_ulOutCursor = 0;
    uint8_t* m_pOut = nullptr;
    uint32_t m_ulOutCapacity = 0;
};

}  // namespace netkit

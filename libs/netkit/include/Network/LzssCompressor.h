#pragma once
// LZSS over a 4096-byte ring with binary search trees: literals and
// (position, length) pairs of 3 to 18 bytes, eight items to a flag byte.
#include <cstdint>

#include "Network/Compressor.h"

namespace netkit {

class LzssCompressor : public Compressor {
public:
    static constexpr int N = 4096;
    static constexpr int F = 18;
    static constexpr int THRESHOLD = 2;
    static constexpr int NIL = N;

    LzssCompressor();

protected:
    uint32_t DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;
    uint32_t DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity) override;

private:
    // The ring as every call starts from it.
    void ResetRing();
    // Empties the trees: only the nodes the last compression linked.
    void ResetTrees();
    void InsertNode(int r);
    void DeleteNode(int p);
    // Whether the trees would find no match of three bytes or more in the
    // input: no three bytes come back, and none that could match the ring's
    // initial spaces starts with one. False may also mean "not sure".
    bool CodesAsLiterals(const uint8_t* pIn, uint32_t ulInSize);

    uint8_t m_aucRing[N + F - 1];
    int m_aiLeft[N + 1];
    int m_aiRight[N + 257];
    int m_aiParent[N + 1];
    int m_iMatchPosition = 0;
    int m_iMatchLength = 0;
    // Ring positions from FIRST_NODE on that the trees may link, in order:
    // a compression links only those its input reached.
    static constexpr int FIRST_NODE = N - 2 * F;
    int m_iLinkedNodes = N;
    // Inputs up to this size are looked at for literals only; three bytes'
    // hash marks a bit of the table, which is empty between calls.
    static constexpr uint32_t MAX_LITERALS_CHECK = 256;
    uint64_t m_aui64Seen[65536 / 64] = {};
};

}  // namespace netkit

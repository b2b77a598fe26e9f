/*
 * Compresses a datagram with an adaptive prefix code: a symbol is sent as its path from root to
 * leaf in a binary tree, which is then rearranged so that symbols in frequent use get shorter
 * paths. Both directions start from the same balanced tree and call Splay after each symbol, so
 * the trees stay in step and no table is sent. Reset at the start of a call lets each datagram
 * decode on its own. Tree, bit position and cursors are members, so one object can run only one
 * call at a time.
 */
#include "Network/SplayTreeCompressor.h"

#include <cstring>

namespace netkit {

SplayTreeCompressor::SplayTreeCompressor()
{
    m_aucInitialParent[ROOT] = 0;
    // Heap layout: node 2 has the children 5 and 6, and both (5 - 1) >> 1 and (6 - 1) >> 1 give 2
    // again.
    for (uint16_t n = 1; n < NB_NODES; ++n) m_aucInitialParent[n] = static_cast<uint8_t>((n - 1) >> 1);
    for (uint16_t n = 0; n < NB_INTERNAL; ++n) {
        m_ausInitialLeft[n] = static_cast<uint16_t>(2 * n + 1);
        m_ausInitialRight[n] = static_cast<uint16_t>(2 * n + 2);
    }
    Reset();
}

void SplayTreeCompressor::Reset()
{
    std::memcpy(m_ausLeft, m_ausInitialLeft, sizeof m_ausLeft);
    std::memcpy(m_ausRight, m_ausInitialRight, sizeof m_ausRight);
    std::memcpy(m_aucParent, m_aucInitialParent, sizeof m_aucParent);
    m_ulBitPosition = 0;
    m_ucCurrentByte = 0;
    m_ulInCursor = m_ulOutCursor = 0;
}

void SplayTreeCompressor::Splay(uint16_t usSymbol)
{
    uint16_t a = static_cast<uint16_t>(NB_INTERNAL + usSymbol);
    // Each round swaps a with its parent's sibling b, which lifts a by one level, then goes on
    // from the grandparent. A leaf at depth 4 moves to 3, then the subtree holding it moves from 2
    // to 1, so the leaf ends at depth 2.
    do {
        const uint16_t c = m_aucParent[a];
        // A child of the root has no grandparent to move up to.
        if (c == ROOT) break;
        const uint16_t d = m_aucParent[c];
        uint16_t b;
        if (m_ausLeft[d] == c) {
            b = m_ausRight[d];
            m_ausRight[d] = a;
        } else {
            b = m_ausLeft[d];
            m_ausLeft[d] = a;
        }
        if (m_ausLeft[c] == a)
            m_ausLeft[c] = b;
        else
            m_ausRight[c] = b;
        m_aucParent[a] = static_cast<uint8_t>(d);
        m_aucParent[b] = static_cast<uint8_t>(c);
        a = d;
    } while (a != ROOT);
}

bool SplayTreeCompressor::PutBit(bool bBit)
{
    if (bBit) m_ucCurrentByte |= s_aucMasks[m_ulBitPosition];
    if (++m_ulBitPosition == 8) {
        if (m_ulOutCursor >= m_ulOutCapacity) return false;
        m_pOut[m_ulOutCursor++] = m_ucCurrentByte;
        m_ucCurrentByte = 0;
        m_ulBitPosition = 0;
    }
    return true;
}

bool SplayTreeCompressor::CodeSymbol(uint16_t usSymbol)
{
    // The path is found leaf to root and sent root to leaf. A path is at most
    // one step per internal node.
    bool abPath[NB_INTERNAL + 1];
    int iDepth = 0;
    uint16_t a = static_cast<uint16_t>(NB_INTERNAL + usSymbol);
    do {
        const uint16_t up = m_aucParent[a];
        abPath[iDepth++] = m_ausRight[up] == a;
        a = up;
    } while (a != ROOT);
    while (iDepth > 0)
        if (!PutBit(abPath[--iDepth])) return false;
    // Only after the path is sent: the decoder can rearrange its tree only once it knows the
    // symbol.
    Splay(usSymbol);
    return true;
}

uint32_t SplayTreeCompressor::DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    if (ulInSize == 0) return 0;
    Reset();
    m_pOut = pOut;
    m_ulOutCapacity = ulOutCapacity;
    for (m_ulInCursor = 0; m_ulInCursor < ulInSize; ++m_ulInCursor)
        if (!CodeSymbol(pIn[m_ulInCursor])) return FAILED;
    // The last byte may be padded, so the decoder needs this marker to know where the symbols end.
    if (!CodeSymbol(END_OF_DATA)) return FAILED;
    if (m_ulBitPosition > 0) {
        if (m_ulOutCursor >= m_ulOutCapacity) return FAILED;
        pOut[m_ulOutCursor++] = m_ucCurrentByte;
    }
    return m_ulOutCursor;
}

uint32_t SplayTreeCompressor::DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut,
                                           uint32_t ulOutCapacity)
{
    if (ulInSize == 0) return 0;
    Reset();
    for (;;) {
        uint16_t a = ROOT;
        do {
            if (m_ulBitPosition == 0) {
                // Data that ends without the end marker is not a sound datagram.
                if (m_ulInCursor >= ulInSize) return FAILED;
                m_ucCurrentByte = pIn[m_ulInCursor++];
            }
            const bool bBit = (m_ucCurrentByte & s_aucMasks[m_ulBitPosition]) != 0;
            m_ulBitPosition = (m_ulBitPosition + 1) & 7;
            a = bBit ? m_ausRight[a] : m_ausLeft[a];
        } while (a < NB_INTERNAL);
        const uint16_t usSymbol = static_cast<uint16_t>(a - NB_INTERNAL);
        Splay(usSymbol);
        if (usSymbol == END_OF_DATA) return m_ulOutCursor;
        // Tested after the end marker, so that output which exactly fills the buffer is accepted.
        if (m_ulOutCursor >= ulOutCapacity) return FAILED;
        pOut[m_ulOutCursor++] = static_cast<uint8_t>(usSymbol);
    }
}

}  // namespace netkit

/*
 * Compresses by replacing repeats of three or more bytes with a position and length in a ring of
 * recent bytes. The output comes in groups: a flag byte, read from its lowest bit, then up to
 * eight items, each a literal (bit 1) or a two-byte match (bit 0). The compressor finds matches
 * through search trees over ring positions, and skips the trees for small inputs that can hold no
 * match. The decompressor needs only the ring, started with the same contents and write position.
 */
#include "Network/LzssCompressor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace netkit {

LzssCompressor::LzssCompressor()
{
    // ResetTrees leaves the left links alone: InsertNode sets a node's own before linking it, and
    // the roots use only their right links.
    for (int i = 0; i <= N; ++i) m_aiLeft[i] = NIL;
    ResetTrees();
}

// Both directions must start from this same ring, because a match may point into the spaces before
// the input.
void LzssCompressor::ResetRing()
{
    std::memset(m_aucRing, ' ', N - F);
    std::memset(m_aucRing + N - F, 0, F + F - 1);
    m_iMatchPosition = m_iMatchLength = 0;
}

void LzssCompressor::ResetTrees()
{
    // A small datagram links a few dozen nodes: clearing only those spares
    // clearing 32 KiB of trees for each.
    if (m_iLinkedNodes >= N) {
        std::fill(std::begin(m_aiRight), std::end(m_aiRight), NIL);
        std::fill(std::begin(m_aiParent), std::end(m_aiParent), NIL);
    } else {
        for (int i = 0; i < m_iLinkedNodes; ++i) {
            // Nodes are linked upwards from FIRST_NODE, and the mask carries the walk past N - 1
            // on to 0.
            const int iNode = (FIRST_NODE + i) & (N - 1);
            m_aiRight[iNode] = m_aiParent[iNode] = NIL;
        }
        // The roots, one per first byte, and what an absent child's parent wrote.
        std::fill(m_aiRight + N, std::end(m_aiRight), NIL);
        m_aiParent[NIL] = NIL;
    }
    m_iLinkedNodes = 0;
}

// Links the string at r into the tree of its first byte, and on the way down records the longest
// match in m_iMatchPosition and m_iMatchLength. A root has only a right child, hence cmp starts at
// 1.
void LzssCompressor::InsertNode(int r)
{
    int cmp = 1;
    const uint8_t* key = &m_aucRing[r];
    int p = N + 1 + key[0];
    m_aiRight[r] = m_aiLeft[r] = NIL;
    m_iMatchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (m_aiRight[p] != NIL) {
                p = m_aiRight[p];
            } else {
                m_aiRight[p] = r;
                m_aiParent[r] = p;
                return;
            }
        } else {
            if (m_aiLeft[p] != NIL) {
                p = m_aiLeft[p];
            } else {
                m_aiLeft[p] = r;
                m_aiParent[r] = p;
                return;
            }
        }
        // The tree was chosen by the first byte, so that one is known to be equal.
        int i = 1;
        for (; i < F; ++i)
            if ((cmp = key[i] - m_aucRing[p + i]) != 0) break;
        if (i > m_iMatchLength) {
            m_iMatchPosition = p;
            if ((m_iMatchLength = i) >= F) break;
        }
    }
    // A full match: the new node takes the old one's place.
    m_aiParent[r] = m_aiParent[p];
    m_aiLeft[r] = m_aiLeft[p];
    m_aiRight[r] = m_aiRight[p];
    // An absent child is NIL, whose own parent slot takes the write, so no test is needed.
    m_aiParent[m_aiLeft[p]] = r;
    m_aiParent[m_aiRight[p]] = r;
    if (m_aiRight[m_aiParent[p]] == p)
        m_aiRight[m_aiParent[p]] = r;
    else
        m_aiLeft[m_aiParent[p]] = r;
    // Marks the old node as unlinked, so that a later DeleteNode passes over it.
    m_aiParent[p] = NIL;
}

// A node with two children is replaced by the largest node of its left subtree, which keeps the
// search order. A node that isn't linked is left alone, so slots not yet in a tree may be passed.
void LzssCompressor::DeleteNode(int p)
{
    if (m_aiParent[p] == NIL) return;
    int q;
    if (m_aiRight[p] == NIL) {
        q = m_aiLeft[p];
    } else if (m_aiLeft[p] == NIL) {
        q = m_aiRight[p];
    } else {
        q = m_aiLeft[p];
        if (m_aiRight[q] != NIL) {
            do {
                q = m_aiRight[q];
            } while (m_aiRight[q] != NIL);
            // q's left child must go to q's parent before q takes over p's left subtree, which
            // overwrites that link.
            m_aiRight[m_aiParent[q]] = m_aiLeft[q];
            m_aiParent[m_aiLeft[q]] = m_aiParent[q];
            m_aiLeft[q] = m_aiLeft[p];
            m_aiParent[m_aiLeft[p]] = q;
        }
        m_aiRight[q] = m_aiRight[p];
        m_aiParent[m_aiRight[p]] = q;
    }
    m_aiParent[q] = m_aiParent[p];
    if (m_aiRight[m_aiParent[p]] == p)
        m_aiRight[m_aiParent[p]] = q;
    else
        m_aiLeft[m_aiParent[p]] = q;
    m_aiParent[p] = NIL;
}

// True proves that the trees would find no match. False proves nothing, as different strings may
// share a hash; it costs only time.
bool LzssCompressor::CodesAsLiterals(const uint8_t* pIn, uint32_t ulInSize)
{
    // A match is cut to the bytes left, so only the positions with three
    // bytes ahead can start one.
    if (ulInSize < 3) return true;
    const uint32_t ulStarts = ulInSize - 2;
    auto hash = [&](uint32_t i) {
        const uint32_t ulBytes = pIn[i] | (pIn[i + 1] << 8) | (pIn[i + 2] << 16);
        // The top 16 bits pick one of 65536 bits: hash 130 is bit 2 of word 2.
        return (ulBytes * 0x9E3779B1u) >> 16;
    };
    bool bLiterals = true;
    uint32_t i = 0;
    for (; i < ulStarts; ++i) {
        const uint32_t h = hash(i);
        uint64_t& ui64Word = m_aui64Seen[h / 64];
        const uint64_t ui64Bit = uint64_t{1} << (h % 64);
        // A space may match the spaces before the input; a hash seen before
        // may be the same three bytes.
        if (pIn[i] == ' ' || (ui64Word & ui64Bit)) {
            bLiterals = false;
            break;
        }
        ui64Word |= ui64Bit;
    }
    // Clears just the words set by this call, so the next one finds the table all zero. The string
    // at i set no bit.
    for (uint32_t k = 0; k < i; ++k) m_aui64Seen[hash(k) / 64] = 0;
    return bLiterals;
}

uint32_t LzssCompressor::DoCompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    // Most small datagrams (every acknowledgement) hold no match: their
    // literals are written without building the trees, the same bytes.
    if (ulInSize <= MAX_LITERALS_CHECK && CodesAsLiterals(pIn, ulInSize)) {
        // One flag byte for each eight literals or part of eight: 20 bytes become 23.
        const uint32_t ulOutSize = ulInSize + (ulInSize + 7) / 8;
        if (ulOutSize > ulOutCapacity) return FAILED;
        uint32_t ulOut = 0;
        for (uint32_t ulRead = 0; ulRead < ulInSize; ulRead += 8) {
            const uint32_t ulGroup = std::min<uint32_t>(8, ulInSize - ulRead);
            // A last group of 3 literals gets flag byte 7. The decompressor doesn't act on the
            // clear bits above, because the input ends there.
            pOut[ulOut++] = static_cast<uint8_t>((1u << ulGroup) - 1);
            std::memcpy(pOut + ulOut, pIn + ulRead, ulGroup);
            ulOut += ulGroup;
        }
        return ulOut;
    }
    ResetRing();
    ResetTrees();
    // Until it ends normally, a call may have linked any node.
    m_iLinkedNodes = N;
    int iAdvances = 0;
    uint32_t ulRead = 0, ulOut = 0;
    uint8_t aucCode[17];
    int iCodePtr = 1;
    uint8_t ucMask = 1;
    aucCode[0] = 0;
    // r is the start of the string to code, len the input bytes held from there, and s, F slots
    // ahead round the ring, the next slot to overwrite.
    int s = 0, r = N - F;
    int len = 0;
    for (; len < F && ulRead < ulInSize; ++len) m_aucRing[r + len] = pIn[ulRead++];
    if (len == 0) return 0;
    // The spaces before the input are linked too, so leading spaces can match them. r goes last,
    // because its match is the one the loop codes first.
    for (int i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);
    auto flush = [&]() -> bool {
        if (ulOut + iCodePtr > ulOutCapacity) return false;
        std::memcpy(pOut + ulOut, aucCode, iCodePtr);
        ulOut += iCodePtr;
        return true;
    };
    do {
        // Beyond len the ring holds bytes that aren't input still to be coded, so a match must not
        // reach into them.
        if (m_iMatchLength > len) m_iMatchLength = len;
        if (m_iMatchLength <= THRESHOLD) {
            m_iMatchLength = 1;
            aucCode[0] |= ucMask;
            aucCode[iCodePtr++] = m_aucRing[r];
        } else {
            // Twelve bits of position and four of length: position 0x123 with the shortest match
            // gives the bytes 0x23 and 0x10.
            aucCode[iCodePtr++] = static_cast<uint8_t>(m_iMatchPosition);
            aucCode[iCodePtr++] =
                static_cast<uint8_t>(((m_iMatchPosition >> 4) & 0xF0) | (m_iMatchLength - (THRESHOLD + 1)));
        }
        // After the eighth item the bit is shifted out and the mask becomes 0, which ends the
        // group.
        if ((ucMask = static_cast<uint8_t>(ucMask << 1)) == 0) {
            if (!flush()) return FAILED;
            aucCode[0] = 0;
            iCodePtr = ucMask = 1;
        }
        const int iLastMatchLength = m_iMatchLength;
        int i = 0;
        for (; i < iLastMatchLength && ulRead < ulInSize; ++i) {
            const uint8_t c = pIn[ulRead++];
            // The old string leaves the tree before its bytes change, since the tree is ordered by
            // them.
            DeleteNode(s);
            m_aucRing[s] = c;
            // The first F - 1 bytes are repeated past the ring's end, so InsertNode can compare a
            // string that starts near N - 1 without wrapping.
            if (s < F - 1) m_aucRing[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            ++iAdvances;
            InsertNode(r);
        }
        // With the input used up, the window only shrinks, and strings are linked only while bytes
        // remain to code.
        while (i++ < iLastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            ++iAdvances;
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (iCodePtr > 1 && !flush()) return FAILED;
    // The nodes from FIRST_NODE to the last r.
    m_iLinkedNodes = std::min(N, F + 1 + iAdvances);
    return ulOut;
}

uint32_t LzssCompressor::DoDecompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    // Decompression reads the ring only.
    ResetRing();
    uint32_t ulRead = 0, ulOut = 0;
    int r = N - F;
    unsigned flags = 0;
    auto put = [&](uint8_t c) -> bool {
        if (ulOut >= ulOutCapacity) return false;
        pOut[ulOut++] = c;
        m_aucRing[r++] = c;
        r &= N - 1;
        return true;
    };
    for (;;) {
        // The 0xFF00 above the flag byte counts the items: after eight shifts bit 8 is clear and
        // the next flag byte is read.
        if (((flags >>= 1) & 256) == 0) {
            if (ulRead >= ulInSize) break;
            flags = pIn[ulRead++] | 0xFF00u;
        }
        if (flags & 1) {
            if (ulRead >= ulInSize) break;
            if (!put(pIn[ulRead++])) return FAILED;
        } else {
            // Input that ends inside an item ends the output there, without failure.
            if (ulRead + 2 > ulInSize) break;
            const int i = pIn[ulRead] | ((pIn[ulRead + 1] & 0xF0) << 4);
            // The loop includes j, so a length nibble of 0 copies THRESHOLD + 1 bytes, as the
            // compressor wrote it.
            const int j = (pIn[ulRead + 1] & 0x0F) + THRESHOLD;
            ulRead += 2;
            // Each byte enters the ring as it is copied, so a match may overlap its own output: a
            // position one behind r repeats a single byte.
            for (int k = 0; k <= j; ++k)
                if (!put(m_aucRing[(i + k) & (N - 1)])) return FAILED;
        }
    }
    return ulOut;
}

}  // namespace netkit

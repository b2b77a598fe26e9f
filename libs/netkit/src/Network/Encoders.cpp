/*
 * Transforms datagram bytes on their way out and in: by a keyed stream cipher, a constant XOR, a
 * pass-through or a compressor chosen by kind. PacketEncoder works from one buffer to another, and
 * its in-place forms go through blocks of the calling thread and copy the result back. A failed
 * compression or decompression shows as an empty buffer, not as an error code.
 */
#include "Network/Encoders.h"

#include <cstring>
#include <optional>
#include <utility>

#include "Network/LzssCompressor.h"
#include "Network/RunMatchCompressor.h"
#include "Network/SplayTreeCompressor.h"
#include "Utility/Platform.h"

namespace netkit {

const uint8_t EncryptionKey::DEFAULT_KEY[DEFAULT_SIZE] = {0x4B, 0x76, 0x33, 0x4E, 0x6B};

void EncryptionKey::Set(const uint8_t* pucBytes, uint32_t ulSize)
{
    // A null pointer gives an empty key whatever the size says.
    m_vBytes.assign(pucBytes, pucBytes + (pucBytes ? ulSize : 0));
}

uint8_t EncryptionKey::operator[](uint32_t ulIndex) const
{
    Platform::SystemCheck(ulIndex < m_vBytes.size(), "ulIndex < m_ulKeySize", __FILE__, __LINE__);
    return ulIndex < m_vBytes.size() ? m_vBytes[ulIndex] : 0;
}

RC4Cipher::RC4Cipher(const EncryptionKey* pKey) : m_pKey(nullptr), m_pCS(std::make_unique<CriticalSection>())
{
    SetKey(pKey);
}

// Runs the RC4 key schedule once and keeps the permutation, so that Encrypt only has to copy it.
// The key is held by pointer: it must outlive its use here, and a change to its bytes needs
// another SetKey.
void RC4Cipher::SetKey(const EncryptionKey* pKey)
{
    ScopedCS lock(*m_pCS, "RC4Cipher::SetKey");
    m_pKey = pKey;
    for (int i = 0; i < 256; ++i) m_aucBase[i] = static_cast<uint8_t>(i);
    const uint32_t ulSize = m_pKey ? m_pKey->GetSize() : 0;
    if (ulSize == 0) return;  // an empty key leaves data as it is
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats over the 256 steps: with 5 key bytes, step 7 adds byte 2.
        j = static_cast<uint8_t>(j + m_aucBase[i] + (*m_pKey)[static_cast<uint32_t>(i) % ulSize]);
        std::swap(m_aucBase[i], m_aucBase[j]);
    }
}

void RC4Cipher::Encrypt(uint8_t* pucData, uint32_t ulSize)
{
    ScopedCS lock(*m_pCS, "RC4Cipher::Encrypt");
    // Each call restarts from the scheduled permutation, so a lost or reordered datagram doesn't
    // upset the next one, and a second pass over the same bytes restores them.
    std::memcpy(m_aucState, m_aucBase, sizeof m_aucState);
    m_ucI = m_ucJ = 0;
    if (!m_pKey || m_pKey->GetSize() == 0) return;
    for (uint32_t k = 0; k < ulSize; ++k) {
        m_ucI = static_cast<uint8_t>(m_ucI + 1);
        m_ucJ = static_cast<uint8_t>(m_ucJ + m_aucState[m_ucI]);
        std::swap(m_aucState[m_ucI], m_aucState[m_ucJ]);
        // The 8-bit casts wrap the indices: 200 + 100 picks entry 44.
        pucData[k] ^= m_aucState[static_cast<uint8_t>(m_aucState[m_ucI] + m_aucState[m_ucJ])];
    }
}

void ScramblingEncoder::SetKey(const EncryptionKey*) {}

void ScramblingEncoder::EncryptInPlace(Buffer& oBuffer)
{
    for (uint32_t i = 0; i < oBuffer.GetContentSize(); ++i) oBuffer.GetData()[i] ^= SCRAMBLE_BYTE;
}

void ScramblingEncoder::Encrypt(const Buffer& oSource, Buffer& oDest)
{
    oDest = oSource;
    EncryptInPlace(oDest);
}

// XOR with the same byte twice gives back the original, so one routine serves both ways.
void ScramblingEncoder::DecryptInPlace(Buffer& oBuffer) { EncryptInPlace(oBuffer); }

void ScramblingEncoder::Decrypt(const Buffer& oSource, Buffer& oDest)
{
    oDest = oSource;
    DecryptInPlace(oDest);
}

void EncryptingEncoder::EncryptInPlace(Buffer& oBuffer)
{
    m_oCipher.Encrypt(oBuffer.GetData(), oBuffer.GetContentSize());
}

void EncryptingEncoder::DecryptInPlace(Buffer& oBuffer)
{
    m_oCipher.Decrypt(oBuffer.GetData(), oBuffer.GetContentSize());
}

void IdentityEncoder::EncodeInPlace(Buffer&) {}
void IdentityEncoder::Encode(const Buffer& oSource, Buffer& oDest) { oDest = oSource; }
void IdentityEncoder::DecodeInPlace(Buffer&) {}
void IdentityEncoder::Decode(const Buffer& oSource, Buffer& oDest) { oDest = oSource; }

// An unknown kind gives null, so the caller must test the result.
std::unique_ptr<PacketEncoder> PacketEncoder::Create(uint32_t ulKind)
{
    switch (ulKind) {
    case LZSS: return std::make_unique<PacketEncoder>(std::make_unique<LzssCompressor>());
    case RUN_MATCH: return std::make_unique<PacketEncoder>(std::make_unique<RunMatchCompressor>());
    case SPLAY_TREE: return std::make_unique<PacketEncoder>(std::make_unique<SplayTreeCompressor>());
    default: return nullptr;
    }
}

void PacketEncoder::Encode(const Buffer& oSource, Buffer& oDest)
{
    const uint32_t ulIn = oSource.GetContentSize();
    // Room for any of the compressors on incompressible data; the splay tree's
    // codes may grow long on hostile data, so a second try has its worst case.
    for (uint64_t ui64Capacity : {uint64_t{ulIn} * 2 + 64, uint64_t{ulIn} * 33 + 64}) {
        // For 1000 bytes the two tries offer at least 2064 and 33064 bytes. A capacity above 2^31
        // - 1 ends the tries, and the output is cleared.
        if (ui64Capacity > 0x7FFFFFFF) break;
        if (oDest.GetSize() < ui64Capacity) oDest.Resize(static_cast<uint32_t>(ui64Capacity));
        const uint32_t ulOut = m_pCompressor->Compress(oSource.GetData(), ulIn, oDest.GetData(), oDest.GetSize());
        if (ulOut != Compressor::FAILED) {
            oDest.SetContentSize(ulOut);
            return;
        }
    }
    oDest.Clear();
}

// The result must fit the size oDest already has, as nothing here grows it, unlike in Encode.
void PacketEncoder::Decode(const Buffer& oSource, Buffer& oDest)
{
    const uint32_t ulOut = m_pCompressor->Decompress(oSource.GetData(), oSource.GetContentSize(), oDest.GetData(),
                                                     oDest.GetSize());
    oDest.SetContentSize(ulOut == Compressor::FAILED ? 0 : ulOut);
}

namespace {

// Each thread encodes and decodes its datagrams through blocks of its own,
// kept from one datagram to the next, and copies the result back: a datagram
// costs no allocation. A datagram sent once the thread's blocks are destroyed
// (from a static destructor at the program's end) takes blocks of its own.
thread_local bool t_bBlocksGone = false;

struct ThreadBlocks {
    // Encode grows its output, so this block can start at size 0; Decode doesn't, so the other
    // needs its full size from the start.
    Buffer oEncoded{0};
    Buffer oDecoded{PacketEncoder::MAX_DATAGRAM_SIZE};
    // The flag is a plain bool with no destructor, so the thread can still read it after its
    // blocks are gone.
    ~ThreadBlocks() { t_bBlocksGone = true; }
};

thread_local ThreadBlocks t_oBlocks;

}  // namespace

void PacketEncoder::EncodeInPlace(Buffer& oBuffer)
{
    // Stays empty unless the thread's blocks are gone; it lives to the end of the call, as long as
    // the reference that may point into it.
    std::optional<Buffer> oOwn;
    Buffer& oEncoded = t_bBlocksGone ? oOwn.emplace(0) : t_oBlocks.oEncoded;
    Encode(oBuffer, oEncoded);
    oBuffer = oEncoded;
    // A block grown for more than the largest datagram is let go.
    if (oEncoded.GetSize() > 2 * MAX_DATAGRAM_SIZE + 64) {
        Buffer oSmall(0);
        oEncoded.Swap(oSmall);
    }
}

void PacketEncoder::DecodeInPlace(Buffer& oBuffer)
{
    std::optional<Buffer> oOwn;
    Buffer& oDecoded = t_bBlocksGone ? oOwn.emplace(MAX_DATAGRAM_SIZE) : t_oBlocks.oDecoded;
    Decode(oBuffer, oDecoded);
    oBuffer = oDecoded;
}

}  // namespace netkit

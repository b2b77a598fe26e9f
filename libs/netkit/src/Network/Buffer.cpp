/*
 * A growable block of bytes with a capacity, m_ulBufSize, and a separate content size,
 * m_ulContentSize, which never exceeds it. Write enlarges the block as needed, while Read refuses
 * to go past the contents. The checksum methods add a one-byte sum after the contents and later
 * take it off and compare it. There is no locking here, so threads sharing a buffer must arrange
 * their own.
 */
#include "Network/Buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

// The capacity is at least 1, because Write grows by doubling and would loop forever from 0.
Buffer::Buffer(uint32_t ulCapacity)
    : m_pucData(new uint8_t[std::max<uint32_t>(ulCapacity, 1)]), m_ulBufSize(std::max<uint32_t>(ulCapacity, 1))
{
}

Buffer::Buffer(const Buffer& other) : Buffer(other.m_ulBufSize)
{
    std::memcpy(m_pucData, other.m_pucData, other.m_ulContentSize);
    m_ulContentSize = other.m_ulContentSize;
}

Buffer::~Buffer() { delete[] m_pucData; }

// Writes at an offset, or after the contents with AT_END, and never shortens them: with 10 bytes
// present, 4 bytes at offset 2 leave the size at 10, and at offset 8 make it 12. pData must not
// point into this buffer, since growing frees the old block.
bool Buffer::Write(const void* pData, uint32_t ulSize, uint32_t ulOffset)
{
    const uint64_t ui64Start = ulOffset == AT_END ? m_ulContentSize : ulOffset;
    const uint64_t ui64End = std::max<uint64_t>(ui64Start + ulSize, ulOffset == AT_END ? 0 : m_ulContentSize);
    // Contents are bounded by a 32-bit size.
    NK_CHECK(ui64End <= 0x80000000u);
    if (ui64End > 0x80000000u) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INSUFFICIENT_MEMORY, 0);
        return false;
    }
    const uint32_t ulNewEnd = static_cast<uint32_t>(ui64End);
    // Doubles until the contents fit: from 16 bytes to hold 100 it goes through 32 and 64 to 128.
    // The bound checked above also keeps the doubling within 32 bits.
    while (m_ulBufSize < ulNewEnd) {
        NK_TRACE(0, "Resizing %d/%d", static_cast<int>(ulNewEnd), static_cast<int>(m_ulBufSize));
        Resize(2 * m_ulBufSize);
    }
    NK_TRACE(0, "Size is now %d/%d, %d,%d", static_cast<int>(ulNewEnd), static_cast<int>(m_ulBufSize),
             static_cast<int>(ulOffset), static_cast<int>(ulSize));
    if (ulSize > 0) std::memcpy(m_pucData + ui64Start, pData, ulSize);
    m_ulContentSize = ulNewEnd;
    return true;
}

bool Buffer::Read(void* pDest, uint32_t ulSize, uint32_t ulOffset) const
{
    if (static_cast<uint64_t>(ulOffset) + ulSize > m_ulContentSize) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    if (ulSize > 0) std::memcpy(pDest, m_pucData + ulOffset, ulSize);
    return true;
}

// Never allocates: a size above the capacity is cut down to it.
void Buffer::SetContentSize(uint32_t ulSize) { m_ulContentSize = std::min(ulSize, m_ulBufSize); }

// Moves the contents to a new block, so pointers into the old one become invalid. Shrinking cuts
// the contents, and a size of 0 is ignored.
void Buffer::Resize(uint32_t ulSize)
{
    if (ulSize == m_ulBufSize || ulSize == 0) return;
    auto* pucData = new uint8_t[ulSize];
    std::memcpy(pucData, m_pucData, std::min(m_ulBufSize, ulSize));
    delete[] m_pucData;
    m_pucData = pucData;
    m_ulBufSize = ulSize;
    m_ulContentSize = std::min(m_ulContentSize, ulSize);
}

void Buffer::Swap(Buffer& other)
{
    std::swap(m_pucData, other.m_pucData);
    std::swap(m_ulBufSize, other.m_ulBufSize);
    std::swap(m_ulContentSize, other.m_ulContentSize);
}

// Access between the content size and the capacity extends the contents to include that byte, even
// if the caller only reads it. It never grows the block: an index past the capacity gives nullptr.
uint8_t* Buffer::operator[](uint32_t ulIndex)
{
    NK_CHECK(ulIndex < m_ulBufSize);
    if (ulIndex >= m_ulBufSize) return nullptr;
    if (ulIndex >= m_ulContentSize) m_ulContentSize = ulIndex + 1;
    return m_pucData + ulIndex;
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this == &other) return *this;
    // Emptying the contents first makes the append below start at offset 0. The block is kept if
    // it is large enough.
    m_ulContentSize = 0;
    if (m_ulBufSize < other.m_ulContentSize) Resize(other.m_ulContentSize);
    Write(other.m_pucData, other.m_ulContentSize);
    return *this;
}

Buffer& Buffer::operator+=(const Buffer& other)
{
    if (this == &other) {
        // The write may move the block it would copy from.
        const Buffer oCopy(other);
        Write(oCopy.m_pucData, oCopy.m_ulContentSize);
    } else {
        Write(other.m_pucData, other.m_ulContentSize);
    }
    return *this;
}

bool Buffer::operator==(const Buffer& other) const
{
    return m_ulContentSize == other.m_ulContentSize &&
           std::memcmp(m_pucData, other.m_pucData, m_ulContentSize) == 0;
}

// Adds the contents up as little-endian 32-bit words, then sums the four bytes of that total and
// the leftover bytes modulo 256. Carries between bytes therefore count: the words 0xFF and 0x01
// total 0x100, which folds to 1, where a plain byte sum would give 0. Building words by shifts
// gives the same result on any processor.
uint8_t Buffer::ComputeChecksum() const
{
    Platform::SystemCheck(m_pucData != nullptr, "pulActualData!=NULL", __FILE__, __LINE__);
    uint32_t ulWordSum = 0;
    const uint32_t ulWords = m_ulContentSize / 4;
    for (uint32_t i = 0; i < ulWords; ++i) {
        const uint8_t* p = m_pucData + 4 * i;
        ulWordSum += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    uint8_t ucSum = 0;
    for (uint32_t i = 4 * ulWords; i < m_ulContentSize; ++i) ucSum = static_cast<uint8_t>(ucSum + m_pucData[i]);
    for (int i = 0; i < 4; ++i) ucSum = static_cast<uint8_t>(ucSum + (ulWordSum >> (8 * i)));
    return ucSum;
}

void Buffer::AppendChecksum()
{
    const uint8_t ucChecksum = ComputeChecksum();
    Write(&ucChecksum, 1);
}

// An empty buffer also returns 0, so the result alone does not tell the two cases apart.
uint8_t Buffer::RemoveLastByte()
{
    NK_CHECK(GetContentSize()>0);
    if (m_ulContentSize == 0) return 0;
    return m_pucData[--m_ulContentSize];
}

// The checksum byte has to come off before the sum is computed, as the sum covers the whole
// contents. It stays removed even when it does not match.
bool Buffer::CheckAndRemoveChecksum()
{
    if (m_ulContentSize == 0) return false;
    const uint8_t ucReceived = RemoveLastByte();
    return ucReceived == ComputeChecksum();
}

}  // namespace netkit

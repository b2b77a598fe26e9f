#pragma once
// The kit's growable, reference-counted byte block: what messages are built
// on, and what the transport sends, encodes and checksums.
#include <cstdint>

#include "Utility/RefCount.h"

namespace netkit {

class Buffer : public RefCountedObject {
public:
    static constexpr uint32_t MESSAGE_CAPACITY = 4096;
    static constexpr uint32_t AT_END = 0xFFFFFFFF;

    explicit Buffer(uint32_t ulCapacity);
    Buffer(const Buffer& other);
    ~Buffer() override;

    // Grows as needed; offset AT_END appends.
    bool Write(const void* pData, uint32_t ulSize, uint32_t ulOffset = AT_END);
    // Nothing is copied, and "Index out of bound" is set, past the content.
    bool Read(void* pDest, uint32_t ulSize, uint32_t ulOffset) const;
    void Clear() { m_ulContentSize = 0; }

    uint8_t* GetData() { return m_pucData; }
    const uint8_t* GetData() const { return m_pucData; }
    uint32_t GetContentSize() const { return m_ulContentSize; }
    // Bounded by the capacity.
    void SetContentSize(uint32_t ulSize);
    uint32_t GetSize() const { return m_ulBufSize; }
    void Resize(uint32_t ulSize);
    // Exchanges the contents and capacities of the two buffers.
    void Swap(Buffer& other);

    // The byte at the index, taking it into the content; null past the capacity.
    uint8_t* operator[](uint32_t ulIndex);
    Buffer& operator=(const Buffer& other);
    Buffer& operator+=(const Buffer& other);
    bool operator==(const Buffer& other) const;

    uint8_t ComputeChecksum() const;
    void AppendChecksum();
    uint8_t RemoveLastByte();
    bool CheckAndRemoveChecksum();

private:
    uint8_t* m_pucData;
    uint32_t m_ulContentSize = 0;
    uint32_t m_ulBufSize;
};

}  // namespace netkit

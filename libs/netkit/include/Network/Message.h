#pragma once
// The kit's wire vocabulary: typed fields appended to a buffer after a uint32
// body length, and read back in the same order. Fields are little-endian with
// no padding, tags or alignment.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Utility/SystemError.h"
#include "Utility/Time.h"

namespace netkit {

static_assert(std::endian::native == std::endian::little, "wire fields are copied in host order");

template <class T>
concept WireValue = std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, int8_t> ||
                    std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint16_t> ||
                    std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, float> ||
                    std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> || std::is_same_v<T, double>;

class Message {
public:
    static constexpr uint32_t HEADER_SIZE = 4;
    // The longest string whose uint16 length (characters and NUL) fits.
    static constexpr uint32_t MAX_STRING_LENGTH = 0xFFFE;

    Message();
    // Wraps a received buffer; its first four bytes are the length as they stand.
    explicit Message(Buffer& oBuffer);
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    void AppendData(const void* pData, uint32_t ulSize);
    // Strings of MAX_STRING_LENGTH characters or more are refused ("String
    // length was greater than defined"), since their length would wrap.
    void AppendString(const char* szText);
    void AppendBoundedString(const char* szText, uint32_t ulMaximum);
    template <WireValue T>
    void AppendArray(const T* pValues, uint32_t ulCount)
    {
        if (static_cast<uint64_t>(ulCount) * sizeof(T) > 0xFFFFFFFFu) {
            m_ulStatus = SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE;
            return;
        }
        AppendData(pValues, static_cast<uint32_t>(ulCount * sizeof(T)));
    }
    template <WireValue T>
    Message& operator<<(T value)
    {
        AppendData(&value, sizeof value);
        return *this;
    }
    Message& operator<<(Time tValue) { return *this << tValue.GetValue(); }

    // Reads at the cursor and advances it by the size even when the read
    // fails; a failure leaves the destination alone and sets the last error.
    bool ExtractData(void* pDest, uint32_t ulSize);
    // The destination holds `capacity` bytes; a longer string is skipped with
    // "String length was greater than defined". The result is always terminated.
    bool ExtractString(char* szDest, uint32_t ulCapacity);
    template <WireValue T>
    bool ExtractArray(T* pValues, uint32_t ulCount)
    {
        if (static_cast<uint64_t>(ulCount) * sizeof(T) > 0xFFFFFFFFu) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
            m_ulReadCursor = 0xFFFFFFFF;
            return false;
        }
        return ExtractData(pValues, static_cast<uint32_t>(ulCount * sizeof(T)));
    }
    template <WireValue T>
    Message& operator>>(T& value)
    {
        ExtractData(&value, sizeof value);
        return *this;
    }
    Message& operator>>(Time& tValue)
    {
        uint64_t ui64Value;
        if (ExtractData(&ui64Value, sizeof ui64Value)) tValue = Time(ui64Value);
        return *this;
    }

    uint32_t GetStatus() const { return m_ulStatus; }
    Buffer* GetBuffer() const { return m_pBuffer; }
    void ResetRead();
    uint32_t GetReadCursor() const { return m_ulReadCursor; }
    // Bytes left to extract.
    uint32_t GetRemaining() const;
    void WriteLength();
    uint32_t GetDeclaredLength() const;
    uint32_t GetBodyLength() const;
    bool IsComplete() const { return GetDeclaredLength() == GetBodyLength(); }

    void SetSourceAddress(const InetAddress* pAddress);
    const InetAddress* GetSourceAddress() const { return m_oSourceAddress ? &*m_oSourceAddress : nullptr; }
    void SetReceptionTime(Time tTime) { m_tReceptionTime = tTime; }
    Time GetReceptionTime() const { return m_tReceptionTime; }

private:
    Buffer* m_pBuffer;
    uint32_t m_ulReadCursor = HEADER_SIZE;
    // Held in the message: every received message has one.
    std::optional<InetAddress> m_oSourceAddress;
    Time m_tReceptionTime;
    uint32_t m_ulStatus = 0;
    bool m_bReceived;
};

// A small typed byte block, carried by the join record.
class UserDataBlock {
public:
    UserDataBlock() = default;
    ~UserDataBlock();
    UserDataBlock(const UserDataBlock&) = delete;
    UserDataBlock& operator=(const UserDataBlock&) = delete;

    void Set(uint32_t ulType, uint32_t ulSize, const void* pData);
    void Write(Message& oMessage) const;
    // A size larger than what is left in the message is not allocated: the
    // block stays empty and "Index out of bound" is set.
    bool Read(Message& oMessage);

    uint32_t GetType() const { return m_ulType; }
    uint32_t GetSize() const { return m_ulSize; }
    const uint8_t* GetData() const { return m_pucData; }

private:
    void Free();

    uint32_t m_ulType = 0;
    uint32_t m_ulSize = 0;
    uint8_t* m_pucData = nullptr;
};

}  // namespace netkit

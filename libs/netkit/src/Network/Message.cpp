/*
 * Builds and reads messages in a counted buffer whose body follows a length header. An outgoing
 * message rewrites that header after each append; a received one shares the given buffer. Reads
 * move a cursor through the body. A failed append sets m_ulStatus and later appends do nothing, so
 * a chain of writes can be checked once at its end. UserDataBlock owns a typed block of bytes that
 * it writes to and reads from a message.
 */
#include "Network/Message.h"

#include <algorithm>

#include "Network/NetworkErrors.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

Message::Message() : m_pBuffer(new Buffer(Buffer::MESSAGE_CAPACITY)), m_bReceived(false)
{
    // WriteLength fills in a header that must already be there, so its bytes are written first.
    const uint32_t ulLength = 0;
    m_pBuffer->Write(&ulLength, sizeof ulLength);
    WriteLength();
}

Message::Message(Buffer& oBuffer) : m_pBuffer(&oBuffer), m_bReceived(true) { m_pBuffer->AddRef(); }

Message::~Message()
{
    if (m_pBuffer) m_pBuffer->Release();
}

void Message::AppendData(const void* pData, uint32_t ulSize)
{
    NK_CHECK(m_pBuffer != NULL);
    if (!m_pBuffer || m_ulStatus != 0) return;
    NK_TRACE(0, "Adding %d bytes to %d", static_cast<int>(ulSize), static_cast<int>(m_pBuffer->GetContentSize()));
    if (!m_pBuffer->Write(pData, ulSize)) {
        m_ulStatus = SystemError::GetLast();
        return;
    }
    if (!m_bReceived) WriteLength();
    NK_TRACE(0, "Msg is now %d bytes (added %d)", static_cast<int>(m_pBuffer->GetContentSize()),
             static_cast<int>(ulSize));
}

void Message::AppendString(const char* szText)
{
    if (m_ulStatus != 0) return;
    // A null string is sent as length 0 alone and an empty one as length 1 with its NUL, so the
    // reader can tell them apart.
    if (!szText) {
        *this << uint16_t{0};
        return;
    }
    const size_t length = std::strlen(szText);
    if (length > MAX_STRING_LENGTH) {
        m_ulStatus = SYSTEMERROR_NET_STRING_TOO_LONG;
        return;
    }
    *this << static_cast<uint16_t>(length + 1);
    AppendData(szText, static_cast<uint32_t>(length + 1));
}

void Message::AppendBoundedString(const char* szText, uint32_t ulMaximum)
{
    if (m_ulStatus != 0) return;
    // The maximum counts the NUL: 4 accepts "abc" and refuses "abcd".
    if (szText && std::strlen(szText) + 1 > ulMaximum) {
        m_ulStatus = SYSTEMERROR_NET_STRING_TOO_LONG;
        return;
    }
    AppendString(szText);
}

// The cursor moves on even when the read fails, so after a short read later fields fail too
// instead of being read from the wrong place.
bool Message::ExtractData(void* pDest, uint32_t ulSize)
{
    const bool bRead = m_pBuffer && m_pBuffer->Read(pDest, ulSize, m_ulReadCursor);
    // Saturating, so that a huge size never wraps the cursor back into the data.
    m_ulReadCursor = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_ulReadCursor} + ulSize, 0xFFFFFFFF));
    return bRead;
}

bool Message::ExtractString(char* szDest, uint32_t ulCapacity)
{
    uint16_t usLength = 0;
    if (!ExtractData(&usLength, sizeof usLength)) return false;
    // A null string was sent: this succeeds without writing szDest, so the caller should give it a
    // value beforehand.
    if (usLength == 0) return true;
    if (usLength > GetRemaining()) {
        ExtractData(nullptr, usLength);  // fails and moves past, as any short read does
        return false;
    }
    if (!szDest || usLength > ulCapacity) {
        // Skips the text that doesn't fit, so that the next field can still be read.
        m_ulReadCursor += usLength;
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_STRING_TOO_LONG, 0);
        return false;
    }
    ExtractData(szDest, usLength);
    szDest[usLength - 1] = '\0';  // a peer may leave out the NUL
    return true;
}

void Message::ResetRead()
{
    m_ulStatus = 0;
    m_ulReadCursor = HEADER_SIZE;
}

uint32_t Message::GetRemaining() const
{
    if (!m_pBuffer || m_ulReadCursor >= m_pBuffer->GetContentSize()) return 0;
    return m_pBuffer->GetContentSize() - m_ulReadCursor;
}

void Message::WriteLength()
{
    if (!m_pBuffer || m_pBuffer->GetContentSize() < HEADER_SIZE) return;
    const uint32_t ulLength = m_pBuffer->GetContentSize() - HEADER_SIZE;
    std::memcpy(m_pBuffer->GetData(), &ulLength, sizeof ulLength);
    NK_TRACE(0, "Msg is now %d", static_cast<int>(ulLength));
}

// Returns what the header says, which in a received message comes from the sender and may differ
// from GetBodyLength, counted from the bytes held.
uint32_t Message::GetDeclaredLength() const
{
    uint32_t ulLength = 0;
    if (m_pBuffer && m_pBuffer->GetContentSize() >= HEADER_SIZE)
        std::memcpy(&ulLength, m_pBuffer->GetData(), sizeof ulLength);
    return ulLength;
}

uint32_t Message::GetBodyLength() const
{
    if (!m_pBuffer || m_pBuffer->GetContentSize() < HEADER_SIZE) return 0;
    return m_pBuffer->GetContentSize() - HEADER_SIZE;
}

void Message::SetSourceAddress(const InetAddress* pAddress)
{
    if (pAddress) m_oSourceAddress = *pAddress;
}

UserDataBlock::~UserDataBlock() { Free(); }

void UserDataBlock::Free()
{
    delete[] m_pucData;
    m_pucData = nullptr;
    m_ulSize = 0;
}

void UserDataBlock::Set(uint32_t ulType, uint32_t ulSize, const void* pData)
{
    // The old data is freed before the copy, so pData must not point into this block.
    Free();
    m_ulType = ulType;
    // A size without data gives an empty block of that type, so Write doesn't announce bytes it
    // can't supply.
    if (ulSize > 0 && pData) {
        m_pucData = new uint8_t[ulSize];
        std::memcpy(m_pucData, pData, ulSize);
        m_ulSize = ulSize;
    }
}

void UserDataBlock::Write(Message& oMessage) const
{
    oMessage << m_ulType << m_ulSize;
    if (m_ulSize > 0) oMessage.AppendData(m_pucData, m_ulSize);
}

bool UserDataBlock::Read(Message& oMessage)
{
    Free();
    uint32_t ulSize = 0;
    if (!oMessage.ExtractData(&m_ulType, sizeof m_ulType) || !oMessage.ExtractData(&ulSize, sizeof ulSize))
        return false;
    if (ulSize == 0) return true;
    // Checked before allocating, so a false size can't ask for a huge block. The read that follows
    // fails and moves the cursor past the end.
    if (ulSize > oMessage.GetRemaining()) {
        oMessage.ExtractData(nullptr, ulSize);
        return false;
    }
    m_pucData = new uint8_t[ulSize];
    m_ulSize = ulSize;
    return oMessage.ExtractData(m_pucData, ulSize);
}

}  // namespace netkit

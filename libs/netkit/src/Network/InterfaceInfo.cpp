/*
 * Holds the name, addresses and flags of a network interface and writes them as text into the
 * caller's buffers. Name and address texts go through CopyText, which refuses a buffer that is too
 * small, while the flags text is cut to fit. Trace uses the same getters and leaves out a field
 * whose getter fails.
 */
#include "Network/InterfaceInfo.h"

#include <cstring>

#include "Utility/Platform.h"
#include "Utility/Trace.h"
#include "platsock/WinSockAddress.h"

namespace netkit {

namespace {

// The length must be below ulSize to leave room for the NUL: 15 characters need 16 bytes. On
// failure szDest is not written.
bool CopyText(const char* szText, char* szDest, uint32_t ulSize)
{
    if (!szText || !szDest || std::strlen(szText) >= ulSize) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ILLEGAL_MEMORY_ACCESS, 0);
        return false;
    }
    std::memcpy(szDest, szText, std::strlen(szText) + 1);
    return true;
}

bool DottedText(uint32_t ulAddress, char* szDest, uint32_t ulSize)
{
    // The address must be in network order for inet_ntoa, whose result is copied at once because a
    // later call may overwrite it.
    return CopyText(platsock::inet_ntoa(platsock::IN_ADDR{ulAddress}), szDest, ulSize);
}

}  // namespace

void InterfaceInfo::SetName(const char* szName)
{
    NK_CHECK(szName != NULL);
    // A null name leaves the earlier one in place.
    if (!szName) return;
    const size_t length = std::strlen(szName);
    m_pszName = std::make_unique<char[]>(length + 1);
    std::memcpy(m_pszName.get(), szName, length + 1);
}

bool InterfaceInfo::GetAddressText(char* szDest, uint32_t ulSize) const
{
    return DottedText(m_ulAddress, szDest, ulSize);
}

bool InterfaceInfo::GetBroadcastAddressText(char* szDest, uint32_t ulSize) const
{
    return DottedText(m_ulBroadcastAddress, szDest, ulSize);
}

bool InterfaceInfo::GetSubnetMaskText(char* szDest, uint32_t ulSize) const
{
    return DottedText(m_ulSubnetMask, szDest, ulSize);
}

bool InterfaceInfo::GetNameText(char* szDest, uint32_t ulSize) const
{
    // With no name set this fails without recording an error, while a failure in CopyText records
    // one.
    return m_pszName && CopyText(m_pszName.get(), szDest, ulSize);
}

bool InterfaceInfo::GetFlagsText(char* szDest, uint32_t ulSize) const
{
    if (!szDest || ulSize == 0) return false;
    szDest[0] = '\0';
    const struct {
        uint32_t ulFlag;
        const char* szWord;
    } aWords[] = {{FLAG_POINT_TO_POINT, "T2PT "}, {FLAG_LOOPBACK, "LOOPBACK "}, {FLAG_BROADCAST, "BROADCAST "}};
    // The count given to strncat leaves out the NUL it adds, hence the minus 1. With a size of 12
    // and "T2PT " already written, 6 characters of the next word still fit.
    for (const auto& word : aWords)
        if (m_ulFlags & word.ulFlag) std::strncat(szDest, word.szWord, ulSize - 1 - std::strlen(szDest));
    return true;
}

void InterfaceInfo::Trace(uint32_t ulCategory) const
{
    NK_TRACE(ulCategory, "Interface Info:");
    // Shared by all the fields in turn. A name of 128 or more characters is not traced, since
    // CopyText refuses it.
    char szText[128];
    if (GetNameText(szText, sizeof szText)) NK_TRACE(ulCategory, "\tName            : %s", szText);
    if (GetAddressText(szText, sizeof szText)) NK_TRACE(ulCategory, "\tAddress         : %s", szText);
    if (GetBroadcastAddressText(szText, sizeof szText)) NK_TRACE(ulCategory, "\tBroadcastAddress: %s", szText);
    if (GetSubnetMaskText(szText, sizeof szText)) NK_TRACE(ulCategory, "\tSubnet Mask     : %s", szText);
    if (GetFlagsText(szText, sizeof szText)) NK_TRACE(ulCategory, "\tFlags           : %s", szText);
}

}  // namespace netkit

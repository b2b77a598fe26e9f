/*
 * Builds, sends, receives and compares the data by which two nodes decide whether they may work
 * together. The sender fills in its versions and user data and calls Write; the receiver calls
 * Read on a second object and passes it to Check on its own one. The game title is shared by the
 * whole process, and only its checksum travels.
 */
#include "DC/AuthenticationInfo.h"

#include <atomic>
#include <vector>

#include "DCTrace.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSignature.h"

namespace netkit {

namespace {
// Holds the caller's pointer, not a copy, so the string must outlive its use here. It is null
// until SetGameTitle is called.
std::atomic<const char*> gpszGameTitle{nullptr};
}

void AuthenticationInfo::SetGameTitle(const char* szTitle) { gpszGameTitle = szTitle; }

const char* AuthenticationInfo::GetGameTitle() { return gpszGameTitle; }

// Adds the characters as signed bytes, modulo 2^32. "AB" gives 65 + 66 = 131, while a byte of 0xFF
// counts as -1 and lowers the sum by one. The explicit int8_t keeps the result equal on platforms
// where plain char is unsigned. A null title gives 0, as an empty one does.
uint32_t AuthenticationInfo::TitleChecksum(const char* szTitle)
{
    uint32_t ulSum = 0;
    if (szTitle)
        for (const char* p = szTitle; *p; ++p) ulSum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return ulSum;
}

void AuthenticationInfo::SetVersions(uint32_t ulKitVersion, uint32_t ulKitBuild)
{
    m_ulKitVersion = ulKitVersion;
    m_ulKitBuild = ulKitBuild;
}

// The type of the block doubles as the game version of the network signature, when a signature
// instance exists.
void AuthenticationInfo::SetUserData(uint32_t ulType, uint32_t ulSize, const void* pData)
{
    m_oUserData.Set(ulType, ulSize, pData);
    if (NetworkSignature* pSignature = NetworkSignature::GetInstance()) pSignature->SetGameVersion(ulType);
}

void AuthenticationInfo::SetAuthenticationCallback(uint32_t ulContext, Callback pfCallback)
{
    m_ulCallbackContext = ulContext;
    m_pfCallback = pfCallback;
}

// The order and widths must match Read: three single bytes, three 32-bit values, then the user
// data block.
void AuthenticationInfo::Write(Message& oMessage)
{
    // Recomputed here so that the message carries a current checksum.
    ComputeTitleChecksum();
    oMessage << m_ucStructureVersion << m_ucProtocolVersion << m_ucThirdByte << m_ulKitVersion << m_ulKitBuild
             << m_ulTitleChecksum;
    m_oUserData.Write(oMessage);
}

// On failure the fields extracted so far keep their new values, but the user data is replaced only
// once the whole block has been read.
bool AuthenticationInfo::Read(Message& oMessage)
{
    if (!oMessage.ExtractData(&m_ucStructureVersion, 1) || !oMessage.ExtractData(&m_ucProtocolVersion, 1) ||
        !oMessage.ExtractData(&m_ucThirdByte, 1) || !oMessage.ExtractData(&m_ulKitVersion, 4) ||
        !oMessage.ExtractData(&m_ulKitBuild, 4) || !oMessage.ExtractData(&m_ulTitleChecksum, 4))
        return false;
    // The block's size is the peer's word: it must fit the limit and the message.
    uint32_t ulType = 0, ulSize = 0;
    if (!oMessage.ExtractData(&ulType, 4) || !oMessage.ExtractData(&ulSize, 4)) return false;
    // Tested before the vector is allocated, so a huge announced size costs no memory. A size
    // equal to either limit still passes.
    if (ulSize > MAX_USER_DATA || ulSize > oMessage.GetRemaining()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_BUFFER_TOO_LARGE, 0);
        return false;
    }
    std::vector<uint8_t> vData(ulSize);
    if (ulSize > 0 && !oMessage.ExtractData(vData.data(), ulSize)) return false;
    m_oUserData.Set(ulType, ulSize, vData.data());
    return true;
}

// The first difference ends the check. The version tests depend on m_bCheckVersions; the title and
// the callback are tested regardless of it. m_ucThirdByte is not compared.
bool AuthenticationInfo::Check(const AuthenticationInfo& oRemote)
{
    ComputeTitleChecksum();
    if (m_bCheckVersions) {
        if (m_ucStructureVersion != oRemote.m_ucStructureVersion) {
            NK_TRACE(DC_TRACE_AUTHENTICATION, "Authentication structure versions do not match (%d!=%d)",
                     static_cast<int>(m_ucStructureVersion), static_cast<int>(oRemote.m_ucStructureVersion));
            return false;
        }
        if (m_ucProtocolVersion != oRemote.m_ucProtocolVersion) {
            NK_TRACE(DC_TRACE_AUTHENTICATION, "Library protocol versions do not match (%d!=%d)",
                     static_cast<int>(m_ucProtocolVersion), static_cast<int>(oRemote.m_ucProtocolVersion));
            return false;
        }
        if (m_ulKitVersion != oRemote.m_ulKitVersion) {
            NK_TRACE(DC_TRACE_AUTHENTICATION, "NetKit versions do not match (%d!=%d)", static_cast<int>(m_ulKitVersion),
                     static_cast<int>(oRemote.m_ulKitVersion));
            return false;
        }
        if (m_ulKitBuild != oRemote.m_ulKitBuild) {
            NK_TRACE(DC_TRACE_AUTHENTICATION, "NetKit build numbers do not match (%d!=%d)", static_cast<int>(m_ulKitBuild),
                     static_cast<int>(oRemote.m_ulKitBuild));
            return false;
        }
    }
    if (m_ulTitleChecksum != oRemote.m_ulTitleChecksum) {
        NK_TRACE(DC_TRACE_AUTHENTICATION, "Game titles do not match");
        return false;
    }
    // The callback runs last, so it sees only peers that passed the tests above. It gets the local
    // block first and the remote one second; without a callback the check succeeds here.
    if (m_pfCallback) {
        NK_TRACE(DC_TRACE_AUTHENTICATION, "Calling user defined authentication");
        if (!m_pfCallback(m_ulCallbackContext, &m_oUserData, &oRemote.m_oUserData)) {
            NK_TRACE(DC_TRACE_AUTHENTICATION, "User defined authentication returned false");
            return false;
        }
    }
    NK_TRACE(DC_TRACE_AUTHENTICATION, "Authentication succeeded");
    return true;
}

void AuthenticationInfo::Trace(uint32_t ulCategory) const
{
    NK_TRACE(ulCategory, "Authentication info: <%x,%x,%x,%x,%x>", static_cast<unsigned>(m_ucStructureVersion),
             static_cast<unsigned>(m_ucProtocolVersion), static_cast<unsigned>(m_ulKitVersion),
             static_cast<unsigned>(m_ulKitBuild), static_cast<unsigned>(m_ucThirdByte));
}

}  // namespace netkit

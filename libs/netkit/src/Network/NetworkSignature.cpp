/*
 * Describes a game to other stations: title, kit and game versions, host address and port, a block
 * of extra bytes and library flags. Write and Read carry the record through a Message in one fixed
 * field order, so the two must change together. One process-wide instance sits behind a lock of
 * its own, and WriteProbeAnswer sends it if it is set to answer probes. Each object also has a
 * lock for its fields; where both are needed, the instance lock is taken first.
 */
#include "Network/NetworkSignature.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Network/NetworkErrors.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// The process-wide signature and the lock that keeps the transport's thread
// from reading it while it is created or deleted. The lock is never
// destroyed: that thread may still take it while the program's statics go.
CriticalSection& InstanceLock()
{
    static CriticalSection& cs = *new CriticalSection;
    return cs;
}
// Read and changed only under InstanceLock; null until CreateInstance and again after
// DeleteInstance.
NetworkSignature* gpInstance = nullptr;

// Cuts the text to TEXT_SIZE - 1 characters: of a 200-character title the first 127 stay. strncpy
// writes no NUL when the source fills the room, hence the last line. A null source gives an empty
// text.
void CopyText(char* szDest, const char* szSource)
{
    if (!szSource) szSource = "";
    std::strncpy(szDest, szSource, NetworkSignature::TEXT_SIZE - 1);
    szDest[NetworkSignature::TEXT_SIZE - 1] = '\0';
}

// Sends a full-width field whatever the text's length, zeroed first so that no stray stack bytes
// go out after the text. The text must be shorter than TEXT_SIZE, which CopyText and ReadText both
// ensure.
void WriteText(Message& oMessage, const char* szText)
{
    char acField[NetworkSignature::TEXT_SIZE] = {};
    std::memcpy(acField, szText, std::strlen(szText));
    oMessage.AppendData(acField, sizeof acField);
}

// A field of the wire form holds its text and the NUL within its 128 bytes.
bool ReadText(Message& oMessage, char* szDest)
{
    if (!oMessage.ExtractData(szDest, NetworkSignature::TEXT_SIZE)) return false;
    if (std::memchr(szDest, '\0', NetworkSignature::TEXT_SIZE)) return true;
    SystemError::SetLast(0, 0, SYSTEMERROR_NET_STRING_TOO_LONG, 0);
    return false;
}

}  // namespace

NetworkSignature::NetworkSignature() = default;

NetworkSignature::NetworkSignature(const char* szTitle, uint32_t ulKitVersion, uint32_t ulKitBuild)
    : m_ulKitVersion(ulKitVersion), m_ulKitBuild(ulKitBuild)
{
    CopyText(m_szTitle, szTitle);
}

// The result of Read is dropped: a refused form leaves the object with its default values.
NetworkSignature::NetworkSignature(Message& oMessage) { Read(oMessage); }

NetworkSignature::NetworkSignature(const NetworkSignature& other) { CopyFrom(other); }

NetworkSignature& NetworkSignature::operator=(const NetworkSignature& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

// Copies by way of a local snapshot, so that the two objects' locks are never held together. With
// both held, one thread running a = b and another running b = a could wait for each other forever.
// The lock itself is not copied, and a new data member has to be added to both halves.
void NetworkSignature::CopyFrom(const NetworkSignature& other)
{
    NetworkSignature oCopy;
    {
        ScopedCS lock(other.m_cs, "NetworkSignature::CopyFrom");
        std::memcpy(oCopy.m_szTitle, other.m_szTitle, TEXT_SIZE);
        oCopy.m_ulKitVersion = other.m_ulKitVersion;
        oCopy.m_ulKitBuild = other.m_ulKitBuild;
        std::memcpy(oCopy.m_szGameName, other.m_szGameName, TEXT_SIZE);
        oCopy.m_ulGameVersion = other.m_ulGameVersion;
        oCopy.m_ulHostAddress = other.m_ulHostAddress;
        oCopy.m_usHostPort = other.m_usHostPort;
        oCopy.m_ucAnswersProbes = other.m_ucAnswersProbes;
        oCopy.m_usExtraInfoLength = other.m_usExtraInfoLength;
        std::memcpy(oCopy.m_aucExtraInfo, other.m_aucExtraInfo, MAX_EXTRA_INFO);
        oCopy.m_ucLibraryFlags = other.m_ucLibraryFlags;
    }
    ScopedCS lock(m_cs, "NetworkSignature::CopyFrom");
    std::memcpy(m_szTitle, oCopy.m_szTitle, TEXT_SIZE);
    m_ulKitVersion = oCopy.m_ulKitVersion;
    m_ulKitBuild = oCopy.m_ulKitBuild;
    std::memcpy(m_szGameName, oCopy.m_szGameName, TEXT_SIZE);
    m_ulGameVersion = oCopy.m_ulGameVersion;
    m_ulHostAddress = oCopy.m_ulHostAddress;
    m_usHostPort = oCopy.m_usHostPort;
    m_ucAnswersProbes = oCopy.m_ucAnswersProbes;
    m_usExtraInfoLength = oCopy.m_usExtraInfoLength;
    std::memcpy(m_aucExtraInfo, oCopy.m_aucExtraInfo, MAX_EXTRA_INFO);
    m_ucLibraryFlags = oCopy.m_ucLibraryFlags;
}

// The first call decides the values: while an instance exists, later calls leave it as it is and
// ignore their arguments.
void NetworkSignature::CreateInstance(const char* szTitle, uint32_t ulKitVersion, uint32_t ulKitBuild)
{
    ScopedCS lock(InstanceLock(), "NetworkSignature::CreateInstance");
    if (!gpInstance) gpInstance = new NetworkSignature(szTitle, ulKitVersion, ulKitBuild);
}

NetworkSignature* NetworkSignature::GetInstance()
{
    ScopedCS lock(InstanceLock(), "NetworkSignature::GetInstance");
    return gpInstance;
}

void NetworkSignature::DeleteInstance()
{
    ScopedCS lock(InstanceLock(), "NetworkSignature::DeleteInstance");
    Platform::SystemCheck(gpInstance != nullptr, "false", __FILE__, __LINE__);
    delete gpInstance;
    gpInstance = nullptr;
}

// Keeps the instance lock through the whole write, so DeleteInstance cannot free the object in the
// middle of it. The result is false when there is no instance, when it does not answer probes, or
// when the message reports an error.
bool NetworkSignature::WriteProbeAnswer(Message& oMessage)
{
    ScopedCS lock(InstanceLock(), "NetworkSignature::WriteProbeAnswer");
    return gpInstance && gpInstance->AnswersProbes() && gpInstance->Write(oMessage);
}

void NetworkSignature::SetGameName(const char* szName)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetGameName");
    CopyText(m_szGameName, szName);
}

void NetworkSignature::SetGameVersion(uint32_t ulVersion)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetGameVersion");
    m_ulGameVersion = ulVersion;
}

uint32_t NetworkSignature::GetGameVersion() const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetGameVersion");
    return m_ulGameVersion;
}

uint32_t NetworkSignature::GetKitVersion() const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetKitVersion");
    return m_ulKitVersion;
}

uint32_t NetworkSignature::GetKitBuild() const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetKitBuild");
    return m_ulKitBuild;
}

void NetworkSignature::SetExtraInfo(const void* pData, uint16_t usLength)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetExtraInfo");
    // Longer data is cut to the room available, and a null pointer counts as no data. Bytes of an
    // earlier, longer block may stay in the array, but Write sends only the stated length.
    if (usLength > MAX_EXTRA_INFO) usLength = MAX_EXTRA_INFO;
    if (!pData) usLength = 0;
    m_usExtraInfoLength = usLength;
    if (usLength > 0) std::memcpy(m_aucExtraInfo, pData, usLength);
}

// Hands out the object's own buffer, not a copy: the bytes change with the next SetExtraInfo and
// go with the object.
void NetworkSignature::GetExtraInfo(const uint8_t*& pucData, uint16_t& usLength) const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetExtraInfo");
    pucData = m_aucExtraInfo;
    usLength = m_usExtraInfoLength;
}

void NetworkSignature::SetHostAddress(uint32_t ulHostAddress)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetHostAddress");
    m_ulHostAddress = ulHostAddress;
}

uint32_t NetworkSignature::GetHostAddress() const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetHostAddress");
    return m_ulHostAddress;
}

void NetworkSignature::GetHostAddressText(char* szDest) const
{
    const uint32_t ulAddress = GetHostAddress();
    std::snprintf(szDest, 16, "%d.%d.%d.%d", static_cast<int>(ulAddress >> 24), static_cast<int>(ulAddress >> 16 & 0xFF),
                  static_cast<int>(ulAddress >> 8 & 0xFF), static_cast<int>(ulAddress & 0xFF));
}

void NetworkSignature::SetHostPort(uint16_t usPort)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetHostPort");
    m_usHostPort = usPort;
}

uint16_t NetworkSignature::GetHostPort() const
{
    ScopedCS lock(m_cs, "NetworkSignature::GetHostPort");
    return m_usHostPort;
}

void NetworkSignature::SetAnswersProbes(bool bAnswers)
{
    ScopedCS lock(m_cs, "NetworkSignature::SetAnswersProbes");
    m_ucAnswersProbes = bAnswers ? 1 : 0;
}

bool NetworkSignature::AnswersProbes() const
{
    ScopedCS lock(m_cs, "NetworkSignature::AnswersProbes");
    return m_ucAnswersProbes != 0;
}

bool NetworkSignature::IsUnicodeBuild() const
{
    ScopedCS lock(m_cs, "NetworkSignature::IsUnicodeBuild");
    return (m_ucLibraryFlags & LIBRARY_UNICODE) != 0;
}

bool NetworkSignature::IsDebugBuild() const
{
    ScopedCS lock(m_cs, "NetworkSignature::IsDebugBuild");
    return (m_ucLibraryFlags & LIBRARY_DEBUG) != 0;
}

// The length of the extra bytes goes out before them because Read needs it to know how many to
// take. Errors are not checked field by field; the message's status is tested once at the end.
bool NetworkSignature::Write(Message& oMessage) const
{
    ScopedCS lock(m_cs, "NetworkSignature::Write");
    WriteText(oMessage, m_szTitle);
    oMessage << m_ulKitVersion << m_ulKitBuild;
    WriteText(oMessage, m_szGameName);
    oMessage << m_ulGameVersion << m_ulHostAddress << m_usHostPort << m_usExtraInfoLength;
    oMessage.AppendData(m_aucExtraInfo, m_usExtraInfoLength);
    oMessage << m_ucLibraryFlags;
    return oMessage.GetStatus() == 0;
}

bool NetworkSignature::Read(Message& oMessage)
{
    // Read into a scratch record, so that a refused form changes nothing.
    NetworkSignature oRead;
    const bool bRead = ReadText(oMessage, oRead.m_szTitle) &&
                       oMessage.ExtractData(&oRead.m_ulKitVersion, sizeof oRead.m_ulKitVersion) &&
                       oMessage.ExtractData(&oRead.m_ulKitBuild, sizeof oRead.m_ulKitBuild) &&
                       ReadText(oMessage, oRead.m_szGameName) &&
                       oMessage.ExtractData(&oRead.m_ulGameVersion, sizeof oRead.m_ulGameVersion) &&
                       oMessage.ExtractData(&oRead.m_ulHostAddress, sizeof oRead.m_ulHostAddress) &&
                       oMessage.ExtractData(&oRead.m_usHostPort, sizeof oRead.m_usHostPort) &&
                       oMessage.ExtractData(&oRead.m_usExtraInfoLength, sizeof oRead.m_usExtraInfoLength);
    if (!bRead) return false;
    // The length comes from the wire, so it is checked before it governs a copy into the fixed
    // array.
    if (oRead.m_usExtraInfoLength > MAX_EXTRA_INFO) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_BUFFER_TOO_LARGE, 0);
        return false;
    }
    if (!oMessage.ExtractData(oRead.m_aucExtraInfo, oRead.m_usExtraInfoLength) ||
        !oMessage.ExtractData(&oRead.m_ucLibraryFlags, sizeof oRead.m_ucLibraryFlags))
        return false;
    // The answers-probes byte is not on the wire.
    oRead.m_ucAnswersProbes = 0;
    // This object's lock is taken only in here, so other threads are not held up while the message
    // is read.
    CopyFrom(oRead);
    return true;
}

// Works on a copy, so that the lines show the values of one moment and the original's lock is not
// held while tracing.
void NetworkSignature::Print(uint32_t ulCategory) const
{
    NetworkSignature oCopy(*this);
    char szAddress[16];
    oCopy.GetHostAddressText(szAddress);
    NK_TRACE(ulCategory, "Game Title         : %s", oCopy.m_szTitle);
    // The high and low 16 bits are printed apart: 0x00020003 appears as 2.3.
    NK_TRACE(ulCategory, "NetKit Version Number: %d.%d", static_cast<int>(oCopy.m_ulKitVersion >> 16),
             static_cast<int>(oCopy.m_ulKitVersion & 0xFFFF));
    NK_TRACE(ulCategory, "NetKit Build Number  : %d.%d", static_cast<int>(oCopy.m_ulKitBuild >> 16),
             static_cast<int>(oCopy.m_ulKitBuild & 0xFFFF));
    NK_TRACE(ulCategory, "Game Version Number: %d", static_cast<int>(oCopy.m_ulGameVersion));
    NK_TRACE(ulCategory, "Game Name          : %s", oCopy.m_szGameName);
    NK_TRACE(ulCategory, "Game Host IP Addr  : %s", szAddress);
    NK_TRACE(ulCategory, "Game Host Port     : %d", static_cast<int>(oCopy.m_usHostPort));
    NK_TRACE(ulCategory, "Extra Info Len     : %d", static_cast<int>(oCopy.m_usExtraInfoLength));
    NK_TRACE(ulCategory, "NetKit Library Used  : %s,%s", oCopy.IsUnicodeBuild() ? "Unicode" : "Ansi",
             oCopy.IsDebugBuild() ? "Debug" : "Release");
}

}  // namespace netkit

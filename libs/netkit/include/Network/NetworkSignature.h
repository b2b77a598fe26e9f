#pragma once
// How a session shows itself on the local network: the application's title and
// version, the kit's version and build, the session's name, the host's address
// and port and a block of the application's own information. The process holds
// one for its own session, which the transport sends back to stations probing
// for sessions.
#include <cstdint>
#include <vector>

#include "Network/Message.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class NetworkSignature {
public:
    // The size of each text field on the wire and in the record, NUL included.
    static constexpr uint32_t TEXT_SIZE = 128;
    static constexpr uint16_t MAX_EXTRA_INFO = 128;
    static constexpr uint8_t LIBRARY_UNICODE = 0x01;
    static constexpr uint8_t LIBRARY_DEBUG = 0x02;

    NetworkSignature();
    NetworkSignature(const char* szTitle, uint32_t ulKitVersion, uint32_t ulKitBuild);
    // Reads the wire form; a refused form leaves a default signature.
    explicit NetworkSignature(Message& oMessage);
    NetworkSignature(const NetworkSignature& other);
    NetworkSignature& operator=(const NetworkSignature& other);
    ~NetworkSignature() = default;

    // The process-wide signature of the local session.
    static void CreateInstance(const char* szTitle, uint32_t ulKitVersion, uint32_t ulKitBuild);
    static NetworkSignature* GetInstance();
    static void DeleteInstance();
    // The transport's answer to a probe: the process-wide signature when it
    // answers probes; false keeps the station silent.
    static bool WriteProbeAnswer(Message& oMessage);

    // Texts longer than 127 characters are cut.
    void SetGameName(const char* szName);
    const char* GetGameName() const { return m_szGameName; }
    const char* GetTitle() const { return m_szTitle; }
    void SetGameVersion(uint32_t ulVersion);
    uint32_t GetGameVersion() const;
    uint32_t GetKitVersion() const;
    uint32_t GetKitBuild() const;
    // At most MAX_EXTRA_INFO bytes are kept.
    void SetExtraInfo(const void* pData, uint16_t usLength);
    void GetExtraInfo(const uint8_t*& pucData, uint16_t& usLength) const;
    void SetHostAddress(uint32_t ulHostAddress);
    uint32_t GetHostAddress() const;
    // "%d.%d.%d.%d", most significant byte first; the destination holds 16 bytes.
    void GetHostAddressText(char* szDest) const;
    void SetHostPort(uint16_t usPort);
    uint16_t GetHostPort() const;
    void SetAnswersProbes(bool bAnswers);
    bool AnswersProbes() const;
    bool IsUnicodeBuild() const;
    bool IsDebugBuild() const;

    bool Write(Message& oMessage) const;
    // Refuses, leaving the signature as it was, a form that runs past the
    // message, extra information over 128 bytes or a text without its NUL.
    bool Read(Message& oMessage);
    void Print(uint32_t ulCategory) const;

private:
    void CopyFrom(const NetworkSignature& other);

    char m_szTitle[TEXT_SIZE] = {};
    uint32_t m_ulKitVersion = 0;
    uint32_t m_ulKitBuild = 0;
    char m_szGameName[TEXT_SIZE] = {};
    uint32_t m_ulGameVersion = 0;
    uint32_t m_ulHostAddress = 0;
    uint16_t m_usHostPort = 0;
    uint8_t m_ucAnswersProbes = 0;
    uint16_t m_usExtraInfoLength = 0;
    uint8_t m_aucExtraInfo[MAX_EXTRA_INFO] = {};
    uint8_t m_ucLibraryFlags = 0;
    // The process-wide signature is written by the application and read by the
    // transport's thread.
    mutable CriticalSection m_cs;
};

// The sessions found on the local network; the caller owns the signatures.
using NetworkSignatureList = std::vector<NetworkSignature*>;

// Broadcasts a probe to the port, and twice more within the first half
// second, and collects the answers for at least half a second, one signature
// for each host address and port that answers; returns the number of
// signatures in the list.
uint32_t SessionDiscovery(NetworkSignatureList& oList, bool bSameTitleOnly, uint16_t usPort);

}  // namespace netkit

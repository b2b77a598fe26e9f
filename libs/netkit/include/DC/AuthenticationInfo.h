#pragma once
// The record a joining node presents to the primary: record and protocol
// versions, the kit's version and build, the checksum of the game title and
// the application's own block, with the application's check of that block.
#include <cstdint>

#include "Network/Message.h"

namespace netkit {

class AuthenticationInfo {
public:
    using Callback = bool (*)(uint32_t ulContext, const UserDataBlock* pLocal, const UserDataBlock* pRemote);

    static constexpr uint8_t STRUCTURE_VERSION = 1;
    static constexpr uint8_t PROTOCOL_VERSION = 1;
    static constexpr uint8_t THIRD_BYTE = 12;
    // The largest application block a record may carry.
    static constexpr uint32_t MAX_USER_DATA = 2048;
    static constexpr uint32_t WIRE_HEADER_SIZE = 15;

    AuthenticationInfo() = default;
    AuthenticationInfo(const AuthenticationInfo&) = delete;
    AuthenticationInfo& operator=(const AuthenticationInfo&) = delete;

    // The title is the caller's: the kit keeps the pointer.
    static void SetGameTitle(const char* szTitle);
    static const char* GetGameTitle();
    // The wrap-around sum of the title's bytes taken as signed.
    static uint32_t TitleChecksum(const char* szTitle);

    void SetVersions(uint32_t ulKitVersion, uint32_t ulKitBuild);
    void DisableVersionChecks() { m_bCheckVersions = false; }
    // Also makes the type word the game version of the local signature.
    void SetUserData(uint32_t ulType, uint32_t ulSize, const void* pData);
    const UserDataBlock& GetUserData() const { return m_oUserData; }
    void SetAuthenticationCallback(uint32_t ulContext, Callback pfCallback);

    void Write(Message& oMessage);
    // Refuses a record that runs past the message or whose block is larger
    // than MAX_USER_DATA.
    bool Read(Message& oMessage);
    bool Check(const AuthenticationInfo& oRemote);
    void Trace(uint32_t ulCategory) const;

    uint8_t GetStructureVersion() const { return m_ucStructureVersion; }
    uint8_t GetProtocolVersion() const { return m_ucProtocolVersion; }
    uint32_t GetKitVersion() const { return m_ulKitVersion; }
    uint32_t GetKitBuild() const { return m_ulKitBuild; }
    uint32_t GetTitleChecksum() const { return m_ulTitleChecksum; }

private:
    void ComputeTitleChecksum() { m_ulTitleChecksum = TitleChecksum(GetGameTitle()); }

    uint8_t m_ucStructureVersion = STRUCTURE_VERSION;
    uint8_t m_ucProtocolVersion = PROTOCOL_VERSION;
    uint8_t m_ucThirdByte = THIRD_BYTE;
    uint32_t m_ulKitVersion = 0;
    uint32_t m_ulKitBuild = 0;
    uint32_t m_ulTitleChecksum = 0;
    UserDataBlock m_oUserData;
    Callback m_pfCallback = nullptr;
    uint32_t m_ulCallbackContext = 0;
    bool m_bCheckVersions = true;
};

}  // namespace netkit

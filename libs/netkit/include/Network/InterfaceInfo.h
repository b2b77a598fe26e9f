#pragma once
// One network interface of the machine: its address, broadcast address, mask
// (all in network byte order) and flags.
#include <cstdint>
#include <memory>

namespace netkit {

class InterfaceInfo {
public:
    static constexpr uint32_t FLAG_POINT_TO_POINT = 1;
    static constexpr uint32_t FLAG_BROADCAST = 2;
    static constexpr uint32_t FLAG_LOOPBACK = 4;

    InterfaceInfo() = default;
    InterfaceInfo(const InterfaceInfo&) = delete;
    InterfaceInfo& operator=(const InterfaceInfo&) = delete;

    void SetAddress(uint32_t ulAddress) { m_ulAddress = ulAddress; }
    uint32_t GetAddress() const { return m_ulAddress; }
    void SetBroadcastAddress(uint32_t ulAddress) { m_ulBroadcastAddress = ulAddress; }
    uint32_t GetBroadcastAddress() const { return m_ulBroadcastAddress; }
    void SetSubnetMask(uint32_t ulMask) { m_ulSubnetMask = ulMask; }
    uint32_t GetSubnetMask() const { return m_ulSubnetMask; }
    void SetFlags(uint32_t ulFlags) { m_ulFlags = ulFlags; }
    uint32_t GetFlags() const { return m_ulFlags; }
    void SetName(const char* szName);

    // Dotted forms; false with "Illegal Memory Access" when the destination is
    // not larger than the text.
    bool GetAddressText(char* szDest, uint32_t ulSize) const;
    bool GetBroadcastAddressText(char* szDest, uint32_t ulSize) const;
    bool GetSubnetMaskText(char* szDest, uint32_t ulSize) const;
    // False without a name or without room for it.
    bool GetNameText(char* szDest, uint32_t ulSize) const;
    bool GetFlagsText(char* szDest, uint32_t ulSize) const;
    void Trace(uint32_t ulCategory) const;

private:
    uint32_t m_ulAddress = 0;
    uint32_t m_ulBroadcastAddress = 0;
    uint32_t m_ulSubnetMask = 0;
    uint32_t m_ulFlags = 0;
    std::unique_ptr<char[]> m_pszName;
};

}  // namespace netkit

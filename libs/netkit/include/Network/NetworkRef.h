#pragma once
// How stations tell each other where they are: an IPv4 address and one port per
// channel number.
#include <cstdint>

#include "Network/Message.h"

namespace netkit {

class NetworkRef {
public:
    static constexpr uint16_t MAX_PORTS = 16;

    NetworkRef();
    NetworkRef(const NetworkRef& rNetRef);
    NetworkRef& operator=(const NetworkRef& rNetRef) = delete;
    ~NetworkRef() = default;

    // Resolves the text and keeps the address as both addresses.
    bool SetHost(const char* szHost);
    void SetAddress(uint32_t ulHostAddress) { m_ulAddress = ulHostAddress; }
    uint32_t GetAddress() const { return m_ulAddress; }
    uint32_t GetSecondAddress() const { return m_ulSecondAddress; }
    // Channel numbers of 16 or more are traced and refused.
    void SetPort(uint16_t usChannel, uint16_t usPort);
    uint16_t GetPort(uint16_t usChannel) const;
    // One more than the highest channel number set.
    uint16_t GetNbPorts() const { return m_usNbPorts; }

    void Write(Message& oMessage) const;
    // A count of more than 16 ports is refused with "Index out of bound".
    bool Read(Message& oMessage);

private:
    void Clear();

    uint32_t m_ulAddress;
    uint16_t m_ausPorts[MAX_PORTS];
    uint16_t m_usNbPorts;
    uint32_t m_ulSecondAddress;
};

}  // namespace netkit

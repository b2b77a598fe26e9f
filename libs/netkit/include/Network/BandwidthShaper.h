#pragma once
// Serialisation delay of an emulated link: datagrams leave back to back at the
// configured rate, and a link that was idle starts again from now.
#include <cstdint>

#include "Utility/CriticalSection.h"
#include "Utility/Time.h"

namespace netkit {

class EmulationSettings;

class BandwidthShaper {
public:
    explicit BandwidthShaper(const EmulationSettings& oSettings);

    // The time at which a datagram of this many bytes has left the link.
    Time Shape(uint32_t ulSize);

private:
    Time m_tLastCompletion;
    float m_fCarry = 0.0f;
    const EmulationSettings& m_oSettings;
    // Sockets of several transports may share one settings record.
    CriticalSection m_cs;
};

}  // namespace netkit

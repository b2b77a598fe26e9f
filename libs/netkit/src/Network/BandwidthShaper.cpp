/*
 * Works out when data of a given size would finish leaving a link of the emulated bandwidth,
 * queueing each call behind the one before.
 */
#include "Network/BandwidthShaper.h"

#include <algorithm>

#include "Network/EmulationSettings.h"
#include "Utility/LocalClock.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kShaperTraces = 0x10000000;
}

BandwidthShaper::BandwidthShaper(const EmulationSettings& oSettings)
    : m_tLastCompletion(LocalClock::Now()), m_oSettings(oSettings)
{
}

Time BandwidthShaper::Shape(uint32_t ulSize)
{
    ScopedCS lock(m_cs, "BandwidthShaper::Shape");
    const int32_t lBandwidth = m_oSettings.GetBandwidth();
    double dTransmission = 0.0;
    // -1 means no limit. Bandwidth is in bits per second: 56000 gives 7000 bytes per second, so
    // 100 bytes with overhead take 14.28 ms, of which 14 are used now and 0.28 is carried to the
    // next call.
    if (lBandwidth != -1)
        dTransmission = (static_cast<double>(ulSize) + m_oSettings.GetOverhead()) * 1000.0 / (lBandwidth * 0.125);
    dTransmission += m_fCarry;
    const int32_t lTime = static_cast<int32_t>(dTransmission);
    m_fCarry = static_cast<float>(dTransmission - lTime);
    NK_TRACE(kShaperTraces, "IOTime = %d", static_cast<int>(lTime));
    // A busy link continues from its last completion, an idle one starts from now.
    m_tLastCompletion = std::max(m_tLastCompletion, LocalClock::Now()) + lTime;
    return m_tLastCompletion;
}

}  // namespace netkit

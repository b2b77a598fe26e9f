/*
 * Constructing the subsystem hands the cluster's error texts to m_oTexts and calls
 * LocalClock::GetInstance once, discarding the result.
 */
#include "DC/DCSubsystem.h"

#include "Utility/ErrorTexts.h"
#include "Utility/LocalClock.h"
#include "Utility/Trace.h"

namespace netkit {

DCSubsystem::DCSubsystem() : m_oTexts(SYSTEMERROR_FACILITY_DC, g_apszClusterErrorTexts, g_ulNbClusterErrorTexts)
{
    NK_TRACE(16, "DCSubsystem Created");
    LocalClock::GetInstance();
}

}  // namespace netkit

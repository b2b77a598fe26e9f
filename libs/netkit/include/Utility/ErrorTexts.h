#pragma once
// The texts of the kit's error facilities, registered by the subsystem that owns
// each facility (the cluster texts also at program start).
#include <cstdint>

namespace netkit {

extern const char* const g_apszGeneralErrorTexts[];
extern const uint32_t g_ulNbGeneralErrorTexts;
extern const char* const g_apszNetworkErrorTexts[];
extern const uint32_t g_ulNbNetworkErrorTexts;
extern const char* const g_apszClusterErrorTexts[];
extern const uint32_t g_ulNbClusterErrorTexts;
extern const char* const g_apszObjDupErrorTexts[];
extern const uint32_t g_ulNbObjDupErrorTexts;

}  // namespace netkit

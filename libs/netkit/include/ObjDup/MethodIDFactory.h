#pragma once
// Numbers the remote methods of all classes in the order they are assigned, so
// every station that registers the same classes in the same order agrees.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Utility/CriticalSection.h"

namespace netkit {

constexpr uint32_t UNASSIGNED_METHODID = 0;

class MethodIDFactory {
public:
    static MethodIDFactory& GetInstance();

    uint32_t AssignMethodID(uint32_t ulClassID, const char* szName);
    // 0 with the warning "Callback not defined" for a pair never assigned.
    uint32_t GetMethodID(uint32_t ulClassID, const char* szName);
    // Run at kit shutdown: a restarted kit assigns the same IDs again.
    void Reset();

private:
    MethodIDFactory() = default;

    uint32_t m_ulNextMethodID = 1;
    CriticalSection m_cs;
    std::map<std::pair<uint32_t, std::string>, uint32_t> m_mapIDs;
};

}  // namespace netkit

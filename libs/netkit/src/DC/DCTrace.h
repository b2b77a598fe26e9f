/*
 * Supplies trace categories that are each one bit, so they can be joined in a mask, and helpers
 * that break an address or a pointer down into printable numbers.
 */
#pragma once
// Trace categories of the cluster and the trace of a network reference.
#include <cstdint>

#include "Network/NetworkRef.h"
#include "Utility/Trace.h"

namespace netkit {

constexpr uint32_t DC_TRACE_ERRORS = 0x1;
constexpr uint32_t DC_TRACE_OBJECTS = 0x10;
constexpr uint32_t DC_TRACE_AUTHENTICATION = 0x10;
constexpr uint32_t DC_TRACE_FAULT = 0x80;
constexpr uint32_t DC_TRACE_THREADS = 0x8000;
constexpr uint32_t DC_TRACE_BARRIER = 0x10000;
constexpr uint32_t DC_TRACE_SPIN = 0x20000;
constexpr uint32_t DC_TRACE_CLUSTER = 0x1000000;
constexpr uint32_t DC_TRACE_TIMESYNC = 0x2000000;

inline void TraceNetworkRef(uint32_t ulCategory, const NetworkRef& oRef)
{
    // The address is held with its first byte on top, so 0x01020304 is traced as 1, 2, 3 and 4;
    // the shift binds tighter than the mask.
    const uint32_t ulAddress = oRef.GetAddress();
    NK_TRACE(ulCategory, "    <%d.%d.%d.%d, channel 0 port %d, %d ports, machine %x>", static_cast<int>(ulAddress >> 24),
             static_cast<int>(ulAddress >> 16 & 0xFF), static_cast<int>(ulAddress >> 8 & 0xFF),
             static_cast<int>(ulAddress & 0xFF), static_cast<int>(oRef.GetPort(0)), static_cast<int>(oRef.GetNbPorts()),
             static_cast<unsigned>(oRef.GetSecondAddress()));
}

// Keeps the low 32 bits, which suit the %x of a trace but cannot be turned back into a pointer
// where pointers are wider.
inline unsigned TraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }

}  // namespace netkit

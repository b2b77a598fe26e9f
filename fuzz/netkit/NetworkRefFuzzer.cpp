// Reads network references from received message bodies.
#include <cstddef>
#include <cstdint>

#include "Network/NetworkRef.h"
#include "Utility/Trace.h"

using namespace netkit;

// Frames the input as a message body, reads a reference from it and, if that is accepted, queries
// its ports, copies it and writes the copy back out. A port count above MAX_PORTS traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bQuiet = (Trace::GetInstance()->DisableCategories(0xFFFFFFFF), true);
    (void)bQuiet;
    auto* pBuffer = new Buffer(4096);
    const uint32_t ulLength = static_cast<uint32_t>(size);
    // The length word states the input's own size, so mutations go into the body alone.
    pBuffer->Write(&ulLength, 4);
    pBuffer->Write(data, static_cast<uint32_t>(size));
    {
        Message oMessage(*pBuffer);
        NetworkRef oRef;
        if (oRef.Read(oMessage)) {
            for (uint16_t usChannel = 0; usChannel < oRef.GetNbPorts(); ++usChannel) oRef.GetPort(usChannel);
            if (oRef.GetNbPorts() > NetworkRef::MAX_PORTS) __builtin_trap();
            const NetworkRef oCopy(oRef);
            Message oOut;
            if (oCopy.GetNbPorts() != 0) oCopy.Write(oOut);
        }
    }
    pBuffer->Release();
    return 0;
}

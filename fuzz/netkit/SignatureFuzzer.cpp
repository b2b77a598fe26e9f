// Reads session signatures from probe answers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Network/NetworkSignature.h"
#include "Utility/Trace.h"

using namespace netkit;

// Frames the input as a message body and reads a signature from it. An accepted signature must
// satisfy the size limits, or the target traps; it is then written and printed to exercise those
// paths with data from the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bQuiet = (Trace::GetInstance()->DisableCategories(0xFFFFFFFF), true);
    (void)bQuiet;
    // Leaves room for the length word: 4000 + 4 bytes fit in the 4096 of the buffer.
    if (size > 4000) return 0;
    auto* pBuffer = new Buffer(4096);
    const uint32_t ulLength = static_cast<uint32_t>(size);
    pBuffer->Write(&ulLength, 4);
    pBuffer->Write(data, static_cast<uint32_t>(size));
    {
        Message oMessage(*pBuffer);
        NetworkSignature oSignature;
        if (oSignature.Read(oMessage)) {
            // What was read holds together: terminated texts, a bounded block.
            if (std::strlen(oSignature.GetTitle()) >= NetworkSignature::TEXT_SIZE ||
                std::strlen(oSignature.GetGameName()) >= NetworkSignature::TEXT_SIZE)
                __builtin_trap();
            const uint8_t* pucExtra = nullptr;
            uint16_t usLength = 0;
            oSignature.GetExtraInfo(pucExtra, usLength);
            // The length comes from the input, so it is checked against the limit before the
            // signature is written out again.
            if (usLength > NetworkSignature::MAX_EXTRA_INFO) __builtin_trap();
            Message oOut;
            oSignature.Write(oOut);
            oSignature.Print(0);
        }
    }
    pBuffer->Release();
    return 0;
}

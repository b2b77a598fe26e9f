// Extracts every kind of field from a received message body.
#include <cstddef>
#include <cstdint>

#include "Network/Message.h"
#include "Utility/Trace.h"

using namespace netkit;

// Treats the input as a raw message buffer, length word included, and runs a pseudo-random series
// of extractors over it. Extracted values are not checked; the point is that no read misbehaves at
// whatever offset the earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
    auto* buffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    buffer->Write(data, static_cast<uint32_t>(size));
    Message message(*buffer);
    buffer->Release();
    // The first byte scripts the reads so that every extractor meets every offset.
    uint8_t script = size > 4 ? data[4] : 0;
    // The step modulo 8 visits all eight cases before repeating: script 0 gives cases 0, 1, 6, 7,
    // 4, 5, 2, 3. The limit of 64 ends the loop even if reads consume nothing.
    for (int step = 0; step < 64 && message.GetRemaining() > 0; ++step, script = static_cast<uint8_t>(script * 5 + 1)) {
        switch (script % 8) {
        case 0: {
            uint8_t v;
            message >> v;
            break;
        }
        case 1: {
            uint16_t v;
            message >> v;
            break;
        }
        case 2: {
            uint32_t v;
            message >> v;
            break;
        }
        case 3: {
            double v;
            message >> v;
            break;
        }
        case 4: {
            char text[32];
            if (message.ExtractString(text, sizeof text)) (void)text[sizeof text - 1];
            break;
        }
        case 5: {
            UserDataBlock block;
            block.Read(message);
            break;
        }
        case 6: {
            uint16_t values[8];
            // The count is 0 to 8, so it fits values: script 6 asks for 6 elements, 126 for none.
            message.ExtractArray(values, script % 9);
            break;
        }
        default: {
            Time t;
            message >> t;
            break;
        }
        }
    }
    return 0;
}

/*
 * Reacts to a new connection and to a disconnect on a channel by writing one trace line with the
 * channel id, and changes no state.
 */
#include "Network/MessageHandler.h"

#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kChannelTraces = 0x100;
}

void MessageHandler::HandleNewConnection(uint16_t usChannelId)
{
    NK_TRACE(kChannelTraces, "Dispatcher received a new connection on Channel Id %d", static_cast<int>(usChannelId));
}

void MessageHandler::HandleDisconnection(uint16_t usChannelId)
{
    NK_TRACE(kChannelTraces, "Dispatcher received a disconnect on Channel Id %d", static_cast<int>(usChannelId));
}

}  // namespace netkit

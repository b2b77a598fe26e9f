#pragma once
// What a channel hands its complete messages to.
#include <cstdint>

namespace netkit {

class Message;

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // True when the channel may delete the message.
    virtual bool HandleMessage(Message* pMessage) = 0;
    // A peer opened a connection to the channel, or its connection ended. They
    // run on the transport's thread.
    virtual void HandleNewConnection(uint16_t usChannelId);
    virtual void HandleDisconnection(uint16_t usChannelId);
};

}  // namespace netkit

#pragma once
// What the connection quality rating reads from a connection. The channel
// layer's connections implement it.
#include <cstdint>

namespace netkit {

class Connection {
public:
    virtual ~Connection() = default;
    // A datagram waits on the socket's output side for more than 50 ms, or the
    // peer flagged its packets as congested.
    virtual bool IsCongested() = 0;
    // Whether the loss ratio fell by more than `margin` since the last
    // measurement; each call is a new measurement.
    virtual bool IsLossFalling(double dMargin) = 0;
    virtual uint32_t GetOutputQueueSize() = 0;
};

}  // namespace netkit

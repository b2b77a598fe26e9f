#pragma once
// What travels through the emulation devices, and the time-ordered queue each
// device keeps of it.
#include <cstdint>
#include <deque>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Utility/RefCount.h"
#include "Utility/Time.h"

namespace netkit {

class DeviceData : public RefCountedObject {
public:
    // Bytes on the emulated wire.
    virtual uint32_t GetSize() const = 0;
};

// One datagram and its peer: the destination on the way out, the source on the
// way in. Holds a reference to the buffer.
class DatagramItem : public DeviceData {
public:
    DatagramItem(Buffer* pBuffer, const InetAddress& oAddress);
    ~DatagramItem() override;

    uint32_t GetSize() const override { return m_pBuffer->GetContentSize(); }
    Buffer* GetBuffer() const { return m_pBuffer; }
    const InetAddress& GetAddress() const { return m_oAddress; }

private:
    Buffer* m_pBuffer;
    InetAddress m_oAddress;
};

// Entries hold a reference to their data from insertion to removal.
class TimedQueue {
public:
    struct Entry {
        DeviceData* pData;
        Time tDue;
    };

    TimedQueue() = default;
    ~TimedQueue();
    TimedQueue(const TimedQueue&) = delete;
    TimedQueue& operator=(const TimedQueue&) = delete;

    void PushBack(DeviceData* pData, Time tDue);
    void PushFront(DeviceData* pData, Time tDue);
    void PopFront();
    const Entry& Front() const { return m_oQueue.front(); }
    bool IsEmpty() const { return m_oQueue.empty(); }
    size_t GetSize() const { return m_oQueue.size(); }

private:
    std::deque<Entry> m_oQueue;
};

}  // namespace netkit

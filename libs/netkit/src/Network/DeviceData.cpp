/*
 * Holds counted references for device data: an item keeps its buffer alive, and a queue keeps each
 * entry alive from push until pop or its own destruction.
 */
#include "Network/DeviceData.h"

namespace netkit {

DatagramItem::DatagramItem(Buffer* pBuffer, const InetAddress& oAddress) : m_pBuffer(pBuffer), m_oAddress(oAddress)
{
    m_pBuffer->AddRef();
}

DatagramItem::~DatagramItem() { m_pBuffer->Release(); }

TimedQueue::~TimedQueue()
{
    while (!m_oQueue.empty()) PopFront();
}

void TimedQueue::PushBack(DeviceData* pData, Time tDue)
{
    pData->AddRef();
    m_oQueue.push_back({pData, tDue});
}

void TimedQueue::PushFront(DeviceData* pData, Time tDue)
{
    pData->AddRef();
    m_oQueue.push_front({pData, tDue});
}

void TimedQueue::PopFront()
{
    // Copied out first, as pop_front destroys the entry. The queue must not be empty.
    DeviceData* pData = m_oQueue.front().pData;
    m_oQueue.pop_front();
    pData->Release();
}

}  // namespace netkit

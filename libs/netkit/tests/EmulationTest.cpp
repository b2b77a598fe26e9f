/*
 * Drives the datagram devices and the emulation stages directly, handing them packets and checking
 * what comes out, in which order and when. The queuing device tests send a packet and take its
 * datagram off as a socket would; some then feed the same bytes back in as received. They call
 * Start before creating a device. The shaper and virtual device tests do without the fixture and
 * build their own settings, which the connected stages share. Packets, buffers and items are
 * reference counted, and the tests release their own references by hand.
 */
#include "NetworkFixture.h"
#include "Network/BandwidthShaper.h"
#include "Network/Datagram.h"
#include "Network/NetworkSubsystem.h"
#include "Network/UDPQueuingDevice.h"
#include "Network/VirtualQueuingDevice.h"
#include "Utility/LocalClock.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace netkit;

namespace {

class EmulationTest : public test::NetworkFixture {};

PacketOut* NewPacket(uint32_t ulSeqId, uint16_t usPort = 7000)
{
    auto* pPayload = new Buffer(64);
    pPayload->Write("payload", 7);
    auto* pPacket = new PacketOut(pPayload, true);
    // The packet holds its own reference to the payload, so the one from new can go at once.
    pPayload->Release();
    pPacket->SetSeqId(ulSeqId);
    pPacket->SetAddress(InetAddress(0x7F000001, usPort));
    return pPacket;
}

// The filler bytes are all alike; a test that has to tell items apart gives each a different size
// and reads it back with GetSize.
DatagramItem* NewItem(uint32_t ulSize)
{
    auto* pBuffer = new Buffer(ulSize);
    std::vector<uint8_t> bytes(ulSize, 0x5A);
    pBuffer->Write(bytes.data(), ulSize);
    auto* pItem = new DatagramItem(pBuffer, InetAddress(0x7F000001, 1));
    pBuffer->Release();
    return pItem;
}

// Sends the packet through the device and takes its datagram off the output
// side, as the socket would; null when nothing is due.
Buffer* SendAndTake(UDPQueuingDevice& device, PacketOut* pPacket, InetAddress& oDestination)
{
    device.Send(pPacket, LocalClock::Now());
    // Stays null if nothing is due, which the callers assert against. A datagram that is returned
    // carries a reference the caller has to release.
    Buffer* pDatagram = nullptr;
    device.GetDatagramToSend(&pDatagram, oDestination);
    return pDatagram;
}

}  // namespace

TEST_F(EmulationTest, WithoutEmulationDatagramsWaitOnTheOutputSideAndCongestedOnesGoFirst)
{
    Start(false);
    UDPQueuingDevice device;
    PacketOut* pFirst = NewPacket(1);
    PacketOut* pSecond = NewPacket(2);
    PacketOut* pThird = NewPacket(3);
    device.Send(pFirst, LocalClock::Now());
    device.Send(pSecond, LocalClock::Now());  // the pass-through socket holds the first
    EXPECT_EQ(device.GetOutputCount(), 1u);

    // A loss ratio above the threshold marks the sender congested.
    TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters();
    // One lost against ten received is a ratio of about a tenth. Both periods are ended before the
    // device is asked, and the third packet is sent only after that, so it is the one to be
    // flagged.
    pCounters->Get(TransportCounters::PACKET_RECV)->Add(10);
    pCounters->Get(TransportCounters::PACKET_LOST)->Add(1);
    pCounters->Get(TransportCounters::PACKET_RECV)->EndPeriod();
    pCounters->Get(TransportCounters::PACKET_LOST)->EndPeriod();
    ASSERT_TRUE(UDPQueuingDevice::IsCongested());
    device.Send(pThird, LocalClock::Now());
    EXPECT_TRUE(pThird->TestFlags(CONGESTED));

    std::vector<uint32_t> order;
    InetAddress oDestination;
    Buffer* pDatagram = nullptr;
    // Packet 1 is already with the socket and cannot be overtaken. Behind it packet 3, flagged as
    // congested, passes packet 2, which gives 1, 3, 2.
    while (device.GetDatagramToSend(&pDatagram, oDestination)) {
        auto* pPacket = ParseDatagram(*pDatagram, oDestination, 0);
        ASSERT_NE(pPacket, nullptr);
        order.push_back(pPacket->GetSeqId());
        pPacket->Release();
        pDatagram->Release();
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(oDestination.GetPort(), 7000);
    EXPECT_EQ(device.GetOutputCount(), 0u);
    // The counters belong to the subsystem and not to the device, so the loss is wiped here rather
    // than left to mark later senders congested.
    pCounters->ResetAll();
    for (PacketOut* pPacket : {pFirst, pSecond, pThird}) pPacket->Release();
}

TEST_F(EmulationTest, ReceivedDatagramsParseAndBadOnesAreCountedAndSkipped)
{
    Start(false);
    EXPECT_FALSE(UDPQueuingDevice::IsCongested());  // nothing received: never congested
    UDPQueuingDevice device;
    // Plays the socket's part with raw bytes. The port tells which call a packet came from: 9 for
    // the bad ones, 4242 for the good one.
    const auto receive = [&](const void* pData, uint32_t ulSize, uint16_t usPort) {
        auto* pBuffer = new Buffer(ulSize + 1);
        pBuffer->Write(pData, ulSize);
        device.DatagramReceived(pBuffer, InetAddress(0x7F000001, usPort));
        pBuffer->Release();
    };
    PacketOut* pPacket = NewPacket(5);
    InetAddress oDestination;
    Buffer* pDatagram = SendAndTake(device, pPacket, oDestination);
    ASSERT_NE(pDatagram, nullptr);
    // A copy, since the bytes are altered and replayed after the datagram has been released.
    const std::vector<uint8_t> good(pDatagram->GetData(), pDatagram->GetData() + pDatagram->GetContentSize());
    pDatagram->Release();
    // Garbage, a cut packet and one whose last byte is wrong, then the good one.
    receive("not a datagram", 14, 9);
    receive(good.data(), static_cast<uint32_t>(good.size() - 3), 9);
    std::vector<uint8_t> spoilt = good;
    // An exclusive or with a nonzero value changes the byte whatever it was. The size stays right,
    // so only the content can give this one away.
    spoilt.back() ^= 0x55;
    receive(spoilt.data(), static_cast<uint32_t>(spoilt.size()), 9);
    receive(good.data(), static_cast<uint32_t>(good.size()), 4242);

    // One call is enough to reach the good packet, although three bad datagrams came in before it.
    PacketIn* pIn = device.GetReceivedPacket();
    ASSERT_NE(pIn, nullptr);
    EXPECT_EQ(pIn->GetSeqId(), 5u);
    EXPECT_EQ(pIn->GetAddress().GetPort(), 4242);
    EXPECT_EQ(pIn->GetPayload()->GetContentSize(), 7u);
    EXPECT_EQ(device.GetReceivedPacket(), nullptr);
    // Taking the count also resets it, so the second call finds zero.
    EXPECT_EQ(device.TakeUndecodableCount(), 3u);
    EXPECT_EQ(device.TakeUndecodableCount(), 0u);
    pIn->Release();
    pPacket->Release();
}

TEST(BandwidthShaperTest, DatagramsLeaveBackToBackAtTheConfiguredRate)
{
    EmulationSettings settings;
    settings.SetBandwidth(8000);
    settings.SetOverhead(28);
    const Time tStart = LocalClock::Now();
    // The overhead counts for each datagram: 972 + 28 = 1000 bytes, or 8000 bits, take one second
    // at 8000 bits per second. The second call follows at once, yet its time is a full second
    // later, because the link is busy with the first until then.
    const Time tFirst = settings.GetShaper().Shape(972);
    const Time tSecond = settings.GetShaper().Shape(972);
    EXPECT_GE(tFirst - tStart, 1000);
    EXPECT_LE(tFirst - tStart, 1010);
    EXPECT_EQ(tSecond - tFirst, 1000);

    // A fraction is carried over: three thirds of a millisecond make one.
    settings.SetBandwidth(24000);
    // At 24000 bits per second a millisecond carries three bytes, so a one-byte datagram takes a
    // third of one. Rounding each call down would lose that time altogether, and rounding up would
    // make it three milliseconds.
    settings.SetOverhead(0);
    const Time tBase = settings.GetShaper().Shape(0);
    Time tLast = tBase;
    for (int i = 0; i < 3; ++i) tLast = settings.GetShaper().Shape(1);
    EXPECT_EQ(tLast - tBase, 1);

    EmulationSettings unlimited;
    const Time tNow = LocalClock::Now();
    EXPECT_LE(unlimited.GetShaper().Shape(4096) - tNow, 1);
}

TEST(VirtualDeviceTest, ASlowSocketHoldsOneDatagramAndTheRouterDropsWhatDoesNotFit)
{
    QueuedEmulationSettings settings;  // capacity 4000 bytes
    // This comes to 133333 bits per second, at which the 8000 bits of one item need 60 ms, long
    // enough for the pushes below to find the link busy.
    settings.SetBandwidth(1000 * 8 * 1000 / 60);  // 1000 bytes in 60 ms
    VirtualRouter router(&settings);
    VirtualSocket socket(&settings);
    VirtualQueuingDevice sink;
    // Items go from the router to the socket to the sink. Router and socket work on the same
    // settings object, which also reports the bytes queued.
    router.Connect(&socket);
    socket.Connect(&sink);

    for (int i = 0; i < 6; ++i) {
        DatagramItem* pItem = NewItem(1000);
        EXPECT_TRUE(router.Push(pItem, LocalClock::Now()));  // a drop is no refusal
        pItem->Release();
    }
    // One on the link, four waiting in 4000 bytes, the sixth dropped.
    EXPECT_EQ(socket.GetCount(), 1u);
    EXPECT_EQ(router.GetCount(), 4u);
    EXPECT_EQ(settings.GetQueuedBytes(), 4000u);
    // Unlike the router, the socket refuses while its single place is taken, even a single byte.
    DatagramItem* pRefused = NewItem(1);
    EXPECT_FALSE(socket.Push(pRefused, LocalClock::Now()));
    pRefused->Release();

    // Once the first has left the link, room opens again.
    Time tDue;
    while (!sink.Receive(&tDue)) Sleep(5);
    // The free link has taken the router's next item: 4000 - 1000 leaves 3000 bytes, so the 1000
    // pushed below fit again.
    EXPECT_EQ(router.GetCount(), 3u);
    EXPECT_EQ(settings.GetQueuedBytes(), 3000u);
    DatagramItem* pLater = NewItem(1000);
    router.Push(pLater, LocalClock::Now());
    pLater->Release();
    EXPECT_EQ(router.GetCount(), 4u);
    // Receive leaves the item at the sink; Pop takes it off.
    sink.Pop();
}

TEST(VirtualDeviceTest, JitterNeverReordersAndEveryEntryIsReleased)
{
    // A fixed seed repeats the same std::rand sequence in each run, and a failure names it.
    const unsigned seed = 1234;
    std::srand(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EmulationSettings settings;
    // The jitter is far larger than the gaps between the pushes below, so delays applied to each
    // item on its own would let later items overtake earlier ones.
    settings.SetLatency(5);
    settings.SetJitter(40);
    std::vector<DatagramItem*> items;
    {
        // The inner scope destroys the devices before the reference counts are looked at.
        VirtualLatency latency(&settings);
        VirtualQueuingDevice sink;
        latency.Connect(&sink);
        for (uint32_t i = 1; i <= 20; ++i) {
            items.push_back(NewItem(i));
            latency.Push(items.back(), LocalClock::Now());
        }
        std::vector<uint32_t> sizes;
        const Time tStart = LocalClock::Now();
        // The delays are over long before 2000 ms; the limit turns a lost item into a failed count
        // instead of an endless loop.
        while (sizes.size() < 20 && LocalClock::Now() - tStart < 2000) {
            if (DeviceData* pData = sink.Receive()) {
                sizes.push_back(pData->GetSize());
                sink.Pop();
            } else {
                Sleep(2);
            }
        }
        ASSERT_EQ(sizes.size(), 20u);
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(sizes[i], i + 1);
        latency.Push(items[0], LocalClock::Now());  // still queued when the devices go
    }
    for (DatagramItem* pItem : items) {
        // The one reference left is the test's own, from NewItem. The first item was pushed twice,
        // delivered once and left queued once, so it covers both ways in which an entry is given
        // up.
        EXPECT_EQ(pItem->GetRefCount(), 1u);
        pItem->Release();
    }
}

TEST_F(EmulationTest, LatencyDelaysReceivedDatagramsOnTheLocalClock)
{
    Start(true);
    // These settings act on the receiving side: the datagram sent below is due at once, and the
    // same datagram waits when it is received.
    NetworkSubsystem::GetEmulationSettings1()->SetLatency(100);
    UDPQueuingDevice device;
    PacketOut* pPacket = NewPacket(9);
    InetAddress oDestination;
    // The output side has no latency set: the datagram is due at once.
    Buffer* pDatagram = SendAndTake(device, pPacket, oDestination);
    ASSERT_NE(pDatagram, nullptr);
    // Read before the datagram goes in, so the time measured cannot come out shorter than the
    // device's wait.
    const Time tReceived = LocalClock::Now();
    device.DatagramReceived(pDatagram, oDestination);
    // The device keeps its own reference while the datagram waits.
    pDatagram->Release();
    PacketIn* pIn = nullptr;
    while (!(pIn = device.GetReceivedPacket())) Sleep(1);
    EXPECT_GE(LocalClock::Now() - tReceived, 95);  // due within half a timer period
    EXPECT_EQ(pIn->GetSeqId(), 9u);
    pIn->Release();
    pPacket->Release();
}

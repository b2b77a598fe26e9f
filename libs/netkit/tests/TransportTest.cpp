// Two transports of one process talking over loopback, and a plain socket
// standing for a stranger.
#include "NetworkFixture.h"
#include "Network/Connection.h"
#include "Network/Datagram.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSignature.h"
#include "Network/Socket.h"
#include "Network/UDPTransport.h"
#include "Utility/LocalClock.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace netkit;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Records what a transport hands its owner, from the transport's thread.
class Recorder : public TransportOwner {
public:
    struct Payload {
        std::vector<uint8_t> bytes;
        bool bReliable;
    };
    void Dispatch(Buffer& oBuffer, const InetAddress*, Time, bool bReliable) override
    {
        std::lock_guard lock(m_mutex);
        m_vPayloads.push_back({{oBuffer.GetData(), oBuffer.GetData() + oBuffer.GetContentSize()}, bReliable});
        m_changed.notify_all();
    }
    void CountReception(uint32_t) override {}
    void OnPeerStarted(const InetAddress&) override { Count(m_nStarted); }
    void OnPeerEnded(const InetAddress&) override { Count(m_nEnded); }

    // False when fewer payloads came within the time.
    bool WaitFor(size_t nPayloads, int iMilliseconds = 60000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(iMilliseconds),
                                  [&] { return m_vPayloads.size() >= nPayloads; });
    }
    std::vector<Payload> Payloads()
    {
        std::lock_guard lock(m_mutex);
        return m_vPayloads;
    }
    size_t Started()
    {
        std::lock_guard lock(m_mutex);
        return m_nStarted;
    }
    size_t Ended()
    {
        std::lock_guard lock(m_mutex);
        return m_nEnded;
    }

private:
    void Count(size_t& nCounter)
    {
        std::lock_guard lock(m_mutex);
        ++nCounter;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Payload> m_vPayloads;
    size_t m_nStarted = 0;
    size_t m_nEnded = 0;
};

struct Station {
    Recorder recorder;
    std::unique_ptr<UDPTransport> transport;
    uint16_t usPort = 0;
    InetAddress Address() const { return InetAddress(kLoopback, usPort); }
};

// Counts the disconnect call-backs of a connection.
struct FaultWatch {
    static uint32_t OnDisconnect(void*, void* pContext)
    {
        auto* pWatch = static_cast<FaultWatch*>(pContext);
        std::lock_guard lock(pWatch->mutex);
        ++pWatch->nCalls;
        pWatch->tWhen = LocalClock::Now();
        pWatch->changed.notify_all();
        return 0;
    }
    bool Wait(int iMilliseconds)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(iMilliseconds), [&] { return nCalls > 0; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int nCalls = 0;
    Time tWhen;
};

Message* Numbered(uint32_t ulNumber, uint32_t ulFill)
{
    auto* pMessage = new Message;
    *pMessage << ulNumber;
    for (uint32_t i = 0; i < ulFill; ++i) *pMessage << static_cast<uint8_t>(ulNumber + i);
    return pMessage;
}

uint32_t NumberOf(const Recorder::Payload& oPayload)
{
    uint32_t ulNumber = 0;
    if (oPayload.bytes.size() >= 8) std::memcpy(&ulNumber, oPayload.bytes.data() + 4, 4);
    return ulNumber;
}

class TransportTest : public test::NetworkFixture {
protected:
    void Open(Station& oStation)
    {
        oStation.transport = std::make_unique<UDPTransport>(&oStation.recorder);
        ASSERT_TRUE(oStation.transport->Listen(0, oStation.usPort));
        ASSERT_NE(oStation.usPort, 0);
    }
    // A reliable stream from a to b, in order and complete.
    void ExpectStream(Station& a, Station& b, Connection* pConnection, uint32_t ulCount)
    {
        const size_t nBefore = b.recorder.Payloads().size();
        for (uint32_t i = 1; i <= ulCount; ++i) {
            Message* pMessage = Numbered(i, i % 700);
            ASSERT_TRUE(pConnection->Send(pMessage, true));
            delete pMessage;
        }
        ASSERT_TRUE(b.recorder.WaitFor(nBefore + ulCount));
        const std::vector<Recorder::Payload> payloads = b.recorder.Payloads();
        for (uint32_t i = 1; i <= ulCount; ++i) {
            EXPECT_EQ(NumberOf(payloads[nBefore + i - 1]), i);
            EXPECT_EQ(payloads[nBefore + i - 1].bytes.size(), 8u + i % 700);
        }
        (void)a;
    }
};

}  // namespace

TEST_F(TransportTest, StationsConnectBothWaysDeliverInOrderAndEndInOrder)
{
    Start();
    Station a, b;
    Open(a);
    Open(b);
    Connection* pAB = a.transport->CreateConnection(b.Address());
    ASSERT_NE(pAB, nullptr);
    EXPECT_EQ(b.recorder.Started(), 1u);
    ExpectStream(a, b, pAB, 200);

    // Connecting back reuses the endpoint the peer's CONNECT made.
    Connection* pBA = b.transport->CreateConnection(a.Address());
    ASSERT_NE(pBA, nullptr);
    EXPECT_EQ(b.recorder.Started(), 1u);
    ExpectStream(b, a, pBA, 50);
    EXPECT_NE(pBA->GetRoundTripEstimator()->GetLastRoundTrip(), 2000u);  // sampled by now

    Message* pUnreliable = Numbered(7, 3);
    EXPECT_TRUE(pAB->Send(pUnreliable, false));
    delete pUnreliable;
    ASSERT_TRUE(b.recorder.WaitFor(201));
    EXPECT_FALSE(b.recorder.Payloads().back().bReliable);

    // The orderly end of one side is a fault of the other's connection.
    FaultWatch watch;
    pBA->SetDisconnectCallback(&FaultWatch::OnDisconnect, &watch);
    a.transport->DeleteConnection(pAB);
    ASSERT_TRUE(watch.Wait(5000));
    EXPECT_EQ(pBA->GetState(), Connection::FAILED);
    Message* pLate = Numbered(8, 0);
    EXPECT_FALSE(pBA->Send(pLate, true));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_NOT_CONNECTED);
    delete pLate;
    b.transport->DeleteConnection(pBA);
    EXPECT_EQ(watch.nCalls, 1);
}

TEST_F(TransportTest, ListensOnTwoPortsAtMost)
{
    Start();
    Recorder recorder;
    UDPTransport transport(&recorder);
    uint16_t usFirst = 0, usSecond = 0, usThird = 0;
    ASSERT_TRUE(transport.Listen(0, usFirst));
    EXPECT_NE(usFirst, 0);
    ASSERT_TRUE(transport.Listen(0, usSecond));
    EXPECT_EQ(usSecond, usFirst);  // the first socket's port
    EXPECT_FALSE(transport.Listen(0, usThird));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_MAX_LISTENING_PORTS);
}

namespace {

// A plain socket outside any transport, with the packets it sends and gets.
class Stranger {
public:
    Stranger() : m_oEvents(1), m_oSocket(Socket::PROTOCOL_UDP)
    {
        m_oContext.SetEvent(m_oEvents.AddEvent(0));
        EXPECT_TRUE(m_oSocket.Create());
        InetAddress oAny(kLoopback, 0);
        EXPECT_TRUE(m_oSocket.Bind(oAny));
        EXPECT_NE(oAny.GetPort(), 0);  // the port the system chose
    }
    ~Stranger() { m_oSocket.Close(); }
    void Send(PacketOut& oPacket, uint16_t usPort)
    {
        Buffer oDatagram(Buffer::MESSAGE_CAPACITY);
        BuildDatagram(oPacket, oDatagram);
        AsyncIOContext oContext;
        uint32_t ulBytes = 0;
        EXPECT_EQ(m_oSocket.SendTo(oDatagram, InetAddress(kLoopback, usPort), ulBytes, oContext), 0u);
    }
    // The next packet within the time, or null.
    PacketIn* Receive(uint32_t ulMilliseconds)
    {
        Buffer oDatagram(Buffer::MESSAGE_CAPACITY);
        InetAddress oSource;
        uint32_t ulBytes = 0, ulError = 0;
        m_oContext.Reset();
        EXPECT_EQ(m_oSocket.RecvFrom(oDatagram, oSource, ulBytes, m_oContext), 0u);
        if (!m_oSocket.Wait(m_oContext, ulMilliseconds, ulError)) {
            m_oSocket.Close();  // nothing may stay pending on the buffer
            return nullptr;
        }
        oDatagram.SetContentSize(m_oContext.GetBytes());
        return ParseDatagram(oDatagram, oSource, 0);
    }

private:
    EventHandler m_oEvents;
    AsyncIOContext m_oContext;
    Socket m_oSocket;
};

}  // namespace

TEST_F(TransportTest, StrangersAreDroppedAndProbesAnsweredOnlyByAHostingSignature)
{
    Start();
    Station a;
    Open(a);
    auto* pPayload = new Buffer(16);
    pPayload->Write("hello", 5);
    PacketOut oData(pPayload, false);
    pPayload->Release();
    PacketOut oProbe(PROBE);
    {
        Stranger stranger;
        stranger.Send(oData, a.usPort);
        stranger.Send(oProbe, a.usPort);
        EXPECT_EQ(stranger.Receive(300), nullptr);  // no signature: no answer
    }
    NetworkSignature::CreateInstance("Probe test", 0x10002, 3);
    {
        Stranger stranger;
        stranger.Send(oProbe, a.usPort);
        EXPECT_EQ(stranger.Receive(300), nullptr);  // a station that only joined keeps silent
    }
    NetworkSignature::GetInstance()->SetAnswersProbes(true);
    {
        Stranger stranger;
        stranger.Send(oProbe, a.usPort);
        PacketIn* pAnswer = stranger.Receive(5000);
        ASSERT_NE(pAnswer, nullptr);
        EXPECT_EQ(pAnswer->GetType(), PROBE);
        Message oMessage(*pAnswer->GetPayload());
        NetworkSignature oRead;
        EXPECT_TRUE(oRead.Read(oMessage));
        EXPECT_STREQ(oRead.GetTitle(), "Probe test");
        pAnswer->Release();
        stranger.Send(oData, a.usPort);  // the probe made no endpoint
    }
    NetworkSignature::DeleteInstance();
    Sleep(100);
    EXPECT_TRUE(a.recorder.Payloads().empty());
    EXPECT_EQ(a.recorder.Started(), 0u);
}

TEST_F(TransportTest, AClosedPortIsReportedAndTheConnectionFailsAtOnce)
{
    Start();
    Station a, gone;
    Open(a);
    Open(gone);
    const InetAddress oGone = gone.Address();
    gone.transport.reset();
    const Time tStart = LocalClock::Now();
    EXPECT_EQ(a.transport->CreateConnection(oGone), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_COULD_NOT_CONNECT);
    EXPECT_LT(LocalClock::Now() - tStart, 10000);  // long before the 30 s the handshake would take
}

TEST_F(TransportTest, ASilentPeerIsDroppedAfterTheSilenceTimeOut)
{
    ASSERT_TRUE(NetworkSubsystem::SetUseICMPSocket(false));
    ASSERT_TRUE(NetworkSubsystem::SetSilenceTimeout(600));
    ASSERT_TRUE(NetworkSubsystem::SetKeepAliveInterval(100));
    Start();
    Station a, b;
    Open(a);
    Open(b);
    Connection* pAB = a.transport->CreateConnection(b.Address());
    ASSERT_NE(pAB, nullptr);
    Connection* pBA = b.transport->CreateConnection(a.Address());
    ASSERT_NE(pBA, nullptr);
    FaultWatch watch;
    pBA->SetDisconnectCallback(&FaultWatch::OnDisconnect, &watch);
    Sleep(800);  // keep-alive pings keep both sides alive meanwhile
    EXPECT_EQ(watch.nCalls, 0);

    const Time tSilent = LocalClock::Now();
    a.transport.reset();  // no DISCONNECT: the peer only hears silence
    ASSERT_TRUE(watch.Wait(5000));
    EXPECT_GE(watch.tWhen - tSilent, 400);  // the last ping answer came up to one interval before
    EXPECT_LT(watch.tWhen - tSilent, 3000);
    delete pAB;  // detached from its endpoint when its transport went
    b.transport->DeleteConnection(pBA);
}

TEST_F(TransportTest, ReliableStreamsSurviveEmulatedLossLatencyAndJitter)
{
    // A short starting time-out keeps the run short before the estimate settles.
    ASSERT_TRUE(NetworkSubsystem::SetRetransmissionTimeout(50));
    Start(true);
    const unsigned seed = 20240611;
    std::srand(seed);
    SCOPED_TRACE(testing::Message() << "rand seed " << seed);
    NetworkSubsystem::GetEmulationSettings1()->SetLossProbability(0.1);
    NetworkSubsystem::GetEmulationSettings1()->SetLatency(5);
    NetworkSubsystem::GetEmulationSettings1()->SetJitter(10);
    NetworkSubsystem::GetEmulationSettings2()->SetLatency(5);
    Station a, b;
    Open(a);
    Open(b);
    Connection* pAB = a.transport->CreateConnection(b.Address());
    ASSERT_NE(pAB, nullptr);
    ExpectStream(a, b, pAB, 60);
    EXPECT_GT(a.transport->GetRetransmissionCount(), 0u);
    a.transport->DeleteConnection(pAB);
}

TEST_F(TransportTest, SocketsShutDownAtOnceAndBroadcastOnEveryBroadcastInterface)
{
    for (bool bLimited : {false, true}) {
        SCOPED_TRACE(bLimited ? "limited broadcast" : "interface broadcasts");
        if (bLimited) {
            ASSERT_TRUE(NetworkSubsystem::UseLimitedBroadcast());
        }
        Start();
        Socket oReceiver(Socket::PROTOCOL_UDP);
        ASSERT_TRUE(oReceiver.Create());
        oReceiver.Create();  // traced, and a new socket all the same
        EXPECT_EQ(oReceiver.GetState(), Socket::OPEN);
        InetAddress oAny;
        ASSERT_TRUE(oReceiver.Bind(oAny));
        EventHandler oEvents(2);
        AsyncIOContext oReceive, oSend;
        oReceive.SetEvent(oEvents.AddEvent(0));
        oSend.SetEvent(oEvents.AddEvent(1));
        Buffer oIn(Buffer::MESSAGE_CAPACITY);
        InetAddress oSource;
        uint32_t ulBytes = 0, ulError = 0;
        ASSERT_EQ(oReceiver.RecvFrom(oIn, oSource, ulBytes, oReceive), 0u);

        Socket oSender(Socket::PROTOCOL_UDP);
        ASSERT_TRUE(oSender.Create());
        Buffer oOut(16);
        oOut.Write("beacon", 6);
        InterfaceInfo aInterfaces[Socket::MAX_INTERFACES];
        uint32_t ulCount = Socket::MAX_INTERFACES;
        ASSERT_TRUE(oSender.GetInterfaceList(aInterfaces, ulCount));
        bool bBroadcasting = bLimited;
        for (uint32_t i = 0; i < ulCount; ++i) bBroadcasting |= (aInterfaces[i].GetFlags() & InterfaceInfo::FLAG_BROADCAST) != 0;
        const uint32_t ulSendError = bBroadcasting ? oSender.Broadcast(oOut, oAny.GetPort(), ulBytes, oSend) : 1;
        if (ulSendError == 0) {
            ASSERT_TRUE(oReceiver.Wait(oReceive, 2000, ulError));
            EXPECT_EQ(ulError, 0u);
            EXPECT_EQ(oReceive.GetBytes(), 6u);
        } else {
            std::printf("no route for broadcasts here: not checked\n");
        }
        oSender.Shutdown(platsock::SD_SEND);  // never connected: done at once
        EXPECT_EQ(oSender.GetState(), Socket::SHUT);
        oReceiver.Close();
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
    }
}

TEST_F(TransportTest, AnEndPointNobodyConnectsBackToExpiresAfterTheSilenceTimeOut)
{
    ASSERT_TRUE(NetworkSubsystem::SetSilenceTimeout(300));
    Start();
    Station a;
    Open(a);
    Stranger stranger;
    PacketOut oConnect(CONNECT);
    oConnect.SetFlags(RELIABLE | ACK_REQUESTED);
    oConnect.SetSeqId(1);
    stranger.Send(oConnect, a.usPort);
    PacketIn* pAck = stranger.Receive(5000);  // the endpoint answers as it is made
    ASSERT_NE(pAck, nullptr);
    EXPECT_TRUE(pAck->TestFlags(ACK));
    pAck->Release();
    EXPECT_EQ(a.recorder.Started(), 1u);
    for (int i = 0; i < 300 && a.recorder.Ended() == 0; ++i) Sleep(10);
    EXPECT_EQ(a.recorder.Ended(), 1u);
    stranger.Send(oConnect, a.usPort);  // the same peer again gets a new endpoint
    pAck = stranger.Receive(5000);
    ASSERT_NE(pAck, nullptr);
    pAck->Release();
    EXPECT_EQ(a.recorder.Started(), 2u);
}

// UDP datagrams the kernel has dropped for a full receive buffer, on every
// socket of the machine (RcvbufErrors of /proc/net/snmp); 0 where unknown.
uint64_t ReceiveBufferDrops()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp: ", 0) != 0) continue;
        std::istringstream n(names), v(values);
        for (std::string name, value; n >> name && v >> value;)
            if (name == "RcvbufErrors") return std::strtoull(value.c_str(), nullptr, 10);
    }
    return 0;
}

TEST_F(TransportTest, StationsThatEndRightAfterTheirLastMessageEndEveryPeerByDisconnect)
{
    // Silence would end a peer only after 30 s, retransmissions never, and no
    // port reports come: a peer that ends within the test heard DISCONNECT.
    ASSERT_TRUE(NetworkSubsystem::SetUseICMPSocket(false));
    ASSERT_TRUE(NetworkSubsystem::SetSilenceTimeout(30000));
    ASSERT_TRUE(NetworkSubsystem::SetMaxRetransmissions(0xFFFF));
    Start();
    Station b;
    Open(b);
    constexpr int kConnections = 200;
    constexpr int kWorkers = 20;
    std::atomic<int> nEnded{0};
    // They outlive every connection that may call them.
    std::vector<std::unique_ptr<FaultWatch>> watches;
    for (int i = 0; i < kConnections; ++i) watches.push_back(std::make_unique<FaultWatch>());
    std::vector<Connection*> silent;
    const uint64_t droppedBefore = ReceiveBufferDrops();

    // The peer talks to every station until it has gone, so the station's
    // acknowledgements are still leaving as it ends (every few
    // milliseconds: faster, a starved peer's receive buffer overflows).
    std::mutex talkMutex;
    std::vector<Connection*> talking;
    std::atomic<bool> bStop{false};
    std::thread talker([&] {
        Message* pMessage = Numbered(0, 32);
        while (!bStop) {
            {
                std::lock_guard lock(talkMutex);
                for (Connection* pBA : talking) pBA->Send(pMessage, true);
            }
            Sleep(5);
        }
        delete pMessage;
    });

    auto work = [&](int iFirst) {
        for (int i = iFirst; i < kConnections; i += kWorkers) {
            Station a;
            a.transport = std::make_unique<UDPTransport>(&a.recorder);
            if (!a.transport->Listen(0, a.usPort)) {
                ADD_FAILURE() << "station " << i << " cannot listen";
                return;
            }
            Connection* pAB = a.transport->CreateConnection(b.Address());
            Connection* pBA = pAB ? b.transport->CreateConnection(a.Address()) : nullptr;
            if (!pBA) {
                ADD_FAILURE() << "station " << i << " cannot connect";
                if (pAB) a.transport->DeleteConnection(pAB);
                continue;
            }
            pBA->SetDisconnectCallback(&FaultWatch::OnDisconnect, watches[i].get());
            {
                std::lock_guard lock(talkMutex);
                talking.push_back(pBA);
            }
            EXPECT_TRUE(a.recorder.WaitFor(1, 5000));
            Message* pLast = Numbered(i, 16);
            EXPECT_TRUE(pAB->Send(pLast, true));
            delete pLast;
            a.transport->DeleteConnection(pAB);
            a.transport.reset();  // the program ends here

            // Well within the silence time, and long enough for a peer that
            // waits its turn for a core on a loaded machine.
            const bool bEnded = watches[i]->Wait(10000);
            {
                std::lock_guard lock(talkMutex);
                std::erase(talking, pBA);
            }
            if (!bEnded) {
                // Its unacknowledged data would hold an orderly end for 30 s.
                std::lock_guard lock(talkMutex);
                silent.push_back(pBA);
                continue;
            }
            ++nEnded;
            EXPECT_EQ(pBA->GetState(), Connection::FAILED);
            // A later station may get the same port: the peer lets the old connection go.
            b.transport->DeleteConnection(pBA);
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) workers.emplace_back(work, w);
    for (std::thread& worker : workers) worker.join();
    bStop = true;
    talker.join();
    // A DISCONNECT is one datagram: on a machine so starved that the peer's
    // receive buffer overflowed, one may be lost, and its station is ended
    // by silence only. A few such are the kernel's doing; a station that
    // ends without its DISCONNECT is not.
    const uint64_t dropped = ReceiveBufferDrops() - droppedBefore;
    EXPECT_GE(uint64_t(nEnded) + std::min<uint64_t>(dropped, kConnections / 10), uint64_t(kConnections))
        << dropped << " datagrams dropped for full receive buffers meanwhile";
    b.transport.reset();  // detaches what the silent stations left
    for (Connection* pBA : silent) delete pBA;
}

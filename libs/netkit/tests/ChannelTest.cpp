/*
 * Exercises channels, connections and their helpers, partly over real loop-back sockets and partly
 * by handing payloads straight to a channel. Handlers and a transport owner defined here record
 * what arrives under a lock, and the tests wait on those records, with time limits, before they
 * compare. Unthreaded channels let a test check results right after a call, while threaded ones
 * bring in delivery order, blocking handlers and shutdown. The remaining tests check wire formats,
 * published ports and text output without traffic.
 */
#include "NetworkFixture.h"
#include "Network/Channel.h"
#include "Network/ICMPSocket.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkRef.h"
#include "Network/NodeNetwork.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace netkit;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Keeps the bodies and sources of the messages it is handed.
class Collector : public MessageHandler {
public:
    struct Received {
        std::vector<uint8_t> body;
        uint16_t usSourcePort;
    };
    bool HandleMessage(Message* pMessage) override
    {
        // Copies the body out, since the message need not outlive this call. A message without a
        // source address is recorded with port 0.
        const Buffer* pBuffer = pMessage->GetBuffer();
        EXPECT_EQ(pMessage->GetReadCursor(), Message::HEADER_SIZE);
        std::lock_guard lock(m_mutex);
        m_vReceived.push_back({{pBuffer->GetData() + Message::HEADER_SIZE, pBuffer->GetData() + pBuffer->GetContentSize()},
                               static_cast<uint16_t>(pMessage->GetSourceAddress() ? pMessage->GetSourceAddress()->GetPort() : 0)});
        m_changed.notify_all();
        return true;
    }
    bool WaitFor(size_t nMessages)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before the first wait, so messages that came earlier count too.
        // After 30 seconds without enough of them the result is false and the test fails instead
        // of hanging.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_vReceived.size() >= nMessages; });
    }
    std::vector<Received> Get()
    {
        // Returns a copy, so the caller can walk the list while further messages are still being
        // added.
        std::lock_guard lock(m_mutex);
        return m_vReceived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_vReceived;
};

// Records the payload sizes a transport delivers, to see how a message was cut.
class PartRecorder : public TransportOwner {
public:
    void Dispatch(Buffer& oBuffer, const InetAddress*, Time, bool) override
    {
        std::lock_guard lock(m_mutex);
        m_vSizes.push_back(oBuffer.GetContentSize());
    }
    void CountReception(uint32_t) override {}
    void OnPeerStarted(const InetAddress&) override {}
    void OnPeerEnded(const InetAddress&) override {}
    std::vector<uint32_t> WaitFor(size_t nParts)
    {
        // Polls for at least 6 seconds (3000 sleeps of 2 ms). On a timeout the empty list makes
        // the caller's comparison fail.
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(m_mutex);
                if (m_vSizes.size() >= nParts) return m_vSizes;
            }
            Sleep(2);
        }
        return {};
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_vSizes;
};

std::vector<uint8_t> Pattern(uint32_t ulSize, uint8_t ucSeed)
{
    std::vector<uint8_t> bytes(ulSize);
    // The sum is cut to a byte: seed 250 gives 250, 1, 8. Different seeds give different bodies,
    // so mixed-up messages show in a comparison.
    for (uint32_t i = 0; i < ulSize; ++i) bytes[i] = static_cast<uint8_t>(ucSeed + i * 7);
    return bytes;
}

Message* MessageOf(const std::vector<uint8_t>& body)
{
    // The caller owns the message and has to delete it, also after sending it.
    auto* pMessage = new Message;
    pMessage->AppendData(body.data(), static_cast<uint32_t>(body.size()));
    return pMessage;
}

// The bytes of a message's buffer from one offset, as a received payload.
Buffer* Slice(const std::vector<uint8_t>& body, uint32_t ulFrom, uint32_t ulTo)
{
    // Offsets count the 4-byte length word in front of the body. A body of 40 bytes thus spans 0
    // to 44, and the slice 0 to 3072 of a longer one holds the length and 3068 body bytes.
    std::vector<uint8_t> whole(4);
    const uint32_t ulLength = static_cast<uint32_t>(body.size());
    std::memcpy(whole.data(), &ulLength, 4);
    whole.insert(whole.end(), body.begin(), body.end());
    auto* pBuffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    pBuffer->Write(whole.data() + ulFrom, ulTo - ulFrom);
    return pBuffer;
}

void Feed(Channel& oChannel, Buffer* pBuffer, const InetAddress* pSource, bool bReliable = true)
{
    // Gives up the caller's reference after the dispatch, so a buffer passed in must not be used
    // again.
    oChannel.Dispatch(*pBuffer, pSource, Time(), bReliable);
    pBuffer->Release();
}

// Echoes every message back over the connection it holds.
class Echo : public MessageHandler {
public:
    bool HandleMessage(Message* pMessage) override
    {
        // The connection must be set before the first message arrives, which is why EchoPair opens
        // this direction first.
        EXPECT_TRUE(pConnection->Send(pMessage, true));
        return true;
    }
    Connection* pConnection = nullptr;
};

NetworkRef RefOf(const Channel& oChannel)
{
    NetworkRef oRef;
    oRef.SetAddress(kLoopback);
    // The port is stored at the index of the channel's number, so both ends of a pair use the same
    // number.
    oRef.SetPort(oChannel.GetNumber(), oChannel.GetPort());
    return oRef;
}

// Two threaded channels on loop-back: `a` collects what `b` echoes back.
struct EchoPair {
    // Both listen; `b` connects back to `a` for its echoes, `a` connects to `b`.
    void Open()
    {
        // Listening on port 0 leaves the choice of a free port to the system; RefOf reads the
        // chosen one back, so both channels must listen before either connects.
        ASSERT_TRUE(a.Listen(0, Channel::LISTEN_OWN_PORT));
        ASSERT_TRUE(b.Listen(0, Channel::LISTEN_OWN_PORT));
        // The echoing side gets its connection before `a` can send to it; otherwise the first
        // message could meet a null pointer in the handler.
        echo.pConnection = b.Connect(RefOf(a));
        ASSERT_NE(echo.pConnection, nullptr);
        pConnection = a.Connect(RefOf(b));
        ASSERT_NE(pConnection, nullptr);
    }
    void Close()
    {
        a.Disconnect(pConnection);
        b.Disconnect(echo.pConnection);
    }

    // The handlers are declared before the channels and so are destroyed after them: a channel's
    // thread can still call its handler until the channel is gone.
    Echo echo;
    Collector collector;
    Channel a{nullptr, 1, &collector, true};
    Channel b{nullptr, 1, &echo, true};
    Connection* pConnection = nullptr;
};

class ChannelTest : public test::NetworkFixture {};

}  // namespace

TEST_F(ChannelTest, ReliableMessagesOverThePartSizeTravelInParts)
{
    Start();
    PartRecorder recorder;
    // A bare transport stands in for the receiving channel, because a channel would join the parts
    // before they could be measured.
    UDPTransport receiver(&recorder);
    uint16_t usPort = 0;
    ASSERT_TRUE(receiver.Listen(0, usPort));
    Channel channel(nullptr, 0, nullptr, false);
    ASSERT_TRUE(channel.Listen(0, Channel::LISTEN_OWN_PORT));
    NetworkRef oPeer;
    oPeer.SetAddress(kLoopback);
    oPeer.SetPort(0, usPort);
    Connection* pConnection = channel.Connect(oPeer);
    ASSERT_NE(pConnection, nullptr);

    Message* pWhole = MessageOf(Pattern(Connection::PART_SIZE, 1));
    Message* pCut = MessageOf(Pattern(Connection::PART_SIZE + 1, 2));
    EXPECT_TRUE(pConnection->Send(pWhole, true));
    EXPECT_TRUE(pConnection->Send(pCut, true));
    // The 4-byte length word travels in front of the body. A body of exactly 3072 bytes still goes
    // out whole as 3076; one byte more makes 3077, which is cut into 3072 and 5.
    EXPECT_EQ(recorder.WaitFor(3), (std::vector<uint32_t>{3076, 3072, 5}));
    delete pWhole;
    delete pCut;
    channel.Disconnect(pConnection);
}

TEST_F(ChannelTest, ConnectionsRefuseBrokenMessagesAndEndedConnections)
{
    Start();
    Channel a(nullptr, 0, nullptr, false);
    Channel b(nullptr, 0, nullptr, false);
    ASSERT_TRUE(a.Listen(0, Channel::LISTEN_OWN_PORT));
    ASSERT_TRUE(b.Listen(0, Channel::LISTEN_OWN_PORT));
    NetworkRef oPeer;
    oPeer.SetAddress(kLoopback);
    oPeer.SetPort(0, b.GetPort());
    Connection* pConnection = a.Connect(oPeer);
    ASSERT_NE(pConnection, nullptr);

    Message oBroken;
    // A string over its bound leaves an error status in the message. Send refuses such a message
    // and passes that status on as the last error.
    oBroken.AppendBoundedString("far too long", 4);
    ASSERT_NE(oBroken.GetStatus(), 0u);
    EXPECT_FALSE(pConnection->Send(&oBroken, true));
    EXPECT_EQ(SystemError::GetLast(), oBroken.GetStatus());

    // Static because a lambda that captures something does not convert to a plain function
    // pointer.
    static int nCalls = 0;
    pConnection->SetDisconnectCallback([](void* pArgument, void*) -> uint32_t {
        EXPECT_EQ(static_cast<Connection*>(pArgument)->GetState(), Connection::FAILED);
        ++nCalls;
        return 0;
    }, nullptr);
    // The callback runs inside this call, with the connection already in the failed state, so the
    // count can be checked right after it.
    pConnection->OnFault(1);
    EXPECT_EQ(nCalls, 1);
    Message oMessage;
    oMessage << uint32_t{1};
    EXPECT_FALSE(pConnection->Send(&oMessage, true));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_NOT_CONNECTED);
    // A failed connection still has to be handed back to its channel; the same peer can then be
    // connected to again.
    a.Disconnect(pConnection);

    pConnection = a.Connect(oPeer);
    ASSERT_NE(pConnection, nullptr);
    EXPECT_TRUE(pConnection->IsSendWindowEmpty());
    // A connection closed by its owner refuses to send with the same error as one that failed.
    pConnection->Close();
    EXPECT_FALSE(pConnection->Send(&oMessage, true));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_NOT_CONNECTED);
    a.Disconnect(pConnection);
}

TEST_F(ChannelTest, ReassemblyKeepsSourcesApartAndRecoversFromABrokenStream)
{
    Start();
    Collector collector;
    // Unthreaded, so each Feed is handled before it returns and the collector can be read without
    // waiting.
    Channel channel(nullptr, 3, &collector, false);
    // The two peers share an address and differ in the port alone, so reassembly has to tell them
    // apart by port as well.
    const InetAddress x(kLoopback, 1111), y(kLoopback, 2222);
    const std::vector<uint8_t> bodyX = Pattern(6000, 10), bodyY = Pattern(5000, 20), small = Pattern(40, 30);

    // Interleaved parts of two peers, and an unreliable message in between.
    Feed(channel, Slice(bodyX, 0, 3072), &x);
    Feed(channel, Slice(bodyY, 0, 3072), &y);
    Feed(channel, Slice(small, 0, 44), &x, false);
    // The body of 6000 bytes makes 6004 with its length word, so 2932 bytes complete it after the
    // first 3072.
    Feed(channel, Slice(bodyX, 3072, 6004), &x);
    Feed(channel, Slice(bodyY, 3072, 5004), &y);
    std::vector<Collector::Received> received = collector.Get();
    ASSERT_EQ(received.size(), 3u);
    // Messages are delivered in the order they become complete: the small one came whole, then X's
    // last part arrived before Y's.
    EXPECT_EQ(received[0].body, small);
    EXPECT_EQ(received[1].body, bodyX);
    EXPECT_EQ(received[1].usSourcePort, 1111);
    EXPECT_EQ(received[2].body, bodyY);

    // A message whose rest never came: the next message's first part does not
    // fit, so it starts anew and arrives whole.
    const std::vector<uint8_t> next = Pattern(7000, 40);
    Feed(channel, Slice(bodyX, 0, 3072), &x);
    // The broken message still lacks 2932 bytes and this part brings 3072, which is how the
    // channel can tell that it belongs to a new message.
    Feed(channel, Slice(next, 0, 3072), &x);
    Feed(channel, Slice(next, 3072, 6144), &x);
    Feed(channel, Slice(next, 6144, 7004), &x);
    // A peer whose stream ended leaves nothing behind.
    Feed(channel, Slice(bodyY, 0, 3072), &y);
    // Without this the next 44 bytes would fit into the 1932 that Y's message still lacks and
    // would be taken for its continuation.
    channel.OnPeerEnded(y);
    Feed(channel, Slice(small, 0, 44), &y);
    received = collector.Get();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[3].body, next);
    EXPECT_EQ(received[4].body, small);

    // Payloads that are no message are dropped.
    Feed(channel, Slice(small, 0, 2), &x);  // no whole length word
    // The length word declares 40 bytes, but 42 follow it.
    Buffer* pLonger = Slice(small, 0, 44);
    pLonger->Write("xx", 2);  // more than declared
    Feed(channel, pLonger, &x);
    auto* pHuge = new Buffer(16);
    // One above the longest message allowed, so the length word by itself is reason enough to
    // refuse the payload.
    const uint32_t ulHuge = Channel::MAX_MESSAGE_LENGTH + 1;
    pHuge->Write(&ulHuge, 4);
    Feed(channel, pHuge, &x);
    Feed(channel, Slice(bodyX, 0, 3072), &x, false);  // unreliable and incomplete
    // A whole message afterwards shows that none of the dropped payloads left a partial message
    // behind to swallow it.
    Feed(channel, Slice(small, 0, 44), &x);
    received = collector.Get();
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[5].body, small);
}

TEST_F(ChannelTest, ThreadedChannelsEchoLongMessagesInOrder)
{
    Start();
    EchoPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    Connection* pConnection = pair.pConnection;
    Collector& collector = pair.collector;

    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 40; ++i) {
        // Lengths run between 1 and 11000 bytes, so single-part messages mix with ones of up to
        // four parts: message 0 has 1 byte, message 11 has 10748 and message 12 has 725.
        sent.push_back(Pattern(1 + (i * 977) % 11000, static_cast<uint8_t>(i)));
        Message* pMessage = MessageOf(sent.back());
        ASSERT_TRUE(pConnection->Send(pMessage, true));
        // Deleted as soon as Send returns, so the connection cannot rely on the caller's message
        // for parts sent later.
        delete pMessage;
    }
    ASSERT_TRUE(collector.WaitFor(sent.size()));
    const std::vector<Collector::Received> received = collector.Get();
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].body, sent[i]) << "message " << i;
        // Echoes carry the port `b` listens on as their source, not one opened for the connection.
        EXPECT_EQ(received[i].usSourcePort, pair.b.GetPort());
    }
    pair.Close();
}

// Threads that send while the transport is idle send themselves, and leave
// their packets to whoever is at work otherwise (here the dispatcher, busy
// with the echoes): none is lost, and each thread's arrive in its order.
TEST_F(ChannelTest, ThreadsSendingWhileEchoesArriveKeepEachThreadsOrder)
{
    Start();
    constexpr uint32_t kThreads = 4, kEach = 150;
    EchoPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    Connection* pConnection = pair.pConnection;
    Collector& collector = pair.collector;
    std::vector<std::thread> senders;
    // The thread number is captured by value, as the loop variable changes while the threads run.
    for (uint32_t ulThread = 0; ulThread < kThreads; ++ulThread)
        senders.emplace_back([&, ulThread] {
            for (uint32_t ulSeq = 0; ulSeq < kEach; ++ulSeq) {
                Message oMessage;
                oMessage << ulThread << ulSeq;
                EXPECT_TRUE(pConnection->Send(&oMessage, true));
            }
        });
    for (std::thread& sender : senders) sender.join();
    ASSERT_TRUE(collector.WaitFor(kThreads * kEach));
    // Holds the sequence number expected next from each thread. Messages of different threads may
    // interleave freely, but a lost, repeated or overtaken one breaks its own thread's count.
    std::vector<uint32_t> next(kThreads, 0);
    for (const Collector::Received& oReceived : collector.Get()) {
        ASSERT_EQ(oReceived.body.size(), 8u);
        uint32_t ulThread, ulSeq;
        std::memcpy(&ulThread, oReceived.body.data(), 4);
        std::memcpy(&ulSeq, oReceived.body.data() + 4, 4);
        ASSERT_LT(ulThread, kThreads);
        EXPECT_EQ(ulSeq, next[ulThread]++) << "thread " << ulThread;
    }
    pair.Close();
}

// A handler's sends on its own channel leave together once its batch is
// handled; a handler that waits for its message to arrive before it returns
// must still see it arrive.
TEST_F(ChannelTest, AHandlerWaitingForWhatItSentToArriveSeesItArrive)
{
    Start();
    Collector collector;
    class Forward : public MessageHandler {
    public:
        bool HandleMessage(Message* pMessage) override
        {
            EXPECT_TRUE(pConnection->Send(pMessage, true));
            // Only the first message waits. The second has to pass straight through, since the
            // test uses it to learn that the first call is over.
            if (++nCalls > 1) return true;
            const auto start = std::chrono::steady_clock::now();
            bArrived = pArrivals->WaitFor(1);
            waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count();
            return true;
        }
        Connection* pConnection = nullptr;
        Collector* pArrivals = nullptr;
        int nCalls = 0;
        // Atomic because the channel's thread writes these and the test's thread reads them; the
        // call counter stays on the channel's thread.
        std::atomic<bool> bArrived{false};
        std::atomic<int64_t> waitedMs{-1};
    } forward;
    Channel a(nullptr, 1, &forward, true);
    // The receiver has a thread of its own, so it can deliver while the handler blocks the thread
    // of `a`.
    Channel b(nullptr, 1, &collector, true);
    ASSERT_TRUE(a.Listen(0, Channel::LISTEN_OWN_PORT));
    ASSERT_TRUE(b.Listen(0, Channel::LISTEN_OWN_PORT));
    // The handler's pointers must be in place before the first message is dispatched below.
    forward.pConnection = a.Connect(RefOf(b));
    ASSERT_NE(forward.pConnection, nullptr);
    forward.pArrivals = &collector;
    Message oMessage;
    oMessage << uint32_t{7};
    a.DispatchMessage(&oMessage);
    ASSERT_TRUE(collector.WaitFor(1));
    // The handler has returned once the channel's thread takes the next message.
    Message oLast;
    oLast << uint32_t{8};
    a.DispatchMessage(&oLast);
    // One thread handles both messages in turn, so the arrival of the second means the first call
    // has stored its results.
    ASSERT_TRUE(collector.WaitFor(2));
    EXPECT_TRUE(forward.bArrived);
    // The transport's tick sends what a held-up handler sent: no long wait.
    EXPECT_LT(forward.waitedMs, 5000);
    a.Disconnect(forward.pConnection);
}

TEST_F(ChannelTest, DeletingAThreadedChannelDeletesWhatIsStillQueued)
{
    Start();
    // Holds the first message until released.
    class Gate : public MessageHandler {
    public:
        bool HandleMessage(Message*) override
        {
            // Later messages would pass without blocking, so a queued message that was handled by
            // mistake would show in the count.
            if (++nCalls == 1) {
                bEntered = true;
                while (!bOpen) Sleep(1);
            }
            return true;
        }
        std::atomic<int> nCalls{0};
        std::atomic<bool> bEntered{false}, bOpen{false};
    } gate;
    auto* pChannel = new Channel(nullptr, 0, &gate, true);
    for (int i = 0; i < 4; ++i) {
        Message oMessage;
        oMessage << static_cast<uint32_t>(i);
        // The first round waits until the handler is held. The other three messages then queue up
        // behind it, as the channel's thread is busy.
        pChannel->DispatchMessage(&oMessage);
        while (!gate.bEntered) Sleep(1);
    }
    // The deletion needs a thread of its own: it waits for the handler, which in turn waits for
    // the gate that this thread opens.
    std::thread deleter([&] { delete pChannel; });
    Sleep(100);  // the deletion has begun and waits for the handler
    gate.bOpen = true;
    deleter.join();
    // The three queued messages were discarded with the channel and did not reach the handler.
    EXPECT_EQ(gate.nCalls, 1);
}

// A connection whose channel goes first is freed by the second to let go of
// it, its owner or the transport, in either order (LeakSanitizer reports it
// otherwise); once detached it sends nothing.
TEST_F(ChannelTest, AConnectionLeftByItsChannelIsFreedByWhoeverLetsGoLast)
{
    Start();
    Channel oRemote(nullptr, 0, nullptr, false);
    ASSERT_TRUE(oRemote.Listen(0, Channel::LISTEN_OWN_PORT));
    NetworkRef oPeer;
    oPeer.SetAddress(kLoopback);
    oPeer.SetPort(0, oRemote.GetPort());
    for (const bool bOwnerFirst : {false, true}) {
        SCOPED_TRACE(bOwnerFirst ? "the owner lets go first" : "the channel goes first");
        auto pChannel = std::make_unique<Channel>(nullptr, 0, nullptr, false);
        ASSERT_TRUE(pChannel->Listen(0, Channel::LISTEN_OWN_PORT));
        Connection* pConnection = pChannel->Connect(oPeer);
        ASSERT_NE(pConnection, nullptr);
        if (bOwnerFirst) {
            // The owner gives up its hold, so the pointer must not be used from here on.
            Connection::Abandon(pConnection);
            pChannel.reset();
            continue;
        }
        pChannel.reset();
        // With the channel gone the connection object is still valid for its owner, but it has no
        // end point and refuses to send. Abandon then ends the owner's hold.
        EXPECT_EQ(pConnection->GetEndPoint(), nullptr);
        Message oMessage;
        oMessage << uint32_t{1};
        EXPECT_FALSE(pConnection->Send(&oMessage, true));
        Connection::Abandon(pConnection);
    }
}

TEST(NetworkRefTest, WireFormRoundTripsAndRefusesTooManyPorts)
{
    NetworkRef oRef;
    // Setting index 1 first makes the count 2 and leaves the skipped index 0 at port 0.
    oRef.SetPort(1, 4567);
    EXPECT_EQ(oRef.GetNbPorts(), 2);
    EXPECT_EQ(oRef.GetPort(0), 0);
    // Sets both addresses, whereas SetAddress below replaces the first alone. The two then differ,
    // so the round trip would reveal a swap.
    ASSERT_TRUE(oRef.SetHost("192.168.0.7"));
    EXPECT_EQ(oRef.GetAddress(), 0xC0A80007u);
    EXPECT_EQ(oRef.GetSecondAddress(), 0xC0A80007u);
    oRef.SetAddress(0x0A000001);
    // Indexes end at 15, so this one changes neither the ports nor their count.
    oRef.SetPort(16, 1);  // traced and refused
    EXPECT_EQ(oRef.GetPort(16), 0);
    EXPECT_EQ(oRef.GetNbPorts(), 2);

    Message oMessage;
    oRef.Write(oMessage);
    // The address takes 4 bytes, the port count 2, the two ports 2 each and the second address 4,
    // which makes 14.
    EXPECT_EQ(oMessage.GetBodyLength(), 4u + 2u + 2u * 2u + 4u);
    Message oReceived(*oMessage.GetBuffer());
    NetworkRef oRead;
    ASSERT_TRUE(oRead.Read(oReceived));
    EXPECT_EQ(oRead.GetAddress(), 0x0A000001u);
    EXPECT_EQ(oRead.GetSecondAddress(), 0xC0A80007u);
    EXPECT_EQ(oRead.GetNbPorts(), 2);
    EXPECT_EQ(oRead.GetPort(1), 4567);
    const NetworkRef oCopy(oRead);
    EXPECT_EQ(oCopy.GetPort(1), 4567);

    Message oForged;
    // Follows the same layout but declares one port more than the 16 a reference can hold.
    oForged << uint32_t{1} << uint16_t{17};
    for (int i = 0; i < 17; ++i) oForged << uint16_t{9};
    oForged << uint32_t{1};
    Message oForgedIn(*oForged.GetBuffer());
    EXPECT_FALSE(oRead.Read(oForgedIn));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND);
    // The refused read also clears the ports left from the earlier successful one, so no stale
    // port can be used.
    EXPECT_EQ(oRead.GetNbPorts(), 0);
    EXPECT_EQ(oRead.GetPort(1), 0);
}

TEST_F(ChannelTest, NodeNetworkPublishesTheListeningPortsOfItsChannels)
{
    Start();
    NodeNetwork node;
    ASSERT_TRUE(node.Init());
    EXPECT_NE(node.GetNetworkRef()->GetAddress(), 0u);
    // Channel numbers share the range of the port indexes, so 16 is refused.
    EXPECT_EQ(node.CreateChannel(16, nullptr, false), nullptr);
    Channel* pChannel = node.CreateChannel(1, nullptr, false);
    ASSERT_NE(pChannel, nullptr);
    EXPECT_EQ(node.GetChannel(1), pChannel);
    // The port stays 0 until the channel listens, and goes back to 0 once the channel is deleted.
    EXPECT_EQ(node.GetNetworkRef()->GetPort(1), 0);
    ASSERT_TRUE(pChannel->Listen(0, Channel::LISTEN_OWN_PORT));
    EXPECT_EQ(node.GetNetworkRef()->GetPort(1), pChannel->GetPort());
    EXPECT_EQ(node.GetNetworkRef()->GetNbPorts(), 2);
    node.DeleteChannel(pChannel);
    EXPECT_EQ(node.GetChannel(1), nullptr);
    EXPECT_EQ(node.GetNetworkRef()->GetPort(1), 0);

    InterfaceInfo aInterfaces[Socket::MAX_INTERFACES];
    // Holds the room in the array on the way in and the number of interfaces found on the way out.
    uint32_t ulCount = Socket::MAX_INTERFACES;
    ASSERT_TRUE(node.GetInterfaces(aInterfaces, ulCount));
    bool bLoopback = false;
    for (uint32_t i = 0; i < ulCount; ++i) bLoopback |= (aInterfaces[i].GetFlags() & InterfaceInfo::FLAG_LOOPBACK) != 0;
    EXPECT_TRUE(bLoopback);
    char szText[16];
    EXPECT_TRUE(aInterfaces[0].GetAddressText(szText, sizeof szText));
    EXPECT_FALSE(aInterfaces[0].GetAddressText(szText, 4));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ILLEGAL_MEMORY_ACCESS);
    uint32_t ulNone = 0;
    EXPECT_FALSE(node.GetInterfaces(aInterfaces, ulNone));
}

TEST(InterfaceInfoTest, FlagsTextKeepsItsOrderAndLimit)
{
    InterfaceInfo oInfo;
    oInfo.SetFlags(InterfaceInfo::FLAG_BROADCAST | InterfaceInfo::FLAG_LOOPBACK | InterfaceInfo::FLAG_POINT_TO_POINT);
    char szText[64];
    ASSERT_TRUE(oInfo.GetFlagsText(szText, sizeof szText));
    // The names come in a fixed order, whatever the order in which the flags were combined.
    EXPECT_STREQ(szText, "T2PT LOOPBACK BROADCAST ");
    // Eight bytes hold seven characters and the terminating zero. The text is cut and the call
    // still succeeds, unlike the address text, which fails when it does not fit.
    ASSERT_TRUE(oInfo.GetFlagsText(szText, 8));
    EXPECT_STREQ(szText, "T2PT LO");
    EXPECT_FALSE(oInfo.GetNameText(szText, sizeof szText));
    oInfo.SetName("eth0");
    EXPECT_TRUE(oInfo.GetNameText(szText, sizeof szText));
    EXPECT_STREQ(szText, "eth0");
}

TEST(ICMPReportTest, OnlyPortUnreachableReportsOnUDPDatagramsAreRead)
{
    // IP header, ICMP type 3 code 3, the quoted IP header of a UDP datagram from
    // port 4000 to 10.0.0.9:5000.
    std::vector<uint8_t> report(56, 0);
    // The low digit 5 counts 32-bit words, so the IP header has 20 bytes and the ICMP part starts
    // at 20. Its 8 bytes end at 28, where the quoted header starts, with the protocol at 37, the
    // destination at 44 and the ports from 48.
    report[0] = 0x45;
    report[20] = 3;
    report[21] = 3;
    report[28] = 0x45;
    report[37] = 17;
    const uint8_t destination[] = {10, 0, 0, 9};
    std::memcpy(&report[44], destination, 4);
    // Ports are in network byte order, high byte first: 4000 becomes 0x0F 0xA0.
    report[48] = 4000 >> 8;
    report[49] = 4000 & 0xFF;
    report[50] = 5000 >> 8;
    report[51] = 5000 & 0xFF;

    struct Case {
        size_t nOffset;
        uint8_t ucValue;
        size_t nSize;
        bool bRead;
    };
    // Each case overwrites one byte of the valid report. With 0x46 the quoted header would have 24
    // bytes and its ports would start at 52; a size of 51 ends one byte short of the ports at 48
    // to 51.
    const Case aCases[] = {
        {0, 0x45, 56, true},   // as built
        {20, 0, 56, false},    // echo reply
        {21, 1, 56, false},    // host unreachable
        {37, 6, 56, false},    // a TCP segment was quoted
        {28, 0x46, 56, false}, // quoted header with options
        {0, 0x45, 51, false},  // cut before the quoted ports
    };
    for (const Case& oCase : aCases) {
        std::vector<uint8_t> bytes = report;
        bytes[oCase.nOffset] = oCase.ucValue;
        // Starts with values no case contains, so a refused report that wrote to the result would
        // be noticed.
        InetAddress oUnreachable(1, 1);
        uint16_t usSource = 0;
        EXPECT_EQ(ICMPSocket::ParseReport(bytes.data(), static_cast<uint32_t>(oCase.nSize), oUnreachable, usSource),
                  oCase.bRead);
        if (oCase.bRead) {
            EXPECT_EQ(oUnreachable.GetAddress(), 0x0A000009u);
            EXPECT_EQ(oUnreachable.GetPort(), 5000);
            EXPECT_EQ(usSource, 4000);
        } else {
            EXPECT_EQ(oUnreachable.GetAddress(), 1u);  // untouched
        }
    }
}

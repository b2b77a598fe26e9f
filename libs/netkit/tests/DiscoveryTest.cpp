// LAN discovery against a host of the test's own: a plain socket that hears
// the probes and answers from a chosen one on, as a host does whose first
// answers, or the probes before them, were lost.
#include "NetworkFixture.h"
#include "Network/Datagram.h"
#include "Network/NetworkSignature.h"
#include "Network/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace netkit;

// Named: the suite's files are compiled together in batches.
namespace discovery_test {

// Not 127.0.0.1, whose doubles the discovery drops as loop-back doubles.
constexpr uint32_t kHost = 0x7F000002;

class DeafHost {
public:
    // Answers every probe after the first uIgnored.
    explicit DeafHost(unsigned uIgnored)
        : m_uIgnored(uIgnored), m_oEvents(1), m_oDatagram(Buffer::MESSAGE_CAPACITY), m_oSocket(Socket::PROTOCOL_UDP)
    {
        m_oContext.SetEvent(m_oEvents.AddEvent(0));
        InetAddress oAddress(kHost, 0);
        EXPECT_TRUE(m_oSocket.Create() && m_oSocket.Bind(oAddress));
        m_usPort = oAddress.GetPort();
        m_thread = std::thread([this] { Serve(); });
    }
    ~DeafHost()
    {
        m_bStop = true;
        m_thread.join();
        m_oSocket.Close();
    }
    uint16_t GetPort() const { return m_usPort; }

private:
    void Serve()
    {
        bool bPending = false;
        InetAddress oSource;
        unsigned uProbes = 0;
        while (!m_bStop) {
            uint32_t ulBytes = 0, ulError = 0;
            if (!bPending) {
                m_oContext.Reset();
                m_oDatagram.Clear();
                ASSERT_EQ(m_oSocket.RecvFrom(m_oDatagram, oSource, ulBytes, m_oContext), 0u);
                bPending = true;
            }
            // Short steps only to see the end of the test.
            if (!m_oSocket.Wait(m_oContext, 10, ulError)) continue;
            bPending = false;
            if (ulError) continue;
            m_oDatagram.SetContentSize(m_oContext.GetBytes());
            PacketIn* pProbe = ParseDatagram(m_oDatagram, oSource, 0);
            if (!pProbe) continue;
            if (pProbe->GetType() == PROBE && ++uProbes > m_uIgnored) Answer(oSource);
            pProbe->Release();
        }
    }

    // The signature the kit's transport would send, whose own host fields
    // name another host.
    void Answer(const InetAddress& oProber)
    {
        NetworkSignature oSignature("Deaf host", 0x10002, 3);
        oSignature.SetGameName("Late answers");
        oSignature.SetHostAddress(0x0A000001);
        oSignature.SetHostPort(1);
        Message oMessage;
        ASSERT_TRUE(oSignature.Write(oMessage));
        std::unique_ptr<PacketOut, void (*)(PacketOut*)> pAnswer(PacketOut::CreateData(oMessage.GetBuffer(), false),
                                                                 [](PacketOut* p) { p->Release(); });
        ASSERT_NE(pAnswer, nullptr);
        pAnswer->SetType(PROBE);
        Buffer oDatagram(Buffer::MESSAGE_CAPACITY);
        BuildDatagram(*pAnswer, oDatagram);
        AsyncIOContext oContext;
        uint32_t ulBytes = 0;
        EXPECT_EQ(m_oSocket.SendTo(oDatagram, oProber, ulBytes, oContext), 0u);
    }

    const unsigned m_uIgnored;
    std::atomic<bool> m_bStop{false};
    EventHandler m_oEvents;
    AsyncIOContext m_oContext;
    Buffer m_oDatagram;
    Socket m_oSocket;
    uint16_t m_usPort = 0;
    std::thread m_thread;
};

using LanDiscovery = netkit::test::NetworkFixture;

TEST_F(LanDiscovery, ListsOnceAHostThatAnswersAnyOfItsProbes)
{
    ASSERT_TRUE(NetworkSubsystem::SetProbeAddress(kHost));
    Start();
    // Every probe answered; the first one lost, or its answer; the first two.
    for (unsigned uIgnored : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << uIgnored << " probes ignored");
        DeafHost host(uIgnored);
        NetworkSignatureList oList;
        EXPECT_EQ(SessionDiscovery(oList, false, host.GetPort()), 1u);
        ASSERT_EQ(oList.size(), 1u);
        EXPECT_STREQ(oList[0]->GetGameName(), "Late answers");
        EXPECT_EQ(oList[0]->GetHostAddress(), kHost);
        EXPECT_EQ(oList[0]->GetHostPort(), host.GetPort());
        for (NetworkSignature* pSignature : oList) delete pSignature;
    }
}

}  // namespace discovery_test

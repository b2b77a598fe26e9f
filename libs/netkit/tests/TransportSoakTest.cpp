// Reliable streams between two transports of one process at emulated loss,
// run again and again: how long a stream went without a delivery while data
// was on its way, and how late its messages came. Beside each core the
// process may run on, a busy loop of its own, so that the transports' threads
// wait for the processor as on a loaded machine (run it under taskset to choose
// the cores). The shapes: one way or both ways, the messages all at once or
// one every 40 ms as a game's states go; and messages answered one by one with
// eight unanswered at most, as a station that waits for replies sends them.
// A stream silent for longer than kLongestSilenceMs fails the run: a healthy
// transport's worst, a packet and its answer lost a few times in a row on
// starved cores, stays near a second, while a stream held up by its time-outs
// (as a time-out inflated by a bad round-trip estimate holds it) is silent for
// several. KV_SOAK_RUNS runs of each shape (default 10), KV_SOAK_MESSAGES
// messages each way (default 150), KV_SOAK_LOSSES the loss ratios (default
// "0.05,0.2"), KV_SOAK_BUSY=0 leaves the busy loops out.
#include "NetworkFixture.h"
#include "Network/Connection.h"
#include "Network/UDPTransport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace netkit;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSoakHost = 0x7F000001;
constexpr double kLongestSilenceMs = 3000;

uint32_t EnvNumber(const char* szName, uint32_t ulDefault)
{
    const char* szValue = std::getenv(szName);
    return szValue && *szValue ? static_cast<uint32_t>(std::strtoul(szValue, nullptr, 10)) : ulDefault;
}

std::vector<double> Losses()
{
    const char* szValue = std::getenv("KV_SOAK_LOSSES");
    std::istringstream list(szValue && *szValue ? szValue : "0.05,0.2");
    std::vector<double> losses;
    for (std::string item; std::getline(list, item, ',');) losses.push_back(std::atof(item.c_str()));
    return losses;
}

// A spinning thread on each core the process may use, for as long as it lives.
class BusyLoops {
public:
    BusyLoops()
    {
        if (EnvNumber("KV_SOAK_BUSY", 1) == 0) return;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        for (int iCpu = 0; iCpu < CPU_SETSIZE; ++iCpu) {
            if (!CPU_ISSET(iCpu, &allowed)) continue;
            m_vThreads.emplace_back([this, iCpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(iCpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!m_bStop.load(std::memory_order_relaxed)) {}
            });
        }
    }
    ~BusyLoops()
    {
        m_bStop = true;
        for (std::thread& thread : m_vThreads) thread.join();
    }
    size_t Count() const { return m_vThreads.size(); }

private:
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_vThreads;
};

// When each numbered message arrived, from the transport's thread.
class Receiver : public TransportOwner {
public:
    explicit Receiver(uint32_t ulCount) : m_vArrivals(ulCount + 1) {}
    // A thread waits for each message, not only for the last.
    bool m_bEachAwaited = false;
    void Dispatch(Buffer& oBuffer, const InetAddress*, Time, bool bReliable) override
    {
        uint32_t ulNumber = 0;
        // The number follows the message's length word.
        if (!bReliable || oBuffer.GetContentSize() < Message::HEADER_SIZE + 4) return;
        std::memcpy(&ulNumber, oBuffer.GetData() + Message::HEADER_SIZE, 4);
        std::lock_guard lock(m_mutex);
        if (ulNumber != m_ulDelivered + 1 || ulNumber >= m_vArrivals.size()) {
            ++m_ulOutOfOrder;
            return;
        }
        m_vArrivals[ulNumber] = Clock::now();
        ++m_ulDelivered;
        if (m_bEachAwaited || m_ulDelivered + 1 == m_vArrivals.size()) m_changed.notify_all();
    }
    void CountReception(uint32_t) override {}
    void OnPeerStarted(const InetAddress&) override {}
    void OnPeerEnded(const InetAddress&) override {}

    // Waits until the number of messages has arrived, or the time is up, or
    // the run was given up.
    bool WaitFor(uint32_t ulCount, Clock::time_point tEnd)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, tEnd, [&] { return m_bGivenUp || m_ulDelivered >= ulCount; }) &&
               !m_bGivenUp;
    }
    void GiveUp()
    {
        std::lock_guard lock(m_mutex);
        m_bGivenUp = true;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Clock::time_point> m_vArrivals;
    uint32_t m_ulDelivered = 0;
    uint32_t m_ulOutOfOrder = 0;
    bool m_bGivenUp = false;
};

struct SoakStation {
    explicit SoakStation(uint32_t ulCount) : receiver(ulCount) {}
    Receiver receiver;
    std::unique_ptr<UDPTransport> transport;
    uint16_t usPort = 0;
    Connection* pConnection = nullptr;
};

// One direction's figures: the longest time with a message sent and not yet
// delivered while nothing was delivered, and the latest message.
struct Figures {
    uint32_t ulDelivered = 0;
    uint32_t ulOutOfOrder = 0;
    double dSilenceMs = 0;
    double dWorstLagMs = 0;
    // The longest silence: the message that ended it (or never came), and
    // when it began, from the first sending.
    uint32_t ulSilentFor = 0;
    double dSilenceFromMs = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// From when each message was sent (from 1; none for those never sent), when
// each of the first ulDelivered arrived, and when the wait for the rest ended.
Figures Measure(const std::vector<Clock::time_point>& vSent, const std::vector<Clock::time_point>& vArrivals,
                uint32_t ulDelivered, Clock::time_point tEnd)
{
    Figures oFigures;
    oFigures.ulDelivered = ulDelivered;
    Clock::time_point tLast = vSent[1];
    for (size_t i = 1; i < vSent.size() && vSent[i] != Clock::time_point{}; ++i) {
        const bool bArrived = i <= ulDelivered;
        const Clock::time_point tArrival = bArrived ? vArrivals[i] : tEnd;
        const Clock::time_point tWaitFrom = std::max(tLast, vSent[i]);
        if (Ms(tArrival - tWaitFrom) > oFigures.dSilenceMs) {
            oFigures.dSilenceMs = Ms(tArrival - tWaitFrom);
            oFigures.ulSilentFor = static_cast<uint32_t>(i);
            oFigures.dSilenceFromMs = Ms(tWaitFrom - vSent[1]);
        }
        oFigures.dWorstLagMs = std::max(oFigures.dWorstLagMs, Ms(tArrival - vSent[i]));
        if (!bArrived) break;
        tLast = tArrival;
    }
    return oFigures;
}

Figures Measure(Receiver& oReceiver, const std::vector<Clock::time_point>& vSent, Clock::time_point tEnd)
{
    std::lock_guard lock(oReceiver.m_mutex);
    Figures oFigures = Measure(vSent, oReceiver.m_vArrivals, oReceiver.m_ulDelivered, tEnd);
    oFigures.ulOutOfOrder = oReceiver.m_ulOutOfOrder;
    return oFigures;
}

// What was silent how long when a direction's longest silence passes the
// bound; empty within it.
std::string SilenceFault(const Figures& oFigures, const std::string& sDirection)
{
    if (oFigures.dSilenceMs <= kLongestSilenceMs) return {};
    char szText[256];
    std::snprintf(szText, sizeof szText,
                  "%s: nothing delivered for %.0f ms (at most %.0f) from %.0f ms after the first sending, "
                  "while message %u %s",
                  sDirection.c_str(), oFigures.dSilenceMs, kLongestSilenceMs, oFigures.dSilenceFromMs,
                  oFigures.ulSilentFor, oFigures.ulSilentFor <= oFigures.ulDelivered ? "was on its way" : "never came");
    return szText;
}

struct SoakShape {
    const char* szName;
    bool bBothWays;
    // Milliseconds between messages, all at once for 0.
    uint32_t ulIntervalMs;
    // Messages unanswered at most, when the peer answers each; 0 when it does not.
    uint32_t ulAnswered;
};

constexpr SoakShape kSoakShapes[] = {
    {"one way, at once", false, 0, 0},  {"one way, every 40 ms", false, 40, 0}, {"both ways, at once", true, 0, 0},
    {"both ways, every 40 ms", true, 40, 0}, {"answered, 8 unanswered", true, 0, 8},
};

class TransportSoak : public test::NetworkFixture {
protected:
    // Messages of 16 to 200 bytes.
    void Run(double dLoss, const SoakShape& oShape, uint32_t ulRun, Figures& oWorst)
    {
        const bool bBothWays = oShape.bBothWays;
        const uint32_t ulCount = EnvNumber("KV_SOAK_MESSAGES", 150);
        Start(true);
        std::srand(1000 + ulRun);
        NetworkSubsystem::GetEmulationSettings1()->SetLossProbability(dLoss);
        SoakStation a(ulCount), b(ulCount);
        for (SoakStation* pStation : {&a, &b}) {
            pStation->transport = std::make_unique<UDPTransport>(&pStation->receiver);
            ASSERT_TRUE(pStation->transport->Listen(0, pStation->usPort));
        }
        a.pConnection = a.transport->CreateConnection(InetAddress(kSoakHost, b.usPort));
        ASSERT_NE(a.pConnection, nullptr);
        if (bBothWays) {
            b.pConnection = b.transport->CreateConnection(InetAddress(kSoakHost, a.usPort));
            ASSERT_NE(b.pConnection, nullptr);
        }
        std::vector<Clock::time_point> vSentA(ulCount + 1), vSentB(ulCount + 1);
        // A connection that broke (a peer silent past the kit's silence
        // time-out drops it) refuses messages: the run is given up.
        std::atomic<bool> bBroken{false};
        auto send = [&](SoakStation& oFrom, std::vector<Clock::time_point>& vSent, uint32_t i) {
            Message oMessage;
            oMessage << i;
            for (uint32_t k = 0; k < 12 + (i * 37) % 188; ++k) oMessage << static_cast<uint8_t>(i + k);
            const Clock::time_point tSent = Clock::now();
            if (oFrom.pConnection->Send(&oMessage, true)) {
                vSent[i] = tSent;
                return true;
            }
            if (!bBroken.exchange(true)) {
                ADD_FAILURE() << "message " << i << " from " << (&oFrom == &a ? "a" : "b")
                              << " was refused: the connection broke";
                a.receiver.GiveUp();
                b.receiver.GiveUp();
            }
            return false;
        };
        const Clock::time_point tEnd = Clock::now() + std::chrono::seconds(EnvNumber("KV_SOAK_RUN_SECONDS", 120));
        std::vector<std::pair<const char*, Figures>> directions;
        if (oShape.ulAnswered) {
            // b answers each message with the same one; a measures the answers.
            a.receiver.m_bEachAwaited = b.receiver.m_bEachAwaited = true;
            std::thread answering([&] {
                for (uint32_t i = 1; i <= ulCount && b.receiver.WaitFor(i, tEnd) && send(b, vSentB, i); ++i) {}
            });
            for (uint32_t i = 1;
                 i <= ulCount && (i <= oShape.ulAnswered || a.receiver.WaitFor(i - oShape.ulAnswered, tEnd)) &&
                 send(a, vSentA, i);
                 ++i) {}
            a.receiver.WaitFor(ulCount, tEnd);
            answering.join();
            directions.emplace_back("a to b and back", Measure(a.receiver, vSentA, std::min(Clock::now(), tEnd)));
        } else {
            for (uint32_t i = 1; i <= ulCount && send(a, vSentA, i) && (!bBothWays || send(b, vSentB, i)); ++i)
                if (oShape.ulIntervalMs) std::this_thread::sleep_for(std::chrono::milliseconds(oShape.ulIntervalMs));
            b.receiver.WaitFor(ulCount, tEnd);
            if (bBothWays) a.receiver.WaitFor(ulCount, tEnd);
            const Clock::time_point tStop = std::min(Clock::now(), tEnd);
            directions.emplace_back("a to b", Measure(b.receiver, vSentA, tStop));
            if (bBothWays) directions.emplace_back("b to a", Measure(a.receiver, vSentB, tStop));
        }
        for (const auto& [szDirection, oFigures] : directions) {
            std::printf("  loss=%.2f %s run=%u %s delivered=%u/%u silence_ms=%.0f worst_lag_ms=%.0f "
                        "retransmissions=%llu\n",
                        dLoss, oShape.szName, ulRun, szDirection, oFigures.ulDelivered, ulCount,
                        oFigures.dSilenceMs, oFigures.dWorstLagMs,
                        static_cast<unsigned long long>(a.transport->GetRetransmissionCount() +
                                                        b.transport->GetRetransmissionCount()));
            std::fflush(stdout);
            oWorst.dSilenceMs = std::max(oWorst.dSilenceMs, oFigures.dSilenceMs);
            oWorst.dWorstLagMs = std::max(oWorst.dWorstLagMs, oFigures.dWorstLagMs);
            oWorst.ulDelivered += oFigures.ulDelivered;
            EXPECT_EQ(oFigures.ulDelivered, ulCount);
            EXPECT_EQ(oFigures.ulOutOfOrder, 0u);
            char szRun[96];
            std::snprintf(szRun, sizeof szRun, "loss %.2f, %s, run %u, ", dLoss, oShape.szName, ulRun);
            const std::string sFault = SilenceFault(oFigures, szRun + std::string(szDirection));
            EXPECT_TRUE(sFault.empty()) << sFault;
        }
        if (b.pConnection) b.transport->DeleteConnection(b.pConnection);
        a.transport->DeleteConnection(a.pConnection);
        a.transport.reset();
        b.transport.reset();
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
    }
};

}  // namespace

// The soak's judgement of a stream, on times of its own: silence counts only
// while a message waits, and a stall past the bound is named.
TEST(TransportSoakFigures, ASilencePastTheBoundIsNamedAndAQuietPauseIsNone)
{
    struct Case {
        const char* szName;
        std::vector<int> sentMs;
        std::vector<int> arrivedMs;  // of the messages delivered
        int iEndMs;
        double dSilenceMs;
        const char* szFault;  // empty within the bound
    };
    const Case aCases[] = {
        {"losses over a second, and a pause with nothing on its way", {0, 100, 5000}, {50, 1300, 5100}, 5100, 1200, ""},
        {"a stall of seven seconds", {0, 100, 200}, {50, 7100, 7150}, 7150, 7000,
         "a to b: nothing delivered for 7000 ms (at most 3000) from 100 ms after the first sending, while message 2 "
         "was on its way"},
        {"a message that never came", {0, 100, 200}, {50, 150}, 4200, 4000,
         "while message 3 never came"},
    };
    const Clock::time_point t0 = Clock::now();
    auto at = [&](int iMs) { return t0 + std::chrono::milliseconds(iMs); };
    for (const Case& oCase : aCases) {
        SCOPED_TRACE(oCase.szName);
        std::vector<Clock::time_point> vSent{t0}, vArrivals{t0};
        for (int iMs : oCase.sentMs) vSent.push_back(at(iMs));
        for (int iMs : oCase.arrivedMs) vArrivals.push_back(at(iMs));
        vArrivals.resize(vSent.size());
        const Figures oFigures =
            Measure(vSent, vArrivals, static_cast<uint32_t>(oCase.arrivedMs.size()), at(oCase.iEndMs));
        EXPECT_DOUBLE_EQ(oFigures.dSilenceMs, oCase.dSilenceMs);
        const std::string sFault = SilenceFault(oFigures, "a to b");
        if (*oCase.szFault)
            EXPECT_NE(sFault.find(oCase.szFault), std::string::npos) << sFault;
        else
            EXPECT_EQ(sFault, "");
    }
}

TEST_F(TransportSoak, ReliableStreamsAtLossUnderLoad)
{
    if (!std::getenv("KV_SOAK_RUNS")) GTEST_SKIP() << "KV_SOAK_RUNS is not set";
    const uint32_t ulRuns = EnvNumber("KV_SOAK_RUNS", 10);
    BusyLoops oBusy;
    std::printf("busy loops: %zu\n", oBusy.Count());
    for (double dLoss : Losses())
        for (const SoakShape& oShape : kSoakShapes) {
            Figures oWorst;
            for (uint32_t ulRun = 0; ulRun < ulRuns; ++ulRun) Run(dLoss, oShape, ulRun, oWorst);
            std::printf("shape loss=%.2f %s: runs=%u longest_silence_ms=%.0f worst_lag_ms=%.0f\n", dLoss,
                        oShape.szName, ulRuns, oWorst.dSilenceMs, oWorst.dWorstLagMs);
            std::fflush(stdout);
        }
}

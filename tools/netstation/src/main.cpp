// netstation: a station of the networking kit for tests and measurements. A
// listening station echoes every message it gets back to its sender; a
// connecting station sends numbered messages, checks the echoes and reports.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Network/Channel.h"
#include "Network/Connection.h"
#include "Network/NetworkSubsystem.h"
#include "Network/NodeNetwork.h"
#include "Network/RoundTripEstimator.h"
#include "Utility/CounterManager.h"
#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"
#include "netstation/StationMessage.h"

using namespace netkit;
using namespace netstation;

namespace {

// Printed by main on request and after a command line that Parse refuses. The defaults for sizes,
// messages in flight, seed and time-out repeat the initial values in Options, so both must change
// together.
const char kHelp[] =
    "usage: netstation listen PORT [options]\n"
    "       netstation connect HOST:PORT (--send N | --duration SECONDS) [--size S | --size MIN-MAX] [options]\n"
    "\n"
    "A listening station accepts peers on channel 0, connects back to each and echoes\n"
    "every message it gets. A connecting station sends numbered messages, checks that\n"
    "every echo comes back complete and in order, reports and disconnects.\n"
    "\n"
    "Message layout (the body after the kit's uint32 length word, little-endian):\n"
    "  offset 0  uint32  number, 1 for the first message of a run\n"
    "  offset 4  uint32  CRC-32 of the bytes from offset 8 to the end\n"
    "  offset 8  bytes   filler drawn from the seed and the number\n"
    "Sizes count the whole body (at least 8 bytes); each message's size is drawn\n"
    "between MIN and MAX. The digest is the CRC-32 chained over every body in order.\n"
    "\n"
    "Options:\n"
    "  --size S | MIN-MAX   body sizes (default 64)\n"
    "  --inflight K         messages sent and not yet echoed, at most (default 64); once\n"
    "                       K are out, the sender waits until a quarter came back\n"
    "  --seed N             seed of the filler and of the kit's random draws (default 1)\n"
    "  --peers N            listen: leave once N peers have come and gone (a peer whose\n"
    "                       connection back cannot be made, gone already, counts at once)\n"
    "  --unreliable N       connect: then send N unreliable 64-byte messages, numbered\n"
    "                       from 0x80000001, which the listening station counts\n"
    "  --timeout SECONDS    connect: give up waiting for echoes (default 600)\n"
    "  --linger SECONDS     connect: stay connected and idle so long after reporting\n"
    "  --no-compression     send datagrams uncompressed\n"
    "  --no-encryption      send datagrams in clear\n"
    "  --key HEX            the five key bytes as ten hex digits\n"
    "  --window N           send window in packets (default 8)\n"
    "  --rto MS             starting retransmission time-out (default 250)\n"
    "  --retransmissions N  sendings of a packet before the peer is dropped (default 20)\n"
    "  --keepalive MS       keep-alive interval (default 1000)\n"
    "  --silence MS         silence time-out (default 5000)\n"
    "  --timer MS           transport tick (default 10)\n"
    "  --no-icmp            do not read ICMP reports\n"
    "  --loss P             emulated loss of received datagrams, 0..1 (turns emulation on)\n"
    "  --latency MS         emulated one-way latency of received datagrams (turns emulation on)\n"
    "  --jitter MS          emulated jitter, drawn from 0..MS (turns emulation on)\n"
    "  --bandwidth BPS      emulated bandwidth of sent datagrams (turns emulation on)\n"
    "  --trace MASK         kit trace categories to print\n"
    "\n"
    "Output lines (key=value):\n"
    "  listening port=P                      the listening station is ready\n"
    "  connected port=P                      the connecting station's connection is made\n"
    "  peer port=P answered=A received=N ... a peer of the listening station has gone\n"
    "  result role=R ...                     the station's totals, last\n";

// Set by the signal handlers and polled everywhere else. A handler may not notify a condition
// variable, which is why the waits below time out every 100 ms to look at this flag.
std::atomic<bool> gStop{false};

// The numbers of unreliable messages.
constexpr uint32_t UNRELIABLE_NUMBER = 0x80000000;

// A steady clock, so that setting the system time cannot disturb a latency or a deadline. Only
// differences between two readings mean something.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// VmRSS and VmHWM of the process, in kB.
std::pair<long, long> Memory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    long lRss = 0, lPeak = 0;
    while (std::getline(status, line)) {
        // The search is limited to position 0, which makes it a prefix test. Both labels are six
        // characters long, and atol skips the blanks after them and stops before the unit. A value
        // that is not found stays 0.
        if (line.rfind("VmRSS:", 0) == 0) lRss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) lPeak = std::atol(line.c_str() + 6);
    }
    return {lRss, lPeak};
}

// What the command line asks of the station itself; settings of the kit go straight to
// NetworkSubsystem in Parse. A count in ulSend takes precedence over ulDuration, and 0 in ulPeers
// means to listen until a signal comes.
struct Options {
    enum Mode { NONE, LISTEN, CONNECT } eMode = NONE;
    std::string host;
    uint16_t usPort = 0;
    uint32_t ulSend = 0;
    uint32_t ulDuration = 0;
    SizeRange oSizes;
    uint32_t ulInflight = 64;
    uint32_t ulSeed = 1;
    uint32_t ulPeers = 0;
    uint32_t ulUnreliable = 0;
    uint32_t ulTimeout = 600;
    uint32_t ulLinger = 0;
    uint32_t ulTrace = 0;
    bool bEmulate = false;
    double dLoss = 0;
    uint16_t usLatency = 0;
    uint16_t usJitter = 0;
    int32_t lBandwidth = -1;
};

bool ParseSize(const char* szText, SizeRange& oSizes)
{
    unsigned uMinimum = 0, uMaximum = 0;
    // The range is tried first, since "64-1200" would also pass as the single number 64. A plain
    // "64" matches one field here and falls through to the next test, which makes both bounds 64.
    if (std::sscanf(szText, "%u-%u", &uMinimum, &uMaximum) == 2) {
    } else if (std::sscanf(szText, "%u", &uMinimum) == 1) {
        uMaximum = uMinimum;
    } else {
        return false;
    }
    // A body needs room for its number and checksum, and the kit sets the upper limit. The
    // caller's sizes change only when the text is accepted.
    if (uMinimum < HEADER_SIZE || uMaximum < uMinimum || uMaximum > Channel::MAX_MESSAGE_LENGTH) return false;
    oSizes = {uMinimum, uMaximum};
    return true;
}

// Applies the kit settings as it parses; false on a bad command line.
bool Parse(int argc, char** argv, Options& oOptions)
{
    // Both modes need an argument after the mode: the port, or the host and port.
    if (argc < 3) return false;
    const std::string mode = argv[1];
    if (mode == "listen") {
        oOptions.eMode = Options::LISTEN;
        oOptions.usPort = static_cast<uint16_t>(std::atoi(argv[2]));
    } else if (mode == "connect") {
        oOptions.eMode = Options::CONNECT;
        // The last colon divides the two: "localhost:5000" gives the host "localhost" and port
        // 5000.
        const char* szColon = std::strrchr(argv[2], ':');
        if (!szColon) return false;
        oOptions.host.assign(argv[2], static_cast<size_t>(szColon - argv[2]));
        oOptions.usPort = static_cast<uint16_t>(std::atoi(szColon + 1));
    } else {
        return false;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const char* szValue = i + 1 < argc ? argv[i + 1] : nullptr;
        // Base 0 accepts hexadecimal as well, so "0x10" is 16, but a leading zero means octal:
        // "010" is 8. It must not be called without a value, which the test after the three plain
        // switches ensures.
        auto number = [&] { return std::strtoul(szValue, nullptr, 0); };
        // Whether the next argument belongs to this option. The switches without a value clear it,
        // so they may also stand last on the line.
        bool bTaken = szValue != nullptr;
        bool bOk = true;
        if (option == "--no-compression") { bOk = NetworkSubsystem::DisableEncoding(); bTaken = false; }
        else if (option == "--no-encryption") { bOk = NetworkSubsystem::DisableEncryption(); bTaken = false; }
        else if (option == "--no-icmp") { bOk = NetworkSubsystem::SetUseICMPSocket(false); bTaken = false; }
        else if (!szValue) return false;
        else if (option == "--send") oOptions.ulSend = static_cast<uint32_t>(number());
        else if (option == "--duration") oOptions.ulDuration = static_cast<uint32_t>(number());
        else if (option == "--size") bOk = ParseSize(szValue, oOptions.oSizes);
        else if (option == "--inflight") oOptions.ulInflight = std::max<uint32_t>(1, static_cast<uint32_t>(number()));
        else if (option == "--seed") oOptions.ulSeed = static_cast<uint32_t>(number());
        else if (option == "--peers") oOptions.ulPeers = static_cast<uint32_t>(number());
        else if (option == "--unreliable") oOptions.ulUnreliable = static_cast<uint32_t>(number());
        else if (option == "--timeout") oOptions.ulTimeout = static_cast<uint32_t>(number());
        else if (option == "--linger") oOptions.ulLinger = static_cast<uint32_t>(number());
        else if (option == "--trace") oOptions.ulTrace = static_cast<uint32_t>(number());
        else if (option == "--window") bOk = NetworkSubsystem::SetWindowSize(static_cast<uint16_t>(number()));
        else if (option == "--rto") bOk = NetworkSubsystem::SetRetransmissionTimeout(static_cast<uint32_t>(number()));
        else if (option == "--retransmissions") bOk = NetworkSubsystem::SetMaxRetransmissions(static_cast<uint16_t>(number()));
        else if (option == "--keepalive") bOk = NetworkSubsystem::SetKeepAliveInterval(static_cast<uint32_t>(number()));
        else if (option == "--silence") bOk = NetworkSubsystem::SetSilenceTimeout(static_cast<uint32_t>(number()));
        else if (option == "--timer") bOk = NetworkSubsystem::SetTimerPeriod(static_cast<uint32_t>(number()));
        else if (option == "--key") {
            // Two hex digits make one byte, first pair first: "0a" gives 10. The length is checked
            // beforehand so that each pair lies within the text, and a digit that strtoul cannot
            // take leaves szEnd short of the end.
            std::array<uint8_t, EncryptionKey::DEFAULT_SIZE> key{};
            if (std::strlen(szValue) != 2 * key.size()) return false;
            for (size_t k = 0; k < key.size(); ++k) {
                const std::string digits(szValue + 2 * k, 2);
                char* szEnd = nullptr;
                key[k] = static_cast<uint8_t>(std::strtoul(digits.c_str(), &szEnd, 16));
                if (*szEnd != '\0') return false;
            }
            bOk = NetworkSubsystem::SetEncryptionKey(key.data());
        }
        else if (option == "--loss") { oOptions.dLoss = std::atof(szValue); oOptions.bEmulate = true; }
        else if (option == "--latency") { oOptions.usLatency = static_cast<uint16_t>(number()); oOptions.bEmulate = true; }
        else if (option == "--jitter") { oOptions.usJitter = static_cast<uint16_t>(number()); oOptions.bEmulate = true; }
        else if (option == "--bandwidth") { oOptions.lBandwidth = static_cast<int32_t>(number()); oOptions.bEmulate = true; }
        else return false;
        // A setting that the kit refuses counts as a bad command line, just like an unknown
        // option.
        if (!bOk) return false;
        if (bTaken) ++i;
    }
    // A connecting station needs an end to its run, either a count or a time.
    if (oOptions.eMode == Options::CONNECT && oOptions.ulSend == 0 && oOptions.ulDuration == 0) return false;
    // Done while parsing, before main builds the Station, whose constructor then fills in the
    // emulation settings.
    if (oOptions.bEmulate) NetworkSubsystem::EnableEmulation();
    return true;
}

// Latencies in 10 µs steps up to 100 ms, then in 1 ms steps up to a minute.
class Histogram {
public:
    // Counts one latency. A negative value goes into the first bucket and leaves the maximum
    // alone, which never falls below 0. The exact maximum is kept apart because buckets round
    // down.
    void Add(int64_t i64Us)
    {
        ++m_vCounts[Bucket(std::max<int64_t>(i64Us, 0))];
        ++m_ui64Total;
        m_i64Maximum = std::max(m_i64Maximum, i64Us);
    }
    // The lower bound of the bucket that holds the share.
    int64_t Percentile(double dShare) const
    {
        if (m_ui64Total == 0) return 0;
        // The rank counts from 1: for 100 values a share of 0.5 gives 49.5, cut to 49, plus 1, so
        // the 50th smallest; 0.99 gives the 99th. The scan stops at the bucket where the running
        // count reaches that rank.
        const uint64_t ui64Rank = static_cast<uint64_t>(dShare * static_cast<double>(m_ui64Total - 1)) + 1;
        uint64_t ui64Seen = 0;
        for (size_t i = 0; i < SIZE; ++i)
            if ((ui64Seen += m_vCounts[i]) >= ui64Rank) return LowerBound(i);
        return m_i64Maximum;
    }
    int64_t Maximum() const { return m_i64Maximum; }

private:
    static constexpr int64_t FINE_LIMIT_US = 100000;
    static constexpr size_t FINE_BUCKETS = FINE_LIMIT_US / 10;
    // 10000 fine buckets and 60000 coarse ones, 70000 in all.
    static constexpr size_t SIZE = FINE_BUCKETS + 60000;
    static size_t Bucket(int64_t i64Us)
    {
        if (i64Us < FINE_LIMIT_US) return static_cast<size_t>(i64Us / 10);
        // 99999 µs falls into bucket 9999 and 101500 µs into 10001, whose lower bound is 101000.
        // Anything beyond the last bucket is counted in it, so the index stays in range.
        return std::min(SIZE - 1, FINE_BUCKETS + static_cast<size_t>((i64Us - FINE_LIMIT_US) / 1000));
    }
    // The inverse of Bucket for the start of each bucket; the two must change together or
    // percentiles come out wrong.
    static int64_t LowerBound(size_t i)
    {
        return i < FINE_BUCKETS ? static_cast<int64_t>(i) * 10
                                : FINE_LIMIT_US + static_cast<int64_t>(i - FINE_BUCKETS) * 1000;
    }

    // Allocated whole at the start, so that adding a latency never allocates and the table does
    // not show up as growth in the memory figures of the run.
    std::vector<uint64_t> m_vCounts = std::vector<uint64_t>(SIZE);
    uint64_t m_ui64Total = 0;
    int64_t m_i64Maximum = 0;
};

// What a station stands on: the kit's services, one node and its channel 0.
class Station {
public:
    // Brings the services up in the order they build on each other: counters, subsystem, node,
    // channel. A failure does not throw; it leaves the channel null, and Listen then returns
    // false.
    Station(const Options& oOptions, MessageHandler* pHandler) : m_oOptions(oOptions)
    {
        Trace::GetInstance()->EnableCategories(oOptions.ulTrace);
        CounterManager::CreateInstance(m_oScheduler);
        m_pSubsystem = std::make_unique<NetworkSubsystem>();
        // The first settings shape what is received, the second what is sent. They are in place
        // before the node exists and thus before any traffic.
        if (oOptions.bEmulate) {
            QueuedEmulationSettings* pInput = NetworkSubsystem::GetEmulationSettings1();
            pInput->SetLossProbability(oOptions.dLoss);
            pInput->SetLatency(oOptions.usLatency);
            pInput->SetJitter(oOptions.usJitter);
            NetworkSubsystem::GetEmulationSettings2()->SetBandwidth(oOptions.lBandwidth);
        }
        m_pNode = std::make_unique<NodeNetwork>();
        m_bReady = m_pNode->Init();
        if (m_bReady) m_pChannel = m_pNode->CreateChannel(0, pHandler, true);
        m_bReady = m_pChannel != nullptr;
    }
    // Takes down in the reverse order of the constructor. The counters go last here, while the
    // scheduler they were created with, a member, is still alive.
    ~Station()
    {
        if (m_pChannel) m_pNode->DeleteChannel(m_pChannel);
        m_pNode.reset();
        m_pSubsystem.reset();
        CounterManager::DeleteInstance();
    }
    // Listens and seeds the kit's draws, now that its threads have started.
    bool Listen(uint16_t usPort)
    {
        if (!m_bReady || !m_pChannel->Listen(usPort, Channel::LISTEN_OWN_PORT)) return false;
        std::srand(m_oOptions.ulSeed);
        return true;
    }
    Channel& GetChannel() { return *m_pChannel; }

private:
    // A reference, so the options must outlive the station; main declares them first.
    const Options& m_oOptions;
    // These two are declared before the pointers because members are built in this order and
    // destroyed in the opposite one.
    Platform m_oPlatform;
    TaskScheduler m_oScheduler;
    std::unique_ptr<NetworkSubsystem> m_pSubsystem;
    std::unique_ptr<NodeNetwork> m_pNode;
    Channel* m_pChannel = nullptr;
    bool m_bReady = false;
};

// Turns the source of a message into the form that Connect takes.
NetworkRef RefOf(uint32_t ulAddress, uint16_t usPort)
{
    NetworkRef oRef;
    oRef.SetAddress(ulAddress);
    oRef.SetPort(0, usPort);
    return oRef;
}

// ---- connecting station ----

class Sender : public MessageHandler {
public:
    // Both vectors are rings with one place per message in flight. Parse keeps the bound at 1 or
    // more; with 0 the modulo below would divide by zero.
    explicit Sender(const Options& oOptions)
        : m_oOptions(oOptions), m_vSendTimes(oOptions.ulInflight), m_vBodies(oOptions.ulInflight)
    {
    }

    // Checks one echo against the message that is due next. The place in the run comes from the
    // count of echoes, not from the number in the body, so a damaged echo still uses up its turn
    // and the run goes on. If 7 have come back and the next body says 9, that is an order error,
    // it is compared with body 8, and the count becomes 8.
    bool HandleMessage(Message* pMessage) override
    {
        // Read before the lock, so that waiting for the mutex does not count as latency.
        const int64_t i64Now = NowUs();
        const Buffer* pBuffer = pMessage->GetBuffer();
        const uint8_t* pucBody = pBuffer->GetData() + Message::HEADER_SIZE;
        const uint32_t ulSize = pMessage->GetBodyLength();
        std::unique_lock lock(m_mutex);
        const uint32_t ulExpected = m_ulEchoed + 1;
        uint32_t ulNumber = 0;
        // A body too short to read leaves the number 0, which then counts as an order error too.
        // One bad echo can thus raise several counters.
        if (!ReadBody(pucBody, ulSize, ulNumber)) ++m_ulCrcErrors;
        if (ulNumber != ulExpected) ++m_ulOrderErrors;
        // The echo must bring back what was sent under its number.
        const std::vector<uint8_t>& sent = m_vBodies[ulExpected % m_vBodies.size()];
        if (sent.size() != ulSize || std::memcmp(sent.data(), pucBody, ulSize) != 0) ++m_ulContentErrors;
        m_ulDigest = ChainDigest(m_ulDigest, pucBody, ulSize);
        m_oLatencies.Add(i64Now - m_vSendTimes[ulExpected % m_vSendTimes.size()]);
        m_ulEchoed = ulExpected;
        // The main thread waits only for the last echo.
        const bool bWake = m_ulEchoed == Last();
        // Must be released before TopUp, which takes the sending lock and then this mutex. Keeping
        // it would lock it twice on this thread.
        lock.unlock();
        if (bWake) m_changed.notify_all();
        // Each echo lets the next message go at once, on this thread, as a
        // single-threaded event loop would: the number in flight stays at the
        // bound. The channel holds these sends until its batch of echoes ends.
        TopUp();
        return true;
    }

    // Connects, sends the first window, and then mostly waits: HandleMessage sends the rest as
    // echoes arrive. After the last echo, a failure, a signal or the time-out it sends the
    // unreliable messages, prints the result and disconnects. Returns 0 for a good run, 1 for one
    // with errors and 2 if it never got a connection.
    int Run(Station& oStation)
    {
        NetworkRef oPeer;
        if (!oPeer.SetHost(m_oOptions.host.c_str())) return Fail("the host does not resolve");
        oPeer.SetPort(0, m_oOptions.usPort);
        Connection* pConnection = oStation.GetChannel().Connect(oPeer);
        if (!pConnection) return Fail("could not connect");
        pConnection->SetDisconnectCallback(&Sender::OnDisconnect, this);
        std::printf("connected port=%u\n", oStation.GetChannel().GetPort());
        std::fflush(stdout);
        // The baseline is taken with the connection made and nothing sent yet, so the difference
        // at the end belongs to the run.
        const auto [lRssStart, lPeakStart] = Memory();
        const int64_t i64Start = NowUs();
        {
            // Until this block has run TopUp finds no connection and returns. The end time is set
            // under the same lock, so a thread that sees the connection sees the end time too.
            std::lock_guard lock(m_mutex);
            m_pConnection = pConnection;
            m_i64End = i64Start + int64_t{m_oOptions.ulDuration} * 1000000;
        }
        // The first window leaves together, with one system call.
        UDPTransport* pTransport = oStation.GetChannel().GetTransport();
        pTransport->HoldSends();
        TopUp();
        pTransport->ReleaseSends();
        // A run by time has no last number until the time is up. With a count Last knows it from
        // the start and this step is skipped.
        if (m_oOptions.ulSend == 0) {
            {
                std::unique_lock lock(m_mutex);
                while (!Finished() && !gStop && NowUs() < m_i64End)
                    m_changed.wait_for(lock, std::chrono::milliseconds(100));
            }
            // Taken in TopUp's order: no message is on its way out while the
            // last number is fixed.
            std::lock_guard sending(m_sendMutex);
            std::lock_guard lock(m_mutex);
            m_bLastSent = true;
        }
        // The time-out starts here, after the sending period of a timed run, and not at the
        // connection.
        const int64_t i64GiveUp = NowUs() + int64_t{m_oOptions.ulTimeout} * 1000000;
        uint32_t ulSent;
        bool bSendFailed;
        {
            std::unique_lock lock(m_mutex);
            // In a timed run all echoes may be back already; then the loop does not wait at all.
            // The 100 ms limit lets it notice a signal and the time-out, which notify nobody.
            while (!Finished() && m_ulEchoed < Last() && !gStop && NowUs() < i64GiveUp)
                m_changed.wait_for(lock, std::chrono::milliseconds(100));
            ulSent = m_ulSent;
            bSendFailed = m_bSendFailed;
        }
        // Taken before the unreliable messages and the lingering, so that neither lowers the
        // message rate.
        const double dSeconds = static_cast<double>(NowUs() - i64Start) / 1e6;
        for (uint32_t i = 1; i <= m_oOptions.ulUnreliable && !bSendFailed; ++i) {
            // The top bit marks the number as unreliable: the first is 0x80000001. The listening
            // station counts these and sends no echo, so nothing here waits for them.
            const std::vector<uint8_t> body = MakeBody(m_oOptions.ulSeed, UNRELIABLE_NUMBER | i, {64, 64});
            Message oMessage;
            oMessage.AppendData(body.data(), static_cast<uint32_t>(body.size()));
            pConnection->Send(&oMessage, false);
        }
        // Time to arrive before the end of the connection does.
        if (m_oOptions.ulUnreliable) std::this_thread::sleep_for(std::chrono::milliseconds(300 + 3 * m_oOptions.usLatency));
        // Everything that needs the connection, the estimator included, is read before the
        // Disconnect at the end.
        const auto [lRssEnd, lPeakEnd] = Memory();
        const RoundTripEstimator* pEstimator = pConnection->GetRoundTripEstimator();
        bool bGood;
        {
            std::lock_guard lock(m_mutex);
            // Settled before this side disconnects, so a callback caused by that cannot turn a
            // good run into a failed one. The lock keeps the printed counters consistent with each
            // other.
            bGood = !bSendFailed && !m_bFailed && m_ulEchoed == ulSent &&
                    m_ulCrcErrors + m_ulOrderErrors + m_ulContentErrors == 0;
            std::printf("result role=connect ok=%d failed=%d sent=%u echoed=%u crc_errors=%u order_errors=%u content_errors=%u "
                        "digest=%08x seconds=%.3f msgs_per_s=%.1f p50_us=%lld p99_us=%lld max_us=%lld rtt_avg_ms=%u "
                        "rtt_dev_ms=%u rtt_last_ms=%u retransmissions=%llu rss_start_kb=%ld rss_end_kb=%ld "
                        "peak_start_kb=%ld peak_end_kb=%ld seed=%u\n",
                        bGood ? 1 : 0, m_bFailed ? 1 : 0, ulSent, m_ulEchoed, m_ulCrcErrors, m_ulOrderErrors, m_ulContentErrors,
                        m_ulDigest, dSeconds, dSeconds > 0 ? m_ulEchoed / dSeconds : 0.0,
                        static_cast<long long>(m_oLatencies.Percentile(0.5)),
                        static_cast<long long>(m_oLatencies.Percentile(0.99)),
                        static_cast<long long>(m_oLatencies.Maximum()), pEstimator ? pEstimator->GetAverage() : 0,
                        pEstimator ? pEstimator->GetDeviation() : 0, pEstimator ? pEstimator->GetLastRoundTrip() : 0,
                        static_cast<unsigned long long>(oStation.GetChannel().GetRetransmissionCount()), lRssStart,
                        lRssEnd, lPeakStart, lPeakEnd, m_oOptions.ulSeed);
            std::fflush(stdout);
        }
        // Sleeps a second at a time, so that a signal ends the wait within about a second.
        for (uint32_t ulSecond = 0; ulSecond < m_oOptions.ulLinger && !gStop; ++ulSecond)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        // Comes after the result line, which is thus out even if closing takes time.
        oStation.GetChannel().Disconnect(pConnection);
        return bGood ? 0 : 1;
    }

private:
    // Guarded by the mutex.
    bool Finished() const { return m_bFailed || m_bSendFailed; }
    // The number of the run's last message, once it is known.
    uint32_t Last() const
    {
        if (m_oOptions.ulSend) return m_oOptions.ulSend;
        // Until the end is known the largest value stands in, which no count of echoes reaches in
        // practice, so the waits go on.
        return m_bLastSent ? m_ulSent : UINT32_MAX;
    }

    // Sends numbered messages while fewer than the bound are unanswered. The
    // sending lock, taken before the mutex, keeps the numbers in order on the
    // wire whichever thread sends (the main thread the first window, the
    // dispatching thread the rest).
    void TopUp()
    {
        std::lock_guard sending(m_sendMutex);
        // Each turn claims one number, makes its body and sends it. The mutex is held only for the
        // claim and the final count, so echoes can be handled while a body is made or Send is at
        // work; the sending lock stays held throughout.
        for (;;) {
            uint32_t ulNumber;
            Connection* pConnection;
            {
                std::lock_guard lock(m_mutex);
                // A count, if given, decides; otherwise the clock does.
                const bool bMore = m_oOptions.ulSend ? m_ulSent < m_oOptions.ulSend : NowUs() < m_i64End;
                if (!m_pConnection || m_bLastSent || Finished() || gStop || !bMore ||
                    m_ulSent - m_ulEchoed >= m_oOptions.ulInflight)
                    return;
                // The number is not counted as sent until Send has succeeded, so a failed sending
                // leaves no gap in the count.
                ulNumber = m_ulSent + 1;
                pConnection = m_pConnection;
                // Stamped before the body is made, so the latency includes making it and the time
                // spent in Send.
                m_vSendTimes[ulNumber % m_vSendTimes.size()] = NowUs();
            }
            // Its echo has come back, or it is the first of its place: the
            // place is free, and the mutex, taken below before the number
            // counts as sent, hands it to the echo's check.
            std::vector<uint8_t>& body = m_vBodies[ulNumber % m_vBodies.size()];
            // With 64 places number 65 reuses place 1. It gets here only once the first echo is
            // in, because 64 sent less 1 echoed is below the bound.
            body = MakeBody(m_oOptions.ulSeed, ulNumber, m_oOptions.oSizes);
            // Length word and body in a block of their size, as the ENet
            // sender's packets are: a new Message reserves 4 KiB, more than
            // the allocator keeps at hand for a thread.
            auto* pBlock = new Buffer(Message::HEADER_SIZE + static_cast<uint32_t>(body.size()));
            // Leaves room for the length word, so the body starts at HEADER_SIZE, where both
            // handlers look for it. WriteLength follows once the body is in place.
            pBlock->SetContentSize(Message::HEADER_SIZE);
            pBlock->Write(body.data(), static_cast<uint32_t>(body.size()));
            Message oMessage(*pBlock);
            pBlock->Release();
            oMessage.WriteLength();
            const bool bSent = pConnection->Send(&oMessage, true);
            std::lock_guard lock(m_mutex);
            if (!bSent) {
                // Ends the run for good: Finished now holds, TopUp sends nothing more and the main
                // thread is woken to report.
                m_bSendFailed = true;
                m_changed.notify_all();
                return;
            }
            m_ulSent = ulNumber;
        }
    }

    // On the transport's thread: the connection has ended.
    static uint32_t OnDisconnect(void*, void* pContext)
    {
        auto* pThis = static_cast<Sender*>(pContext);
        std::lock_guard lock(pThis->m_mutex);
        pThis->m_bFailed = true;
        pThis->m_changed.notify_all();
        return 0;
    }

    // Reports a run that never started. It prints a result line as well, so whoever reads the
    // output finds one in either case.
    static int Fail(const char* szWhy)
    {
        std::printf("result role=connect ok=0 error=\"%s\"\n", szWhy);
        std::fflush(stdout);
        return 2;
    }

    const Options& m_oOptions;
    // Lock order: this one first, then m_mutex. HandleMessage and Run keep to it as TopUp does;
    // the opposite order could deadlock.
    std::mutex m_sendMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // What follows is guarded by the mutex.
    Connection* m_pConnection = nullptr;
    int64_t m_i64End = 0;
    // Same places as the bodies: number modulo the bound.
    std::vector<int64_t> m_vSendTimes;
    // The bodies in flight, by number modulo the bound; written by the sending
    // thread before the number counts as sent.
    std::vector<std::vector<uint8_t>> m_vBodies;
    // The highest number sent and the number of echoes taken. Their difference is what is in
    // flight, and TopUp keeps it at the bound or below.
    uint32_t m_ulSent = 0;
    uint32_t m_ulEchoed = 0;
    // A run of a given duration has ended: no message follows those sent.
    bool m_bLastSent = false;
    bool m_bSendFailed = false;
    bool m_bFailed = false;
    // Kept apart because they tell different faults: damage on the way, a wrong sequence, and
    // bytes that differ from those sent.
    uint32_t m_ulCrcErrors = 0;
    uint32_t m_ulOrderErrors = 0;
    uint32_t m_ulContentErrors = 0;
    uint32_t m_ulDigest = 0;
    Histogram m_oLatencies;
};

// ---- listening station ----

class Echoer : public MessageHandler {
public:
    explicit Echoer(const Options& oOptions) : m_oOptions(oOptions) {}

    // Must be called before the station listens, since HandleMessage uses the channel without a
    // check. The channel cannot be passed to the constructor: it is created with this handler as
    // an argument.
    void SetChannel(Channel* pChannel) { m_pChannel = pChannel; }

    // Finds the sender's Peer, connects back on its first message, checks and counts the body, and
    // echoes it. The peer's mutex is held throughout, so the main thread cannot report or
    // disconnect a peer halfway through a message.
    bool HandleMessage(Message* pMessage) override
    {
        const InetAddress* pSource = pMessage->GetSourceAddress();
        // Without a source there is nobody to count the message for or to answer.
        if (!pSource) return true;
        std::shared_ptr<Peer> pPeer = FindOrAdd(*pSource);
        std::lock_guard peerLock(pPeer->mutex);
        pPeer->i64LastMessageUs = NowUs();
        // Tried once per Peer: after a failure the flag keeps later messages from trying again.
        if (!pPeer->pConnection && !pPeer->bConnectFailed) {
            // The peer's first message: connect back to the port it sends from.
            pPeer->pConnection = m_pChannel->Connect(RefOf(pSource->GetAddress(), pSource->GetPort()));
            pPeer->bConnectFailed = pPeer->pConnection == nullptr;
            if (pPeer->pConnection)
                pPeer->pConnection->SetDisconnectCallback(&Echoer::OnDisconnect, pPeer.get());
            else
                OnDisconnect(nullptr, pPeer.get());  // it has gone already: nothing will end it later
        }
        const uint8_t* pucBody = pMessage->GetBuffer()->GetData() + Message::HEADER_SIZE;
        const uint32_t ulSize = pMessage->GetBodyLength();
        uint32_t ulNumber = 0;
        const bool bSound = ReadBody(pucBody, ulSize, ulNumber);
        // Unreliable messages may get lost, so they have a counter of their own and stay out of
        // the order check, the digest and the echoes. The bit is trusted only when the checksum
        // holds, as damage could have set it.
        if (bSound && (ulNumber & UNRELIABLE_NUMBER)) {
            ++pPeer->ulUnreliable;
            return true;
        }
        if (!bSound) ++pPeer->ulCrcErrors;
        // The due number follows from the count, so a gap shifts what comes after it: once 5 are
        // in, numbers 7 and 8 arrive where 6 and 7 are due and count as two errors.
        if (ulNumber != pPeer->ulReceived + 1) ++pPeer->ulOrderErrors;
        pPeer->ulDigest = ChainDigest(pPeer->ulDigest, pucBody, ulSize);
        ++pPeer->ulReceived;
        // The message goes back as it came, even if damaged, so that the sender's own checks see
        // it.
        if (!pPeer->pConnection || !pPeer->pConnection->Send(pMessage, true)) ++pPeer->ulSendFailures;
        return true;
    }

    // Waits for peers that have ended, reports each and adds up the totals, until enough have gone
    // or a signal comes. Messages are handled meanwhile by HandleMessage. Returns 0 if no checksum
    // or order error was counted, otherwise 1.
    int Run(Station& oStation)
    {
        std::printf("listening port=%u\n", oStation.GetChannel().GetPort());
        std::fflush(stdout);
        const auto [lRssStart, lPeakStart] = Memory();
        uint32_t ulEnded = 0;
        uint64_t ui64Received = 0, ui64Errors = 0;
        while (!gStop && (m_oOptions.ulPeers == 0 || ulEnded < m_oOptions.ulPeers)) {
            // Collected under the owner's mutex but dealt with after it is released. HandleMessage
            // may hold a peer's mutex while OnDisconnect asks for the owner's, so taking them here
            // in the opposite order could deadlock.
            std::vector<std::shared_ptr<Peer>> ended;
            {
                std::unique_lock lock(m_mutex);
                // The condition guards against missed and spurious wake-ups; the 100 ms limit lets
                // the loop look at the stop flag.
                m_changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !m_vEnded.empty(); });
                for (Peer* pEnded : m_vEnded) {
                    auto it = m_mapPeers.find(pEnded->ui64Key);
                    if (it != m_mapPeers.end() && it->second.get() == pEnded) {
                        ended.push_back(it->second);
                        // A peer never answered stays, so that what it sent
                        // before it went is not taken for a new peer.
                        if (!pEnded->bConnectFailed) m_mapPeers.erase(it);
                    }
                }
                m_vEnded.clear();
            }
            for (const std::shared_ptr<Peer>& pPeer : ended) {
                // Waits for a message still being handled. A peer that could not be answered is
                // therefore reported after its first message has been counted.
                std::lock_guard peerLock(pPeer->mutex);
                if (pPeer->pConnection) m_pChannel->Disconnect(pPeer->pConnection);
                // Cleared so that a message handled later finds no connection and counts a send
                // failure instead of using the old one.
                pPeer->pConnection = nullptr;
                std::printf("peer port=%u answered=%d received=%u digest=%08x crc_errors=%u order_errors=%u "
                            "send_failures=%u unreliable=%u silence_ms=%lld\n",
                            pPeer->usPort, pPeer->bConnectFailed ? 0 : 1, pPeer->ulReceived, pPeer->ulDigest,
                            pPeer->ulCrcErrors, pPeer->ulOrderErrors,
                            pPeer->ulSendFailures, pPeer->ulUnreliable,
                            static_cast<long long>((pPeer->i64EndedUs - pPeer->i64LastMessageUs) / 1000));
                std::fflush(stdout);
                ui64Received += pPeer->ulReceived;
                // Failed echoes are printed for the peer but do not enter this total, which
                // decides the result.
                ui64Errors += pPeer->ulCrcErrors + pPeer->ulOrderErrors;
                ++ulEnded;
            }
        }
        const auto [lRssEnd, lPeakEnd] = Memory();
        std::printf("result role=listen ok=%d peers=%u received=%llu errors=%llu retransmissions=%llu "
                    "rss_start_kb=%ld rss_end_kb=%ld peak_start_kb=%ld peak_end_kb=%ld seed=%u\n",
                    ui64Errors == 0 ? 1 : 0, ulEnded, static_cast<unsigned long long>(ui64Received),
                    static_cast<unsigned long long>(ui64Errors),
                    static_cast<unsigned long long>(oStation.GetChannel().GetRetransmissionCount()), lRssStart, lRssEnd,
                    lPeakStart, lPeakEnd, m_oOptions.ulSeed);
        std::fflush(stdout);
        // Peers still there when the loop ends are moved out under the lock and disconnected
        // without it, so that OnDisconnect can take the mutex meanwhile. This map keeps them alive
        // until the loop is through.
        std::map<uint64_t, std::shared_ptr<Peer>> remaining;
        {
            std::lock_guard lock(m_mutex);
            remaining.swap(m_mapPeers);
        }
        for (auto& [ui64Key, pPeer] : remaining) {
            std::lock_guard peerLock(pPeer->mutex);
            if (pPeer->pConnection) m_pChannel->Disconnect(pPeer->pConnection);
            pPeer->pConnection = nullptr;
        }
        return ui64Errors == 0 ? 0 : 1;
    }

private:
    // The state of one sender. The map and whoever works on a Peer share it, so a handler that is
    // still busy keeps it alive after Run has taken it off the map.
    struct Peer {
        std::mutex mutex;
        // The disconnect callback gets just one context pointer, the Peer, and finds the Echoer
        // through this.
        Echoer* pOwner;
        uint64_t ui64Key;
        uint16_t usPort;
        Connection* pConnection = nullptr;
        bool bConnectFailed = false;
        // Numbered messages counted so far, damaged ones included; the next one due is this plus
        // 1.
        uint32_t ulReceived = 0;
        uint32_t ulDigest = 0;
        uint32_t ulCrcErrors = 0;
        uint32_t ulOrderErrors = 0;
        uint32_t ulSendFailures = 0;
        uint32_t ulUnreliable = 0;
        // With i64EndedUs this gives silence_ms, the time between the peer's last message and the
        // end of its connection.
        int64_t i64LastMessageUs = 0;
        int64_t i64EndedUs = 0;
    };

    std::shared_ptr<Peer> FindOrAdd(const InetAddress& oSource)
    {
        std::lock_guard lock(m_mutex);
        // The map adds an empty pointer for an unknown key, which the test below then fills. The
        // reference is used under the lock, and the caller gets its own share of the Peer.
        std::shared_ptr<Peer>& pPeer = m_mapPeers[oSource.GetKey()];
        if (!pPeer) {
            pPeer = std::make_shared<Peer>();
            pPeer->pOwner = this;
            pPeer->ui64Key = oSource.GetKey();
            pPeer->usPort = oSource.GetPort();
        }
        return pPeer;
    }

    // On the transport's thread: the peer is handed to the main thread.
    static uint32_t OnDisconnect(void*, void* pContext)
    {
        auto* pPeer = static_cast<Peer*>(pContext);
        Echoer* pThis = pPeer->pOwner;
        // Takes the owner's mutex and not the peer's: HandleMessage calls this directly with the
        // peer's mutex held, and a thread must not lock that twice.
        std::lock_guard lock(pThis->m_mutex);
        pPeer->i64EndedUs = NowUs();
        pThis->m_vEnded.push_back(pPeer);
        pThis->m_changed.notify_all();
        return 0;
    }

    const Options& m_oOptions;
    Channel* m_pChannel = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint64_t, std::shared_ptr<Peer>> m_mapPeers;
    // Peers that have ended and wait for Run. These pointers own nothing; the entry in the map
    // keeps the Peer alive until Run takes it over.
    std::vector<Peer*> m_vEnded;
};

}  // namespace

int main(int argc, char** argv)
{
    // Checked before Parse, which would refuse a lone --help for want of a second argument.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    Options oOptions;
    if (!Parse(argc, argv, oOptions)) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    // The handlers do no more than set the flag. Run then ends its loop and still prints the
    // result line.
    std::signal(SIGTERM, [](int) { gStop = true; });
    std::signal(SIGINT, [](int) { gStop = true; });
    if (oOptions.eMode == Options::CONNECT) {
        // Declared before the station and so destroyed after it: the channel is given a pointer to
        // the handler, which must stay valid until the channel is gone.
        Sender oSender(oOptions);
        Station oStation(oOptions, &oSender);
        // The connecting side listens too, because the echoes come over the connection that the
        // other station makes back to it. No particular port is asked for.
        if (!oStation.Listen(0)) return 2;
        return oSender.Run(oStation);
    }
    Echoer oEchoer(oOptions);
    Station oStation(oOptions, &oEchoer);
    oEchoer.SetChannel(&oStation.GetChannel());
    // Exit code 2 stands for a station that could not start, as opposed to 1 for a run with
    // errors.
    if (!oStation.Listen(oOptions.usPort)) {
        std::printf("result role=listen ok=0 error=\"could not listen\"\n");
        return 2;
    }
    return oEchoer.Run(oStation);
}

// Stations as separate processes on loopback: complete, in-order delivery in
// both directions, the loss matrix with the kit's emulation and a seeded relay,
// a killed peer seen as silence, and the soak run.
#include "netstation/StationMessage.h"
#include "netstation/UdpRelay.h"

#include <gtest/gtest.h>

#include "SanitizerWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace netstation;

namespace {

using Clock = std::chrono::steady_clock;

uint32_t EnvNumber(const char* szName, uint32_t ulDefault)
{
    const char* szValue = std::getenv(szName);
    return szValue ? static_cast<uint32_t>(std::strtoul(szValue, nullptr, 10)) : ulDefault;
}

// How many messages each connecting station sends; the long runs set 10 000.
uint32_t MessageCount() { return EnvNumber("KV_NETSTATION_MESSAGES", 200); }

// The key=value fields of one output line.
using Fields = std::map<std::string, std::string>;

Fields ParseFields(const std::string& line)
{
    Fields fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

uint32_t Hex(const Fields& fields, const char* szKey)
{
    auto it = fields.find(szKey);
    return it == fields.end() ? 0 : static_cast<uint32_t>(std::strtoul(it->second.c_str(), nullptr, 16));
}

long long Number(const Fields& fields, const char* szKey)
{
    auto it = fields.find(szKey);
    return it == fields.end() ? -1 : std::atoll(it->second.c_str());
}

// One station process whose output lines are collected as they come.
class StationProcess {
public:
    explicit StationProcess(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{NETSTATION_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int fds[2], errors[2];
        // Close-on-exec, so that no other station holds this one's output open.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(errors, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        EXPECT_EQ(posix_spawn(&m_pid, NETSTATION_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ::close(errors[1]);
        m_oReader = std::thread([this, fd = fds[0]] { Read(fd); });
        std::string command;
        for (const std::string& argument : all) command += argument + " ";
        m_sCommand = command;
        m_oErrors.Start(errors[0], m_sCommand);
    }
    ~StationProcess()
    {
        if (m_pid > 0 && !m_bExited) Kill();
        Wait(std::chrono::seconds(10));
        if (m_oReader.joinable()) m_oReader.join();
        m_oErrors.Finish();
    }

    // The first line starting with the prefix, waiting up to the time; empty when none came.
    std::string WaitLine(const std::string& prefix, std::chrono::seconds timeout, size_t nSkip = 0)
    {
        std::unique_lock lock(m_mutex);
        std::string found;
        m_changed.wait_for(lock, timeout, [&] {
            size_t nSeen = 0;
            for (const std::string& line : m_vLines)
                if (line.rfind(prefix, 0) == 0 && nSeen++ == nSkip) {
                    found = line;
                    return true;
                }
            return m_bClosed;
        });
        return found;
    }
    uint16_t ListeningPort()
    {
        const std::string line = WaitLine("listening", std::chrono::seconds(60));
        return static_cast<uint16_t>(Number(ParseFields(line), "port"));
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    void Pause() { ::kill(m_pid, SIGSTOP); }
    void Resume() { ::kill(m_pid, SIGCONT); }
    void Terminate() { ::kill(m_pid, SIGTERM); }
    // The exit code, or -1 when it did not end in time (it is then killed).
    int Wait(std::chrono::seconds timeout)
    {
        if (m_bExited) return m_iExit;
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_bExited = true;
                return m_iExit = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_bExited = true;
        return m_iExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Command() const { return m_sCommand; }

private:
    void Read(int fd)
    {
        std::string pending;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            pending.append(chunk, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(m_mutex);
                m_vLines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                m_changed.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    bool m_bExited = false;
    int m_iExit = -1;
    std::string m_sCommand;
    std::thread m_oReader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_vLines;
    bool m_bClosed = false;
    clustertest::SanitizerWatch m_oErrors;
};

// One connecting station's run and what the test expects of it.
struct StationRun {
    uint32_t ulSeed;
    uint32_t ulCount;
    SizeRange oSizes;
    std::unique_ptr<StationProcess> pProcess;
    Fields result;
};

std::vector<std::string> ConnectArguments(uint16_t usPort, const StationRun& oRun, const std::vector<std::string>& extra)
{
    std::vector<std::string> arguments{"connect", "127.0.0.1:" + std::to_string(usPort), "--send",
                                       std::to_string(oRun.ulCount), "--size",
                                       std::to_string(oRun.oSizes.ulMinimum) + "-" + std::to_string(oRun.oSizes.ulMaximum),
                                       "--seed", std::to_string(oRun.ulSeed)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The connecting station's echoes and the listening station's view of the
// same peer both match the digest the test computes.
void ExpectDelivered(StationRun& oRun, const std::vector<Fields>& peers)
{
    SCOPED_TRACE(oRun.pProcess->Command());
    const std::string line = oRun.pProcess->WaitLine("result", std::chrono::seconds(600));
    ASSERT_FALSE(line.empty()) << "no result";
    oRun.result = ParseFields(line);
    EXPECT_EQ(oRun.result["ok"], "1") << line;
    EXPECT_EQ(Number(oRun.result, "echoed"), oRun.ulCount);
    const uint32_t ulExpected = RunDigest(oRun.ulSeed, oRun.ulCount, oRun.oSizes);
    EXPECT_EQ(Hex(oRun.result, "digest"), ulExpected) << line;
    bool bSeen = false;
    for (const Fields& peer : peers)
        if (Hex(peer, "digest") == ulExpected) {
            bSeen = true;
            EXPECT_EQ(Number(peer, "received"), oRun.ulCount);
            EXPECT_EQ(Number(peer, "order_errors"), 0);
            EXPECT_EQ(Number(peer, "crc_errors"), 0);
        }
    EXPECT_TRUE(bSeen) << "the listening station saw another stream";
    EXPECT_EQ(oRun.pProcess->Wait(std::chrono::seconds(60)), 0);
}

std::vector<Fields> PeerLines(StationProcess& oListener, size_t nPeers)
{
    std::vector<Fields> peers;
    for (size_t i = 0; i < nPeers; ++i) {
        const std::string line = oListener.WaitLine("peer", std::chrono::seconds(120), i);
        if (line.empty()) break;
        peers.push_back(ParseFields(line));
    }
    return peers;
}

// A listening station and connecting stations with the same settings, all at
// once; every stream must come back whole.
void RunStations(size_t nConnectors, const std::vector<std::string>& settings, SizeRange oSizes, uint32_t ulCount)
{
    std::vector<std::string> listenArguments{"listen", "0", "--peers", std::to_string(nConnectors)};
    listenArguments.insert(listenArguments.end(), settings.begin(), settings.end());
    StationProcess listener(listenArguments);
    const uint16_t usPort = listener.ListeningPort();
    ASSERT_NE(usPort, 0);
    std::vector<StationRun> runs(nConnectors);
    for (size_t i = 0; i < nConnectors; ++i) {
        runs[i] = StationRun{static_cast<uint32_t>(100 + i), ulCount, oSizes, nullptr, {}};
        runs[i].pProcess = std::make_unique<StationProcess>(ConnectArguments(usPort, runs[i], settings));
    }
    const std::vector<Fields> peers = PeerLines(listener, nConnectors);
    for (StationRun& oRun : runs) ExpectDelivered(oRun, peers);
    EXPECT_EQ(listener.Wait(std::chrono::seconds(60)), 0);
}

}  // namespace

TEST(MultiProcessTest, TwoStationsEchoEveryMessageInOrder)
{
    // Up to four reassembled parts per message.
    RunStations(1, {}, {8, 12000}, MessageCount());
}

TEST(MultiProcessTest, FourStationsShareOneListener)
{
    RunStations(3, {}, {8, 9000}, MessageCount());
}

TEST(MultiProcessTest, KeysCompressionAndWindowsOfBothSidesAgree)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--key", "0a0b0c0d0e"},
        {"--no-compression", "--no-encryption"},
        {"--window", "2", "--rto", "100"},
        {"--window", "32", "--timer", "5"},
    };
    std::vector<std::thread> threads;
    for (const auto& settings : cases)
        threads.emplace_back([settings] {
            SCOPED_TRACE(settings[0] + " " + settings[1]);
            RunStations(1, settings, {8, 7000}, 60);
        });
    for (std::thread& thread : threads) thread.join();
}

namespace {

struct LossCase {
    const char* szName;
    double dKitLoss;
    uint16_t usLatency;
    uint16_t usJitter;
    UdpRelay::Options oRelay;
};

}  // namespace

// Kit emulation drops, delays and jitters received datagrams on both stations
// but never reorders or duplicates them; the relay does that. Reliable streams
// arrive whole and in order through all of it.
TEST(LossMatrixTest, ReliableStreamsSurviveLossLatencyReorderingAndDuplication)
{
    const unsigned seed = EnvNumber("KV_NETSTATION_SEED", 7);
    std::printf("loss matrix seed %u\n", seed);
    const LossCase cases[] = {
        {"clean", 0.0, 0, 0, {}},
        {"5% loss", 0.05, 0, 0, {}},
        {"20% loss", 0.20, 0, 0, {}},
        {"25 ms", 0.0, 25, 10, {}},
        {"5% loss, 25 ms", 0.05, 25, 10, {}},
        {"20% loss, 25 ms", 0.20, 25, 10, {}},
        {"50 ms", 0.0, 50, 20, {}},
        {"5% loss, 50 ms", 0.05, 50, 20, {}},
        {"20% loss, 50 ms", 0.20, 50, 20, {}},
        {"relay reorders and duplicates", 0.0, 0, 0, {0.0, 0.05, 0.1, seed}},
        {"relay drops, reorders and duplicates", 0.0, 10, 5, {0.05, 0.05, 0.1, seed + 1}},
    };
    struct Running {
        const LossCase* pCase;
        std::unique_ptr<StationProcess> pListener;
        std::unique_ptr<UdpRelay> pRelay;
        StationRun oRun;
        std::vector<std::string> emulation;
    };
    std::vector<Running> running;
    const SizeRange oSizes{8, 6000};
    for (const LossCase& oCase : cases) {
        Running entry;
        entry.pCase = &oCase;
        // A starting time-out below the longest round trip here, so that the
        // slow links also show the back-off holding until the first sample.
        entry.emulation = {"--rto", "100"};
        if (oCase.dKitLoss > 0 || oCase.usLatency > 0)
            entry.emulation.insert(entry.emulation.end(),
                                   {"--loss", std::to_string(oCase.dKitLoss), "--latency", std::to_string(oCase.usLatency),
                                    "--jitter", std::to_string(oCase.usJitter)});
        std::vector<std::string> listenArguments{"listen", "0", "--peers", "1", "--seed", std::to_string(seed)};
        listenArguments.insert(listenArguments.end(), entry.emulation.begin(), entry.emulation.end());
        entry.pListener = std::make_unique<StationProcess>(listenArguments);
        running.push_back(std::move(entry));
    }
    for (Running& entry : running) {
        uint16_t usPort = entry.pListener->ListeningPort();
        ASSERT_NE(usPort, 0);
        const bool bRelay = entry.pCase->oRelay.dLoss + entry.pCase->oRelay.dDuplicate + entry.pCase->oRelay.dReorder > 0;
        if (bRelay) {
            entry.pRelay = std::make_unique<UdpRelay>(usPort, entry.pCase->oRelay);
            usPort = entry.pRelay->GetPort();
        }
        // At 20 % loss every fourth packet or answer is lost and waits out its
        // time-out: fewer messages keep the run short.
        entry.oRun = StationRun{seed, entry.pCase->dKitLoss >= 0.2 ? 15u : 30u, oSizes, nullptr, {}};
        std::vector<std::string> extra = entry.emulation;
        extra.insert(extra.end(), {"--inflight", "8", "--unreliable", "20"});
        entry.oRun.pProcess = std::make_unique<StationProcess>(ConnectArguments(usPort, entry.oRun, extra));
    }
    // The clean link comes first: its round trip is the machine's own.
    long long llCleanRtt = 0;
    for (Running& entry : running) {
        SCOPED_TRACE(entry.pCase->szName);
        const std::vector<Fields> peers = PeerLines(*entry.pListener, 1);
        ExpectDelivered(entry.oRun, peers);
        EXPECT_EQ(entry.pListener->Wait(std::chrono::seconds(60)), 0);
        // Unreliable messages are counted, never resent.
        const long long llUnreliable = peers.empty() ? -1 : Number(peers[0], "unreliable");
        EXPECT_GE(llUnreliable, 0);
        EXPECT_LE(llUnreliable, 20 * (entry.pRelay ? 2 : 1));
        std::printf("%-40s seconds=%s rtt_avg_ms=%s retransmissions=%s unreliable=%lld/20\n", entry.pCase->szName, entry.oRun.result["seconds"].c_str(),
                    entry.oRun.result["rtt_avg_ms"].c_str(), entry.oRun.result["retransmissions"].c_str(), llUnreliable);
        if (entry.pRelay) {
            const UdpRelay::Stats stats = entry.pRelay->GetStats();
            EXPECT_GT(stats.ui64Duplicated + stats.ui64Reordered, 0u);
        }
        // The smoothed round trip settles at twice the one-way latency plus the
        // jitter of both directions (up to twice the setting). The upper bound
        // leaves room for the scheduling delays of a loaded or sanitised run:
        // what the clean link, run at the same time, took, and 250 ms more.
        const long long llRtt = Number(entry.oRun.result, "rtt_avg_ms");
        if (entry.pCase->usLatency == 0 && entry.pCase->dKitLoss == 0 && !entry.pRelay) llCleanRtt = llRtt;
        if (entry.pCase->usLatency > 0) {
            EXPECT_GE(llRtt, 2 * entry.pCase->usLatency - 5);
            EXPECT_LE(llRtt, 2 * entry.pCase->usLatency + 2 * entry.pCase->usJitter + std::max(llCleanRtt, 0LL) + 250);
        }
    }
}

TEST(MultiProcessTest, AKilledStationIsSeenAsSilenceOrAnUnreachablePort)
{
    struct Case {
        const char* szName;
        std::vector<std::string> settings;
        bool bIdle;
        long long llAtLeastMs;
        long long llAtMostMs;
    };
    // An idle peer killed without ICMP reports is ended by its silence: 1500 ms,
    // checked every 200 ms. A busy one with them is ended by the first report on
    // a datagram to its dead port.
    const Case cases[] = {
        {"silence", {"--no-icmp", "--silence", "1500", "--keepalive", "200"}, true, 1500 - 200, 1500 + 200 + 1500},
        {"unreachable port", {"--silence", "1500", "--keepalive", "200"}, false, 0, 1200},
    };
    for (const Case& oCase : cases) {
        SCOPED_TRACE(oCase.szName);
        std::vector<std::string> listenArguments{"listen", "0", "--peers", "1"};
        listenArguments.insert(listenArguments.end(), oCase.settings.begin(), oCase.settings.end());
        StationProcess listener(listenArguments);
        const uint16_t usPort = listener.ListeningPort();
        ASSERT_NE(usPort, 0);
        StationRun oRun{9, oCase.bIdle ? 5u : 100000000u, {64, 64}, nullptr, {}};
        std::vector<std::string> extra = oCase.settings;
        extra.insert(extra.end(), {"--inflight", "4", "--linger", "600"});
        oRun.pProcess = std::make_unique<StationProcess>(ConnectArguments(usPort, oRun, extra));
        if (oCase.bIdle)
            ASSERT_FALSE(oRun.pProcess->WaitLine("result", std::chrono::seconds(60)).empty());
        else if (!oRun.pProcess->WaitLine("connected", std::chrono::seconds(60)).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // messages flow by now
        const auto killed = Clock::now();
        oRun.pProcess->Kill();
        const std::string line = listener.WaitLine("peer", std::chrono::seconds(30));
        const long long llSeen = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
        ASSERT_FALSE(line.empty());
        EXPECT_GT(Number(ParseFields(line), "received"), 0);
        EXPECT_GE(llSeen, oCase.llAtLeastMs) << line;
        EXPECT_LE(llSeen, oCase.llAtMostMs) << line;
        EXPECT_EQ(listener.Wait(std::chrono::seconds(30)), 0);
    }
}

// Stations that leave at once, without waiting for their echoes: one may be
// gone before the listening station connects back to it. Each still counts
// as a peer that came and went, and the listening station leaves.
TEST(MultiProcessTest, PeersGoneBeforeTheConnectionBackAreCounted)
{
    constexpr int kPeers = 4;
    StationProcess listener({"listen", "0", "--peers", std::to_string(kPeers)});
    const uint16_t usPort = listener.ListeningPort();
    ASSERT_NE(usPort, 0);
    for (int i = 0; i < kPeers; ++i) {
        StationProcess connector({"connect", "127.0.0.1:" + std::to_string(usPort), "--send", "1", "--timeout", "0"});
        EXPECT_FALSE(connector.WaitLine("result", std::chrono::seconds(60)).empty());
        connector.Wait(std::chrono::seconds(30));
    }
    const std::vector<Fields> peers = PeerLines(listener, kPeers);
    EXPECT_EQ(peers.size(), size_t{kPeers});
    for (const Fields& peer : peers) EXPECT_EQ(Number(peer, "received"), 1);
    EXPECT_EQ(listener.Wait(std::chrono::seconds(30)), 0);
}

// A pause shorter than the silence time-out (a stalled machine, say) costs
// retransmissions, not the connection, however fast the link.
TEST(MultiProcessTest, APausedStationKeepsItsConnection)
{
    StationProcess listener({"listen", "0", "--peers", "1"});
    const uint16_t usPort = listener.ListeningPort();
    ASSERT_NE(usPort, 0);
    StationProcess connector({"connect", "127.0.0.1:" + std::to_string(usPort), "--duration", "4", "--inflight", "8"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    listener.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    listener.Resume();
    const Fields result = ParseFields(connector.WaitLine("result", std::chrono::seconds(60)));
    EXPECT_EQ(result.count("ok") ? result.at("ok") : "", "1");
    EXPECT_EQ(Number(result, "echoed"), Number(result, "sent"));
    EXPECT_EQ(connector.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(listener.Wait(std::chrono::seconds(30)), 0);
}

// Four stations for KV_SOAK_SECONDS (the soak label sets 30 minutes) at 5 %
// loss, the relays reordering and duplicating.
TEST(SoakTest, FourStationsRunForTheWholeDuration)
{
    const uint32_t ulSeconds = EnvNumber("KV_SOAK_SECONDS", 0);
    if (ulSeconds == 0) GTEST_SKIP() << "set KV_SOAK_SECONDS to run the soak";
    StationProcess listener({"listen", "0", "--peers", "3", "--seed", "1"});
    const uint16_t usPort = listener.ListeningPort();
    ASSERT_NE(usPort, 0);
    std::vector<std::unique_ptr<UdpRelay>> relays;
    std::vector<std::unique_ptr<StationProcess>> connectors;
    for (uint32_t i = 0; i < 3; ++i) {
        relays.push_back(std::make_unique<UdpRelay>(usPort, UdpRelay::Options{0.05, 0.02, 0.05, 500 + i}));
        connectors.push_back(std::make_unique<StationProcess>(std::vector<std::string>{
            "connect", "127.0.0.1:" + std::to_string(relays.back()->GetPort()), "--duration", std::to_string(ulSeconds),
            "--size", "8-9000", "--seed", std::to_string(200 + i), "--inflight", "32"}));
    }
    long long llDelivered = 0, llRetransmissions = 0;
    for (size_t i = 0; i < connectors.size(); ++i) {
        const std::string line = connectors[i]->WaitLine("result", std::chrono::seconds(ulSeconds + 900));
        ASSERT_FALSE(line.empty());
        const Fields result = ParseFields(line);
        EXPECT_EQ(result.at("ok"), "1") << line;
        EXPECT_EQ(Number(result, "echoed"), Number(result, "sent"));
        llDelivered += Number(result, "echoed");
        llRetransmissions += Number(result, "retransmissions");
        const UdpRelay::Stats stats = relays[i]->GetStats();
        std::printf("soak station %zu: %s\n  relay forwarded=%llu dropped=%llu duplicated=%llu reordered=%llu\n", i,
                    line.c_str(), static_cast<unsigned long long>(stats.ui64Forwarded),
                    static_cast<unsigned long long>(stats.ui64Dropped),
                    static_cast<unsigned long long>(stats.ui64Duplicated),
                    static_cast<unsigned long long>(stats.ui64Reordered));
        EXPECT_EQ(connectors[i]->Wait(std::chrono::seconds(120)), 0);
    }
    const std::string summary = listener.WaitLine("result", std::chrono::seconds(300));
    std::printf("soak listener: %s\nsoak total: delivered=%lld (each way) retransmissions=%lld\n", summary.c_str(),
                llDelivered, llRetransmissions);
    EXPECT_EQ(ParseFields(summary)["ok"], "1");
    EXPECT_EQ(listener.Wait(std::chrono::seconds(60)), 0);
}

// Five nodes for as long as KV_SOAK_SECONDS says, with random kills, orderly
// departures and rejoins. After every change the living nodes must agree on
// the members and pass a barrier together; a node that stops answering fails
// the run. Skipped when the variable is not set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

long PeakRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

class Soak {
public:
    explicit Soak(uint16_t usPort) : m_usPort(usPort) {}

    bool Join()
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            auto pNode = std::make_unique<NodeProcess>(
                std::vector<std::string>{"join", "127.0.0.1", std::to_string(m_usPort)});
            // Station events come before the answer.
            std::string answer = pNode->Take("", 90s);
            while (answer.rfind("EVENT", 0) == 0) answer = pNode->Take("", 90s);
            if (answer.rfind("READY", 0) == 0) {
                m_nodes[static_cast<unsigned>(Number(answer, "id"))] = std::move(pNode);
                ++m_uJoins;
                return true;
            }
            // The port may be between two holders after its primary died.
            std::this_thread::sleep_for(1s);
        }
        return false;
    }

    bool StartPrimary()
    {
        auto pNode = std::make_unique<NodeProcess>(std::vector<std::string>{"primary", std::to_string(m_usPort)});
        if (pNode->Take("READY").empty()) return false;
        m_nodes[1] = std::move(pNode);
        return true;
    }

    // False when a leaving node does not end: one of its threads is stuck.
    bool Remove(unsigned uID, bool bKill)
    {
        NodeProcess& node = *m_nodes[uID];
        m_lPeakRssKb = std::max(m_lPeakRssKb, PeakRssKb(node.Pid()));
        bool bEnded = true;
        if (bKill) {
            node.Kill();
        } else {
            node.Command("leave");
            bEnded = node.WaitExit(60s) && node.ExitCode() == 0;
        }
        m_nodes.erase(uID);
        ++m_uFaults;
        return bEnded;
    }

    // The living nodes agree on the members and pass a barrier together.
    ::testing::AssertionResult Settle(uint32_t ulBarrier)
    {
        std::string expected;
        for (auto& [uID, pNode] : m_nodes) expected += (expected.empty() ? "" : ",") + std::to_string(uID);
        for (auto& [uID, pNode] : m_nodes) {
            std::string ids;
            for (int attempt = 0; attempt < 300 && ids != expected; ++attempt) {
                const std::string members = pNode->Ask("members", "MEMBERS", 30s);
                if (members.empty()) return ::testing::AssertionFailure() << "node " << uID << " stopped answering";
                ids = Field(members, "ids");
                if (ids != expected) std::this_thread::sleep_for(100ms);
            }
            if (ids != expected) {
                Dump();
                return ::testing::AssertionFailure() << "node " << uID << " sees " << ids << ", not " << expected;
            }
        }
        const std::string command = "barrier " + std::to_string(ulBarrier) + " 30000";
        for (auto& [uID, pNode] : m_nodes) pNode->Command(command);
        for (auto& [uID, pNode] : m_nodes) {
            const std::string answer = pNode->Take("BARRIER id=" + std::to_string(ulBarrier) + " ", 60s);
            if (Number(answer, "ok") != 1)
                return ::testing::AssertionFailure() << "node " << uID << " at barrier " << ulBarrier << ": " << answer;
        }
        return ::testing::AssertionSuccess();
    }

    // What every living node said, for the record of a failed run.
    void Dump()
    {
        for (auto& [uID, pNode] : m_nodes)
            for (const std::string& line : pNode->Lines(""))
                if (line.rfind("MEMBERS", 0) != 0) std::printf("node %u: %s\n", uID, line.c_str());
    }

    std::map<unsigned, std::unique_ptr<NodeProcess>>& Nodes() { return m_nodes; }
    unsigned Joins() const { return m_uJoins; }
    unsigned Faults() const { return m_uFaults; }
    long PeakRss()
    {
        for (auto& [uID, pNode] : m_nodes) m_lPeakRssKb = std::max(m_lPeakRssKb, PeakRssKb(pNode->Pid()));
        return m_lPeakRssKb;
    }

private:
    uint16_t m_usPort;
    std::map<unsigned, std::unique_ptr<NodeProcess>> m_nodes;
    unsigned m_uJoins = 0;
    unsigned m_uFaults = 0;
    long m_lPeakRssKb = 0;
};

TEST(ClusterSoak, FiveNodesWithKillsAndRejoins)
{
    const char* szSeconds = std::getenv("KV_SOAK_SECONDS");
    if (!szSeconds) GTEST_SKIP() << "KV_SOAK_SECONDS is not set";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(szSeconds));
    std::mt19937 random(12345);
    Soak soak(NextPort());
    ASSERT_TRUE(soak.StartPrimary());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(soak.Join());
    uint32_t ulBarrier = 1;
    ASSERT_TRUE(soak.Settle(ulBarrier++));
    while (std::chrono::steady_clock::now() < end) {
        // One or two nodes go, killed or leaving; as many join.
        const unsigned uGoing = 1 + random() % 2;
        for (unsigned i = 0; i < uGoing; ++i) {
            auto it = soak.Nodes().begin();
            std::advance(it, random() % soak.Nodes().size());
            const bool bKill = random() % 3 != 0;
            std::printf("soak: %s %u\n", bKill ? "kill" : "leave", it->first);
            ASSERT_TRUE(soak.Remove(it->first, bKill)) << "node " << it->first << " did not end after leaving";
        }
        ASSERT_TRUE(soak.Settle(ulBarrier++));
        for (unsigned i = 0; i < uGoing; ++i) ASSERT_TRUE(soak.Join());
        ASSERT_TRUE(soak.Settle(ulBarrier++));
    }
    std::printf("soak: joins=%u faults=%u peak_rss_kb=%ld\n", soak.Joins(), soak.Faults(), soak.PeakRss());
}

}  // namespace

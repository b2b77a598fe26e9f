// One station of a session, or a process outside it, forges protocol
// messages about objects it does not master, or claims object IDs it was
// never given. Whatever it sends, the honest stations keep agreeing on each
// object's master, values and calls, none holds an object its master lacks,
// and their own creations succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

constexpr unsigned kHonest = 3;
constexpr unsigned kForger = kHonest + 1;
// The station program's pod class; an object ID no station has handed out.
constexpr unsigned kPhantom = (20u << 22) | 0x3FFF00u;

struct Seen {
    char cRole = '?';
    unsigned uMaster = 0;
    long lA = 0, lB = 0;
    // Calls to the master run on its station, calls to the duplicas on every
    // other.
    unsigned uCalls = 0, uEchoes = 0;
    bool operator==(const Seen& o) const { return uMaster == o.uMaster && lA == o.lA && lB == o.lB; }
};
using Dump = std::map<unsigned, Seen>;

struct Snapshot {
    Dump objects;
    unsigned long long ullRefused = 0;
};

Snapshot Parse(const std::string& line)
{
    Snapshot snap;
    snap.ullRefused = Number(line, "refused");
    std::stringstream list(Field(line, "objects"));
    std::string item;
    while (std::getline(list, item, ',')) {
        Seen s;
        unsigned uHandle = 0, uSerial = 0;
        unsigned long long ullCalls = 0, ullEchoes = 0;
        if (std::sscanf(item.c_str(), "%u:%c:%u:%ld:%ld:%u:%llu:%u:%llu:%u", &uHandle, &s.cRole, &s.uMaster, &s.lA,
                        &s.lB, &uSerial, &ullCalls, &s.uCalls, &ullEchoes, &s.uEchoes) == 10)
            snap.objects[uHandle] = s;
    }
    return snap;
}

// What is wrong with the honest stations' views against the expected
// objects; empty when every station holds exactly them, each on its master
// as a master and elsewhere as a duplica.
std::string Disagreement(const std::map<unsigned, Snapshot>& views, const Dump& expected)
{
    std::ostringstream out;
    for (const auto& [id, view] : views) {
        for (const auto& [h, seen] : view.objects) {
            const auto it = expected.find(h);
            if (it == expected.end()) {
                out << "station " << id << " holds " << h << " of station " << seen.uMaster << "; ";
                continue;
            }
            if (!(seen == it->second))
                out << "station " << id << " sees " << h << " mastered by " << seen.uMaster << " as " << seen.lA
                    << "," << seen.lB << "; ";
            if (seen.cRole != (seen.uMaster == id ? 'M' : 'D'))
                out << "station " << id << " holds " << h << " as " << seen.cRole << "; ";
            const bool bMaster = seen.uMaster == id;
            if (seen.uCalls != (bMaster ? it->second.uCalls : 0) || seen.uEchoes != (bMaster ? 0 : it->second.uEchoes))
                out << "station " << id << " ran " << seen.uCalls << " calls and " << seen.uEchoes << " echoes of "
                    << h << "; ";
        }
        for (const auto& [h, seen] : expected)
            if (!view.objects.count(h)) out << "station " << id << " lost " << h << "; ";
    }
    return out.str();
}

// The pods stations 1 and 2 master, and the handle of the next pod the
// session's primary gives an ID to.
struct Pods {
    unsigned uPod = 0, uOtherPod = 0, uNext = 0;
};

struct Forgery {
    const char* szName;
    // The forger's commands.
    std::vector<std::string> (*commands)(const Pods& pods);
    // The stations that must refuse it.
    std::vector<unsigned> witnesses;
    // The calls to its master that the pod's master rightly runs.
    unsigned uMasterCalls = 0;
    // The forger is a process outside the session connected to station 1's
    // update port, rather than a member. Its messages wait there for a
    // station to join from its address, and are refused when none has in
    // the time allowed.
    bool bOutsider = false;
    // Honest stations that then create a pod each, in turn: the forger
    // claimed their IDs, the next ones, before they were given.
    std::vector<unsigned> creators = {};
};

std::vector<std::string> One(std::string command) { return {std::move(command)}; }

// forge-discovery of the pods with the next IDs (from the next one given
// out), naming the forger their master, to every station or to one.
std::vector<std::string> ClaimNext(const Pods& pods, unsigned uCount, unsigned uTo)
{
    std::vector<std::string> commands;
    for (unsigned i = 0; i < uCount; ++i)
        commands.push_back("forge-discovery " + std::to_string(pods.uNext + i) + " " + std::to_string(kForger) +
                           " 6 6" + (uTo ? " " + std::to_string(uTo) : ""));
    return commands;
}

class ForgedPeer : public testing::TestWithParam<Forgery> {
protected:
    void SetUp() override
    {
        const std::string port = std::to_string(NextPort());
        m_stations[1] = std::make_unique<NodeProcess>(std::vector<std::string>{"primary", port});
        ASSERT_EQ(Number(m_stations[1]->Take("READY"), "id"), 1u);
        for (unsigned id = 2; id <= kHonest; ++id) {
            m_stations[id] = std::make_unique<NodeProcess>(std::vector<std::string>{"join", "127.0.0.1", port});
            ASSERT_EQ(Number(m_stations[id]->Take("READY"), "id"), id);
        }
        const bool bOutsider = GetParam().bOutsider;
        m_pForger = std::make_unique<NodeProcess>(
            std::vector<std::string>{bOutsider ? "outsider" : "join", "127.0.0.1",
                                     bOutsider ? Field(m_stations[1]->Ask("port", "PORT"), "update") : port},
            std::vector<std::string>{}, FORGING_STATION_PROGRAM);
        ASSERT_EQ(Number(m_pForger->Take("READY"), "id"), bOutsider ? 0u : kForger);
        // Each honest station masters a pod with values of its own.
        for (unsigned id = 1; id <= kHonest; ++id) {
            const unsigned h = static_cast<unsigned>(Number(m_stations[id]->Ask("create 1", "CREATED"), "h"));
            ASSERT_NE(h, 0u);
            ASSERT_EQ(Field(m_stations[id]->Ask("set " + std::to_string(h) + " " + std::to_string(id * 10) + " " +
                                                    std::to_string(id * 100),
                                                "SET"),
                            "ok"),
                      "1");
            m_expected[h] = Seen{'?', id, static_cast<long>(id * 10), static_cast<long>(id * 100)};
            if (id == 1) m_uPod = h;
            if (id == 2) m_uOtherPod = h;
        }
        unsigned uLast = 0;
        for (const auto& [h, seen] : m_expected) uLast = std::max(uLast, h);
        m_uNext = uLast + 1;
        ASSERT_EQ(WaitForAgreement({}), "");
    }

    std::map<unsigned, Snapshot> Views()
    {
        std::map<unsigned, Snapshot> views;
        for (auto& [id, pStation] : m_stations) views[id] = Parse(pStation->Ask("dump", "DUMP"));
        return views;
    }

    // Waits until the witnesses have refused more than they had and every
    // honest station agrees on the expected objects; what is still wrong.
    std::string WaitForAgreement(const std::map<unsigned, unsigned long long>& refusedBefore)
    {
        std::string wrong;
        const auto end = std::chrono::steady_clock::now() + 20s;
        do {
            const auto views = Views();
            wrong = Disagreement(views, m_expected);
            for (const auto& [id, ullBefore] : refusedBefore)
                if (views.at(id).ullRefused <= ullBefore) wrong += "station " + std::to_string(id) + " refused nothing; ";
            if (wrong.empty()) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return wrong;
    }

    std::map<unsigned, std::unique_ptr<NodeProcess>> m_stations;
    std::unique_ptr<NodeProcess> m_pForger;
    Dump m_expected;
    unsigned m_uPod = 0;
    unsigned m_uOtherPod = 0;
    unsigned m_uNext = 0;
};

TEST_P(ForgedPeer, HonestStationsKeepAgreeing)
{
    const Forgery& forgery = GetParam();
    std::map<unsigned, unsigned long long> refused;
    const auto views = Views();
    for (unsigned id : forgery.witnesses) refused[id] = views.at(id).ullRefused;
    const std::vector<std::string> commands = forgery.commands({m_uPod, m_uOtherPod, m_uNext});
    for (const std::string& command : commands) EXPECT_GT(Number(m_pForger->Ask(command, "FORGED"), "n"), 0u) << command;
    m_expected[m_uPod].uCalls = forgery.uMasterCalls;
    // Each creation is given the next ID, one the forger claimed.
    unsigned uCreated = m_uNext;
    for (unsigned id : forgery.creators) {
        const std::string created = m_stations[id]->Ask("create 1", "CREATED");
        ASSERT_EQ(Field(created, "ok"), "1") << "station " << id << ": " << created;
        const unsigned h = static_cast<unsigned>(Number(created, "h"));
        EXPECT_EQ(h, uCreated++) << "station " << id << " was given an ID the forger did not claim";
        m_expected[h] = Seen{'?', id, 0, 0};
    }
    EXPECT_EQ(WaitForAgreement(refused), "");
    // The real master still masters its pod: its updates reach every station.
    ASSERT_EQ(Field(m_stations[1]->Ask("set " + std::to_string(m_uPod) + " 11 111", "SET"), "ok"), "1");
    m_expected[m_uPod].lA = 11;
    m_expected[m_uPod].lB = 111;
    EXPECT_EQ(WaitForAgreement({}), "");
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedPeer,
    testing::Values(
        Forgery{"UpdateFromAStationThatIsNotTheMaster",
                [](const Pods& p) { return One("forge-update " + std::to_string(p.uPod) + " 999 999"); },
                {2, 3}},
        Forgery{"DiscoveryNamingAnotherStationAsMaster",
                [](const Pods&) { return One("forge-discovery " + std::to_string(kPhantom) + " 2 5 5"); },
                {1, 3}},
        Forgery{"MasterChangeTheMasterNeverAskedFor",
                [](const Pods& p) {
                    return One("forge-master " + std::to_string(p.uPod) + " 1 " + std::to_string(kForger));
                },
                {1}},
        // The master refuses the call to the duplicas as well: it runs on duplicas only.
        Forgery{"CallToTheDuplicasFromAStationThatIsNotTheMaster",
                [](const Pods& p) { return One("forge-call " + std::to_string(p.uPod) + " Echo 7 0"); },
                {1, 2, 3}},
        Forgery{"CallToTheMasterSentToTheDuplicas",
                [](const Pods& p) { return One("forge-call " + std::to_string(p.uPod) + " Push 7 0"); },
                {2, 3},
                1},
        Forgery{"CallWithBytesAfterItsArguments",
                [](const Pods& p) { return One("forge-call " + std::to_string(p.uPod) + " Push 7 100"); },
                {1, 2, 3}},
        Forgery{"CallFromOutsideTheSession",
                [](const Pods& p) { return One("forge-call " + std::to_string(p.uPod) + " Push 7 0"); },
                {1},
                0,
                true},
        Forgery{"UpdateFromOutsideTheSession",
                [](const Pods& p) { return One("forge-update " + std::to_string(p.uOtherPod) + " 999 999"); },
                {1},
                0,
                true},
        Forgery{"DiscoveryFromOutsideTheSession",
                [](const Pods&) { return One("forge-discovery " + std::to_string(kPhantom) + " 2 5 5"); },
                {1},
                0,
                true},
        // The primary gave the IDs out and refuses at once; the others learn
        // it as the stations they are given to make the objects.
        Forgery{"DiscoveriesOfTheNextIDs", [](const Pods& p) { return ClaimNext(p, 3, 0); }, {1, 2, 3}, 0, false,
                {1, 2, 3}},
        // Told to one station only, which takes them for the forger's until
        // the primary, which gives the IDs out, claims them.
        Forgery{"DiscoveriesOfTheNextIDsToOneStation", [](const Pods& p) { return ClaimNext(p, 2, 2); }, {2}, 0,
                false, {1, 1}},
        Forgery{"DiscoveryOfAnIDAnotherStationWasGiven",
                [](const Pods& p) {
                    return One("forge-discovery " + std::to_string(p.uOtherPod) + " " + std::to_string(kForger) +
                               " 6 6");
                },
                {1, 2, 3}}),
    [](const testing::TestParamInfo<Forgery>& info) { return std::string(info.param.szName); });

}  // namespace

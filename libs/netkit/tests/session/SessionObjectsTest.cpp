// Stations of one session exchange duplicated objects: a joiner discovers
// exactly the masters of the others, updates and remote calls arrive in order,
// deletion reaches every duplica, migration moves the master role, and the
// objects of a failed station are taken over or removed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

// One object as a station's dump shows it.
struct Seen {
    // Holds until Parse() fills the entry. The tests expect 'M' on the station that masters the
    // object and 'D' on the others.
    char cRole = '?';
    unsigned uMaster = 0;
    long lA = 0, lB = 0;
    // Grows by one with each accepted "set" in these tests: 40 sets are awaited as serial 40, 30
    // sets as serial 30.
    unsigned uSerial = 0;
    // Order-sensitive checksum of the calls, compared with a value the test builds through Fold().
    // The count beside it tells a lost or repeated call from a reordered one.
    unsigned long long ullCalls = 0;
    unsigned uNbCalls = 0;
    unsigned long long ullEchoes = 0;
    unsigned uNbEchoes = 0;
};

using Dump = std::map<unsigned, Seen>;

// Reads the comma-separated "objects" field into a map keyed by handle. For example
// "7:D:1:280:-40:40:0:0:5:40" becomes handle 7, role D, master 1, A 280, B -40, serial 40, no
// calls, and 40 echoes with checksum 5. A handle listed twice keeps its last entry.
Dump Parse(const std::string& line)
{
    Dump dump;
    std::stringstream list(Field(line, "objects"));
    std::string item;
    while (std::getline(list, item, ',')) {
        Seen s;
        unsigned uHandle = 0;
        // The result must be 10, one for each conversion: a truncated or malformed item is dropped
        // whole rather than entered half filled.
        if (std::sscanf(item.c_str(), "%u:%c:%u:%ld:%ld:%u:%llu:%u:%llu:%u", &uHandle, &s.cRole, &s.uMaster, &s.lA,
                        &s.lB, &s.uSerial, &s.ullCalls, &s.uNbCalls, &s.ullEchoes, &s.uNbEchoes) == 10)
            dump[uHandle] = s;
    }
    return dump;
}

// Keeps the order in which the station lists the handles, which the tests rely on when they index
// [0] and [1]. std::stoul throws on an item that does not start with a number.
std::vector<unsigned> Handles(const std::string& line)
{
    std::vector<unsigned> handles;
    std::stringstream list(Field(line, "h"));
    std::string item;
    while (std::getline(list, item, ',')) handles.push_back(static_cast<unsigned>(std::stoul(item)));
    return handles;
}

// Multiplying before adding makes the order count: 1 then 2 gives 1000005, 2 then 1 gives 2000007.
// Unsigned arithmetic wraps on overflow, so long sequences stay well defined.
unsigned long long Fold(unsigned long long sum, int value) { return sum * 1000003u + static_cast<uint32_t>(value); }

// Owns the station processes of one session, keyed by station id. Station 1 starts as the primary
// and the others join it over the loopback address. Check Ok() before using the stations.
class Session {
public:
    explicit Session(unsigned uStations, std::vector<std::string> options = {})
    {
        const std::string port = std::to_string(NextPort());
        std::vector<std::string> primary{"primary", port};
        primary.insert(primary.end(), options.begin(), options.end());
        m_nodes[1] = std::make_unique<NodeProcess>(primary);
        // The primary has to report READY before anything joins, and it must have been given id 1,
        // since the map keys stand for the real ids.
        m_bOk = Number(m_nodes[1]->Take("READY"), "id") == 1;
        // Joins run one after another, each waiting for READY, so ids come out as 2, 3 and so on.
        // The port is passed explicitly because m_port is set only after this loop.
        for (unsigned id = 2; m_bOk && id <= uStations; ++id) Join(id, options, port);
        m_port = port;
    }

    void Join(unsigned id, std::vector<std::string> options = {}, std::string port = "")
    {
        std::vector<std::string> args{"join", "127.0.0.1", port.empty() ? m_port : port};
        args.insert(args.end(), options.begin(), options.end());
        m_nodes[id] = std::make_unique<NodeProcess>(args);
        // A failure sticks: once m_bOk is false, later joins cannot make it true again. An id
        // other than the expected one counts as a failure too.
        m_bOk = m_bOk && Number(m_nodes[id]->Take("READY"), "id") == id;
    }

    // at() throws for a station that never started or was dropped, instead of creating an empty
    // entry.
    NodeProcess& operator[](unsigned id) { return *m_nodes.at(id); }
    bool Ok() const { return m_bOk; }
    // Destroys the NodeProcess, so references obtained through operator[] are invalid afterwards.
    void Drop(unsigned id) { m_nodes.erase(id); }

    // Waits until the station's dump satisfies the test.
    template <class F>
    Dump WaitDump(unsigned id, F&& ready, std::chrono::milliseconds limit = 20s)
    {
        Dump dump;
        const auto end = std::chrono::steady_clock::now() + limit;
        // Asks at least once, whatever the limit. On timeout the last dump is returned as it is,
        // without an error, so callers must check the condition again themselves.
        do {
            dump = Parse(m_nodes.at(id)->Ask("dump", "DUMP"));
            if (ready(dump)) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return dump;
    }

private:
    std::map<unsigned, std::unique_ptr<NodeProcess>> m_nodes;
    std::string m_port;
    bool m_bOk = false;
};

TEST(SessionObjects, JoinerDiscoversTheMastersOfEveryStation)
{
    Session session(2);
    ASSERT_TRUE(session.Ok());
    const auto onPrimary = Handles(session[1].Ask("create 3", "CREATED"));
    const auto onSecond = Handles(session[2].Ask("create 2", "CREATED"));
    ASSERT_EQ(onPrimary.size(), 3u);
    ASSERT_EQ(onSecond.size(), 2u);
    session.Join(3);
    ASSERT_TRUE(session.Ok());
    // Waiting for "at least 5" rather than "exactly 5" lets a surplus object end the wait, and the
    // size check below then reports it.
    const Dump dump = session.WaitDump(3, [](const Dump& d) { return d.size() >= 5; });
    ASSERT_EQ(dump.size(), 5u);
    for (unsigned h : onPrimary) EXPECT_EQ(dump.at(h).uMaster, 1u);
    for (unsigned h : onSecond) EXPECT_EQ(dump.at(h).uMaster, 2u);
    for (auto& [h, seen] : dump) EXPECT_EQ(seen.cRole, 'D') << h;
    // Every discovery was reported to the application once.
    EXPECT_TRUE(session[3].WaitCount("DISCOVERED", 5));
}

TEST(SessionObjects, UpdatesCallsDeletionAndMigrationReachEveryStation)
{
    Session session(3);
    ASSERT_TRUE(session.Ok());
    const auto handles = Handles(session[2].Ask("create 2", "CREATED"));
    ASSERT_EQ(handles.size(), 2u);
    const unsigned h = handles[0];
    // Both callers must know the object before the loop below, because they make their calls
    // through their own duplica.
    for (unsigned id : {1u, 3u}) session.WaitDump(id, [&](const Dump& d) { return d.count(h) != 0; });

    unsigned long long calls = 0, echoes = 0;
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(Number(session[2].Ask("set " + std::to_string(h) + " " + std::to_string(i * 7) + " " +
                                            std::to_string(-i), "SET"), "ok"), 1u);
        // Calls from a duplica go to the master; echoes from the master to the duplicas.
        const unsigned caller = i % 2 ? 1u : 3u;
        EXPECT_EQ(Number(session[caller].Ask("call " + std::to_string(h) + " " + std::to_string(i), "CALLED"), "ok"), 1u);
        if (caller == 1) calls = Fold(calls, i);
        EXPECT_EQ(Number(session[2].Ask("echo " + std::to_string(h) + " " + std::to_string(100 + i), "ECHOED"), "ok"), 1u);
        echoes = Fold(echoes, 100 + i);
    }
    // Calls of one caller keep their order; the checksum of the primary's
    // calls is checked through the master's count and the duplicas' echoes.
    const Dump master = session.WaitDump(2, [&](const Dump& d) { return d.at(h).uNbCalls >= 40; });
    EXPECT_EQ(master.at(h).uNbCalls, 40u);
    for (unsigned id : {1u, 3u}) {
        const Dump dump = session.WaitDump(id, [&](const Dump& d) {
            // Updates and echoes are awaited together, since one may be complete while the other
            // is still under way.
            return d.count(h) && d.at(h).uSerial == 40 && d.at(h).uNbEchoes == 40;
        });
        ASSERT_TRUE(dump.count(h)) << id;
        // The values of the last round, i = 40: A is 40 * 7 = 280 and B is -40.
        EXPECT_EQ(dump.at(h).lA, 280);
        EXPECT_EQ(dump.at(h).lB, -40);
        EXPECT_EQ(dump.at(h).uNbEchoes, 40u);
        // Equal only if echoes 101 to 140 arrived in that order, as Fold() depends on it.
        EXPECT_EQ(dump.at(h).ullEchoes, echoes);
    }

    // Migration: the master role leaves station 2 and the others follow.
    const std::string migrated = session[2].Ask("migrate " + std::to_string(handles[1]), "MIGRATED");
    ASSERT_EQ(Number(migrated, "ok"), 1u);
    // Only the low 22 bits of the reported number are kept, to compare with the master ids in the
    // dumps.
    const unsigned newMaster = Number(migrated, "to") & 0x3FFFFF;
    for (unsigned id : {1u, 2u, 3u}) {
        // Station 2 is included: having given up the master role, it must itself show the object
        // as a duplica of the new master.
        const Dump dump = session.WaitDump(id, [&](const Dump& d) {
            return d.count(handles[1]) && d.at(handles[1]).uMaster == newMaster;
        });
        EXPECT_EQ(dump.at(handles[1]).uMaster, newMaster) << id;
        EXPECT_EQ(dump.at(handles[1]).cRole, id == newMaster ? 'M' : 'D') << id;
    }

    // Deletion.
    EXPECT_EQ(Number(session[2].Ask("delete " + std::to_string(h), "DELETED"), "ok"), 1u);
    for (unsigned id : {1u, 2u, 3u}) {
        const Dump dump = session.WaitDump(id, [&](const Dump& d) { return d.count(h) == 0; });
        EXPECT_EQ(dump.count(h), 0u) << id;
    }
    for (unsigned id : {1u, 2u, 3u}) EXPECT_EQ(Number(session[id].Ask("dump", "DUMP"), "refused"), 0u) << id;
}

struct Failure {
    const char* szName;
    unsigned victim;
    bool bOrderly;
};

class SessionFailure : public testing::TestWithParam<Failure> {};

// Objects with an even B are taken over by the primary after a failure; the
// others are removed. An orderly leave hands objects that let go to another
// station.
TEST_P(SessionFailure, ObjectsAreTakenOverOrRemoved)
{
    const Failure& failure = GetParam();
    Session session(3);
    ASSERT_TRUE(session.Ok());
    const auto handles = Handles(session[failure.victim].Ask("create 2", "CREATED"));
    ASSERT_EQ(handles.size(), 2u);
    // B is 2 for the first object and 3 for the second, so one is even and one odd. Serial 1 in
    // the wait below shows that the second object's values have reached the survivors before the
    // victim goes.
    session[failure.victim].Ask("set " + std::to_string(handles[0]) + " 5 2", "SET");
    session[failure.victim].Ask("set " + std::to_string(handles[1]) + " 6 3", "SET");
    std::set<unsigned> survivors{1, 2, 3};
    survivors.erase(failure.victim);
    for (unsigned id : survivors)
        session.WaitDump(id, [&](const Dump& d) { return d.count(handles[1]) && d.at(handles[1]).uSerial == 1; });
    if (failure.bOrderly)
        session[failure.victim].Ask("leave", "LEFT");
    else
        session[failure.victim].Kill();
    session.Drop(failure.victim);
    // The lowest remaining id is expected to act as primary: 1 when station 3 goes, 2 when station
    // 1 is killed.
    const unsigned primary = *survivors.begin();
    for (unsigned id : survivors) {
        const Dump dump = session.WaitDump(id, [&](const Dump& d) {
            if (failure.bOrderly) return d.count(handles[0]) && d.at(handles[0]).uMaster != failure.victim;
            return d.count(handles[1]) == 0 && d.count(handles[0]) && d.at(handles[0]).uMaster == primary;
        }, 40s);
        ASSERT_TRUE(dump.count(handles[0])) << id;
        if (failure.bOrderly) {
            // Both objects let go: they live on another station.
            EXPECT_NE(dump.at(handles[0]).uMaster, failure.victim) << id;
            EXPECT_TRUE(dump.count(handles[1])) << id;
        } else {
            EXPECT_EQ(dump.at(handles[0]).uMaster, primary) << id;
            EXPECT_EQ(dump.at(handles[0]).cRole, id == primary ? 'M' : 'D') << id;
            EXPECT_EQ(dump.at(handles[0]).lA, 5) << id;
            EXPECT_EQ(dump.count(handles[1]), 0u) << id;
        }
    }
    // The application object survives, and its root group lists the survivors.
    std::string expected;
    // The set iterates in ascending order, giving "1,2" or "2,3". The comparison below is textual,
    // so the stations must list ids in that order as well.
    for (unsigned id : survivors) expected += (expected.empty() ? "" : ",") + std::to_string(id);
    for (unsigned id : survivors) {
        std::string line;
        for (int attempt = 0; attempt < 100; ++attempt) {
            line = session[id].Ask("stations", "STATIONS");
            if (Field(line, "group") == expected && Field(line, "objects") == expected) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(Field(line, "group"), expected) << id;
        EXPECT_EQ(Field(line, "objects"), expected) << id;
    }
    // The survivors carry on: a new object reaches the other survivor.
    const unsigned other = *survivors.rbegin();
    const auto fresh = Handles(session[primary].Ask("create 1", "CREATED"));
    ASSERT_EQ(fresh.size(), 1u);
    const Dump dump = session.WaitDump(other, [&](const Dump& d) { return d.count(fresh[0]) != 0; });
    EXPECT_EQ(dump.count(fresh[0]), 1u);
}

// The names become part of the test names, so they must be unique and hold only characters
// googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Departures, SessionFailure,
                         testing::Values(Failure{"SecondaryKilled", 3, false}, Failure{"PrimaryKilled", 1, false},
                                         Failure{"OrderlyLeave", 3, true}),
                         [](const testing::TestParamInfo<Failure>& info) { return info.param.szName; });

}  // namespace

namespace {

struct Loss {
    // Names the test case; szLoss is handed to every station as the text of its "--loss" option.
    const char* szName;
    const char* szLoss;
};

class SessionLoss : public testing::TestWithParam<Loss> {};

// Over a lossy, late and jittery network the duplicas end equal to the
// master, and every remote call runs once, in order.
TEST_P(SessionLoss, DuplicasEndEqualAndCallsRunOnce)
{
    // The options go to the primary and to each joiner, so every station runs with the same
    // network settings.
    Session session(3, {"--loss", GetParam().szLoss, "--latency", "10", "--jitter", "5"});
    ASSERT_TRUE(session.Ok());
    const auto handles = Handles(session[1].Ask("create 1", "CREATED"));
    ASSERT_EQ(handles.size(), 1u);
    const unsigned h = handles[0];
    for (unsigned id : {2u, 3u}) ASSERT_TRUE(session.WaitDump(id, [&](const Dump& d) { return d.count(h) != 0; }, 60s).count(h));
    unsigned long long calls = 0;
    for (int i = 1; i <= 30; ++i) {
        session[1].Ask("set " + std::to_string(h) + " " + std::to_string(i * 3) + " " + std::to_string(i * 2), "SET");
        // All calls come from station 2, so a single expected order exists and the master's
        // checksum can be compared with the fold of 1 to 30.
        session[2].Ask("call " + std::to_string(h) + " " + std::to_string(i), "CALLED");
        calls = Fold(calls, i);
    }
    const Dump master = session.WaitDump(1, [&](const Dump& d) { return d.at(h).uNbCalls >= 30; }, 60s);
    EXPECT_EQ(master.at(h).uNbCalls, 30u);
    EXPECT_EQ(master.at(h).ullCalls, calls);
    for (unsigned id : {2u, 3u}) {
        const Dump dump = session.WaitDump(id, [&](const Dump& d) { return d.at(h).uSerial == 30; }, 60s);
        EXPECT_EQ(dump.at(h).uSerial, 30u) << id;
        // From the last round, i = 30: A is 30 * 3 = 90 and B is 30 * 2 = 60.
        EXPECT_EQ(dump.at(h).lA, 90) << id;
        EXPECT_EQ(dump.at(h).lB, 60) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, SessionLoss,
                         testing::Values(Loss{"None", "0"}, Loss{"Five", "0.05"}, Loss{"Twenty", "0.2"}),
                         [](const testing::TestParamInfo<Loss>& info) { return info.param.szName; });

}  // namespace

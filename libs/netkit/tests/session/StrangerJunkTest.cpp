// A stranger floods every port of two stations with datagrams that do not
// decode while they exchange user messages, updates and calls: the session
// goes on, every message arrives, and no station is declared failed.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JunkDatagrams.h"
#include "NodeProcess.h"

using namespace clustertest;

namespace {

// Not an address the stations use: they talk over 127.0.0.1.
constexpr const char* kStranger = "127.0.0.77";
// Sent by each round: user messages to every station, updates, calls.
constexpr unsigned kMessages = 8;

// The fields of the pod in a station's dump (handle, role, master, A, B,
// serial, calls' checksum, calls, echoes' checksum, echoes); empty without it.
std::vector<std::string> Pod(const std::string& dump, unsigned uPod)
{
    std::stringstream objects(Field(dump, "objects"));
    std::string item;
    while (std::getline(objects, item, ',')) {
        std::vector<std::string> fields;
        std::stringstream parts(item);
        for (std::string part; std::getline(parts, part, ':');) fields.push_back(part);
        if (fields.size() == 10 && fields[0] == std::to_string(uPod)) return fields;
    }
    return {};
}

class StrangerJunk : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string port = std::to_string(NextPort());
        m_stations[0] = std::make_unique<NodeProcess>(std::vector<std::string>{"primary", port});
        ASSERT_EQ(Number(m_stations[0]->Take("READY"), "id"), 1u);
        m_stations[1] = std::make_unique<NodeProcess>(std::vector<std::string>{"join", "127.0.0.1", port});
        ASSERT_EQ(Number(m_stations[1]->Take("READY"), "id"), 2u);
        m_uPod = static_cast<unsigned>(Number(m_stations[0]->Ask("create 1", "CREATED"), "h"));
        ASSERT_NE(m_uPod, 0u);
        ASSERT_TRUE(WaitFor([&] { return Field(m_stations[1]->Ask("dump", "DUMP"), "n") != "0"; }));
        // The duplica calls its master once their stations have connected,
        // which a loaded machine takes a while longer to do: this call
        // counts among the master's.
        ASSERT_TRUE(WaitFor([&] {
            return Field(m_stations[1]->Ask("call " + std::to_string(m_uPod) + " 0", "CALLED"), "ok") == "1";
        })) << "the duplica never reached its master";
    }

    // Polls until the condition holds; false after the limit.
    template <class F>
    static bool WaitFor(F&& ready, std::chrono::seconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // One round of messages: station 1 sends user messages and updates its
    // pod, station 2 calls the pod's master.
    void Exchange(unsigned uRound)
    {
        m_stations[0]->Ask("plain " + std::to_string(kMessages) + " 0", "SENT");
        for (unsigned i = 1; i <= kMessages; ++i) {
            const unsigned uValue = uRound * 1000 + i;
            EXPECT_EQ(Field(m_stations[0]->Ask("set " + std::to_string(m_uPod) + " " + std::to_string(uValue) + " 0",
                                               "SET"),
                            "ok"),
                      "1");
            EXPECT_EQ(Field(m_stations[1]->Ask("call " + std::to_string(m_uPod) + " " + std::to_string(uValue), "CALLED"),
                            "ok"),
                      "1");
        }
    }

    std::unique_ptr<NodeProcess> m_stations[2];
    unsigned m_uPod = 0;
};

TEST_F(StrangerJunk, SessionAndObjectsCarryOnThroughEveryBurst)
{
    std::vector<sockaddr_in> targets;
    for (auto& pStation : m_stations) {
        const std::vector<sockaddr_in> ports = junk::BoundUdpPorts(pStation->Pid());
        // The cluster's port and the object updates' at the least.
        ASSERT_GE(ports.size(), 2u);
        targets.insert(targets.end(), ports.begin(), ports.end());
    }
    unsigned uRound = 0, uCalls = 1;  // the set-up's call
    for (const unsigned uBurst : {10u, 1000u, 10000u}) {
        SCOPED_TRACE("a burst of " + std::to_string(uBurst) + " to each of " + junk::Describe(targets));
        // Messages while the junk arrives, and after it.
        size_t sent = 0;
        std::thread stranger([&] { sent = junk::SendJunk(targets, uBurst, kStranger, uBurst); });
        Exchange(++uRound);
        stranger.join();
        EXPECT_GT(sent, 0u);
        Exchange(++uRound);
        uCalls += 2 * kMessages;
        const unsigned uLast = uRound * 1000 + kMessages;

        std::string lat, master, duplica;
        const bool arrived = WaitFor([&] {
            lat = m_stations[1]->Ask("lat keep", "LAT");
            master = m_stations[0]->Ask("dump", "DUMP");
            duplica = m_stations[1]->Ask("dump", "DUMP");
            const std::vector<std::string> onMaster = Pod(master, m_uPod), onDuplica = Pod(duplica, m_uPod);
            return Number(lat, "n") >= kMessages * uRound && !onMaster.empty() && !onDuplica.empty() &&
                   onMaster[7] == std::to_string(uCalls) && onDuplica[3] == std::to_string(uLast);
        });
        EXPECT_TRUE(arrived) << "user messages: " << lat << "\nmaster: " << master << "\nduplica: " << duplica;
        EXPECT_EQ(Number(lat, "n"), kMessages * uRound);
        for (auto& pStation : m_stations) {
            EXPECT_EQ(Field(pStation->Ask("members", "MEMBERS"), "ids"), "1,2");
            // Code 2: a station failed.
            for (const std::string& line : pStation->Lines("EVENT")) EXPECT_NE(Field(line, "code"), "2") << line;
        }
        if (HasFailure()) break;
    }
}

}  // namespace

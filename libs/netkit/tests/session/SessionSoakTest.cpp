// Six stations for as long as KV_SOAK_SECONDS says: stations
// join, leave and die while the others update their objects at about 30 Hz;
// at the end every survivor holds the same values as the masters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

std::map<unsigned, std::string> Objects(const std::string& dump)
{
    std::map<unsigned, std::string> objects;
    std::stringstream list(Field(dump, "objects"));
    std::string item;
    while (std::getline(list, item, ',')) {
        const unsigned handle = static_cast<unsigned>(std::stoul(item));
        // Handle, role and master aside, the values: A, B and the serial.
        std::stringstream fields(item);
        std::string part, values;
        for (int i = 0; std::getline(fields, part, ':'); ++i)
            if (i == 2 || (i >= 3 && i <= 5)) values += part + ":";
        objects[handle] = values;
    }
    return objects;
}

TEST(SessionSoak, StationsComeAndGoWhileObjectsUpdate)
{
    const char* szSeconds = std::getenv("KV_SOAK_SECONDS");
    if (!szSeconds) GTEST_SKIP() << "KV_SOAK_SECONDS is not set";
    const auto duration = std::chrono::seconds(std::atoi(szSeconds));
    const std::string port = std::to_string(NextPort());
    std::map<unsigned, std::unique_ptr<NodeProcess>> stations;
    std::map<unsigned, std::vector<unsigned>> owned;
    unsigned nextID = 1;
    auto start = [&](bool bPrimary) {
        std::vector<std::string> args = bPrimary ? std::vector<std::string>{"primary", port}
                                                 : std::vector<std::string>{"join", "127.0.0.1", port};
        auto pStation = std::make_unique<NodeProcess>(args);
        const unsigned id = static_cast<unsigned>(Number(pStation->Take("READY", 60s), "id"));
        if (id == 0) return;
        std::stringstream list(Field(pStation->Ask("create 3", "CREATED"), "h"));
        std::string item;
        while (std::getline(list, item, ',')) owned[id].push_back(static_cast<unsigned>(std::stoul(item)));
        stations[id] = std::move(pStation);
        nextID = std::max(nextID, id + 1);
    };
    start(true);
    for (int i = 0; i < 5; ++i) start(false);
    ASSERT_EQ(stations.size(), 6u);

    std::mt19937 random(7);
    unsigned long long updates = 0, departures = 0, peakKb = 0;
    int value = 0;
    const auto end = std::chrono::steady_clock::now() + duration;
    auto lastChange = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        // One round of updates on every station: about 30 a second each.
        for (auto& [id, pStation] : stations)
            for (unsigned h : owned[id]) {
                ++value;
                if (Number(pStation->Ask("set " + std::to_string(h) + " " + std::to_string(value) + " " +
                                         std::to_string(value * 2), "SET"), "ok") == 1)
                    ++updates;
            }
        std::this_thread::sleep_for(33ms);
        if (std::chrono::steady_clock::now() - lastChange < 5s) continue;
        lastChange = std::chrono::steady_clock::now();
        // A secondary leaves or dies, and a new station joins.
        std::vector<unsigned> secondaries;
        for (auto& [id, pStation] : stations)
            if (id != stations.begin()->first) secondaries.push_back(id);
        const unsigned victim = secondaries[random() % secondaries.size()];
        if (random() % 2)
            stations[victim]->Kill();
        else
            stations[victim]->Ask("leave", "LEFT");
        stations.erase(victim);
        owned.erase(victim);
        ++departures;
        start(false);
    }
    // The survivors agree with the masters on every object they all hold.
    std::this_thread::sleep_for(3s);
    std::map<unsigned, std::string> masters;
    for (auto& [id, pStation] : stations) {
        const auto objects = Objects(pStation->Ask("dump", "DUMP"));
        for (unsigned h : owned[id])
            if (objects.count(h)) masters[h] = objects.at(h);
        peakKb = std::max(peakKb, Number(pStation->Ask("stats", "STATS"), "peakkb"));
    }
    for (auto& [id, pStation] : stations) {
        const auto objects = Objects(pStation->Ask("dump", "DUMP"));
        for (auto& [h, values] : masters) {
            ASSERT_TRUE(objects.count(h)) << "station " << id << " lacks " << h;
            EXPECT_EQ(objects.at(h), values) << "station " << id << " object " << h;
        }
    }
    std::printf("SOAK updates=%llu departures=%llu peak_rss_kb=%llu\n", updates, departures, peakKb);
}

}  // namespace

// Six stations for as long as KV_SOAK_SECONDS says: stations
// join, leave and die while the others update their objects at about 30 Hz;
// at the end every survivor holds the same values as the masters.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Under the address sanitiser, a small quarantine: freed memory it holds
    // back would read as growth.
    const char* szAsan = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string(szAsan ? szAsan : "") + (szAsan && *szAsan ? ":" : "") + "quarantine_size_mb=16";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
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
    unsigned long long updates = 0, leaves = 0, kills = 0, read = 0, peakKb = 0;
    // A station's data sets read so far, and its largest resident size.
    auto tally = [&](NodeProcess& station) {
        const std::string line = station.Ask("stats", "STATS");
        read += Number(line, "read");
        peakKb = std::max(peakKb, Number(line, "peakkb"));
    };
    const unsigned primaryID = stations.begin()->first;
    auto primaryKb = [&] { return Number(stations[primaryID]->Ask("stats", "STATS"), "rsskb"); };
    unsigned long long settledKb = 0;
    int value = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + duration;
    auto lastChange = begin;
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
        // The primary's size once a quarter of the run has passed.
        if (!settledKb && lastChange - begin >= duration / 4) settledKb = primaryKb();
        // A secondary leaves or dies, and a new station joins.
        std::vector<unsigned> secondaries;
        for (auto& [id, pStation] : stations)
            if (id != primaryID) secondaries.push_back(id);
        const unsigned victim = secondaries[random() % secondaries.size()];
        tally(*stations[victim]);
        if (random() % 2) {
            stations[victim]->Kill();
            ++kills;
        } else {
            stations[victim]->Ask("leave", "LEFT");
            // A station that leaves ends cleanly, its memory all given back.
            EXPECT_TRUE(stations[victim]->WaitExit(30s));
            EXPECT_EQ(stations[victim]->ExitCode(), 0) << "station " << victim;
            ++leaves;
        }
        stations.erase(victim);
        owned.erase(victim);
        start(false);
    }
    // The survivors agree with the masters on every object they all hold.
    std::this_thread::sleep_for(3s);
    const unsigned long long finalKb = primaryKb();
    std::map<unsigned, std::string> masters;
    for (auto& [id, pStation] : stations) {
        const auto objects = Objects(pStation->Ask("dump", "DUMP"));
        for (unsigned h : owned[id])
            if (objects.count(h)) masters[h] = objects.at(h);
    }
    for (auto& [id, pStation] : stations) {
        const auto objects = Objects(pStation->Ask("dump", "DUMP"));
        for (auto& [h, values] : masters) {
            ASSERT_TRUE(objects.count(h)) << "station " << id << " lacks " << h;
            EXPECT_EQ(objects.at(h), values) << "station " << id << " object " << h;
        }
        tally(*pStation);
    }
    std::printf("SOAK seconds=%lld updates=%llu datasets_read=%llu leaves=%llu kills=%llu peak_rss_kb=%llu "
                "primary_rss_kb=%llu->%llu\n",
                static_cast<long long>(duration.count()), updates, read, leaves, kills, peakKb, settledKb, finalKb);
    // After the first quarter the primary, which lives throughout, stops
    // growing: what it holds is bounded by the session, not by its age.
    if (settledKb) {
        EXPECT_LE(finalKb, settledKb + settledKb / 4 + 32 * 1024);
    }
    // Every survivor leaves cleanly too.
    for (auto& [id, pStation] : stations) {
        pStation->Ask("leave", "LEFT");
        EXPECT_TRUE(pStation->WaitExit(30s));
        EXPECT_EQ(pStation->ExitCode(), 0) << "station " << id;
    }
}

}  // namespace

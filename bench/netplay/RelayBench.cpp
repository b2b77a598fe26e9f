// Texts relayed through a game server on loopback from one client to the 7
// others of a full game: how many per second, and how long one takes to reach
// each of the others (p50 and p99).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "inetplay/GameClient.h"
#include "inetplay/GameServer.h"
#include "platsock/WinSockAddress.h"

using namespace quro_ipd;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int PLAYERS = 8;

// Counts what every client receives and when the last text arrived.
class Table : public GameServerListener, public GameClientListener {
public:
    void OnServerLaunched(GameServer*, platsock::SOCKADDR_IN address) override
    {
        // The port arrives in network byte order. Game's constructor waits for a value other than
        // 0 here before it starts a client.
        Bump(port, platsock::ntohs(address.sin_port));
    }
    void OnServerFailed(GameServer*, std::string) override { Bump(failed, 1); }
    void OnConnected(void*) override {}
    void OnClientFailed(void*, std::string) override { Bump(failed, 1); }
    void OnJoinAnswer(void*, uint8_t result, HostValues) override
    {
        if (result == JOIN_ACCEPTED) Bump(joined, joined + 1);
    }
    void OnText(void*, std::string, std::string) override
    {
        // Taken before the lock, so time spent waiting for the mutex does not count as delivery
        // time.
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_mutex);
        // The list only grows: a benchmark notes its length before a send and takes what lies past
        // that index as its own arrivals.
        arrivals.push_back(now);
        // Only the arrival a waiter counts on wakes it.
        if (arrivals.size() >= awaited) m_changed.notify_all();
    }
    void OnPlayerJoined(void*, std::string) override {}
    void OnPlayerLeft(void*, std::string) override {}
    void OnPlayerList(void*, std::vector<std::string>) override {}
    void OnMasterGranted(void*) override {}
    void OnGameStarted(void*) override {}

    // The arrivals so far, read under the lock.
    size_t Arrivals()
    {
        std::lock_guard lock(m_mutex);
        return arrivals.size();
    }
    // Microseconds from `sent` to each arrival from index `first` on.
    void Latencies(size_t first, Clock::time_point sent, std::vector<double>& into)
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = first; i < arrivals.size(); ++i)
            into.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - sent).count());
    }
    // The callable runs with m_mutex held, so it can read the fields directly but must not call
    // Arrivals, which would lock the same mutex again.
    template <class Done>
    bool WaitFor(Done&& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done() || failed; });
    }

    // Waits for the arrivals to reach a count.
    bool WaitForArrivals(size_t count)
    {
        std::unique_lock lock(m_mutex);
        // Set under the lock that OnText takes, so no arrival can slip in between this line and
        // the check. If the count is already reached, the wait returns at once.
        awaited = count;
        // A failure ends the wait early, and the second test turns it into false, the same answer
        // as a timeout.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals.size() >= count || failed; }) &&
               !failed;
    }

    int port = 0;
    int joined = 0;
    int failed = 0;
    // A total since the game began, not a number still to come.
    size_t awaited = 0;
    std::vector<Clock::time_point> arrivals;

private:
    void Bump(int& field, int value)
    {
        std::lock_guard lock(m_mutex);
        field = value;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// One server and eight joined clients, set up once for every benchmark.
struct Game {
    // The order matters: the clients need the port that the server reports, so the first wait
    // comes before the loop, and the benchmarks must not send before the joins are counted.
    Game()
    {
        server.Start(PLAYERS, "Bench", "pw", 0, &table, {1, 2, 3, 4});
        table.WaitFor([&] { return table.port != 0; });
        for (int i = 0; i < PLAYERS; ++i) {
            clients.push_back(std::make_unique<GameClient>());
            clients.back()->Start("127.0.0.1", static_cast<uint16_t>(table.port), &table);
            clients.back()->Send("pw", "P" + std::to_string(i));
        }
        ready = table.WaitFor([&] { return table.joined == PLAYERS; });
    }
    Table table;
    GameServer server;
    std::vector<std::unique_ptr<GameClient>> clients;
    bool ready = false;
};

Game& TheGame()
{
    // Built on the first call and not deleted, so no destructor of the server or clients runs at
    // program exit.
    static Game* game = new Game;
    return *game;
}

void BM_RelayThroughput(benchmark::State& state)
{
    Game& game = TheGame();
    if (!game.ready) {
        state.SkipWithError("the game could not be set up");
        return;
    }
    const int batch = static_cast<int>(state.range(0));
    const std::string text(100, 't');
    for (auto _ : state) {
        const size_t before = game.table.Arrivals();
        for (int i = 0; i < batch; ++i) game.clients[0]->SendText(text);
        // Each text reaches everyone but its sender: a batch of 64 adds 64 * 7 = 448 arrivals.
        // Waiting for them all leaves nothing in flight for the next iteration.
        const size_t target = before + static_cast<size_t>(batch) * (PLAYERS - 1);
        if (!game.table.WaitForArrivals(target)) {
            state.SkipWithError("texts were lost");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["deliveries_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch * (PLAYERS - 1)), benchmark::Counter::kIsRate);
}
// The benchmark thread sleeps while the texts travel, so rates are taken over real time; its CPU
// time would make them far too high.
BENCHMARK(BM_RelayThroughput)->Arg(64)->UseRealTime();

void BM_RelayLatency(benchmark::State& state)
{
    Game& game = TheGame();
    if (!game.ready) {
        state.SkipWithError("the game could not be set up");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const size_t before = game.table.Arrivals();
        const Clock::time_point sent = Clock::now();
        game.clients[0]->SendText("ping");
        if (!game.table.WaitForArrivals(before + PLAYERS - 1)) {
            state.SkipWithError("a text was lost");
            return;
        }
        game.table.Latencies(before, sent, latencies);
    }
    std::sort(latencies.begin(), latencies.end());
    // Picks the sorted sample at index q * n, rounded down and capped at the last one. With 7
    // samples, p50 takes index 3 (from 3.5) and p99 index 6 (from 6.93), the largest.
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_RelayLatency)->UseRealTime();

}  // namespace

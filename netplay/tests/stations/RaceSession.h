#pragma once
// A network game of station programs that race on stand-in races: joining,
// the start handshakes, the race's end, and the rankings a test computes for
// the finish times it chose.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "StationRig.h"

namespace netplaytest {

constexpr int kGameSolo = 1, kGameFlag = 3, kGameFox = 4;

// One player's race: pod time, flag time, frags, whether its pod died.
struct RaceResult {
    uint32_t podMs;
    uint32_t netMs;
    uint32_t frags;
    bool dies;
};

struct RacePlayer {
    NodeProcess* station;
    std::string name;
    int number = 0;  // player number after the race start
    uint64_t totalPod = 0, totalNet = 0;
};

class RaceSession {
public:
    RaceSession(StationRig& rig, int gameType, std::vector<std::string> options = {})
        : m_rig(rig), m_options(std::move(options)), m_type(gameType)
    {
    }

    // The host creates the game; the others join it.
    bool Host(const std::string& name)
    {
        NodeProcess& s = Start(name);
        const std::string created =
            s.Ask("create Race 8 - " + std::to_string(m_type), "CREATED");
        s.Ask("race", "RACE");
        m_players.push_back({&s, name});
        return Field(created, "ok") == "1";
    }
    bool Join(const std::string& name)
    {
        NodeProcess& s = Start(name);
        // Under emulated loss a join can give up; the station then starts a
        // fresh kit, and a player lists and tries again.
        bool joined = false;
        for (int attempt = 0; attempt < 3 && !joined; ++attempt) {
            for (int probe = 0; probe < 5; ++probe)
                if (Field(s.Ask("list lan", "GAMES"), "n") != "0") break;
            joined = Field(s.Ask("join 0 -", "JOINED"), "result") == "1";
        }
        if (!joined) return false;
        // The design after the host knows the station by its name (a design
        // that comes first makes a node without one).
        const std::string count = std::to_string(m_players.size() + 1);
        m_players[0].station->Ask("wait players " + count + " 15000", "WAITED");
        s.Ask("design pod" + name + " script m1 m2 m3", "DESIGNED");
        s.Ask("race", "RACE");
        m_players.push_back({&s, name});
        return true;
    }
    // The last player to join leaves (its program ends).
    void LeaveLast()
    {
        RacePlayer leaver = m_players.back();
        m_players.pop_back();
        leaver.station->Ask("terminate", "TERMINATED");
        leaver.station->CloseInput();
        leaver.station->WaitExit(std::chrono::seconds(20));
    }
    std::vector<RacePlayer>& Players() { return m_players; }

    // Everybody ready to load; the host deals numbers and positions while
    // the others wait for its start message; then everybody ready to play.
    // Returns the positions the host dealt, as the host's table holds them.
    std::string Start()
    {
        const size_t n = m_players.size();
        NodeProcess& host = *m_players[0].station;
        host.Ask("wait players " + std::to_string(n) + " 15000", "WAITED");
        for (size_t i = 1; i < n; ++i) m_players[i].station->Ask("clientready", "CLIENTREADY");
        host.Command("gameinit");
        for (size_t i = 1; i < n; ++i) {
            NodeProcess& s = *m_players[i].station;
            s.Ask("racewait start 20000", "RACEWAITED");
            m_players[i].number = int(Number(s.Ask("gameinit", "GAMEINIT"), "player"));
        }
        const std::string started = host.Take("GAMEINIT", std::chrono::seconds(40));
        m_players[0].number = int(Number(started, "player"));
        for (RacePlayer& p : m_players) p.station->Command("ready 1");
        for (RacePlayer& p : m_players) p.station->Take("READY", std::chrono::seconds(40));
        return Field(started, "positions");
    }

    // Ends the race with these results (one per player, in joining order):
    // the dying pods die first, every station declares its race won so that
    // each ranks, and sends its results. Returns each station's race ranking.
    std::vector<std::string> Finish(const std::vector<RaceResult>& results)
    {
        for (size_t i = 0; i < m_players.size(); ++i)
            if (results[i].dies) m_players[i].station->Ask("die", "DIED");
        // Frames until every station knows who died.
        std::string outs(m_players.size() * 2 - 1, ',');
        for (const RacePlayer& p : m_players)
            outs[size_t(p.number - 1) * 2] = results[size_t(&p - m_players.data())].dies ? '1' : '0';
        for (int attempt = 0; attempt < 200; ++attempt) {
            Frames(1);
            bool known = true;
            for (RacePlayer& p : m_players) known = known && Field(p.station->Ask("outs", "OUTS"), "list") == outs;
            if (known) break;
        }
        // Every station saw the pods end the race alike: the finishers cross
        // the line in the order of their times.
        const std::vector<size_t> order = Order(results);
        for (RacePlayer& p : m_players)
            for (size_t place = 0; place < order.size(); ++place) {
                const RacePlayer& q = m_players[order[place]];
                p.station->Ask("standing " + std::to_string(q.number) + " " + (results[order[place]].dies ? "0 " : "1 ") +
                                   std::to_string(place + 1),
                               "STANDING");
            }
        for (size_t i = 0; i < m_players.size(); ++i) {
            const RaceResult& r = results[i];
            m_players[i].station->Command("finish " + std::to_string(r.podMs) + " " + std::to_string(r.netMs) + " " +
                                          std::to_string(r.frags) + " 1");
        }
        for (RacePlayer& p : m_players) p.station->Take("FINISHED", std::chrono::seconds(40));
        std::vector<std::string> rankings;
        for (RacePlayer& p : m_players) rankings.push_back(Field(p.station->Ask("rank", "RANK"), "list"));
        return rankings;
    }
    std::vector<std::string> Totals()
    {
        std::vector<std::string> rankings;
        for (RacePlayer& p : m_players) rankings.push_back(Field(p.station->Ask("totals", "TOTALS"), "list"));
        return rankings;
    }
    void End()
    {
        for (RacePlayer& p : m_players) p.station->Ask("endgame", "ENDGAME");
    }
    void Frames(int n, int ms = 20)
    {
        for (RacePlayer& p : m_players) p.station->Command("frames " + std::to_string(n) + " " + std::to_string(ms));
        for (RacePlayer& p : m_players) p.station->Take("FRAMES", std::chrono::seconds(40));
    }

    // The players in the order the race ranks them: in flag games by the
    // flag time; else the finishers in the order they crossed the line
    // (here, of their times), then those whose pods died, the longest race
    // first; the later record first among equals.
    std::vector<size_t> Order(const std::vector<RaceResult>& results) const
    {
        const size_t n = m_players.size();
        std::vector<size_t> byNumber(n);  // station-table order
        std::iota(byNumber.begin(), byNumber.end(), 0);
        std::sort(byNumber.begin(), byNumber.end(),
                  [&](size_t a, size_t b) { return m_players[a].number < m_players[b].number; });
        // The later record first among equals: walk the table backwards into a stable sort.
        std::vector<size_t> order(byNumber.rbegin(), byNumber.rend());
        if (m_type == kGameFlag || m_type == kGameFox) {
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return results[a].netMs > results[b].netMs; });
            return order;
        }
        std::vector<size_t> finishers, outs;
        for (size_t i : order) (results[i].dies ? outs : finishers).push_back(i);
        std::stable_sort(finishers.begin(), finishers.end(),
                         [&](size_t a, size_t b) { return results[a].podMs < results[b].podMs; });
        std::stable_sort(outs.begin(), outs.end(),
                         [&](size_t a, size_t b) { return results[a].podMs > results[b].podMs; });
        finishers.insert(finishers.end(), outs.begin(), outs.end());
        return finishers;
    }

    // The race ranking the test expects, as the stations print it
    // (name:pod:net:totalPod:totalNet per rank), and the players' totals
    // updated as the stations update theirs.
    std::string ExpectedRace(const std::vector<RaceResult>& results)
    {
        const size_t n = m_players.size();
        uint32_t longest = 0;
        for (size_t i = 0; i < n; ++i) {
            m_players[i].totalPod += results[i].podMs;
            m_players[i].totalNet += results[i].netMs;
            longest = std::max(longest, results[i].podMs);
        }
        // Those whose pods died count the longest race time and a
        // millisecond more in place of their own.
        if (m_type != kGameFlag && m_type != kGameFox)
            for (size_t i = 0; i < n; ++i)
                if (results[i].dies) m_players[i].totalPod += longest + 1 - results[i].podMs;
        const std::vector<size_t> ranked = Order(results);
        std::string list;
        for (size_t i : ranked) {
            const RacePlayer& p = m_players[i];
            list += (list.empty() ? "" : ",") + p.name + ":" + std::to_string(results[i].podMs) + ":" +
                    std::to_string(results[i].netMs) + ":" + std::to_string(p.totalPod) + ":" +
                    std::to_string(p.totalNet);
        }
        return list;
    }
    // The game ranking over the totals so far.
    std::string ExpectedTotals(const std::vector<RaceResult>& last)
    {
        const size_t n = m_players.size();
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return m_players[a].number > m_players[b].number; });
        const bool flag = m_type == kGameFlag || m_type == kGameFox;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return flag ? m_players[a].totalNet > m_players[b].totalNet : m_players[a].totalPod < m_players[b].totalPod;
        });
        std::string list;
        for (size_t i : order) {
            const RacePlayer& p = m_players[i];
            list += (list.empty() ? "" : ",") + p.name + ":" + std::to_string(last[i].podMs) + ":" +
                    std::to_string(last[i].netMs) + ":" + std::to_string(p.totalPod) + ":" +
                    std::to_string(p.totalNet);
        }
        return list;
    }

private:
    NodeProcess& Start(const std::string& name)
    {
        NodeProcess& s = m_rig.Start(name, 0, "", m_options);
        s.Ask("init", "INIT");
        s.Ask("name " + name, "NAMED");
        return s;
    }

    StationRig& m_rig;
    std::vector<std::string> m_options;
    int m_type;
    std::vector<RacePlayer> m_players;
};

}  // namespace netplaytest

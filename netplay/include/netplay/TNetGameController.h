#pragma once
// The game's side of the kit's session: the controller the kit calls back when
// stations join, leave or fail, ask to join, or send text messages; and the
// session data it keeps (station table, player list, game list, current game
// record), which the kit's threads and the main thread share under NetLock().
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "DC/ApplicationCtrlInterface.h"
#include "netplay/TNetGameInfo.h"
#include "netplay/TNetPlayerInfo.h"

namespace netkit {
class NetworkSignature;
}

namespace netplay {

constexpr int kMaxPlayers = 8;
constexpr int kMaxListedGames = 20;
// What station and player look-ups give when they find nothing.
constexpr uint32_t kNoPlayer = 255;
constexpr uint32_t kNoStation = 255;

// The one lock over what the kit's threads and the main thread share: the
// station table, the player list, the game list and the current game record,
// and the race's receive buffers. Held only around data, never around a call
// into the kit.
std::recursive_mutex& NetLock();

// Players 1 to 8: entry p - 1 is player p.
struct TNetStationTable {
    uint32_t stationIDs[kMaxPlayers];  // 0: free
    TNetPlayerInfo players[kMaxPlayers];
    uint32_t lastUpdateTime[kMaxPlayers];  // cluster ms of the last pod state
};

struct TNetGameList {
    TNetGameInfo records[kMaxListedGames];
    uint8_t count;
    uint32_t valid;
};

extern TNetStationTable gStationTable;
extern TNetPlayerList gPlayerList;
extern TNetGameList gGameList;
// The game this station hosts or joined; null before either.
extern TNetGameInfo* gCurrentGameRecord;
// The join data given to the kit; null before a join.
extern uint8_t* gJoinData;

class TNetGameController : public netkit::KitFacade {
public:
    TNetGameController();
    ~TNetGameController() override;

    // Kit-facing.
    void StationEvent(uint32_t stationID, uint32_t event) override;
    void SystemStateUpdate() override;
    void UserStateUpdate() override;
    bool Authenticate(uint32_t ownType, uint32_t ownSize, const void* ownData, uint32_t joinerType,
                      uint32_t joinerSize, const void* joinerData) override;
    void ReceiveMessages(uint32_t senderStationID, uint32_t size, const void* data) override;

    // Game-facing.
    int createNetGame(TNetGameInfo* record);
    void discoverLanGames();
    void clearGameList();
    static void addDiscoveredGame(netkit::NetworkSignature* context, netkit::NetworkSignature* signature);
    // Appends a record to the game list; false when the list is full.
    bool addListedGame(const TNetGameInfo& record);
    // A copy of the list record; false when the list is not valid or the
    // index is not below the count.
    bool getGameRecord(int index, TNetGameInfo& record) const;
    int joinGameAt(int index, const char* playerName, const char* password);
    void notifyUpdate();
    void sendEmergencyQuit();
    void sendKillPod();
    uint32_t getStationPlayer(uint32_t stationID) const;
    uint32_t getPlayerStation(uint32_t player) const;
    void resetRaceCounters();
    // A new race: what stations that left sent before leaving belongs to the
    // last one.
    void forgetLeavers();
    // Whether a player of the race (the first `players` records) other than
    // the local one has neither sent its results nor left the session. A
    // station that sent its results and then left is not waited for; one that
    // left without them, for kLeaverResultsMs after its leave (its results,
    // sent before it left, may arrive after the leave).
    bool awaitsResults(uint32_t players, uint32_t localPlayer);
    static constexpr int64_t kLeaverResultsMs = 1000;
    // Whether player n's results arrived this race.
    bool hasResults(uint32_t player) const;
    // Race stops ("[" and this station's own), recorded under the station's
    // ID: a station counts once however often its stop arrives, and only
    // while it is in the session, so that neither a repeated stop nor a
    // leaver's stands for a station still racing.
    void recordRaceStop(uint32_t stationID);
    // The stations of the session that have stopped.
    uint32_t stoppedStations();
    void resetRaceStops();
    // Republishes the current game record as the signature's extra information.
    void publishGameRecord();
    // Whether this station must leave the game: its host asked every station
    // to ("$"), or its host's station has left or failed.
    bool mustLeave() const { return emergencyQuit.load() != 0 || hostGone.load() != 0; }
    // Runs, on the main thread, what received messages ask of the game: chat
    // lines, resurrections, the race's end once every station has stopped,
    // and the pods that leave the race (the kit's thread only queues them).
    void runDeferredCalls();
    // Adds a node for the station unless the list has one or the station left
    // the session: what a leaver sent reaches the other stations' dispatch
    // threads apart from, and maybe after, its leaving, and must not list it
    // again. Takes NetLock().
    void listPlayer(uint32_t stationID, const TNetPlayerInfo& info);

    // The game-mode state the host sends with the start message.
    std::atomic<int32_t> modeState{0xFF};
    std::atomic<uint32_t> updateNeeded{1};
    std::atomic<uint32_t> emergencyQuit{0};
    // The station (low byte) that hosts the game this station created or
    // joined, 0 before either; and whether it has left or failed since. A
    // host that is gone never comes back to its game: unlike the quit
    // message, nothing clears this.
    std::atomic<uint32_t> gameHost{0};
    std::atomic<uint32_t> hostGone{0};
    std::atomic<uint32_t> startReceived{0};
    std::atomic<uint8_t> resultsCount{0};
    // The players whose results arrived this race, bit n - 1 for player n.
    std::atomic<uint32_t> resultsFrom{0};
    // Set when this station creates a game.
    std::atomic<netkit::NetworkSignature*> sessionSignature{nullptr};
    // Players in the station table (under NetLock()).
    uint32_t playerCount = 1;

    // Calls waiting for the main thread; more are dropped with a trace.
    static constexpr size_t kMaxDeferredCalls = 64;
    static constexpr size_t kChatTextSize = 256;

protected:
    // The station whose orders (start, configuration, designs, quit) count.
    virtual uint32_t hostStationID() const { return GetPrimaryStationID(); }
    // Every station of the session, this one first.
    virtual std::vector<uint32_t> sessionStations();

private:
    struct DeferredCall {
        // '"' a chat line, '+' a resurrection, '[' every station stopped, '-'
        // a racer gone, '#' a racer whose station's race is over
        uint8_t type;
        uint8_t player;  // of a resurrection, or the racer's
        char text[kChatTextSize];
    };
    void deferCall(uint8_t type, uint8_t player, const char* text);
    // No station's low byte: the race-stop count leaves no station out.
    static constexpr uint32_t kEveryStation = 0x100;
    // Among `stations`, the number that stopped, leaving out `except` (a
    // station on its way out); under raceStopLock.
    uint32_t stoppedAmong(const std::vector<uint32_t>& stations, uint32_t except) const;
    // When every station of `stations` but `except` has stopped, the stops
    // are forgotten, event 4 waits for the main thread and the network race
    // clock stops.
    void endRaceStopsIfComplete(const std::vector<uint32_t>& stations, uint32_t except);
    // Swaps the results notes of players a and b, whose records swapped.
    void swapResultsNotes(uint32_t a, uint32_t b);
    // The slot (0-based) of the record of a station's player: the station's
    // slot, or for a station that left, where its leave moved its record.
    // -1 for neither; under NetLock().
    int stationRecord(uint32_t stationID) const;

    std::mutex deferredLock;
    std::vector<DeferredCall> deferredCalls;  // under deferredLock
    // The stations (low byte) that left or failed and have not joined again;
    // under NetLock().
    std::bitset<256> departed;
    // Of each station (low byte) that left: its player's number, by which
    // what it sent before leaving still finds its record, and whether its
    // leave marked that player out; under NetLock().
    std::array<uint8_t, 256> departedPlayers = {};
    std::bitset<256> outByLeave;
    std::chrono::steady_clock::time_point departedAt[256] = {};
    // The stations (low byte) whose race stopped; the session's station list
    // is read before the lock is taken, never under it.
    std::mutex raceStopLock;
    std::bitset<256> raceStops;
};

// The slot (0-based) of player n's record, which a leave may have moved; in
// a table no race start has numbered, slot n - 1. -1 when no slot holds it.
// Callers hold NetLock().
int PlayerRecord(uint32_t player);

// Called once by the kit while the NetKitObject is built: registers the game's
// duplicated-object classes (the same order on every station).
void RegisterNetGameClasses();

}  // namespace netplay

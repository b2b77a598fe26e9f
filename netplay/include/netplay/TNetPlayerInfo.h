#pragma once
// What a session knows of one player, and the list of the session's stations.
#include <cstddef>
#include <cstdint>
#include <string>

namespace netplay {

constexpr size_t kPlayerNameSize = 32;
constexpr size_t kPasswordSize = 10;
constexpr size_t kPodDesignSize = 134;
// The join data a joining station sends: its player's name and the password.
constexpr size_t kJoinDataSize = kPlayerNameSize + kPasswordSize;
constexpr uint32_t kJoinDataType = 1;

// The record's state in the station table.
enum : int32_t {
    kPlayerInfoReceived = 1,
    kPlayerReadyToStart = 5,
    kPlayerReadyToPlay = 6,
};
// The state a station announces through its station object (player list).
enum : int32_t {
    kStationJoined = 0,
    kStationReadyToLoad = 1,
    kStationHosting = 2,
    kStationNotInGame = 3,
};
// The race results of a record, in order.
enum : int {
    kResultFrags = 0,
    kResultPodTime,
    kResultNetTime,
    kResultTotalFrags,
    kResultTotalPodTime,
    kResultTotalNetTime,
    kResultCount
};

struct TNetPlayerInfo {
    char name[kPlayerNameSize];
    char password[kPasswordSize];
    char podDesign[kPodDesignSize];  // five names between tildes
    int32_t out;                     // the pod died or the station left during the race
    int32_t startPosition;           // 1-based
    int32_t state;
    int32_t team;  // 0-based
    int32_t rank;  // 1-based, 0 unranked
    int32_t results[kResultCount];
    // The player number a race start gave the record (0 before one did): a
    // station's leave moves records between slots, the number goes with them.
    int32_t player;
    // How this station saw the player end the last race, taken as the race
    // ended: whether it finished (its pod ran the race's laps here; once
    // ranked, with its results in as well), and its place (the rank its pod
    // kept once it stopped, or held when the race ended; 0 without a pod).
    int32_t finished;
    int32_t place;
};

struct TNetPlayerNode {
    uint64_t key;  // the station ID
    TNetPlayerInfo info;
    TNetPlayerNode* next;
    TNetPlayerNode* previous;
};

// One node per station of the session. Shared with the kit's threads: callers
// hold NetLock() (TNetGameController.h).
struct TNetPlayerList {
    TNetPlayerNode* head = nullptr;
    TNetPlayerNode* tail = nullptr;
    uint32_t count = 0;

    TNetPlayerList() = default;
    TNetPlayerList(const TNetPlayerList&) = delete;
    TNetPlayerList& operator=(const TNetPlayerList&) = delete;
    ~TNetPlayerList() { Clear(); }

    // Appends a node unless one has the station's key: then null, unchanged.
    TNetPlayerNode* Add(uint32_t stationID, const TNetPlayerInfo& info);
    TNetPlayerNode* Find(uint32_t stationID) const;
    // Unlinks and frees the station's node; false without one.
    bool Remove(uint32_t stationID);
    void Clear();
    // The name the station's player goes by in the session: its own, or, when
    // a station listed with a lower ID goes by it already (two fresh profiles
    // both take the default), that name with the station's number after it,
    // cut to the 15 characters a name travels with. Every station works it
    // out alike from the same names and IDs.
    std::string DistinctName(uint32_t stationID, const char* name) const;
};

}  // namespace netplay

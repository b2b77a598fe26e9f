/*
 * Runs a station's side of a network session: it hosts, lists and joins games, admits joiners, and
 * keeps the shared station table right as stations come and go. A join takes an index into the
 * list that discovery fills, then sends a name and password for the host's Authenticate to judge.
 * In the station table, a station ID and a player record share a slot, and the results bits and
 * rank table follow that slot when a leave moves it. NetLock guards the tables and the current
 * game record, raceStopLock the race stops. Work for the main thread is queued with deferCall.
 */
#include "netplay/TNetGameController.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DC/ClusterClock.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "game/core/Trace.h"
#include "game/main/RaceLog.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

namespace {

// The game's station IDs are the low byte of the kit's.
uint32_t LowByte(uint32_t stationID) { return stationID & 0xFF; }

// The current game record of a client: a copy of the joined game's.
TNetGameInfo gJoinedRecord;
// The host's record is copied here, so gCurrentGameRecord does not depend on how long the caller
// of createNetGame keeps its own.
TNetGameInfo gHostedRecord;
// Holds the name field followed by the password field. It is static because gJoinData still points
// at it after joinGameAt returns.
uint8_t gJoinDataBlock[kJoinDataSize];

}  // namespace

TNetGameController::TNetGameController()
{
    std::lock_guard lock(NetLock());
    std::memset(gStationTable.stationIDs, 0, sizeof gStationTable.stationIDs);
    gGameList.count = 0;
    // Until clearGameList sets this to 1, getGameRecord refuses each index.
    gGameList.valid = 0;
    gCurrentGameRecord = nullptr;
    gJoinData = nullptr;
}

TNetGameController::~TNetGameController()
{
    std::lock_guard lock(NetLock());
    gCurrentGameRecord = nullptr;
    gJoinData = nullptr;
}

// Keeps the table, the player list and the published record in step with the session's members.
// NetLock is recursive, so the helpers called here may take it again.
void TNetGameController::StationEvent(uint32_t stationID, uint32_t event)
{
    switch (event) {
    case netkit::STATION_JOINED: {
        TraceInfo("station %d joined", static_cast<int>(stationID));
        {
            std::lock_guard lock(NetLock());
            ++playerCount;
            // Only the low byte identifies a station here, so a newcomer can share it with an
            // earlier leaver. With the old notes left in place, listPlayer would refuse the
            // newcomer, and late results could be credited to the departed player.
            departed.reset(LowByte(stationID));
            departedPlayers[LowByte(stationID)] = 0;
            outByLeave.reset(LowByte(stationID));
        }
        TNetworkManager::updateLocalPlayer();
        notifyUpdate();
        std::lock_guard lock(NetLock());
        // Zero marks a free slot; the newcomer takes the first one, and gets none when the table
        // is full.
        for (uint32_t& slot : gStationTable.stationIDs)
            if (slot == 0) {
                slot = LowByte(stationID);
                break;
            }
        break;
    }
    case netkit::STATION_LEAVING:
    case netkit::STATION_FAILED: {
        // A leaver that had not stopped its race no longer holds the others.
        if (TNetworkManager::race.raceRunning.load()) endRaceStopsIfComplete(sessionStations(), LowByte(stationID));
        std::unique_lock lock(NetLock());
        const uint32_t player = getStationPlayer(stationID);
        const uint32_t now = static_cast<uint32_t>(netkit::ClusterClock::GetClusterTime().GetValue());
        const uint32_t last = player < kNoPlayer ? gStationTable.lastUpdateTime[player - 1] : 0;
        // Subtracting as unsigned and then reading the result as signed survives a wrap of the
        // clock: now 5 and last 4294967290 give 11 ms. An update stamped slightly after now gives
        // a small negative number.
        const int32_t silence = static_cast<int32_t>(now - last);
        if (event == netkit::STATION_LEAVING)
            TraceInfo("station %d left", static_cast<int>(stationID));
        else
            TraceInfo("station %d failed after %d ms of silence", static_cast<int>(stationID), static_cast<int>(silence));
        // A station that sent its results before leaving finished its race:
        // they rank it, as a finisher, not as one out of the race.
        const bool out = TNetworkManager::race.raceRunning.load() && player < kNoPlayer && !hasResults(player);
        const uint32_t station = LowByte(stationID);
        // Records no race start numbered hold their players in slot order:
        // they keep those numbers as they move.
        for (int32_t i = 0; i < kMaxPlayers; ++i)
            if (gStationTable.players[i].player == 0 && PlayerRecord(uint32_t(i) + 1) == i)
                gStationTable.players[i].player = i + 1;
        // The player's race number: a leave before this one may have moved
        // its record to another slot than the number names.
        uint32_t racer = 0;
        if (player < kNoPlayer) {
            TNetPlayerInfo& record = gStationTable.players[player - 1];
            // Read before the swap below, after which this slot holds another player's record.
            racer = uint32_t(record.player);
            // What the leaver sent just before it left may still come.
            departedPlayers[station] = uint8_t(record.player);
            departedAt[station] = std::chrono::steady_clock::now();
            // Set only when this leave is what puts the player out. Late results clear the out
            // mark only if this bit is set, so a player who was already out stays out.
            outByLeave[station] = out && !record.out;
            if (out) record.out = 1;
        }
        // Station 0 is skipped because zero means a free slot and would match the empty ones.
        for (uint32_t i = 0; i < kMaxPlayers && station != 0; ++i) {
            if (gStationTable.stationIDs[i] != station) continue;
            // The last player moves into the leaver's slot; the leaver's record
            // goes last, and the note of whose results are in and the ranks
            // given to the records follow them.
            const uint32_t last = playerCount >= 1 && playerCount <= kMaxPlayers ? playerCount - 1 : kMaxPlayers - 1;
            // With playerCount 3 and stations 5, 6, 7, the leave of 5 turns the IDs into 7, 6, 0.
            // Records 0 and 2 change places, as do results bits 0 and 2, and a rank entry of 0
            // becomes 2 and the reverse. When the leaver already holds the last slot, only its ID
            // is cleared.
            gStationTable.stationIDs[i] = gStationTable.stationIDs[last];
            std::swap(gStationTable.players[i], gStationTable.players[last]);
            gStationTable.stationIDs[last] = 0;
            swapResultsNotes(i + 1, last + 1);
            for (int32_t& record : TNetworkManager::race.rankTable)
                record = record == int32_t(i) ? int32_t(last) : record == int32_t(last) ? int32_t(i) : record;
        }
        // Lowered after the loop, which takes the last used slot from the old count.
        if (playerCount > 0) --playerCount;
        // The station leaves the player list too (the lobby shows it, and the
        // host counts its nodes as ready to start).
        departed.set(station);
        // The departed bit is set under the same lock as the removal, so a pod design message
        // handled later cannot put the station back on the list.
        gPlayerList.Remove(station);
        // What follows works from the copies in racer, silence and out, as the slot may already
        // hold someone else.
        lock.unlock();
        RaceLogStation(stationID, event == netkit::STATION_LEAVING ? "left" : "failed", racer, silence,
                       out ? 1 : 0);
        // Its pod leaves the others' races, on the main thread.
        if (TNetworkManager::race.raceRunning.load() && racer >= 1 && racer <= kMaxPlayers)
            deferCall('-', uint8_t(racer), "");
        // However the host goes, its game is over for every other station
        // (the kit makes another station the session's primary, but the game
        // was the host's).
        if (station != 0 && station == gameHost.load() && station != LowByte(GetStationID()) && !hostGone.exchange(1))
            TraceInfo("station %d hosted the game: the game is over", static_cast<int>(stationID));
        notifyUpdate();
        // Takes back the place Authenticate counted. The count drops before the record is
        // published, so searching stations see the free place.
        if (IsPrimary() && sessionSignature.load()) {
            {
                std::lock_guard relock(NetLock());
                if (gCurrentGameRecord && gCurrentGameRecord->nbPlayers > 0) --gCurrentGameRecord->nbPlayers;
            }
            publishGameRecord();
        }
        break;
    }
    case netkit::STATION_PRIMARY:
        TraceInfo("station %d received a promotion", static_cast<int>(stationID));
        RaceLogStation(stationID, "promoted", 0, 0, 0);
        break;
    default:
        break;
    }
}

void TNetGameController::SystemStateUpdate() { (void)GetApplicationState(); }

void TNetGameController::UserStateUpdate() {}

// Decides whether a joiner may enter: data type, layout, password and free places are checked in
// that order, and the first failure refuses it.
bool TNetGameController::Authenticate(uint32_t, uint32_t, const void*, uint32_t joinerType, uint32_t joinerSize,
                                      const void* joinerData)
{
    TraceInfo("Connection requested by user.");
    TraceInfo("Authentication ...");
    if (joinerType != kJoinDataType) {
        TraceError("___Wrong KV Version!");
        return false;
    }
    // The join data: a name and a password, each ending within its field.
    const auto* data = static_cast<const uint8_t*>(joinerData);
    // Both texts must have their zero inside their own field, so that the trace and the password
    // comparison below stop within the block.
    if (joinerSize != kJoinDataSize || !data || !std::memchr(data, 0, kPlayerNameSize) ||
        !std::memchr(data + kPlayerNameSize, 0, kPasswordSize)) {
        TraceError("___Malformed join data");
        return false;
    }
    const char* joinerName = reinterpret_cast<const char*>(data);
    const char* joinerPassword = reinterpret_cast<const char*>(data + kPlayerNameSize);
    {
        std::lock_guard lock(NetLock());
        const char* hostPassword = gStationTable.players[0].password;
        // The password is the one in the first player record; when it is empty, whatever the
        // joiner sent is accepted.
        if (hostPassword[0] != '\0' && std::strncmp(hostPassword, joinerPassword, kPasswordSize) != 0) {
            TraceError("___Wrong password supplied!");
            return false;
        }
        if (!gCurrentGameRecord || gCurrentGameRecord->nbPlayers >= gCurrentGameRecord->maxPlayers) return false;
        TraceInfo("###Player %s connected.", joinerName);
        // The place is taken under the same lock as the check for room, so two joiners cannot both
        // get the last one.
        ++gCurrentGameRecord->nbPlayers;
    }
    publishGameRecord();
    updateNeeded = 1;
    return true;
}

// Writes the current record into the session's signature, where searching stations read it. The
// bytes are built under NetLock and handed over after it is released. Without a signature or a
// current record it does nothing.
void TNetGameController::publishGameRecord()
{
    netkit::NetworkSignature* signature = sessionSignature.load();
    if (!signature) return;
    uint8_t bytes[kGameRecordSize];
    {
        std::lock_guard lock(NetLock());
        if (!gCurrentGameRecord) return;
        WriteGameRecord(*gCurrentGameRecord, bytes);
    }
    signature->SetExtraInfo(bytes, kGameRecordSize);
}

// Opens the session first, then fills in the caller's record and keeps a copy as the current one.
// Returns 0 when there is no record or the kit cannot create the session.
int TNetGameController::createNetGame(TNetGameInfo* record)
{
    if (!record) return 0;
    if (!CreateApplication(record->gameName, netkit::NetworkSubsystem::GetPortNumber())) return 0;
    netkit::NetworkSignature* signature = netkit::NetworkSignature::GetInstance();
    // The host counts as the first player; Authenticate adds the others.
    record->nbPlayers = 1;
    record->openState = kGameOpen;
    if (signature) {
        char address[16];
        signature->GetHostAddressText(address);
        CopyText(record->hostAddress, sizeof record->hostAddress, address);
    }
    {
        std::lock_guard lock(NetLock());
        gHostedRecord = *record;
        gCurrentGameRecord = &gHostedRecord;
    }
    // Must be set before publishGameRecord, which returns at once without a signature.
    sessionSignature = signature;
    gameHost = LowByte(GetStationID());
    publishGameRecord();
    return 1;
}

// Leaves an empty list that counts as valid, unlike the one the constructor leaves.
void TNetGameController::clearGameList()
{
    std::lock_guard lock(NetLock());
    gGameList.count = 0;
    gGameList.valid = 1;
}

// The list is emptied before the search, so an index from an earlier search no longer names the
// same game.
void TNetGameController::discoverLanGames()
{
    clearGameList();
    DiscoverApplications(nullptr, &TNetGameController::addDiscoveredGame, true,
                         netkit::NetworkSubsystem::GetPortNumber());
}

// Being a static callback, it reaches the list through TNetworkManager::controller, and drops the
// game when there is no controller.
void TNetGameController::addDiscoveredGame(netkit::NetworkSignature*, netkit::NetworkSignature* signature)
{
    if (!signature) return;
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
    signature->GetExtraInfo(bytes, length);
    TNetGameInfo record;
    if (!ReadGameRecord(bytes, length, record)) {
        TraceError("game record of session %s refused", signature->GetGameName());
        return;
    }
    // Its host has left it: the session answers only while it ends.
    if (record.openState == kGameHostLeft) return;
    if (auto* controller = TNetworkManager::controller) controller->addListedGame(record);
}

bool TNetGameController::addListedGame(const TNetGameInfo& record)
{
    std::lock_guard lock(NetLock());
    // A full list keeps what it has and turns the new game away.
    if (gGameList.count >= kMaxListedGames) return false;
    gGameList.records[gGameList.count++] = record;
    return true;
}

bool TNetGameController::getGameRecord(int index, TNetGameInfo& record) const
{
    std::lock_guard lock(NetLock());
    if (!gGameList.valid || index < 0 || index >= gGameList.count) return false;
    // Copied under the lock, so a new search cannot change the record while the caller uses it.
    record = gGameList.records[index];
    return true;
}

// Joins the listed game at this index and returns 1, or 0 on any failure. The current game record
// and gameHost are set only once the kit has let this station in.
int TNetGameController::joinGameAt(int index, const char* playerName, const char* password)
{
    TNetGameInfo record;
    // Read only for the error trace; getGameRecord makes its own check of the index.
    uint8_t count;
    {
        std::lock_guard lock(NetLock());
        count = gGameList.count;
    }
    if (!getGameRecord(index, record)) {
        TraceError("Game indice out of range %d, [0, %d]", index, static_cast<int>(count));
        return 0;
    }
    TraceInfo("Joining the game %s...", record.gameName);
    if (record.openState != kGameOpen) {
        TraceError("___Connection refused : maximum number of players reached");
        return 0;
    }
    // Cleared first, so that a shorter name or password carries no bytes of an earlier attempt.
    std::memset(gJoinDataBlock, 0, sizeof gJoinDataBlock);
    CopyText(reinterpret_cast<char*>(gJoinDataBlock), kPlayerNameSize, playerName);
    CopyText(reinterpret_cast<char*>(gJoinDataBlock + kPlayerNameSize), kPasswordSize, password);
    {
        std::lock_guard lock(NetLock());
        gJoinData = gJoinDataBlock;
    }
    // Has to precede the join calls below, since the host judges this block while admitting the
    // station.
    SetAuthenticationData(kJoinDataType, kJoinDataSize, gJoinDataBlock);

    const uint16_t port = netkit::NetworkSubsystem::GetPortNumber();
    netkit::NetworkSignature found;
    // The list holds records, not signatures, so a LAN game is searched for again by name, while
    // an Internet game is reached at the address in its record.
    switch (record.protocol) {
    case kProtocolLan:
        if (!FindApplicationOnLAN(record.gameName, &found, port)) return 0;
        if (!JoinApplicationBySignature(&found)) {
            TraceError("___LAN Connection refused");
            return 0;
        }
        TraceInfo("###LAN Game joined");
        break;
    case kProtocolInternet:
        if (!JoinApplication(record.hostAddress, port)) {
            TraceError("___IP Connection refused");
            return 0;
        }
        TraceInfo("###IP Game joined");
        break;
    default:
        TraceError("___Unknown game protocol %d", static_cast<int>(record.protocol));
        return 0;
    }
    // The session's primary admitted this station: it hosts the game.
    gameHost = LowByte(GetPrimaryStationID());
    // The found session's record; an Internet game has no signature and keeps
    // the listed one.
    TNetGameInfo joined = record;
    if (record.protocol == kProtocolLan) {
        const uint8_t* bytes = nullptr;
        uint16_t length = 0;
        found.GetExtraInfo(bytes, length);
        if (!ReadGameRecord(bytes, length, joined)) TraceError("game record of the joined session refused");
    }
    std::lock_guard lock(NetLock());
    gJoinedRecord = joined;
    gCurrentGameRecord = &gJoinedRecord;
    return 1;
}

// The other stations set updateNeeded when "@" arrives; this station sets its own flag directly.
void TNetGameController::notifyUpdate()
{
    static const char message[] = "@";
    BroadcastUserMessage(sizeof message, message);
    updateNeeded = 1;
}

// Receivers obey "$" only when it comes from the station they know as host, and ignore it
// otherwise.
void TNetGameController::sendEmergencyQuit()
{
    static const char message[] = "$";
    BroadcastUserMessage(sizeof message, message);
}

void TNetGameController::sendKillPod()
{
    // The number travels as a raw byte, not a digit: player 3 is sent as the byte 3, and the
    // receiver adds '0' to trace POD_NET3.
    const char message[] = {'<', static_cast<char>(TNetworkManager::localPlayerNumber.load()), '\0'};
    BroadcastUserMessage(sizeof message, message);
}

// Gives the station's slot plus one, or kNoPlayer. This is not always the player's race number,
// since a leave can move records between slots; PlayerRecord leads from a race number to its slot.
uint32_t TNetGameController::getStationPlayer(uint32_t stationID) const
{
    const uint32_t station = LowByte(stationID);
    std::lock_guard lock(NetLock());
    for (uint32_t i = 0; i < kMaxPlayers && station != 0; ++i)
        if (gStationTable.stationIDs[i] == station) return i + 1;
    TraceError("FATAL NETWORK ERROR: STATION %d NOT REGISTERED AS A PLAYER", static_cast<int>(stationID));
    return kNoPlayer;
}

// Takes a slot number as getStationPlayer returns it. A free slot gives 0, a number out of range
// gives kNoStation.
uint32_t TNetGameController::getPlayerStation(uint32_t player) const
{
    if (player < 1 || player > kMaxPlayers) {
        TraceError("FATAL NETWORK ERROR: PLAYER NUMBER OUT OF RANGE %d", static_cast<int>(player));
        return kNoStation;
    }
    std::lock_guard lock(NetLock());
    return gStationTable.stationIDs[player - 1];
}

// Zero-based index of the station's record, or -1. It takes no lock, so the caller must hold
// NetLock for as long as it uses the index.
int TNetGameController::stationRecord(uint32_t stationID) const
{
    const uint32_t station = LowByte(stationID);
    for (int i = 0; i < kMaxPlayers && station != 0; ++i)
        if (gStationTable.stationIDs[i] == station) return i;
    // A leaver has no slot any more, but its results may still arrive; the race number noted at
    // its leave finds the record wherever it was moved.
    if (departed.test(station) && departedPlayers[station] != 0) return PlayerRecord(departedPlayers[station]);
    return -1;
}

// Finds the record that carries a race number; the caller holds NetLock. If player 1 of three
// leaves, player 3's record moves to index 0, so 3 gives 0 and 1 gives 2.
int PlayerRecord(uint32_t player)
{
    if (player < 1 || player > kMaxPlayers) return -1;
    for (int i = 0; i < kMaxPlayers; ++i)
        if (gStationTable.players[i].player == int32_t(player)) return i;
    // A record not yet numbered belongs to the player of its slot. If the slot carries another
    // number, the player has no record.
    return gStationTable.players[player - 1].player == 0 ? int(player) - 1 : -1;
}

void TNetGameController::listPlayer(uint32_t stationID, const TNetPlayerInfo& info)
{
    std::lock_guard lock(NetLock());
    if (departed.test(LowByte(stationID))) {
        TraceInfo("station %d left: not listed", static_cast<int>(stationID));
        return;
    }
    gPlayerList.Add(stationID, info);
}

// Lists this station first, then those the kit reports, with full IDs rather than low bytes. The
// list is empty outside a session.
std::vector<uint32_t> TNetGameController::sessionStations()
{
    std::vector<uint32_t> stations;
    const uint32_t local = GetStationID();
    if (local == netkit::INVALID_STATION_ID) return stations;
    stations.push_back(local);
    ForEachStation(&stations, [](void* list, uint32_t stationID) {
        static_cast<std::vector<uint32_t>*>(list)->push_back(stationID);
    });
    return stations;
}

// Counts the listed stations that have stopped, passing over the one whose low byte is except. The
// caller holds raceStopLock.
uint32_t TNetGameController::stoppedAmong(const std::vector<uint32_t>& stations, uint32_t except) const
{
    uint32_t stopped = 0;
    for (uint32_t stationID : stations)
        if (LowByte(stationID) != except && raceStops.test(LowByte(stationID))) ++stopped;
    return stopped;
}

// Ends the race once all listed stations but except have stopped. With stations 5, 6, 7 and stops
// from 5 and 6, two of three is not enough; when 7 leaves it is passed as except, two of two are
// in, and the race ends.
void TNetGameController::endRaceStopsIfComplete(const std::vector<uint32_t>& stations, uint32_t except)
{
    {
        std::lock_guard lock(raceStopLock);
        uint32_t needed = 0;
        for (uint32_t stationID : stations)
            if (LowByte(stationID) != except) ++needed;
        // An empty list must not count as complete, or a station outside a session would end the
        // race.
        if (needed == 0 || stoppedAmong(stations, except) < needed) return;
        // Cleared under the lock that covered the count, so a second caller finds no stops and the
        // end is not queued twice.
        raceStops.reset();
    }
    // The track's script runs on the main thread only.
    deferCall('[', 0, "");
    std::lock_guard lock(NetLock());
    TNetworkManager::race.raceClock.Stop();
}

void TNetGameController::recordRaceStop(uint32_t stationID)
{
    std::lock_guard lock(raceStopLock);
    // A repeated stop sets the same bit and counts once.
    raceStops.set(LowByte(stationID));
}

uint32_t TNetGameController::stoppedStations()
{
    const std::vector<uint32_t> stations = sessionStations();
    std::lock_guard lock(raceStopLock);
    return stoppedAmong(stations, kEveryStation);
}

void TNetGameController::resetRaceStops()
{
    std::lock_guard lock(raceStopLock);
    raceStops.reset();
}

// True while one of the first players, other than the local one, has sent no results but still
// may: its station is in the session, or left less than kLeaverResultsMs ago. Players here are
// slot numbers, as in resultsFrom.
bool TNetGameController::awaitsResults(uint32_t players, uint32_t localPlayer)
{
    const std::vector<uint32_t> stations = sessionStations();
    const uint32_t received = resultsFrom;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(NetLock());
    for (uint32_t player = 1; player <= std::min<uint32_t>(players, kMaxPlayers); ++player) {
        if (player == localPlayer || received & 1u << (player - 1)) continue;
        const uint32_t station = gStationTable.stationIDs[player - 1];
        if (std::any_of(stations.begin(), stations.end(), [&](uint32_t s) { return LowByte(s) == station; }))
            return true;
    }
    // Leavers whose results are not in, for a while after their leave.
    for (uint32_t station = 1; station < departedPlayers.size(); ++station) {
        if (!departed.test(station) || !departedPlayers[station]) continue;
        const int record = PlayerRecord(departedPlayers[station]);
        // A leave puts the leaver's record behind the remaining ones, so it is awaited only if
        // players still covers that slot.
        if (record < 0 || uint32_t(record) >= std::min<uint32_t>(players, kMaxPlayers) ||
            uint32_t(record) + 1 == localPlayer || received & 1u << record)
            continue;
        if (now - departedAt[station] < std::chrono::milliseconds(kLeaverResultsMs)) return true;
    }
    return false;
}

// Takes the slot number, not the race number: slot 3 is bit 2, value 4.
bool TNetGameController::hasResults(uint32_t player) const
{
    return player >= 1 && player <= kMaxPlayers && (resultsFrom.load() & 1u << (player - 1)) != 0;
}

// Exchanges the results bits of two slots when their records change places. With a 1, b 3 and
// notes 001 in binary, the result is 100.
void TNetGameController::swapResultsNotes(uint32_t a, uint32_t b)
{
    if (a == b || a < 1 || b < 1 || a > kMaxPlayers || b > kMaxPlayers) return;
    const uint32_t bitA = 1u << (a - 1), bitB = 1u << (b - 1);
    uint32_t notes = resultsFrom.load();
    while (true) {
        uint32_t swapped = notes & ~(bitA | bitB);
        if (notes & bitA) swapped |= bitB;
        if (notes & bitB) swapped |= bitA;
        // If another thread changed the bits meanwhile, the exchange fails and reloads notes, and
        // the swap is worked out again from the new value.
        if (resultsFrom.compare_exchange_weak(notes, swapped)) return;
    }
}

// Drops the link from leavers to their players, so later results from them find no record and
// awaitsResults stops waiting for them. The departed bits stay, so listPlayer still refuses those
// stations.
void TNetGameController::forgetLeavers()
{
    std::lock_guard lock(NetLock());
    departedPlayers.fill(0);
    outByLeave.reset();
}

// Clears the start and quit orders that messages set, so that those of one race do not act on the
// next. Results and out marks are left as they are.
void TNetGameController::resetRaceCounters()
{
    updateNeeded = 1;
    startReceived = 0;
    emergencyQuit = 0;
    std::lock_guard lock(NetLock());
    for (TNetPlayerInfo& player : gStationTable.players) player.rank = 0;
}

}  // namespace netplay

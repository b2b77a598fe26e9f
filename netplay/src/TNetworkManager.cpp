// The network manager's start-up and shutdown, the game list, and creating,
// joining, leaving and ending games.
#include "netplay/TNetworkManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "ObjDup/DOCtrlInterface.h"
#include "Session/NetKitObject.h"
#include "Utility/SystemError.h"
#include "game/core/PlayerMessage.h"
#include "game/core/TIniFile.h"
#include "game/core/Timer.h"
#include "game/core/Trace.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "inetplay/GameClient.h"
#include "inetplay/GameServer.h"
#include "inetplay/ListRetr.h"
#include "netplay/NetGameObjects.h"
#include "netplay/NetListeners.h"
#include "netplay/TNetGameController.h"
#include "platsock/WinSockAddress.h"
#include "platwin/WinHandle.h"
#include "platwin/WinTime.h"

namespace netplay {

namespace {

constexpr DWORD kPollMs = 10;
// On shutdown a host repeats its quit message for one second, with more than 50 ms between two
// sends.
constexpr uint32_t kQuitBurstMs = 1000;
constexpr uint32_t kQuitRepeatMs = 50;
// How long the main thread waits for a stopped library thread before it frees
// what that thread may still call.
constexpr DWORD kThreadEndWaitMs = 2000;

// The clock is cut to 32 bits, yet unsigned differences stay right when it wraps: 0x10 -
// 0xFFFFFFF0 is 0x20, or 32 ms.
uint32_t Now() { return static_cast<uint32_t>(GetTimeMs()); }

// Why the networking kit failed the calling thread's last request, in its own
// words.
std::string KitFailure()
{
    const uint32_t code = netkit::SystemError::GetLast();
    if (code == 0) return "the networking kit gave no reason";
    // Starts empty, so that a lookup which succeeds without writing a text still ends in the
    // hexadecimal fallback.
    char text[160] = "";
    if (!netkit::SystemError::GetErrorText(code, text, sizeof text) || text[0] == '\0')
        std::snprintf(text, sizeof text, "the networking kit's error %08X", static_cast<unsigned>(code));
    return text;
}

// Polls every 10 ms until done() or the clock passes the limit.
template <class F>
void PollUntil(F&& done, uint32_t limitMs)
{
    // The clock is shared by all waits, so done() must not start another PollUntil. The condition
    // is tested before the first sleep, and a timeout is not reported: callers look at their flags
    // again afterwards.
    TNetworkManager::connectionClock.Start();
    while (!done() && TNetworkManager::connectionClock.Elapsed() < limitMs) Sleep(kPollMs);
    TNetworkManager::connectionClock.Stop();
}

// Ends and frees the Internet game client, if there is one. joinGame calls it before making a new
// client, and terminate before it deletes the listener that the client was given.
void StopGameClient()
{
    if (!TNetworkManager::gameClient) return;
    TNetworkManager::gameClient->Stop();
    TNetworkManager::gameClient->WaitForEnd(kThreadEndWaitMs);
    delete TNetworkManager::gameClient;
    TNetworkManager::gameClient = nullptr;
}

// Ends the meta server retrieval and frees it. The thread received this object as its argument, so
// it is cancelled and waited for before the delete.
void EndListRetrieval()
{
    quro_ipd::_internal::ListRetr* retrieval = TNetworkManager::listRetrieval;
    if (!retrieval) return;
    retrieval->thread.Cancel();
    // A retrieval whose thread could not be created has no handle to wait for.
    if (HANDLE thread = retrieval->thread.Thread()) WaitForSingleObject(thread, kThreadEndWaitMs);
    delete retrieval;
    TNetworkManager::listRetrieval = nullptr;
}

// Returns the race's shared state to its starting values in one locked step. It takes NetLock
// itself, so init calls it outside its own locked blocks.
void ResetRaceState()
{
    TNetRaceState& race = TNetworkManager::race;
    std::lock_guard lock(NetLock());
    race.buffers.Reset();
    race.raceRunning = 0;
    race.fragCount = 0;
    race.won = 0;
    race.localHasFlag = 0;
    race.flagHolder = 0;
    race.flagGraceTime = 0;
    race.lastPodTime = race.lastNetTime = race.lastFrags = 0;
    race.totalPodTime = race.totalNetTime = race.totalFrags = 0;
    std::memset(race.rankTable, 0, sizeof race.rankTable);
    race.totalRankingDone = 0;
}

}  // namespace

// Brings the manager from nothing to ready and returns 1, or returns 0 with the controller and the
// kit freed again. Defaults come first, then the controller, the kit built on it, the settings
// from network.ini, and last the listeners. The player's name is not reset, so it survives the
// restart after a failed join.
int TNetworkManager::init()
{
    // A second start-up ends the first: one controller and one kit at a time.
    if (isInitialized()) terminate();
    raceKind = kRaceKindArcade;
    gameType = kGameTypeSolo;
    localStationState = kStationNotInGame;
    localTeam = 2;
    metaServerPort = kDefaultMetaServerPort;
    joinTimeout = kDefaultJoinTimeoutMs;
    CopyText(joinPassword, sizeof joinPassword, kDefaultJoinPassword);
    localObjectsCreated = 0;
    localPlayerNumber = 0;
    raceCounter = 0;
    localPodObject = nullptr;
    localPlayerObject = nullptr;
    localStationObject = nullptr;
    gameObject = nullptr;
    ResetRaceState();
    {
        std::lock_guard lock(NetLock());
        gPlayerList.Clear();
    }

    controller = new (std::nothrow) TNetGameController();
    // Allocation can give null and construction can give an invalid object; the delete below is
    // right for both.
    if (!controller || !controller->IsValid()) {
        TraceError("NETWORK NOT INITIALIZED");
        delete controller;
        controller = nullptr;
        return 0;
    }
    TraceInfo("###KV Net Game Controler Interface created.");
    if (!netkit::NetworkSubsystem::SetSilenceTimeout(kSilenceTimeoutMs))
        TraceError("TNetworkManager: failed to set the timeout");

    netkit::NetKitObject::SetRegisterNetGameClasses(&RegisterNetGameClasses);
    // The kit receives the controller's pointer, so the controller must outlive it. The failure
    // path below and terminate therefore both delete the kit first.
    netKit = new (std::nothrow) netkit::NetKitObject(controller, nullptr);
    if (!netKit || !netKit->IsValid()) {
        TraceError("Unable to create a NetKit object (not valid).");
        // Nothing of a failed start-up stays behind.
        delete netKit;
        netKit = nullptr;
        delete controller;
        controller = nullptr;
        return 0;
    }
    TraceInfo("###KV NetKit object created.");
    TraceInfo("Starting...");
    netkit::NetKitObject::TraceVersion("Kolvanta3");

    TIniFile ini;
    // Without a loadable file the defaults set above stay in force.
    if (ini.Load("network.ini")) {
        const char* text = nullptr;
        float number = 0;
        ini.GetValue("META_SERVER_IP", nullptr, &text);
        CopyText(metaServerAddress, sizeof metaServerAddress, text);
        ini.GetValue("META_SERVER_PORT", &number, nullptr);
        // Numbers arrive as float, which holds every whole number up to 16,777,216 exactly, so no
        // port is rounded.
        metaServerPort = static_cast<uint32_t>(number);
        ini.GetValue("GZ_TIMEOUT", &number, nullptr);
        joinTimeout = static_cast<uint32_t>(number);
        // Replaced only when the key is found; otherwise the default password stays.
        if (ini.GetValue("JOIN_PASSWORD", nullptr, &text)) CopyText(joinPassword, sizeof joinPassword, text);
    }

    {
        std::lock_guard lock(NetLock());
        for (TNetPlayerInfo& player : gStationTable.players) {
            player.podDesign[0] = '\0';
            player.out = 0;
            player.startPosition = 0;
            player.state = 0;
            player.team = 0;
            player.rank = 0;
            for (int32_t& result : player.results) result = 0;
        }
        std::memset(gStationTable.lastUpdateTime, 0, sizeof gStationTable.lastUpdateTime);
    }
    // Made only after the last step that can fail, so the early returns above have no listeners to
    // free.
    listListener = new TNetGameListListener();
    serverListener = new TNetGameServerListener();
    clientListener = new TNetGameClientListener();
    // The slots hold -1 until createGame or joinGame copies those of a game record.
    for (int32_t& slot : raceSlots) slot = -1;
    initialised = 1;
    return 1;
}

// Takes the manager down in the reverse order of its dependencies: library threads, listeners, a
// host's farewell, the kit, then the controller. It returns 0 when there was nothing to end, so a
// repeated call does no harm.
int TNetworkManager::terminate()
{
    TraceInfo("TNetworkManager::terminate()");
    if (!isInitialized()) return 0;
    // The library's threads end before the listeners they call go.
    EndListRetrieval();
    StopGameClient();
    delete listListener;
    delete serverListener;
    delete clientListener;
    listListener = nullptr;
    serverListener = nullptr;
    clientListener = nullptr;

    if (controller && controller->IsPrimary()) {
        // The session answers the stations' listings until the kit goes,
        // after the quit message: what it answers says that its host left,
        // and no listing offers the game any more.
        {
            std::lock_guard lock(NetLock());
            if (gCurrentGameRecord) gCurrentGameRecord->openState = kGameHostLeft;
        }
        // Published after the locked block has ended, so NetLock is not held here during the call
        // into the controller.
        controller->publishGameRecord();
        controller->sendEmergencyQuit();
        const uint32_t first = Now();
        uint32_t last = first;
        // The calling thread stays here for the whole second, and the kit remains alive meanwhile
        // so that the repeats can go out.
        while (Now() - first < kQuitBurstMs) {
            Sleep(kPollMs);
            if (Now() - last > kQuitRepeatMs) {
                controller->sendEmergencyQuit();
                last = Now();
            }
        }
    }
    initialised = 0;
    if (netKit && netKit->IsValid()) delete netKit;
    else TraceError("NetKit object not valid");
    netKit = nullptr;
    // Only now, with the kit gone, does nothing in the kit refer to the controller any more.
    delete controller;
    controller = nullptr;
    // Only the pointers are dropped here; the calls that delete the station and game objects are
    // in gameDeinit.
    localPodObject = nullptr;
    localPlayerObject = nullptr;
    localStationObject = nullptr;
    gameObject = nullptr;
    raceCounter = 0;
    return 1;
}

// Without a controller the answer is 1: a player without a network counts as a single station.
// getLocalStationID, isGameMaster and masterReadyToRegister follow the same rule, so callers need
// no special case for solo play.
uint32_t TNetworkManager::getNbStations() { return controller ? controller->GetNbStations() : 1; }

uint32_t TNetworkManager::getNbConnectedPlayers() { return getNbStations(); }

uint32_t TNetworkManager::getLocalStationID() { return controller ? controller->GetStationID() : 1; }

// Refreshes the game list and moves the open games to its front. Kind 1 searches the local
// network, kind 2 asks the meta server and blocks for up to joinTimeout, and any other kind only
// reorders what is already listed.
void TNetworkManager::enumerateGames(const char*, int kind)
{
    if (!isInitialized()) {
        TraceError("TNetworkManager::enumerateGames(): Network not initialized !");
        return;
    }
    if (kind == 1) {
        controller->discoverLanGames();
    } else if (kind == 2) {
        controller->clearGameList();
        // A retrieval left from an earlier call has to end before its pointer is overwritten.
        EndListRetrieval();
        auto* retrieval = new quro_ipd::_internal::ListRetr();
        retrieval->address.sin_addr.s_addr = platsock::inet_addr(metaServerAddress);
        // The socket address takes its port in network byte order.
        retrieval->address.sin_port = platsock::htons(static_cast<uint16_t>(metaServerPort));
        retrieval->listener = listListener;
        listRetrieval = retrieval;
        // Set before the thread exists. Set afterwards, it could overwrite the 0 of a retrieval
        // that had already finished, and the wait below would run to its limit.
        listListener->busy = 1;
        try {
            retrieval->thread = quro_ipd::KThread::Create(nullptr, 0, quro_ipd::_internal::ListRetr::Run, retrieval, 0,
                                                          &retrieval->threadId);
        } catch (...) {
            // A failed creation is turned into an empty thread, which the next test recognises.
            retrieval->thread = quro_ipd::KThread();
        }
        // With no thread to clear the flag, it is cleared here, and the wait ends at its first
        // test.
        if (retrieval->thread.IsEmpty()) listListener->busy = 0;
        // A meta server that never ends its list holds the menu no longer
        // than a join may take.
        PollUntil([] { return listListener->busy.load() == 0; }, joinTimeout);
        // Needed after a finished list as well as after a timeout, since the retrieval object has
        // to be freed in both cases.
        EndListRetrieval();
    }
    // Open games first.
    std::lock_guard lock(NetLock());
    // Each game that is not open changes places with the next open one behind it. Closed A, open
    // B, open C becomes B, A, C and then B, C, A. The order among closed games may change, and an
    // index taken before this call may now mean another game.
    for (int i = 0; i < gGameList.count; ++i) {
        if (gGameList.records[i].openState == kGameOpen) continue;
        for (int j = i + 1; j < gGameList.count; ++j)
            if (gGameList.records[j].openState == kGameOpen) {
                std::swap(gGameList.records[i], gGameList.records[j]);
                break;
            }
    }
}

uint8_t TNetworkManager::getNbGames()
{
    if (!isInitialized()) return 0;
    std::lock_guard lock(NetLock());
    return gGameList.count;
}

// Gives a pointer to the shared record itself, not a copy, so a later enumerateGames can put
// another game behind it. Null means not initialised, no valid list or an index out of range.
TNetGameInfo* TNetworkManager::getGameInfos(int index)
{
    if (!isInitialized()) {
        TraceError("TNetworkManager::getGameInfos(): Network not initialized !");
        return nullptr;
    }
    std::lock_guard lock(NetLock());
    // A host gets the record of its own game, whatever the index; it is null if there is none.
    if (controller->IsPrimary()) return gCurrentGameRecord;
    if (!gGameList.valid || index < 0 || index >= gGameList.count) return nullptr;
    return &gGameList.records[index];
}

// Creates a game with this station as host and returns 1, or 0 on failure. Records with the
// Internet protocol are refused here. The caller's record is changed: its host name becomes the
// local player's name.
int TNetworkManager::createGame(TNetGameInfo* record, const char* password)
{
    if (!isInitialized()) {
        TraceError("TNetworkManager::createGame(): Network not initialized !");
        return 0;
    }
    if (!record || record->protocol == kProtocolInternet) return 0;
    TraceInfo("Creating the game %s...", record->gameName);
    // Filled in before createNetGame, so that the record handed over already names the host.
    CopyText(record->hostName, sizeof record->hostName, localPlayerName);
    if (!controller->createNetGame(record)) {
        TraceError("___Unable to create a network game");
        // The menu says that it failed; the player learns why, traces or not.
        ShowPlayerMessagef("The network game cannot be created: %s.", KitFailure().c_str());
        return 0;
    }
    TraceInfo("###Game created");
    raceKind = record->raceKind;
    gameType = record->gameType;
    // The host plays the races it publishes.
    for (int i = 0; i < kRaceSlots; ++i) raceSlots[i] = record->raceSlots[i];
    // Only the low byte of the ID is used as the station number: 0x102 gives 2.
    const uint32_t station = getLocalStationID() & 0xFF;
    {
        std::lock_guard lock(NetLock());
        // Entry 0 of the station table belongs to the host; joinGame puts the host's name in the
        // same place.
        TNetPlayerInfo& host = gStationTable.players[0];
        CopyText(host.name, sizeof host.name, localPlayerName);
        CopyText(host.password, sizeof host.password, password);
        host.state = kPlayerInfoReceived;
    }
    localStationObject = NetStationDO::Create();
    if (localStationObject) {
        // Attributes first: the discovery that publishing sends carries them.
        localStationObject->setAttributes(station, StationNameOf(localPlayerName), kStationHosting, localTeam);
        NetStationDO::Publish(localStationObject);
    }
    // Must precede updateLocalPlayer, which sends the state it finds in this field.
    localStationState = kStationHosting;
    updateLocalPlayer();
    gameObject = NetGameDO::Create();
    if (gameObject) NetGameDO::Publish(gameObject);
    localPlayerNumber = 1;
    // Taken only now, because updateLocalPlayer above locks NetLock itself.
    std::lock_guard lock(NetLock());
    gStationTable.stationIDs[0] = station;
    return 1;
}

// Returns 1 when joined and 0 when the game could not be reached or joined. It returns -1 when an
// Internet game server was reached but did not accept the player, be it by refusal or by silence.
// An Internet join passes two waits, so it can block for twice joinTimeout before the join proper
// begins.
int TNetworkManager::joinGame(int index, const char* playerName, const char* password)
{
    if (!isInitialized()) {
        TraceError("TNetworkManager::joinGame(): Network not initialized !");
        return 0;
    }
    {
        std::lock_guard lock(NetLock());
        // Stored before anything is sent, because the request to the Internet game server carries
        // this name.
        CopyText(localPlayerName, sizeof localPlayerName, playerName);
    }
    // A local copy, so the waits below need no lock on the game list.
    TNetGameInfo listed;
    if (controller->getGameRecord(index, listed) && listed.protocol == kProtocolInternet) {
        // The host's Internet game server admits the player first.
        StopGameClient();
        gameClient = new quro_ipd::GameClient();
        // Both flags are cleared before Start; cleared later, they could wipe out an answer that
        // had already come.
        clientListener->connected = 0;
        clientListener->failed = 0;
        gameClient->Start(listed.hostAddress, listed.port, clientListener);
        PollUntil([] { return clientListener->connected || clientListener->failed; }, joinTimeout);
        // The client is kept on this return and the next; the next Internet join or terminate
        // stops and frees it.
        if (!clientListener->connected) return 0;
        // The second exchange needs its own clean flags, again set before the request goes out.
        clientListener->accepted = 0;
        clientListener->failed = 0;
        gameClient->Send(joinPassword, localPlayerName);
        PollUntil([] { return clientListener->accepted || clientListener->failed; }, joinTimeout);
        if (!clientListener->accepted) return -1;
    }
    if (!controller->joinGameAt(index, playerName, password)) {
        // A fresh kit for the next attempt.
        terminate();
        // The controller and the listeners are new objects from here on, and settings such as race
        // kind and team are back at their defaults.
        init();
        return 0;
    }
    const uint32_t station = getLocalStationID() & 0xFF;
    localStationObject = NetStationDO::Create();
    if (localStationObject) {
        // Attributes first: the discovery that publishing sends carries them.
        localStationObject->setAttributes(station, StationNameOf(localPlayerName), kStationJoined, 2);
        NetStationDO::Publish(localStationObject);
    }
    {
        std::lock_guard lock(NetLock());
        CopyText(localPlayerName, sizeof localPlayerName, playerName);
    }
    localStationState = kStationJoined;
    // Sends the attributes again, now with localTeam in place of the fixed team 2 given before
    // publishing.
    updateLocalPlayer();
    TraceInfo("PLAYER %s HAS STATION ID %d", localPlayerName, static_cast<int>(station));
    std::lock_guard lock(NetLock());
    // With no current record, the race slots, race kind and game type keep their former values,
    // and the join still counts as successful.
    if (gCurrentGameRecord) {
        for (int i = 0; i < kRaceSlots; ++i) raceSlots[i] = gCurrentGameRecord->raceSlots[i];
        raceKind = gCurrentGameRecord->raceKind;
        gameType = gCurrentGameRecord->gameType;
        CopyText(gStationTable.players[0].name, kPlayerNameSize, gCurrentGameRecord->hostName);
    }
    raceCounter = 0;
    return 1;
}

// Only writes to the trace and changes no state; the work of ending a game is in terminateGame.
void TNetworkManager::gameTerminate()
{
    TraceInfo("gameTerminate()");
    if (!isInitialized()) TraceError("TNetworkManager::gameTerminate(): Network not initialized !");
}

// Brings this station's own station objects in line with the local name, state and team. Callers
// change those fields first and must not hold NetLock, which is taken here to copy the name.
void TNetworkManager::updateLocalPlayer()
{
    if (!isInitialized()) return;
    const uint32_t station = getLocalStationID() & 0xFF;
    // The name is copied under the lock and used after it, so the lock is not held while
    // attributes are sent.
    StationName name;
    {
        std::lock_guard lock(NetLock());
        name = StationNameOf(localPlayerName);
    }
    const uint32_t state = localStationState;
    const uint32_t team = localTeam;
    ForEachOwn<NetStationDO>([&](NetStationDO* object) {
        // The same values are sent and then set on the object itself, so both carry the same
        // attributes.
        object->sendSetAttributes(station, name, state, team);
        object->setAttributes(station, name, state, team);
    });
}

int isGameMaster()
{
    TNetGameController* controller = TNetworkManager::controller;
    return controller ? (controller->IsPrimary() ? 1 : 0) : 1;
}

uint32_t masterReadyToRegister()
{
    TNetGameController* controller = TNetworkManager::controller;
    return controller ? controller->startReceived.load() : 1;
}

// Lets a host leave and shut its network down; for a station that is not the host it does nothing
// beyond the trace. The other stations are told first, while controller and kit still exist, and
// only then are the game and the manager ended.
void leaveGame()
{
    TraceInfo("leaveGame()");
    TNetGameController* controller = TNetworkManager::controller;
    // The initialised test comes first, as the controller may be null when it fails.
    if (!TNetworkManager::isInitialized() || !controller->IsPrimary()) return;
    {
        std::lock_guard lock(NetLock());
        if (gCurrentGameRecord) gCurrentGameRecord->openState = kGameHostLeft;
    }
    controller->publishGameRecord();
    controller->sendEmergencyQuit();
    controller->notifyUpdate();
    // This publishes the record once more, now as kGameClosed. If the station is still primary
    // afterwards, terminate sets kGameHostLeft again before its own farewell.
    terminateGame();
    TNetworkManager::terminate();
}

// Ends the game but leaves the manager initialised. The result is 1, except for a host whose
// EndApplication fails, which gives 0; with no network there is nothing to end and it returns 1.
int terminateGame()
{
    TraceInfo("terminateGame()");
    if (!TNetworkManager::isInitialized()) return 1;
    TNetGameController* controller = TNetworkManager::controller;
    if (TNetworkManager::gameServer) {
        // Stopped before it is freed, and the pointer is cleared so that a second call skips this
        // block.
        TNetworkManager::gameServer->Stop();
        delete TNetworkManager::gameServer;
        TNetworkManager::gameServer = nullptr;
    }
    // Read once, so that publishing at the start and EndApplication at the end rest on the same
    // answer.
    const bool primary = controller->IsPrimary();
    if (primary) {
        {
            std::lock_guard lock(NetLock());
            if (gCurrentGameRecord) gCurrentGameRecord->openState = kGameClosed;
        }
        controller->publishGameRecord();
    }
    // The local player exists only while there is an entity manager, so both are tested.
    if (gTEntityManager && gTEntityManager->player1) gTEntityManager->player1->notify(11, 0, 0);
    gameDeinit();
    controller->notifyUpdate();
    if (primary) return controller->EndApplication() ? 1 : 0;
    return 1;
}

// Deletes the game's network objects: first the two the manager holds, then whatever the kit's
// control interface still has.
void gameDeinit()
{
    TraceInfo("gameDeinit()");
    if (TNetworkManager::gameObject) TNetworkManager::gameObject->Delete();
    if (TNetworkManager::localStationObject) TNetworkManager::localStationObject->Delete();
    // Cleared so that a later call does not delete the same objects twice.
    TNetworkManager::gameObject = nullptr;
    TNetworkManager::localStationObject = nullptr;
    // There may be no control interface, in which case this step is skipped.
    if (netkit::UserDOCtrlInterface* control = netkit::UserDOCtrlInterface::GetInstance()) control->DeleteAllDOs();
}

}  // namespace netplay

#pragma once
// The game's single entry into network play: free functions over static data,
// called from the network menus' script functions, the race loop and the game
// objects. Everything but the listeners' flags runs on the main thread.
#include <atomic>
#include <cstdint>

#include "game/core/TClock.h"
#include "netplay/TNetGameInfo.h"
#include "netplay/TNetPlayerInfo.h"
#include "netplay/TNetRaceState.h"

namespace netkit {
class NetKitObject;
}
namespace quro_ipd {
class GameClient;
class GameServer;
namespace _internal {
class ListRetr;
}
}  // namespace quro_ipd

namespace netplay {

class TNetGameController;
class TNetGameListListener;
class TNetGameServerListener;
class TNetGameClientListener;
class NetGameDO;
class NetPodDO;
class NetStationDO;
class NetPlayerDO;

constexpr uint16_t kDefaultMetaServerPort = 5555;
constexpr uint32_t kDefaultJoinTimeoutMs = 10000;
constexpr const char* kDefaultJoinPassword = "ZERW";
constexpr uint32_t kSilenceTimeoutMs = 30000;
constexpr int kDesignNames = 5;

class TNetworkManager {
public:
    // Start-up and the game list.
    static int init();
    static int terminate();
    static uint32_t isInitialized() { return initialised.load(std::memory_order_acquire); }
    static uint32_t getNbStations();
    static uint32_t getNbConnectedPlayers();
    static uint32_t getLocalStationID();
    static void enumerateGames(const char* filter, int kind);
    static uint8_t getNbGames();
    static TNetGameInfo* getGameInfos(int index);
    static int createGame(TNetGameInfo* record, const char* password);
    static int joinGame(int index, const char* playerName, const char* password);
    static void gameTerminate();
    // Publishes the local station's attributes to every station.
    static void updateLocalPlayer();
    // Pod designs.
    static void sendPodDesign(const char* name0, const char* name1, const char* name2, const char* name3,
                              const char* name4);
    static int getPlayerDesign(uint32_t player);

    // The race: start, readiness, events.
    static void gameInit();
    static void readyToPlay(int finalBurst);
    static int addEvent(NetGameEvent* event);
    static void processEvents();
    // Results and rankings.
    static void sendRaceResults();
    static void sendRaceStopped();
    static void computeRaceRanking();
    static void computeTotalRanking();
    static int getResultAt(int index);
    static int getPlayerAt(int index);
    // The local player did not finish the race: its total counts the race's
    // stand-in once every other station's results are in, or, `now`, with
    // those that came (the next race starts).
    static void settleStandIn(bool now);

    // ---- static data
    static inline std::atomic<uint32_t> initialised{0};
    static inline TNetGameController* controller = nullptr;
    static inline netkit::NetKitObject* netKit = nullptr;
    static inline NetPodDO* localPodObject = nullptr;
    static inline NetPlayerDO* localPlayerObject = nullptr;
    static inline NetStationDO* localStationObject = nullptr;
    static inline NetGameDO* gameObject = nullptr;
    static inline uint32_t localObjectsCreated = 0;
    // Written and read under NetLock() once network play is up.
    static inline char localPlayerName[kPlayerNameSize] = {};
    static inline std::atomic<uint32_t> localPlayerNumber{0};
    // Read by the kit's threads when a station joins (updateLocalPlayer).
    static inline std::atomic<uint32_t> localStationState{kStationNotInGame};
    static inline std::atomic<uint32_t> localTeam{2};
    static inline uint32_t raceKind = kRaceKindArcade;
    static inline uint32_t gameType = kGameTypeSolo;
    static inline int32_t raceSlots[kRaceSlots] = {-1, -1, -1, -1, -1};
    static inline uint32_t raceCounter = 0;

    // network.ini
    static inline char metaServerAddress[16] = {};
    static inline uint32_t metaServerPort = kDefaultMetaServerPort;
    static inline uint32_t joinTimeout = kDefaultJoinTimeoutMs;
    // The password an Internet game's host is asked to join with.
    static inline char joinPassword[kPasswordSize] = {};

    // The Internet-play library's objects and their listeners.
    static inline quro_ipd::_internal::ListRetr* listRetrieval = nullptr;
    static inline quro_ipd::GameServer* gameServer = nullptr;
    static inline quro_ipd::GameClient* gameClient = nullptr;
    static inline TNetGameListListener* listListener = nullptr;
    static inline TNetGameServerListener* serverListener = nullptr;
    static inline TNetGameClientListener* clientListener = nullptr;
    static inline TClock connectionClock;

    // The five names of the last design read by getPlayerDesign, and the
    // player's start position.
    static inline char designNames[kDesignNames][kPlayerNameSize] = {};
    static inline int32_t designStartPosition = 0;

    // The race, its events and its results.
    static inline TNetRaceState race;
};

// Session queries and endings.
int isGameMaster();
uint32_t masterReadyToRegister();
void leaveGame();
int terminateGame();
void gameDeinit();
// Readiness and the end of a race.
int playersReady();
void clientReadyToPlay();
void endGame();

}  // namespace netplay

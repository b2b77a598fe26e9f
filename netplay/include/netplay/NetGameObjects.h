#pragma once
// The game's four classes of duplicated objects. Each station masters its own
// pod, station and player object, the host also the game object; the others
// hold duplicas. Their remote methods announce a station's attributes and
// stream the local pod's and missiles' states and the local game events.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <tuple>

#include "ObjDup/DOClassTemplate.h"
#include "ObjDup/DataSet.h"
#include "Utility/Time.h"
#include "game/core/TKeyList.h"
#include "netplay/TNetRaceState.h"

namespace netplay {

enum : uint32_t {
    kNetPodClassID = 7,
    kNetGameClassID = 8,
    kNetPlayerClassID = 9,
    kNetStationClassID = 10,
};
constexpr size_t kStationNameSize = 16;
using StationName = std::array<uint8_t, kStationNameSize>;
// A player's name as a station object holds it: cut to the field, zero-padded.
StationName StationNameOf(const char* name);
using NetStateWords = std::array<uint32_t, kNetStateWords>;

// The data set of pod and player objects; one counter set "Player" serves both.
// ulFirst holds the object's player number as its master last set it, so that
// the discovery that builds a duplica carries it: a `setPlayer` call that came
// before the object is dropped, and a pod copy without its player would never
// follow its pod. Packed and read under NetLock(), as the master sets it on
// the main thread while the kit's threads may pack a discovery.
struct PlayerDataSet : netkit::DataSet {
    static constexpr char NAME[] = "Player";
    uint32_t ulFirst = 0;
    uint32_t ulSecond = 0;
    void PackFields(netkit::Message& message, bool discovery);
    bool UnpackFields(netkit::Message& message);
};

// The station object's data set holds its station's attributes as its master
// last set them, so that the discovery that builds a duplica carries them: a
// station learns a player even when the announcing call reached it before the
// object did (a call to an object it does not hold is dropped). ulFirst is the
// station ID (0 before any attributes), ulSecond the state in its low 16 bits
// and the team in its high 16. The master's attributes change on the main and
// the kit's threads while a discovery may be packed: the fields are packed and
// read under NetLock().
struct PlayerAttributesDataSet : netkit::DataSet {
    static constexpr char NAME[] = "PlayerAttributes";
    uint32_t ulFirst = 0;
    uint32_t ulSecond = 0;
    StationName name = {};
    void PackFields(netkit::Message& message, bool discovery);
    bool UnpackFields(netkit::Message& message);
};

// The player number a duplica's data set brought, or `current` on a master
// or when the master had set none.
uint8_t PlayerFromDataSet(const netkit::DuplicatedObject& object, const PlayerDataSet& dataSet, uint8_t current);
// A master's player number, set on the object and in its data set.
void SetOwnPlayer(PlayerDataSet& dataSet, uint8_t& player, uint32_t number);

// What the four classes share: the "Approving" fault recovery and the class
// lock taken by the destructor and the property hooks.
template <class X>
class NetGameObject : public netkit::DOObjectTemplate<X> {
public:
    ~NetGameObject() { std::lock_guard lock(s_classLock); }
    bool ApproveFaultRecovery();
    void PropertyWillChange(uint32_t, uint32_t, uint32_t) { std::lock_guard lock(s_classLock); }
    void PropertyHasChanged(uint32_t, uint32_t, uint32_t) { std::lock_guard lock(s_classLock); }

private:
    static inline std::mutex s_classLock;
};

class NetGameDO : public NetGameObject<NetGameDO> {
public:
    static constexpr uint32_t CLASS_ID = kNetGameClassID;
    static constexpr auto Methods() { return std::tuple{netkit::RemoteMethod<&NetGameDO::update>{"update", netkit::CALL_TO_DUPLICAS}}; }

    void update(uint64_t) {}

    netkit::Time time;
};

class NetPodDO : public NetGameObject<NetPodDO> {
public:
    static constexpr uint32_t CLASS_ID = kNetPodClassID;
    static constexpr auto DataSets() { return std::tuple{&NetPodDO::dataSet}; }
    static constexpr auto Methods()
    {
        return std::tuple{netkit::RemoteMethod<&NetPodDO::setMissile>{"setMissile", netkit::CALL_TO_DUPLICAS},
                          netkit::RemoteMethod<&NetPodDO::setPlayer>{"setPlayer", netkit::CALL_TO_DUPLICAS},
                          netkit::RemoteMethod<&NetPodDO::update>{"update", netkit::CALL_TO_DUPLICAS}};
    }

    // Bodies, run where the call arrives.
    void setMissile(uint64_t key) { pendingMissileKey = key; }
    void setPlayer(uint32_t number) { player = static_cast<uint8_t>(number); }
    void update(NetStateWords words);
    // A duplica built from a discovery takes the player its data set brought.
    void InitDO() { player = PlayerFromDataSet(*this, dataSet, player); }

    // Stubs: to every duplica.
    bool sendSetMissile(uint64_t key) { return this->template CallRemote<&NetPodDO::setMissile>(key); }
    bool sendSetPlayer(uint32_t number) { return this->template CallRemote<&NetPodDO::setPlayer>(number); }
    bool sendUpdate(const NetStateWords& words) { return this->template CallRemote<&NetPodDO::update>(words); }

    PlayerDataSet dataSet;
    uint8_t player = 0;
    uint64_t pendingMissileKey = 0;
    netkit::Time lastUpdate;
};

class NetStationDO : public NetGameObject<NetStationDO> {
public:
    static constexpr uint32_t CLASS_ID = kNetStationClassID;
    static constexpr auto DataSets() { return std::tuple{&NetStationDO::dataSet}; }
    static constexpr auto Methods()
    {
        return std::tuple{netkit::RemoteMethod<&NetStationDO::setAttributes>{"setAttributes", netkit::CALL_TO_DUPLICAS},
                          netkit::RemoteMethod<&NetStationDO::update>{"update", netkit::CALL_TO_DUPLICAS}};
    }

    void setAttributes(uint32_t stationID, StationName stationName, uint32_t newState, uint32_t newTeam);
    void update(uint32_t newState, uint32_t newTeam);
    // A duplica built from a discovery takes the attributes its data set
    // brought, as if their call had come.
    void InitDO();

    bool sendSetAttributes(uint32_t stationID, const StationName& stationName, uint32_t newState, uint32_t newTeam)
    {
        return this->template CallRemote<&NetStationDO::setAttributes>(stationID, stationName, newState, newTeam);
    }

    PlayerAttributesDataSet dataSet;
    uint32_t state = kStationNotInGame;
    uint32_t team = 0;
    char name[kStationNameSize] = {};
    uint32_t station = 0;
};

class NetPlayerDO : public NetGameObject<NetPlayerDO> {
public:
    static constexpr uint32_t CLASS_ID = kNetPlayerClassID;
    static constexpr auto DataSets() { return std::tuple{&NetPlayerDO::dataSet}; }
    static constexpr auto Methods()
    {
        return std::tuple{netkit::RemoteMethod<&NetPlayerDO::setPlayer>{"setPlayer", netkit::CALL_TO_DUPLICAS},
                          netkit::RemoteMethod<&NetPlayerDO::setTeam>{"setTeam", netkit::CALL_TO_DUPLICAS},
                          netkit::RemoteMethod<&NetPlayerDO::update>{"update", netkit::CALL_TO_DUPLICAS}};
    }

    void setPlayer(uint32_t number) { player = static_cast<uint8_t>(number); }
    void setTeam(uint32_t newTeam);
    // A duplica built from a discovery takes the player its data set brought.
    void InitDO() { player = PlayerFromDataSet(*this, dataSet, player); }
    // A game event of this object's player: words 1-2, the type, words 3-4.
    void update(uint64_t words12, uint8_t type, uint64_t words34);

    bool sendSetPlayer(uint32_t number) { return this->template CallRemote<&NetPlayerDO::setPlayer>(number); }
    bool sendUpdate(uint64_t words12, uint8_t type, uint64_t words34)
    {
        return this->template CallRemote<&NetPlayerDO::update>(words12, type, words34);
    }

    PlayerDataSet dataSet;
    uint8_t player = 0;
    uint8_t team = 0;
};

// The team of each player number, filled by the player objects' setTeam.
extern TKeyList gTeamTable;

// Runs f on each object of class X in the store's selection of role `role`
// (ROLE_DUPLICATION_MASTER: the station's own objects; ROLE_DUPLICA: the
// other stations'), in selection order; f returns false to stop.
void ForEachObject(uint32_t classID, uint32_t role, const std::function<bool(netkit::DuplicatedObject*)>& f);
// Runs f on the n-th object (from 0) of the class in that selection, holding
// a reference to it for the call: a duplica goes, on the kit's thread, when
// its station leaves. False when there is no such object.
bool WithObjectAt(uint32_t classID, uint32_t role, int n, const std::function<void(netkit::DuplicatedObject*)>& f);
template <class X, class F>
void ForEachOwn(F&& f)
{
    ForEachObject(X::CLASS_ID, netkit::ROLE_DUPLICATION_MASTER, [&](netkit::DuplicatedObject* object) {
        f(static_cast<X*>(object));
        return true;
    });
}

}  // namespace netplay

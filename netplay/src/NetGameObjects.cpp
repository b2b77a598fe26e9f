/*
 * Shares stations, players and their teams between the machines of a game as duplicated objects,
 * and mirrors them into the local player list and team table. A station's attributes go from
 * setAttributes into its data set, which PackFields writes to a message. On a copy, UnpackFields
 * fills the data set and InitDO passes it to setAttributes again, which updates the player list
 * there. NetLock guards the data sets and both lists, and is held only around the reads and writes
 * themselves. The search functions at the end find objects by role and class in the local store.
 */
#include "netplay/NetGameObjects.h"

#include <cstring>

#include "DC/AuthenticationInfo.h"
#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DOFilter.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/SelectionByProperty.h"
#include "game/core/Trace.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

// Keyed by player number. The value is the team number itself cast to a pointer, not the address
// of anything: it must not be dereferenced or freed.
TKeyList gTeamTable;

template <class X>
bool NetGameObject<X>::ApproveFaultRecovery()
{
    TraceInfo("Approving");
    return true;
}

// The member function above is defined in this source file alone, so each class that uses it needs
// its instantiation here. A new class without such a line would fail to link.
template class NetGameObject<NetGameDO>;
template class NetGameObject<NetPodDO>;
template class NetGameObject<NetStationDO>;
template class NetGameObject<NetPlayerDO>;

namespace {

// Raises the flag that the menus read through NetworkGetUpdateNeeded. Without a controller the
// change goes unannounced.
void SetUpdateNeeded()
{
    if (TNetGameController* controller = TNetworkManager::controller) controller->updateNeeded = 1;
}

// A node for a station the list lacks, unless the controller knows it left.
void ListPlayer(uint32_t stationID, const TNetPlayerInfo& info)
{
    // setAttributes calls this with NetLock held, after its search of the list found no node.
    // Without a controller there is no record of who left, so the station is added directly.
    if (TNetGameController* controller = TNetworkManager::controller) controller->listPlayer(stationID, info);
    else gPlayerList.Add(stationID, info);
}

}  // namespace

StationName StationNameOf(const char* name)
{
    StationName bytes{};
    // Copies up to the zero or the field's size, whichever comes first. "ANNA" gives four
    // characters and zeros after them; a name that fills the field has no closing zero, so readers
    // must not treat the bytes as a C string.
    std::memcpy(bytes.data(), name, strnlen(name, kStationNameSize));
    return bytes;
}

void PlayerDataSet::PackFields(netkit::Message& message, bool)
{
    std::lock_guard lock(NetLock());
    // The order of the fields is the format of the message: UnpackFields must read them in the
    // same order.
    netkit::FieldCodec<uint32_t>::Pack(message, ulFirst);
    netkit::FieldCodec<uint32_t>::Pack(message, ulSecond);
}

bool PlayerDataSet::UnpackFields(netkit::Message& message)
{
    // Both values are read into locals first, so a message that ends early returns false and
    // leaves the data set as it was, not half changed.
    uint32_t first = 0, second = 0;
    if (!netkit::FieldCodec<uint32_t>::Unpack(message, first) || !netkit::FieldCodec<uint32_t>::Unpack(message, second))
        return false;
    std::lock_guard lock(NetLock());
    ulFirst = first;
    ulSecond = second;
    return true;
}

// Only a copy takes its number from the data set. The master keeps its current one, as does a copy
// whose data set holds a number outside 1 to kMaxPlayers, such as the 0 of a set not yet filled.
uint8_t PlayerFromDataSet(const netkit::DuplicatedObject& object, const PlayerDataSet& dataSet, uint8_t current)
{
    if (!object.IsADuplica()) return current;
    std::lock_guard lock(NetLock());
    return dataSet.ulFirst >= 1 && dataSet.ulFirst <= kMaxPlayers ? uint8_t(dataSet.ulFirst) : current;
}

// Sets the object's own number and the data set's first field together, as the copies learn the
// number from that field through PlayerFromDataSet.
void SetOwnPlayer(PlayerDataSet& dataSet, uint8_t& player, uint32_t number)
{
    player = uint8_t(number);
    std::lock_guard lock(NetLock());
    dataSet.ulFirst = number;
}

void PlayerAttributesDataSet::PackFields(netkit::Message& message, bool)
{
    std::lock_guard lock(NetLock());
    netkit::FieldCodec<uint32_t>::Pack(message, ulFirst);
    netkit::FieldCodec<uint32_t>::Pack(message, ulSecond);
    netkit::FieldCodec<StationName>::Pack(message, name);
}

bool PlayerAttributesDataSet::UnpackFields(netkit::Message& message)
{
    // All three fields must be read before any is stored, so the name never belongs to another
    // station than the number beside it.
    uint32_t first = 0, second = 0;
    StationName read{};
    if (!netkit::FieldCodec<uint32_t>::Unpack(message, first) || !netkit::FieldCodec<uint32_t>::Unpack(message, second) ||
        !netkit::FieldCodec<StationName>::Unpack(message, read))
        return false;
    std::lock_guard lock(NetLock());
    ulFirst = first;
    ulSecond = second;
    name = read;
    return true;
}

// Serves both ends: it fills the object's own fields, the data set that is packed for the copies,
// and the station's node in the player list. InitDO calls it on a copy with the values received.
void NetStationDO::setAttributes(uint32_t stationID, StationName stationName, uint32_t newState, uint32_t newTeam)
{
    // The game names stations by one byte: another value names no station and
    // would only grow the player list.
    if (stationID == 0 || stationID > 0xFF) {
        TraceError("station attributes for station %u ignored", stationID);
        return;
    }
    // The name travels as 16 bytes, with or without its zero: 15 characters stay.
    std::memcpy(name, stationName.data(), kStationNameSize - 1);
    name[kStationNameSize - 1] = '\0';
    team = newTeam;
    state = newState;
    station = stationID;
    {
        std::lock_guard lock(NetLock());
        dataSet.ulFirst = stationID;
        // State in the low half, team in the high half: state 2 and team 3 give 0x00030002. Either
        // is cut to 16 bits on the way.
        dataSet.ulSecond = (newState & 0xFFFF) | newTeam << 16;
        dataSet.name = stationName;
        if (TNetPlayerNode* node = gPlayerList.Find(stationID)) {
            // A pod design that came first made the node without a name.
            if (!node->info.name[0]) CopyText(node->info.name, sizeof node->info.name, name);
            node->info.state = static_cast<int32_t>(newState);
            node->info.team = static_cast<int32_t>(newTeam);
        } else {
            // The braces zero the whole record, so the fields not set below start from zero.
            TNetPlayerInfo info{};
            CopyText(info.name, sizeof info.name, name);
            info.state = static_cast<int32_t>(newState);
            info.team = static_cast<int32_t>(newTeam);
            ListPlayer(stationID, info);
        }
    }
    SetUpdateNeeded();
}

void NetStationDO::InitDO()
{
    // The master's own object has its attributes set directly; only a copy has to take them from
    // the data set.
    if (!this->IsADuplica()) return;
    uint32_t stationID, word;
    StationName stationName;
    {
        // Takes a consistent set of the three values and lets go of the lock, since setAttributes
        // locks for itself.
        std::lock_guard lock(NetLock());
        stationID = dataSet.ulFirst;
        word = dataSet.ulSecond;
        stationName = dataSet.name;
    }
    // Nothing yet from a master that had not set its attributes; and a station
    // object taken over from a station that failed names that station, not
    // its new master.
    if (stationID == 0 || stationID != (this->GetMasterStation().GetObjectID() & 0xFF)) return;
    // Undoes the packing of setAttributes: 0x00030002 gives state 2 and team 3.
    setAttributes(stationID, stationName, word & 0xFFFF, word >> 16);
}

void NetStationDO::update(uint32_t newState, uint32_t newTeam)
{
    state = newState;
    team = newTeam;
    {
        std::lock_guard lock(NetLock());
        // A station that is not in the list is not added here; only setAttributes does that.
        if (TNetPlayerNode* node = gPlayerList.Find(station)) {
            node->info.state = static_cast<int32_t>(newState);
            node->info.team = static_cast<int32_t>(newTeam);
        }
    }
    SetUpdateNeeded();
}

void NetPlayerDO::setTeam(uint32_t newTeam)
{
    team = static_cast<uint8_t>(newTeam);
    std::lock_guard lock(NetLock());
    void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(newTeam));
    // An existing node gets the new value in place, so a player who changes team keeps a single
    // entry.
    if (TKeyListNode* node = gTeamTable.Find(player)) node->value = value;
    else gTeamTable.Add(player, value);
}

namespace {

// The store's selection of the role; null without a store.
netkit::PtrSelection* RoleSelection(uint32_t role, netkit::DuplicatedObjectStore** store)
{
    // Null has three causes: no control interface, a store of another type, or no selection by
    // role. Both search functions treat them alike, as nothing found.
    netkit::UserDOCtrlInterface* control = netkit::UserDOCtrlInterface::GetInstance();
    *store = control ? dynamic_cast<netkit::DuplicatedObjectStore*>(control->GetDOS()) : nullptr;
    if (!*store) return nullptr;
    netkit::SelectionByProperty* byRole = (*store)->GetDOSBP().GetSelectionByProperty(netkit::PROPERTY_ROLE);
    return byRole ? byRole->GetSelection(role) : nullptr;
}

}  // namespace

// Calls f for each object of the class and role until f returns false. Without a store f is not
// called at all.
void ForEachObject(uint32_t classID, uint32_t role, const std::function<bool(netkit::DuplicatedObject*)>& f)
{
    netkit::DuplicatedObjectStore* store = nullptr;
    netkit::PtrSelection* selection = RoleSelection(role, &store);
    if (!selection) return;
    // The iterator is given the filter's address, so the filter is declared first and outlives it.
    netkit::ClassFilter filter(classID);
    netkit::GenericSelectionIterator it(*selection, &filter);
    for (it.GotoStart(); !it.EndReached(); it.Advance())
        if (netkit::DuplicatedObject* object = it.GetCurrentObject())
            if (!f(object)) break;
}

// Counts n from 0 among the objects that match both role and class. True means that f was called.
bool WithObjectAt(uint32_t classID, uint32_t role, int n, const std::function<void(netkit::DuplicatedObject*)>& f)
{
    netkit::DuplicatedObjectStore* store = nullptr;
    netkit::PtrSelection* selection = RoleSelection(role, &store);
    if (!selection || n < 0) return false;
    netkit::DOHandle handle = netkit::INVALID_DOHANDLE;
    {
        // Only the handle leaves this block: the iterator and its filter are gone before f runs.
        netkit::ClassFilter filter(classID);
        netkit::GenericSelectionIterator it(*selection, &filter);
        // The count drops at each match: with n = 2 the tests see 2, 1 and 0, so the third
        // object's handle is kept, and that ends the loop.
        for (it.GotoStart(); !it.EndReached() && handle == netkit::INVALID_DOHANDLE; it.Advance())
            if (n-- == 0) handle = it.GetCurrent();
    }
    if (handle == netkit::INVALID_DOHANDLE) return false;
    // The reference keeps the object for the call, or finds it gone.
    netkit::ScopedDORef object(store, handle);
    if (!object.GetDOPtr()) return false;
    f(object.GetDOPtr());
    return true;
}

void RegisterNetGameClasses()
{
    // Every station of the game uses the same title.
    netkit::AuthenticationInfo::SetGameTitle("KV");
    NetGameDO::RegisterClass();
    NetPodDO::RegisterClass();
    NetStationDO::RegisterClass();
    NetPlayerDO::RegisterClass();
}

}  // namespace netplay

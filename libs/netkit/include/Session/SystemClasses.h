#pragma once
// The kit's own duplicated objects: one Station per station of the session,
// and the one Application object, mastered by the primary, which holds the
// application state, the user-defined state word and the session's root
// station group.
#include <atomic>
#include <cstdint>
#include <tuple>

#include "ObjDup/DOClassTemplate.h"
#include "ObjDup/DataSet.h"
#include "ObjDup/Operation.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class Message;
class PeerDOS;
class PeerObserver;

constexpr uint32_t APPLICATION_CLASSID = 3;

enum ApplicationStateValue : uint8_t {
    APPLICATION_NOT_STARTED = 0,
    APPLICATION_RUNNING = 1,
    APPLICATION_PAUSED = 2,
    APPLICATION_ENDED = 3,
};

struct StationInfo : DataSet {
    static constexpr char NAME[] = "StationInfo";
    uint32_t ulStationID = 0;
    static constexpr auto Fields() { return std::tuple{&StationInfo::ulStationID}; }
};

struct ApplicationInfo : DataSet {
    static constexpr char NAME[] = "ApplicationInfo";
    DOHandle hRootStationGroup;
    DOHandle hReserved;
    static constexpr auto Fields() { return std::tuple{&ApplicationInfo::hRootStationGroup, &ApplicationInfo::hReserved}; }
    DOHandle GetRootStationGroup() const { return hRootStationGroup; }
};

// The two state data sets tell the application of each change their master
// sends, but not of the values a new duplica arrives with.
struct ApplicationState : DataSet {
    static constexpr char NAME[] = "ApplicationState";
    uint8_t ucState = APPLICATION_NOT_STARTED;
    static constexpr auto Fields() { return std::tuple{&ApplicationState::ucState}; }
    void Set(uint8_t ucValue);
    void OperationBegin(Operation* pOperation);
    void DataSetRefreshed();

private:
    bool m_bFromUpdate = false;
};

struct UserDefinedState : DataSet {
    static constexpr char NAME[] = "UserDefinedState";
    uint32_t ulState = 0;
    static constexpr auto Fields() { return std::tuple{&UserDefinedState::ulState}; }
    void Set(uint32_t ulValue) { ulState = ulValue; }
    void OperationBegin(Operation* pOperation);
    void DataSetRefreshed();

private:
    bool m_bFromUpdate = false;
};

class Station : public DOObjectTemplate<Station> {
public:
    static constexpr uint32_t CLASS_ID = STATION_CLASSID;
    static constexpr auto DataSets() { return std::tuple{&Station::m_dsStationInfo}; }

    ~Station();
    uint32_t GetStationID() const { return m_dsStationInfo.ulStationID; }
    void SetStationID(uint32_t ulID) { m_dsStationInfo.ulStationID = ulID; }
    bool IsLocal() const;
    bool IsAPeer() const { return !IsLocal(); }
    bool IsLeaving() const { return m_bLeaving; }
    bool IsConnected();
    bool Connect();
    void Disconnect();
    bool Send(Message* pMsg, bool bReliable);
    PeerObserver* GetPeerObserverRecord();
    void Leave(bool bOnFault, uint32_t ulStationID);
    // Disconnects every station bound to the peer store that goes away.
    static void OnPeerStoreRemoved(PeerDOS* pPeer);

    // The station handle of this station in the session, null outside one.
    static DOHandle GetLocalStation();
    static void SetLocalStation(DOHandle hStation);

    bool ApproveFaultRecovery();
    bool ApproveEmigration(uint32_t) { return false; }
    void OperationBegin(Operation* pOperation);
    void OperationEnd(Operation* pOperation);

    StationInfo m_dsStationInfo;

private:
    // The application holds a station's lock while it forwards its removal.
    friend class Application;
    bool ConnectLocked();

    bool m_bConnected = false;
    std::atomic<bool> m_bLeaving{false};
    CriticalSection m_cs;
    PeerDOS* m_pPeerDOS = nullptr;
};

class Application : public DOObjectTemplate<Application> {
public:
    static constexpr uint32_t CLASS_ID = APPLICATION_CLASSID;
    static constexpr auto DataSets()
    {
        return std::tuple{&Application::m_dsApplicationInfo, &Application::m_dsApplicationState,
                          &Application::m_dsUserDefinedState};
    }
    static constexpr auto Methods()
    {
        return std::tuple{RemoteMethod<&Application::RemoveStation>{"RemoveStation", CALL_TO_MASTER}};
    }

    Application();

    // The well-known handle every station names the application object by.
    static WKHandle& GetWKHandle();
    // The process-wide copy of the state, which the cluster reads.
    static uint8_t GetStateCopy();
    static void ResetStateCopy();

    uint8_t GetApplicationState() const { return m_dsApplicationState.ucState; }
    uint32_t GetUserDefinedState() const { return m_dsUserDefinedState.ulState; }
    bool SetApplicationState(uint8_t ucState);
    bool SetUserDefinedState(uint32_t ulState);
    DOHandle GetRootStationGroup() const { return m_dsApplicationInfo.GetRootStationGroup(); }
    void SetRootStationGroup(DOHandle hGroup) { m_dsApplicationInfo.hRootStationGroup = hGroup; }

    // The transitions of the application state; any other fails with
    // "Invalid state transition".
    static bool Transit(uint8_t ucFrom1, uint8_t ucFrom2, uint8_t ucFrom3, uint8_t ucTo);

    void RemoveStation(DOHandle hStation, uint32_t ulStationID);
    bool SendRemoveStation(DOHandle hStation, uint32_t ulStationID);
    void InitDO();
    // Binds duplication space 0 to the root station group.
    void InitApplicationDuplicationSpace();

    ApplicationInfo m_dsApplicationInfo;
    ApplicationState m_dsApplicationState;
    UserDefinedState m_dsUserDefinedState;
};

// Registers the root class, then Application, the group base class, Station
// and the group class, in this order, and sets up the application's
// well-known handle.
void RegisterSystemClasses();

}  // namespace netkit

#pragma once
// What the kit calls in the application: the events of the session's stations
// and the application's own messages. Both arrive on kit threads.
#include <cstdint>
#include <memory>

#include "Utility/ControlInterface.h"

namespace netkit {

class Cluster;
class DuplicatedObjectStore;
class NetworkSignature;
class Session;
class UserCommunications;

constexpr uint32_t INVALID_STATION_ID = 0xFFFFFFFF;

enum StationEventCode : uint32_t {
    STATION_JOINED = 0,
    STATION_LEAVING = 1,
    STATION_FAILED = 2,
    STATION_PRIMARY = 3,
};

class ApplicationCtrlInterface : public ControlInterface {
public:
    // The first interface of the process is the one the kit calls; a later
    // one is not valid.
    ApplicationCtrlInterface();
    ~ApplicationCtrlInterface() override;
    ApplicationCtrlInterface(const ApplicationCtrlInterface&) = delete;
    ApplicationCtrlInterface& operator=(const ApplicationCtrlInterface&) = delete;
    static ApplicationCtrlInterface* GetInstance();
    bool IsValid() const { return m_oInstance.IsValidInstance(); }

    // The kit's call-backs; the defaults do nothing.
    virtual void StationEvent(uint32_t, uint32_t) {}
    // The data are valid during the call only.
    virtual void ReceiveMessages(uint32_t, uint32_t, const void*) {}
    // A change of the application state, or of the user-defined state word,
    // that the master of the session's application object sent.
    virtual void SystemStateUpdate() {}
    virtual void UserStateUpdate() {}
    // Accepts a joining station whose type word equals this station's.
    virtual bool Authenticate(uint32_t ulOwnType, uint32_t ulOwnSize, const void* pOwnData, uint32_t ulJoinerType,
                              uint32_t ulJoinerSize, const void* pJoinerData);

    // Set-up and tear-down, by the kit's facade.
    bool Init(DuplicatedObjectStore* pStore);
    bool Terminate();
    DuplicatedObjectStore* GetAssociatedDOS() const;
    Cluster* GetCluster() const;

    // Sessions.
    bool CreateApplication(uint16_t usPort = 0);
    bool CreateApplication(const char* szSessionName, uint16_t usPort);
    bool JoinApplication(const char* szHost, uint16_t usPortNumber);
    bool JoinApplicationBySignature(NetworkSignature* pSignature);
    // Before a session: the session of that name on the LAN, copied to
    // pFound; "The network signature was not found on the lan" when sessions
    // answered but none of that name.
    bool FindApplicationOnLAN(const char* szSessionName, NetworkSignature* pFound, uint16_t usPort);
    static void SignatureNameFilter(NetworkSignature* pWanted, NetworkSignature* pFound);
    // Calls pfCallback(pContext, signature) for each session found; the number found.
    uint32_t DiscoverApplications(NetworkSignature* pContext, void (*pfCallback)(NetworkSignature*, NetworkSignature*),
                                  bool bSameTitle, uint16_t usPort);
    static NetworkSignature* GetLocalSignature();
    // The distance from the station's observer to the object; -1.0 unknown.
    double GetDistance(uint32_t ulStationID, uint32_t hDO);

    // Stations.
    uint32_t GetNbStations() const;
    uint32_t GetStationID() const;
    uint32_t GetPrimaryStationID() const;
    bool IsPrimary() const;
    bool ForEachStation(void* pContext, void (*pfCallback)(void* pContext, uint32_t ulStationID));

    // States.
    uint32_t GetApplicationState() const;
    void SetApplicationState(uint32_t ulState);
    uint32_t GetUserDefinedState() const;
    void SetUserDefinedState(uint32_t ulState);
    bool StartApplication();
    bool PauseApplication();
    bool ResumeApplication();
    bool EndApplication();

    // Join authentication and user messages.
    static constexpr uint32_t MAX_AUTHENTICATION_DATA = 2048;
    bool SetAuthenticationData(uint32_t ulType, uint32_t ulSize, const void* pData);
    bool DisableVersionCheck();
    bool SendUserMessage(uint32_t ulStationID, uint32_t ulSize, const void* pData);
    bool BroadcastUserMessage(uint32_t ulSize, const void* pData);

private:
    bool Ready() const;

    DuplicatedObjectStore* m_pStore = nullptr;
    std::unique_ptr<UserCommunications> m_pUserCommunications;
    std::unique_ptr<Session> m_pSession;
    InstanceRegistration m_oInstance{this, INSTANCE_APPLICATION_CTRL_INTERFACE};
};

// The class an application derives its network controller from.
class KitFacade : public ApplicationCtrlInterface {
};

}  // namespace netkit

#pragma once
// Creating and joining a session of the kit: the Application object, the root
// station group and one Station object per station, which emigrates to the
// station it names. Also the store's view of the session's application.
#include <cstdint>

#include "ObjDup/DuplicatedObjectStore.h"
#include "Utility/TraceCounter.h"

namespace netkit {

class Node;

class Session : public DOSApplicationSeam {
public:
    // How long a joining station waits for the application object, and then
    // for its own station object.
    static constexpr uint32_t JOIN_WAIT_MS = 20000;
    static constexpr uint32_t JOIN_STEP_MS = 100;

    Session(DuplicatedObjectStore* pStore, Node* pNode);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Create(uint16_t usPort);
    // False, with "Join failed" and the session left, when the session does
    // not hand this station its objects within the wait.
    bool Join(const char* szHost, uint16_t usPort);
    bool AddNewStation(uint32_t ulStationID);
    // This station leaves by choice.
    void LeaveByChoice();

    bool HasApplication() override;
    uint32_t GetApplicationState() override;
    bool IsApplicationMaster() override;
    bool TakeInStation(DOHandle hStation) override { return AddNewStation(hStation.GetObjectID()); }
    void DisconnectStation(PeerDOS* pPeer) override;
    int SendToStation(DOHandle hStation, Message* pMsg) override;

    uint32_t GetMaxNbNodes() const { return m_ulMaxNbNodes; }

private:
    bool OpenStore();
    DOHandle CreateStation(uint32_t ulStationID);
    void AddToRootGroup(DOHandle hStation);
    bool WaitFor(bool (Session::*pfReady)());
    bool ApplicationArrived();
    bool LocalStationArrived();

    DuplicatedObjectStore* m_pStore;
    Node* m_pNode;
    TraceCounter m_oCreateApplication;
    TraceCounter m_oJoinComplete;
    uint32_t m_ulMaxNbNodes = 0;
};

}  // namespace netkit

/*
 * Builds a complete duplication setup in one process, with no network under it. TestWorld
 * registers the classes, creates a store and its control, and publishes a station group that space
 * 0 is set to use. Objects enter the store through Take, which runs the hooks and sets the role,
 * and what the store sends ends up as bytes in its RecordingProtocol. The class tables and the
 * hook log are shared by the whole process, so one world has to be gone before the next is built.
 */
#pragma once
// A small world of duplicated objects for tests, fuzz targets and benchmarks:
// a test class with three data sets holding every field type, a derived class,
// a store whose protocol records each message instead of sending it, and the
// station group that decides where objects go.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Network/Message.h"
#include "ObjDup/DOClassTemplate.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DOGroup.h"
#include "ObjDup/DOIterator.h"
#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DuplicationSpace.h"
#include "ObjDup/MethodIDFactory.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/Operation.h"
#include "ObjDup/WKHandle.h"
#include "Utility/PerfCounter.h"

namespace netkit::test {

// The class ID takes the upper bits of a handle, so handles sort by class first: pods, then
// racers, then flags. The selection tests rely on racers coming after pods.
constexpr uint32_t POD_CLASSID = 7;
constexpr uint32_t RACER_CLASSID = 8;
constexpr uint32_t FLAG_CLASSID = 9;

struct Motion : DataSet {
    static constexpr char NAME[] = "Motion";
    float fX = 0;
    float fY = 0;
    double dSpeed = 0;
    int16_t sHeading = 0;
    uint16_t usGear = 0;
    // Names the fields by member pointer. A member left out of this list is unknown to the
    // library.
    static constexpr auto Fields()
    {
        return std::tuple{&Motion::fX, &Motion::fY, &Motion::dSpeed, &Motion::sHeading, &Motion::usGear};
    }
};

struct Identity : DataSet {
    static constexpr char NAME[] = "Identity";
    FixedString<16> szName;
    uint8_t ucTeam = 0;
    bool bReady = false;
    char cInitial = 0;
    int8_t cLane = 0;
    DOHandle hStation;
    Time tJoined;
    static constexpr auto Fields()
    {
        return std::tuple{&Identity::szName, &Identity::ucTeam,   &Identity::bReady,
                          &Identity::cInitial, &Identity::cLane, &Identity::hStation, &Identity::tJoined};
    }
};

struct Scores : DataSet {
    static constexpr char NAME[] = "Scores";
    std::array<int32_t, 3> alLaps{};
    uint32_t ulBest = 0;
    int64_t llBonus = 0;
    uint64_t ullTotal = 0;
    static constexpr auto Fields() { return std::tuple{&Scores::alLaps, &Scores::ulBest, &Scores::llBonus, &Scores::ullTotal}; }

    // Refuses its updates while set.
    bool bHold = false;
    // bHold is not in Fields, so it is a switch on the local object and no part of the data.
    bool PrePack() { return !bHold; }
};

// What the hooks of the test classes saw, in order.
inline std::vector<std::string>& HookLog()
{
    // One log for the whole process, with no lock of its own. It outlives each world, so a test
    // that compares it clears it first.
    static std::vector<std::string> s_vLog;
    return s_vLog;
}

// Covers the three data sets, a remote call in each direction and the hooks. The Send methods only
// issue a call; the fields at the end change when Boost or Announce itself runs.
class TestPod : public DOObjectTemplate<TestPod> {
public:
    static constexpr uint32_t CLASS_ID = POD_CLASSID;
    static constexpr auto DataSets() { return std::tuple{&TestPod::m_oMotion, &TestPod::m_oIdentity, &TestPod::m_oScores}; }
    static constexpr auto Methods()
    {
        return std::tuple{RemoteMethod<&TestPod::Boost>{"Boost", CALL_TO_MASTER},
                          RemoteMethod<&TestPod::Announce>{"Announce", CALL_TO_DUPLICAS}};
    }

    // The power adds up over the calls, while the duration is just the last one. From 2147483647 a
    // power of 1 leads to -2147483648.
    void Boost(int32_t lPower, float fDuration)
    {
        // Wraps: remote callers choose the power.
        m_lBoosted = static_cast<int32_t>(static_cast<uint32_t>(m_lBoosted) + static_cast<uint32_t>(lPower));
        m_fBoostTime = fDuration;
    }
    void Announce(FixedString<16> szText) { m_szAnnounced = szText; }
    bool SendBoost(int32_t lPower, float fDuration) { return CallRemote<&TestPod::Boost>(lPower, fDuration); }
    bool SendAnnounce(const char* szText) { return CallRemote<&TestPod::Announce>(FixedString<16>(szText)); }

    // Logs each request together with its reason. The answer is no until a test sets m_bLetGo.
    bool ApproveEmigration(uint32_t ulReason)
    {
        HookLog().push_back("ApproveEmigration " + std::to_string(ulReason));
        return m_bLetGo;
    }
    // Logs the property, then old and new value: 1, 2 and 3 give "WillChange 1 2>3".
    void PropertyWillChange(uint32_t p, uint32_t o, uint32_t n)
    {
        HookLog().push_back("WillChange " + std::to_string(p) + " " + std::to_string(o) + ">" + std::to_string(n));
    }
    void PropertyHasChanged(uint32_t p, uint32_t o, uint32_t n)
    {
        HookLog().push_back("HasChanged " + std::to_string(p) + " " + std::to_string(o) + ">" + std::to_string(n));
    }
    void OperationBegin(Operation* pOperation) { HookLog().push_back("Begin " + Describe(pOperation)); }
    void OperationEnd(Operation* pOperation) { HookLog().push_back("End " + Describe(pOperation)); }

    // The type decides the text. The cast to RoleChange is valid only because GetType was checked
    // first; a promotion and a demotion share one type and differ just in IsPromotion.
    static std::string Describe(Operation* pOperation)
    {
        switch (pOperation->GetType()) {
        case OPERATION_ROLE_CHANGE:
            return static_cast<RoleChange*>(pOperation)->IsPromotion() ? "Promotion" : "Demotion";
        case OPERATION_MASTER_ID_CHANGE: return "MasterIDChange";
        case OPERATION_ADD_TO_STORE: return "AddToStore";
        case OPERATION_FAULT_RECOVERY: return "FaultRecovery";
        default: return "?";
        }
    }

    Motion m_oMotion;
    Identity m_oIdentity;
    Scores m_oScores;
    int32_t m_lBoosted = 0;
    float m_fBoostTime = 0;
    FixedString<16> m_szAnnounced;
    bool m_bLetGo = false;
};

// A class derived from the pod class, with no data set of its own.
class TestRacer : public TestPod {
public:
    // Hides the pod's ID, so NewMaster<TestRacer> creates class 8.
    static constexpr uint32_t CLASS_ID = RACER_CLASSID;
    // The cast is not checked for the racer class: the caller must know that the object is one.
    static TestRacer* FromDO(DuplicatedObject* pDO) { return static_cast<TestRacer*>(TestPod::FromDO(pDO)); }
};

// A class with a method open to call-back iteration: Score(argument) answers
// the flag's points plus the argument.
class TestFlag : public DOObjectTemplate<TestFlag> {
public:
    static constexpr uint32_t CLASS_ID = FLAG_CLASSID;
    static constexpr uint32_t METHOD_SCORE = 1000;
    uint32_t m_ulPoints = 0;
};

// Replaces the default class object of TestFlag to answer METHOD_SCORE by its ID.
class TestFlagClass : public DOClassTemplate<TestFlag> {
public:
    bool IsIterableMethod(uint32_t ulMethodID) override { return ulMethodID == TestFlag::METHOD_SCORE; }
    // The result goes out through pulResult, the return value tells whether the method was called.
    // Other IDs go to the base class, which is how an undefined method gets reported.
    bool CallMethodByID(DuplicatedObject* pDO, uint32_t ulMethodID, uint32_t ulArgument, uint32_t* pulResult) override
    {
        if (ulMethodID != TestFlag::METHOD_SCORE) return DOClass::CallMethodByID(pDO, ulMethodID, ulArgument, pulResult);
        *pulResult = Cast(pDO)->m_ulPoints + ulArgument;
        return true;
    }
};

// Registers the root, the group classes and the test classes, in this order.
inline void RegisterTestClasses()
{
    (new RootDOClass(ROOT_CLASSID))->Register();
    DOGroup::RegisterClasses();
    TestPod::RegisterClass();
    // The racer's class has the pod's class template as its parent, which is what makes a racer a
    // kind of pod for the class filters.
    TestPod::RegisterClass<DOClassTemplate<TestRacer, RACER_CLASSID, DOClassTemplate<TestPod>>>();
    TestFlag::RegisterClass<TestFlagClass>();
}

// Clears what the process keeps between worlds, so that the next world can register the same class
// IDs again.
inline void UnregisterTestClasses()
{
    DOClassesTable::DeleteInstance();
    MethodIDFactory::GetInstance().Reset();
    WKHandle::ResetAll();
}

inline std::vector<uint8_t> Bytes(const Message& oMsg)
{
    // Copies the whole content, including the four length bytes ahead of the body.
    const Buffer* pBuffer = oMsg.GetBuffer();
    return std::vector<uint8_t>(pBuffer->GetData(), pBuffer->GetData() + pBuffer->GetContentSize());
}

// A message over the given body, as one arrives.
inline Message* Received(const std::vector<uint8_t>& body)
{
    auto* pBuffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    const auto ulLength = static_cast<uint32_t>(body.size());
    // The body follows its own length as a 32-bit value: a body of 1, 2 becomes six bytes, the
    // first four holding 2.
    pBuffer->Write(&ulLength, sizeof ulLength);
    // An empty body is just its length of 0; data() of an empty vector may be null, so it is not
    // passed on.
    if (!body.empty()) pBuffer->Write(body.data(), ulLength);
    auto* pMsg = new Message(*pBuffer);
    // Gives up the reference that came with new, and only after the message was built over the
    // buffer. The message itself is the caller's to delete.
    pBuffer->Release();
    return pMsg;
}

// A received copy of a built message, read from its first body byte.
inline Message* Copy(const Message& oMsg)
{
    std::vector<uint8_t> bytes = Bytes(oMsg);
    // Leaves out the four length bytes, because Received writes them anew; otherwise they would be
    // read as part of the body.
    return Received(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
}

// Records each message with the station it went to.
class RecordingProtocol : public DOProtocolBase {
public:
    // Holds a copy of the bytes, so a record stays as it was sent even if the message is changed
    // or deleted later.
    struct Sent {
        DOHandle hStation;
        std::vector<uint8_t> bytes;
    };

    explicit RecordingProtocol(DOHandle hLocal) : m_hLocal(hLocal) {}
    // pPeer does not point to an object: it is the station handle that TestStore::FindPeer cast to
    // a pointer, and is cast back here.
    bool SendToStation(Message* pMsg, PeerDOS* pPeer) override
    {
        m_vSent.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pPeer)), Bytes(*pMsg)});
        return true;
    }
    // Each station ends up in one of two counts: first if sent to, second if passed over. With
    // stations 1, 2 and 3, local station 1 and both others accepted, that makes 2 and 1.
    void SendToStations(Message* pMsg, DOIterator& oStations, PerfCounterSample* pTally) override
    {
        pTally->Reset();
        for (oStations.GotoStart(); !oStations.EndReached(); oStations.Advance(false)) {
            const DOHandle hStation = oStations.GetCurrent();
            // The local station is ruled out before Accept is asked, so the tally decides just
            // about remote ones.
            if (hStation == m_hLocal || !pTally->Accept()) {
                pTally->CountSecond();
                continue;
            }
            // Without recording the station still counts as sent to; only the copy of the bytes is
            // saved.
            if (m_bRecord) m_vSent.push_back({hStation, Bytes(*pMsg)});
            pTally->CountFirst();
        }
        pTally->Finish();
    }

    DOHandle m_hLocal;
    std::vector<Sent> m_vSent;
    bool m_bRecord = true;
};

// A store for one station: peers are the stations listed in m_vhPeers, each
// peer store named by its station handle.
class TestStore : public DOStoreBase {
public:
    // Both members take the parameter: m_oProtocol is declared first, so m_hLocal is not yet set
    // when it is built.
    explicit TestStore(DOHandle hLocal = StationHandle(1)) : m_oProtocol(hLocal), m_hLocal(hLocal) {}

    DOHandle GetLocalStationID() const override { return m_hLocal; }
    // An unlisted station gives null and sets the last error. The local station is found as well
    // if it is in the list.
    PeerDOS* FindPeer(DOHandle hStation) override
    {
        if (std::find(m_vhPeers.begin(), m_vhPeers.end(), hStation) == m_vhPeers.end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
            return nullptr;
        }
        // The pointer only carries the handle to the protocol and must not be followed.
        return reinterpret_cast<PeerDOS*>(static_cast<uintptr_t>(static_cast<uint32_t>(hStation)));
    }
    // Goes by the order of the list: with stations 1 and 2, leaving out 1 gives 2. With nobody
    // else listed the answer is INVALID_DOHANDLE.
    DOHandle GetFirstPeerStationExcept(DOHandle hStation) override
    {
        for (DOHandle hPeer : m_vhPeers)
            if (hPeer != hStation) return hPeer;
        return INVALID_DOHANDLE;
    }
    DOProtocolBase* GetProtocol() override { return &m_oProtocol; }
    DOControl* GetUserControl() override { return m_pUserControl; }
    void CountUpdatesSent(uint32_t ulCount) override { m_ulUpdatesSent += ulCount; }

    // Takes an object in as the store of a session does: the hook, the store's
    // reference, the handle, the role.
    bool Take(DuplicatedObject* pDO, bool bMaster)
    {
        // Lives until the function returns, so the end hook runs after the role is set, and also
        // when Insert refuses the object.
        AddToStore oOperation(pDO->_GetHandle(), bMaster);
        oOperation.Begin(pDO);
        pDO->InvokeInitDO();
        // This is the store's own reference, the one that ReleaseReference later gives back.
        pDO->GetRefCountObject().Increment();
        if (!Insert(pDO->_GetHandle(), pDO)) return false;
        // Has to follow Insert: a handle the store does not hold cannot be put into a role
        // selection.
        return SetProperty(pDO->_GetHandle(), PROPERTY_ROLE, bMaster ? ROLE_DUPLICATION_MASTER : ROLE_DUPLICA);
    }
    // A new master of a class, with the next object ID.
    DuplicatedObject* NewMasterOf(uint32_t ulClassID)
    {
        DuplicatedObject* pDO = DOFactory::CreateDO(ulClassID, this);
        // The ID must be set before Take, which files the object under its handle. Counting starts
        // at 301, and in a TestWorld the station group gets that one.
        pDO->SetObjectID(++m_ulLastObjectID);
        pDO->SetMasterStation(m_hLocal);
        return Take(pDO, true) ? pDO : nullptr;
    }
    template <class X>
    X* NewMaster()
    {
        return X::FromDO(NewMasterOf(X::CLASS_ID));
    }

    RecordingProtocol m_oProtocol;
    DOHandle m_hLocal;
    std::vector<DOHandle> m_vhPeers;
    uint32_t m_ulUpdatesSent = 0;
    uint32_t m_ulLastObjectID = 300;
    DOControl* m_pUserControl = nullptr;
};

// The least a control interface does: creation with the local station as
// master, well-known creation once per handle, publication with the next ID.
class TestControl : public DOControl {
public:
    explicit TestControl(TestStore& oStore) : m_oStore(oStore) {}
    DOStoreBase* GetDOS() const override { return &m_oStore; }
    // The object is not in the store yet and has no ID from here; PublishDO does both.
    DuplicatedObject* CreateDO(uint32_t ulClassID) override
    {
        DuplicatedObject* pDO = DOFactory::CreateDO(ulClassID, &m_oStore);
        if (pDO) pDO->SetMasterStation(m_oStore.m_hLocal);
        return pDO;
    }
    DuplicatedObject* CreateWellKnownDO(WKHandle& oHandle) override
    {
        if (oHandle.IsCreated()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_WK_ALREADY_CREATED, 0);
            return nullptr;
        }
        m_bWKCreated = true;
        DuplicatedObject* pDO = DOFactory::CreateWellKnownDO(oHandle, &m_oStore);
        // Marks the handle, so a second call for it fails with the error above.
        oHandle.SetCreated();
        return pDO;
    }
    bool PublishDO(DuplicatedObject* pDO) override
    {
        // 0 stands for no ID yet. An object that already has one, keeps it and uses up no number.
        if (pDO->GetObjectID() == 0) pDO->SetObjectID(++m_oStore.m_ulLastObjectID);
        return m_oStore.Take(pDO, true);
    }
    bool AtLeastOneWKCreated() const override { return m_bWKCreated; }

private:
    TestStore& m_oStore;
    bool m_bWKCreated = false;
};

// Classes, a store, and space 0 over a station group listing the stations.
class TestWorld {
public:
    explicit TestWorld(std::vector<DOHandle> vhStations = {StationHandle(1)}, DOHandle hLocal = StationHandle(1))
    {
        // Comes first because the group below is created from its registered class.
        RegisterTestClasses();
        m_pStore = new TestStore(hLocal);
        m_pStore->m_vhPeers = vhStations;
        m_pControl = new TestControl(*m_pStore);
        m_pStore->m_pUserControl = m_pControl;
        DOGroup* pGroup = m_pStore->NewMaster<DOGroup>();
        // The local station is a member only if the list names it; hLocal alone does not add it.
        for (DOHandle hStation : vhStations) pGroup->AddMember(hStation);
        m_hGroup = pGroup->_GetHandle();
        m_oSpace.SetStationGroup(m_hGroup);
        // Done last, when the space already knows its group.
        m_oTable.Register(0, &m_oSpace);
    }
    ~TestWorld()
    {
        // The space leaves the table while both still exist; as members they are destroyed only
        // after this body. The store goes before the control it points to, and the classes go
        // last, after the objects made from them.
        m_oTable.Unregister(0);
        delete m_pStore;
        delete m_pControl;
        UnregisterTestClasses();
    }
    // The world owns its store and control through plain pointers, so a copy would delete them
    // twice.
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    TestStore& Store() { return *m_pStore; }
    // Refers to the live record, so a test can clear it between two steps.
    std::vector<RecordingProtocol::Sent>& Sent() { return m_pStore->m_oProtocol.m_vSent; }

    DuplicationSpaceTable m_oTable;
    GroupDuplicationSpace m_oSpace;
    TestStore* m_pStore;
    TestControl* m_pControl;
    DOHandle m_hGroup;
};

}  // namespace netkit::test

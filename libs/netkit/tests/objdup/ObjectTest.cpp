// Handles, the class table and method IDs, the factory and well-known handles,
// remote calls, migration and the hooks of role changes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/UserCallback.h"
#include "TestWorld.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// A handle is one 32-bit word with the class ID in the upper 10 bits and the object ID in the
// lower 22. The largest values, 1023 and 0x3FFFFF, together set every bit.
TEST(DOHandleTest, FieldsAreBoundedByTheirWidth)
{
    DOHandle h;
    EXPECT_TRUE(h.SetClassID(1023));
    EXPECT_TRUE(h.SetObjectID(0x3FFFFF));
    EXPECT_EQ(static_cast<uint32_t>(h), 0xFFFFFFFFu);
    EXPECT_EQ(h.GetClassID(), 1023u);
    EXPECT_EQ(h.GetObjectID(), 0x3FFFFFu);
    // Wider values are refused and change nothing.
    EXPECT_FALSE(h.SetClassID(1024));
    // 0x400000 is 1 shifted left by 22, the first value that would spill into the bits of the
    // class ID.
    EXPECT_FALSE(h.SetObjectID(0x400000));
    EXPECT_EQ(static_cast<uint32_t>(h), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(DOHandle(7, 3)), 7u << 22 | 3u);
    // The border between system and user classes lies between 6 and 7.
    EXPECT_TRUE(DOHandle(6, 1).IsSystem());
    EXPECT_TRUE(DOHandle(7, 1).IsUser());

    Message oMsg;
    DOHandle(9, 0x12345).Write(oMsg);
    // 9 shifted left by 22 is 0x02400000, and with 0x12345 it makes 0x02412345. The low byte goes
    // first, after a length word of 4.
    EXPECT_EQ(Bytes(oMsg), (std::vector<uint8_t>{4, 0, 0, 0, 0x45, 0x23, 0x41, 0x02}));
    std::unique_ptr<Message> pIn(Copy(oMsg));
    DOHandle hRead;
    ASSERT_TRUE(hRead.Read(*pIn));
    EXPECT_EQ(hRead, DOHandle(9, 0x12345));
    // The message is used up by now. A failed read must leave the handle with its old value, as
    // the next check shows.
    EXPECT_FALSE(hRead.Read(*pIn));
    EXPECT_EQ(hRead, DOHandle(9, 0x12345));
}

// The class table and the method ID factory are shared by the whole process. Registering in the
// constructor and undoing it in the destructor gives each test the same starting state.
class ClassTest : public testing::Test {
protected:
    ClassTest() { RegisterTestClasses(); }
    ~ClassTest() override { UnregisterTestClasses(); }
};

TEST_F(ClassTest, TableAnswersNoClassOutsideItsEntries)
{
    DOClassesTable* pTable = DOClassesTable::GetInstance();
    EXPECT_EQ(pTable->GetCurrentSize(), 128u);
    // 0, 6, 10 and 127 are empty places inside the table of 128 entries; 128, 1023 and 5000 lie
    // past its end. Both sorts must get the same answer.
    for (uint32_t ulClassID : {0u, 6u, 10u, 127u, 128u, 1023u, 5000u}) {
        // Cleared in each round, so that the error of the previous ID cannot satisfy the check.
        SystemError::ClearLast();
        EXPECT_EQ(pTable->GetClass(ulClassID), nullptr) << ulClassID;
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
        EXPECT_EQ(DOFactory::CreateDO(ulClassID, nullptr), nullptr);
        // The mask keeps the ID within the ten bits of a handle: 5000 becomes 904, which has no
        // class either.
        EXPECT_EQ(DOFactory::CreateDuplica(DOHandle(ulClassID & 1023, 5), nullptr, StationHandle(2)), nullptr);
    }
    // Class 128 grows the table by one step before it is stored.
    (new RootDOClass(128))->Register();
    // One step is 128 entries, and ID 128 is the first that needs it.
    EXPECT_EQ(pTable->GetCurrentSize(), 256u);
    EXPECT_NE(pTable->GetClass(128), nullptr);
}

TEST_F(ClassTest, KindsFollowTheClassTree)
{
    DOClassesTable* pTable = DOClassesTable::GetInstance();
    struct Case {
        uint32_t ulClass;
        uint32_t ulKind;
        bool bKind;
    };
    // A class is of its own kind and of the kind of each ancestor, but not of a descendant's. 5
    // descends from 4 and 4 from 1, so 5 is of kinds 5, 4 and 1 while 4 is not of kind 5; 8
    // descends from 7, and 9 does not.
    const Case cases[] = {{1, 1, true},  {1, 7, false}, {4, 4, true},  {4, 1, true},  {4, 5, false},
                          {5, 4, true},  {5, 5, true},  {5, 1, true},  {7, 7, true},  {7, 8, false},
                          {8, 7, true},  {8, 8, true},  {8, 1, true},  {9, 7, false}, {9, 9, true}};
    for (const Case& c : cases)
        EXPECT_EQ(pTable->GetClass(c.ulClass)->IsAKindOf(c.ulKind), c.bKind) << c.ulClass << " of " << c.ulKind;
    EXPECT_TRUE(pTable->GetClass(5)->IsClass(4));
    EXPECT_FALSE(pTable->GetClass(4)->IsClass(5));
    // The handle finds its class through its class ID, so no object 1 of class 8 has to exist.
    EXPECT_TRUE(DOHandle(8, 1).IsAKindOf(7));
}

TEST_F(ClassTest, MethodIDsAreGivenInAssignmentOrder)
{
    MethodIDFactory& oFactory = MethodIDFactory::GetInstance();
    // Classes 7 then 8 assigned Boost and Announce each, in this order.
    EXPECT_EQ(oFactory.GetMethodID(POD_CLASSID, "Boost"), 1u);
    EXPECT_EQ(oFactory.GetMethodID(POD_CLASSID, "Announce"), 2u);
    // An ID belongs to a class and a name together, so the racer's Boost has its own although the
    // racer derives from the pod.
    EXPECT_EQ(oFactory.GetMethodID(RACER_CLASSID, "Boost"), 3u);
    // Assigning a known pair again answers the ID it has and uses up no number.
    EXPECT_EQ(oFactory.AssignMethodID(POD_CLASSID, "Boost"), 1u);
    // Registration used 1 to 4, so the next new pair gets 5.
    EXPECT_EQ(oFactory.AssignMethodID(FLAG_CLASSID, "Boost"), 5u);
    EXPECT_EQ(oFactory.GetMethodID(FLAG_CLASSID, "Missing"), UNASSIGNED_METHODID);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED);
    oFactory.Reset();
    // After a reset the numbers start again at 1.
    EXPECT_EQ(oFactory.AssignMethodID(FLAG_CLASSID, "Other"), 1u);
}

// What a station's registration produces: each class's method IDs.
std::vector<uint32_t> RegistrationFingerprint()
{
    std::vector<uint32_t> ids;
    // The loops run in the order of registration, so a correct result reads 1, 2, 3, 4.
    for (uint32_t ulClass : {POD_CLASSID, RACER_CLASSID})
        for (const char* szName : {"Boost", "Announce"}) ids.push_back(MethodIDFactory::GetInstance().GetMethodID(ulClass, szName));
    return ids;
}

// Remote calls carry the method ID as a bare number, so stations must agree on what each number
// means. Two child processes register on their own and report their IDs through a pipe.
TEST(ClassRegistrationTest, TwoProcessesRegisteringAlikeAgreeOnMethodIDs)
{
    std::vector<std::vector<uint32_t>> results;
    for (int iStation = 0; iStation < 2; ++iStation) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child works on its own copy of the factory and the class table, so what it assigns
        // or resets touches neither this process nor the next child.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // Each station assigns some IDs of its own first: only the order
            // of registration after a reset matters.
            for (int i = 0; i < iStation * 3; ++i) MethodIDFactory::GetInstance().AssignMethodID(99, std::to_string(i).c_str());
            // The second station has already given out three IDs by now. Without the reset its
            // registration would start at 4 and the two lists would differ.
            MethodIDFactory::GetInstance().Reset();
            RegisterTestClasses();
            const std::vector<uint32_t> ids = RegistrationFingerprint();
            // Four IDs take 16 bytes, which an empty pipe accepts in one piece, so the parent can
            // fetch them with a single read.
            const ssize_t written = write(fds[1], ids.data(), ids.size() * sizeof(uint32_t));
            // _exit leaves the child at once, without running exit handlers or flushing output
            // buffers inherited from the parent, which could print twice.
            _exit(written == static_cast<ssize_t>(ids.size() * sizeof(uint32_t)) ? 0 : 1);
        }
        // The parent must close its own writing end. If the child dies without writing, the read
        // below then meets the end of the pipe instead of waiting forever.
        close(fds[1]);
        std::vector<uint32_t> ids(4);
        ASSERT_EQ(read(fds[0], ids.data(), ids.size() * sizeof(uint32_t)), static_cast<ssize_t>(ids.size() * sizeof(uint32_t)));
        close(fds[0]);
        int status = 0;
        // Collects the child so that no zombie stays; status 0 confirms that it wrote all its
        // bytes.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        results.push_back(ids);
    }
    EXPECT_EQ(results[0], results[1]);
    // Equal lists could still be equally wrong, so the values themselves are checked too.
    EXPECT_EQ(results[0], (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(ClassTest, FactoryGivesRolesAndMasters)
{
    DuplicatedObject* pNew = DOFactory::CreateDO(POD_CLASSID, nullptr);
    ASSERT_NE(pNew, nullptr);
    // A new object knows its class but has object ID 0. _GetHandle shows that unfinished handle,
    // while GetHandle answers the invalid one and sets an error.
    EXPECT_EQ(pNew->_GetHandle(), DOHandle(POD_CLASSID, 0));
    EXPECT_EQ(pNew->GetHandle(), INVALID_DOHANDLE);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);
    EXPECT_EQ(pNew->GetMasterStation(), INVALID_DOHANDLE);
    // With no master station yet, the object is neither master nor duplica.
    EXPECT_FALSE(pNew->IsADuplicationMaster());
    EXPECT_FALSE(pNew->IsADuplica());
    DOFactory::DeleteDO(pNew);

    // Without a store (no local station) any object with a master is master.
    DuplicatedObject* pDuplica = DOFactory::CreateDuplica(DOHandle(RACER_CLASSID, 77), nullptr, StationHandle(4));
    EXPECT_EQ(pDuplica->GetHandle(), DOHandle(RACER_CLASSID, 77));
    EXPECT_EQ(pDuplica->GetMasterStation(), StationHandle(4));
    EXPECT_TRUE(pDuplica->IsADuplicationMaster());
    {
        // The role is worked out when asked, from the master station and the local one. Creating a
        // store for station 3 turns this object, mastered by 4, into a duplica without touching
        // it.
        TestStore oStore(StationHandle(3));
        EXPECT_TRUE(pDuplica->IsADuplica());
        pDuplica->SetMasterStation(StationHandle(3));
        EXPECT_TRUE(pDuplica->IsADuplicationMaster());
    }
    EXPECT_TRUE(pDuplica->IsAKindOf(POD_CLASSID));
    DOFactory::DeleteDO(pDuplica);

    WKHandle oFirst(POD_CLASSID);
    WKHandle oSecond(DOGROUP_CLASSID);
    // Well-known handles are numbered in the order they are made, across classes: the pod's gets 1
    // and the group's 2.
    EXPECT_EQ(oFirst.GetHandle(), DOHandle(POD_CLASSID, 1));
    EXPECT_EQ(oSecond.GetHandle(), DOHandle(DOGROUP_CLASSID, 2));
    EXPECT_TRUE(DOHandle(POD_CLASSID, 1).IsWellKnown());
    // Class and object ID must both match. Object ID 2 is taken, but by the group's handle.
    EXPECT_FALSE(DOHandle(POD_CLASSID, 2).IsWellKnown());
    DuplicatedObject* pKnown = DOFactory::CreateWellKnownDO(oSecond, nullptr);
    ASSERT_NE(pKnown, nullptr);
    EXPECT_EQ(pKnown->GetHandle(), oSecond.GetHandle());
    // A well-known object starts with station 1 as its master, here even without a store.
    EXPECT_EQ(pKnown->GetMasterStation(), StationHandle(1));
    EXPECT_TRUE(pKnown->IsWellKnown());
    DOFactory::DeleteDO(pKnown);
    // The class's own creation refuses a handle of another class.
    EXPECT_EQ(TestPod::CreateWellKnown(oSecond), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_INVALID_CONSTRUCTION);

    // Two well-known handles are declared and no store holds their objects, so the answer is
    // false. After ResetAll none is declared, and all of none counts as created.
    EXPECT_TRUE(WKHandle::AllCreated(nullptr) == false);
    WKHandle::ResetAll();
    EXPECT_TRUE(WKHandle::AllCreated(nullptr));
    EXPECT_FALSE(DOHandle(POD_CLASSID, 1).IsWellKnown());
}

class ObjectTest : public testing::Test {
protected:
    // The hook log is shared between tests. Members are built before this body runs, so entries
    // made while the world is set up are cleared as well.
    ObjectTest() { HookLog().clear(); }
    TestWorld m_oWorld{{StationHandle(1), StationHandle(2), StationHandle(3)}};
};

// Announce goes from the master to the duplicas and Boost from a duplica to the master. Sending
// checks the direction first, and DispatchCall checks it again on arrival.
TEST_F(ObjectTest, RemoteCallsGoTheDeclaredWayAndRunOnArrival)
{
    TestPod* pMaster = m_oWorld.Store().NewMaster<TestPod>();
    ASSERT_TRUE(pMaster->SendAnnounce("go"));
    // One message for each of stations 2 and 3, and none for the local station 1.
    ASSERT_EQ(m_oWorld.Sent().size(), 2u);
    EXPECT_FALSE(pMaster->SendBoost(5, 1.0f));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);

    // A duplica mastered by station 2 calls its master.
    DuplicatedObject* pDO = DOFactory::CreateDuplica(DOHandle(POD_CLASSID, 600), nullptr, StationHandle(2));
    ASSERT_TRUE(m_oWorld.Store().Take(pDO, false));
    TestPod* pDuplica = TestPod::FromDO(pDO);
    EXPECT_FALSE(pDuplica->SendAnnounce("no"));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    m_oWorld.Sent().clear();
    ASSERT_TRUE(pDuplica->SendBoost(40, 2.5f));
    ASSERT_EQ(m_oWorld.Sent().size(), 1u);
    EXPECT_EQ(m_oWorld.Sent()[0].hStation, StationHandle(2));

    // The call as the master's station receives it.
    const std::vector<uint8_t> bytes = m_oWorld.Sent()[0].bytes;
    // Leaves out the four-byte length word, because Received is given the body alone.
    std::unique_ptr<Message> pCall(Received(std::vector<uint8_t>(bytes.begin() + 4, bytes.end())));
    // Type, object handle and method ID are read here, in the order they were written. The
    // arguments stay in the message for DispatchCall.
    uint32_t ulType = 0, ulMethod = 0;
    DOHandle hDO;
    *pCall >> ulType;
    ASSERT_TRUE(hDO.Read(*pCall));
    *pCall >> ulMethod;
    EXPECT_EQ(ulType, uint32_t{OBJDUP_MSG_CALL});
    EXPECT_EQ(hDO, DOHandle(POD_CLASSID, 600));
    EXPECT_EQ(ulMethod, MethodIDFactory::GetInstance().GetMethodID(POD_CLASSID, "Boost"));
    DOClass* pClass = pMaster->GetDOClass();
    // DispatchCall runs on the object it is given, whatever handle the message named. pMaster is
    // used because the sending duplica may not run Boost itself, as checked further down.
    ASSERT_TRUE(pClass->DispatchCall(pMaster, ulMethod, pCall.get()));
    EXPECT_EQ(pMaster->m_lBoosted, 40);
    EXPECT_EQ(pMaster->m_fBoostTime, 2.5f);

    // Unknown methods and short arguments are refused without running anything.
    std::unique_ptr<Message> pShort(Received({40, 0, 0, 0, 1}));
    // Boost needs eight bytes, an integer and a float of four each, and this message holds five.
    EXPECT_FALSE(pClass->DispatchCall(pMaster, ulMethod, pShort.get()));
    std::unique_ptr<Message> pOther(Received({1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(pClass->DispatchCall(pMaster, 777, pOther.get()));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED);
    EXPECT_FALSE(pClass->DispatchCall(pMaster, UNASSIGNED_METHODID, pOther.get()));
    EXPECT_EQ(pMaster->m_lBoosted, 40);

    // A call runs only where its direction leads, and only when its
    // arguments fill the message exactly.
    std::unique_ptr<Message> pLong(Received({1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0}));
    // The bytes hold the integer 1, the float 1.0 (0x3F800000) and one byte more, so the arguments
    // themselves are readable and the leftover causes the refusal.
    EXPECT_FALSE(pClass->DispatchCall(pMaster, ulMethod, pLong.get()));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
    // The same arguments without the extra byte, so the object's role is the sole reason left to
    // refuse the call.
    std::unique_ptr<Message> pOnDuplica(Received({1, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    EXPECT_FALSE(pClass->DispatchCall(pDuplica, ulMethod, pOnDuplica.get()));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    EXPECT_EQ(pMaster->m_lBoosted, 40);
    EXPECT_EQ(pDuplica->m_lBoosted, 0);
    const uint32_t ulAnnounce = MethodIDFactory::GetInstance().GetMethodID(POD_CLASSID, "Announce");
    Message oText;
    FieldCodec<FixedString<16>>::Pack(oText, FixedString<16>("x"));
    // Dispatching reads from the message, so each of the two attempts gets its own copy of the
    // text.
    std::unique_ptr<Message> pOnMaster(Copy(oText));
    EXPECT_FALSE(pClass->DispatchCall(pMaster, ulAnnounce, pOnMaster.get()));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);
    std::unique_ptr<Message> pAnnounced(Copy(oText));
    ASSERT_TRUE(pClass->DispatchCall(pDuplica, ulAnnounce, pAnnounced.get()));
    EXPECT_STREQ(pDuplica->m_szAnnounced.Get(), "x");
    EXPECT_STREQ(pMaster->m_szAnnounced.Get(), "");

    // A derived class dispatches its base's methods.
    TestRacer* pRacer = m_oWorld.Store().NewMaster<TestRacer>();
    std::unique_ptr<Message> pAgain(Received({7, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    // ulMethod is the ID given to the pod's Boost, not the racer's own, so the racer's class has
    // to find it through its base.
    ASSERT_TRUE(pRacer->GetDOClass()->DispatchCall(pRacer, ulMethod, pAgain.get()));
    EXPECT_EQ(pRacer->m_lBoosted, 7);

    // No peer for the master: the lookup's error.
    pDuplica->SetMasterStation(StationHandle(9));
    EXPECT_FALSE(pDuplica->SendBoost(1, 1.0f));
    // Station 9 is not among the peers, so there is nowhere to send the call.
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_NOT_FOUND);
}

TEST_F(ObjectTest, ClassFunctionsCreateAndPublishThroughTheUserInterface)
{
    TestPod* pPod = TestPod::Create();
    ASSERT_NE(pPod, nullptr);
    EXPECT_EQ(pPod->_GetHandle(), DOHandle(POD_CLASSID, 0));
    // Unlike an object straight from the factory, one made by the class function in a running
    // world has the local station as its master at once.
    EXPECT_TRUE(pPod->IsADuplicationMaster());
    ASSERT_TRUE(TestPod::Publish(pPod));
    // Publishing gives the object the ID that its handle lacked.
    EXPECT_NE(pPod->GetObjectID(), 0u);
    ScopedDORef oRef(m_oWorld.m_pControl, pPod->_GetHandle());
    // Finding the same object by its handle shows that Publish put it where the control looks
    // objects up.
    EXPECT_EQ(oRef.GetDOPtr(), pPod);

    static WKHandle s_oKnown;
    // The handle was constructed without a class; Init gives it one and makes it count as
    // declared, so AllCreated is false until its object exists.
    s_oKnown.Init(POD_CLASSID);
    EXPECT_FALSE(WKHandle::AtLeastOneCreated());
    EXPECT_FALSE(WKHandle::AllCreated(&m_oWorld.Store()));
    TestPod* pKnown = TestPod::CreateWellKnown(s_oKnown);
    ASSERT_NE(pKnown, nullptr);
    EXPECT_TRUE(WKHandle::AtLeastOneCreated());
    // A well-known handle stands for a single object, so a second creation is refused while the
    // first exists.
    EXPECT_EQ(TestPod::CreateWellKnown(s_oKnown), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_WK_ALREADY_CREATED);
    ASSERT_TRUE(TestPod::Publish(pKnown));
    // Publishing leaves a well-known object the handle it was declared with instead of giving it a
    // new one.
    EXPECT_EQ(pKnown->_GetHandle(), s_oKnown.GetHandle());
    EXPECT_TRUE(WKHandle::AllCreated(&m_oWorld.Store()));
    // The list of well-known handles is shared by the whole process and is emptied so that later
    // tests do not meet this one.
    WKHandle::ResetAll();
}

TEST_F(ObjectTest, MigrationAsksTheObjectUnlessForced)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    m_oWorld.Sent().clear();
    HookLog().clear();

    // Forced: not asked, sent to the first other station.
    DOHandle hTarget;
    // With any location allowed, the station chosen is reported through the last argument.
    ASSERT_TRUE(pPod->Migrate(MIGRATE_TO_ANY_LOCATION, MIGRATION_REASON_EMIGRATE, &hTarget));
    EXPECT_EQ(hTarget, StationHandle(2));
    EXPECT_TRUE(HookLog().empty());
    ASSERT_EQ(m_oWorld.Sent().size(), 1u);
    // The length word of 12 covers three words: the message type, the object's handle and the
    // station that asks.
    std::vector<uint8_t> expected{12, 0, 0, 0, OBJDUP_MSG_IMMIGRATION_REQUEST, 0, 0, 0};
    const uint32_t ulHandle = pPod->_GetHandle();
    const uint32_t ulLocal = StationHandle(1);
    // Appends the words as they lie in memory, which matches the message's low-byte-first order on
    // a little-endian machine.
    expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(&ulHandle), reinterpret_cast<const uint8_t*>(&ulHandle) + 4);
    expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(&ulLocal), reinterpret_cast<const uint8_t*>(&ulLocal) + 4);
    EXPECT_EQ(m_oWorld.Sent()[0].bytes, expected);

    // Reason 0 asks the object, which refuses.
    EXPECT_FALSE(pPod->Migrate(StationHandle(3), 0, nullptr));
    // The hook was called once with the reason, 0, and its refusal ended the migration.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"ApproveEmigration 0"}));
    pPod->m_bLetGo = true;
    EXPECT_TRUE(pPod->Migrate(StationHandle(3), 0, nullptr));

    // Unknown station, or nobody else to go to.
    EXPECT_FALSE(pPod->Migrate(StationHandle(8), MIGRATION_REASON_EMIGRATE, nullptr));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
    // With the local station as the only peer, even any location offers no target.
    m_oWorld.Store().m_vhPeers = {StationHandle(1)};
    m_oWorld.Sent().clear();
    EXPECT_FALSE(pPod->Emigrate(MIGRATE_TO_ANY_LOCATION));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
    EXPECT_TRUE(m_oWorld.Sent().empty());

    // A well-known object is let go for reason 0 without asking.
    WKHandle oKnown(POD_CLASSID);
    DuplicatedObject* pKnown = DOFactory::CreateWellKnownDO(oKnown, nullptr);
    // The object must be in the store before it can migrate like the pod above.
    ASSERT_TRUE(m_oWorld.Store().Take(pKnown, true));
    m_oWorld.Store().m_vhPeers = {StationHandle(1), StationHandle(2)};
    HookLog().clear();
    EXPECT_TRUE(pKnown->Migrate(StationHandle(2), 0, nullptr));
    // The same reason 0 made the pod's hook run, so the empty log shows that the question was
    // skipped for this object.
    EXPECT_TRUE(HookLog().empty());
    WKHandle::ResetAll();
}

TEST_F(ObjectTest, RoleChangesFireTheHooksInOrder)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    HookLog().clear();
    ASSERT_TRUE(pPod->ChangeMasterStation(StationHandle(1), StationHandle(2)));
    // The entries nest: the change of master encloses the demotion, which encloses the change of
    // the role property. The figures are the property, then its old and new value, so a demotion
    // reads 0>1 and a promotion 1>0.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"Begin MasterIDChange", "Begin Demotion", "WillChange 0 0>1",
                                                   "HasChanged 0 0>1", "End Demotion", "End MasterIDChange"}));
    EXPECT_TRUE(pPod->IsADuplica());
    EXPECT_EQ(m_oWorld.Store().GetProperty(pPod->_GetHandle(), PROPERTY_ROLE), ROLE_DUPLICA);

    HookLog().clear();
    ASSERT_TRUE(pPod->ChangeMasterStation(StationHandle(2), StationHandle(3)));
    // Neither station is the local one, so the role stays duplica and just the outer pair of hooks
    // fires.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"Begin MasterIDChange", "End MasterIDChange"}));
    EXPECT_EQ(pPod->GetMasterStation(), StationHandle(3));

    HookLog().clear();
    ASSERT_TRUE(pPod->ChangeMasterStation(StationHandle(3), StationHandle(1)));
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"Begin MasterIDChange", "Begin Promotion", "WillChange 0 1>0",
                                                   "HasChanged 0 1>0", "End Promotion", "End MasterIDChange"}));
    EXPECT_TRUE(pPod->IsADuplicationMaster());

    // Deletion: once, and only by the master.
    EXPECT_TRUE(pPod->Delete(false));
    EXPECT_TRUE(pPod->IsBeingDeleted());
    // Deletion has already begun, so a second request is refused whichever way it is made.
    EXPECT_FALSE(pPod->Delete());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_INVALID_PROPERTY_TRANSITION);
    // The argument false deferred the deletion, and the refused second call has not altered that
    // state.
    EXPECT_EQ(m_oWorld.Store().GetProperty(pPod->_GetHandle(), PROPERTY_DELETION), DELETION_DEFERRED);
}

// Approval is asked through InvokeApproveFaultRecovery, which counts a refusal as a fault and must
// not let an exception from the hook reach its caller.
TEST_F(ObjectTest, FaultRecoveryApprovalCountsAndContainsFaults)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    TraceCounter& oFaults = m_oWorld.Store().GetProtocol()->GetFaultsCounter();
    // The counter may already stand above zero, so the check compares it with this reading.
    const uint32_t ulFaults = oFaults.GetValue();
    EXPECT_FALSE(pPod->InvokeApproveFaultRecovery());
    EXPECT_EQ(oFaults.GetValue(), ulFaults + 1);
    DOGroup* pGroup = m_oWorld.Store().NewMaster<DOGroup>();
    EXPECT_TRUE(pGroup->InvokeApproveFaultRecovery());

    // A hook that throws, handled by the installed handler, approves.
    class Throwing : public RootDOClass {
    public:
        Throwing() : RootDOClass(20) {}
        // Throws an int, which a catch of std::exception would not match.
        bool ApproveFaultRecovery(DuplicatedObject*) override { throw 1; }
    };
    (new Throwing())->Register();
    ExceptionHandler oHandler;
    // The handler must be in place before the hook runs, since it takes care of what the hook
    // throws.
    ASSERT_TRUE(Platform::InstallExceptionHandler(&oHandler));
    DuplicatedObject* pDO = DOFactory::CreateDO(20, nullptr);
    EXPECT_TRUE(pDO->InvokeApproveFaultRecovery());
    // Removed while oHandler is still alive, because the platform was given its address.
    Platform::RemoveExceptionHandler();
    DOFactory::DeleteDO(pDO);
}

}  // namespace

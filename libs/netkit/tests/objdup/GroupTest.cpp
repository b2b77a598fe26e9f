// Member vectors and their change logs, groups, group iterators and the
// duplication sets they make.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <memory>

#include "ObjDup/GroupIterator.h"
#include "ObjDup/MultipleIteratorsIterator.h"
#include "TestWorld.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// Packs the master's update and applies it to the duplica as a received
// message; answers the mode byte sent.
uint8_t Ship(DOGroupMembers& oMaster, DOGroupMembers& oDuplica, bool bForceFull = false)
{
    Message oMsg;
    oMaster.PackUpdate(oMsg, bForceFull);
    // The duplica reads from a copy, so oMsg keeps its bytes for the return below. Nothing may
    // remain afterwards, which shows that packing and unpacking agree on the exact length.
    std::unique_ptr<Message> pIn(Copy(oMsg));
    EXPECT_TRUE(oDuplica.UnpackFields(*pIn));
    EXPECT_EQ(pIn->GetRemaining(), 0u);
    // A four-byte length word comes first, so index 4 is the first byte PackUpdate wrote.
    return Bytes(oMsg)[4];
}

std::vector<uint32_t> Members(const MemberVector& v)
{
    // The named local gives begin and end one and the same vector, whatever GetMembers returns.
    const std::vector<DOHandle> members = v.GetMembers();
    return {members.begin(), members.end()};
}

// Each case ships a first vector whole, changes the master, ships again, and checks the mode sent,
// the master's members and that the duplica equals the master.
TEST(MemberVectorTest, ChangeLogsRebuildTheMastersVector)
{
    using Step = std::function<void(DOGroupMembers&)>;
    struct Case {
        const char* szName;
        std::vector<Step> before;  // shipped whole first
        std::vector<Step> changes;  // then shipped as a log
        std::vector<uint32_t> expected;
        uint8_t ucMode;  // of the second shipment
    };
    // h is captured by value because the step runs long after this lambda has returned.
    auto add = [](uint32_t h) { return Step([h](DOGroupMembers& m) { m.Add(h); }); };
    auto remove = [](uint32_t h) { return Step([h](DOGroupMembers& m) { m.Remove(h); }); };
    // Placed before the adds of its case, this makes 3 land after 50 instead of before 10.
    auto unsorted = Step([](DOGroupMembers& m) { m.SetKeepSorted(false); });
    // Five records for five members: the records are not fewer than the members, so the first
    // shipment goes whole.
    std::vector<Step> five{add(10), add(20), add(30), add(40), add(50)};
    // The mode follows from the records made and the members left. Removing 10 and 50 makes two
    // records for three members, which goes as a log; removing 30 as well makes three records for
    // two members, which goes whole.
    const Case cases[] = {
        {"sorted inserts land where the master put them", five, {add(25), add(5), add(60)}, {5, 10, 20, 25, 30, 40, 50, 60}, MEMBER_UPDATE_DELTA},
        {"removals at each end", five, {remove(10), remove(50)}, {20, 30, 40}, MEMBER_UPDATE_DELTA},
        {"more changes than members", five, {remove(10), remove(50), remove(30)}, {20, 40}, MEMBER_UPDATE_FULL},
        {"appends when unsorted", five, {unsorted, add(3), add(99)}, {10, 20, 30, 40, 50, 3, 99}, MEMBER_UPDATE_DELTA},
        {"set by index", five, {[](DOGroupMembers& m) { m[1] = DOHandle(21); }, add(45)}, {10, 21, 30, 40, 45, 50}, MEMBER_UPDATE_DELTA},
        {"last written value wins", five,
         {[](DOGroupMembers& m) {
             // The vector cannot see assignments made through a reference it has handed out. The
             // record has to be made later from the value then in place, so 31 does not reach the
             // duplica.
             DOHandle& h = m[2];
             h = DOHandle(31);
             h = DOHandle(32);
         }},
         {10, 20, 32, 40, 50}, MEMBER_UPDATE_DELTA},
        {"front and back", five, {[](DOGroupMembers& m) { m.Front() = DOHandle(1); }, [](DOGroupMembers& m) { m.Back() = DOHandle(99); }},
         {1, 20, 30, 40, 99}, MEMBER_UPDATE_DELTA},
        {"copies, removal of the last", five,
         {[](DOGroupMembers& m) { m.Insert(2, 3, DOHandle(7)); }, [](DOGroupMembers& m) { m.PopBack(); }},
         {10, 20, 7, 7, 7, 30, 40}, MEMBER_UPDATE_DELTA},
        {"clear and refill", five, {[](DOGroupMembers& m) { m.Clear(); }, add(8)}, {8}, MEMBER_UPDATE_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        DOGroupMembers oMaster, oDuplica;
        for (const Step& step : c.before) step(oMaster);
        // This shipment also empties the master's log, so the second one carries the case's
        // changes alone.
        EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_FULL);
        for (const Step& step : c.changes) step(oMaster);
        EXPECT_EQ(Ship(oMaster, oDuplica), c.ucMode);
        EXPECT_EQ(Members(oMaster), c.expected);
        // The master's members were compared with the expected list just before, so equality here
        // proves the duplica's contents too.
        EXPECT_TRUE(oDuplica == oMaster);
    }
}

// One pair of vectors goes through a chain of shipments. Each step relies on the log and flags
// left by the step before, so the steps cannot be reordered.
TEST(MemberVectorTest, LogsAndWholeVectorsFollowTheFullUpdateRule)
{
    DOGroupMembers oMaster, oDuplica;
    for (uint32_t h : {30u, 10u, 20u}) oMaster.Add(h);
    EXPECT_EQ(Members(oMaster), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_TRUE(oMaster.IsSorted());
    // Three records against three members: whole.
    EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_FULL);
    // Packing clears the log, so the next shipment counts its records from zero.
    EXPECT_TRUE(oMaster.GetOps().empty());
    // One record against four members is few enough for a log.
    oMaster.Add(40);
    EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_DELTA);
    // A change written twice through one reference is one kind-16 record.
    DOHandle& hSecond = oMaster[1];
    // The members are 10, 20, 30, 40, so the reference is to 20, which becomes 21 and then 22.
    hSecond = DOHandle(21);
    hSecond = DOHandle(22);
    // A write through a reference stays pending until it is committed. The call is needed here to
    // inspect the log before packing; the set cases of the test above ship without it.
    oMaster.CommitPendingOp();
    ASSERT_EQ(oMaster.GetOps().size(), 1u);
    EXPECT_EQ(oMaster.GetOps().front(), (MemberChange{MEMBER_OP_SET, 1, DOHandle(22), 1}));
    EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_DELTA);
    // A forced whole update makes the next one whole too, then logs resume.
    EXPECT_EQ(Ship(oMaster, oDuplica, true), MEMBER_UPDATE_FULL);
    // One record against five members would go as a log by the counts alone. It goes whole because
    // the update before it was forced.
    oMaster.Add(50);
    EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_FULL);
    // The effect of the forced update is used up, so one record against six members is a log
    // again.
    oMaster.Add(60);
    EXPECT_EQ(Ship(oMaster, oDuplica), MEMBER_UPDATE_DELTA);
    EXPECT_EQ(Members(oDuplica), (std::vector<uint32_t>{10, 22, 30, 40, 50, 60}));
    // An unsorted append clears the sorted flag.
    oMaster.SetKeepSorted(false);
    // In sorted order 1 would come first; appended after 60 it breaks the order.
    oMaster.Add(1);
    EXPECT_FALSE(oMaster.IsSorted());
    EXPECT_EQ(oMaster.GetOps().back().ucKind, MEMBER_OP_APPEND);
}

// A duplica holding 1 and 2 receives logs with a record that does not fit, in some cases after one
// that does. The whole log must be refused and the members left as they were.
TEST(MemberVectorTest, LogsThatDoNotFitAreRefusedWhole)
{
    // Records: kind, index, value, count.
    struct Record {
        uint8_t ucKind;
        uint32_t ulIndex;
        uint32_t ulValue;
        uint32_t ulCount;
    };
    struct Case {
        const char* szName;
        std::vector<Record> records;
        // Kept apart from the number of records, so that a case can announce more than it carries.
        uint32_t ulDeclaredCount;
    };
    // Indices are judged against the vector as the earlier records leave it. After one append to
    // two members the valid indices are 0 to 2, so a set at 3 is past the end; after a remove-all
    // there is no last member to remove.
    const Case cases[] = {
        {"kind 9", {{MEMBER_OP_APPEND, 0, 9, 1}, {MEMBER_OP_INVALID, 0, 0, 1}}, 2},
        {"unknown kind", {{200, 0, 0, 1}}, 1},
        {"insert index 0", {{MEMBER_OP_INSERT, 0, 4, 1}}, 1},
        {"insert past the end", {{MEMBER_OP_INSERT, 5, 4, 1}}, 1},
        {"remove past the end", {{MEMBER_OP_REMOVE_AT, 2, 0, 1}}, 1},
        {"set past the end", {{MEMBER_OP_APPEND, 0, 5, 1}, {MEMBER_OP_SET, 3, 5, 1}}, 2},
        {"remove last of nothing", {{MEMBER_OP_REMOVE_ALL, 0, 0, 1}, {MEMBER_OP_REMOVE_LAST, 0, 0, 1}}, 2},
        {"copies past the start", {{MEMBER_OP_INSERT_COPIES, 1, 4, 2}}, 1},
        {"too many copies", {{MEMBER_OP_INSERT_COPIES, 0x7FFFFFFF, 4, 0x7FFFFFFE}}, 1},
        {"count beyond the records", {{MEMBER_OP_APPEND, 0, 5, 1}}, 2},
        {"huge count", {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        DOGroupMembers oDuplica, oMaster;
        oMaster.Add(1);
        oMaster.Add(2);
        Ship(oMaster, oDuplica);
        Message oMsg;
        oMsg << uint8_t{MEMBER_UPDATE_DELTA} << c.ulDeclaredCount;
        for (const Record& r : c.records) oMsg << r.ucKind << r.ulIndex << r.ulValue << r.ulCount;
        std::unique_ptr<Message> pIn(Copy(oMsg));
        EXPECT_FALSE(oDuplica.UnpackFields(*pIn));
        // Where the first record fits, this shows that it was not kept either: an appended 9 or 5
        // must not stay behind.
        EXPECT_EQ(Members(oDuplica), (std::vector<uint32_t>{1, 2}));
    }
    // A whole vector whose count runs past the message changes nothing.
    DOGroupMembers oDuplica;
    Message oMsg;
    oMsg << uint8_t{MEMBER_UPDATE_FULL} << uint32_t{3} << uint32_t{1} << uint32_t{2};
    std::unique_ptr<Message> pIn(Copy(oMsg));
    EXPECT_FALSE(oDuplica.UnpackFields(*pIn));
    // The duplica started empty, so a size of 0 shows that the two members that could be read were
    // not kept.
    EXPECT_EQ(oDuplica.Size(), 0u);
}

// googletest builds the fixture anew for each test, so members added to the station group in one
// test do not reach the next.
class GroupTest : public testing::Test {
protected:
    // Station 1 is the local one: taking mastership from it is a demotion, and updates are not
    // sent to it.
    TestWorld m_oWorld{{StationHandle(1), StationHandle(2), StationHandle(3)}};
};

TEST_F(GroupTest, GroupIteratorsReadMembersAndMarkTheLastRead)
{
    DOGroup* pGroup = m_oWorld.Store().NewMaster<DOGroup>();
    for (uint32_t h : {5u, 5u, 7u}) pGroup->AddMember(DOHandle(h));
    Message oFlush;
    // Empties the log of the three adds, so that the record found below can come only from reading
    // through the iterators.
    pGroup->GetMembers().PackUpdate(oFlush, false);

    GroupIterator oSorted(&m_oWorld.Store(), pGroup->_GetHandle(), true);
    std::vector<uint32_t> seen;
    for (oSorted.GotoStart(); !oSorted.EndReached(); oSorted.Advance(false)) seen.push_back(oSorted.GetCurrent());
    // With the last constructor argument true, equal neighbours are passed over: 5, 5, 7 reads as
    // 5, 7. With false, as below, all three count.
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 7}));
    // Reading past the end answers the invalid handle and leaves the reason in SystemError.
    EXPECT_EQ(oSorted.GetCurrent(), INVALID_DOHANDLE);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_END_OF_COLLECTION);

    GroupIterator oAll(&m_oWorld.Store(), pGroup->_GetHandle(), false);
    EXPECT_EQ(oAll.Count(), 3u);
    // Reading went through the writable access: the next update logs the last.
    pGroup->GetMembers().CommitPendingOp();
    ASSERT_EQ(pGroup->GetMembers().GetOps().size(), 1u);
    // Reading changed no value, yet a set record is made for the last member, 7 at index 2.
    EXPECT_EQ(pGroup->GetMembers().GetOps().front(), (MemberChange{MEMBER_OP_SET, 2, DOHandle(7), 1}));

    // A group iterator needs a group.
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    GroupIterator oNotGroup(&m_oWorld.Store(), pPod->_GetHandle(), false);
    EXPECT_FALSE(oNotGroup.IsValid());
    // An iterator that is not valid reports its end at once, so the usual loop does not run its
    // body.
    EXPECT_TRUE(oNotGroup.EndReached());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_MISMATCHED_TYPES);
}

// The set itself still lists the local station. It is left out when the update is sent, so four
// stations in the group make three sends.
TEST_F(GroupTest, DuplicationSetIsTheStationGroupButTheLocalStation)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    MultipleIteratorsIterator* pSet = m_oWorld.m_oTable.CreateDuplicationSetIterator(pPod);
    std::vector<uint32_t> stations;
    for (pSet->GotoStart(); !pSet->EndReached(); pSet->Advance(false)) stations.push_back(pSet->GetCurrent());
    // The table made the iterator, so it is given back to the table and not deleted here.
    m_oWorld.m_oTable.ReleaseDuplicationSetIterator(pSet);
    EXPECT_EQ(stations, (std::vector<uint32_t>{StationHandle(1), StationHandle(2), StationHandle(3)}));

    // Station 4 joins the group; updates now reach three stations.
    DOGroup::FromDO(m_oWorld.Store().Lookup(m_oWorld.m_hGroup))->AddMember(StationHandle(4));
    // Sent collects messages from all earlier steps and must be emptied before they are counted.
    m_oWorld.Sent().clear();
    ASSERT_TRUE(pPod->UpdateDataSet(&pPod->m_oMotion));
    ASSERT_EQ(m_oWorld.Sent().size(), 3u);
    // Sends follow the order of the group, so the station added last comes third.
    EXPECT_EQ(m_oWorld.Sent()[2].hStation, StationHandle(4));

    // Without a station group, nothing goes anywhere.
    GroupDuplicationSpace oEmpty;
    m_oWorld.m_oTable.Register(0, &oEmpty);
    m_oWorld.Sent().clear();
    // An update that reaches nobody still counts as a success.
    ASSERT_TRUE(pPod->UpdateDataSet(&pPod->m_oMotion));
    EXPECT_TRUE(m_oWorld.Sent().empty());
    // oEmpty is a local of this test, while the table belongs to the fixture and outlives it.
    // Putting the world's space back keeps the table from holding a pointer to a dead object.
    m_oWorld.m_oTable.Register(0, &m_oWorld.m_oSpace);
}

TEST_F(GroupTest, PendingGroupChangeIsSentOnPromotion)
{
    DOGroup* pGroup = DOGroup::FromDO(m_oWorld.Store().Lookup(m_oWorld.m_hGroup));
    // From here the local station holds a duplica of the group, so the member added next is a
    // change waiting for mastership.
    ASSERT_TRUE(pGroup->ChangeMasterStation(StationHandle(1), StationHandle(2)));
    pGroup->AddMember(StationHandle(6));
    pGroup->SetPendingUpdate(true);
    m_oWorld.Sent().clear();
    // A demotion or a change between others sends nothing.
    ASSERT_TRUE(pGroup->ChangeMasterStation(StationHandle(2), StationHandle(3)));
    EXPECT_TRUE(m_oWorld.Sent().empty());
    // The local station becomes master again: the waiting update goes out and the pending mark is
    // cleared.
    ASSERT_TRUE(pGroup->ChangeMasterStation(StationHandle(3), StationHandle(1)));
    EXPECT_FALSE(pGroup->HasPendingUpdate());
    // The update reached the three other members.
    EXPECT_EQ(m_oWorld.Sent().size(), 3u);

    // The duplica of another station applies it.
    DOGroupMembers oCopy;
    const std::vector<uint8_t>& bytes = m_oWorld.Sent()[0].bytes;
    // Cuts off the 13 bytes before the packed vector and the one after it, so that UnpackFields
    // gets the vector's data alone.
    std::unique_ptr<Message> pIn(Received(std::vector<uint8_t>(bytes.begin() + 13, bytes.end() - 1)));
    ASSERT_TRUE(oCopy.UnpackFields(*pIn));
    EXPECT_TRUE(oCopy == pGroup->GetMembers());
}

// One thread sends updates, which walk the station group, while this one adds, removes and packs
// its members. The check at the end is loose; the point is that both run to their end together.
TEST_F(GroupTest, StationsChangeWhileUpdatesWalkTheGroup)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    DOGroup* pGroup = DOGroup::FromDO(m_oWorld.Store().Lookup(m_oWorld.m_hGroup));
    std::atomic<bool> bStop{false};
    // The sending side walks the group for every update; it records nothing.
    m_oWorld.Store().m_oProtocol.m_bRecord = false;
    // The thread uses locals of this test by reference, so it must be joined before they go out of
    // scope.
    std::thread oSender([&] {
        while (!bStop.load()) pPod->UpdateDataSet(&pPod->m_oMotion);
    });
    // Stations 10 to 16 take turns. Odd rounds remove the station just added and even rounds leave
    // it in, so the group both grows and shrinks during the walks.
    for (uint32_t i = 0; i < 300; ++i) {
        pGroup->AddMember(StationHandle(10 + i % 7));
        if (i % 2) pGroup->GetMembers().Remove(StationHandle(10 + i % 7));
        Message oUpdate;
        pGroup->GetMembers().PackUpdate(oUpdate, false);
    }
    // Set before the join; the sender loops until it sees this, and join would otherwise wait
    // forever.
    bStop = true;
    oSender.join();
    // An upper bound: three members at the start and at most one added in each of the 300 rounds.
    EXPECT_LE(pGroup->GetNbMembers(), 3u + 300u);
}

}  // namespace

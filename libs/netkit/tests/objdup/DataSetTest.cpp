// Data sets on the wire: the bytes of each field type, packing on a master and
// reading on a duplica, update messages and their counters, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TestWorld.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// Builds expected bytes field by field, little-endian.
class Expect {
public:
    // Copies the value as it lies in memory, so the bytes are little-endian only on a
    // little-endian machine. The argument's type sets the width, which is why callers spell it
    // out: uint8_t{3} adds one byte, a plain 3 would add four.
    template <class T>
    Expect& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // The 16-bit length counts the terminating zero, which is sent too: "Vex" becomes 04 00 56 65
    // 78 00.
    Expect& String(const char* szText)
    {
        const auto usLength = static_cast<uint16_t>(std::strlen(szText) + 1);
        Put(usLength);
        bytes.insert(bytes.end(), szText, szText + usLength);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The values are picked to expose a wrong width, sign or byte order: negative numbers in the
// signed fields, 0xBEEF with its top bit set, and a time that needs more than 32 bits.
void Fill(TestPod& oPod)
{
    oPod.m_oMotion.fX = 1.5f;
    oPod.m_oMotion.fY = -2.25f;
    oPod.m_oMotion.dSpeed = 312.125;
    oPod.m_oMotion.sHeading = -90;
    oPod.m_oMotion.usGear = 0xBEEF;
    oPod.m_oIdentity.szName.Set("Vex");
    oPod.m_oIdentity.ucTeam = 3;
    oPod.m_oIdentity.bReady = true;
    oPod.m_oIdentity.cInitial = 'V';
    oPod.m_oIdentity.cLane = -4;
    oPod.m_oIdentity.hStation = StationHandle(5);
    oPod.m_oIdentity.tJoined = Time(0x1122334455ULL);
    oPod.m_oScores.alLaps = {61000, 59500, -1};
    oPod.m_oScores.ulBest = 59500;
    oPod.m_oScores.llBonus = -1234567890123LL;
    oPod.m_oScores.ullTotal = 0xFEDCBA9876543210ULL;
}

Expect MotionBytes()
{
    // Put returns a reference to the temporary, so the move carries its bytes into the result
    // before the temporary dies. The fields follow each other without padding: 4 + 4 + 8 + 2 + 2 =
    // 20 bytes.
    return std::move(Expect().Put(1.5f).Put(-2.25f).Put(312.125).Put(int16_t{-90}).Put(uint16_t{0xBEEF}));
}
// Appends to the given bytes and returns the same object, so calls can be nested or continued with
// Put. It adds 6 bytes for the name, 4 single bytes, 4 for the station and 8 for the time, 22 in
// all.
Expect& IdentityBytes(Expect& e)
{
    return e.String("Vex").Put(uint8_t{3}).Put(true).Put('V').Put(int8_t{-4}).Put(uint32_t{StationHandle(5)}).Put(
        uint64_t{0x1122334455ULL});
}
// Adds 32 bytes. The three laps go out as plain values with no count before them, since the
// array's length is fixed.
Expect& ScoresBytes(Expect& e)
{
    return e.Put(int32_t{61000}).Put(int32_t{59500}).Put(int32_t{-1}).Put(uint32_t{59500}).Put(int64_t{-1234567890123LL}).Put(
        uint64_t{0xFEDCBA9876543210ULL});
}

// Compares field by field so that a failure names the field. The bHold flag of the scores is left
// out because it is not part of the message.
void ExpectEqual(const TestPod& a, const TestPod& b)
{
    EXPECT_EQ(a.m_oMotion.fX, b.m_oMotion.fX);
    EXPECT_EQ(a.m_oMotion.fY, b.m_oMotion.fY);
    EXPECT_EQ(a.m_oMotion.dSpeed, b.m_oMotion.dSpeed);
    EXPECT_EQ(a.m_oMotion.sHeading, b.m_oMotion.sHeading);
    EXPECT_EQ(a.m_oMotion.usGear, b.m_oMotion.usGear);
    EXPECT_STREQ(a.m_oIdentity.szName.Get(), b.m_oIdentity.szName.Get());
    EXPECT_EQ(a.m_oIdentity.ucTeam, b.m_oIdentity.ucTeam);
    EXPECT_EQ(a.m_oIdentity.bReady, b.m_oIdentity.bReady);
    EXPECT_EQ(a.m_oIdentity.cInitial, b.m_oIdentity.cInitial);
    EXPECT_EQ(a.m_oIdentity.cLane, b.m_oIdentity.cLane);
    EXPECT_EQ(a.m_oIdentity.hStation, b.m_oIdentity.hStation);
    EXPECT_EQ(a.m_oIdentity.tJoined.GetValue(), b.m_oIdentity.tJoined.GetValue());
    EXPECT_EQ(a.m_oScores.alLaps, b.m_oScores.alLaps);
    EXPECT_EQ(a.m_oScores.ulBest, b.m_oScores.ulBest);
    EXPECT_EQ(a.m_oScores.llBonus, b.m_oScores.llBonus);
    EXPECT_EQ(a.m_oScores.ullTotal, b.m_oScores.ullTotal);
}

std::vector<uint8_t> Header(uint32_t ulType, DOHandle hDO)
{
    return std::move(Expect().Put(ulType).Put(uint32_t{hDO}).bytes);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 32-bit length in front does not count its own four bytes.
std::vector<uint8_t> WithLength(const std::vector<uint8_t>& body)
{
    return Concat(Expect().Put(static_cast<uint32_t>(body.size())).bytes, body);
}

class DataSetTest : public testing::Test {
protected:
    // Three stations: this one (1) and two others.
    TestWorld m_oWorld{{StationHandle(1), StationHandle(2), StationHandle(3)}};
};

TEST_F(DataSetTest, DiscoveryPacksEveryDataSetAndADuplicaReadsThemBack)
{
    TestPod* pMaster = m_oWorld.Store().NewMaster<TestPod>();
    Fill(*pMaster);
    ASSERT_TRUE(pMaster->SendDiscoveryMessage(m_oWorld.Store().FindPeer(StationHandle(2))));
    ASSERT_EQ(m_oWorld.Sent().size(), 1u);

    Expect body = MotionBytes();
    ScoresBytes(IdentityBytes(body));
    // A discovery body is the type, the object's handle, the master station and then every data
    // set in index order: 4 + 4 + 4 + 74 = 86 bytes, or 90 with the length.
    std::vector<uint8_t> expected = Header(OBJDUP_MSG_DISCOVERY, pMaster->_GetHandle());
    expected = Concat(Concat(expected, Expect().Put(uint32_t{StationHandle(1)}).bytes), body.bytes);
    EXPECT_EQ(m_oWorld.Sent()[0].bytes, WithLength(expected));
    EXPECT_EQ(m_oWorld.Sent()[0].hStation, StationHandle(2));

    // The receiving side: handle, master, then the data sets.
    std::unique_ptr<Message> pMsg(Received(std::vector<uint8_t>(expected.begin() + 4, expected.end())));
    // The message starts after the four bytes of the type. Reading the two handles leaves it at
    // the first data set, and the later check for nothing remaining shows that the three data sets
    // took exactly their 74 bytes.
    DOHandle hDO, hMaster;
    ASSERT_TRUE(hDO.Read(*pMsg));
    ASSERT_TRUE(hMaster.Read(*pMsg));
    DuplicatedObject* pDuplica = DOFactory::CreateDuplica(hDO, nullptr, hMaster);
    ASSERT_NE(pDuplica, nullptr);
    ASSERT_TRUE(pDuplica->UnpackDiscoveryDataSets(pMsg.get()));
    EXPECT_EQ(pMsg->GetRemaining(), 0u);
    ExpectEqual(*pMaster, *TestPod::FromDO(pDuplica));
    DOFactory::DeleteDO(pDuplica);
}

TEST_F(DataSetTest, UpdateCarriesOneDataSetToEveryOtherStation)
{
    TestPod* pMaster = m_oWorld.Store().NewMaster<TestPod>();
    Fill(*pMaster);
    ASSERT_TRUE(pMaster->UpdateDataSet(&pMaster->m_oIdentity));
    ASSERT_EQ(m_oWorld.Sent().size(), 2u);
    Expect body;
    // The closing index 0 tells the reader that no further data set follows.
    IdentityBytes(body).Put(uint8_t{0});
    const std::vector<uint8_t> expected =
        WithLength(Concat(Concat(Header(OBJDUP_MSG_UPDATE, pMaster->_GetHandle()), {2}), body.bytes));
    EXPECT_EQ(m_oWorld.Sent()[0].hStation, StationHandle(2));
    EXPECT_EQ(m_oWorld.Sent()[1].hStation, StationHandle(3));
    EXPECT_EQ(m_oWorld.Sent()[0].bytes, expected);
    EXPECT_EQ(m_oWorld.Sent()[1].bytes, expected);
    // The store counts messages, one for each station reached, not calls to UpdateDataSet.
    EXPECT_EQ(m_oWorld.Store().m_ulUpdatesSent, 2u);

    // On a duplica: type and handle are the protocol's; the rest is the object's.
    TestPod oDuplica;
    // Skips length, type and handle, four bytes each, so the first byte left is the data set index
    // 2.
    std::unique_ptr<Message> pMsg(Received(std::vector<uint8_t>(expected.begin() + 12, expected.end())));
    ASSERT_TRUE(oDuplica.ApplyUpdateMessage(pMsg.get()));
    EXPECT_STREQ(oDuplica.m_oIdentity.szName.Get(), "Vex");
    EXPECT_EQ(oDuplica.m_oIdentity.tJoined.GetValue(), 0x1122334455ULL);
    // The motion was not in the message, so the new object keeps its initial speed.
    EXPECT_EQ(oDuplica.m_oMotion.dSpeed, 0.0);
}

TEST_F(DataSetTest, UpdateMessagesAreReadUpToIndexZeroAndRefusedWhole)
{
    Expect motion = MotionBytes();
    struct Case {
        const char* szName;
        std::vector<uint8_t> body;
        bool bAccepted;
        bool bMotionRead;
        uint32_t ulError;
    };
    const std::vector<uint8_t> fields = motion.bytes;
    // 17 of the 20 motion bytes, so the group breaks off inside its last fields.
    std::vector<uint8_t> truncated(fields.begin(), fields.end() - 3);
    // Each body is a run of groups, an index and its fields, closed by index 0. Whatever follows
    // the 0 is not looked at. A group cut short leaves the old fields as they were, but a complete
    // group is applied at once: without the end byte the message is refused although the motion
    // has already changed.
    const Case cases[] = {
        {"index 0 first changes nothing", Concat({0}, Concat({1}, Concat(fields, {0}))), true, false, 0},
        {"one group", Concat({1}, Concat(fields, {0})), true, true, 0},
        {"unknown index", Concat({9}, Concat(fields, {0})), false, false, SYSTEMERROR_GEN_INVALID_PARAMETER},
        {"short group keeps the old fields", Concat({1}, truncated), false, false, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND},
        {"no end byte", Concat({1}, fields), false, true, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND},
        {"empty", {}, false, false, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        TestPod oDuplica;
        // A value the messages do not carry, so 7 afterwards means the motion was not written.
        oDuplica.m_oMotion.fX = 7;
        // Clears what an earlier case left, so the error checked below comes from this one.
        SystemError::ClearLast();
        std::unique_ptr<Message> pMsg(Received(c.body));
        EXPECT_EQ(oDuplica.ApplyUpdateMessage(pMsg.get()), c.bAccepted);
        EXPECT_EQ(oDuplica.m_oMotion.fX, c.bMotionRead ? 1.5f : 7.0f);
        // The gear is the last field of the motion, so it shows that the group was read to its
        // end.
        if (c.bMotionRead) {
            EXPECT_EQ(oDuplica.m_oMotion.usGear, 0xBEEF);
        }
        if (!c.bAccepted) {
            EXPECT_EQ(SystemError::GetLast(), c.ulError);
        }
    }
}

TEST_F(DataSetTest, ReadDataSetKnowsTheClassIndexes)
{
    DOClass* pClass = DOClassesTable::GetInstance()->GetClass(POD_CLASSID);
    TestPod oPod;
    // The class has data sets 1 to 3; 4 is the first index past them. Each try gets a new message
    // with all the motion bytes, so a refusal is due to the index and not to missing data.
    for (uint32_t ulIndex : {0u, 4u, 255u}) {
        std::unique_ptr<Message> pMsg(Received(MotionBytes().bytes));
        EXPECT_FALSE(pClass->ReadDataSet(&oPod, pMsg.get(), ulIndex)) << ulIndex;
    }
    std::unique_ptr<Message> pMsg(Received(MotionBytes().bytes));
    EXPECT_TRUE(pClass->ReadDataSet(&oPod, pMsg.get(), 1));
    EXPECT_EQ(oPod.m_oMotion.sHeading, -90);
}

TEST_F(DataSetTest, UpdatesAreCountedOnceWithTheMessagesSent)
{
    TestPod* pMaster = m_oWorld.Store().NewMaster<TestPod>();
    DataSetPerfCounters& oMotion = DataSetCounters<Motion>();
    DataSetPerfCounters& oScores = DataSetCounters<Scores>();
    ASSERT_TRUE(oMotion.IsRegistered());
    // Other tests may have raised these counters already, so the checks compare with the values
    // before the update.
    const int32_t lUpdates = oMotion.GetUpdates();
    const int32_t lSent = oMotion.GetUpdatesSent();
    const int32_t lMessages = oMotion.GetMessagesSent();

    ASSERT_TRUE(pMaster->UpdateDataSet(&pMaster->m_oMotion));
    EXPECT_EQ(oMotion.GetUpdates(), lUpdates + 1);
    EXPECT_EQ(oMotion.GetUpdatesSent(), lSent + 1);
    // One update to two other stations counts as one update sent but two messages.
    EXPECT_EQ(oMotion.GetMessagesSent(), lMessages + 2);

    // Refused by PrePack: nothing sent, still one update counted.
    pMaster->m_oScores.bHold = true;
    const int32_t lScoreUpdates = oScores.GetUpdates();
    m_oWorld.Sent().clear();
    // Holding back a data set is not an error: the call still answers true.
    ASSERT_TRUE(pMaster->UpdateDataSet(&pMaster->m_oScores));
    EXPECT_TRUE(m_oWorld.Sent().empty());
    EXPECT_EQ(oScores.GetUpdates(), lScoreUpdates + 1);
    EXPECT_EQ(oScores.GetUpdatesSent(), 0);

    // All data sets: the two that send, each to two stations.
    ASSERT_TRUE(pMaster->UpdateAllDataSets());
    EXPECT_EQ(m_oWorld.Sent().size(), 4u);
}

TEST_F(DataSetTest, UpdateAndRefreshCheckTheDataSetAndTheRole)
{
    TestPod* pMaster = m_oWorld.Store().NewMaster<TestPod>();
    // Of the same type as the master's own motion but not a member of it, so the type alone does
    // not make a data set acceptable.
    Motion oForeign;
    EXPECT_FALSE(pMaster->UpdateDataSet(&oForeign));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
    EXPECT_FALSE(pMaster->RefreshAllDataSets());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);

    // Its master is station 2 while this station is 1, so updates are refused here and refreshes
    // allowed, the reverse of the master above.
    DuplicatedObject* pDuplica = DOFactory::CreateDuplica(DOHandle(POD_CLASSID, 900), nullptr, StationHandle(2));
    EXPECT_FALSE(pDuplica->UpdateAllDataSets());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    EXPECT_TRUE(pDuplica->RefreshAllDataSets());
    // The default refresh hook answers false.
    EXPECT_FALSE(pDuplica->RefreshDataSet(&TestPod::FromDO(pDuplica)->m_oMotion));
    DOFactory::DeleteDO(pDuplica);

    // A class without data sets updates all of them.
    DuplicatedObject* pBare = DOFactory::CreateDO(ROOT_CLASSID, nullptr);
    // Makes this station the master, as an update is refused on a duplica; with no data sets to
    // send, the call then succeeds.
    pBare->SetMasterStation(StationHandle(1));
    EXPECT_TRUE(pBare->UpdateAllDataSets());
    DOFactory::DeleteDO(pBare);
}

TEST_F(DataSetTest, ReadsTraceTheirRefreshOperation)
{
    Trace::GetInstance()->EnableCategories(OPERATION_TRACE_CATEGORY);
    // The trace object is shared with the other tests, so both settings are put back below. The
    // checks in between do not return early, so the restoring calls are reached.
    Trace::GetInstance()->ShowThreadId(false);
    testing::internal::CaptureStdout();
    TestPod oPod;
    std::unique_ptr<Message> pMsg(Received(Concat({1}, Concat(MotionBytes().bytes, {0}))));
    oPod.ApplyUpdateMessage(pMsg.get());
    // Holds only the first of the three data sets. The result of the read is not checked, since
    // this test looks at the trace text alone.
    std::unique_ptr<Message> pDiscovery(Received(MotionBytes().bytes));
    DOClassesTable::GetInstance()->GetClass(POD_CLASSID)->UnpackDataSets(&oPod, pDiscovery.get());
    const std::string out = testing::internal::GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    Trace::GetInstance()->DisableCategories(OPERATION_TRACE_CATEGORY);
    // A read through an update message is traced as a regular refresh, and one through the
    // discovery path as an initial refresh.
    EXPECT_NE(out.find("Refresh: begin operation (Regular refresh of dataset"), std::string::npos) << out;
    EXPECT_NE(out.find("Refresh: end operation (Initial refresh of dataset"), std::string::npos) << out;
}

}  // namespace

// The cluster's records and counters on their own: the session signature, the
// join record, the ID generator and its grant records, the barrier's count and
// the clock's averaging.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DC/AuthenticationInfo.h"
#include "DC/Barrier.h"
#include "DC/ClusterClock.h"
#include "DC/IDGenerator.h"
#include "DC/IDGrants.h"
#include "DC/TimeSyncAlgo.h"
#include "Network/NetworkSignature.h"
#include "Utility/LocalClock.h"
#include "Utility/SystemError.h"

namespace netkit {
namespace {

// The sample shared by the signature tests. Its fields hold distinct values, so one that is lost
// or swapped on the wire shows up in the comparison.
NetworkSignature FullSignature()
{
    NetworkSignature oSignature("Racing Pods", 0x00030002, 0x00010007);
    oSignature.SetGameName("Friday night");
    oSignature.SetGameVersion(42);
    oSignature.SetHostAddress(0xC0A80105);
    oSignature.SetHostPort(9103);
    oSignature.SetAnswersProbes(true);
    // The initialiser sets four bytes and leaves the other 80 zero. Byte 3 is the last one set, so
    // the tests can check the content there and the full length of 84 separately.
    const uint8_t aucExtra[84] = {1, 2, 3, 83};
    oSignature.SetExtraInfo(aucExtra, sizeof aucExtra);
    return oSignature;
}

TEST(NetworkSignature, KeepsEveryFieldButTheAnswerFlagThroughTheWire)
{
    // The sample answers probes, yet the copy read back must not: that flag stays with the sender.
    // The address 0xC0A80105 splits into C0, A8, 01 and 05, which gives the text 192.168.1.5.
    const NetworkSignature oSent = FullSignature();
    Message oMessage;
    ASSERT_TRUE(oSent.Write(oMessage));
    oMessage.ResetRead();
    const NetworkSignature oRead(oMessage);
    EXPECT_STREQ(oRead.GetTitle(), "Racing Pods");
    EXPECT_STREQ(oRead.GetGameName(), "Friday night");
    EXPECT_EQ(oRead.GetKitVersion(), 0x00030002u);
    EXPECT_EQ(oRead.GetKitBuild(), 0x00010007u);
    EXPECT_EQ(oRead.GetGameVersion(), 42u);
    EXPECT_EQ(oRead.GetHostAddress(), 0xC0A80105u);
    EXPECT_EQ(oRead.GetHostPort(), 9103);
    EXPECT_FALSE(oRead.AnswersProbes());
    EXPECT_FALSE(oRead.IsUnicodeBuild());
    EXPECT_FALSE(oRead.IsDebugBuild());
    const uint8_t* pucExtra = nullptr;
    uint16_t usLength = 0;
    oRead.GetExtraInfo(pucExtra, usLength);
    // An assertion that stops the test, because the next line indexes into the data.
    ASSERT_EQ(usLength, 84);
    EXPECT_EQ(pucExtra[3], 83);
    // Sixteen characters hold the longest dotted address, 15 characters, and its NUL.
    char szAddress[16];
    oRead.GetHostAddressText(szAddress);
    EXPECT_STREQ(szAddress, "192.168.1.5");
}

// The wire form as a byte vector, so that single fields can be spoiled.
std::vector<uint8_t> WireForm()
{
    Message oMessage;
    FullSignature().Write(oMessage);
    const Buffer* pBuffer = oMessage.GetBuffer();
    // The content size counts the message header too, so both ends are taken from the start of the
    // data and only the beginning is moved past the header. The bytes are copied because the
    // message ends with this function.
    return std::vector<uint8_t>(pBuffer->GetData() + Message::HEADER_SIZE,
                                pBuffer->GetData() + pBuffer->GetContentSize());
}

// Adds up to 274. The title fills bytes 0 to 127 and two 4-byte fields follow, so the session name
// starts at 136, the offset used in the cases below. A change to the wire layout must be repeated
// in both places.
constexpr size_t kExtraLengthOffset = 128 + 4 + 4 + 128 + 4 + 4 + 2;

TEST(NetworkSignature, RefusesFormsThatWouldOverrunItsFields)
{
    // Each case spoils one thing in an otherwise valid form, so a refusal can be put down to that
    // alone. The lambdas capture nothing and so convert to plain function pointers.
    struct Case {
        const char* szName;
        void (*spoil)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"extra information over 128 bytes",
         [](std::vector<uint8_t>& v) {
             v[kExtraLengthOffset] = 129;
             // With the padding, 84 + 64 = 148 bytes follow the length, more than the 129 it
             // claims. The read therefore cannot fail by running out of data; only the bound of
             // 128 can refuse it.
             v.insert(v.end(), 64, 0);
         }},
        {"title without its NUL", [](std::vector<uint8_t>& v) { std::memset(v.data(), 'A', 128); }},
        {"session name without its NUL", [](std::vector<uint8_t>& v) { std::memset(v.data() + 136, 'B', 128); }},
        {"cut short", [](std::vector<uint8_t>& v) { v.resize(kExtraLengthOffset + 10); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> wire = WireForm();
        c.spoil(wire);
        Message oMessage;
        oMessage.AppendData(wire.data(), static_cast<uint32_t>(wire.size()));
        oMessage.ResetRead();
        // Starts with a title of its own, so that a refused read which had already stored the
        // incoming title would be noticed.
        NetworkSignature oSignature("Kept", 1, 2);
        EXPECT_FALSE(oSignature.Read(oMessage)) << c.szName;
        EXPECT_STREQ(oSignature.GetTitle(), "Kept") << c.szName;
    }
}

TEST(NetworkSignature, CutsLongTextsAndExtraInformation)
{
    // Longer than the 128-byte field: 127 characters remain, with room for the NUL.
    const std::string longName(300, 'n');
    NetworkSignature oSignature("t", 0, 0);
    oSignature.SetGameName(longName.c_str());
    EXPECT_EQ(std::strlen(oSignature.GetGameName()), 127u);
    std::vector<uint8_t> extra(300, 7);
    oSignature.SetExtraInfo(extra.data(), 300);
    const uint8_t* pucExtra = nullptr;
    uint16_t usLength = 0;
    oSignature.GetExtraInfo(pucExtra, usLength);
    EXPECT_EQ(usLength, NetworkSignature::MAX_EXTRA_INFO);
}

TEST(IDGenerator, GivesOutItsRangeAndFollowsMarkedIDs)
{
    IDGenerator oGenerator;
    // Both ends belong to the range, so 5 to 5 holds exactly one ID and the second request must
    // fail and set the last error.
    oGenerator.SetRange(5, 5);
    uint32_t ulID = 0;
    ASSERT_TRUE(oGenerator.AllocateOne(ulID));
    EXPECT_EQ(ulID, 5u);
    EXPECT_FALSE(oGenerator.AllocateOne(ulID));
    EXPECT_EQ(SystemError::GetLast(), 0xA000000Au);

    oGenerator.SetRange(3, 7);
    // An ID past the end of the range uses up the whole range, not just the one ID: nothing of 3
    // to 7 is left.
    oGenerator.MarkUsed(10);
    EXPECT_EQ(oGenerator.Available(), 0u);
    oGenerator.MarkUsed(MAXID + 1);  // has no successor: ignored
    ASSERT_FALSE(oGenerator.AllocateOne(ulID));
    oGenerator.SetRange(3, 7);
    // Marking 4 moves the next ID to 5. ID 3 is skipped as well, though it was never given out,
    // because the generator only moves forward.
    oGenerator.MarkUsed(4);
    ASSERT_TRUE(oGenerator.AllocateOne(ulID));
    EXPECT_EQ(ulID, 5u);
}

// Each row records its grants in order; its holders read the node each ID
// from its first on is given to, one digit each ('.' for none). A grant keeps
// the IDs no earlier one holds, in every gap between them; IDs held stay with
// their holder.
TEST(IDGrants, AGrantTakesTheIDsNoEarlierGrantHolds)
{
    struct Grant {
        uint32_t ulFirst, ulLast, ulNode;
    };
    struct Row {
        const char* szWhat;
        std::vector<Grant> grants;
        uint32_t ulFrom;
        const char* szHolders;
    };
    // The largest 32-bit value. A grant ending here has no next ID, as adding one would wrap to 0,
    // so the row that uses it covers the end of the number space.
    constexpr uint32_t TOP = 0xFFFFFFFF;
    // In the second row node 2 holds 4, 6 and 5 when node 3 is granted 1 to 9, so node 3 gets only
    // 1 to 3 and 7 to 9. In the last row a grant starting at 0 is dropped whole: IDs 1 to 3 stay
    // free too.
    const Row rows[] = {
        {"one grant", {{3, 5, 2}}, 0, "...222....."},
        {"one ID after another, then around them", {{4, 4, 2}, {6, 6, 2}, {5, 5, 2}, {1, 9, 3}}, 0, ".333222333."},
        {"over two runs", {{5, 6, 2}, {8, 9, 3}, {1, 10, 4}}, 0, ".4444224334."},
        {"over a run", {{4, 5, 2}, {1, 8, 3}}, 0, ".33322333.."},
        {"into a run's start", {{5, 8, 2}, {3, 6, 3}}, 0, "...332222.."},
        {"from within a run", {{2, 5, 2}, {4, 8, 3}}, 0, "..2222333.."},
        {"within a run", {{2, 8, 2}, {4, 5, 3}}, 0, "..2222222.."},
        {"the same grant again", {{2, 4, 2}, {2, 4, 3}}, 0, "..222......"},
        {"next to a run of another node", {{2, 4, 2}, {5, 6, 3}, {7, 7, 2}}, 0, "..222332..."},
        {"up to the last ID", {{TOP - 3, TOP - 2, 2}, {TOP - 5, TOP, 3}}, TOP - 6, ".332233"},
        {"none from ID 0 or backwards", {{0, 3, 2}, {6, 5, 2}}, 0, "..........."},
    };
    for (const Row& row : rows) {
        IDGrants oGrants;
        for (const Grant& g : row.grants) oGrants.Record(g.ulFirst, g.ulLast, g.ulNode);
        std::string holders;
        // The length of the expected string decides how many IDs are looked up, so a row must be
        // long enough to show the free IDs around its grants.
        for (uint32_t i = 0; row.szHolders[i]; ++i) {
            const uint32_t ulNode = oGrants.Find(row.ulFrom + i);
            // Find gives 0 for an ID without a holder, and a holder is shown as one digit, so the
            // rows must use nodes 1 to 9.
            holders += ulNode ? static_cast<char>('0' + ulNode) : '.';
        }
        EXPECT_EQ(holders, row.szHolders) << row.szWhat;
    }
}

class AuthenticationCheck : public testing::Test {
protected:
    void SetUp() override { AuthenticationInfo::SetGameTitle("Racing Pods"); }
    // Stands in for the application's decision. The context is the data size it accepts: with 4
    // registered, a remote record of 5 bytes is refused.
    static bool Accept(uint32_t ulContext, const UserDataBlock*, const UserDataBlock* pRemote)
    {
        return pRemote->GetSize() == ulContext;
    }
    // The remote record as the primary reads it from a join request.
    static bool Check(AuthenticationInfo& oLocal, AuthenticationInfo& oRemote, const char* szRemoteTitle)
    {
        // The title belongs to the class, so both ends share it in this one process. It is the
        // remote's only while the record is written and must be put back before the check, or the
        // titles would match in every case.
        AuthenticationInfo::SetGameTitle(szRemoteTitle);
        Message oMessage;
        oRemote.Write(oMessage);
        AuthenticationInfo::SetGameTitle("Racing Pods");
        oMessage.ResetRead();
        AuthenticationInfo oRead;
        // A record that cannot be read is never passed on to the check.
        return oRead.Read(oMessage) && oLocal.Check(oRead);
    }
};

TEST_F(AuthenticationCheck, ComparesVersionsTitleAndTheApplicationsAnswer)
{
    struct Case {
        const char* szName;
        uint32_t ulRemoteKitVersion;
        const char* szRemoteTitle;
        uint32_t ulRemoteSize;
        bool bCheckVersions;
        bool bAccepted;
    };
    // Turning the version checks off excuses a different kit version but not a different title.
    const Case cases[] = {
        {"matching", 0, "Racing Pods", 4, true, true},
        {"kit version differs", 0x10001, "Racing Pods", 4, true, false},
        {"kit version differs, checks off", 0x10001, "Racing Pods", 4, false, true},
        {"title differs", 0, "Racing Pods 2", 4, true, false},
        {"title differs, checks off", 0, "Racing Pods 2", 4, false, false},
        {"application refuses", 0, "Racing Pods", 5, true, false},
    };
    for (const Case& c : cases) {
        AuthenticationInfo oLocal, oRemote;
        oLocal.SetAuthenticationCallback(4, &Accept);
        if (!c.bCheckVersions) oLocal.DisableVersionChecks();
        oRemote.SetVersions(c.ulRemoteKitVersion, 0);
        const std::vector<uint8_t> data(c.ulRemoteSize, 1);
        oRemote.SetUserData(1, c.ulRemoteSize, data.data());
        EXPECT_EQ(Check(oLocal, oRemote, c.szRemoteTitle), c.bAccepted) << c.szName;
    }
}

TEST_F(AuthenticationCheck, RefusesUserDataOverItsBoundOrPastTheMessage)
{
    // Two separate reasons to refuse. The 2049 bytes are all present, so only the size limit can
    // reject them; of the 100 announced only 10 follow, so the data runs out.
    for (uint32_t ulSize : {2049u, 100u}) {
        Message oMessage;
        oMessage << uint8_t{1} << uint8_t{1} << uint8_t{12} << uint32_t{0} << uint32_t{0} << uint32_t{0}
                 << uint32_t{1} << ulSize;
        std::vector<uint8_t> data(ulSize == 2049 ? 2049 : 10, 0);
        oMessage.AppendData(data.data(), static_cast<uint32_t>(data.size()));
        oMessage.ResetRead();
        AuthenticationInfo oRead;
        EXPECT_FALSE(oRead.Read(oMessage)) << ulSize;
        // A refused record must not keep a size for data it never took over.
        EXPECT_EQ(oRead.GetUserData().GetSize(), 0u);
    }
}

TEST(AuthenticationInfo, TitleChecksumSumsSignedBytes)
{
    EXPECT_EQ(AuthenticationInfo::TitleChecksum("AB"), 65u + 66u);
    // The byte 0xE9 is 233 unsigned but 233 - 256 = -23 signed, which wraps to 4294967273 in the
    // sum. Summing unsigned bytes would give 233 and no longer agree.
    EXPECT_EQ(AuthenticationInfo::TitleChecksum("\xE9"), static_cast<uint32_t>(-23));
}

class BarrierCount : public testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t ulID : {1u, 2u, 3u}) m_oBarrier.AddNode(ulID);
        // The fixture itself is the context, which lets the static callback reach the list of
        // released nodes.
        m_oBarrier.SetReleaseCallback(&BarrierCount::OnRelease, this);
    }
    static uint32_t OnRelease(void* pNodeID, void* pContext)
    {
        static_cast<BarrierCount*>(pContext)->m_vReleased.push_back(*static_cast<uint32_t*>(pNodeID));
        return 0;
    }
    Barrier m_oBarrier;
    std::vector<uint32_t> m_vReleased;
};

TEST_F(BarrierCount, ReleasesWhenTheLastNodeArrives)
{
    EXPECT_TRUE(m_oBarrier.Arrive(2, 7));
    EXPECT_TRUE(m_oBarrier.Arrive(1, 7));
    EXPECT_TRUE(m_vReleased.empty());
    // Nodes 2 and 1 wait at barrier 7, so an arrival for 8 is refused and must not count as node
    // 3's. Its later arrival for 7 completes the three, and they are released in order of arrival.
    EXPECT_FALSE(m_oBarrier.Arrive(3, 8));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_MISMATCHED_BARRIER_ID);
    EXPECT_TRUE(m_oBarrier.Arrive(3, 7));
    EXPECT_EQ(m_vReleased, (std::vector<uint32_t>{2, 1, 3}));
    // The count is of the member nodes, not of arrivals, so a release leaves it at 3. The current
    // barrier is cleared, which lets the next one carry another ID.
    EXPECT_EQ(m_oBarrier.GetCount(), 3u);
    EXPECT_EQ(m_oBarrier.GetCurrent(), BARRIER_ID_NONE);
}

TEST_F(BarrierCount, CountsADepartedNodeOut)
{
    EXPECT_TRUE(m_oBarrier.Arrive(1, 7));
    EXPECT_TRUE(m_oBarrier.Arrive(2, 7));
    // Two of three have arrived. Removing the third makes that two of two, so the removal itself
    // must trigger the release; otherwise the waiting nodes would be stuck.
    m_oBarrier.RemoveNode(3);
    EXPECT_EQ(m_vReleased, (std::vector<uint32_t>{1, 2}));
    // A node that had arrived leaves the count alone.
    EXPECT_TRUE(m_oBarrier.Arrive(1, 9));
    // Node 1's arrival has to go together with its membership. Node 2 is then the only member, and
    // its own arrival completes the barrier.
    m_oBarrier.RemoveNode(1);
    EXPECT_EQ(m_oBarrier.GetCount(), 1u);
    EXPECT_TRUE(m_oBarrier.Arrive(2, 9));
    EXPECT_EQ(m_vReleased.back(), 2u);
}

TEST(TimeSync, CorrectsForTheHalfOfTheRoundTripNotSpentWaiting)
{
    // Of the 40 in all, 2 went on waiting; half of the remaining 38 is 19. An odd result is
    // rounded down, as 7 gives 3 below.
    EXPECT_EQ(TimeSyncAlgo::Correction(40, 2, 4), 19);
    EXPECT_EQ(TimeSyncAlgo::Correction(0, 0, 0), 0);
    EXPECT_EQ(TimeSyncAlgo::Correction(7, 0, 0), 3);
}

TEST(TimeSync, SettingsOutOfRangeAreRefused)
{
    EXPECT_FALSE(TimeSyncAlgo::SetAveragingWindow(0));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE);
    EXPECT_FALSE(TimeSyncAlgo::SetRequestPeriod(0));
    EXPECT_FALSE(TimeSyncAlgo::SetInitialSynchronisations(0));
    // Refused values leave the settings as they were. These are static, so the numbers expected
    // here also depend on no earlier test in the process having changed them.
    EXPECT_EQ(TimeSyncAlgo::GetAveragingWindow(), 25u);
    EXPECT_EQ(TimeSyncAlgo::GetRequestPeriod(), 10000);
}

TEST(ClusterClock, AveragesPulsesThenWeighsThemByTheWindow)
{
    TimeSyncAlgo oAlgorithm;
    ClusterClock& oClock = *oAlgorithm.GetClock();
    // The offsets are far apart, so a millisecond passing between reads does
    // not blur which weight was applied.
    auto pulse = [&](int64_t i64Offset) { oClock.SyncPulse(LocalClock::Now() + i64Offset); };
    pulse(100000);  // unset: sets the clock outright
    EXPECT_NEAR(oClock.GetOffset(), 100000, 2);
    pulse(200000);  // weight 1: replaces
    EXPECT_NEAR(oClock.GetOffset(), 200000, 2);
    // Moves halfway from 200000 to 400000.
    pulse(400000);  // weight 1/2
    EXPECT_NEAR(oClock.GetOffset(), 300000, 2);
    // These 21 pulses bring the total to 24. They agree with the current offset, so it stays put
    // while the weight keeps falling.
    for (int i = 3; i < 24; ++i) pulse(300000);
    EXPECT_NEAR(oClock.GetOffset(), 300000, 2);
    // The distance is chosen to make the weight visible: 24000 / 24 moves the offset by exactly
    // 1000. The next pulse does the same with 25000 / 25.
    pulse(300000 + 24 * 1000);  // the 25th: weight 1/24
    EXPECT_NEAR(oClock.GetOffset(), 301000, 2);
    pulse(301000 + 25 * 1000);  // from the 26th on: 1/25
    EXPECT_NEAR(oClock.GetOffset(), 302000, 2);
    EXPECT_DOUBLE_EQ(oClock.GetWeight(), 1.0 / 25);
}

TEST(ClusterClock, NeverShowsZeroAndKeepsItsTimeAcrossASpeedChange)
{
    TimeSyncAlgo oAlgorithm;
    ClusterClock& oClock = *oAlgorithm.GetClock();
    oClock.Reset();
    EXPECT_NE(oClock.GetTime().GetValue(), 0u);
    // Read before the clock is set, so the span measured below is never shorter than the time the
    // clock has run.
    const Time tSet = LocalClock::Now();
    oClock.SetTime(Time(uint64_t{50000}));
    EXPECT_FALSE(oClock.SetSpeed(-1.0));
    // The new speed applies only to time passing from here on. Applied to the whole reading it
    // would give about 100000 and break the upper bound below.
    ASSERT_TRUE(oClock.SetSpeed(2.0));
    // On from where it was set by no more than twice what has run since
    // (read after it), however long that was.
    const uint64_t ullTime = oClock.GetTime().GetValue();
    const uint64_t ullSpent = static_cast<uint64_t>(LocalClock::Now() - tSet);
    EXPECT_GE(ullTime, 50000u);
    // If 3 ms have passed, for example, the clock may show at most 50000 + 6 + 1 = 50007.
    EXPECT_LE(ullTime, 50000u + 2 * ullSpent + 1);
    // Pauses do not nest: resuming a running clock and pausing a paused one both fail, and a
    // single resume is enough afterwards.
    EXPECT_FALSE(oClock.Resume());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);
    EXPECT_TRUE(oClock.Pause());
    EXPECT_FALSE(oClock.Pause());
    EXPECT_TRUE(oClock.Resume());
}

}  // namespace
}  // namespace netkit

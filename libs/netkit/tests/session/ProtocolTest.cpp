// The protocol on a live store: what it builds from other stations'
// messages, and what it refuses (short, inconsistent, unknown or unentitled
// messages leave the store as it was).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "DC/PeerNode.h"
#include "LiveStore.h"
#include "Network/Channel.h"
#include "NodeProcess.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/PtrSelection.h"
#include "Utility/LocalClock.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;
using namespace std::chrono_literals;

namespace {

const DOHandle kRemote = StationHandle(5);
// A station besides kRemote, which the fixture adds.
const DOHandle kLeaving = StationHandle(6);
const DOHandle kPod{POD_CLASSID, 900};
// The IDs the primary gave station 5: kPod's and those of the refusals' table.
constexpr uint32_t kLastOfRemote = 909;

std::vector<uint8_t> Body(const Message& oMsg)
{
    std::vector<uint8_t> bytes = Bytes(oMsg);
    return std::vector<uint8_t>(bytes.begin() + 4, bytes.end());
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}

// A whole Scores update that sets the best lap.
std::unique_ptr<Message> BestLap(DOHandle hDO, uint32_t ulBest)
{
    std::unique_ptr<Message> pMsg(DOProtocolBase::CreateUpdateMessage(hDO, 3));
    *pMsg << int32_t{0} << int32_t{0} << int32_t{0} << ulBest << int64_t{0} << uint64_t{0} << uint8_t{0};
    return pMsg;
}

class Protocol : public testing::Test {
protected:
    void SetUp() override
    {
        m_pLive = std::make_unique<LiveStore>(clustertest::NextPort());
        ASSERT_TRUE(m_pLive->Started());
        m_pFromRemote = m_pLive->AddPeerStation(kRemote);
        ASSERT_NE(m_pFromRemote, nullptr);
        m_pLive->GrantIDs(kRemote, kLastOfRemote);
    }
    void TearDown() override { m_pLive.reset(); }

    // A duplica of station 5 in the store.
    void Discover()
    {
        std::unique_ptr<Message> pMsg(LiveStore::Discovery(kPod, kRemote, 77));
        m_pLive->Receive(*pMsg, m_pFromRemote);
        ASSERT_NE(m_pLive->Store().Lookup(kPod), nullptr);
    }

    // A motion update of the duplica from the address, and its speed.
    void UpdateSpeed(double dSpeed, const InetAddress* pFrom)
    {
        std::unique_ptr<Message> pUpdate(DOProtocolBase::CreateUpdateMessage(kPod, 1));
        *pUpdate << 4.0f << 5.0f << dSpeed << int16_t{7} << uint16_t{8} << uint8_t{0};
        m_pLive->Receive(*pUpdate, pFrom);
    }
    double Speed() { return TestPod::FromDO(m_pLive->Store().Lookup(kPod))->m_oMotion.dSpeed; }

    std::unique_ptr<LiveStore> m_pLive;
    const InetAddress* m_pFromRemote = nullptr;
};

TEST_F(Protocol, DiscoveryCreatesOneDuplicaOfTheSender)
{
    Discover();
    TestPod* pPod = TestPod::FromDO(m_pLive->Store().Lookup(kPod));
    EXPECT_TRUE(pPod->IsADuplica());
    EXPECT_EQ(pPod->GetMasterStation(), kRemote);
    EXPECT_EQ(pPod->m_oScores.ulBest, 77u);
    EXPECT_EQ(m_pLive->Store().GetProperty(kPod, PROPERTY_ROLE), ROLE_DUPLICA);
    EXPECT_EQ(m_pLive->Protocol().GetDiscoveryCounter().GetValue(), 1u);
    // The same discovery again creates nothing and counts nothing.
    std::unique_ptr<Message> pAgain(LiveStore::Discovery(kPod, kRemote, 99));
    m_pLive->Receive(*pAgain, m_pFromRemote);
    EXPECT_EQ(m_pLive->Protocol().GetDiscoveryCounter().GetValue(), 1u);
    EXPECT_EQ(TestPod::FromDO(m_pLive->Store().Lookup(kPod))->m_oScores.ulBest, 77u);
}

TEST_F(Protocol, UpdatesReachDuplicasButNotLocalMasters)
{
    Discover();
    std::unique_ptr<Message> pUpdate(DOProtocolBase::CreateUpdateMessage(kPod, 1));
    *pUpdate << 4.0f << 5.0f << 6.0 << int16_t{7} << uint16_t{8} << uint8_t{0};
    m_pLive->Receive(*pUpdate, m_pFromRemote);
    EXPECT_EQ(TestPod::FromDO(m_pLive->Store().Lookup(kPod))->m_oMotion.dSpeed, 6.0);

    TestPod* pMaster = TestPod::FromDO(m_pLive->Control().CreateDO(POD_CLASSID));
    ASSERT_TRUE(m_pLive->Control().PublishDO(pMaster));
    std::unique_ptr<Message> pConflict(DOProtocolBase::CreateUpdateMessage(pMaster->_GetHandle(), 1));
    *pConflict << 4.0f << 5.0f << 9.0 << int16_t{7} << uint16_t{8} << uint8_t{0};
    m_pLive->Receive(*pConflict, m_pFromRemote);
    EXPECT_EQ(pMaster->m_oMotion.dSpeed, 0.0);
    EXPECT_TRUE(pMaster->IsADuplicationMaster());
}

// When a master fails, the station that recovers its objects may speak of
// them before this store has processed the failure: what it sends meanwhile
// waits, in order, and is read once the failure is processed here. From a
// sound master's objects the same messages are refused at once.
TEST_F(Protocol, MessagesWaitForTheFailureOfTheirMaster)
{
    Discover();
    const DOHandle kSuccessor = StationHandle(7);
    const InetAddress* pFromSuccessor = m_pLive->AddPeerStation(kSuccessor);
    ASSERT_NE(pFromSuccessor, nullptr);
    ObjDupProtocol& oProtocol = m_pLive->Protocol();

    UpdateSpeed(3.0, pFromSuccessor);
    EXPECT_EQ(oProtocol.GetRefused(), 1u);
    EXPECT_EQ(oProtocol.GetAwaiting(), 0u);

    // The master can no longer be reached: the failure is on its way.
    m_pLive->Store().FindPeer(kRemote)->GetPeerNode()->TestAndSetCommunicationProblem();
    UpdateSpeed(6.0, pFromSuccessor);
    UpdateSpeed(8.0, pFromSuccessor);
    EXPECT_EQ(oProtocol.GetAwaiting(), 2u);
    EXPECT_EQ(oProtocol.GetRefused(), 1u);
    EXPECT_NE(Speed(), 8.0);

    // Processed as a follower does: the successor masters the object, and
    // the failed station leaves the store.
    m_pLive->Store().Lookup(kPod)->SetMasterStation(kSuccessor);
    ASSERT_TRUE(m_pLive->Store().RemovePeer(kRemote, false));
    for (int i = 0; i < 500 && oProtocol.GetAwaiting() != 0; ++i) Platform::Sleep(10);
    EXPECT_EQ(oProtocol.GetAwaiting(), 0u);
    // They leave the wait before they are read, by the dispatch that took them.
    oProtocol.WaitForDispatchEnd();
    EXPECT_EQ(Speed(), 8.0);
    EXPECT_EQ(oProtocol.GetRefused(), 1u);
}

// A failure that is not processed here in time: what awaits it is read as it
// stands once its time is up, though nothing else comes.
TEST_F(Protocol, MessagesAwaitingAFailureAreReadWhenTheirTimeIsUp)
{
    Discover();
    const InetAddress* pFromSuccessor = m_pLive->AddPeerStation(StationHandle(7));
    ASSERT_NE(pFromSuccessor, nullptr);
    ObjDupProtocol& oProtocol = m_pLive->Protocol();
    m_pLive->Store().FindPeer(kRemote)->GetPeerNode()->TestAndSetCommunicationProblem();
    UpdateSpeed(6.0, pFromSuccessor);
    ASSERT_EQ(oProtocol.GetAwaiting(), 1u);

    const uint32_t ulWaitMs = ObjDupProtocol::AWAIT_BOUNDS.ulAgeMs + 3000;
    for (uint32_t i = 0; i < ulWaitMs / 10 && oProtocol.GetAwaiting() != 0; ++i) Platform::Sleep(10);
    EXPECT_EQ(oProtocol.GetAwaiting(), 0u);
    oProtocol.WaitForDispatchEnd();
    EXPECT_EQ(oProtocol.GetRefused(), 1u) << "its master is still the failing station";
    EXPECT_NE(Speed(), 6.0);
}

// Each malformed or unentitled message is refused, traced, and changes
// nothing in the store.
TEST_F(Protocol, RefusesBadMessagesAndKeepsTheStore)
{
    Discover();
    const InetAddress* pFromOther = m_pLive->AddPeerStation(kLeaving);
    ASSERT_NE(pFromOther, nullptr);
    const uint32_t ulAnnounce = MethodIDFactory::GetInstance().GetMethodID(POD_CLASSID, "Announce");
    std::unique_ptr<Message> pDiscovery(LiveStore::Discovery(DOHandle(POD_CLASSID, 901), kRemote));
    std::vector<uint8_t> truncated = Body(*pDiscovery);
    truncated.resize(truncated.size() - 3);
    std::vector<uint8_t> trailing = Body(*pDiscovery);
    trailing.push_back(1);
    std::unique_ptr<Message> pUnregistered(LiveStore::Discovery(kPod, kRemote));
    std::vector<uint8_t> unregistered = Body(*pUnregistered);
    const uint32_t ulOther = DOHandle(60, 902);
    std::memcpy(unregistered.data() + 4, &ulOther, 4);
    std::unique_ptr<Message> pMine(LiveStore::Discovery(DOHandle(POD_CLASSID, 903), m_pLive->Store().GetLocalStationID()));
    std::unique_ptr<Message> pBadUpdate(DOProtocolBase::CreateUpdateMessage(kPod, 9));
    *pBadUpdate << uint8_t{0};
    std::unique_ptr<Message> pUpdate = BestLap(kPod, 999);

    struct Case {
        const char* szName;
        std::vector<uint8_t> body;
        const InetAddress* pSource;
    } cases[] = {
        {"no type", {1, 0}, nullptr},
        {"short update", Words({0}), nullptr},
        {"update of an unknown object", Words({0, DOHandle(POD_CLASSID, 5555)}), nullptr},
        {"update not from the master", Body(*pUpdate), nullptr},
        {"update of an unknown data set", Body(*pBadUpdate), m_pFromRemote},
        {"short discovery", Words({1, kPod}), nullptr},
        {"discovery with a master that is no station", Words({1, DOHandle(POD_CLASSID, 904), DOHandle(POD_CLASSID, 5)}), nullptr},
        {"truncated discovery", truncated, m_pFromRemote},
        {"discovery with trailing bytes", trailing, m_pFromRemote},
        {"discovery of an unregistered class", unregistered, m_pFromRemote},
        {"discovery of an object mastered here", Body(*pMine), nullptr},
        {"discovery not from the master", Body(*pDiscovery), nullptr},
        {"short delete", Words({2}), nullptr},
        {"delete of an unknown object", Words({2, DOHandle(POD_CLASSID, 5555)}), nullptr},
        {"delete from a station that is not the master", Words({2, kPod}), pFromOther},
        {"short call", Words({3, kPod}), nullptr},
        {"call of an unknown method", Words({3, kPod, 0xFFFF}), nullptr},
        {"call to a duplica not from its master", Words({3, kPod, ulAnnounce, 0}), pFromOther},
        {"observer of an unknown station", Words({6, StationHandle(8), 12}), nullptr},
        {"observer removal of an unknown station", Words({7, StationHandle(8)}), nullptr},
        {"unknown type", Words({8, kPod}), nullptr},
        {"end of stream from a peer", Words({255, kRemote}), m_pFromRemote},
        {"station joined from a peer", Words({254, kRemote}), m_pFromRemote},
        {"wait expiry from a peer", Words({252, kRemote}), m_pFromRemote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const uint32_t ulRefused = m_pLive->Protocol().GetRefused() + m_pLive->Protocol().GetIgnored();
        const uint32_t ulSize = m_pLive->Store().GetSize();
        m_pLive->ReceiveBytes(c.body, c.pSource);
        EXPECT_EQ(m_pLive->Protocol().GetRefused() + m_pLive->Protocol().GetIgnored(), ulRefused + 1);
        EXPECT_NE(SystemError::GetLast(), 0u);
        EXPECT_EQ(m_pLive->Store().GetSize(), ulSize);
        DuplicatedObject* pPod = m_pLive->Store().Lookup(kPod);
        ASSERT_NE(pPod, nullptr);
        EXPECT_EQ(pPod->GetMasterStation(), kRemote);
        EXPECT_EQ(TestPod::FromDO(pPod)->m_oScores.ulBest, 77u);
    }
    EXPECT_EQ(m_pLive->Protocol().GetDiscoveryCounter().GetValue(), 1u);
}

// A joining station talks to the others as soon as it knows them, which may
// be before they know it: what it sends meanwhile waits, and is read in the
// order sent once it joins. What a stranger sends waits and reaches nothing.
TEST_F(Protocol, MessagesFromAStationNotYetJoinedWaitForIt)
{
    Discover();
    const DOHandle kJoining = StationHandle(7);
    const DOHandle kNew{POD_CLASSID, kLastOfRemote + 1};
    m_pLive->GrantIDs(kJoining, kNew.GetObjectID());
    const InetAddress* pFromJoining = m_pLive->ListenAs(kJoining);
    ASSERT_NE(pFromJoining, nullptr);
    InetAddress oStranger(0x7F000001, 9);
    const uint32_t ulAnnounce = MethodIDFactory::GetInstance().GetMethodID(POD_CLASSID, "Announce");
    ObjDupProtocol& oProtocol = m_pLive->Protocol();

    std::unique_ptr<Message> pDiscovery(LiveStore::Discovery(kNew, kJoining, 5));
    m_pLive->Receive(*pDiscovery, pFromJoining);
    m_pLive->Receive(*BestLap(kNew, 6), pFromJoining);
    const std::vector<uint8_t> fromStranger[] = {
        Body(*BestLap(kPod, 999)),
        Words({3, kPod, ulAnnounce, 0}),
        Words({4, kPod, kRemote}),
        Words({5, kPod, kRemote, StationHandle(1)}),
    };
    for (const std::vector<uint8_t>& body : fromStranger) m_pLive->ReceiveBytes(body, &oStranger);
    EXPECT_EQ(m_pLive->Store().Lookup(kNew), nullptr);
    EXPECT_EQ(oProtocol.GetHeld(), 6u);
    EXPECT_EQ(oProtocol.GetRefused() + oProtocol.GetIgnored(), 0u);

    // Read on the update channel's thread once the station is added.
    ASSERT_TRUE(m_pLive->JoinStation(kJoining));
    for (int i = 0; i < 500 && (oProtocol.GetHeld() != 4 || oProtocol.GetDispatchInProgress() != 0); ++i)
        Platform::Sleep(10);
    EXPECT_EQ(oProtocol.GetHeld(), 4u);
    ASSERT_EQ(oProtocol.GetDispatchInProgress(), 0u);
    DuplicatedObject* pNew = m_pLive->Store().Lookup(kNew);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetMasterStation(), kJoining);
    EXPECT_EQ(TestPod::FromDO(pNew)->m_oScores.ulBest, 6u) << "the update was read after the discovery";
    // And from now on at once.
    m_pLive->Receive(*BestLap(kNew, 8), pFromJoining);
    EXPECT_EQ(TestPod::FromDO(pNew)->m_oScores.ulBest, 8u);

    DuplicatedObject* pPod = m_pLive->Store().Lookup(kPod);
    EXPECT_EQ(pPod->GetMasterStation(), kRemote);
    EXPECT_EQ(TestPod::FromDO(pPod)->m_oScores.ulBest, 77u);
    EXPECT_EQ(oProtocol.GetRefused() + oProtocol.GetIgnored(), 0u);
}

// A stranger's flood fills its share of the hold: the messages refused past
// it are counted, and traced once a second with their count, not each on a
// line of its own.
TEST_F(Protocol, AStrangersFloodIsTracedOnceASecondWithItsCount)
{
    constexpr uint32_t kFlood = 2000;
    const InetAddress oStranger(0x7F000001, 9);
    const std::vector<uint8_t> call = Words({3, kPod, 1, 0});
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < kFlood; ++i) m_pLive->ReceiveBytes(call, &oStranger);
    const uint32_t ulRefused = m_pLive->Protocol().GetRefused();
    // The last count goes out as the store goes.
    m_pLive.reset();
    const std::string traced = testing::internal::GetCapturedStdout();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GT(ulRefused, kFlood / 2);
    std::istringstream lines(traced);
    // Each store keeps a count for each reason: a line a second for each, and the last.
    unsigned long long ullCounted = 0;
    std::map<std::string, size_t> linesPerReason;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("from outside the session");
        if (at == std::string::npos) continue;
        const size_t count = line.rfind(": ");
        ++linesPerReason[line.substr(0, count)];
        ullCounted += std::strtoull(line.c_str() + count + 2, nullptr, 10);
    }
    EXPECT_EQ(ullCounted, ulRefused) << traced;
    for (const auto& [reason, lineCount] : linesPerReason)
        EXPECT_LE(lineCount, 2u + static_cast<size_t>(seconds.count())) << reason << '\n' << traced;
}

// A member floods the store with claims on object IDs it may not hold, of
// each kind the primary tells apart. Every claim is refused, and each kind is
// traced once a second with its count and its first claim's station and
// object, not on a line or two per claim; the last count is written though
// no claim follows.
TEST_F(Protocol, AMembersFloodOfClaimsIsTracedOnceASecondWithItsCount)
{
    constexpr uint32_t kFlood = 500;
    const uint32_t kFirstOfOther = kLastOfRemote + 1;
    m_pLive->GrantIDs(kLeaving, kFirstOfOther + 9);
    DuplicatedObject* pOurs = m_pLive->Control().CreateDO(POD_CLASSID);
    ASSERT_TRUE(pOurs && m_pLive->Control().PublishDO(pOurs));
    const DOHandle hOurs = pOurs->_GetHandle();
    auto object = [](DOHandle hDO) {
        return "object <" + std::to_string(hDO.GetClassID()) + "," + std::to_string(hDO.GetObjectID()) + ">";
    };
    struct Kind {
        const char* szTrace;
        DOHandle (*claimed)(uint32_t ulClaim, DOHandle hOurs, uint32_t ulFirstOfOther);
        const char* szWhy;
    } const kinds[] = {
        {"ObjDupProtocol refused discoveries of objects whose IDs were never given",
         [](uint32_t i, DOHandle, uint32_t) { return DOHandle(POD_CLASSID, 0x3FF000 + i); }, "whose ID was never given"},
        {"ObjDupProtocol refused discoveries of objects whose IDs were given to another station",
         [](uint32_t i, DOHandle, uint32_t ulFirst) { return DOHandle(POD_CLASSID, ulFirst + i % 10); },
         "whose ID was given to station 6"},
        {"ObjDupProtocol refused discoveries of objects whose IDs were given to this station",
         [](uint32_t, DOHandle hOurs, uint32_t) { return hOurs; }, "whose ID was given to this station"},
    };
    // The trace goes to a file of this run's own, read as it is written.
    const std::string path = testing::TempDir() + "netkit_claims_trace_" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(Trace::GetInstance()->UseFile(path.c_str()));
    struct Console {
        const std::string& path;
        ~Console()
        {
            Trace::GetInstance()->UseConsole();
            std::remove(path.c_str());
        }
    } restore{path};
    // The claims sent of each kind, and the details of the first.
    uint32_t sent[std::size(kinds)] = {};
    std::string first[std::size(kinds)];
    const uint32_t ulRefused = m_pLive->Protocol().GetRefused();
    const uint32_t ulSize = m_pLive->Store().GetSize();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kFlood; ++i) {
        const size_t k = i % std::size(kinds);
        const DOHandle hClaimed = kinds[k].claimed(i, hOurs, kFirstOfOther);
        if (sent[k]++ == 0) first[k] = "Station 5 claims " + object(hClaimed) + ", " + kinds[k].szWhy;
        std::unique_ptr<Message> pClaim(LiveStore::Discovery(hClaimed, kRemote));
        m_pLive->Receive(*pClaim, m_pFromRemote);
    }
    EXPECT_EQ(m_pLive->Protocol().GetRefused(), ulRefused + kFlood);
    EXPECT_EQ(m_pLive->Store().GetSize(), ulSize);

    // Each kind's lines, and the claims they count; read until every claim is.
    std::vector<std::string> lines[std::size(kinds)];
    auto counted = [&](size_t k) {
        unsigned long long ullCounted = 0;
        for (const std::string& line : lines[k])
            ullCounted += std::strtoull(line.c_str() + line.find(kinds[k].szTrace) + std::strlen(kinds[k].szTrace) + 2,
                                        nullptr, 10);
        return ullCounted;
    };
    std::string traced;
    for (bool bAll = false; !bAll && std::chrono::steady_clock::now() - start < 30s;) {
        std::ifstream file(path);
        traced.assign(std::istreambuf_iterator<char>(file), {});
        bAll = true;
        for (size_t k = 0; k < std::size(kinds); ++k) {
            lines[k].clear();
            std::istringstream in(traced);
            for (std::string line; std::getline(in, line);)
                if (line.find(kinds[k].szTrace + std::string(": ")) != std::string::npos) lines[k].push_back(line);
            bAll = bAll && counted(k) == sent[k];
        }
        if (!bAll) std::this_thread::sleep_for(50ms);
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(kinds[k].szTrace);
        EXPECT_EQ(counted(k), sent[k]) << traced;
        EXPECT_LE(lines[k].size(), 2u + static_cast<size_t>(seconds.count())) << traced;
        ASSERT_FALSE(lines[k].empty());
        const std::string& firstLine = lines[k].front();
        EXPECT_EQ(firstLine.substr(firstLine.find(", the first: ") + 13), first[k]) << traced;
    }
    // No claim has a line of its own.
    EXPECT_EQ(traced.find("refused a message"), std::string::npos) << traced;
}

// When a master refuses a station's claim to its object it announces itself
// again; a station that still holds it as master refuses the claim when it
// comes, the first one only. A later migration to that station is followed,
// as is one after the object changed master another way; a station that
// leaves is no longer waited for.
TEST_F(Protocol, ARefusedClaimIsRefusedOnceAndOnlyUntilTheMasterChanges)
{
    Discover();
    const InetAddress* pFromS = m_pLive->AddPeerStation(kLeaving);
    const DOHandle kThird = StationHandle(7);
    const InetAddress* pFromT = m_pLive->AddPeerStation(kThird);
    ASSERT_TRUE(pFromS && pFromT);
    DuplicatedObjectStore& oStore = m_pLive->Store();
    const DuplicatedObject* pPod = oStore.Lookup(kPod);
    auto change = [&](DOHandle hOld, DOHandle hNew, const InetAddress* pFrom) {
        std::unique_ptr<Message> pMsg(ObjDupProtocol::CreateMasterChangeMessage(kPod, hOld, hNew));
        m_pLive->Receive(*pMsg, pFrom);
        return pPod->GetMasterStation();
    };

    // The master refused S's claim: the claim that follows is that one.
    EXPECT_EQ(change(kLeaving, kRemote, m_pFromRemote), kRemote);
    EXPECT_EQ(change(kRemote, kLeaving, pFromS), kRemote);
    EXPECT_EQ(change(kRemote, kLeaving, pFromS), kLeaving);

    // S refused T's claim; the object went back to the first master, which
    // gave it to T.
    EXPECT_EQ(change(kThird, kLeaving, pFromS), kLeaving);
    EXPECT_EQ(change(kLeaving, kRemote, m_pFromRemote), kRemote);
    EXPECT_EQ(change(kRemote, kThird, pFromT), kThird);

    // T refused S's claim, then S left before it came.
    EXPECT_EQ(change(kLeaving, kThird, pFromT), kThird);
    ASSERT_TRUE(oStore.RemovePeer(kLeaving, false));
    const Time t0 = LocalClock::Now();
    EXPECT_FALSE(oStore.TakeRefusedClaim(kPod, kLeaving, t0));

    // A claim that never comes is waited for a bounded time.
    const auto ulLimit = static_cast<int32_t>(DuplicatedObjectStore::REFUSED_CLAIM_MS);
    oStore.NoteRefusedClaim(kPod, kThird, t0);
    oStore.NoteRefusedClaim(kPod, kThird, t0);
    EXPECT_TRUE(oStore.TakeRefusedClaim(kPod, kThird, t0 + ulLimit));
    EXPECT_FALSE(oStore.TakeRefusedClaim(kPod, kThird, t0 + (ulLimit + 1)));
    EXPECT_FALSE(oStore.TakeRefusedClaim(kPod, kThird, t0));
}

TEST_F(Protocol, MessagesAfterPreparingToLeaveAreDropped)
{
    m_pLive->Store().PrepareToLeave();
    std::unique_ptr<Message> pMsg(LiveStore::Discovery(kPod, kRemote));
    m_pLive->Receive(*pMsg);
    EXPECT_EQ(m_pLive->Store().Lookup(kPod), nullptr);
    EXPECT_EQ(m_pLive->Protocol().GetRefused(), 0u);
}

TEST_F(Protocol, StoreAndControlInterfaceErrors)
{
    DuplicatedObjectStore& oStore = m_pLive->Store();
    UserDOCtrlInterface& oControl = m_pLive->Control();
    DuplicatedObject* pDO = oControl.CreateDO(POD_CLASSID);
    ASSERT_NE(pDO, nullptr);
    EXPECT_GE(pDO->GetObjectID(), FIRST_DYNAMIC_OBJECTID);
    EXPECT_EQ(pDO->GetMasterStation(), oStore.GetLocalStationID());
    ASSERT_TRUE(oControl.PublishDO(pDO));
    EXPECT_FALSE(oControl.PublishDO(pDO));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_ALREADY_PUBLISHED);

    EXPECT_FALSE(oStore.UnregisterObserver());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);
    EXPECT_TRUE(oStore.RegisterObserver(pDO->_GetHandle()));
    EXPECT_FALSE(oStore.RegisterObserver(pDO->_GetHandle()));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);

    EXPECT_FALSE(oStore.Remove(DOHandle(POD_CLASSID, 5555)));
    EXPECT_FALSE(oControl.WaitForDO(DOHandle(POD_CLASSID, 5555), 0));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_TIMEOUT);
    EXPECT_TRUE(oControl.WaitForDO(pDO->_GetHandle(), DOCtrlInterface::WAIT_FOREVER));

    // The user interface sees the application's objects only.
    DOGroup* pGroup = DOGroup::FromDO(oControl.CreateDO(DOGroup::CLASS_ID));
    ASSERT_TRUE(oControl.PublishDO(pGroup));
    GenericSelectionIterator it = oControl.CreateIterator(SELECT_ALL);
    uint32_t ulSeen = 0;
    for (it.GotoStart(); !it.EndReached(); it.Advance()) {
        EXPECT_TRUE(it.GetCurrent().IsUser());
        ++ulSeen;
    }
    EXPECT_EQ(ulSeen, 1u);

    // A filter that refuses everything deletes nothing.
    ASSERT_TRUE(pDO->Delete(true));
    ClassFilter oNone(RACER_CLASSID);
    oStore.DeleteAllDOs(&oNone);
    EXPECT_NE(oStore.Lookup(pDO->_GetHandle()), nullptr);
    const DOHandle hDO = pDO->_GetHandle();
    oControl.DeleteAllDOs();
    EXPECT_EQ(oStore.GetRefCount(hDO), 0u);
}

// The deferred form counts a message from its receipt until a later thread
// has handled it: leaving waits for it, and a handler's exception still ends it.
TEST_F(Protocol, DeferredDispatchesAreCountedUntilTheyEnd)
{
    ObjDupProtocol& oProtocol = m_pLive->Protocol();
    ASSERT_TRUE(oProtocol.BeginDeferredDispatch());
    EXPECT_EQ(oProtocol.GetDispatchInProgress(), 1u);
    std::unique_ptr<Message> pDiscovery(LiveStore::Discovery(kPod, kRemote, 12));
    Message* pReceived = Copy(*pDiscovery);
    pReceived->SetSourceAddress(m_pFromRemote);
    std::thread([&] { oProtocol.EndDeferredDispatch(pReceived, &ObjDupProtocol::DispatchHandler); }).join();
    EXPECT_EQ(oProtocol.GetDispatchInProgress(), 0u);
    ASSERT_NE(m_pLive->Store().Lookup(kPod), nullptr);
    EXPECT_EQ(TestPod::FromDO(m_pLive->Store().Lookup(kPod))->m_oScores.ulBest, 12u);

    ASSERT_TRUE(oProtocol.BeginDeferredDispatch());
    std::atomic<bool> bPrepared{false};
    std::thread leaver([&] {
        m_pLive->Store().PrepareToLeave();
        bPrepared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(bPrepared);
    oProtocol.EndDeferredDispatch(Copy(*pDiscovery), [](ObjDupProtocol*, Message*) { throw SystemError(); });
    leaver.join();
    EXPECT_TRUE(bPrepared);
    EXPECT_EQ(oProtocol.GetDispatchInProgress(), 0u);
    // Once the store leaves, nothing more is taken in.
    EXPECT_FALSE(oProtocol.BeginDeferredDispatch());
    EXPECT_EQ(oProtocol.GetDispatchInProgress(), 0u);
}

// A station object connects to its peer store again on its next send: when
// a peer store is removed it must have left the table before the station
// objects let go of it, or one of them binds it again and keeps it once
// deleted (and sends through it).
TEST_F(Protocol, ARemovedPeerStoreHasLeftTheTableWhenTheStationsLetGo)
{
    Channel oPeerChannel(nullptr, UPDATE_CHANNEL_NUMBER, nullptr, false);
    ASSERT_TRUE(oPeerChannel.Listen(0, Channel::LISTEN_OWN_PORT));
    NetworkRef oRef;
    ASSERT_TRUE(oRef.SetHost("127.0.0.1"));
    oRef.SetPort(UPDATE_CHANNEL_NUMBER, oPeerChannel.GetPort());
    PeerNode oNode;
    oNode.SetID(kLeaving.GetObjectID());
    oNode.SetNetworkRef(oRef);

    struct Seam : NoApplicationSeam {
        DuplicatedObjectStore* pStore = nullptr;
        PeerDOS* pLetGo = nullptr;
        PeerDOS* pFoundMeanwhile = nullptr;
        void DisconnectStation(PeerDOS* pPeer) override
        {
            pLetGo = pPeer;
            pFoundMeanwhile = pStore->FindPeer(kLeaving);
        }
    } oSeam;
    DuplicatedObjectStore& oStore = m_pLive->Store();
    oSeam.pStore = &oStore;
    oStore.SetApplicationSeam(&oSeam);
    PeerDOS* pPeer = oStore.AddPeer(&oNode);
    ASSERT_NE(pPeer, nullptr);
    EXPECT_EQ(oStore.FindPeer(kLeaving), pPeer);

    EXPECT_TRUE(oStore.RemovePeer(kLeaving, false));
    EXPECT_EQ(oSeam.pLetGo, pPeer);
    EXPECT_EQ(oSeam.pFoundMeanwhile, nullptr);
    EXPECT_EQ(oStore.FindPeer(kLeaving), nullptr);
    EXPECT_FALSE(oStore.RemovePeer(kLeaving, false));
    oStore.SetApplicationSeam(nullptr);
}

}  // namespace

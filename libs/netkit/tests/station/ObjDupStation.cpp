// A station of an object session for the multi-station tests: creates or
// joins a session, keeps a store of duplicated objects with a test class (two
// data sets, two remote methods) and obeys one command per line on standard
// input, answering one line each. Discoveries are printed as they come.
//
//   objdup_station primary PORT [--loss P] [--latency MS] [--jitter MS]
//   objdup_station join HOST PORT [options]
//   objdup_station find NAME PORT [options]: finds the session of that name
//     on the LAN (FOUND or NOTFOUND) and joins it by its signature
//   options: --name NAME (the session a primary creates),
//   --key HEX10 (the session's five key bytes), --join-timeout MS,
//   --retries N (transmissions of a packet before its peer counts as gone)
//
// Commands: create N (masters, which let go when asked), set H A B, call H V,
// echo H V, delete H, migrate H, dump, members, port (the update channel's),
// leave, quit; for the benchmark: probe (a probe object), send H N RATE (N
// stamped updates of the probe, RATE a second, 0 as fast as they go), plain N
// RATE (the same bytes as user messages to every station), lat [keep] (what
// arrived: count, first and last arrival, delay percentiles, in ns).
//
// Built as the forging station, it also sends what a dishonest station could:
// forge-update H A B, forge-discovery H MASTER A B [STATION], forge-call H
// METHOD V EXTRA, forge-master H OLD NEW; started as
//   objdup_station outsider HOST UPDATEPORT
// it joins no session and sends them to that station's update port alone.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandConsole.h"
#include "DC/Cluster.h"
#include "DC/ApplicationCtrlInterface.h"
#include "DC/ClusterDispatcher.h"
#include "DC/ClusterSetupAlgo.h"
#include "DC/DCSubsystem.h"
#include "DC/UserCommunications.h"
#include "DC/Node.h"
#include "Network/Channel.h"
#include "Network/EmulationSettings.h"
#include "Network/InetAddress.h"
#include "Network/NetworkRef.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "ObjDup/DOClassTemplate.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DOGroup.h"
#include "ObjDup/DiscoveryMecanism.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/DuplicationSpace.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/MethodIDFactory.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "DC/AuthenticationInfo.h"
#include "Session/NetKitObject.h"
#include "Session/SystemClasses.h"
#include "Utility/CounterManager.h"
#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

using namespace netkit;
using console::Say;

namespace {

// The pods' values and call tallies: the kit's threads read and write them
// (updates, discoveries, calls) while the commands do.
std::recursive_mutex gPods;

// A data set whose fields are packed and read under the pods' lock.
template <class F>
struct Guarded : F {
    void PackFields(Message& oMsg, bool bDiscovery)
    {
        std::lock_guard lock(gPods);
        PackDataSetFields(static_cast<F&>(*this), oMsg, bDiscovery);
    }
    bool UnpackFields(Message& oMsg)
    {
        std::lock_guard lock(gPods);
        return UnpackDataSetFields(static_cast<F&>(*this), oMsg);
    }
};

struct PositionFields : DataSet {
    static constexpr char NAME[] = "Position";
    int32_t lA = 0;
    static constexpr auto Fields() { return std::tuple{&PositionFields::lA}; }
};
using Position = Guarded<PositionFields>;

struct StatusFields : DataSet {
    static constexpr char NAME[] = "Status";
    int32_t lB = 0;
    uint32_t ulSerial = 0;
    static constexpr auto Fields() { return std::tuple{&StatusFields::lB, &StatusFields::ulSerial}; }
};
using Status = Guarded<StatusFields>;

// The calls fold into a checksum in the order they run, so that the test can
// tell a lost, repeated or reordered call.
uint64_t Fold(uint64_t ullSum, int32_t lValue) { return ullSum * 1000003u + static_cast<uint32_t>(lValue); }

class StationPod : public DOObjectTemplate<StationPod> {
public:
    static constexpr uint32_t CLASS_ID = 20;
    static constexpr auto DataSets() { return std::tuple{&StationPod::m_oPosition, &StationPod::m_oStatus}; }
    static constexpr auto Methods()
    {
        return std::tuple{RemoteMethod<&StationPod::Push>{"Push", CALL_TO_MASTER},
                          RemoteMethod<&StationPod::Echo>{"Echo", CALL_TO_DUPLICAS}};
    }
    void Push(int32_t lValue)
    {
        std::lock_guard lock(gPods);
        m_ullCalls = Fold(m_ullCalls, lValue);
        ++m_ulNbCalls;
    }
    void Echo(int32_t lValue)
    {
        std::lock_guard lock(gPods);
        m_ullEchoes = Fold(m_ullEchoes, lValue);
        ++m_ulNbEchoes;
    }
    bool SendPush(int32_t lValue) { return CallRemote<&StationPod::Push>(lValue); }
    bool SendEcho(int32_t lValue) { return CallRemote<&StationPod::Echo>(lValue); }
    // Objects whose B is even are taken over after their station's failure.
    bool ApproveFaultRecovery()
    {
        std::lock_guard lock(gPods);
        return m_oStatus.lB % 2 == 0;
    }
    bool ApproveEmigration(uint32_t) { return true; }

    Position m_oPosition;
    Status m_oStatus;
    uint64_t m_ullCalls = 0;
    uint32_t m_ulNbCalls = 0;
    uint64_t m_ullEchoes = 0;
    uint32_t m_ulNbEchoes = 0;
};

uint64_t NowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The delays of stamped arrivals, from the sender's clock (the stations share
// the machine's monotonic clock).
class Arrivals {
public:
    void Add(uint64_t ullSentNs)
    {
        const uint64_t ullNow = NowNs();
        std::lock_guard lock(m_mutex);
        m_vDelays.push_back(ullNow - ullSentNs);
        if (!m_ullFirst) m_ullFirst = ullNow;
        m_ullLast = ullNow;
    }
    void Report(bool bKeep)
    {
        std::lock_guard lock(m_mutex);
        std::vector<uint64_t> v = m_vDelays;
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
        Say("LAT n=%zu first=%llu last=%llu p50=%llu p99=%llu", v.size(), static_cast<unsigned long long>(m_ullFirst),
            static_cast<unsigned long long>(m_ullLast), static_cast<unsigned long long>(at(0.5)),
            static_cast<unsigned long long>(at(0.99)));
        if (bKeep) return;
        m_vDelays.clear();
        m_ullFirst = m_ullLast = 0;
    }

private:
    std::mutex m_mutex;
    std::vector<uint64_t> m_vDelays;
    uint64_t m_ullFirst = 0;
    uint64_t m_ullLast = 0;
};

Arrivals gArrivals;

// A pod's state on the wire: a stamp, a sequence number and 32 bytes of pose.
struct Probe : DataSet {
    static constexpr char NAME[] = "Probe";
    uint64_t ullSentNs = 0;
    uint32_t ulSeq = 0;
    std::array<float, 8> afPose{};
    static constexpr auto Fields()
    {
        return std::tuple{&Probe::ullSentNs, &Probe::ulSeq, &Probe::afPose};
    }
    void DataSetRefreshed()
    {
        if (ullSentNs) gArrivals.Add(ullSentNs);
    }
};

class ProbePod : public DOObjectTemplate<ProbePod> {
public:
    static constexpr uint32_t CLASS_ID = 21;
    static constexpr auto DataSets() { return std::tuple{&ProbePod::m_oProbe}; }
    Probe m_oProbe;
};

// Sends uCount of something uRate a second (0: back to back); the time the
// first went, in ns.
template <class F>
uint64_t Paced(uint32_t ulCount, uint32_t ulRate, F&& send)
{
    const uint64_t ullStart = NowNs();
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (ulRate)
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::nanoseconds(ullStart + static_cast<uint64_t>(i) * 1000000000ull / ulRate)));
        send(i + 1);
    }
    return ullStart;
}

// Prints what the kit tells the application.
class StationApplication : public KitFacade {
public:
    void StationEvent(uint32_t ulStationID, uint32_t ulEvent) override { Say("EVENT id=%u code=%u", ulStationID, ulEvent); }
    // The benchmark's plain messages begin with their stamp.
    void ReceiveMessages(uint32_t, uint32_t ulSize, const void* pData) override
    {
        uint64_t ullSentNs = 0;
        if (ulSize < sizeof ullSentNs) return;
        std::memcpy(&ullSentNs, pData, sizeof ullSentNs);
        gArrivals.Add(ullSentNs);
    }
    void SystemStateUpdate() override { Say("SYSTEMSTATE value=%u", Application::GetStateCopy()); }
    void UserStateUpdate() override { Say("USERSTATE"); }
};

class StationControl : public UserDOCtrlInterface {
public:
    void OnDiscovery(DOHandle hDO) override { Say("DISCOVERED h=%u", static_cast<uint32_t>(hDO)); }
};

struct Options {
    bool bPrimary = true;
    bool bFind = false;
    bool bOutsider = false;
    std::string host;
    std::string name;
    uint16_t usPort = 0;
    bool bEmulate = false;
    double dLoss = 0;
    uint16_t usLatency = 0;
    uint16_t usJitter = 0;
    uint32_t ulTrace = 0;
    std::string key;
    uint32_t ulJoinTimeout = 0;
    uint16_t usRetries = 0;
};

#ifdef OBJDUP_FORGING_STATION
constexpr bool kForging = true;
#else
constexpr bool kForging = false;
#endif

bool Parse(int argc, char** argv, Options& o)
{
    int i = 1;
    if (argc < 3) return false;
    const std::string mode = argv[i++];
    if (mode == "join" || mode == "find" || (kForging && mode == "outsider")) {
        if (argc < 4) return false;
        o.bPrimary = false;
        o.bFind = mode == "find";
        o.bOutsider = mode == "outsider";
        (o.bFind ? o.name : o.host) = argv[i++];
    } else if (mode != "primary") {
        return false;
    }
    o.usPort = static_cast<uint16_t>(std::atoi(argv[i++]));
    for (; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* szValue = argv[i + 1];
        if (option == "--loss") { o.dLoss = std::atof(szValue); o.bEmulate = true; }
        else if (option == "--latency") { o.usLatency = static_cast<uint16_t>(std::atoi(szValue)); o.bEmulate = true; }
        else if (option == "--jitter") { o.usJitter = static_cast<uint16_t>(std::atoi(szValue)); o.bEmulate = true; }
        else if (option == "--key") o.key = szValue;
        else if (option == "--name") o.name = szValue;
        else if (option == "--retries") o.usRetries = static_cast<uint16_t>(std::atoi(szValue));
        else if (option == "--join-timeout") o.ulJoinTimeout = static_cast<uint32_t>(std::strtoul(szValue, nullptr, 0));
        else if (option == "--trace") o.ulTrace = static_cast<uint32_t>(std::strtoul(szValue, nullptr, 0));
        else return false;
    }
    return true;
}

void RegisterStationClasses()
{
    StationPod::RegisterClass();
    ProbePod::RegisterClass();
}

class StationProgram {
public:
    explicit StationProgram(const Options& o) : m_o(o)
    {
        Trace::GetInstance()->EnableCategories(o.ulTrace);
        AuthenticationInfo::SetGameTitle("ObjDup Station");
        NetKitObject::SetRegisterNetGameClasses(&RegisterStationClasses);
        m_pKit = std::make_unique<NetKitObject>(&m_oApplication, &m_oControl);
        // The settings exist only once the kit has started its network.
        QueuedEmulationSettings* pInput = NetworkSubsystem::GetEmulationSettings1();
        if (o.bEmulate && pInput) {
            pInput->SetLossProbability(o.dLoss);
            pInput->SetLatency(o.usLatency);
            pInput->SetJitter(o.usJitter);
        }
        m_pStore = m_pKit->GetStore();
    }
#ifdef OBJDUP_FORGING_STATION
    ~StationProgram() { CloseOutside(); }
#endif

    bool Start()
    {
        if (!m_pKit->IsValid()) {
            Say("JOINFAIL error=%x", SystemError::GetLast());
            return false;
        }
        bool bOk = false;
#ifdef OBJDUP_FORGING_STATION
        if (m_o.bOutsider) {
            if (!ConnectFromOutside()) {
                Say("JOINFAIL error=%x", SystemError::GetLast());
                return false;
            }
            Say("READY id=0");
            return true;
        }
#endif
        if (m_o.bPrimary)
            bOk = m_o.name.empty() ? m_oApplication.CreateApplication(m_o.usPort)
                                   : m_oApplication.CreateApplication(m_o.name.c_str(), m_o.usPort);
        else if (m_o.bFind)
            bOk = FindAndJoin();
        else
            bOk = m_oApplication.JoinApplication(m_o.host.c_str(), m_o.usPort);
        if (!bOk) {
            Say("JOINFAIL error=%x", SystemError::GetLast());
            return false;
        }
        Say("READY id=%u", m_oApplication.GetStationID());
        return true;
    }

    // The session of that name on the LAN, joined by its signature. A search
    // hears only what answers within its half second, which a loaded machine
    // can miss, so it is tried a few times, as a player refreshes the list.
    bool FindAndJoin()
    {
        constexpr int kSearches = 3;
        NetworkSignature oFound;
        bool bFound = false;
        for (int i = 0; i < kSearches && !bFound; ++i) {
            SystemError::ClearLast();
            bFound = m_oApplication.FindApplicationOnLAN(m_o.name.c_str(), &oFound, m_o.usPort);
        }
        if (!bFound) {
            Say("NOTFOUND error=%x", SystemError::GetLast());
            return false;
        }
        char szHost[32] = {};
        oFound.GetHostAddressText(szHost);
        Say("FOUND name=%s host=%s port=%u", oFound.GetGameName(), szHost, static_cast<unsigned>(oFound.GetHostPort()));
        return m_oApplication.JoinApplicationBySignature(&oFound);
    }

    void AddCommands(console::Commands& commands)
    {
        commands.Add("create", [this](std::istringstream& in) {
            uint32_t ulCount = 0;
            in >> ulCount;
            std::string list;
            for (uint32_t i = 0; i < ulCount; ++i) {
                DuplicatedObject* pDO = m_oControl.CreateDO(StationPod::CLASS_ID);
                if (!pDO || !m_oControl.PublishDO(pDO)) {
                    const uint32_t ulError = SystemError::GetLast();
                    // Not published: still ours.
                    if (pDO) DOFactory::DeleteDO(pDO);
                    Say("CREATED error=%x", ulError);
                    return;
                }
                list += (list.empty() ? "" : ",") + std::to_string(static_cast<uint32_t>(pDO->_GetHandle()));
            }
            Say("CREATED ok=1 h=%s", list.c_str());
        });
        commands.Add("set", [this](std::istringstream& in) {
            uint32_t ulHandle = 0;
            int32_t lA = 0, lB = 0;
            in >> ulHandle >> lA >> lB;
            RefTemplate<StationPod> oPod(m_pStore, DOHandle(ulHandle));
            bool bOk = oPod.GetDOPtr() && oPod->IsADuplicationMaster();
            if (bOk) {
                std::lock_guard lock(gPods);
                oPod->m_oPosition.lA = lA;
                oPod->m_oStatus.lB = lB;
                ++oPod->m_oStatus.ulSerial;
                bOk = oPod->UpdateDataSet(&oPod->m_oPosition) && oPod->UpdateDataSet(&oPod->m_oStatus);
            }
            Say("SET ok=%d", bOk ? 1 : 0);
        });
        commands.Add("call", [this](std::istringstream& in) { CallPod(in, false); });
        commands.Add("echo", [this](std::istringstream& in) { CallPod(in, true); });
        commands.Add("delete", [this](std::istringstream& in) {
            uint32_t ulHandle = 0;
            in >> ulHandle;
            bool bOk = false;
            {
                ScopedDORef oRef(m_pStore, DOHandle(ulHandle));
                bOk = oRef.GetDOPtr() && oRef->Delete(true);
            }
            m_oControl.DeleteAllDOs();
            Say("DELETED ok=%d", bOk ? 1 : 0);
        });
        commands.Add("migrate", [this](std::istringstream& in) {
            uint32_t ulHandle = 0;
            in >> ulHandle;
            ScopedDORef oRef(m_pStore, DOHandle(ulHandle));
            DOHandle hTo;
            const bool bOk = oRef.GetDOPtr() && oRef->Migrate(MIGRATE_TO_ANY_LOCATION, MIGRATION_FORCED, &hTo);
            Say("MIGRATED ok=%d to=%u", bOk ? 1 : 0, static_cast<uint32_t>(hTo));
        });
        commands.Add("dump", [this](std::istringstream&) {
            std::string list;
            GenericSelectionIterator it = m_oControl.CreateIterator(SELECT_ALL);
            for (it.GotoStart(); !it.EndReached(); it.Advance()) {
                RefTemplate<StationPod> oPod(m_pStore, it.GetCurrent());
                if (!oPod.GetDOPtr()) continue;
                std::lock_guard lock(gPods);
                char szItem[160];
                std::snprintf(szItem, sizeof szItem, "%u:%c:%u:%d:%d:%u:%llu:%u:%llu:%u", static_cast<uint32_t>(oPod->_GetHandle()),
                              oPod->IsADuplicationMaster() ? 'M' : 'D', oPod->GetMasterStation().GetObjectID(),
                              oPod->m_oPosition.lA, oPod->m_oStatus.lB, oPod->m_oStatus.ulSerial,
                              static_cast<unsigned long long>(oPod->m_ullCalls), oPod->m_ulNbCalls,
                              static_cast<unsigned long long>(oPod->m_ullEchoes), oPod->m_ulNbEchoes);
                list += (list.empty() ? "" : ",") + std::string(szItem);
            }
            Say("DUMP n=%u refused=%u objects=%s", m_pStore->GetSize(), m_pStore->GetProtocol()->GetRefused(),
                list.c_str());
        });
        commands.Add("stats", [this](std::istringstream&) {
            // Updates sent, data sets read from updates, and the resident size
            // now and at its peak.
            long lPeakKb = 0, lNowKb = 0;
            if (FILE* f = std::fopen("/proc/self/status", "r")) {
                char szLine[256];
                while (std::fgets(szLine, sizeof szLine, f))
                    if (std::sscanf(szLine, "VmHWM: %ld", &lPeakKb) != 1) std::sscanf(szLine, "VmRSS: %ld", &lNowKb);
                std::fclose(f);
            }
            Say("STATS sent=%u read=%u peakkb=%ld rsskb=%ld", m_pStore->GetUpdatesSent(),
                m_pStore->GetProtocol()->GetUpdateCounter().GetValue(), lPeakKb, lNowKb);
        });
        commands.Add("balance", [this](std::istringstream&) {
            const bool bOk = m_pKit->BalanceLoadOnce();
            Say("BALANCED ok=%d moved=%u", bOk ? 1 : 0, m_pKit->GetLoadBalancingActivity()->GetMoved());
        });
        commands.Add("probe", [this](std::istringstream&) {
            DuplicatedObject* pDO = m_oControl.CreateDO(ProbePod::CLASS_ID);
            const bool bOk = pDO && m_oControl.PublishDO(pDO);
            Say("PROBE ok=%d h=%u", bOk ? 1 : 0, bOk ? static_cast<uint32_t>(pDO->_GetHandle()) : 0u);
        });
        commands.Add("send", [this](std::istringstream& in) {
            uint32_t ulHandle = 0, ulCount = 0, ulRate = 0;
            in >> ulHandle >> ulCount >> ulRate;
            RefTemplate<ProbePod> oProbe(m_pStore, DOHandle(ulHandle));
            uint32_t ulSent = 0;
            uint64_t ullStart = 0;
            if (oProbe.GetDOPtr() && oProbe->IsADuplicationMaster())
                ullStart = Paced(ulCount, ulRate, [&](uint32_t ulSeq) {
                    oProbe->m_oProbe.ulSeq = ulSeq;
                    oProbe->m_oProbe.ullSentNs = NowNs();
                    ulSent += oProbe->UpdateDataSet(&oProbe->m_oProbe) ? 1 : 0;
                });
            Say("SENT n=%u start=%llu bytes=%u", ulSent, static_cast<unsigned long long>(ullStart), ProbeUpdateSize());
        });
        commands.Add("plain", [this](std::istringstream& in) {
            uint32_t ulCount = 0, ulRate = 0;
            in >> ulCount >> ulRate;
            std::vector<uint8_t> message(ProbeUpdateSize());
            uint32_t ulSent = 0;
            const uint64_t ullStart = Paced(ulCount, ulRate, [&](uint32_t) {
                const uint64_t ullNow = NowNs();
                std::memcpy(message.data(), &ullNow, sizeof ullNow);
                ulSent += m_oApplication.BroadcastUserMessage(static_cast<uint32_t>(message.size()), message.data()) ? 1 : 0;
            });
            Say("SENT n=%u start=%llu bytes=%zu", ulSent, static_cast<unsigned long long>(ullStart), message.size());
        });
        commands.Add("lat", [](std::istringstream& in) {
            std::string keep;
            in >> keep;
            gArrivals.Report(keep == "keep");
        });
        commands.Add("port", [this](std::istringstream&) {
            const Channel* pUpdates = m_pStore->GetUpdateChannel();
            Say("PORT update=%u", pUpdates ? pUpdates->GetPort() : 0u);
        });
        commands.Add("members", [this](std::istringstream&) {
            std::vector<uint32_t> vIDs;
            m_pStore->ForEachPeer([&](PeerDOS* pPeer) { vIDs.push_back(pPeer->GetStation().GetObjectID()); });
            vIDs.push_back(m_oApplication.GetStationID());
            Say("MEMBERS self=%u primary=%u ids=%s", m_oApplication.GetStationID(), m_oApplication.GetPrimaryStationID(),
                console::IdList(vIDs).c_str());
        });
        commands.Add("state", [this](std::istringstream& in) {
            std::string transition;
            in >> transition;
            bool bOk = false;
            if (transition == "start") bOk = m_oApplication.StartApplication();
            else if (transition == "pause") bOk = m_oApplication.PauseApplication();
            else if (transition == "resume") bOk = m_oApplication.ResumeApplication();
            else if (transition == "end") bOk = m_oApplication.EndApplication();
            Say("STATE ok=%d value=%u error=%x", bOk ? 1 : 0, m_oApplication.GetApplicationState(),
                bOk ? 0u : SystemError::GetLast());
        });
        commands.Add("stations", [this](std::istringstream&) {
            // The station objects this store holds, and the root group's members.
            std::string list;
            ClassFilter oStations(STATION_CLASSID);
            GenericSelectionIterator it(*m_pStore, &oStations);
            for (it.GotoStart(); !it.EndReached(); it.Advance())
                list += (list.empty() ? "" : ",") + std::to_string(it.GetCurrent().GetObjectID());
            std::string members;
            RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
            if (refApplication.GetDOPtr()) {
                RefTemplate<DOGroup> refGroup(m_pStore, refApplication->GetRootStationGroup());
                for (uint32_t i = 0; refGroup.GetDOPtr() && i < refGroup->GetNbMembers(); ++i)
                    members += (members.empty() ? "" : ",") + std::to_string(refGroup->GetMember(i).GetObjectID());
            }
            Say("STATIONS local=%u objects=%s group=%s", Station::GetLocalStation().GetObjectID(), list.c_str(),
                members.c_str());
        });
#ifdef OBJDUP_FORGING_STATION
        AddForgeries(commands);
#endif
        const console::Command leave = [this](std::istringstream&) {
#ifdef OBJDUP_FORGING_STATION
            CloseOutside();
#endif
            m_pKit.reset();
            Say("LEFT");
        };
        commands.AddFinal("leave", leave);
        commands.AddFinal("quit", leave);
    }

private:
#ifdef OBJDUP_FORGING_STATION
    // The forging station's own commands: raw protocol messages that an
    // honest station never sends, each to every peer store.
    void AddForgeries(console::Commands& commands)
    {
        // forge-update H A B: new values for another station's pod.
        commands.Add("forge-update", [this](std::istringstream& in) {
            uint32_t ulHandle = 0;
            int32_t lA = 0, lB = 0;
            in >> ulHandle >> lA >> lB;
            Message* pMsg = DOProtocolBase::CreateUpdateMessage(DOHandle(ulHandle), 1);
            *pMsg << lA << uint8_t{2} << lB << uint32_t{0} << uint8_t{0};
            SendForged(pMsg);
        });
        // forge-discovery H MASTER A B [STATION]: a pod that station MASTER
        // was never given, to every peer or to that station alone.
        commands.Add("forge-discovery", [this](std::istringstream& in) {
            uint32_t ulHandle = 0, ulMaster = 0, ulTo = 0;
            int32_t lA = 0, lB = 0;
            in >> ulHandle >> ulMaster >> lA >> lB >> ulTo;
            Message* pMsg = DOProtocolBase::CreateDiscoveryMessage(DOHandle(ulHandle), StationHandle(ulMaster));
            *pMsg << lA << lB << uint32_t{0};
            SendForged(pMsg, ulTo);
        });
        // forge-call H METHOD V EXTRA: a call of the pod's method (Push or
        // Echo) with EXTRA bytes after its argument, whatever its direction.
        commands.Add("forge-call", [this](std::istringstream& in) {
            uint32_t ulHandle = 0, ulExtra = 0;
            std::string method;
            int32_t lValue = 0;
            in >> ulHandle >> method >> lValue >> ulExtra;
            const uint32_t ulMethodID = MethodIDFactory::GetInstance().GetMethodID(StationPod::CLASS_ID, method.c_str());
            Message* pMsg = DOProtocolBase::CreateCallMessage(DOHandle(ulHandle), ulMethodID);
            *pMsg << lValue;
            for (uint32_t i = 0; i < ulExtra; ++i) *pMsg << uint8_t{0};
            SendForged(pMsg);
        });
        // forge-master H OLD NEW: a migration that OLD never asked for.
        commands.Add("forge-master", [this](std::istringstream& in) {
            uint32_t ulHandle = 0, ulOld = 0, ulNew = 0;
            in >> ulHandle >> ulOld >> ulNew;
            SendForged(ObjDupProtocol::CreateMasterChangeMessage(DOHandle(ulHandle), StationHandle(ulOld),
                                                                 StationHandle(ulNew)));
        });
    }

    // A station's update channel connected from a channel of this process's
    // own, outside every session.
    bool ConnectFromOutside()
    {
        m_pOutside = std::make_unique<Channel>(nullptr, 1, nullptr, false);
        if (!m_pOutside->Listen(0, Channel::LISTEN_OWN_PORT)) return false;
        InetAddress oHost;
        if (!oHost.SetHost(m_o.host.c_str())) return false;
        NetworkRef oStation;
        oStation.SetAddress(oHost.GetAddress());
        oStation.SetPort(1, m_o.usPort);
        m_pConnection = m_pOutside->Connect(oStation);
        return m_pConnection != nullptr;
    }

    void CloseOutside()
    {
        if (m_pConnection) m_pOutside->Disconnect(m_pConnection);
        m_pConnection = nullptr;
        m_pOutside.reset();
    }

    // To every peer store or to one station's, or from outside to the one
    // station connected.
    void SendForged(Message* pMsg, uint32_t ulTo = 0)
    {
        uint32_t ulSent = 0;
        if (m_pConnection) {
            ulSent = m_pConnection->Send(pMsg, true) ? 1 : 0;
        } else if (ulTo) {
            ScopedPeerDOS oPeer(m_pStore, StationHandle(ulTo));
            ulSent = oPeer.Get() && m_pStore->GetProtocol()->SendToStation(pMsg, oPeer.Get()) ? 1 : 0;
        } else {
            ulSent = m_pStore->GetProtocol()->SendToAllPeers(pMsg);
        }
        delete pMsg;
        Say("FORGED n=%u", ulSent);
    }
#endif

    // A call to the pod's master (Push), or to its duplicas (Echo).
    void CallPod(std::istringstream& in, bool bEcho)
    {
        uint32_t ulHandle = 0;
        int32_t lValue = 0;
        in >> ulHandle >> lValue;
        RefTemplate<StationPod> oPod(m_pStore, DOHandle(ulHandle));
        bool bOk = false;
        if (oPod.GetDOPtr()) bOk = bEcho ? oPod->SendEcho(lValue) : oPod->SendPush(lValue);
        Say("%s ok=%d", bEcho ? "ECHOED" : "CALLED", bOk ? 1 : 0);
    }

    // The bytes of one update of a probe: what a plain message carries too.
    static uint32_t ProbeUpdateSize()
    {
        ProbePod oProbe;
        std::unique_ptr<Message> pMsg(DOProtocolBase::CreateUpdateMessage(oProbe._GetHandle(), 1));
        PackDataSetFields(oProbe.m_oProbe, *pMsg, false);
        *pMsg << uint8_t{0};
        return pMsg->GetBodyLength();
    }

    const Options& m_o;
    StationApplication m_oApplication;
    StationControl m_oControl;
    std::unique_ptr<NetKitObject> m_pKit;
    DuplicatedObjectStore* m_pStore = nullptr;
#ifdef OBJDUP_FORGING_STATION
    std::unique_ptr<Channel> m_pOutside;
    Connection* m_pConnection = nullptr;
#endif
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s primary PORT | join HOST PORT | find NAME PORT [--name N] [--loss P] [--latency MS] [--jitter MS] [--key HEX10] [--trace MASK]\n",
                     argv[0]);
        return 2;
    }
    if (o.bEmulate) NetworkSubsystem::EnableEmulation();
    if (o.ulJoinTimeout) ClusterSetupAlgo::SetJoinTimeout(o.ulJoinTimeout);
    if (o.usRetries) NetworkSubsystem::SetMaxRetransmissions(o.usRetries);
    if (!o.key.empty()) {
        uint8_t aucKey[EncryptionKey::DEFAULT_SIZE] = {};
        for (uint32_t i = 0; i < EncryptionKey::DEFAULT_SIZE && 2 * i + 1 < o.key.size(); ++i)
            aucKey[i] = static_cast<uint8_t>(std::stoul(o.key.substr(2 * i, 2), nullptr, 16));
        NetworkSubsystem::SetEncryptionKey(aucKey);
    }
    StationProgram program(o);
    if (!program.Start()) return 1;
    console::Commands commands;
    program.AddCommands(commands);
    commands.Run(std::cin);
    return 0;
}

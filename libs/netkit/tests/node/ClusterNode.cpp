// A cluster node for the multi-station tests: creates or joins a cluster and
// obeys one command per line on standard input, answering one line each on
// standard output. Station events and user messages are printed as they come.
//
//   cluster_node primary PORT [options]
//   cluster_node join HOST PORT [options]
//   cluster_node discover PORT [--title T]: lists the sessions on the network
// --bind ADDRESS binds the node's sockets to one local address; --probe
// ADDRESS sends the discovery probe there instead of broadcasting it.
//
// Commands: send ID|all SIZE, barrier ID TIMEOUT_MS, id CATEGORY, time,
// members, leave, quit.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CommandConsole.h"
#include "DC/ApplicationCtrlInterface.h"
#include "DC/BarrierAlgo.h"
#include "DC/Cluster.h"
#include "DC/ClusterClock.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCSubsystem.h"
#include "DC/IDGenerationAlgo.h"
#include "DC/Node.h"
#include "DC/TimeSyncAlgo.h"
#include "DC/UserCommunications.h"
#include "Network/Channel.h"
#include "Network/EmulationSettings.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

using namespace netkit;
using console::Say;

namespace {

// Whole microseconds, the rest cut off: 2 s and 1999 ns give 2000001. The seconds are widened
// before the multiplication, so a narrow time_t cannot overflow. The clock has no fixed starting
// point, so only differences between readings on one machine mean anything.
long long MonotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The bytes of a user message follow from its sender and size, so that the
// receiver can tell a whole message from a damaged one.
uint8_t PatternByte(uint32_t ulSender, uint32_t ulSize, uint32_t i)
{
    // Sender 1 and size 3 give 34, 65, 96. The term i * 31 repeats after 256 bytes once cut to a
    // byte; i >> 8 shifts each following block, so a block that went missing or changed places
    // shows up too.
    return static_cast<uint8_t>(i * 31u + ulSize * 7u + ulSender * 13u + (i >> 8));
}

struct Options {
    bool bPrimary = true;
    bool bDiscover = false;
    std::string extra;  // the signature's extra information
    std::string host;
    uint16_t usPort = 0;
    std::string title = "Cluster Test";
    uint32_t ulKitVersion = 0;
    std::string userData = "player";
    std::string accept;  // the primary accepts only this user data, when set
    std::string sessionName = "session";
    uint16_t usLatency = 0, usJitter = 0;
    double dLoss = 0.0;
    uint32_t ulTrace = 0;
    // Set by --latency, --jitter or --loss, even with the value 0. It both makes main enable
    // emulation and makes NodeProgram fill in the settings.
    bool bEmulate = false;
    uint32_t ulBind = 0, ulProbe = 0;  // host byte order, 0 for the defaults
};

// A dotted IPv4 text in host byte order; false when it is not one.
bool ParseAddress(const char* szText, uint32_t& ulAddress)
{
    unsigned a, b, c, d;
    char cExtra;
    if (std::sscanf(szText, "%u.%u.%u.%u%c", &a, &b, &c, &d, &cExtra) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
        return false;
    ulAddress = a << 24 | b << 16 | c << 8 | d;
    return true;
}

bool Parse(int argc, char** argv, Options& o)
{
    // Guarantees a word after the mode, which is enough for primary and discover. A join reads two
    // words, host and port, and therefore checks for four arguments itself.
    if (argc < 3) return false;
    int i = 1;
    if (std::strcmp(argv[i], "primary") == 0) {
        o.usPort = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "discover") == 0) {
        o.bDiscover = true;
        o.usPort = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "join") == 0 && argc >= 4) {
        o.bPrimary = false;
        o.host = argv[++i];
        o.usPort = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else {
        return false;
    }
    // Starts just past the port and takes options in pairs of name and value. With "primary 5000
    // --title T" argc is 5 and i goes from 3 to 5. A last option without a value leaves i at argc
    // - 1, which the final comparison turns into a refusal.
    for (++i; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* szValue = argv[i + 1];
        if (option == "--title") o.title = szValue;
        else if (option == "--kit-version") o.ulKitVersion = static_cast<uint32_t>(std::strtoul(szValue, nullptr, 0));
        else if (option == "--user-data") o.userData = szValue;
        else if (option == "--accept") o.accept = szValue;
        else if (option == "--name") o.sessionName = szValue;
        else if (option == "--extra") o.extra = szValue;
        else if (option == "--trace") o.ulTrace = static_cast<uint32_t>(std::strtoul(szValue, nullptr, 0));
        else if (option == "--latency") { o.usLatency = static_cast<uint16_t>(std::atoi(szValue)); o.bEmulate = true; }
        else if (option == "--jitter") { o.usJitter = static_cast<uint16_t>(std::atoi(szValue)); o.bEmulate = true; }
        else if (option == "--loss") { o.dLoss = std::atof(szValue); o.bEmulate = true; }
        else if (option == "--bind") { if (!ParseAddress(szValue, o.ulBind)) return false; }
        else if (option == "--probe") { if (!ParseAddress(szValue, o.ulProbe)) return false; }
        else return false;
    }
    return i == argc;
}

class Application : public ApplicationCtrlInterface {
public:
    void StationEvent(uint32_t ulStationID, uint32_t ulEvent) override
    {
        Say("EVENT station=%u code=%u", ulStationID, ulEvent);
    }
    void ReceiveMessages(uint32_t ulSenderID, uint32_t ulSize, const void* pData) override
    {
        const auto* pucData = static_cast<const uint8_t*>(pData);
        bool bWhole = true;
        // Stops at the first byte that differs. The pattern is worked out from the sender and size
        // the kit reports, so a wrong sender or size generally shows as damage as well. An empty
        // message counts as whole.
        for (uint32_t i = 0; i < ulSize && bWhole; ++i) bWhole = pucData[i] == PatternByte(ulSenderID, ulSize, i);
        Say("MSG from=%u size=%u whole=%d", ulSenderID, ulSize, bWhole ? 1 : 0);
    }
};

// The text CheckUserData compares with. It stands outside NodeProgram because the callback is a
// plain function, and it is filled in before that function is registered.
std::string g_accept;

// Compares length and bytes, so user data sent with a terminating zero would not match the same
// text without one.
bool CheckUserData(uint32_t, const UserDataBlock*, const UserDataBlock* pRemote)
{
    const std::string remote(reinterpret_cast<const char*>(pRemote->GetData()), pRemote->GetSize());
    return remote == g_accept;
}

// Holds the kit's objects for one run. The constructor sets everything up without joining
// anything; then comes either Discover, or Start followed by AddCommands. The destructor leaves
// the cluster if needed and takes everything down, also after a discovery or a failed Start.
class NodeProgram {
public:
    explicit NodeProgram(const Options& o) : m_o(o)
    {
        Trace::GetInstance()->EnableCategories(o.ulTrace);
        CounterManager::CreateInstance(m_oScheduler);
        m_pNetwork = std::make_unique<NetworkSubsystem>();
        if (o.bEmulate) {
            // The settings are filled in once the NetworkSubsystem exists; main has already
            // enabled emulation under the same flag.
            QueuedEmulationSettings* pInput = NetworkSubsystem::GetEmulationSettings1();
            pInput->SetLossProbability(o.dLoss);
            pInput->SetLatency(o.usLatency);
            pInput->SetJitter(o.usJitter);
        }
        m_pDC = std::make_unique<DCSubsystem>();
        AuthenticationInfo::SetGameTitle(m_o.title.c_str());
        NetworkSignature::CreateInstance(m_o.title.c_str(), 0x10000, 0);
        NetworkSignature::GetInstance()->SetGameName(m_o.sessionName.c_str());
        NetworkSignature::GetInstance()->SetExtraInfo(m_o.extra.data(), static_cast<uint16_t>(m_o.extra.size()));
        m_pNode = std::make_unique<Node>(true);
        AuthenticationInfo& oAuth = m_pNode->GetAuthenticationInfo();
        oAuth.SetVersions(o.ulKitVersion, 0);
        // The size leaves out the terminating zero: "player" goes as 6 bytes, which is what
        // CheckUserData on the primary expects to compare.
        oAuth.SetUserData(1, static_cast<uint32_t>(o.userData.size()), o.userData.data());
        // An empty --accept is the same as none: no callback is installed.
        if (!o.accept.empty()) {
            g_accept = o.accept;
            oAuth.SetAuthenticationCallback(0, &CheckUserData);
        }
        m_pUser = std::make_unique<UserCommunications>();
        m_pUser->SetApplicationCtrlInterface(&m_oApplication);
        // The dispatcher gets a plain pointer while m_pUser keeps ownership, so the destructor has
        // to unregister the algorithm before it destroys the object.
        m_pNode->GetCluster()->GetDispatcher()->RegisterAlgorithm(ALGO_USER_COMMUNICATIONS, m_pUser.get());
    }

    // Undoes the constructor in reverse order. The resets are written out because the
    // DeleteInstance calls must fall between them, which the automatic destruction of members
    // could not arrange. IsLeaving is asked first because the leave and quit commands have already
    // called Leave, whereas the end of the input has not.
    ~NodeProgram()
    {
        Cluster* pCluster = m_pNode->GetCluster();
        if (!pCluster->IsLeaving()) pCluster->Leave();
        pCluster->GetDispatcher()->UnregisterAlgorithm(ALGO_USER_COMMUNICATIONS);
        m_pUser.reset();
        m_pNode.reset();
        NetworkSignature::DeleteInstance();
        m_pDC.reset();
        m_pNetwork.reset();
        CounterManager::DeleteInstance();
    }

    void Discover()
    {
        NetworkSignatureList oList;
        const uint32_t ulFound = SessionDiscovery(oList, true, m_o.usPort);
        for (NetworkSignature* pSignature : oList) {
            char szAddress[16];
            pSignature->GetHostAddressText(szAddress);
            const uint8_t* pucExtra = nullptr;
            uint16_t usExtra = 0;
            pSignature->GetExtraInfo(pucExtra, usExtra);
            // The extra information comes with a length and need not end in a zero, so the
            // precision limits what is printed. With length 0 nothing is read through the pointer,
            // which may then still be null.
            Say("SESSION title=%s name=%s host=%s port=%u version=%u extra=%.*s", pSignature->GetTitle(),
                pSignature->GetGameName(), szAddress, static_cast<unsigned>(pSignature->GetHostPort()),
                pSignature->GetGameVersion(), static_cast<int>(usExtra), reinterpret_cast<const char*>(pucExtra));
            // The signatures in the list belong to this function, so each is deleted once its line
            // has been printed.
            delete pSignature;
        }
        Say("FOUND %u", ulFound);
    }

    // Blocks until the node is up or has failed, and reports the time taken in the READY line.
    // After false, main ends with status 1 and no command is read.
    bool Start()
    {
        const long long llStart = MonotonicUs();
        bool bOk;
        if (m_o.bPrimary) {
            bOk = m_pNode->InitAsPrimary(m_o.usPort);
            // Only a primary answers discovery probes, and only from the moment its cluster
            // exists.
            if (bOk) NetworkSignature::GetInstance()->SetAnswersProbes(true);
        } else {
            bOk = m_pNode->InitAsSecondary(m_o.host.c_str(), m_o.usPort);
        }
        if (!bOk) {
            Say("JOINFAIL error=%x", SystemError::GetLast());
            return false;
        }
        // The port comes from the channel because m_o.usPort on a joining node is the port of the
        // host it joins, not its own.
        Say("READY id=%u nodes=%u port=%u us=%lld", m_pNode->GetID(), m_pNode->GetCluster()->GetNbNodes(),
            static_cast<unsigned>(m_pNode->GetCluster()->GetChannel()->GetPort()), MonotonicUs() - llStart);
        return true;
    }

    // The commands capture this object and its cluster as plain pointers, so they must not run
    // once the program is destroyed. They run one at a time on the thread that reads the input.
    void AddCommands(console::Commands& commands)
    {
        Cluster* pCluster = m_pNode->GetCluster();
        commands.Add("send", [this](std::istringstream& in) {
            std::string target;
            uint32_t ulSize = 0;
            in >> target >> ulSize;
            std::vector<uint8_t> data(ulSize);
            // Filled with this node's own ID as the sender, because the receiver rebuilds the
            // pattern from the sender ID it is given.
            for (uint32_t i = 0; i < ulSize; ++i) data[i] = PatternByte(m_pNode->GetID(), ulSize, i);
            const bool bOk = target == "all"
                                 ? m_pUser->Broadcast(ulSize, data.data())
                                 : m_pUser->SendTo(static_cast<uint32_t>(std::stoul(target)), ulSize, data.data());
            Say("SENT ok=%d", bOk ? 1 : 0);
        });
        commands.Add("barrier", [pCluster](std::istringstream& in) {
            uint32_t ulBarrier = 0, ulTimeout = 0;
            in >> ulBarrier >> ulTimeout;
            const long long llStart = MonotonicUs();
            auto* pBarrier = static_cast<BarrierAlgo*>(pCluster->GetAlgorithm(ALGO_BARRIER));
            // Holds up the command loop: the next input line is read only after the barrier opens
            // or the wait fails. The time printed therefore includes the wait for the other
            // stations.
            const bool bOk = pBarrier->EnterAndWait(ulBarrier, ulTimeout);
            // The last error is asked for only on failure; after success it could still hold an
            // older error, so 0 is printed.
            Say("BARRIER id=%u ok=%d error=%x us=%lld", ulBarrier, bOk ? 1 : 0, bOk ? 0u : SystemError::GetLast(),
                MonotonicUs() - llStart);
        });
        commands.Add("id", [pCluster](std::istringstream& in) {
            uint32_t ulCategory = 0;
            in >> ulCategory;
            auto* pIDs = static_cast<IDGenerationAlgo*>(pCluster->GetAlgorithm(ALGO_ID_GENERATION));
            Say("ID cat=%u value=%u", ulCategory, pIDs->GetID(ulCategory));
        });
        commands.Add("pool", [pCluster](std::istringstream& in) {
            // Object IDs come from a pool the store sets when it starts.
            uint32_t ulFirst = 0, ulLast = 0;
            in >> ulFirst >> ulLast;
            auto* pIDs = static_cast<IDGenerationAlgo*>(pCluster->GetAlgorithm(ALGO_ID_GENERATION));
            pIDs->SetPoolRange(1, ulFirst, ulLast);
            // Each station given this command records the pool, but only the primary also takes
            // the full range to work from. If every station did so, they could hand out the same
            // IDs.
            if (pCluster->GetRole() == CLUSTER_ROLE_PRIMARY) pIDs->SetWorkingRange(1, ulFirst, ulLast);
            Say("POOL ok=1");
        });
        // The cluster time read between two readings of the monotonic clock:
        // their middle, how far either lies from it (microseconds), and the
        // clock's margin of error against the primary's (milliseconds).
        commands.Add("time", [](std::istringstream&) {
            const long long llBefore = MonotonicUs();
            const Time tCluster = ClusterClock::GetClusterTime();
            const long long llAfter = MonotonicUs();
            const ClusterClock* pClock = ClusterClock::GetInstance();
            // A margin of 0.000 also appears when there is no clock instance, so it does not by
            // itself prove an exact clock.
            const double dMargin = pClock ? pClock->GetAlgorithm()->GetMargin() : 0.0;
            // Readings of 1000 and 1005 give mono 1002 and spread 3. The middle is rounded down
            // and the spread up, so both readings lie within mono plus or minus spread.
            Say("TIME cluster=%llu mono=%lld spread=%lld margin=%.3f",
                static_cast<unsigned long long>(tCluster.GetValue()), (llBefore + llAfter) / 2,
                (llAfter - llBefore + 1) / 2, dMargin);
        });
        commands.Add("members", [this, pCluster](std::istringstream&) {
            std::vector<uint32_t> vIDs = pCluster->GetPeerIDs();
            // The peer list does not contain the node itself. IdList sorts the result, so stations
            // that agree on the membership print the same ids text.
            vIDs.push_back(m_pNode->GetID());
            Say("MEMBERS self=%u primary=%u role=%u ids=%s", m_pNode->GetID(), pCluster->GetPrimaryID(),
                static_cast<unsigned>(pCluster->GetRole()), console::IdList(vIDs).c_str());
        });
        // Shared by both names. Either one ends the loop, after which main returns and the
        // destructor does the rest.
        const console::Command leave = [pCluster](std::istringstream&) {
            pCluster->Leave();
            Say("LEFT");
        };
        commands.AddFinal("leave", leave);
        commands.AddFinal("quit", leave);
    }

private:
    // A reference, so the options must outlive the program; main declares them first.
    const Options& m_o;
    Platform m_oPlatform;
    TaskScheduler m_oScheduler;
    std::unique_ptr<NetworkSubsystem> m_pNetwork;
    std::unique_ptr<DCSubsystem> m_pDC;
    std::unique_ptr<Node> m_pNode;
    // Declared before m_pUser, which is given its address, so it is destroyed after it.
    Application m_oApplication;
    std::unique_ptr<UserCommunications> m_pUser;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s primary PORT | join HOST PORT | discover PORT [--title T] [--kit-version V] [--user-data D]\n"
                     "       [--accept D] [--name N] [--extra E] [--latency MS] [--jitter MS] [--loss P] [--trace MASK]\n"
                     "       [--bind ADDRESS] [--probe ADDRESS]\n",
                     argv[0]);
        return 2;
    }
    // These static settings must be in place before the NodeProgram constructor creates the
    // NetworkSubsystem.
    if (o.bEmulate) NetworkSubsystem::EnableEmulation();
    NetworkSubsystem::SetBindAddress(o.ulBind);
    NetworkSubsystem::SetProbeAddress(o.ulProbe);
    NodeProgram program(o);
    // A discovery lists the sessions and ends without calling Start, so it neither creates nor
    // joins one.
    if (o.bDiscover) {
        program.Discover();
        return 0;
    }
    if (!program.Start()) return 1;
    // Declared after the program and so destroyed before it: no stored command outlives the
    // pointers it holds.
    console::Commands commands;
    program.AddCommands(commands);
    commands.Run(std::cin);
    return 0;
}

/*
 * Builds the whole kit behind one facade object and takes it down again. The first facade also
 * starts the shared subsystems and registers the classes, and the last one ends them, with
 * s_uiProductFacadeCount telling which is which. Construct goes from node and store to the
 * application interface, the user and core controls, the duplication space and load balancing. A
 * failing step clears m_bValid and returns, and the destructor then works through the parts that
 * exist. The remaining methods run load balancing, periodically or once, and answer small queries.
 */
#include "Session/NetKitObject.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "DC/ApplicationCtrlInterface.h"
#include "DC/AuthenticationInfo.h"
#include "DC/BarrierAlgo.h"
#include "DC/Cluster.h"
#include "DC/DCSubsystem.h"
#include "DC/Node.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "Network/NodeNetwork.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/MethodIDFactory.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/WKHandle.h"
#include "Session/SystemClasses.h"
#include "Utility/Platform.h"
#include "Utility/UtilitySubsystem.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// What the first facade of the process brings up and the last takes down,
// in the reverse order.
struct Subsystems {
    // Members are constructed from top to bottom, so their order here is the order of start-up.
    UtilitySubsystem oUtility;
    NetworkSubsystem oNetwork;
    DCSubsystem oDC;
    ObjDupErrorTexts oObjDupTexts;
};

uint32_t s_uiProductFacadeCount = 0;
// Filled when the facade count rises to 1 and emptied when it falls back to 0, so the subsystems
// live as long as there is a counted facade.
std::optional<Subsystems> s_oSubsystems;
void (*s_pfRegisterNetGameClasses)() = nullptr;

}  // namespace

Product::Product()
{
    SetName("Generic Product");
    SetVersion(1, 0, "Generic Product");
}

// snprintf cuts a name that does not fit and still terminates it. The name must not be null.
void Product::SetName(const char* szName) { std::snprintf(m_szName, sizeof m_szName, "%s", szName); }

// The description is optional: 1, 0 and "Generic Product" give "Version 1.0 [Generic Product]",
// while 1, 5 and null give "Version 1.5". The two longer texts are built from m_szVersion, so that
// one has to be written first.
void Product::SetVersion(uint16_t usMajor, uint16_t usMinor, const char* szDescription)
{
    m_usMajor = usMajor;
    m_usMinor = usMinor;
    if (szDescription)
        std::snprintf(m_szVersion, sizeof m_szVersion, "Version %d.%d [%s]", usMajor, usMinor, szDescription);
    else
        std::snprintf(m_szVersion, sizeof m_szVersion, "Version %d.%d", usMajor, usMinor);
    std::snprintf(m_szVersionAndBuild, sizeof m_szVersionAndBuild, "%s (Build %d)", m_szVersion, BUILD);
    std::snprintf(m_szFull, sizeof m_szFull, "%s (Build %d, %s, %s)", m_szVersion, BUILD, "Release", "Ansi");
}

NetKitProduct::NetKitProduct()
{
    SetName("NetKit");
    SetVersion(1, 5, nullptr);
}

void NetKitFactory::CreateNetworkSignature()
{
    NetKitProduct oProduct;
    // An existing signature is kept as it is, together with the title and version it was created
    // with.
    if (NetworkSignature::GetInstance()) return;
    char szTitle[128];
    std::snprintf(szTitle, sizeof szTitle, "%s", AuthenticationInfo::GetGameTitle() ? AuthenticationInfo::GetGameTitle() : "");
    NetworkSignature::CreateInstance(szTitle, oProduct.GetVersion(), oProduct.GetBuildNumber());
}

// The caller owns the result. Construct records this in m_bOwnsApplication, and the destructor
// deletes the object.
ApplicationCtrlInterface* NetKitFactory::CreateDefaultApplicationCtrlInterface() { return new KitFacade; }

// Application::InitApplicationDuplicationSpace looks the space up under the same number 0 to give
// it the station group, so the two have to agree.
void NetKitFactory::RegisterDuplicationSpaces(DuplicationSpaceTable& oTable) { oTable.Register(0, &m_oApplicationSpace); }

void NetKitFactory::UnregisterDuplicationSpaces(DuplicationSpaceTable& oTable) { oTable.Unregister(0); }

// Takes effect when the facade count next rises to 1, so it has to be called before the first
// facade is constructed. Null means that there are no further classes to register.
void NetKitObject::SetRegisterNetGameClasses(void (*pfRegister)()) { s_pfRegisterNetGameClasses = pfRegister; }

NetKitObject::NetKitObject(ApplicationCtrlInterface* pApplication, UserDOCtrlInterface* pUser)
    : m_pFactory(std::make_unique<NetKitFactory>())
{
    // A second facade of the context: the table said "Multiple instances not allowed".
    if (!m_oInstance.IsValidInstance()) return;
    // Set before Construct, which takes it back when a step fails. A refused instance has returned
    // before Construct could set m_bCounted, the flag on which the whole teardown depends.
    m_bValid = true;
    Construct(pApplication, pUser);
}

void NetKitObject::Construct(ApplicationCtrlInterface* pApplication, UserDOCtrlInterface* pUser)
{
    m_bCounted = true;
    if (++s_uiProductFacadeCount == 1) {
        s_oSubsystems.emplace();
        RegisterSystemClasses();
        if (s_pfRegisterNetGameClasses) s_pfRegisterNetGameClasses();
    }
    // Each failure from here leaves what was built for the destructor.
    auto pNode = std::make_unique<Node>(false);
    // The node moves into m_pNode after Init has succeeded. On a failure m_pNode and m_pStore both
    // stay empty, and the destructor skips the steps that need them.
    if (!pNode->Init()) {
        m_bValid = false;
        return;
    }
    m_pNode = std::move(pNode);
    m_pStore = std::make_unique<DuplicatedObjectStore>();
    m_pStore->Start(m_pNode.get(), false);
    m_oDiscovery.Attach(m_pStore.get());
    m_oRecovery.Attach(m_pStore.get());
    if (pApplication) {
        m_pApplication = pApplication;
    } else {
        m_pApplication = m_pFactory->CreateDefaultApplicationCtrlInterface();
        // Set before the validity test, so that a default interface that turns out invalid is
        // still deleted. One passed in by the caller remains the caller's.
        m_bOwnsApplication = true;
        if (!m_pApplication->IsValid()) {
            m_bValid = false;
            return;
        }
    }
    if (!m_pApplication->Init(m_pStore.get())) {
        NK_CHECK(false);
        m_bValid = false;
        return;
    }
    if (pUser) {
        m_pUser = pUser;
    } else {
        m_pUser = new UserDOCtrlInterface;
        m_bOwnsUser = true;
        if (!m_pUser->IsRegistered()) {
            m_bValid = false;
            return;
        }
    }
    m_pUser->SetDOS(m_pStore.get());
    m_pCore = std::make_unique<CoreDOCtrlInterface>();
    m_pCore->SetDOS(m_pStore.get());
    // The signature is shared by the whole process: the first facade makes it, and the last one
    // deletes it.
    if (s_uiProductFacadeCount == 1) m_pFactory->CreateNetworkSignature();
    m_pFactory->RegisterDuplicationSpaces(m_oSpaces);
    m_pLoadBalancing = std::make_unique<LoadBalancingActivity>();
    m_pLoadBalancing->SetStore(m_pStore.get());
}

// First everything leaves, while store and node still work together, and then the parts are freed.
// The tests for null are needed because Construct may have stopped at an early step.
NetKitObject::~NetKitObject()
{
    if (m_bCounted) {
        NK_CHECK(s_uiProductFacadeCount>0);
        // Counted down at the start, so that a count of 0 further down means that this was the
        // last facade.
        --s_uiProductFacadeCount;
        // Stops the periodic passes before the store begins to leave, so that they start no
        // further migrations from it.
        if (m_pLoadBalancing && m_pLoadBalancing->IsPeriodic()) m_pLoadBalancing->Stop();
        if (m_pStore) {
            if (!m_pStore->IsLeaving()) m_pStore->PrepareToLeave();
            UserDOFilter oUser;
            const bool bLeft = m_pStore->Leave(&oUser);
            NK_CHECK(bLeft);
        }
        if (m_pApplication && m_pStore) {
            const bool bTerminated = m_pApplication->Terminate();
            NK_CHECK(bTerminated);
        }
        m_pFactory->UnregisterDuplicationSpaces(m_oSpaces);
        if (m_pNode && !m_pNode->GetCluster()->IsLeaving()) m_pNode->GetCluster()->Leave();
        if (m_pStore) {
            m_oDiscovery.Detach();
            m_oRecovery.Detach();
        }
        // The activity is freed after the store, so it has to withdraw its listener and drop its
        // pointer while the store still exists.
        if (m_pLoadBalancing) m_pLoadBalancing->SetStore(nullptr);
        // The store first: it lets go of the node's channel.
        if (m_pUser && m_pStore && m_pStore->GetUserControl() == m_pUser) m_pStore->SetAssociatedUserDOCtrlInterface(nullptr);
        m_pStore.reset();
        m_pNode.reset();
        if (m_bOwnsApplication) delete m_pApplication;
        if (m_bOwnsUser) delete m_pUser;
        m_pCore.reset();
        // These belong to the process and not to one facade, so other facades may still use them
        // until the count is 0. Resetting them lets a later first facade start from the beginning.
        if (s_uiProductFacadeCount == 0) {
            WKHandle::ResetAll();
            DOClassesTable::DeleteInstance();
            MethodIDFactory::GetInstance().Reset();
            NetworkSignature::DeleteInstance();
            Application::ResetStateCopy();
        }
        m_pLoadBalancing.reset();
        // The subsystems end last, after the objects that were built on top of them.
        if (s_uiProductFacadeCount == 0) s_oSubsystems.reset();
    }
}

// Start takes the inverse of the period: a period of 5.0 gives 0.2. Zero and negative periods are
// refused, which also rules out a division by zero. A schedule already running is stopped and its
// current pass awaited before the new one begins.
bool NetKitObject::StartLoadBalancing(double dPeriod)
{
    if (!m_pLoadBalancing || dPeriod <= 0.0) return false;
    if (m_pLoadBalancing->IsPeriodic()) m_pLoadBalancing->Stop();
    m_pLoadBalancing->WaitForCompletion();
    return m_pLoadBalancing->Start(1.0 / dPeriod);
}

bool NetKitObject::StopLoadBalancing()
{
    if (!m_pLoadBalancing || !m_pLoadBalancing->IsPeriodic()) return false;
    m_pLoadBalancing->Stop();
    return true;
}

// Runs one pass on the calling thread. It is refused while the activity is periodic, because two
// passes at once would reset and count the same loads. True means that the pass ran, not that
// anything was moved.
bool NetKitObject::BalanceLoadOnce()
{
    if (!m_pLoadBalancing) return false;
    if (m_pLoadBalancing->IsPeriodic()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    m_pLoadBalancing->WaitForCompletion();
    m_pLoadBalancing->Run();
    return true;
}

BarrierAlgo* NetKitObject::GetBarrierAlgorithm() const
{
    return m_pNode ? static_cast<BarrierAlgo*>(m_pNode->GetCluster()->GetAlgorithm(ALGO_BARRIER)) : nullptr;
}

uint32_t NetKitObject::GetLocalAddress() const
{
    return m_pNode ? m_pNode->GetNetwork()->GetNetworkRef()->GetAddress() : 0;
}

void NetKitObject::TraceVersion(const char* szApplicationName)
{
    NetKitProduct oProduct;
    NK_TRACE(1, "%s, %s", szApplicationName, oProduct.GetFullText());
    NK_TRACE(1, "Peer-to-peer sessions of duplicated objects");
    NK_TRACE(1, "%s", szApplicationName);
    NK_TRACE(1, "%s", "");
}

}  // namespace netkit

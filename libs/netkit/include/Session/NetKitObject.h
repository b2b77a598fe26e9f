#pragma once
// Bringing the kit up and down: the first facade of the process creates the
// subsystems and registers the classes; each facade creates the node, the
// store with its discovery and recovery, and the control interfaces.
#include <cstdint>
#include <memory>

#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DiscoveryMecanism.h"
#include "ObjDup/DuplicationSpace.h"
#include "Session/LoadBalancingActivity.h"

namespace netkit {

class ApplicationCtrlInterface;
class BarrierAlgo;
class DuplicatedObjectStore;
class Node;

// A product record: its version and build and the texts made of them.
class Product {
public:
    static constexpr uint16_t BUILD = 415;
    static constexpr uint16_t SUB_BUILD = 1;

    Product();
    virtual ~Product() = default;
    virtual const char* GetName() const { return m_szName; }
    const char* GetVersionText() const { return m_szVersion; }
    const char* GetVersionAndBuildText() const { return m_szVersionAndBuild; }
    const char* GetFullText() const { return m_szFull; }
    uint32_t GetVersion() const { return static_cast<uint32_t>(m_usMajor) << 16 | m_usMinor; }
    uint32_t GetBuildNumber() const { return static_cast<uint32_t>(BUILD) << 16 | SUB_BUILD; }

protected:
    void SetName(const char* szName);
    void SetVersion(uint16_t usMajor, uint16_t usMinor, const char* szDescription);

private:
    uint16_t m_usMajor = 1;
    uint16_t m_usMinor = 0;
    char m_szName[128] = {};
    char m_szVersion[128] = {};
    char m_szVersionAndBuild[256] = {};
    char m_szFull[256] = {};
};

class NetKitProduct : public Product {
public:
    NetKitProduct();
};

// The kit's own factory: the session signature, the default application
// interface and the application's duplication space.
class NetKitFactory {
public:
    virtual ~NetKitFactory() = default;
    virtual void CreateNetworkSignature();
    virtual ApplicationCtrlInterface* CreateDefaultApplicationCtrlInterface();
    virtual void RegisterDuplicationSpaces(DuplicationSpaceTable& oTable);
    virtual void UnregisterDuplicationSpaces(DuplicationSpaceTable& oTable);

private:
    GroupDuplicationSpace m_oApplicationSpace;
};

class NetKitObject {
public:
    // Either interface may be null: the kit then makes and owns its own.
    explicit NetKitObject(ApplicationCtrlInterface* pApplication = nullptr, UserDOCtrlInterface* pUser = nullptr);
    ~NetKitObject();
    NetKitObject(const NetKitObject&) = delete;
    NetKitObject& operator=(const NetKitObject&) = delete;

    // The application registers its classes here; it runs whenever a first
    // facade of the process starts.
    static void SetRegisterNetGameClasses(void (*pfRegister)());

    bool IsValid() const { return m_bValid; }
    ApplicationCtrlInterface* GetApplicationCtrlInterface() const { return m_pApplication; }
    UserDOCtrlInterface* GetUserDOCtrlInterface() const { return m_pUser; }
    DuplicatedObjectStore* GetStore() const { return m_pStore.get(); }
    BarrierAlgo* GetBarrierAlgorithm() const;
    uint32_t GetLocalAddress() const;
    // Load balancing: periodically with the period in seconds, or one pass
    // on the caller's thread ("Invalid operation" while it runs periodically).
    bool StartLoadBalancing(double dPeriod);
    bool StopLoadBalancing();
    bool BalanceLoadOnce();
    LoadBalancingActivity* GetLoadBalancingActivity() const { return m_pLoadBalancing.get(); }
    static void TraceVersion(const char* szApplicationName);

private:
    void Construct(ApplicationCtrlInterface* pApplication, UserDOCtrlInterface* pUser);

    InstanceRegistration m_oInstance{this, INSTANCE_PRODUCT_FACADE};
    std::unique_ptr<Node> m_pNode;
    std::unique_ptr<DuplicatedObjectStore> m_pStore;
    FailureRecoveryMecanism m_oRecovery;
    FullGraphDiscoveryMecanism m_oDiscovery;
    ApplicationCtrlInterface* m_pApplication = nullptr;
    bool m_bOwnsApplication = false;
    std::unique_ptr<CoreDOCtrlInterface> m_pCore;
    UserDOCtrlInterface* m_pUser = nullptr;
    bool m_bOwnsUser = false;
    std::unique_ptr<LoadBalancingActivity> m_pLoadBalancing;
    DuplicationSpaceTable m_oSpaces;
    std::unique_ptr<NetKitFactory> m_pFactory;
    bool m_bValid = false;
    bool m_bCounted = false;
};

}  // namespace netkit

#pragma once
// The doors to the store's objects: create, publish, find, wait for, iterate,
// call methods over and delete them. The user interface sees the
// application's classes only, the core interface the kit's own.
#include <cstdint>
#include <memory>

#include "ObjDup/DOControl.h"
#include "ObjDup/DOFilter.h"
#include "ObjDup/DOHandle.h"
#include "ObjDup/GenericSelectionIterator.h"

namespace netkit {

class DuplicatedObjectStore;

enum DOSelection : uint32_t {
    SELECT_ALL = 0,
    SELECT_MASTERS = 1,
    SELECT_DUPLICAS = 2,
};

class DOCtrlInterface : public DOControl {
public:
    static constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;
    static constexpr uint32_t WAIT_STEP_MS = 100;

    DOCtrlInterface() = default;
    ~DOCtrlInterface() override = default;
    DOCtrlInterface(const DOCtrlInterface&) = delete;
    DOCtrlInterface& operator=(const DOCtrlInterface&) = delete;

    virtual void SetDOS(DuplicatedObjectStore* pStore);
    DOStoreBase* GetDOS() const override;
    DuplicatedObjectStore* GetStore() const { return m_pDOS; }
    void SetFilter(DOFilter* pFilter) { m_pFilter.reset(pFilter); }
    DOFilter* GetFilter() const { return m_pFilter.get(); }

    DuplicatedObject* CreateDO(uint32_t ulClassID) override;
    DuplicatedObject* CreateWellKnownDO(WKHandle& oHandle) override;
    bool PublishDO(DuplicatedObject* pDO) override;
    bool AtLeastOneWKCreated() const override { return m_bAtLeastOneWKCreated; }
    void DeleteAllDOs();
    bool Exists(DOHandle hDO);
    bool WaitForDO(DOHandle hDO, uint32_t ulTimeOutMs);

    // An iterator over the objects of a selection that this interface sees.
    GenericSelectionIterator CreateIterator(DOSelection eSelection);
    // Calls the method on each object of the selection whose class takes it.
    DOHandle IterateMethod(DOSelection eSelection, uint32_t ulMethodID, uint32_t ulArgument, uint32_t ulMode,
                           uint32_t ulExpected);
    // On one object; USERCALLBACK_FAILED with "Duplicated object not found".
    uint32_t CallMethod(DOHandle hDO, uint32_t ulMethodID, uint32_t ulArgument);

private:
    bool m_bAtLeastOneWKCreated = false;
    DuplicatedObjectStore* m_pDOS = nullptr;
    std::unique_ptr<DOFilter> m_pFilter;
};

class CoreDOCtrlInterface;

// The application's interface: one per process.
class UserDOCtrlInterface : public DOCtrlInterface {
public:
    UserDOCtrlInterface();
    ~UserDOCtrlInterface() override;
    static UserDOCtrlInterface* GetInstance();

    void SetDOS(DuplicatedObjectStore* pStore) override;
    // Application objects are reported to OnDiscovery, inside the hook guard;
    // the kit's own to the core interface.
    void DiscoveryEvent(DuplicatedObject* pDO) override;
    virtual void OnDiscovery(DOHandle) {}

    bool RegisterObserver(uint32_t ulObserver);
    bool UnregisterObserver();
    bool GetObserver(uint32_t* pulObserver);
    // False when another user interface held kind 2 already.
    bool IsRegistered() const { return m_oInstance.IsValidInstance(); }

private:
    InstanceRegistration m_oInstance{this, INSTANCE_USER_DO_CTRL_INTERFACE};
};

class CoreDOCtrlInterface : public DOCtrlInterface {
public:
    CoreDOCtrlInterface();
    ~CoreDOCtrlInterface() override;
    static CoreDOCtrlInterface* GetInstance();
    void SetDOS(DuplicatedObjectStore* pStore) override;
    void DiscoveryEvent(DuplicatedObject* pDO) override;
    virtual void OnDiscovery(DOHandle) {}
    bool IsRegistered() const { return m_oInstance.IsValidInstance(); }

private:
    InstanceRegistration m_oInstance{this, INSTANCE_CORE_DO_CTRL_INTERFACE};
};

}  // namespace netkit

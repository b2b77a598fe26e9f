/*
 * Gives user code and the library's core their own filtered access to one object store. An object
 * is first created, then published: creation fills in the class, ID and master as far as they are
 * known, and publication completes them and adds the object to the store. Lookups, iteration and
 * method calls run on the store or on its role selections, with the interface's filter applied.
 * SetDOS has to come before the calls that use the store. The user and core variants register
 * themselves with the store and differ in their filter and in how they pass on discovery events.
 */
#include "ObjDup/DOCtrlInterface.h"

#include "DC/DCErrors.h"
#include "DC/Node.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/Operation.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/UserCallback.h"
#include "ObjDup/WKHandle.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {

bool Fail(uint32_t ulCode)
{
    SystemError::SetLast(0, 0, ulCode, 0);
    return false;
}

// Yields 0 without a store or node as well as for a node whose ID is 0, so callers read 0 as "no
// session yet".
uint32_t ClusterID(DuplicatedObjectStore* pStore)
{
    Node* pNode = pStore ? pStore->GetNode() : nullptr;
    return pNode ? pNode->GetID() : 0;
}

}  // namespace

void DOCtrlInterface::SetDOS(DuplicatedObjectStore* pStore)
{
    // An interface is bound to a store once; binding it again is a program error.
    NK_CHECK(!m_pDOS);
    m_pDOS = pStore;
}

DOStoreBase* DOCtrlInterface::GetDOS() const { return m_pDOS; }

DuplicatedObject* DOCtrlInterface::CreateDO(uint32_t ulClassID)
{
    DuplicatedObject* pDO = DOFactory::CreateDO(ulClassID, m_pDOS);
    if (!pDO) return nullptr;
    NK_CHECK(pDO->GetClassID()==ulClassID);
    // Within a session the object gets its ID and this station as master at once. Before one, the
    // ID stays 0 and the master is the provisional <STATION_CLASSID, 0>; PublishDO later replaces
    // both.
    if (ClusterID(m_pDOS) != 0) {
        pDO->SetObjectID(m_pDOS->AssignID(ulClassID));
        pDO->SetMasterStation(m_pDOS->GetLocalStationID());
    } else {
        NK_CHECK(pDO->_GetHandle()!=INVALID_DOHANDLE);
        NK_CHECK(pDO->_GetHandle().GetObjectID()==0);
        pDO->SetMasterStation(DOHandle(STATION_CLASSID, 0));
    }
    return pDO;
}

DuplicatedObject* DOCtrlInterface::CreateWellKnownDO(WKHandle& oHandle)
{
    // The handle remembers that it was used, so a second call with it fails instead of making two
    // objects with the same identity.
    if (oHandle.IsCreated()) {
        Fail(SYSTEMERROR_OBJDUP_WK_ALREADY_CREATED);
        return nullptr;
    }
    m_bAtLeastOneWKCreated = true;
    DuplicatedObject* pDO = DOFactory::CreateWellKnownDO(oHandle, m_pDOS);
    oHandle.SetCreated();
    return pDO;
}

bool DOCtrlInterface::PublishDO(DuplicatedObject* pDO)
{
    if (!pDO || !m_pDOS) return Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
    // A well-known object brings its own fixed handle, so it alone may be published before the
    // node has an ID.
    if (!pDO->IsWellKnown() && ClusterID(m_pDOS) == 0) return Fail(SYSTEMERROR_DC_NOT_INITIALIZED);
    if (pDO->GetMasterStation() == INVALID_DOHANDLE) return Fail(SYSTEMERROR_OBJDUP_INVALID_CONSTRUCTION);
    // An ID of 0 marks an object made before the session. It is completed here, and a 0 from
    // AssignID means that no ID can be given yet.
    if (pDO->GetObjectID() == 0) {
        const uint32_t ulID = m_pDOS->AssignID(pDO->GetClassID());
        if (ulID == 0) return Fail(SYSTEMERROR_DC_NOT_INITIALIZED);
        pDO->SetObjectID(ulID);
        pDO->SetMasterStation(m_pDOS->GetLocalStationID());
    }
    // A master still named <2,0> was made before the session began.
    if (pDO->GetMasterStation() == DOHandle(STATION_CLASSID, 0)) pDO->SetMasterStation(m_pDOS->GetLocalStationID());
    // Another station's claim to the object's ID gives way: it was given here.
    bool bAnnounced = false;
    if (!m_pDOS->MakeWayForPublication(pDO->_GetHandle(), bAnnounced)) return Fail(SYSTEMERROR_OBJDUP_ALREADY_PUBLISHED);
    {
        // The braces end the operation object's life once the object is in the store, before any
        // data sets are updated below.
        AddToStore oOperation(pDO->_GetHandle(), true);
        oOperation.Begin(pDO);
        if (!m_pDOS->AddToStore(pDO)) return false;
    }
    // The stations that believed the claim follow this one; its data sets
    // replace what the claimant gave them.
    if (bAnnounced) pDO->UpdateAllDataSets();
    return true;
}

void DOCtrlInterface::DeleteAllDOs()
{
    if (m_pDOS) m_pDOS->DeleteAllDOs(m_pFilter.get());
}

bool DOCtrlInterface::Exists(DOHandle hDO) { return m_pDOS && m_pDOS->GetRefCount(hDO) != 0; }

// Polls rather than waits for a signal. With WAIT_FOREVER it returns only once the object exists.
bool DOCtrlInterface::WaitForDO(DOHandle hDO, uint32_t ulTimeOutMs)
{
    uint32_t ulWaited = 0;
    while (true) {
        if (Exists(hDO)) return true;
        if (ulTimeOutMs == WAIT_FOREVER) {
            // Gives the update channel's thread room to bring the object.
            Platform::Sleep(1);
            continue;
        }
        // Adds up the sleeps asked for, not the clock, so the real wait can be longer. The test is
        // strict: with a time-out of 0 the first pass compares 0 > 0, sleeps one step, looks again
        // and only then fails.
        if (ulWaited > ulTimeOutMs) return Fail(SYSTEMERROR_GEN_TIMEOUT);
        Platform::Sleep(WAIT_STEP_MS);
        ulWaited += WAIT_STEP_MS;
    }
}

GenericSelectionIterator DOCtrlInterface::CreateIterator(DOSelection eSelection)
{
    if (eSelection == SELECT_ALL) return GenericSelectionIterator(*m_pDOS, m_pFilter.get());
    // Whatever is neither SELECT_ALL nor SELECT_MASTERS selects the duplicas. The role selection
    // holds only matching objects, so the filter is all that is left to apply.
    const uint32_t ulValue = eSelection == SELECT_MASTERS ? ROLE_DUPLICATION_MASTER : ROLE_DUPLICA;
    return GenericSelectionIterator(*m_pDOS->GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(ulValue),
                                    m_pFilter.get());
}

DOHandle DOCtrlInterface::IterateMethod(DOSelection eSelection, uint32_t ulMethodID, uint32_t ulArgument,
                                        uint32_t ulMode, uint32_t ulExpected)
{
    // Makes the same choice as CreateIterator, but hands the collection over whole so that the
    // callback layer does the walking.
    Store<DuplicatedObject>* pCollection = m_pDOS;
    if (eSelection != SELECT_ALL)
        pCollection = m_pDOS->GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(
            eSelection == SELECT_MASTERS ? ROLE_DUPLICATION_MASTER : ROLE_DUPLICA);
    return UserCallback::IterateMethod(*pCollection, m_pFilter.get(), ulMethodID, ulArgument, ulMode, ulExpected);
}

uint32_t DOCtrlInterface::CallMethod(DOHandle hDO, uint32_t ulMethodID, uint32_t ulArgument)
{
    // A handle the filter rejects is reported as not found, as though the object did not exist for
    // this interface.
    if (m_pFilter && !m_pFilter->AcceptHandle(hDO)) {
        Fail(SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
        return USERCALLBACK_FAILED;
    }
    return UserCallback::CallMethod(*m_pDOS, hDO, ulMethodID, ulArgument);
}

UserDOCtrlInterface::UserDOCtrlInterface()
{
    if (m_oInstance.IsValidInstance()) NK_CHECK(GetInstance()==this);
    SetFilter(new UserDOFilter);
}

UserDOCtrlInterface::~UserDOCtrlInterface()
{
    // The pointer is compared with the live instance before it is followed, so a store destroyed
    // earlier is not touched. The link is cleared only if it still names this control, which
    // leaves a successor's registration in place.
    if (DuplicatedObjectStore* pStore = GetStore(); pStore && pStore == DuplicatedObjectStore::GetInstance() && pStore->GetUserControl() == this)
        pStore->SetAssociatedUserDOCtrlInterface(nullptr);
}

UserDOCtrlInterface* UserDOCtrlInterface::GetInstance()
{
    return static_cast<UserDOCtrlInterface*>(ControlInterface::GetInstance(INSTANCE_USER_DO_CTRL_INTERFACE));
}

void UserDOCtrlInterface::SetDOS(DuplicatedObjectStore* pStore)
{
    DOCtrlInterface::SetDOS(pStore);
    // The store needs the way back to deliver discovery events; pStore must not be null.
    pStore->SetAssociatedUserDOCtrlInterface(this);
}

void UserDOCtrlInterface::DiscoveryEvent(DuplicatedObject* pDO)
{
    if (!pDO) return;
    if (pDO->IsSystemObject()) {
        // System objects are not shown to user code. They go to the core control, if the store has
        // one.
        if (DOControl* pCore = GetStore() ? GetStore()->GetCoreControl() : nullptr) pCore->DiscoveryEvent(pDO);
        return;
    }
    const DOHandle hDO = pDO->_GetHandle();
    // OnDiscovery may be user code, so it runs inside the guard and receives the handle rather
    // than the pointer.
    GuardedCall("UserDOCtrlInterface", "DiscoveryEvent", [&] { OnDiscovery(hDO); });
}

bool UserDOCtrlInterface::RegisterObserver(uint32_t ulObserver) { return GetStore()->RegisterObserver(ulObserver); }

bool UserDOCtrlInterface::UnregisterObserver() { return GetStore()->UnregisterObserver(); }

bool UserDOCtrlInterface::GetObserver(uint32_t* pulObserver) { return GetStore()->GetObserver().GetObserver(pulObserver); }

CoreDOCtrlInterface::CoreDOCtrlInterface()
{
    NK_CHECK(m_oInstance.IsValidInstance());
    SetFilter(new SystemDOFilter);
}

CoreDOCtrlInterface::~CoreDOCtrlInterface()
{
    if (DuplicatedObjectStore* pStore = GetStore(); pStore && pStore == DuplicatedObjectStore::GetInstance() && pStore->GetCoreControl() == this)
        pStore->SetAssociatedCoreDOCtrlInterface(nullptr);
}

CoreDOCtrlInterface* CoreDOCtrlInterface::GetInstance()
{
    return static_cast<CoreDOCtrlInterface*>(ControlInterface::GetInstance(INSTANCE_CORE_DO_CTRL_INTERFACE));
}

void CoreDOCtrlInterface::SetDOS(DuplicatedObjectStore* pStore)
{
    DOCtrlInterface::SetDOS(pStore);
    pStore->SetAssociatedCoreDOCtrlInterface(this);
}

void CoreDOCtrlInterface::DiscoveryEvent(DuplicatedObject* pDO)
{
    // User objects are dropped here, not sent back to the user control, so an event cannot circle
    // between the two.
    if (pDO && pDO->IsSystemObject()) OnDiscovery(pDO->_GetHandle());
}

}  // namespace netkit

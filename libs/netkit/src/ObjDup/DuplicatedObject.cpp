/*
 * Gives one duplicated object its behaviour: telling master from duplica, sending calls,
 * discoveries and data set updates, and moving the master role between stations. The class found
 * through the object's class ID packs the data sets and runs the hooks, while the store supplies
 * the local station, the peers, the protocol and the property values. The role decides what is
 * allowed, so updates and deletion are refused on a duplica and refreshes on the master. A
 * migration begins in Migrate, which only sends a request, and takes effect in
 * ChangeMasterStation.
 */
#include "ObjDup/DuplicatedObject.h"

#include "Network/Message.h"
#include "ObjDup/DOClass.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DuplicationSpace.h"
#include "ObjDup/MultipleIteratorsIterator.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/Operation.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "Utility/PerfCounter.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// Records the code as the last system error and hands back false, so that a refusal fits in one
// return statement.
bool Fail(uint32_t ulCode)
{
    SystemError::SetLast(0, 0, ulCode, 0);
    return false;
}

// Gives INVALID_DOHANDLE both without a store and while the store's node has no ID yet;
// IsADuplicationMaster gives that value a meaning of its own.
DOHandle LocalStation()
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    return pStore ? pStore->GetLocalStationID() : INVALID_DOHANDLE;
}

}  // namespace

DuplicatedObject::DuplicatedObject() = default;

// An object ID of 0 means that none has been given yet: the handle is then withheld and an error
// recorded.
DOHandle DuplicatedObject::GetHandle() const
{
    if (m_hDO.GetObjectID() == 0) {
        Fail(SYSTEMERROR_GEN_INVALID_OPERATION);
        return INVALID_DOHANDLE;
    }
    return m_hDO;
}

// The object's own class ID is compared first, so an exact match holds even when the class is not
// in the table.
bool DuplicatedObject::IsAKindOf(uint32_t ulClassID) const
{
    if (GetClassID() == ulClassID) return true;
    DOClass* pClass = GetDOClass();
    return pClass && pClass->IsAKindOf(ulClassID);
}

// The role is worked out from the master station at each call, not read from PROPERTY_ROLE.
// Without a known master the object is neither master nor duplica. While the local station is
// unknown, an object with a master station counts as mastered here: with station 3 as master the
// answer is true at first, then false once this node turns out to be station 5.
bool DuplicatedObject::IsADuplicationMaster() const
{
    const DOHandle hMaster = GetMasterStation();
    if (hMaster == INVALID_DOHANDLE) return false;
    const DOHandle hLocal = LocalStation();
    return hLocal == INVALID_DOHANDLE || hMaster == hLocal;
}

bool DuplicatedObject::IsADuplica() const { return GetMasterStation() != INVALID_DOHANDLE && !IsADuplicationMaster(); }

DOClass* DuplicatedObject::GetDOClass() const { return DOClassesTable::GetInstance()->GetClass(GetClassID()); }

DOProtocolBase* DuplicatedObject::GetProtocol()
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    return pStore ? pStore->GetProtocol() : nullptr;
}

Message* DuplicatedObject::CreateCallMessage(uint32_t ulMethodID) const
{
    return DOProtocolBase::CreateCallMessage(m_hDO, ulMethodID);
}

// Takes over the message and deletes it on every path, sent or not. Calls travel from the master
// to its duplicas or from elsewhere to the master's station; a call in the wrong direction is
// refused with an error.
bool DuplicatedObject::SendCallMessage(bool bToDuplicas, Message* pMsg)
{
    bool bSent = false;
    if (bToDuplicas) {
        if (IsADuplica()) {
            Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
        } else {
            SendToDuplicas(pMsg);
            // Says only that the message was handed over: SendToDuplicas reports nothing back,
            // even when it finds no protocol or no stations.
            bSent = true;
        }
    } else if (IsADuplicationMaster()) {
        Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);
    } else {
        // Referenced for the send: the master's station may leave meanwhile,
        // and a kit thread then removes its peer store.
        DOStoreBase* pStore = DOStoreBase::GetInstance();
        ScopedPeerDOS oPeer(pStore, GetMasterStation());
        if (!pStore) Fail(SYSTEMERROR_GEN_NOT_INITIALIZED);
        if (oPeer.Get()) bSent = pStore->GetProtocol()->SendToStation(pMsg, oPeer.Get());
    }
    delete pMsg;
    return bSent;
}

void DuplicatedObject::SendToDuplicas(Message* pMsg)
{
    PerfCounterSample oTally;
    SendToDuplicas(pMsg, &oTally);
}

// The message stays the caller's, unlike in SendCallMessage.
void DuplicatedObject::SendToDuplicas(Message* pMsg, PerfCounterSample* pTally)
{
    DOProtocolBase* pProtocol = GetProtocol();
    DuplicationSpaceTable* pTable = DuplicationSpaceTable::GetInstance();
    if (!pProtocol || !pTable) return;
    MultipleIteratorsIterator* pStations = pTable->CreateDuplicationSetIterator(this);
    if (!pStations) return;
    pProtocol->SendToStations(pMsg, *pStations, pTally);
    // The iterator came from the table and has to go back to it, so no return may be placed
    // between its creation and this call.
    pTable->ReleaseDuplicationSetIterator(pStations);
}

// The message starts with the handle and the local station, followed by the data sets the class
// packs for this peer. An object lacking an ID, a class or a protocol gives false before a message
// is made.
bool DuplicatedObject::SendDiscoveryMessage(PeerDOS* pPeer)
{
    NK_TRACE(0x20, "Object <%d,%d> has been discovered", GetClassID(), GetObjectID());
    const DOHandle ulID = GetHandle();
    NK_CHECK(ulID!=INVALID_DOHANDLE);
    DOClass* pClass = GetDOClass();
    DOProtocolBase* pProtocol = GetProtocol();
    if (ulID == INVALID_DOHANDLE || !pClass || !pProtocol) return false;
    Message* pMsg = DOProtocolBase::CreateDiscoveryMessage(ulID, LocalStation());
    pClass->PackDataSets(this, pMsg, pPeer);
    const bool bSent = pProtocol->SendToStation(pMsg, pPeer);
    delete pMsg;
    return bSent;
}

bool DuplicatedObject::UnpackDiscoveryDataSets(Message* pMsg)
{
    DOClass* pClass = GetDOClass();
    return pMsg && pClass && pClass->UnpackDataSets(this, pMsg);
}

bool DuplicatedObject::UpdateAllDataSets() { return UpdateDataSet(nullptr); }

// A null pDataSet stands for all data sets, and the result is then true whether or not the class
// updated anything. For a named set, a false from the class is reported as an invalid parameter.
// Since the test is IsADuplica, an object with no known master may still update.
bool DuplicatedObject::UpdateDataSet(const DataSet* pDataSet)
{
    if (IsADuplica()) return Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    NK_TRACE(0x20, "Performing dataset update for object <%d,%d>", GetClassID(), GetObjectID());
    DOClass* pClass = GetDOClass();
    if (!pClass) return false;
    const bool bUpdated = pClass->UpdateDataSet(this, pDataSet);
    if (!pDataSet) return true;
    return bUpdated || Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
}

bool DuplicatedObject::RefreshAllDataSets() { return RefreshDataSet(nullptr); }

// Mirrors UpdateDataSet with the roles swapped: the master is refused, and an object with no known
// master passes. A null pDataSet again means all sets and gives true.
bool DuplicatedObject::RefreshDataSet(const DataSet* pDataSet)
{
    if (IsADuplicationMaster()) return Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);
    DOClass* pClass = GetDOClass();
    if (!pClass) return false;
    const bool bRefreshed = pClass->RefreshDataSet(this, pDataSet);
    return bRefreshed || !pDataSet || Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
}

// The message is a run of index bytes, each followed by the fields of that data set, and closed by
// an index of 0. A body of 2, fields, 5, fields, 0 applies two data sets and counts two updates. A
// message that ends without the 0 gives false. Nothing is rolled back: sets read before a failure
// stay applied.
bool DuplicatedObject::ApplyUpdateMessage(Message* pMsg)
{
    NK_CHECK(pMsg!=NULL);
    DOClass* pClass = GetDOClass();
    if (!pMsg || !pClass) return false;
    DOProtocolBase* pProtocol = GetProtocol();
    while (true) {
        uint8_t ucIndex;
        if (!pMsg->ExtractData(&ucIndex, sizeof ucIndex)) return false;
        if (ucIndex == 0) return true;
        // Kept to tell two failures apart: an unmoved cursor means an index the class lacks, a
        // moved one means fields that could not be read through. Only the first records an error
        // here.
        const uint32_t ulCursor = pMsg->GetReadCursor();
        if (!pClass->ReadDataSet(this, pMsg, ucIndex)) {
            // An index the class lacks reads nothing; its fields cannot be
            // skipped, so the rest of the message is refused too.
            if (pMsg->GetReadCursor() == ulCursor) {
                NK_TRACE(1, "Received an update message for an invalid DataSet (%d)", ucIndex);
                Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
            }
            return false;
        }
        // Without a protocol the data is still applied and only the counting is skipped.
        if (pProtocol) pProtocol->GetUpdateCounter().Increment();
    }
}

uint32_t DuplicatedObject::GetNbDuplicationSpaces()
{
    DOClass* pClass = GetDOClass();
    return pClass ? pClass->GetNbDuplicationSpaces(this) : 0;
}

void DuplicatedObject::GetDuplicationSpaces(uint32_t* pulSpaces, uint32_t& ulIndex)
{
    // Without a registered class neither the array nor the index is touched, in step with the
    // count of 0 from GetNbDuplicationSpaces.
    if (DOClass* pClass = GetDOClass()) pClass->GetDuplicationSpaces(this, pulSpaces, ulIndex);
}

bool DuplicatedObject::CallMethodByID(uint32_t ulMethodID, uint32_t ulArgument, uint32_t* pulResult)
{
    DOClass* pClass = GetDOClass();
    return pClass && pClass->CallMethodByID(this, ulMethodID, ulArgument, pulResult);
}

bool DuplicatedObject::Emigrate(DOHandle hStation) { return Migrate(hStation, MIGRATION_REASON_EMIGRATE, nullptr); }

// Blocks the caller, looking every 100 ms, until the role has left or the target is no longer a
// peer while the master is still here. The loop handles no messages itself, so the master change
// has to be applied by another thread.
bool DuplicatedObject::EmigrateAndWait(DOHandle hStation)
{
    if (!Emigrate(hStation)) return false;
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    while (true) {
        Platform::Sleep(100);
        // Tested before the peer lookup, so that a migration that completed just before the target
        // left still counts as a success.
        if (IsADuplica()) return true;
        if (pStore && !pStore->FindPeer(hStation) && IsADuplicationMaster())
            return Fail(SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
    }
}

// Asks another station to take the master role. True means that the request was made, not that the
// role has moved: the object stays master until ChangeMasterStation runs. phSelectedStation may be
// null and is written only once a peer has been found and referenced.
bool DuplicatedObject::Migrate(DOHandle hStation, uint32_t ulReason, DOHandle* phSelectedStation)
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (!pStore) return Fail(SYSTEMERROR_GEN_NOT_INITIALIZED);
    // A named target has to be a known peer before the object's hook is asked;
    // MIGRATE_TO_ANY_LOCATION is resolved further down.
    if (hStation != MIGRATE_TO_ANY_LOCATION && !pStore->FindPeer(hStation))
        return Fail(SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
    // MIGRATION_FORCED skips the hook. Leave passes it because it has already asked for approval
    // itself.
    const bool bApproved = (ulReason & MIGRATION_FORCED) != 0 || InvokeApproveEmigration(ulReason);
    NK_TRACE(0x1000, "Migration of DO <%d,%d> for reason %d was %s", GetClassID(), GetObjectID(), ulReason,
             bApproved ? "approved" : "denied");
    if (!bApproved) return false;
    if (IsADuplica()) return Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    const DOHandle hLocal = pStore->GetLocalStationID();
    DOHandle hTarget = hStation;
    if (hTarget == MIGRATE_TO_ANY_LOCATION) {
        hTarget = pStore->GetFirstPeerStationExcept(hLocal);
        if (hTarget == INVALID_DOHANDLE) {
            NK_TRACE(0x1000, "<%d,%d> cannot emigrate - no available country found", GetClassID(), GetObjectID());
            return Fail(SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
        }
    }
    ScopedPeerDOS oPeer(pStore, hTarget);
    if (!oPeer.Get()) return Fail(SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
    NK_TRACE(0x1000, "Object <%d,%d> is emigrating to %d", GetClassID(), GetObjectID(), static_cast<uint32_t>(hTarget));
    if (phSelectedStation) *phSelectedStation = hTarget;
    // Noted before the request leaves: the target's answer may come at once.
    pStore->EmigrationAsked(m_hDO, hTarget);
    Message* pMsg = DOProtocolBase::CreateImmigrationMessage(m_hDO, hLocal);
    pStore->GetProtocol()->SendToStation(pMsg, oPeer.Get());
    delete pMsg;
    pStore->MigrationStarted();
    return true;
}

// Does a different job on each station. When the master moves from station 3 to station 5, station
// 3 gives up the role, station 5 takes it, and another station just records the new master. If the
// store refuses the role change, the recorded master station is left as it was.
bool DuplicatedObject::ChangeMasterStation(DOHandle hOldMaster, DOHandle hNewMaster)
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    const DOHandle hLocal = pStore ? pStore->GetLocalStationID() : INVALID_DOHANDLE;
    MasterIDChange oChange(m_hDO, hOldMaster, hNewMaster);
    oChange.Begin(this);
    NK_TRACE(0x1000, "Object <%d,%d> is migrating from %d to %d.  Processing request on %d", GetClassID(),
             GetObjectID(), static_cast<uint32_t>(hOldMaster), static_cast<uint32_t>(hNewMaster),
             static_cast<uint32_t>(hLocal));
    if (hOldMaster == hLocal) {
        NK_TRACE(0x1000, "That's an emigration!  It shall now be a duplica");
        RoleChange oDemotion(m_hDO, false);
        oDemotion.Begin(this);
        // The notification after the change is held back here and sent by hand below, once the new
        // master station is set, so that the hook finds IsADuplica already true.
        if (!ChangeProperty(PROPERTY_ROLE, ROLE_DUPLICATION_MASTER, ROLE_DUPLICA, true, false)) return false;
        SetMasterStation(hNewMaster);
        NK_CHECK(IsADuplica());
        InvokePropertyHasChanged(PROPERTY_ROLE, ROLE_DUPLICATION_MASTER, ROLE_DUPLICA);
        if (pStore) pStore->MigrationCompleted();
    } else if (hNewMaster == hLocal) {
        NK_TRACE(0x1000, "That's an immigration!  It shall now be a duplication master");
        RoleChange oPromotion(m_hDO, true);
        oPromotion.Begin(this);
        // PROPERTY_UNKNOWN makes ChangeProperty fetch the current role from the store instead of
        // having it assumed here.
        if (!ChangeProperty(PROPERTY_ROLE, PROPERTY_UNKNOWN, ROLE_DUPLICATION_MASTER, true, false)) return false;
        SetMasterStation(hNewMaster);
        NK_CHECK(IsADuplicationMaster());
        InvokePropertyHasChanged(PROPERTY_ROLE, ROLE_DUPLICA, ROLE_DUPLICATION_MASTER);
    } else {
        SetMasterStation(hNewMaster);
    }
    return true;
}

bool DuplicatedObject::SetProperty(uint32_t ulProperty, uint32_t ulValue)
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (!pStore) return Fail(SYSTEMERROR_GEN_NOT_INITIALIZED);
    return pStore->SetProperty(m_hDO, ulProperty, ulValue);
}

// The store receives the old value with the new one and may refuse the change. PropertyWillChange
// has run by then, so a hook can hear of a change that never follows.
bool DuplicatedObject::ChangeProperty(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue,
                                      bool bNotifyBefore, bool bNotifyAfter)
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (!pStore) return Fail(SYSTEMERROR_GEN_NOT_INITIALIZED);
    if (ulOldValue == PROPERTY_UNKNOWN) ulOldValue = pStore->GetProperty(m_hDO, ulProperty);
    if (bNotifyBefore) InvokePropertyWillChange(ulProperty, ulOldValue, ulNewValue);
    if (!pStore->ChangeProperty(m_hDO, ulProperty, ulOldValue, ulNewValue)) return false;
    if (bNotifyAfter) InvokePropertyHasChanged(ulProperty, ulOldValue, ulNewValue);
    return true;
}

bool DuplicatedObject::IsBeingDeleted() const
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (!pStore || m_hDO.GetObjectID() == 0) return false;
    const uint32_t ulState = pStore->GetProperty(m_hDO, PROPERTY_DELETION);
    return ulState == DELETION_IMMEDIATE || ulState == DELETION_DEFERRED;
}

// Only marks the object; DeleteAllDOs in the store removes it later. An immediate deletion also
// tells the duplicas, a deferred one drops this station's copy alone. A second call while the mark
// stands is refused.
bool DuplicatedObject::Delete(bool bImmediate)
{
    if (IsADuplica()) return Fail(SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA);
    if (IsBeingDeleted()) return Fail(SYSTEMERROR_OBJDUP_INVALID_PROPERTY_TRANSITION);
    return SetProperty(PROPERTY_DELETION, bImmediate ? DELETION_IMMEDIATE : DELETION_DEFERRED);
}

// Approves unless the class hook objects: a well-known object is not asked, and a missing class or
// a faulting hook leaves the answer at true.
bool DuplicatedObject::InvokeApproveFaultRecovery()
{
    bool bResult = true;
    if (!IsWellKnown())
        if (DOClass* pClass = GetDOClass())
            bResult = GuardedCall("DuplicatedObject", "ApproveFaultRecovery", true,
                                  [&] { return pClass->ApproveFaultRecovery(this); });
    NK_TRACE(0x80, "The call to ApproveFaultRecovery for <%d,%d> returned %d", GetClassID(), GetObjectID(), bResult);
    return bResult;
}

// Unlike fault recovery, a missing class means a denial. A well-known object is approved unasked
// for reason 0, which is the reason Leave gives.
bool DuplicatedObject::InvokeApproveEmigration(uint32_t ulReason)
{
    if (IsWellKnown() && ulReason == 0) return true;
    DOClass* pClass = GetDOClass();
    // A hook that faults denies the migration.
    return pClass && GuardedCall("DuplicatedObject", "ApproveEmigration", false,
                                 [&] { return pClass->ApproveEmigration(this, ulReason); });
}

// ChangeProperty calls this before the store is touched, so a hook that reads the property still
// gets the old value.
void DuplicatedObject::InvokePropertyWillChange(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue)
{
    NK_TRACE(0x800, "Property %d of <%d,%d> will change from %d to %d", ulProperty, GetClassID(), GetObjectID(),
             ulOldValue, ulNewValue);
    if (DOClass* pClass = GetDOClass())
        GuardedCall("DuplicatedObject", "PropertyWillChange",
                    [&] { pClass->PropertyWillChange(this, ulProperty, ulOldValue, ulNewValue); });
}

void DuplicatedObject::InvokePropertyHasChanged(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue)
{
    NK_TRACE(0x800, "Property %d of <%d,%d> has changed from %d to %d", ulProperty, GetClassID(), GetObjectID(),
             ulOldValue, ulNewValue);
    if (DOClass* pClass = GetDOClass())
        GuardedCall("DuplicatedObject", "PropertyHasChanged",
                    [&] { pClass->PropertyHasChanged(this, ulProperty, ulOldValue, ulNewValue); });
}

// AddToStore runs this before the insertion, so the hook cannot yet find the object in the store
// by its handle.
void DuplicatedObject::InvokeInitDO()
{
    if (DOClass* pClass = GetDOClass()) GuardedCall("DuplicatedObject", "InitDO", [&] { pClass->InitDO(this); });
}

// UNKNOWN_DISTANCE covers both a missing class and a hook that faults.
double DuplicatedObject::InvokeGetDistance(uint32_t ulObserver)
{
    DOClass* pClass = GetDOClass();
    if (!pClass) return UNKNOWN_DISTANCE;
    return GuardedCall("DuplicatedObject", "GetDistance", UNKNOWN_DISTANCE,
                       [&] { return pClass->GetDistance(this, ulObserver); });
}

void DuplicatedObject::InvokeOperationBegin(Operation* pOperation)
{
    if (DOClass* pClass = GetDOClass())
        GuardedCall("DuplicatedObject", "OperationBegin", [&] { pClass->OperationBegin(this, pOperation); });
}

void DuplicatedObject::InvokeOperationEnd(Operation* pOperation)
{
    if (DOClass* pClass = GetDOClass())
        GuardedCall("DuplicatedObject", "OperationEnd", [&] { pClass->OperationEnd(this, pOperation); });
}

}  // namespace netkit

#pragma once
// The part of the duplicated-object store that objects, selections, operations
// and groups rely on: the map of objects by handle with its reference counts,
// the selections by property, and the seams to the station's session (local
// station, peers, protocol, control interfaces), which the store of the
// session fills. At most one store exists in the process.
#include <cstdint>

#include "ObjDup/DOHandle.h"
#include "ObjDup/DOSBP.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/Store.h"

namespace netkit {

class DOControl;
class DOProtocolBase;
class PeerDOS;

class DOStoreBase : public Store<DuplicatedObject> {
public:
    DOStoreBase();
    ~DOStoreBase() override;

    static DOStoreBase* GetInstance();

    DOSBP& GetDOSBP() { return m_oDOSBP; }

    virtual DOHandle GetLocalStationID() const = 0;
    // The peer store of a station; null, with the lookup's error, when unknown.
    virtual PeerDOS* FindPeer(DOHandle hStation) = 0;
    // The same with a reference that keeps the peer store alive, though its
    // station leaves meanwhile, until it is given back with ReleasePeer
    // (ScopedPeerDOS pairs the two). A store whose peer stores never go
    // away needs no reference.
    virtual PeerDOS* GetPeer(DOHandle hStation) { return FindPeer(hStation); }
    virtual void ReleasePeer(PeerDOS*) {}
    // The first peer, in the peer table's order, whose station is not the
    // given one; INVALID_DOHANDLE when there is none.
    virtual DOHandle GetFirstPeerStationExcept(DOHandle hStation) = 0;
    virtual DOProtocolBase* GetProtocol() = 0;
    virtual DOControl* GetUserControl() { return nullptr; }
    virtual DOControl* GetCoreControl() { return nullptr; }
    // The store's "UpdatesSent" counter.
    virtual void CountUpdatesSent(uint32_t) {}
    // This station asks the station to take over the object it masters.
    virtual void EmigrationAsked(DOHandle, DOHandle) {}
    // The load-balancing activity's view of migrations, when one exists.
    virtual void MigrationStarted() {}
    virtual void MigrationCompleted() {}

    // The object of a handle, or null with "The item was not found".
    DuplicatedObject* Lookup(DOHandle hDO) { return Find(hDO); }
    // Looks up and references in one step; the reference keeps the object.
    DuplicatedObject* AddReference(DOHandle hDO);
    bool ReleaseReference(DOHandle hDO);

    // Selections by property.
    uint32_t GetProperty(DOHandle hDO, uint32_t ulProperty);
    bool SetProperty(DOHandle hDO, uint32_t ulProperty, uint32_t ulValue);
    bool ChangeProperty(DOHandle hDO, uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue);

protected:
    // The object leaves every selection and is destroyed through its class.
    void OnRemove(Entry& entry) override;

private:
    DOSBP m_oDOSBP;
};

}  // namespace netkit

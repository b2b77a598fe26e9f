#pragma once
// What the generated class functions and the station operations need of the
// object control interfaces (the user interface for the application's
// classes, the core interface for the kit's).
#include <cstdint>

#include "Utility/ControlInterface.h"

namespace netkit {

class DOStoreBase;
class DuplicatedObject;
class StationOperation;
class WKHandle;

class DOControl : public ControlInterface {
public:
    ~DOControl() override = default;

    virtual DOStoreBase* GetDOS() const = 0;
    virtual DuplicatedObject* CreateDO(uint32_t ulClassID) = 0;
    virtual DuplicatedObject* CreateWellKnownDO(WKHandle& oHandle) = 0;
    virtual bool PublishDO(DuplicatedObject* pDO) = 0;
    // Whether this interface has created the object of a well-known handle.
    virtual bool AtLeastOneWKCreated() const = 0;
    // A duplica discovered from another station has entered the store.
    virtual void DiscoveryEvent(DuplicatedObject*) {}
    virtual void StationOperationBegin(StationOperation*) {}
    virtual void StationOperationEnd(StationOperation*) {}
};

}  // namespace netkit

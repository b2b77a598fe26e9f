#pragma once
// Creates and deletes duplicated objects through their class descriptors.
// Every creation answers null for a class without descriptor.
#include "ObjDup/DOHandle.h"

namespace netkit {

class DOStoreBase;
class DuplicatedObject;

// Well-known objects are mastered by the session's first primary, node 1.
constexpr DOHandle WELL_KNOWN_MASTER_STATION = StationHandle(1);

class DOFactory {
public:
    static DuplicatedObject* CreateDO(uint32_t ulClassID, DOStoreBase* pStore);
    static DuplicatedObject* CreateWellKnownDO(DOHandle hWellKnown, DOStoreBase* pStore);
    static DuplicatedObject* CreateDuplica(DOHandle hDO, DOStoreBase* pStore, DOHandle hMasterStation);
    static void DeleteDO(DuplicatedObject* pDO);
};

}  // namespace netkit

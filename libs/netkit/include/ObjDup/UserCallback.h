#pragma once
// Calls a method of a local object, or of each object of a collection, by
// method ID, through the objects' class descriptors.
#include <cstdint>

#include "ObjDup/DOHandle.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/Store.h"

namespace netkit {

class DOFilter;

enum IterateMode : uint32_t {
    ITERATE_ALL = 0,
    ITERATE_UNTIL_EQUAL = 1,
    ITERATE_UNTIL_DIFFERENT = 2,
};

constexpr uint32_t USERCALLBACK_FAILED = 0xFFFFFFFF;

class UserCallback {
public:
    // The out word of the method; USERCALLBACK_FAILED with "Duplicated object
    // not found" or "Callback not defined".
    static uint32_t CallMethod(Store<DuplicatedObject>& oCollection, DOHandle hDO, uint32_t ulMethodID,
                               uint32_t ulArgument);
    // The handle at which the mode stopped, or 0.
    static DOHandle IterateMethod(Store<DuplicatedObject>& oCollection, DOFilter* pFilter, uint32_t ulMethodID,
                                  uint32_t ulArgument, uint32_t ulMode, uint32_t ulExpectedResult);
};

}  // namespace netkit

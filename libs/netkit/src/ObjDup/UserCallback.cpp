/*
 * Calls methods by ID on the objects of a collection, either on one object given by handle or on
 * each in turn until a result ends the walk. A method is called only if the object's class lists
 * it as iterable. Both paths hold a store iterator during the call and report lookup or parameter
 * errors through SystemError.
 */
#include "ObjDup/UserCallback.h"

#include "ObjDup/DOClass.h"
#include "ObjDup/DOFilter.h"
#include "ObjDup/ObjDupErrors.h"
#include "Utility/Iterator.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t CALLBACK_TRACE_CATEGORY = 0x400;

bool DefinesMethod(DuplicatedObject* pDO, uint32_t ulMethodID)
{
    DOClass* pClass = pDO->GetDOClass();
    return pClass && pClass->IsIterableMethod(ulMethodID);
}
}  // namespace

// USERCALLBACK_FAILED comes with an error set, but a method may return the same number itself, so
// the result alone does not prove failure.
uint32_t UserCallback::CallMethod(Store<DuplicatedObject>& oCollection, DOHandle hDO, uint32_t ulMethodID,
                                  uint32_t ulArgument)
{
    // Standing on the entry keeps it from being removed during the call.
    StoreIterator<DuplicatedObject> it(oCollection);
    DuplicatedObject* pDO = it.Seek(hDO) ? it.GetItem() : nullptr;
    if (!pDO) {
        SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_DO_NOT_FOUND, 0);
        return USERCALLBACK_FAILED;
    }
    if (!DefinesMethod(pDO, ulMethodID)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED, 0);
        return USERCALLBACK_FAILED;
    }
    NK_TRACE(CALLBACK_TRACE_CATEGORY, "Call method %d for object %d", ulMethodID, pDO->GetObjectID());
    uint32_t ulResult = 0;
    const bool bResult = pDO->CallMethodByID(ulMethodID, ulArgument, &ulResult);
    NK_CHECK(bResult);
    return ulResult;
}

// Returns the handle of the object whose result stopped the walk. With ITERATE_UNTIL_DIFFERENT, an
// expected result of 0 and results 0, 0, 3, that is the third object. INVALID_DOHANDLE means that
// nothing stopped it or, with an error set, that the mode was out of range.
DOHandle UserCallback::IterateMethod(Store<DuplicatedObject>& oCollection, DOFilter* pFilter, uint32_t ulMethodID,
                                     uint32_t ulArgument, uint32_t ulMode, uint32_t ulExpectedResult)
{
    if (ulMode > ITERATE_UNTIL_DIFFERENT) {
        SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_INVALID_PARAMETER, 0);
        return INVALID_DOHANDLE;
    }
    DOHandle hFound = INVALID_DOHANDLE;
    StoreIterator<DuplicatedObject> it(oCollection);
    for (; !it.EndReached() && hFound == INVALID_DOHANDLE; it.Advance()) {
        DuplicatedObject* pDO = it.GetItem();
        if (!pDO) continue;
        NK_TRACE(CALLBACK_TRACE_CATEGORY, "Testing to iterate method %d for object %d", ulMethodID, pDO->GetObjectID());
        // The filter is asked first, so it also sees objects whose class does not offer the
        // method.
        if ((pFilter && !pFilter->AcceptObject(pDO)) || !DefinesMethod(pDO, ulMethodID)) continue;
        NK_TRACE(CALLBACK_TRACE_CATEGORY, "Iterate method %d for object %d", ulMethodID, pDO->GetObjectID());
        uint32_t ulResult = 0;
        const bool bResult = pDO->CallMethodByID(ulMethodID, ulArgument, &ulResult);
        NK_CHECK(bResult);
        if ((ulMode == ITERATE_UNTIL_EQUAL && ulResult == ulExpectedResult) ||
            (ulMode == ITERATE_UNTIL_DIFFERENT && ulResult != ulExpectedResult))
            hFound = it.GetKey();
    }
    return hFound;
}

}  // namespace netkit

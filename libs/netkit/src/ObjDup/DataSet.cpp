/*
 * Accepts an error up to and including the squared tolerance at that distance, so dError has to be
 * squared too.
 */
#include "ObjDup/DataSet.h"

#include "ObjDup/ErrorToleranceFunction.h"

namespace netkit {

bool DataSet::IsErrorTolerated(const ErrorToleranceFunction& oFunction, double dDistance, double dError)
{
    return oFunction.GetSquaredTolerance(dDistance, nullptr) >= dError;
}

}  // namespace netkit

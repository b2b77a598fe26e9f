#pragma once
// A group of fields of a duplicated object replicated as a whole. The generated
// data-set code (DataSetTemplate.h) calls these hooks; a data-set class hides
// any of them by declaring its own of the same name.
#include <cstdint>

namespace netkit {

class ErrorToleranceFunction;
class Operation;

class DataSet {
public:
    bool PrePack() { return true; }
    void PostPack() {}
    void OperationBegin(Operation*) {}
    void OperationEnd(Operation*) {}
    void DataSetRefreshed() {}
    bool PostExtract() { return false; }

    // Whether an error is tolerated at a distance: the squared tolerance there
    // is not below it.
    static bool IsErrorTolerated(const ErrorToleranceFunction& oFunction, double dDistance, double dError);
};

}  // namespace netkit

/*
 * Counts references and answers interface queries for COM objects, sending the outer calls to an
 * aggregating object when there is one.
 */
#include "dshow/ComObject.h"

CUnknown::CUnknown(const char* objectName, LPUNKNOWN outer) : name_(objectName), outer_(outer) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return ULONG(++refs_);
}

ULONG CUnknown::NonDelegatingRelease() {
    // Kept in a local because refs_ is gone once the object has deleted itself.
    LONG left = --refs_;
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT CUnknown::OuterQueryInterface(REFIID iid, void** object) {
    return outer_ ? outer_->QueryInterface(iid, object) : NonDelegatingQueryInterface(iid, object);
}

ULONG CUnknown::OuterAddRef() {
    return outer_ ? outer_->AddRef() : NonDelegatingAddRef();
}

ULONG CUnknown::OuterRelease() {
    return outer_ ? outer_->Release() : NonDelegatingRelease();
}

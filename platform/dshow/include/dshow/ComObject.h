#pragma once
// Base classes for objects with COM identity: critical sections, the
// reference-counted object that may be aggregated into an outer one, and the
// factory-template tables that make a class creatable by CoCreateInstance.
#include "dshow/Com.h"

#include <atomic>
#include <mutex>

// Recursive for its owning thread, as a Win32 critical section is.
class CCritSec {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
    ~CAutoLock() { lock_->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* lock_;
};

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// A reference-counted object. Created with a count of 0; the first reference
// is taken by whoever queries it. When an outer object is given, the IUnknown
// methods of the derived interfaces go to the outer object (DECLARE_IUNKNOWN),
// so the object lives and dies with it.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const char* objectName, LPUNKNOWN outer);
    virtual ~CUnknown() = default;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // Answers nothing itself: each class answers IID_IUnknown with its own face.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    // Deletes the object when the count reaches 0.
    ULONG NonDelegatingRelease() override;

    LPUNKNOWN GetOwner() const { return outer_; }
    const char* ObjectName() const { return name_; }

protected:
    HRESULT OuterQueryInterface(REFIID iid, void** object);
    ULONG OuterAddRef();
    ULONG OuterRelease();

private:
    const char* name_;
    LPUNKNOWN outer_;
    std::atomic<LONG> refs_{0};
};

// The IUnknown methods of a class derived from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                                                                               \
    HRESULT QueryInterface(REFIID iid, void** object) override { return OuterQueryInterface(iid, object); }            \
    ULONG AddRef() override { return OuterAddRef(); }                                                                  \
    ULONG Release() override { return OuterRelease(); }

// Hands out an interface pointer with a reference.
template <class I>
HRESULT GetInterface(I* face, void** object) {
    if (!object) return E_POINTER;
    *object = static_cast<void*>(face);
    face->AddRef();
    return S_OK;
}

struct AMOVIESETUP_FILTER;

// One creatable class: its name, identifier and creation function.
struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    CUnknown* (*m_lpfnNew)(LPUNKNOWN outer, HRESULT* hr);
    void (*m_lpfnInit)(BOOL loading, const CLSID* clsid);
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};

// Makes the table's classes creatable by CoCreateInstance. The table must
// outlive the process's use of it; registering a class again changes nothing.
void CoRegisterFactoryTemplates(const CFactoryTemplate* templates, int count);

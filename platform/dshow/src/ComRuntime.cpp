/*
 * Creates COM objects by class id: the filter graph is built in, and other classes come from
 * registered factory templates. The initialisation count belongs to each thread, while the
 * template list is shared by all threads behind one mutex. A thread must call CoInitialize before
 * CoCreateInstance. Templates are kept by address, so registered arrays have to outlive every
 * later creation.
 */
#include "FilterGraph.h"
#include "dshow/ComObject.h"
#include "dshow/Interfaces.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

thread_local int tInitCount = 0;

struct ClassRegistry {
    std::mutex lock;
    std::vector<const CFactoryTemplate*> templates;
};

ClassRegistry& registry() {
    // Built on first use, so a registration made during static initialisation finds it ready.
    static ClassRegistry r;
    return r;
}

const CFactoryTemplate* findClass(REFCLSID clsid) {
    std::lock_guard<std::mutex> hold(registry().lock);
    for (const CFactoryTemplate* t : registry().templates)
        if (*t->m_ClsID == clsid) return t;
    return nullptr;
}

} // namespace

HRESULT CoInitialize(void*) {
    return tInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (tInitCount > 0) --tInitCount;
}

void CoRegisterFactoryTemplates(const CFactoryTemplate* templates, int count) {
    std::lock_guard<std::mutex> hold(registry().lock);
    for (int i = 0; i < count; ++i) {
        bool known = false;
        // The first template for a class id wins; registering the same array twice adds nothing.
        for (const CFactoryTemplate* t : registry().templates) known = known || *t->m_ClsID == *templates[i].m_ClsID;
        if (!known) registry().templates.push_back(&templates[i]);
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (tInitCount == 0) return CO_E_NOTINITIALIZED;
    if ((context & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    CUnknown* (*create)(LPUNKNOWN, HRESULT*) = nullptr;
    if (clsid == CLSID_FilterGraph) {
        create = dshow::CreateFilterGraph;
    } else if (const CFactoryTemplate* t = findClass(clsid)) {
        create = t->m_lpfnNew;
    }
    if (!create) return REGDB_E_CLASSNOTREG;
    HRESULT hr = S_OK;
    CUnknown* made = create(nullptr, &hr);
    if (!made) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The object holds our reference across the query, and dies with it when
    // the query fails or the construction reported a failure.
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

void* CoTaskMemAlloc(size_t bytes) {
    // malloc(0) may return null, which a caller would take for lack of memory.
    return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

#pragma once
// The slice of COM the video player stands on: class and interface
// identifiers, IUnknown, the per-thread initialisation and object creation.
// Objects are created in process only: the filter graph, and the classes
// registered from factory-template tables.
#include "platwin/WinCom.h"
#include "platwin/WinHandle.h"
#include "platwin/WinTypes.h"

#include <cstdint>
#include <cstring>

using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LONG_PTR = intptr_t;
using LONGLONG = int64_t;
using REFERENCE_TIME = int64_t;  // 100-nanosecond units
using REFTIME = double;          // seconds

using CLSID = GUID;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

using LPUNKNOWN = IUnknown*;

// QueryInterface into a typed pointer.
template <class I>
HRESULT QueryInterfaceTo(IUnknown* object, REFIID iid, I** out) {
    void* p = nullptr;
    HRESULT hr = object ? object->QueryInterface(iid, &p) : E_POINTER;
    *out = SUCCEEDED(hr) ? static_cast<I*>(p) : nullptr;
    return hr;
}

// Releases and clears an interface pointer.
template <class I>
void SafeRelease(I*& p) {
    if (p) {
        I* q = p;
        p = nullptr;
        q->Release();
    }
}

constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Counted per thread: S_OK the first time, S_FALSE when already initialised.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Needs COM initialised on the calling thread and an in-process context;
// aggregation is not offered.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, void** object);

void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);

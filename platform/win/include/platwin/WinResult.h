/*
 * A code is a signed 32-bit value, so the casts from 0x80000000 up come out negative and one
 * comparison with zero tells failure from success.
 */
#pragma once
// The COM result codes shared by the platform layers' interfaces.
#include "platwin/WinTypes.h"

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// S_FALSE (1) passes as success too.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

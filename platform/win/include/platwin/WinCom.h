#pragma once
// The COM basics that the DirectX-style platform layers share: result codes
// (WinResult.h), interface identifiers and the reference-counted base interface.
#include "platwin/WinGuid.h"
#include "platwin/WinResult.h"
#include "platwin/WinTypes.h"

using IID = GUID;

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Release answers the count left; the object is gone when it reaches 0.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

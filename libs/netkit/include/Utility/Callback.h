#pragma once
// A function with the context it is called with, and an ordered set of them
// fired together.
#include <cstdint>
#include <map>
#include <memory>

#include "Utility/CriticalSection.h"

namespace netkit {

using CallbackFunction = uint32_t (*)(void* pArgument, void* pContext);

class Callback {
public:
    Callback(CallbackFunction pfCallback = nullptr, void* pContext = nullptr)
        : m_pContext(pContext), m_pfCallback(pfCallback) {}

    void Set(CallbackFunction pfCallback, void* pContext)
    {
        m_pfCallback = pfCallback;
        m_pContext = pContext;
    }
    void Clear() { m_pfCallback = nullptr; }
    CallbackFunction GetFunction() const { return m_pfCallback; }
    void* GetContext() const { return m_pContext; }
    // A call-back without function returns 0 after the failed check.
    uint32_t Call(void* pArgument) const;

private:
    void* m_pContext;
    CallbackFunction m_pfCallback;
};

class CallbackChain {
public:
    CallbackChain() = default;
    CallbackChain(const CallbackChain&) = delete;
    CallbackChain& operator=(const CallbackChain&) = delete;

    uint32_t Register(CallbackFunction pfCallback, void* pContext);
    void Unregister(uint32_t ulId);
    // Calls every call-back in registration order.
    void Fire(void* pArgument);

private:
    uint32_t m_ulNextId = 0;
    CriticalSection m_cs;
    std::map<uint32_t, std::unique_ptr<Callback>> m_mapCB;
};

// The text of an operation event code: begin, end and their denials.
const char* TraceEvent(uint32_t ulEvent);

}  // namespace netkit

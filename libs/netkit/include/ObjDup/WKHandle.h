#pragma once
// Well-known handles: handles fixed before a session starts, for objects of
// which each session has exactly one, so that every station names them alike.
// The n-th handle set up in the process gets object ID n (1 to 257).
#include <cstdint>

#include "ObjDup/DOHandle.h"

namespace netkit {

class DOStoreBase;

class WKHandle {
public:
    static constexpr uint32_t FIRST_ID = 1;
    static constexpr uint32_t LAST_ID = 257;

    WKHandle() = default;
    explicit WKHandle(uint32_t ulClassID);
    WKHandle(const WKHandle&) = delete;
    WKHandle& operator=(const WKHandle&) = delete;

    // Sets up a default handle; the kit's handles are static and set up when
    // their classes register.
    void Init(uint32_t ulClassID);
    DOHandle GetHandle() const { return m_hDO; }
    operator DOHandle() const { return m_hDO; }
    bool IsInitialized() const { return m_bInitialized; }
    bool IsCreated() const { return m_bCreated; }
    void SetCreated() { m_bCreated = true; }

    static bool IsWellKnown(DOHandle hDO);
    static bool AllCreated(DOStoreBase* pStore);
    static bool AtLeastOneCreated();
    static void ResetAll();

private:
    DOHandle m_hDO;
    bool m_bInitialized = false;
    bool m_bCreated = false;
    WKHandle* m_pNext = nullptr;
};

}  // namespace netkit

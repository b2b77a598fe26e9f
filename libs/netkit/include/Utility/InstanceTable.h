#pragma once
// Instance contexts: the kit's singletons and pseudo-globals could exist once
// per context. This program only ever uses the default context, 0.
#include <atomic>
#include <cstdint>
#include <vector>

namespace netkit {

using InstanceContext = uint16_t;
constexpr InstanceContext DEFAULT_CONTEXT = 0;
constexpr InstanceContext INVALID_CONTEXT = 0xFFFF;
constexpr uint32_t MAX_INSTANCE_TYPES = 8;
// The result of a lookup outside the slots.
inline void* const INVALID_INSTANCE = reinterpret_cast<void*>(~uintptr_t{0});

class InstantiationContext {
public:
    InstantiationContext() { Clear(); }
    InstantiationContext(void* icElement, uint32_t icInstanceType);
    virtual ~InstantiationContext() = default;

    bool SetInstance(void* icElement, uint32_t icInstanceType);
    bool ClearInstance(void* icElement, uint32_t icInstanceType);
    void* GetInstance(uint32_t icInstanceType) const;
    void Clear();
    bool IsValid() const { return m_bValid != 0; }

protected:
    // Kit threads look singletons up while the application's thread
    // registers them.
    std::atomic<void*> m_icInstanceContext[MAX_INSTANCE_TYPES];
    uint8_t m_bValid = 1;
};

class InstanceTable : public InstantiationContext {
public:
    static InstanceTable& GetInstance();

    void CreateContexts(uint32_t uiNewSize);
    void DeleteContexts();
    InstanceContext CreateContext();
    bool DeleteContext(InstanceContext icInstanceContext);

    bool SetInstance(void* icElement, uint32_t icInstanceType, InstanceContext icInstanceContext);
    void ClearInstance(void* icElement, uint32_t icInstanceType, InstanceContext icInstanceContext);
    void* GetInstance(uint32_t icInstanceType, InstanceContext icInstanceContext) const;
    InstanceContext FindContext(void* icElement, uint32_t icInstanceType) const;

    // Whether several instance contexts may exist in the process; nothing sets it.
    static bool s_bMultiContext;
    // The context checks of kit objects: "Invalid operation" unless the switch is set.
    static bool CheckContext();

private:
    InstanceTable() = default;
    ~InstanceTable() override;
    std::vector<InstantiationContext*>* m_pvContextVector = nullptr;
};

}  // namespace netkit

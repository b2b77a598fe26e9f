#pragma once
// The kit's singletons are found by kind in the instance table of the current
// context: one object of each kind per context.
#include <cstdint>

#include "Utility/InstanceTable.h"

namespace netkit {

enum InstanceKind : uint32_t {
    INSTANCE_PRODUCT_FACADE = 0,
    INSTANCE_APPLICATION_CTRL_INTERFACE = 1,
    INSTANCE_USER_DO_CTRL_INTERFACE = 2,
    INSTANCE_CORE_DO_CTRL_INTERFACE = 3,
    INSTANCE_DUPLICATED_OBJECT_STORE = 4,
    INSTANCE_LOAD_BALANCING_ACTIVITY = 5,
    INSTANCE_DUPLICATION_SPACE_TABLE = 6,
    INSTANCE_CLUSTER_CLOCK = 7,
};

// The entry a singleton embeds: registered at construction, unless the
// context already holds one of that kind ("Multiple instances not allowed"),
// and cleared at destruction when it was registered.
class InstanceRegistration {
public:
    InstanceRegistration(void* pObject, uint32_t ulKind);
    virtual ~InstanceRegistration();
    InstanceRegistration(const InstanceRegistration&) = delete;
    InstanceRegistration& operator=(const InstanceRegistration&) = delete;

    bool IsValidInstance() const { return m_bRegistered != 0; }
    uint32_t GetKind() const { return m_ulKind; }

private:
    InstanceContext m_icContext;
    uint32_t m_ulKind;
    void* m_pObject;
    uint8_t m_bRegistered = 0;
};

class ControlInterface {
public:
    virtual ~ControlInterface() = default;

    // The object registered under that kind in the current context, or null;
    // each singleton's own GetInstance gives it its type.
    static void* GetInstance(uint32_t ulKind);
};

}  // namespace netkit

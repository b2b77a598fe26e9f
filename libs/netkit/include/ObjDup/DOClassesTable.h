#pragma once
// The process's class descriptors by class ID; the table owns them.
#include <cstdint>

namespace netkit {

class DOClass;

class DOClassesTable {
public:
    static constexpr uint32_t GROWTH_STEP = 128;

    static DOClassesTable* GetInstance();
    static void DeleteInstance();

    void Register(uint32_t ulClassID, DOClass* pClass);
    // Null with "Invalid parameter" for a class ID that names no descriptor.
    DOClass* GetClass(uint32_t ulClassID) const;
    uint32_t GetCurrentSize() const { return m_ulCurrentSize; }

private:
    DOClassesTable() = default;
    ~DOClassesTable();
    DOClassesTable(const DOClassesTable&) = delete;
    DOClassesTable& operator=(const DOClassesTable&) = delete;

    uint32_t m_ulCurrentSize = 0;
    DOClass** m_ppTable = nullptr;
};

}  // namespace netkit

#pragma once
// A range of IDs given out in increasing order.
#include <cstdint>

namespace netkit {

constexpr uint32_t MAXID = 0xFFFFFFFE;

class IDGenerator {
public:
    IDGenerator() = default;
    IDGenerator(const IDGenerator&) = default;
    IDGenerator& operator=(const IDGenerator&) = default;

    void SetRange(uint32_t ulFirst, uint32_t ulLast);
    uint32_t Available() const { return m_ulEnd - m_ulNext; }
    // False, with the warning "IDGenerator is out of ID", when too few are left.
    bool AllocateRange(uint32_t ulCount, uint32_t& ulFirst, uint32_t& ulLast);
    bool AllocateOne(uint32_t& ulID);
    // The next ID given out comes after this one.
    void MarkUsed(uint32_t ulID);
    uint32_t GetNext() const { return m_ulNext; }
    uint32_t GetEnd() const { return m_ulEnd; }

private:
    uint32_t m_ulNext = 0;
    uint32_t m_ulEnd = 0;
};

}  // namespace netkit

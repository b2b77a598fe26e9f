/*
 * Wraps one 64-bit number so that instants compare directly, while the distance between two
 * instants is signed and a signed interval moves an instant either way.
 */
#pragma once
// The kit's time value: an unsigned 64-bit count of milliseconds. Arithmetic
// wraps around; a result that leaves the range fails a system check.
#include <cstdint>

namespace netkit {

class Time {
public:
    Time() = default;
    Time(uint32_t ulLow, uint32_t ulHigh) { Set(ulLow, ulHigh); }
    explicit Time(uint64_t ui64Value) : m_ui64Value(ui64Value) {}

    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined;
    // low 5 with high 1 gives 4294967301.
    void Set(uint32_t ulLow, uint32_t ulHigh) { m_ui64Value = static_cast<uint64_t>(ulHigh) << 32 | ulLow; }
    uint64_t GetValue() const { return m_ui64Value; }

    friend bool operator==(Time a, Time b) { return a.m_ui64Value == b.m_ui64Value; }
    friend bool operator!=(Time a, Time b) { return a.m_ui64Value != b.m_ui64Value; }
    friend bool operator<(Time a, Time b) { return a.m_ui64Value < b.m_ui64Value; }
    friend bool operator>(Time a, Time b) { return a.m_ui64Value > b.m_ui64Value; }
    friend bool operator<=(Time a, Time b) { return a.m_ui64Value <= b.m_ui64Value; }
    friend bool operator>=(Time a, Time b) { return a.m_ui64Value >= b.m_ui64Value; }

    friend int64_t operator-(Time a, Time b);
    // The cast picks the 64-bit overload; without it this operator would call itself for ever.
    friend Time operator+(Time t, int32_t lInterval) { return t + static_cast<int64_t>(lInterval); }
    friend Time operator-(Time t, int32_t lInterval) { return t - static_cast<int64_t>(lInterval); }
    friend Time operator+(Time t, int64_t i64Interval);
    friend Time operator-(Time t, int64_t i64Interval);

    Time Scale(double dFactor) const;

private:
    uint64_t m_ui64Value = 0;
};

}  // namespace netkit

/*
 * Does unsigned 64-bit time arithmetic with signed intervals, letting negative amounts work
 * through modular wraparound, and scales a time by a factor.
 */
#include "Utility/Time.h"

#include "Utility/Platform.h"

namespace netkit {

int64_t operator-(Time a, Time b)
{
    // The unsigned difference wraps and the cast gives it its sign back: 3 - 5 wraps to 2^64 - 2,
    // which reads as -2.
    const int64_t i64Result = static_cast<int64_t>(a.m_ui64Value - b.m_ui64Value);
    NK_CHECK(a.m_ui64Value == b.m_ui64Value + static_cast<uint64_t>(i64Result));
    return i64Result;
}

Time operator+(Time t, int64_t i64Interval)
{
    // A negative interval is added modulo 2^64, so 3 + -3 gives 0. The check adds 1 before
    // negating because the lowest int64_t has no positive counterpart; at time 3 it passes -3 (2 <
    // 3) and fails -4 (3 < 3).
    const uint64_t ui64Result = t.m_ui64Value + static_cast<uint64_t>(i64Interval);
    // Only a negative interval larger than the time leaves the range.
    NK_CHECK(i64Interval >= 0 || static_cast<uint64_t>(-(i64Interval + 1)) < t.m_ui64Value);
    return Time(ui64Result);
}

Time operator-(Time t, int64_t i64Interval)
{
    const uint64_t ui64Result = t.m_ui64Value - static_cast<uint64_t>(i64Interval);
    NK_CHECK(i64Interval <= 0 || t.m_ui64Value == 0 || static_cast<uint64_t>(i64Interval) <= t.m_ui64Value);
    return Time(ui64Result);
}

Time Time::Scale(double dFactor) const
{
    if (dFactor == 0.0) return Time();
    if (dFactor == 1.0) return *this;
    if (m_ui64Value < (uint64_t{1} << 32))
        return Time(static_cast<uint64_t>(static_cast<double>(m_ui64Value) * dFactor));
    const uint64_t ui64High = static_cast<uint64_t>(static_cast<double>(m_ui64Value >> 32) * dFactor);
    const uint64_t ui64Low = static_cast<uint64_t>(static_cast<double>(m_ui64Value & 0xFFFFFFFF) * dFactor);
    return Time((ui64High << 32) + ui64Low);
}

}  // namespace netkit

#pragma once
// Steps that exercise a ReadWriteLock from several threads and note any
// violation of its exclusion; used to check the lock on a given machine.
#include <atomic>
#include <cstdint>

#include "Utility/ReadWriteLock.h"

namespace netkit {

class ReadWriteLockSelfTest {
public:
    explicit ReadWriteLockSelfTest(ReadWriteLock& oLock) : m_oLock(oLock) {}

    void ReaderStep();
    void WriterStep();
    bool Passed() const { return m_bPassed; }
    bool ReadersOverlapped() const { return m_bReadersOverlapped; }
    uint32_t TotalReads() const { return m_ulTotalReads; }
    uint32_t TotalWrites() const { return m_ulTotalWrites; }

private:
    ReadWriteLock& m_oLock;
    std::atomic<uint32_t> m_ulReaders{0};
    std::atomic<uint32_t> m_ulWriters{0};
    std::atomic<uint32_t> m_ulTotalReads{0};
    std::atomic<uint32_t> m_ulTotalWrites{0};
    std::atomic<bool> m_bReadersOverlapped{false};
    std::atomic<bool> m_bPassed{true};
};

}  // namespace netkit

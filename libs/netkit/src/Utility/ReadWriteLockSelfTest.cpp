/*
 * Exercises a read-write lock from steps that test threads call: counters of the readers and
 * writers inside show whether the lock let the wrong ones in together. A violation is traced and
 * clears m_bPassed.
 */
#include "Utility/ReadWriteLockSelfTest.h"

#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

void ReadWriteLockSelfTest::ReaderStep()
{
    m_oLock.BeginRead();
    if (++m_ulReaders > 1) m_bReadersOverlapped = true;
    ++m_ulTotalReads;
    // Checked on entry and again after 10 ms, to catch a writer let in meanwhile.
    for (int iCheck = 0; iCheck < 2; ++iCheck) {
        if (m_ulWriters != 0) {
            NK_TRACE(1, "*** A writer in the read lock!");
            m_bPassed = false;
        }
        if (iCheck == 0) Platform::Sleep(10);
    }
    // Counted out before the lock is given up, or the next writer could still see this reader.
    --m_ulReaders;
    m_oLock.EndRead();
}

void ReadWriteLockSelfTest::WriterStep()
{
    m_oLock.BeginWrite();
    ++m_ulWriters;
    ++m_ulTotalWrites;
    for (int iCheck = 0; iCheck < 2; ++iCheck) {
        if (m_ulWriters != 1) {
            NK_TRACE(1, "*** Multiple writer in the write lock!");
            m_bPassed = false;
        }
        if (m_ulReaders != 0) {
            NK_TRACE(1, "*** A reader in the write lock!");
            m_bPassed = false;
        }
        if (iCheck == 0) Platform::Sleep(10);
    }
    --m_ulWriters;
    m_oLock.EndWrite();
}

}  // namespace netkit

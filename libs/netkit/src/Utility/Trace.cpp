/*
 * Builds one text line per trace call on the stack and sends it to the console, the debugger or a
 * file, as the selected device says. A single shared instance is created on first use and lives
 * until it is deleted. Opening a file also selects the file device, and a failed open leaves no
 * device selected.
 */
#include "Utility/Trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "Utility/Platform.h"
#include "platwin/WinDebug.h"
#include "platwin/WinThread.h"

namespace netkit {

namespace {
std::atomic<Trace*> gTrace{nullptr};
std::mutex gTraceLock;
constexpr size_t kLineSize = 4096;
// A failed check inside Print would trace through Print again.
thread_local bool tPrinting = false;
}  // namespace

Trace* Trace::GetInstance()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the constructed object without locking. The second test, under the lock, keeps two
    // threads from both creating one.
    if (Trace* pTrace = gTrace.load(std::memory_order_acquire)) return pTrace;
    std::lock_guard lock(gTraceLock);
    if (!gTrace.load(std::memory_order_relaxed)) gTrace.store(new Trace, std::memory_order_release);
    return gTrace.load(std::memory_order_relaxed);
}

void Trace::DeleteInstance()
{
    // Pointers handed out earlier dangle after this; a later GetInstance creates a new object.
    std::lock_guard lock(gTraceLock);
    delete gTrace.exchange(nullptr);
}

Trace::~Trace() { CloseFile(); }

void Trace::CloseFile()
{
    if (m_fpDebugFile) std::fclose(m_fpDebugFile);
    m_fpDebugFile = nullptr;
}

bool Trace::UseFile(const char* szPath)
{
    CloseFile();
    m_fpDebugFile = szPath ? std::fopen(szPath, "w") : nullptr;
    if (!m_fpDebugFile) {
        m_iDevice = NO_DEVICE;
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_IO_ERROR, static_cast<uint32_t>(errno));
        return false;
    }
    m_iDevice = FILE_DEVICE;
    return true;
}

void Trace::SetDevice(int iDevice)
{
    NK_CHECK(iDevice<=FILE_DEVICE);
    m_iDevice = iDevice;
}

void Trace::Print(uint32_t ulCategory, const char* szFormat, ...)
{
    if (!(GetCategories() & ulCategory) || tPrinting) return;
    tPrinting = true;

    char szLine[kLineSize];
    size_t length = 0;
    // The prefix: "(" then "pid," "tid," "line " as enabled.
    auto grow = [&](int n) {
        // snprintf returns the length the full text would have had, so the sum is capped at what
        // the line can hold.
        if (n > 0) length = std::min(length + static_cast<size_t>(n), kLineSize - 1);
    };
    szLine[0] = '(';
    length = 1;
    if (m_bShowProcessId)
        grow(std::snprintf(szLine + length, kLineSize - length, "%x,", static_cast<unsigned>(GetCurrentProcessId())));
    if (m_bShowThreadId)
        grow(std::snprintf(szLine + length, kLineSize - length, "%x,", static_cast<unsigned>(GetCurrentThreadId())));
    if (uint32_t counter = m_ulLineCounter.load(std::memory_order_relaxed); counter != 0) {
        grow(std::snprintf(szLine + length, kLineSize - length, "%d ", static_cast<int>(counter)));
        m_ulLineCounter.compare_exchange_strong(counter, counter + 1);
    }
    if (length == 1) {
        length = 0;
        szLine[0] = '\0';
    } else {
        // The last separator becomes the closing bracket: "(1a,2b," turns into "(1a,2b) ".
        szLine[length - 1] = ')';
        szLine[length++] = ' ';
    }

    va_list args;
    va_start(args, szFormat);
    if (length < kLineSize - 1) {
        const int n = std::vsnprintf(szLine + length, kLineSize - length, szFormat, args);
        // Capped at 4094 so that the newline and the terminating zero still fit into the 4096
        // bytes.
        if (n > 0) length = std::min(length + static_cast<size_t>(n), kLineSize - 2);
    }
    va_end(args);
    szLine[length++] = '\n';
    szLine[length] = '\0';

    switch (GetDevice()) {
    case NO_DEVICE:
        break;
    case CONSOLE_DEVICE:
        std::fwrite(szLine, 1, length, stdout);
        std::fflush(stdout);
        break;
    case DEBUGGER_DEVICE:
        OutputDebugStringA(szLine);
        break;
    case FILE_DEVICE:
        // SetDevice can select the file device while no file is open; the line is then dropped.
        NK_CHECK(m_fpDebugFile!=NULL);
        if (m_fpDebugFile) {
            std::fwrite(szLine, 1, length, m_fpDebugFile);
            std::fflush(m_fpDebugFile);
        }
        break;
    default:
        NK_CHECK(false);
        break;
    }
    tPrinting = false;
}

}  // namespace netkit

/*
 * Holds the process-wide services of the kit: the current Platform instance, the tracing of failed
 * checks and the routing of exceptions. ExceptionFilter builds a context from its arguments and
 * passes it to the one installed handler, or else answers by the propagation switch. The handler
 * and both switches are atomics, so they can be changed while other threads are in the filter.
 */
#include "Utility/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility/ErrorTexts.h"
#include "Utility/LocalClock.h"
#include "Utility/Trace.h"
#include "platwin/WinTime.h"

namespace netkit {

Platform* Platform::s_pInstance = nullptr;

namespace {
std::atomic<bool> gReportExceptions{true};
std::atomic<bool> gPropagateExceptions{true};
std::atomic<ExceptionHandler*> gExceptionHandler{nullptr};

const char* BaseName(const char* szPath)
{
    // "src/Utility/A.cpp" gives "A.cpp"; a path without a slash comes back whole.
    const char* slash = std::strrchr(szPath, '/');
    return slash ? slash + 1 : szPath;
}
}  // namespace

void ExceptionHandler::HandleException(const ExceptionContext& context)
{
    NK_TRACE(1, "Exception in context of: %s", context.szLabel);
}

Platform::Platform()
    : m_oGeneralTexts(SYSTEMERROR_FACILITY_GENERAL, g_apszGeneralErrorTexts, g_ulNbGeneralErrorTexts)
{
    NK_TRACE(0x10, "Platform Created");
    s_pInstance = this;
    std::srand(static_cast<unsigned>(LocalClock::Now().GetValue() & 0xFFFFFFFF));
}

Platform::~Platform()
{
    // A later LocalClock::GetInstance would create a new clock that counts from zero again.
    LocalClock::DeleteInstance();
    // A newer Platform may have taken the pointer over; destroying the older one must not clear
    // it.
    if (s_pInstance == this) s_pInstance = nullptr;
}

void Platform::Sleep(uint32_t ulMilliseconds) { ::Sleep(ulMilliseconds); }

void Platform::SystemCheck(bool bCondition, const char* szExpression, const char* szFile, int iLine)
{
    // A failed check is traced and control returns, so the caller has to cope with the false
    // condition itself.
    if (!bCondition) NK_TRACE(1, "%s : System check failed (%s, #%d)", szExpression, BaseName(szFile), iLine);
}

bool Platform::ExceptionFilter(const char* szClass, const char* szHook, uint32_t ulCode, const void* pInformation,
                               bool bMayHandle)
{
    char szLabel[256];
    // A label longer than 255 characters is cut, still with its terminator.
    std::snprintf(szLabel, sizeof szLabel, "%s::%s", szClass, szHook);
    const ExceptionContext context{pInformation, ulCode, szLabel};
    if (gReportExceptions) NK_TRACE(1, "SYSTEM EXCEPTION in context <%s>", szLabel);
    ExceptionHandler* pHandler = gExceptionHandler;
    if (pHandler && bMayHandle) {
        pHandler->HandleException(context);
        return true;
    }
    // Without a handler, true is returned just when propagation is switched off.
    return !gPropagateExceptions;
}

bool Platform::InstallExceptionHandler(ExceptionHandler* pHandler)
{
    ExceptionHandler* pNone = nullptr;
    // The exchange succeeds only from null, so a second handler is refused and the first one stays
    // until RemoveExceptionHandler.
    if (!gExceptionHandler.compare_exchange_strong(pNone, pHandler)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_MULTIPLE_HANDLERS, 0);
        return false;
    }
    return true;
}

ExceptionHandler* Platform::RemoveExceptionHandler() { return gExceptionHandler.exchange(nullptr); }

void Platform::SetExceptionReport(bool bOn) { gReportExceptions = bOn; }

void Platform::SetExceptionPropagation(bool bOn) { gPropagateExceptions = bOn; }

uint32_t CurrentExceptionCode(std::exception_ptr exception)
{
    try {
        // Rethrowing is how the type behind the pointer is found; the pointer must not be null.
        std::rethrow_exception(exception);
    } catch (const SystemError& error) {
        return error.GetCode();
    } catch (...) {
        return SYSTEMERROR_GEN_INTERNAL_EXCEPTION;
    }
}

}  // namespace netkit

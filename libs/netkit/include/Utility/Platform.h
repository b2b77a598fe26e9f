#pragma once
// The kit's root service: general error texts, the assertion check, sleeping and
// the containment of exceptions thrown by application hooks.
#include <cstdint>
#include <exception>
#include <utility>

#include "Utility/SystemError.h"

namespace netkit {

// What the containment hands to an installed handler.
struct ExceptionContext {
    const void* pInformation;
    uint32_t ulCode;
    const char* szLabel;
};

class ExceptionHandler {
public:
    virtual ~ExceptionHandler() = default;
    virtual void HandleException(const ExceptionContext& context);
};

class Platform {
public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    static Platform* GetInstance() { return s_pInstance; }

    static void Sleep(uint32_t ulMilliseconds);
    // A failed check is traced and the caller goes on.
    static void SystemCheck(bool bCondition, const char* szExpression, const char* szFile, int iLine);

    // Decides the fate of an exception thrown inside a guarded hook: true when the
    // guard handles it (the hook is abandoned), false when it propagates.
    static bool ExceptionFilter(const char* szClass, const char* szHook, uint32_t ulCode,
                                const void* pInformation, bool bMayHandle);
    static bool InstallExceptionHandler(ExceptionHandler* pHandler);
    static ExceptionHandler* RemoveExceptionHandler();
    static void SetExceptionReport(bool bOn);
    static void SetExceptionPropagation(bool bOn);

private:
    static Platform* s_pInstance;
    ErrorTextRegistration m_oGeneralTexts;
};

// The code the containment reports for an exception in flight.
uint32_t CurrentExceptionCode(std::exception_ptr exception);

// Runs an application hook inside the kit's exception containment: when the
// filter handles an exception, the hook is abandoned and `defaultResult` returned.
template <class R, class F>
R GuardedCall(const char* szClass, const char* szHook, R defaultResult, F&& hook)
{
    try {
        return std::forward<F>(hook)();
    } catch (...) {
        const std::exception_ptr exception = std::current_exception();
        if (Platform::ExceptionFilter(szClass, szHook, CurrentExceptionCode(exception), &exception, true))
            return defaultResult;
        throw;
    }
}

template <class F>
void GuardedCall(const char* szClass, const char* szHook, F&& hook)
{
    GuardedCall(szClass, szHook, 0, [&] {
        std::forward<F>(hook)();
        return 0;
    });
}

}  // namespace netkit

// The kit's assertion.
#define NK_CHECK(expr) ::netkit::Platform::SystemCheck(static_cast<bool>(expr), #expr, __FILE__, __LINE__)

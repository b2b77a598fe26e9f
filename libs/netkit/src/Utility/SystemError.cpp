/*
 * Keeps a last error for each thread and turns error codes into text. Code and extra word are
 * packed into one thread-local slot value, which the setters and getters share. GetErrorText asks
 * the system for codes without the kit bit, and for kit codes looks in the table registered for
 * their facility.
 */
#include "Utility/SystemError.h"

#include <array>
#include <atomic>
#include <cstring>

#include "platwin/WinError.h"
#include "platwin/WinTls.h"

namespace netkit {

namespace {

// The record is two 32-bit words, so it lives in the slot value itself and no
// thread has anything to free when it ends.
DWORD ErrorSlot()
{
    // Initialization of a local static runs once even when threads race, so they share one slot
    // index. A thread that has set nothing reads zero, the cleared record.
    static const DWORD slot = TlsAlloc();
    return slot;
}

uint64_t ReadRecord() { return reinterpret_cast<uintptr_t>(TlsGetValue(ErrorSlot())); }

void WriteRecord(uint32_t code, uint32_t extra)
{
    // Code 5 with extra 2 is stored as 0x0000000200000005; GetLast keeps the low half and
    // GetLastExtra shifts the high half down.
    const uint64_t record = static_cast<uint64_t>(extra) << 32 | code;
    TlsSetValue(ErrorSlot(), reinterpret_cast<void*>(static_cast<uintptr_t>(record)));
}

// Indexed by facility; an entry points to the newest registration, which links to the one it
// replaced.
std::array<std::atomic<const ErrorTextRegistration*>, SYSTEMERROR_MAX_FACILITIES> gRegistrations{};

void CopyText(const char* text, char* buffer, size_t size)
{
    // Needs a size of at least 1, as size - 1 would wrap at 0; GetErrorText turns that away
    // beforehand.
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

static_assert(sizeof(void*) == 8, "the last-error record is packed in a pointer-sized slot");

SystemError::SystemError(uint32_t ulWord1, uint32_t ulWord2) : m_ulWord1(ulWord1), m_ulWord2(ulWord2) {}

void SystemError::Set(uint32_t ulCode, uint32_t ulExtra)
{
    m_ulCode = ulCode;
    m_ulExtra = ulExtra;
}

void SystemError::SetLast(uint32_t, uint32_t, uint32_t ulCode, uint32_t ulExtra) { WriteRecord(ulCode, ulExtra); }

void SystemError::ClearLast() { WriteRecord(0, 0); }

uint32_t SystemError::GetLast() { return static_cast<uint32_t>(ReadRecord()); }

uint32_t SystemError::GetLastExtra() { return static_cast<uint32_t>(ReadRecord() >> 32); }

void SystemError::SignalLast(uint32_t ulWord)
{
    SystemError error(ulWord, 0);
    // The record is copied into the error, so it stays set after the hook returns.
    error.Set(GetLast(), GetLastExtra());
    ErrorHook(error);
}

void SystemError::ErrorHook(const SystemError&) {}

bool SystemError::GetErrorText(uint32_t ulCode, char* szBuffer, size_t size)
{
    if (!szBuffer || size == 0) return false;
    if (!(ulCode & SYSTEMERROR_KIT_BIT)) {
        char* text = nullptr;
        // With the allocate flag the function stores a buffer address through this argument, hence
        // the cast of &text; LocalFree gives that buffer back. Inserts are ignored because no
        // arguments are passed for them.
        const DWORD n = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
            nullptr, ulCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
            nullptr);
        CopyText(n > 0 && text ? text : "Unknown error code", szBuffer, size);
        LocalFree(text);
        return true;
    }
    // Bits 16 to 27 hold the facility and the low 16 bits the text index, so 0x00030005 in those
    // bits means facility 3, text 5.
    const uint32_t facility = (ulCode >> 16) & 0xFFF;
    if (facility == SYSTEMERROR_FACILITY_FACADE) {
        // The mask drops bits 28, 30 and 31, so codes that differ just there get the same text.
        CopyText((ulCode & 0x2FFFFFFF) == (SYSTEMERROR_FACADE_NOT_INITIALIZED & 0x2FFFFFFF)
                     ? "The facade is not initialized"
                     : "Unknown error code",
                 szBuffer, size);
        return true;
    }
    const char* text = ErrorTextRegistration::Lookup(facility, ulCode & 0xFFFF);
    CopyText(text ? text : "Unknown error code", szBuffer, size);
    return true;
}

ErrorTextRegistration::ErrorTextRegistration(uint32_t ulFacility, const char* const* ppszTexts, uint32_t ulNbTexts)
    : m_ulFacility(ulFacility), m_ppszTexts(ppszTexts), m_ulNbTexts(ulNbTexts)
{
    // A facility out of range is not entered, and Lookup answers null for it.
    if (m_ulFacility < SYSTEMERROR_MAX_FACILITIES) m_pPrevious = gRegistrations[m_ulFacility].exchange(this);
}

ErrorTextRegistration::~ErrorTextRegistration()
{
    if (m_ulFacility < SYSTEMERROR_MAX_FACILITIES) {
        // A registration made over another one gives the facility back to it.
        const ErrorTextRegistration* self = this;
        // Succeeds only while this registration is the newest. Registrations of one facility must
        // go in reverse order of their making, since the newer one keeps a pointer to the older.
        gRegistrations[m_ulFacility].compare_exchange_strong(self, m_pPrevious);
    }
}

const char* ErrorTextRegistration::Lookup(uint32_t ulFacility, uint32_t ulIndex)
{
    if (ulFacility >= SYSTEMERROR_MAX_FACILITIES) return nullptr;
    const ErrorTextRegistration* registration = gRegistrations[ulFacility];
    if (!registration || ulIndex >= registration->m_ulNbTexts) return nullptr;
    return registration->m_ppszTexts[ulIndex];
}

}  // namespace netkit

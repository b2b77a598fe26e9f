#pragma once
// The kit's error words and the calling thread's last error.
//
// An error word reads severity (bits 30-31: 3 error, 2 warning) | bit 29 (set
// for the kit's codes, clear for system codes) | facility << 16 | index.
#include <cstddef>
#include <cstdint>

namespace netkit {

constexpr uint32_t SYSTEMERROR_KIT_BIT = 0x20000000;
constexpr uint32_t SYSTEMERROR_ERROR = 0xE0000000;
constexpr uint32_t SYSTEMERROR_WARNING = 0xA0000000;
constexpr uint32_t SYSTEMERROR_MAX_FACILITIES = 0x1000;

constexpr uint32_t KitError(uint32_t facility, uint32_t index) { return SYSTEMERROR_ERROR | facility << 16 | index; }
constexpr uint32_t KitWarning(uint32_t facility, uint32_t index) { return SYSTEMERROR_WARNING | facility << 16 | index; }

// Facilities.
constexpr uint32_t SYSTEMERROR_FACILITY_GENERAL = 0;
constexpr uint32_t SYSTEMERROR_FACILITY_NETWORK = 1;
constexpr uint32_t SYSTEMERROR_FACILITY_DC = 2;
constexpr uint32_t SYSTEMERROR_FACILITY_OBJDUP = 3;
constexpr uint32_t SYSTEMERROR_FACILITY_FACADE = 0x10;

// General facility.
constexpr uint32_t SYSTEMERROR_GEN_INSUFFICIENT_MEMORY = KitError(0, 0x00);
constexpr uint32_t SYSTEMERROR_GEN_ILLEGAL_MEMORY_ACCESS = KitError(0, 0x01);
constexpr uint32_t SYSTEMERROR_GEN_WIN32_ERROR = KitError(0, 0x02);
constexpr uint32_t SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND = KitError(0, 0x03);
constexpr uint32_t SYSTEMERROR_GEN_DUPLICATED_KEY = KitWarning(0, 0x04);
constexpr uint32_t SYSTEMERROR_GEN_ITEM_IN_USE = KitWarning(0, 0x05);
constexpr uint32_t SYSTEMERROR_GEN_ITEM_NOT_FOUND = KitWarning(0, 0x06);
constexpr uint32_t SYSTEMERROR_GEN_END_OF_COLLECTION = KitWarning(0, 0x07);
constexpr uint32_t SYSTEMERROR_GEN_NOT_INITIALIZED = KitError(0, 0x08);
constexpr uint32_t SYSTEMERROR_GEN_NOT_IMPLEMENTED = KitError(0, 0x09);
constexpr uint32_t SYSTEMERROR_GEN_OUT_OF_ID = KitWarning(0, 0x0A);
constexpr uint32_t SYSTEMERROR_GEN_INTERNAL_EXCEPTION = KitError(0, 0x0B);
constexpr uint32_t SYSTEMERROR_GEN_TIMEOUT = KitError(0, 0x0C);
constexpr uint32_t SYSTEMERROR_GEN_CHILD_PROCESS = KitError(0, 0x0D);
constexpr uint32_t SYSTEMERROR_GEN_INVALID_OPERATION = KitError(0, 0x0E);
constexpr uint32_t SYSTEMERROR_GEN_MULTIPLE_INSTANCES = KitError(0, 0x0F);
constexpr uint32_t SYSTEMERROR_GEN_MULTIPLE_HANDLERS = KitError(0, 0x10);
constexpr uint32_t SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE = KitError(0, 0x12);
constexpr uint32_t SYSTEMERROR_GEN_ASSERTION_FAILED = KitError(0, 0x13);
constexpr uint32_t SYSTEMERROR_GEN_DEADLOCK = KitError(0, 0x14);
constexpr uint32_t SYSTEMERROR_GEN_NOT_STARTED = KitError(0, 0x15);
constexpr uint32_t SYSTEMERROR_GEN_INVALID_PARAMETER = KitError(0, 0x16);
constexpr uint32_t SYSTEMERROR_GEN_IO_ERROR = KitError(0, 0x17);

constexpr uint32_t SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE = KitError(3, 0x6);
constexpr uint32_t SYSTEMERROR_DC_MISMATCHED_BARRIER_ID = KitError(2, 0x3);
constexpr uint32_t SYSTEMERROR_FACADE_NOT_INITIALIZED = 0xE0100000;

class SystemError {
public:
    SystemError(uint32_t ulWord1 = 0, uint32_t ulWord2 = 0);

    // Sets code and extra and copies the whole object.
    void Set(uint32_t ulCode, uint32_t ulExtra);
    uint32_t GetCode() const { return m_ulCode; }
    uint32_t GetExtra() const { return m_ulExtra; }

    // The calling thread's last error; the two leading words are ignored.
    static void SetLast(uint32_t ulIgnored1, uint32_t ulIgnored2, uint32_t ulCode, uint32_t ulExtra);
    static void ClearLast();
    static uint32_t GetLast();
    static uint32_t GetLastExtra();
    // Hands the thread's last error to the kit's error hook.
    static void SignalLast(uint32_t ulWord);
    static void ErrorHook(const SystemError& error);

    // Copies at most size - 1 characters of the code's text; severity bits do
    // not matter. Returns false when the buffer is unusable.
    static bool GetErrorText(uint32_t ulCode, char* szBuffer, size_t size);

private:
    uint32_t m_ulCode = 0;
    uint32_t m_ulExtra = 0;
    uint32_t m_ulWord1;
    uint32_t m_ulWord2;
};

// Makes a facility's table of texts known to the text lookup for its lifetime.
class ErrorTextRegistration {
public:
    ErrorTextRegistration(uint32_t ulFacility, const char* const* ppszTexts, uint32_t ulNbTexts);
    ~ErrorTextRegistration();
    ErrorTextRegistration(const ErrorTextRegistration&) = delete;
    ErrorTextRegistration& operator=(const ErrorTextRegistration&) = delete;

    static const char* Lookup(uint32_t ulFacility, uint32_t ulIndex);

private:
    uint32_t m_ulFacility;
    const char* const* m_ppszTexts;
    uint32_t m_ulNbTexts;
    const ErrorTextRegistration* m_pPrevious = nullptr;
};

}  // namespace netkit

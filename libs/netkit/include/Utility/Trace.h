/*
 * Filters diagnostic lines through one shared object and sends them to the chosen device. NK_TRACE
 * fetches that object, tests the category against the enabled mask and calls Print on a match, so
 * side effects in the arguments happen only for enabled categories. The switches are relaxed
 * atomics: threads may change them while others trace, but a change orders no other memory.
 */
#pragma once
// The kit's diagnostic lines. Each line carries a category bit and is written
// only when the category is enabled; a disabled line costs one AND.
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace netkit {

constexpr int NO_DEVICE = 0;
constexpr int CONSOLE_DEVICE = 1;
constexpr int DEBUGGER_DEVICE = 2;
constexpr int FILE_DEVICE = 3;

class Trace {
public:
    static Trace* GetInstance();
    static void DeleteInstance();

    // One atomic step, so threads enabling different bits at once lose neither: mask 1 with
    // 0x20000 becomes 0x20001.
    void EnableCategories(uint32_t ulMask) { m_ulCategories.fetch_or(ulMask, std::memory_order_relaxed); }
    void DisableCategories(uint32_t ulMask) { m_ulCategories.fetch_and(~ulMask, std::memory_order_relaxed); }
    void ResetCategories() { m_ulCategories.store(1, std::memory_order_relaxed); }
    uint32_t GetCategories() const { return m_ulCategories.load(std::memory_order_relaxed); }
    // A category of several bits passes when one of them is enabled; 0 never passes.
    bool IsEnabled(uint32_t ulCategory) const { return (GetCategories() & ulCategory) != 0; }

    // The counter doubles as the switch: 0 is off, and switching on again restarts it at 1.
    void SetLineNumbers(bool bOn) { m_ulLineCounter.store(bOn ? 1 : 0, std::memory_order_relaxed); }
    void ShowProcessId(bool bOn) { m_bShowProcessId.store(bOn, std::memory_order_relaxed); }
    void ShowThreadId(bool bOn) { m_bShowThreadId.store(bOn, std::memory_order_relaxed); }

    void UseConsole() { SetDevice(CONSOLE_DEVICE); }
    void UseDebugger() { SetDevice(DEBUGGER_DEVICE); }
    bool UseFile(const char* szPath);
    void SetDevice(int iDevice);
    int GetDevice() const { return m_iDevice.load(std::memory_order_relaxed); }

    // The hidden this counts as argument 1, hence 3 and 4.
    void Print(uint32_t ulCategory, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

private:
    Trace() = default;
    ~Trace();
    void CloseFile();

    std::atomic<int> m_iDevice{CONSOLE_DEVICE};
    std::atomic<uint32_t> m_ulCategories{1};
    FILE* m_fpDebugFile = nullptr;
    std::atomic<uint32_t> m_ulLineCounter{0};
    std::atomic<bool> m_bShowThreadId{true};
    std::atomic<bool> m_bShowProcessId{false};
};

}  // namespace netkit

// Tests the category before the arguments are evaluated.
#define NK_TRACE(category, ...)                                                   \
    do {                                                                          \
        ::netkit::Trace* nkTrace_ = ::netkit::Trace::GetInstance();              \
        if (nkTrace_->IsEnabled(category)) nkTrace_->Print((category), __VA_ARGS__); \
    } while (0)

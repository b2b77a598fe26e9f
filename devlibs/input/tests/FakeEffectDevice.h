/*
 * Stands in for a force-feedback device so that tests can check which effect calls are made, in
 * which order and with which arguments. FakeDevice hands out FakeEffect objects, and both write to
 * one EffectLog that the test owns and that must outlive them. The log also steers them: a test
 * picks which creation or start fails, then reads the calls and the number of effects still alive.
 */
#pragma once
// A force-feedback device for effect-table tests: it makes effect objects that
// log what is done with them.
#include "dinput/DInput.h"

#include <string>
#include <vector>

namespace inputtest {

// A force-feedback device that logs what is done with its effects.
struct EffectLog {
    std::vector<std::string> calls;
    // Counted from 0 and compared with the number of earlier attempts, so 0 fails the first call.
    // The default -1 matches no attempt.
    int createFailsAt = -1;  // the n-th CreateEffect fails
    int startFailsAt = -1;
    // Counts attempts, including the one made to fail; started does the same.
    int created = 0;
    int started = 0;
    // Effects made and not yet destroyed. Anything above 0 at the end of a test means a reference
    // was not given back.
    int alive = 0;
};

class FakeEffect final : public IDirectInputEffect {
public:
    explicit FakeEffect(EffectLog& log, const DIEFFECT* d) : log_(log), description_(d) { ++log_.alive; }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        log_.calls.push_back("Release");
        if (--refs_ == 0) {
            --log_.alive;
            // Nothing of the object may be touched after this, hence the literal 0 in the return.
            delete this;
            return 0;
        }
        return refs_;
    }
    HRESULT SetParameters(const DIEFFECT* d, DWORD flags) override
    {
        // Compares addresses, not contents: "same" means the caller passed the very description
        // the effect was created with.
        log_.calls.push_back("SetParameters " + std::to_string(flags) + (d == description_ ? " same" : " other"));
        return DI_OK;
    }
    HRESULT Start(DWORD iterations, DWORD flags) override
    {
        log_.calls.push_back("Start " + std::to_string(iterations) + " " + std::to_string(flags));
        return log_.started++ == log_.startFailsAt ? DIERR_GENERIC : DI_OK;
    }
    HRESULT Stop() override
    {
        log_.calls.push_back("Stop");
        return DI_OK;
    }
    HRESULT Download() override { return DI_OK; }
    HRESULT Unload() override
    {
        log_.calls.push_back("Unload");
        return DI_OK;
    }

private:
    EffectLog& log_;
    // Kept for the address comparison only; it is neither owned nor read through.
    const DIEFFECT* description_;
    ULONG refs_ = 1;
};

class FakeDevice final : public IDirectInputDevice7 {
public:
    explicit FakeDevice(EffectLog& log) : log_(log) {}
    // The device is not reference counted. The test owns it, and Release never destroys it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCapabilities(DIDEVCAPS*) override { return DIERR_UNSUPPORTED; }
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, void*, DWORD) override { return DIERR_UNSUPPORTED; }
    HRESULT GetProperty(DIPROPID, DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetProperty(DIPROPID, const DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
    HRESULT Acquire() override { return DI_OK; }
    HRESULT Unacquire() override { return DI_OK; }
    HRESULT GetDeviceState(DWORD, void*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetDataFormat(const DIDATAFORMAT*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* d, IDirectInputEffect** out, void*) override
    {
        // Only the low byte of the type is logged, in decimal: a GUID whose Data1 ends in 0x27
        // appears as "CreateEffect 39".
        log_.calls.push_back("CreateEffect " + std::to_string(type.Data1 & 0xFF));
        if (log_.created++ == log_.createFailsAt) {
            *out = nullptr;
            return DIERR_DEVICENOTREG;
        }
        *out = new FakeEffect(log_, d);
        return DI_OK;
    }
    HRESULT Poll() override { return DI_NOEFFECT; }

private:
    EffectLog& log_;
};

} // namespace inputtest

/*
 * Wraps one SDL haptic effect as a DirectInput effect object. Parameters collect in params_ and
 * reach the device only through ToHapticEffect, either when Download creates the SDL effect or
 * when SetParameters updates an existing one. id_ holds the state the methods share: negative
 * means not downloaded, so Start downloads first and Stop has nothing to do. The object counts its
 * own references and holds one on its device, which owns the haptic handle used here.
 */
#include "HapticEffect.h"

#include "TestHooks.h"

#include <atomic>

namespace dinput {

namespace {

class HapticEffect final : public IDirectInputEffect {
public:
    HapticEffect(Device* device, SDL_Haptic* haptic, EffectParams params)
        : device_(device), haptic_(haptic), params_(std::move(params))
    {
        device_->AddRef();
    }

    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override
    {
        HRESULT hr;
        if (StagedFailure("SetParameters", &hr)) return hr;
        if (HRESULT merged = MergeEffectParams(&params_, effect, flags & DIEP_ALLPARAMS); merged != DI_OK)
            return merged;
        // With DIEP_NODOWNLOAD, or before the first download, the change stays in params_ alone.
        if (id_ >= 0 && !(flags & DIEP_NODOWNLOAD)) {
            SDL_HapticEffect e;
            if (!ToHapticEffect(params_, trigger(), &e)) return DIERR_INCOMPLETEEFFECT;
            if (SDL_HapticUpdateEffect(haptic_, id_, &e) < 0) return DIERR_GENERIC;
        }
        return (flags & DIEP_START) ? Start(1, 0) : DI_OK;
    }

    HRESULT Start(DWORD iterations, DWORD flags) override
    {
        HRESULT hr;
        if (StagedFailure("Start", &hr)) return hr;
        if (id_ < 0 && (hr = Download()) != DI_OK) return hr;
        // Comes after the download, so a failed download leaves the other effects playing.
        if ((flags & DIES_SOLO) && SDL_HapticStopAll(haptic_) < 0) return DIERR_GENERIC;
        const Uint32 times = iterations == DI_INFINITE ? SDL_HAPTIC_INFINITY : iterations;
        return SDL_HapticRunEffect(haptic_, id_, times) == 0 ? DI_OK : DIERR_GENERIC;
    }

    HRESULT Stop() override
    {
        HRESULT hr;
        if (StagedFailure("Stop", &hr)) return hr;
        if (id_ < 0) return DI_OK;  // not on the device: nothing plays
        return SDL_HapticStopEffect(haptic_, id_) == 0 ? DI_OK : DIERR_GENERIC;
    }

    HRESULT Download() override
    {
        HRESULT hr;
        if (StagedFailure("Download", &hr)) return hr;
        // DI_NOEFFECT is a success code but differs from DI_OK, so Start calls this only while id_
        // is negative.
        if (id_ >= 0) return DI_NOEFFECT;
        SDL_HapticEffect e;
        if (!ToHapticEffect(params_, trigger(), &e)) return DIERR_INCOMPLETEEFFECT;
        // SDL answers -1 on failure, which keeps the effect marked as not downloaded.
        id_ = SDL_HapticNewEffect(haptic_, &e);
        return id_ >= 0 ? DI_OK : DIERR_GENERIC;
    }

    HRESULT Unload() override
    {
        HRESULT hr;
        if (StagedFailure("Unload", &hr)) return hr;
        if (id_ >= 0) SDL_HapticDestroyEffect(haptic_, id_);
        id_ = -1;
        return DI_OK;
    }

private:
    ~HapticEffect() override
    {
        // The SDL effect must go before the device is released: that may be the last reference,
        // and the device's destructor closes haptic_.
        if (id_ >= 0) SDL_HapticDestroyEffect(haptic_, id_);
        device_->Release();
    }

    int trigger() const { return device_->TriggerButton(params_.triggerButton, params_.flags); }

    std::atomic<ULONG> refs_{1};
    Device* device_;
    SDL_Haptic* haptic_;
    EffectParams params_;
    int id_ = -1;  // SDL's effect id while downloaded
};

} // namespace

IDirectInputEffect* NewHapticEffect(Device* device, SDL_Haptic* haptic, EffectParams params)
{
    return new HapticEffect(device, haptic, std::move(params));
}

} // namespace dinput

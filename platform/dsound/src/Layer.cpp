#include "Layer.h"

#include <cmath>

namespace dsound {

namespace {

struct Injected {
    HRESULT result = S_OK;
    int remaining = 0;
};

Injected gFaults[static_cast<int>(DSoundOp::Count)];

}  // namespace

std::recursive_mutex& LayerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

HRESULT Fault(DSoundOp op)
{
    LayerGuard guard(LayerLock());
    Injected& f = gFaults[static_cast<int>(op)];
    if (f.remaining <= 0) return S_OK;
    --f.remaining;
    return f.result;
}

float GainOfHundredthsDb(LONG value)
{
    if (value <= DSBVOLUME_MIN) return 0.0f;
    if (value >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(value) / 2000.0f);
}

void PanGains(LONG pan, float* left, float* right)
{
    *left = pan > 0 ? GainOfHundredthsDb(-pan) : 1.0f;
    *right = pan < 0 ? GainOfHundredthsDb(pan) : 1.0f;
}

bool ValidPcmFormat(const WAVEFORMATEX* f)
{
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f->nChannels != 1 && f->nChannels != 2) return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
    return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

}  // namespace dsound

void DSoundFailNext(DSoundOp op, HRESULT result, int times)
{
    if (op >= DSoundOp::Count) return;
    dsound::LayerGuard guard(dsound::LayerLock());
    dsound::gFaults[static_cast<int>(op)] = {result, times};
}

void DSoundClearFaults()
{
    dsound::LayerGuard guard(dsound::LayerLock());
    for (auto& f : dsound::gFaults) f = {};
}

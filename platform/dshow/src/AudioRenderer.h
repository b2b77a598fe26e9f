#pragma once
// The graph's default sound renderer: plays 16-bit PCM through an OpenAL
// device of its own, following run, pause and stop, and reports EC_COMPLETE
// once the end of the stream has been heard. OpenAL calls go to this
// renderer's context through a thread-local binding, so they never disturb a
// context the game's sound layer has made current.
#include "dshow/BaseFilter.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace dshow {

class AudioRenderer;

class AudioInputPin : public CBaseInputPin {
public:
    AudioInputPin(AudioRenderer* renderer, CCritSec* lock, HRESULT* hr);

    // PCM, 8 or 16 bits, one or two channels.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT CheckReceive(IMediaSample* sample) { return CBaseInputPin::Receive(sample); }

private:
    AudioRenderer* renderer_;
};

class AudioRenderer : public CBaseFilter {
public:
    // Null when no sound device can be opened.
    static AudioRenderer* Create();
    ~AudioRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // Paused, the transition completes once sound is queued or the stream ended.
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

    // Queues the sample's sound, waiting while the queue is full.
    HRESULT Receive(IMediaSample* sample);
    // Waits until everything queued has played, then reports EC_COMPLETE.
    HRESULT EndOfStream();
    void Flush(bool begin);

private:
    struct Device;
    explicit AudioRenderer(std::unique_ptr<Device> device);
    // With the queue lock held.
    void Recycle();
    void ClearQueue();
    void Play();

    CCritSec lock_;
    AudioInputPin pin_;
    std::unique_ptr<Device> al_;
    std::mutex queueLock_;
    std::condition_variable wake_;
    FILTER_STATE playState_ = State_Stopped;
    int queued_ = 0;
    bool eos_ = false;
    bool flushing_ = false;
};

} // namespace dshow

/*
 * Plays PCM samples through an OpenAL source fed from a small fixed set of buffers. The input pin
 * passes stream calls to the renderer: Receive copies a sample into a free buffer and queues it,
 * EndOfStream waits for the queue to drain before reporting completion, and Flush empties it.
 * lock_ covers the filter and pin state, queueLock_ the play state, the queue and its flags; where
 * both are held, lock_ is taken first. Blocking waits hold only queueLock_, which waiting
 * releases, so Stop and Flush can interrupt them.
 */
#include "AudioRenderer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <vector>

namespace dshow {

namespace {

// Each received sample takes one buffer, so at most eight samples are queued before Receive
// blocks.
constexpr int kBuffers = 8;
// Nothing signals wake_ when OpenAL finishes a buffer, so waiting threads look again at this
// interval.
constexpr auto kPoll = std::chrono::milliseconds(10);

} // namespace

struct AudioRenderer::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    PFNALCGETTHREADCONTEXTPROC getThreadContext = nullptr;
    ALuint source = 0;
    ALuint buffers[kBuffers] = {};
    // Buffers not queued on the source. Receive takes from here; Recycle and ClearQueue put them
    // back.
    std::vector<ALuint> free;

    ~Device() {
        if (context) {
            {
                // The scope ends before the context is destroyed, because a context must not be
                // current at that point. The source goes first since buffers still queued on it
                // cannot be deleted.
                Scope scope(*this);
                if (source) alDeleteSources(1, &source);
                alDeleteBuffers(kBuffers, buffers);
            }
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    // Our context for the calling thread while the scope lasts.
    class Scope {
    public:
        explicit Scope(Device& d) : d_(d) {
            // A thread-local context leaves other threads' current context alone; without the
            // extension the process-wide one is swapped and then put back.
            if (d_.setThreadContext) {
                previous_ = d_.getThreadContext();
                d_.setThreadContext(d_.context);
            } else {
                previous_ = alcGetCurrentContext();
                alcMakeContextCurrent(d_.context);
            }
        }
        ~Scope() {
            if (d_.setThreadContext) {
                d_.setThreadContext(previous_);
            } else {
                alcMakeContextCurrent(previous_);
            }
        }

    private:
        Device& d_;
        ALCcontext* previous_;
    };
};

// --- AudioInputPin ---------------------------------------------------------

AudioInputPin::AudioInputPin(AudioRenderer* renderer, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin("audio input pin", renderer, lock, hr, L"In"), renderer_(renderer) {}

HRESULT AudioInputPin::CheckMediaType(const CMediaType* type) {
    if (!type || !(type->majortype == MEDIATYPE_Audio) || !(type->subtype == MEDIASUBTYPE_PCM)) return E_INVALIDARG;
    const WAVEFORMATEX* wave = type->WaveFormat();
    if (!wave || wave->wFormatTag != WAVE_FORMAT_PCM) return E_INVALIDARG;
    if (wave->nChannels < 1 || wave->nChannels > 2) return E_INVALIDARG;
    if (wave->wBitsPerSample != 8 && wave->wBitsPerSample != 16) return E_INVALIDARG;
    if (wave->nSamplesPerSec < 1 || wave->nSamplesPerSec > 384000) return E_INVALIDARG;
    // Stereo 16-bit must give 2 * 16 / 8 = 4. This also guarantees that the block size Receive
    // divides by is not zero.
    return wave->nBlockAlign == wave->nChannels * wave->wBitsPerSample / 8 ? S_OK : E_INVALIDARG;
}

HRESULT AudioInputPin::Receive(IMediaSample* sample) {
    return renderer_->Receive(sample);
}

HRESULT AudioInputPin::EndOfStream() {
    {
        // The lock is dropped before the renderer's EndOfStream, which can block until the queue
        // has played out; Stop must be able to get in meanwhile.
        CAutoLock hold(m_pLock);
        HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
    }
    return renderer_->EndOfStream();
}

HRESULT AudioInputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    renderer_->Flush(true);
    return S_OK;
}

HRESULT AudioInputPin::EndFlush() {
    renderer_->Flush(false);
    return CBaseInputPin::EndFlush();
}

// --- AudioRenderer ---------------------------------------------------------

AudioRenderer* AudioRenderer::Create() {
    auto d = std::make_unique<Device>();
    d->device = alcOpenDevice(nullptr);
    if (!d->device) return nullptr;
    d->context = alcCreateContext(d->device, nullptr);
    if (!d->context) return nullptr;
    if (alcIsExtensionPresent(d->device, "ALC_EXT_thread_local_context")) {
        d->setThreadContext =
            reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(d->device, "alcSetThreadContext"));
        d->getThreadContext =
            reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(d->device, "alcGetThreadContext"));
        // Scope tests only the setter, so clearing it when either function is absent selects the
        // process-wide fallback.
        if (!d->setThreadContext || !d->getThreadContext) d->setThreadContext = nullptr;
    }
    {
        Device::Scope scope(*d);
        // Clears any earlier error so that the check below reflects only the two generating calls.
        // On failure the unique_ptr tears down whatever was made.
        alGetError();
        alGenSources(1, &d->source);
        alGenBuffers(kBuffers, d->buffers);
        if (alGetError() != AL_NO_ERROR) return nullptr;
    }
    d->free.assign(d->buffers, d->buffers + kBuffers);
    return new AudioRenderer(std::move(d));
}

AudioRenderer::AudioRenderer(std::unique_ptr<Device> device)
    : CBaseFilter("audio renderer", nullptr, &lock_, GUID_NULL), pin_(this, &lock_, nullptr), al_(std::move(device)) {}

// Defined here because destroying the unique_ptr needs the complete Device type.
AudioRenderer::~AudioRenderer() = default;

// Moves the buffers the source has finished back to the free list. The caller must hold
// queueLock_.
void AudioRenderer::Recycle() {
    Device::Scope scope(*al_);
    ALint processed = 0;
    alGetSourcei(al_->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(al_->source, 1, &buffer);
        al_->free.push_back(buffer);
        --queued_;
    }
}

void AudioRenderer::ClearQueue() {
    Device::Scope scope(*al_);
    // The source must be stopped before its buffers can be detached. Setting AL_BUFFER to 0 then
    // drops the whole queue, so all the buffers are free again.
    alSourceStop(al_->source);
    alSourcei(al_->source, AL_BUFFER, 0);
    al_->free.assign(al_->buffers, al_->buffers + kBuffers);
    queued_ = 0;
}

void AudioRenderer::Play() {
    Device::Scope scope(*al_);
    ALint state = 0;
    alGetSourcei(al_->source, AL_SOURCE_STATE, &state);
    // Playing a source that is already playing would restart it from the first queued buffer. A
    // paused source resumes, and one that ran dry starts again.
    if (state != AL_PLAYING) alSourcePlay(al_->source);
}

HRESULT AudioRenderer::Stop() {
    CAutoLock hold(&lock_);
    CBaseFilter::Stop();
    std::lock_guard<std::mutex> queue(queueLock_);
    playState_ = State_Stopped;
    ClearQueue();
    eos_ = false;
    // Releases a Receive waiting for a buffer and an EndOfStream waiting for the drain; both check
    // for the stopped state.
    wake_.notify_all();
    return S_OK;
}

HRESULT AudioRenderer::Pause() {
    CAutoLock hold(&lock_);
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> queue(queueLock_);
    if (playState_ == State_Running) {
        Device::Scope scope(*al_);
        alSourcePause(al_->source);
    }
    playState_ = State_Paused;
    wake_.notify_all();
    // S_FALSE says the pause is not complete: a connected renderer first needs a queued sample or
    // the end of the stream, which GetState can wait for.
    return queued_ > 0 || eos_ || !pin_.IsConnected() ? S_OK : S_FALSE;
}

HRESULT AudioRenderer::Run(REFERENCE_TIME start) {
    CAutoLock hold(&lock_);
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        playState_ = State_Running;
        if (queued_ > 0) Play();
        wake_.notify_all();
    }
    // With no connection no end of stream will arrive, so completion is reported at once.
    if (!pin_.IsConnected()) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT AudioRenderer::GetState(DWORD milliseconds, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    bool connected;
    {
        CAutoLock hold(&lock_);
        // Read before queueLock_ is taken, because lock_ must not be acquired while queueLock_ is
        // held.
        connected = pin_.IsConnected();
    }
    std::unique_lock<std::mutex> queue(queueLock_);
    auto complete = [&] { return playState_ != State_Paused || !connected || queued_ > 0 || eos_; };
    if (milliseconds == INFINITE) {
        wake_.wait(queue, complete);
    } else {
        wake_.wait_for(queue, std::chrono::milliseconds(milliseconds), complete);
    }
    *state = playState_;
    // After a timeout the state is still reported, with VFW_S_STATE_INTERMEDIATE to show that the
    // pause has no data yet.
    return complete() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT AudioRenderer::Receive(IMediaSample* sample) {
    ALenum format;
    ALsizei rate;
    BYTE* data = nullptr;
    LONG length;
    {
        CAutoLock hold(&lock_);
        HRESULT hr = pin_.CheckReceive(sample);
        if (hr != S_OK) return hr;
        const WAVEFORMATEX* wave = pin_.CurrentMediaType().WaveFormat();
        if (!wave) return VFW_E_NOT_CONNECTED;
        format = wave->nChannels == 2 ? (wave->wBitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                      : (wave->wBitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
        rate = ALsizei(wave->nSamplesPerSec);
        sample->GetPointer(&data);
        // Drops a trailing partial frame: 1003 bytes with a block size of 4 become 1000.
        length = sample->GetActualDataLength() / wave->nBlockAlign * wave->nBlockAlign;
    }
    if (length <= 0 || !data) return S_OK;
    std::unique_lock<std::mutex> queue(queueLock_);
    // A full queue waits for a buffer to play out.
    for (;;) {
        // Checked on every pass, since Stop or Flush may run while this thread waits. When paused
        // nothing plays out, so a full queue blocks here until the state changes.
        if (playState_ == State_Stopped) return VFW_E_WRONG_STATE;
        if (flushing_) return S_FALSE;
        Recycle();
        if (!al_->free.empty()) break;
        wake_.wait_for(queue, kPoll);
    }
    ALuint buffer = al_->free.back();
    al_->free.pop_back();
    {
        Device::Scope scope(*al_);
        // OpenAL copies the data, so the sample can be reused as soon as Receive returns.
        alBufferData(buffer, format, data, length, rate);
        alSourceQueueBuffers(al_->source, 1, &buffer);
    }
    ++queued_;
    // Restarts a source that ran out of data; when paused the buffer just stays queued for Run.
    if (playState_ == State_Running) Play();
    wake_.notify_all();
    return S_OK;
}

HRESULT AudioRenderer::EndOfStream() {
    {
        std::unique_lock<std::mutex> queue(queueLock_);
        // Set before waiting so that a pause with an empty queue counts as complete.
        eos_ = true;
        wake_.notify_all();
        for (;;) {
            if (playState_ == State_Stopped || flushing_) return S_OK;
            // The drain is judged only while running; in a pause the loop keeps waiting. A stop or
            // flush leaves without sending EC_COMPLETE.
            if (playState_ == State_Running) {
                Recycle();
                if (queued_ == 0) break;
            }
            wake_.wait_for(queue, kPoll);
        }
    }
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

void AudioRenderer::Flush(bool begin) {
    std::lock_guard<std::mutex> queue(queueLock_);
    // While set, Receive returns S_FALSE and EndOfStream gives up its wait. Ending the flush also
    // clears eos_, so the stream that follows can report its own end.
    flushing_ = begin;
    if (begin) {
        ClearQueue();
    } else {
        eos_ = false;
    }
    wake_.notify_all();
}

} // namespace dshow

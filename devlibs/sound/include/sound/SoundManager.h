#pragma once
// The sound library: one manager owning the DirectSound device, the primary
// buffer, the 3D listener, the pool of secondary buffers and the enumerated
// devices. Every public operation clears the last error first, answers 1 (or
// the value asked for) on success and 0 (or null) on failure, leaving a code
// and a detail behind (GetLastError, GetLastErrorString). Nothing throws.
//
// Instance numbers: the pool index of the instance's buffer in the low 20
// bits, and in the bits above a generation that changes each time the buffer
// is handed to a new instance, so a number kept past its instance's release
// is refused instead of reaching the buffer's next owner.
//
// Streams (OpenStream and the like) are refilled on the notification worker
// (a thread per buffer, or the multimedia timer), concurrently with the
// caller's thread: their source call-backs and events run there and must not
// call the manager about anything but their own stream's buffer; in
// particular an event must not close its stream.
#include "sound/SoundDirectSoundCalls.h"
#include "sound/SoundTypes.h"
#include "sound/SoundWav.h"

#include "platwin/WinSync.h"

#include <mutex>
#include <vector>

struct SoundOneShot;

class SoundManager : public SoundDirectSoundCalls {
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // --- Manager, devices and errors -----------------------------------
    void Reset();
    int Init(int32_t headerVersion, bool checkDirectSound);
    const char* GetVersionString();
    int32_t GetNbDevices() const { return m_deviceCount; }
    SoundDeviceInfo* GetDeviceInfo(int32_t index);
    int Open(HWND window, SoundDeviceInfo* device, uint32_t flags);
    int Close();
    void SetDebugMode(uint32_t on);
    int32_t GetLastError() const { return m_lastError; }
    uint32_t GetLastErrorDetail() const { return m_lastDetail; }
    // Formats into one buffer shared by every manager and call.
    static const char* GetErrorString(int32_t code, uint32_t detail);
    const char* GetLastErrorString() const;
    int SetGlobalVolume(int32_t volume);
    int GetSpeakerConfig(uint32_t* config);
    int SetSpeakerConfig(uint32_t config);
    int GetDeviceCaps(SoundDeviceInfo* device);
    int SetCooperativeLevel(HWND window, uint32_t level);
    int CreatePrimaryBuffer(uint32_t flags);
    int SetPrimaryFormat(uint16_t frequency, uint16_t bits, uint16_t channels);

    HWND GetWindow() const { return m_window; }
    IDirectSound* GetDirectSound() const { return m_directSound; }
    IDirectSound3DListener* GetListenerInterface() const { return m_listener.listener; }
    const char* GetDirectSoundVersionText() const { return m_dsoundVersionText; }
    const int32_t* GetDirectSoundVersion() const { return m_dsoundVersion; }
    int32_t GetBufferBytes() const { return m_bufferBytes; }
    int32_t GetPoolSize() const { return static_cast<int32_t>(m_pool.size()); }
    uint32_t* GetMemoryBudget() { return &m_memoryBudget; }
    // The fields of a device record; null (or 0) for a bad record.
    GUID* GetDeviceGuid(const SoundDeviceInfo* device) const;
    DSCAPS* GetDeviceCapsRecord(const SoundDeviceInfo* device) const;
    uint32_t GetDeviceSpeakerConfig(const SoundDeviceInfo* device) const;

    // --- Samples and client loaders --------------------------------------
    int LoadSoundUser(const char* name, SoundSample* sample, SoundInfoCallback info, SoundReadCallback read,
                      SoundCloseCallback close, void* user, uint32_t flags);
    int LoadSoundUserDecoded(const char* name, SoundSample* sample, SoundDecodedInfoCallback info,
                             SoundReadCallback read, SoundCloseCallback close, SoundDecodeCallback decode,
                             void* user, uint32_t flags);
    int ReadSampleData(SoundSample* sample, bool reopen);
    int FreeSampleData(SoundSample* sample);
    int FillBufferFromSample(SoundBuffer* buffer, SoundSample* sample);
    int CopyToBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const void* source);
    int FillBufferDecoded(SoundBuffer* buffer, SoundDecodeCallback decode, uint32_t bytes, const void* source,
                          void* user);
    int FreeSound(SoundSample* sample);
    int FillBufferDesc(DSBUFFERDESC* desc, uint32_t bytes, uint32_t frequency, uint32_t bits, uint32_t channels);

    // --- Buffer pool -----------------------------------------------------
    SoundBuffer* AcquireBuffer(SoundSample* sample, uint32_t kind);
    int CreateBuffer(DSBUFFERDESC* desc, SoundBuffer* buffer, uint32_t kind);
    int CreateBufferForSample(SoundSample* sample, SoundBuffer* buffer, uint32_t kind);
    SoundBuffer* CreateRawBuffer(int32_t bytes, uint32_t frequency, uint32_t bits, uint32_t channels, uint32_t kind);
    int DuplicateBuffer(SoundBuffer* buffer, SoundBuffer* source, uint32_t kind);
    int ReleaseBuffer(SoundBuffer* buffer);
    SoundBuffer* AddToPool(SoundBuffer* buffer);
    int32_t GetPoolIndex(const SoundBuffer* buffer) const;
    int AttachInstance(SoundBuffer* buffer, SoundSample* sample);
    int DetachInstance(SoundBuffer* buffer, SoundSample* sample);
    SoundBuffer* FindIdleInstanceOfKind(SoundSample* sample, uint32_t kind);
    SoundBuffer* FindInstanceOfKind(SoundSample* sample, uint32_t kind);
    SoundBuffer* FindOldestIdleBuffer();
    SoundBuffer* FindBufferOfKind(uint32_t kind);
    int IsBufferIdle(SoundBuffer* buffer);
    int Is3DCapable(SoundBuffer* buffer);
    static void InitBufferRecord(SoundBuffer* buffer);

    // --- Instances and playback ------------------------------------------
    int SetPlayParams(int32_t pan, int32_t volume, int32_t frequency, int32_t position);
    int ResetPlayParams();
    int Create2DInstance(SoundSample* sample, uint32_t playFlags, int32_t* instance);
    int Play2D(SoundSample* sample, uint32_t playFlags);
    int StartBuffer(SoundBuffer* buffer, uint32_t playFlags, uint32_t keepFlags);
    int32_t GetLastInstance() const { return m_lastInstance; }
    void SetSwapStereo(uint32_t swap) { m_swapStereo = swap; }

    int ReleaseInstance(int32_t instance);
    int IsInstancePlaying(int32_t instance);
    int StopInstance(int32_t instance);
    int PauseInstance(int32_t instance);
    int ContinueInstance(int32_t instance);
    int SetInstanceFrequency(int32_t instance, int32_t frequency);
    int SetInstanceVolume(int32_t instance, int32_t volume);
    int SetInstancePan(int32_t instance, int32_t pan);
    int SetInstancePosition(int32_t instance, uint32_t position);
    int GetInstancePosition(int32_t instance, uint32_t* position);
    int GetInstanceInfo(int32_t instance, SoundBufferInfo* info);
    int FreeAllInstaces(int32_t* instances, int32_t* count, int32_t capacity);

    int StopSound(SoundSample* sample);
    int PauseSound(SoundSample* sample);
    int ContinueSound(SoundSample* sample);
    int SetSoundVolume(SoundSample* sample, int32_t volume);
    int SetSoundPan(SoundSample* sample, int32_t pan);
    int SetSoundFrequency(SoundSample* sample, int32_t frequency);
    int SetSoundPosition(SoundSample* sample, uint32_t position);
    int IsSoundPlaying(SoundSample* sample);

    int StopBuffer(SoundBuffer* buffer);
    int PauseBuffer(SoundBuffer* buffer);
    int ContinueBuffer(SoundBuffer* buffer);
    int IsBufferPlaying(SoundBuffer* buffer);
    int SetBufferVolume(SoundBuffer* buffer, int32_t volume);
    int SetBufferPan(SoundBuffer* buffer, int32_t pan);
    int SetBufferFrequency(SoundBuffer* buffer, int32_t frequency);
    int SetBufferPosition(SoundBuffer* buffer, uint32_t position);
    int GetBufferPosition(SoundBuffer* buffer, uint32_t* position);
    int GetBufferInfo(SoundBuffer* buffer, SoundBufferInfo* info);

    // 0..100 (or -100..100) to hundredths of a decibel.
    static int32_t VolumeToDb(int32_t minimum, int32_t maximum, int32_t value);
    static int32_t PanToDb(int32_t minimum, int32_t maximum, int32_t value);

    // --- 3D sound, listener and EAX reverb ----------------------------------
    void ResetListener();
    int SetListenerDistanceFactor(float factor);
    int SetListenerRolloffFactor(float factor);
    int SetListenerDopplerFactor(float factor);
    int SetListenerPosition(const D3DVECTOR* position);
    int SetListenerPositionXYZ(float x, float y, float z);
    int SetListenerVelocity(const D3DVECTOR* velocity);
    int SetListenerVelocityXYZ(float x, float y, float z);
    int SetListenerOrientation(const D3DVECTOR* front, const D3DVECTOR* top);
    int SetListenerOrientationXYZ(float frontX, float frontY, float frontZ, float topX, float topY, float topZ);
    int CommitListener();
    int SetCoordinateSystem(uint32_t mode, SoundVectorConverter converter);

    int Init3DParams(Sound3DParams* params);
    int Init3DParamsDirected(Sound3DParams* params);
    int Set3DPosition(Sound3DParams* params, float x, float y, float z);
    int Set3DPositionV(Sound3DParams* params, const D3DVECTOR* position);
    int Set3DVelocity(Sound3DParams* params, float x, float y, float z);
    int Set3DVelocityV(Sound3DParams* params, const D3DVECTOR* velocity);
    int Set3DConeAngles(Sound3DParams* params, uint32_t inside, uint32_t outside);
    int Set3DConeOrientation(Sound3DParams* params, const D3DVECTOR* orientation);
    int Set3DConeOrientationXYZ(Sound3DParams* params, float x, float y, float z);
    int Set3DConeOutsideVolume(Sound3DParams* params, int32_t volume);
    int Set3DConeOutsideVolumePercent(Sound3DParams* params, int32_t volume);
    int Set3DMinDistance(Sound3DParams* params, float distance);
    int Set3DMaxDistance(Sound3DParams* params, float distance);
    int Set3DMode(Sound3DParams* params, uint32_t mode);

    int Create3DInstance(SoundSample* sample, Sound3DParams* params, uint32_t playFlags, int32_t* instance);
    int Play3D(SoundSample* sample, Sound3DParams* params, uint32_t playFlags);
    int Apply3DParams(int32_t instance, Sound3DParams* params);
    int ApplySound3DParams(SoundSample* sample, Sound3DParams* params);
    int ApplyBuffer3DParams(SoundBuffer* buffer, Sound3DParams* params);

    int ProbeEAX(SoundBuffer* buffer);
    int32_t GetEAXLevel() const;
    int SetEAXListener(const EAX_REVERBPROPERTIES* values);
    int SetEAXEnvironment(uint32_t environment);
    int SetEAXVolume(float volume);
    int SetEAXDecayTime(float seconds);
    int SetEAXDamping(float damping);
    int SetBufferReverbMix(SoundBuffer* buffer, float mix);
    int SetInstanceReverbMix(int32_t instance, float mix);
    int SetSoundReverbMix(SoundSample* sample, float mix);

    // --- Position notifications --------------------------------------------
    int SetNotifications(SoundBuffer* buffer, int32_t count, SoundNotification* entries);
    void NotifyTick(SoundBuffer* buffer);
    int StopNotifyWorker(SoundBuffer* buffer);
    void StopNotifications(SoundBuffer* buffer);
    int UpdateNotifications();
    void SetWorkerPeriod(uint32_t milliseconds) { m_workerPeriod = milliseconds; }

    // --- WAV files and the archive --------------------------------------------
    int LoadSoundFile(const char* name, SoundSample* sample, uint32_t flags);
    int OpenStreamFile(const char* name, uint32_t flags, SoundStream** stream);
    int OpenStreamFileWithEvents(const SoundStreamEvents* events, const char* name, uint32_t flags,
                                 SoundStream** stream);
    int Open3DStreamFile(const char* name, Sound3DParams* params, uint32_t flags, SoundStream** stream);
    int Open3DStreamFileWithEvents(const SoundStreamEvents* events, const char* name, Sound3DParams* params,
                                   uint32_t flags, SoundStream** stream);
    // The name to open: the compound "name.QBFM+ext" while an archive is set,
    // else the name itself; `out` holds SOUND_MAX_PATH + 1 characters.
    int ResolveArchiveName(const char* name, char* out);
    // Sets the archive WAV files are read from (null: the disk). The hook is
    // shared by every manager.
    int SetArchive(BigFileArchive* archive);
    int InstallArchiveIOProc();
    int RemoveArchiveIOProc();

    // --- Streams -----------------------------------------------------------------
    int OpenStream(const char* name, uint32_t flags, SoundStream** stream, SoundInfoCallback info,
                   SoundReadCallback read, SoundSeekCallback seek, SoundCloseCallback close, void* user);
    int OpenStreamWithEvents(const SoundStreamEvents* events, const char* name, uint32_t flags, SoundStream** stream,
                             SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek,
                             SoundCloseCallback close, void* user);
    int Open3DStream(const char* name, Sound3DParams* params, uint32_t flags, SoundStream** stream,
                     SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek, SoundCloseCallback close,
                     void* user);
    int Open3DStreamWithEvents(const SoundStreamEvents* events, const char* name, Sound3DParams* params,
                               uint32_t flags, SoundStream** stream, SoundInfoCallback info, SoundReadCallback read,
                               SoundSeekCallback seek, SoundCloseCallback close, void* user);
    int CloseStream(SoundStream* stream);
    int StopStream(SoundStream* stream);
    int PauseStream(SoundStream* stream);
    int ContinueStream(SoundStream* stream);
    int SetStreamVolume(SoundStream* stream, int32_t volume);
    int SetStreamPan(SoundStream* stream, int32_t pan);
    int SetStreamFrequency(SoundStream* stream, int32_t frequency);
    int IsStreamPlaying(SoundStream* stream);
    int GetStreamInfo(SoundStream* stream, SoundBufferInfo* info);
    int GetStreamTotalBytes(SoundStream* stream, int32_t* bytes);
    int GetStreamReadBytes(SoundStream* stream, int32_t* bytes);
    int ApplyStream3DParams(SoundStream* stream, Sound3DParams* params);
    // Replaces the stream's source; call it where no refill runs (a paused
    // stream, or the stream's own events).
    int SetStreamSource(SoundStream* stream, const SoundStreamSource* source);
    // For streams opened with SOUND_STREAM_CHUNKING; a buffer of more than
    // 2 GiB, or no chunk at all, is refused.
    int SetStreamChunking(int32_t count, int32_t bytes);
    int ResetStreamChunking();

    // Loads a sound, plays it once and frees it once it has ended: on the
    // caller's thread, at the next one-shot or at Close.
    int PlayOneShotUser(const char* name, SoundInfoCallback info, SoundReadCallback read, SoundCloseCallback close,
                        void* user);
    int PlayOneShotFile(const char* name);

private:
    friend unsigned NotifyThreadProc(void* buffer);
    friend int WavInfo(const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, void*);

    void ClearError()
    {
        m_lastError = 0;
        m_lastDetail = 0;
    }
    int Fail(int32_t code, uint32_t detail = 0)
    {
        m_lastError = code;
        m_lastDetail = detail;
        return 0;
    }
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    int ReadDirectSoundVersion();
    int EnumerateDevices();
    void FreeDevices();
    void ReleaseOpenObjects();
    // Checks a record pointer against its size value.
    static bool ValidSample(const SoundSample* s) { return s && s->size == SOUND_SAMPLE_SIZE; }
    static bool ValidBuffer(const SoundBuffer* b) { return b && b->size == SOUND_BUFFER_SIZE; }
    static bool Valid3D(const Sound3DParams* p) { return p && p->size == SOUND_3DPARAMS_SIZE; }
    static bool ValidKind(uint32_t kind) { return ((kind & SOUND_KIND_3D) != 0) != ((kind & SOUND_KIND_2D) != 0); }
    void FreeSampleLoader(SoundSample* sample);
    static void FreeOwnedUser(void* user);

    bool KindMatches(const SoundBuffer* buffer, uint32_t kind) const;
    // A record with a buffer that is neither held nor paused.
    static bool Available(const SoundBuffer* b)
    {
        return b && b->buffer && !(b->flags & (SOUND_BUFFER_HELD_BIT | SOUND_BUFFER_PAUSED));
    }
    // The first available instance of the sample of the kind, or of those the first idle one.
    SoundBuffer* FindInstance(SoundSample* sample, uint32_t kind, bool idle);
    // Starts a buffer acquired for a new instance and makes it the last
    // instance; one that does not start is given back.
    int StartInstance(SoundBuffer* b, uint32_t playFlags, uint32_t keepFlags, const char* kind);
    int32_t InstanceNumber(int32_t index) const;
    // The record an instance number addresses, or null with the error set
    // (or null without an error for an empty slot). `release` applies the
    // release of finished instances when instances are not kept.
    SoundBuffer* InstanceBuffer(int32_t instance, bool release, int* result);
    template <typename Op>
    int OnInstance(int32_t instance, Op op);
    template <typename Op>
    int ForEachInstance(SoundSample* sample, Op op);
    int32_t PanValueToDb(int32_t pan) const;
    void FreePoolRecord(int32_t index);

    bool Opened3D();
    bool ListenerReady();
    // Runs a change of the listener or of a 3D record after their checks;
    // the change answers 1, or 0 with the error set.
    template <typename Change>
    int ChangeListener(Change change);
    template <typename Change>
    int ChangeRecord(Sound3DParams* params, Change change);
    int SetRecordVector(Sound3DParams* params, D3DVECTOR DS3DBUFFER::*field, const D3DVECTOR* vector);
    void Convert(D3DVECTOR* vector) const;
    void Emulate3D(SoundBuffer* buffer);
    int SetEAXValue(void (*change)(EAX_REVERBPROPERTIES&, float), float value);

    bool ValidStream(const SoundStream* stream) const;
    // `params` is the 3D record of a 3D stream (threeD), else null.
    int OpenStreamCommon(const char* name, bool threeD, Sound3DParams* params, uint32_t flags, SoundStream** stream,
                         SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek,
                         SoundCloseCallback close, void* user, const SoundStreamEvents* events, uint32_t ownFlags);
    int OpenWholeStream(SoundStream* stream, const char* name, bool threeD, Sound3DParams* params, uint32_t flags);
    int OpenStreamFileCommon(const SoundStreamEvents* events, const char* name, bool threeD, Sound3DParams* params,
                             uint32_t flags, SoundStream** stream);
    // Runs an operation on the stream's sample, or else on its buffer.
    template <typename OnSample, typename OnBuffer>
    int OnStream(SoundStream* stream, OnSample onSample, OnBuffer onBuffer);
    WavReader* NewWavReader();
    // Opens a reader's file: the first time with the archive now set, later
    // with the archive of that first time.
    HMMIO OpenWavFile(const char* name, WavReader* reader);
    // A new one-shot record, with room for it in the list; frees those that ended.
    SoundOneShot* NewOneShot();
    int StartOneShot(SoundOneShot* shot);
    // Frees the one-shots that have ended (all of them with `all`).
    void ReleaseOneShots(bool all);

    // Removes a buffer's notifications; under m_notifyLock, with its worker ended.
    void RemoveNotifications(SoundBuffer* buffer);
    // Whether this thread is inside a notification call-back of the buffer.
    static bool InDispatch(const SoundBuffer* buffer);

    const char* m_banner;
    char* m_dsoundVersionText;
    int32_t m_dsoundVersion[4];
    CRITICAL_SECTION m_lock;
    bool m_lockCreated;
    HWND m_window;
    uint32_t m_opened;
    uint32_t m_debug;
    // Written by notification call-backs too, on their worker.
    std::atomic<int32_t> m_lastError;
    std::atomic<uint32_t> m_lastDetail;
    int32_t m_bufferBytes;
    uint32_t m_coordinateMode;
    SoundVectorConverter m_converter;
    uint32_t m_eaxState;
    uint32_t m_openFlags;
    uint32_t m_eaxChanged;
    uint32_t m_listenerChanged;
    uint32_t m_swapStereo;
    int32_t m_globalVolume;
    std::atomic<uint32_t> m_workerPeriod;  // read by notification threads
    IDirectSound* m_directSound;
    IDirectSoundBuffer* m_primary;
    SoundListener m_listener;
    uint32_t m_spare;
    int32_t m_deviceCount;
    std::vector<SoundDeviceInfo> m_devices;
    std::vector<SoundBuffer*> m_pool;
    std::vector<uint16_t> m_generations;  // per pool slot, for instance numbers
    int32_t m_lastInstance;
    int32_t m_playParams[4];  // pan, volume, frequency, start position
    int32_t m_streamChunkBytes;
    int32_t m_streamChunkCount;
    uint32_t m_memoryBudget;
    uint32_t m_softwareBuffers;
    // Serialises installing and removing notifications against the workers.
    std::mutex m_notifyLock;
    // Open streams, so that Close can detach them from the buffers it frees
    // and a stream already closed is refused.
    std::vector<SoundStream*> m_streams;
    std::vector<SoundOneShot*> m_oneShots;
};

unsigned NotifyThreadProc(void* buffer);
void NotifyTimerProc(UINT timerId, UINT message, DWORD_PTR buffer, DWORD_PTR reserved1, DWORD_PTR reserved2);

// A stream's notification call-backs: the refill at each chunk's end, and
// the end position of the sound on every pass.
void StreamRefillNotify(SoundManager* manager, SoundBuffer* buffer, int32_t value);
void StreamEndNotify(SoundManager* manager, SoundBuffer* buffer, int32_t value);

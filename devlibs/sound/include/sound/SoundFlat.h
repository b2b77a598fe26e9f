/*
 * Offers the sound library as inline free functions, so that calling code can use a manager
 * pointer without member call syntax. A manager starts with SoundManager_Create, is passed first
 * to the calls in between, and ends with SoundManager_Destroy. Calls to a manager's methods
 * dereference that pointer unchecked, whereas the DirectSound wrappers at the end leave it unused
 * and go to static functions. The functions keep no state, so whatever lasts between calls lives
 * in the manager or in the objects and records passed with it. Results come back unchanged, as a
 * code, a pointer or a plain value depending on the method.
 */
#pragma once
// The sound library as plain functions: SoundManager_<Method> (manager, the
// method's arguments) calls that method of the manager and returns its
// result, and SoundManager_<Interface>_<Method> (manager, interface,
// arguments) the DirectSound call wrapper of that name. Create and Destroy
// make and free a manager.
#include "sound/SoundManager.h"

#include <new>

// The nothrow form gives null when memory runs out, so test the result before passing it on: the
// calls below would dereference it. It covers the allocation alone; an exception from the
// constructor would still come through. The object comes from new, so it must go back through
// SoundManager_Destroy and not free.
inline SoundManager* SoundManager_Create() { return new (std::nothrow) SoundManager(); }
// A null manager is ignored.
inline void SoundManager_Destroy(SoundManager* manager) { delete manager; }

// Life cycle
inline int SoundManager_Open(SoundManager* m, HWND window, SoundDeviceInfo* device, uint32_t flags)
{
    // device precedes flags here and in the method alike. It is a pointer to a non-const record,
    // so the manager is free to write to it.
    return m->Open(window, device, flags);
}
inline HWND SoundManager_GetWindow(SoundManager* m) { return m->GetWindow(); }
// Close leaves the manager object allocated, and its pointer still has to go to
// SoundManager_Destroy, which is a plain delete and makes no Close call of its own.
inline int SoundManager_Close(SoundManager* m) { return m->Close(); }
inline void SoundManager_SetDebugMode(SoundManager* m, uint32_t on) { m->SetDebugMode(on); }
inline const char* SoundManager_GetVersionString(SoundManager* m) { return m->GetVersionString(); }
inline int32_t SoundManager_GetLastError(SoundManager* m) { return m->GetLastError(); }
// The caller supplies the code, so this can describe an error noted earlier.
// SoundManager_GetLastErrorString takes no code and leaves the choice to the manager. Both hand
// back the manager's pointer without copying the text.
inline const char* SoundManager_GetErrorString(SoundManager* m, int32_t code, uint32_t detail)
{
    return m->GetErrorString(code, detail);
}
inline const char* SoundManager_GetLastErrorString(SoundManager* m) { return m->GetLastErrorString(); }
// The short form leaves checkDirectSound false; call the three argument overload to turn it on. As
// the name is overloaded, taking its address needs a pointer type that picks one of the two.
inline int SoundManager_Init(SoundManager* m, int32_t headerVersion) { return m->Init(headerVersion, false); }
inline int SoundManager_Init(SoundManager* m, int32_t headerVersion, bool checkDirectSound)
{
    return m->Init(headerVersion, checkDirectSound);
}
inline int SoundManager_GetSpeakerConfig(SoundManager* m, uint32_t* config) { return m->GetSpeakerConfig(config); }
// No IDirectSound is passed, since the manager is the target. The result is the manager's int,
// unlike the HRESULT of SoundManager_IDirectSound_SetCooperativeLevel.
inline int SoundManager_SetCooperativeLevel(SoundManager* m, HWND window, uint32_t level)
{
    return m->SetCooperativeLevel(window, level);
}
// All three values are 16 bits wide, so the frequency cannot exceed 65535. 44100 and 48000 fit,
// but 96000 would arrive as 96000 - 65536 = 30464.
inline int SoundManager_SetPrimaryFormat(SoundManager* m, uint16_t frequency, uint16_t bits, uint16_t channels)
{
    return m->SetPrimaryFormat(frequency, bits, channels);
}
inline int32_t SoundManager_GetNbDevices(SoundManager* m) { return m->GetNbDevices(); }
// The index is signed and goes on without a range check. The record returned is of the type that
// SoundManager_Open, SoundManager_GetDeviceCaps and the device accessors near the end take.
inline SoundDeviceInfo* SoundManager_GetDeviceInfo(SoundManager* m, int32_t index) { return m->GetDeviceInfo(index); }
inline int SoundManager_GetDeviceCaps(SoundManager* m, SoundDeviceInfo* device) { return m->GetDeviceCaps(device); }
inline void SoundManager_SetWorkerPeriod(SoundManager* m, uint32_t milliseconds) { m->SetWorkerPeriod(milliseconds); }

// 3D setup
inline int SoundManager_SetCoordinateSystem(SoundManager* m, uint32_t mode, SoundVectorConverter converter)
{
    // Mode and converter travel in one call and neither has a default, so changing one means
    // stating the other again.
    return m->SetCoordinateSystem(mode, converter);
}
inline int32_t SoundManager_GetEAXLevel(SoundManager* m) { return m->GetEAXLevel(); }

// Archive
inline int SoundManager_SetArchive(SoundManager* m, BigFileArchive* archive) { return m->SetArchive(archive); }

// Play parameters
inline void SoundManager_SetSwapStereo(SoundManager* m, uint32_t swap) { m->SetSwapStereo(swap); }
inline int SoundManager_ResetPlayParams(SoundManager* m) { return m->ResetPlayParams(); }
// The four values are set together; there is no call here for just one of them. All are int32_t,
// so a wrong order compiles: keep to pan, volume, frequency, position. The position is signed here
// but unsigned in SoundManager_SetBufferPosition.
inline int SoundManager_SetPlayParams(SoundManager* m, int32_t pan, int32_t volume, int32_t frequency, int32_t position)
{
    return m->SetPlayParams(pan, volume, frequency, position);
}

// Buffers
inline int SoundManager_StartBuffer(SoundManager* m, SoundBuffer* buffer, uint32_t playFlags, uint32_t keepFlags)
{
    // Both flag words are uint32_t, so exchanging them would compile without a warning. playFlags
    // comes first.
    return m->StartBuffer(buffer, playFlags, keepFlags);
}
inline int SoundManager_IsBufferPlaying(SoundManager* m, SoundBuffer* buffer) { return m->IsBufferPlaying(buffer); }
inline int SoundManager_SetBufferReverbMix(SoundManager* m, SoundBuffer* buffer, float mix)
{
    return m->SetBufferReverbMix(buffer, mix);
}
// The count comes before the array, and entries carries no length of its own, so the two must
// agree: a count of 3 needs at least three SoundNotification records behind the pointer.
inline int SoundManager_SetNotifications(SoundManager* m, SoundBuffer* buffer, int32_t count,
                                         SoundNotification* entries)
{
    return m->SetNotifications(buffer, count, entries);
}
inline int SoundManager_StopNotifyWorker(SoundManager* m, SoundBuffer* buffer) { return m->StopNotifyWorker(buffer); }
inline int SoundManager_IsBufferIdle(SoundManager* m, SoundBuffer* buffer) { return m->IsBufferIdle(buffer); }
inline int SoundManager_Is3DCapable(SoundManager* m, SoundBuffer* buffer) { return m->Is3DCapable(buffer); }
inline int SoundManager_StopBuffer(SoundManager* m, SoundBuffer* buffer) { return m->StopBuffer(buffer); }
inline int SoundManager_PauseBuffer(SoundManager* m, SoundBuffer* buffer) { return m->PauseBuffer(buffer); }
inline int SoundManager_ContinueBuffer(SoundManager* m, SoundBuffer* buffer) { return m->ContinueBuffer(buffer); }
inline int SoundManager_SetBufferVolume(SoundManager* m, SoundBuffer* buffer, int32_t volume)
{
    return m->SetBufferVolume(buffer, volume);
}
inline int SoundManager_SetBufferPan(SoundManager* m, SoundBuffer* buffer, int32_t pan)
{
    return m->SetBufferPan(buffer, pan);
}
// The frequency is signed here, while the DirectSound wrapper
// SoundManager_IDirectSoundBuffer_SetFrequency takes an unsigned DWORD. A negative number passed
// to that one would turn into a very large rate.
inline int SoundManager_SetBufferFrequency(SoundManager* m, SoundBuffer* buffer, int32_t frequency)
{
    return m->SetBufferFrequency(buffer, frequency);
}
inline int SoundManager_SetBufferPosition(SoundManager* m, SoundBuffer* buffer, uint32_t position)
{
    return m->SetBufferPosition(buffer, position);
}
// The int returned is the status and the position arrives through the pointer, so look at the
// status before using the value.
inline int SoundManager_GetBufferPosition(SoundManager* m, SoundBuffer* buffer, uint32_t* position)
{
    return m->GetBufferPosition(buffer, position);
}
// The buffer member of a family of four: SoundManager_ApplyStream3DParams,
// SoundManager_Apply3DParams and SoundManager_ApplySound3DParams take the same record for a
// stream, an instance and a sample.
inline int SoundManager_ApplyBuffer3DParams(SoundManager* m, SoundBuffer* buffer, Sound3DParams* params)
{
    return m->ApplyBuffer3DParams(buffer, params);
}
// The size is in bytes, not samples: one second of 16-bit stereo at 44100 Hz takes 44100 * 2 * 2 =
// 176400. The four values after it share one type, so their order is not checked by the compiler.
// The result is a pointer and not a status code.
inline SoundBuffer* SoundManager_CreateRawBuffer(SoundManager* m, int32_t bytes, uint32_t frequency, uint32_t bits,
                                                 uint32_t channels, uint32_t kind)
{
    return m->CreateRawBuffer(bytes, frequency, bits, channels, kind);
}
// The destination offset comes before the byte count. source is an untyped pointer, so nothing
// here can check that it really has that many bytes to read.
inline int SoundManager_CopyToBuffer(SoundManager* m, SoundBuffer* buffer, uint32_t offset, uint32_t bytes,
                                     const void* source)
{
    return m->CopyToBuffer(buffer, offset, bytes, source);
}
// The caller provides the SoundBuffer to be filled and gets a status back, in contrast to
// SoundManager_CreateRawBuffer, which returns a SoundBuffer pointer.
inline int SoundManager_CreateBuffer(SoundManager* m, DSBUFFERDESC* desc, SoundBuffer* buffer, uint32_t kind)
{
    return m->CreateBuffer(desc, buffer, kind);
}
inline int SoundManager_GetBufferInfo(SoundManager* m, SoundBuffer* buffer, SoundBufferInfo* info)
{
    return m->GetBufferInfo(buffer, info);
}
// Works from a sample rather than from a format, and returns the buffer itself, so the pointer is
// the one result to test.
inline SoundBuffer* SoundManager_AcquireBuffer(SoundManager* m, SoundSample* sample, uint32_t kind)
{
    return m->AcquireBuffer(sample, kind);
}

// Streams
inline int SoundManager_ResetStreamChunking(SoundManager* m) { return m->ResetStreamChunking(); }
// Both numbers are int32_t and the count goes first: (4, 65536) and (65536, 4) both compile but
// ask for different things.
inline int SoundManager_SetStreamChunking(SoundManager* m, int32_t count, int32_t bytes)
{
    return m->SetStreamChunking(count, bytes);
}
// The status is returned and the stream comes back through the last argument. That pointer is what
// the other stream calls take.
inline int SoundManager_OpenStreamFile(SoundManager* m, const char* name, uint32_t flags, SoundStream** stream)
{
    return m->OpenStreamFile(name, flags, stream);
}
// The callbacks go in the order info, read, seek, close, followed by the user pointer. The loading
// calls for samples have no seek, so an argument list cannot be moved from one to the other as it
// stands.
inline int SoundManager_OpenStream(SoundManager* m, const char* name, uint32_t flags, SoundStream** stream,
                                   SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek,
                                   SoundCloseCallback close, void* user)
{
    return m->OpenStream(name, flags, stream, info, read, seek, close, user);
}
// stream is passed by value, so the caller's own variable keeps its old value after the call and
// should not be used as an open stream again.
inline int SoundManager_CloseStream(SoundManager* m, SoundStream* stream) { return m->CloseStream(stream); }
inline int SoundManager_IsStreamPlaying(SoundManager* m, SoundStream* stream) { return m->IsStreamPlaying(stream); }
inline int SoundManager_StopStream(SoundManager* m, SoundStream* stream) { return m->StopStream(stream); }
inline int SoundManager_PauseStream(SoundManager* m, SoundStream* stream) { return m->PauseStream(stream); }
inline int SoundManager_ContinueStream(SoundManager* m, SoundStream* stream) { return m->ContinueStream(stream); }
inline int SoundManager_SetStreamFrequency(SoundManager* m, SoundStream* stream, int32_t frequency)
{
    return m->SetStreamFrequency(stream, frequency);
}
inline int SoundManager_SetStreamVolume(SoundManager* m, SoundStream* stream, int32_t volume)
{
    return m->SetStreamVolume(stream, volume);
}
inline int SoundManager_SetStreamPan(SoundManager* m, SoundStream* stream, int32_t pan)
{
    return m->SetStreamPan(stream, pan);
}
// The total is an int32_t and tops out at 2147483647 bytes. At 176400 bytes a second, which is
// 16-bit stereo at 44100 Hz, that is about 3 hours and 22 minutes of sound.
inline int SoundManager_GetStreamTotalBytes(SoundManager* m, SoundStream* stream, int32_t* bytes)
{
    return m->GetStreamTotalBytes(stream, bytes);
}
inline int SoundManager_GetStreamReadBytes(SoundManager* m, SoundStream* stream, int32_t* bytes)
{
    return m->GetStreamReadBytes(stream, bytes);
}
// Fills the same SoundBufferInfo type as SoundManager_GetBufferInfo and
// SoundManager_GetInstanceInfo, so code that reads the record can serve all three.
inline int SoundManager_GetStreamInfo(SoundManager* m, SoundStream* stream, SoundBufferInfo* info)
{
    return m->GetStreamInfo(stream, info);
}
inline int SoundManager_ApplyStream3DParams(SoundManager* m, SoundStream* stream, Sound3DParams* params)
{
    return m->ApplyStream3DParams(stream, params);
}
// The eight open calls combine three choices. WithEvents puts an events record ahead of the name,
// 3D adds a params record between the name and the flags, and File drops the four callbacks and
// the user pointer. This one has events, 3D and callbacks, so it has the longest list.
inline int SoundManager_Open3DStreamWithEvents(SoundManager* m, const SoundStreamEvents* events, const char* name,
                                               Sound3DParams* params, uint32_t flags, SoundStream** stream,
                                               SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek,
                                               SoundCloseCallback close, void* user)
{
    return m->Open3DStreamWithEvents(events, name, params, flags, stream, info, read, seek, close, user);
}
inline int SoundManager_OpenStreamWithEvents(SoundManager* m, const SoundStreamEvents* events, const char* name,
                                             uint32_t flags, SoundStream** stream, SoundInfoCallback info,
                                             SoundReadCallback read, SoundSeekCallback seek, SoundCloseCallback close,
                                             void* user)
{
    return m->OpenStreamWithEvents(events, name, flags, stream, info, read, seek, close, user);
}
// Without events the name is again the first argument after the manager, and params still stands
// before the flags.
inline int SoundManager_Open3DStream(SoundManager* m, const char* name, Sound3DParams* params, uint32_t flags,
                                     SoundStream** stream, SoundInfoCallback info, SoundReadCallback read,
                                     SoundSeekCallback seek, SoundCloseCallback close, void* user)
{
    return m->Open3DStream(name, params, flags, stream, info, read, seek, close, user);
}
inline int SoundManager_OpenStreamFileWithEvents(SoundManager* m, const SoundStreamEvents* events, const char* name,
                                                 uint32_t flags, SoundStream** stream)
{
    return m->OpenStreamFileWithEvents(events, name, flags, stream);
}
// With File there is neither callback nor user pointer, so the stream pointer ends the list.
inline int SoundManager_Open3DStreamFileWithEvents(SoundManager* m, const SoundStreamEvents* events, const char* name,
                                                   Sound3DParams* params, uint32_t flags, SoundStream** stream)
{
    return m->Open3DStreamFileWithEvents(events, name, params, flags, stream);
}
inline int SoundManager_Open3DStreamFile(SoundManager* m, const char* name, Sound3DParams* params, uint32_t flags,
                                         SoundStream** stream)
{
    return m->Open3DStreamFile(name, params, flags, stream);
}
// Takes a stream that already exists, by plain pointer, and so cannot replace the caller's stream
// variable. The source record is const and is not changed through this pointer.
inline int SoundManager_SetStreamSource(SoundManager* m, SoundStream* stream, const SoundStreamSource* source)
{
    return m->SetStreamSource(stream, source);
}

// Instances
inline int SoundManager_SetInstanceReverbMix(SoundManager* m, int32_t instance, float mix)
{
    return m->SetInstanceReverbMix(instance, mix);
}
inline int SoundManager_StopInstance(SoundManager* m, int32_t instance) { return m->StopInstance(instance); }
inline int SoundManager_PauseInstance(SoundManager* m, int32_t instance) { return m->PauseInstance(instance); }
inline int SoundManager_ContinueInstance(SoundManager* m, int32_t instance) { return m->ContinueInstance(instance); }
inline int SoundManager_IsInstancePlaying(SoundManager* m, int32_t instance) { return m->IsInstancePlaying(instance); }
inline int SoundManager_SetInstanceVolume(SoundManager* m, int32_t instance, int32_t volume)
{
    return m->SetInstanceVolume(instance, volume);
}
inline int SoundManager_SetInstancePan(SoundManager* m, int32_t instance, int32_t pan)
{
    return m->SetInstancePan(instance, pan);
}
inline int SoundManager_SetInstanceFrequency(SoundManager* m, int32_t instance, int32_t frequency)
{
    return m->SetInstanceFrequency(instance, frequency);
}
// The position goes in by value here and comes out through a pointer in
// SoundManager_GetInstancePosition, both as uint32_t.
inline int SoundManager_SetInstancePosition(SoundManager* m, int32_t instance, uint32_t position)
{
    return m->SetInstancePosition(instance, position);
}
inline int SoundManager_GetInstancePosition(SoundManager* m, int32_t instance, uint32_t* position)
{
    return m->GetInstancePosition(instance, position);
}
// The new instance number is written through the last argument, while the return value is the
// status. Keep the number, as it is what the instance calls above expect.
inline int SoundManager_Create2DInstance(SoundManager* m, SoundSample* sample, uint32_t playFlags, int32_t* instance)
{
    return m->Create2DInstance(sample, playFlags, instance);
}
// The 3D record goes between the sample and the play flags, the same place it has in
// SoundManager_Play3D.
inline int SoundManager_Create3DInstance(SoundManager* m, SoundSample* sample, Sound3DParams* params,
                                         uint32_t playFlags, int32_t* instance)
{
    return m->Create3DInstance(sample, params, playFlags, instance);
}
// Despite the general name this acts on a single instance; buffers, streams and samples have apply
// calls of their own.
inline int SoundManager_Apply3DParams(SoundManager* m, int32_t instance, Sound3DParams* params)
{
    return m->Apply3DParams(instance, params);
}
inline int SoundManager_GetInstanceInfo(SoundManager* m, int32_t instance, SoundBufferInfo* info)
{
    return m->GetInstanceInfo(instance, info);
}
inline int SoundManager_ReleaseInstance(SoundManager* m, int32_t instance) { return m->ReleaseInstance(instance); }
// count is passed by address, so the manager can change it for the caller, while capacity is a
// plain value. The array's length is not known here, so capacity must not claim more room than
// instances has.
inline int SoundManager_FreeAllInstaces(SoundManager* m, int32_t* instances, int32_t* count, int32_t capacity)
{
    return m->FreeAllInstaces(instances, count, capacity);
}
inline int32_t SoundManager_GetLastInstance(SoundManager* m) { return m->GetLastInstance(); }

// Samples
inline int SoundManager_SetSoundReverbMix(SoundManager* m, SoundSample* sample, float mix)
{
    return m->SetSoundReverbMix(sample, mix);
}
// Compared with SoundManager_LoadSoundUser this has a different info callback type and a decode
// callback between close and the user pointer. The sample keeps its place right after the name in
// both.
inline int SoundManager_LoadSoundUserDecoded(SoundManager* m, const char* name, SoundSample* sample,
                                             SoundDecodedInfoCallback info, SoundReadCallback read,
                                             SoundCloseCallback close, SoundDecodeCallback decode, void* user,
                                             uint32_t flags)
{
    return m->LoadSoundUserDecoded(name, sample, info, read, close, decode, user, flags);
}
// The caller supplies the SoundSample and the data comes through callbacks. There is no seek
// callback, and the flags are the last argument, after the user pointer.
inline int SoundManager_LoadSoundUser(SoundManager* m, const char* name, SoundSample* sample, SoundInfoCallback info,
                                      SoundReadCallback read, SoundCloseCallback close, void* user, uint32_t flags)
{
    return m->LoadSoundUser(name, sample, info, read, close, user, flags);
}
inline int SoundManager_LoadSoundFile(SoundManager* m, const char* name, SoundSample* sample, uint32_t flags)
{
    return m->LoadSoundFile(name, sample, flags);
}
// No instance number comes back from this call. Use SoundManager_Create2DInstance when the caller
// needs one for later volume, pan or position changes.
inline int SoundManager_Play2D(SoundManager* m, SoundSample* sample, uint32_t playFlags)
{
    return m->Play2D(sample, playFlags);
}
inline int SoundManager_Play3D(SoundManager* m, SoundSample* sample, Sound3DParams* params, uint32_t playFlags)
{
    return m->Play3D(sample, params, playFlags);
}
// These calls name a sample and not one of its instances. To address a single instance, use the
// call with Instance in its name and the number that its creation gave.
inline int SoundManager_StopSound(SoundManager* m, SoundSample* sample) { return m->StopSound(sample); }
inline int SoundManager_IsSoundPlaying(SoundManager* m, SoundSample* sample) { return m->IsSoundPlaying(sample); }
inline int SoundManager_SetSoundVolume(SoundManager* m, SoundSample* sample, int32_t volume)
{
    return m->SetSoundVolume(sample, volume);
}
inline int SoundManager_SetSoundPan(SoundManager* m, SoundSample* sample, int32_t pan)
{
    return m->SetSoundPan(sample, pan);
}
// Frequency is signed and position, in the next call, unsigned, the same split as in the buffer
// and instance versions.
inline int SoundManager_SetSoundFrequency(SoundManager* m, SoundSample* sample, int32_t frequency)
{
    return m->SetSoundFrequency(sample, frequency);
}
inline int SoundManager_SetSoundPosition(SoundManager* m, SoundSample* sample, uint32_t position)
{
    return m->SetSoundPosition(sample, position);
}
// The sample goes to the manager, and this wrapper does not delete the SoundSample record or clear
// the caller's pointer.
inline int SoundManager_FreeSound(SoundManager* m, SoundSample* sample) { return m->FreeSound(sample); }
inline int SoundManager_ApplySound3DParams(SoundManager* m, SoundSample* sample, Sound3DParams* params)
{
    return m->ApplySound3DParams(sample, params);
}
// Just a name goes in and a status comes out. With neither a sample nor an instance number to
// hold, the caller has nothing to pass to the stop or volume calls afterwards.
inline int SoundManager_PlayOneShotFile(SoundManager* m, const char* name) { return m->PlayOneShotFile(name); }
// Its callbacks are info, read and close, as for loading a sample, again without seek.
inline int SoundManager_PlayOneShotUser(SoundManager* m, const char* name, SoundInfoCallback info,
                                        SoundReadCallback read, SoundCloseCallback close, void* user)
{
    return m->PlayOneShotUser(name, info, read, close, user);
}

// Listener and EAX
inline int SoundManager_SetEAXEnvironment(SoundManager* m, uint32_t environment)
{
    return m->SetEAXEnvironment(environment);
}
// This and the next two calls each send one float. To send several properties together, fill an
// EAX_REVERBPROPERTIES and use SoundManager_SetEAXListener.
inline int SoundManager_SetEAXVolume(SoundManager* m, float volume) { return m->SetEAXVolume(volume); }
inline int SoundManager_SetEAXDecayTime(SoundManager* m, float seconds) { return m->SetEAXDecayTime(seconds); }
inline int SoundManager_SetEAXDamping(SoundManager* m, float damping) { return m->SetEAXDamping(damping); }
inline int SoundManager_SetEAXListener(SoundManager* m, const EAX_REVERBPROPERTIES* values)
{
    return m->SetEAXListener(values);
}
// This is one of the few calls here that return nothing, so a caller gets no status to test.
inline void SoundManager_ResetListener(SoundManager* m) { m->ResetListener(); }
// The listener setters in this group have no apply argument, unlike the DirectSound listener
// wrappers further down; SoundManager_CommitListener is a call of its own.
inline int SoundManager_SetListenerDistanceFactor(SoundManager* m, float factor)
{
    return m->SetListenerDistanceFactor(factor);
}
inline int SoundManager_SetListenerDopplerFactor(SoundManager* m, float factor)
{
    return m->SetListenerDopplerFactor(factor);
}
inline int SoundManager_SetListenerRolloffFactor(SoundManager* m, float factor)
{
    return m->SetListenerRolloffFactor(factor);
}
// Front comes before top. Both are pointers of the same type, so exchanging them compiles and
// would turn the listener's view on its side.
inline int SoundManager_SetListenerOrientation(SoundManager* m, const D3DVECTOR* front, const D3DVECTOR* top)
{
    return m->SetListenerOrientation(front, top);
}
inline int SoundManager_SetListenerPosition(SoundManager* m, const D3DVECTOR* position)
{
    return m->SetListenerPosition(position);
}
inline int SoundManager_SetListenerVelocity(SoundManager* m, const D3DVECTOR* velocity)
{
    return m->SetListenerVelocity(velocity);
}
inline int SoundManager_CommitListener(SoundManager* m) { return m->CommitListener(); }

// 3D records
inline int SoundManager_Init3DParams(SoundManager* m, Sound3DParams* params) { return m->Init3DParams(params); }
// From here on the calls take a Sound3DParams record that belongs to the caller, and name no
// buffer, stream or instance. Pass the record to one of the apply, play or open calls to use it
// for a sound.
inline int SoundManager_Set3DConeAngles(SoundManager* m, Sound3DParams* params, uint32_t inside, uint32_t outside)
{
    return m->Set3DConeAngles(params, inside, outside);
}
inline int SoundManager_Set3DConeOrientation(SoundManager* m, Sound3DParams* params, const D3DVECTOR* orientation)
{
    return m->Set3DConeOrientation(params, orientation);
}
// SoundManager_Set3DConeOutsideVolumePercent has exactly the same argument types, so the compiler
// cannot tell a volume meant for one from a volume meant for the other.
inline int SoundManager_Set3DConeOutsideVolume(SoundManager* m, Sound3DParams* params, int32_t volume)
{
    return m->Set3DConeOutsideVolume(params, volume);
}
inline int SoundManager_Set3DMaxDistance(SoundManager* m, Sound3DParams* params, float distance)
{
    return m->Set3DMaxDistance(params, distance);
}
inline int SoundManager_Set3DMinDistance(SoundManager* m, Sound3DParams* params, float distance)
{
    return m->Set3DMinDistance(params, distance);
}
inline int SoundManager_Set3DMode(SoundManager* m, Sound3DParams* params, uint32_t mode)
{
    return m->Set3DMode(params, mode);
}
// The vector is passed by address and the record comes first, the reverse of nothing in this
// group: position, velocity and cone orientation all follow that order.
inline int SoundManager_Set3DPositionV(SoundManager* m, Sound3DParams* params, const D3DVECTOR* position)
{
    return m->Set3DPositionV(params, position);
}
inline int SoundManager_Set3DVelocityV(SoundManager* m, Sound3DParams* params, const D3DVECTOR* velocity)
{
    return m->Set3DVelocityV(params, velocity);
}
// Has the same arguments as SoundManager_Init3DParams, so the choice between the two ways of
// setting up a record lies in the function name alone.
inline int SoundManager_Init3DParamsDirected(SoundManager* m, Sound3DParams* params)
{
    return m->Init3DParamsDirected(params);
}
inline int SoundManager_Set3DConeOutsideVolumePercent(SoundManager* m, Sound3DParams* params, int32_t volume)
{
    return m->Set3DConeOutsideVolumePercent(params, volume);
}

// Accessors
inline IDirectSound* SoundManager_GetDirectSound(SoundManager* m) { return m->GetDirectSound(); }
// The device is const but the GUID returned is not. The pointer is handed on as the manager gave
// it, with no copy made here.
inline GUID* SoundManager_GetDeviceGuid(SoundManager* m, const SoundDeviceInfo* device)
{
    return m->GetDeviceGuid(device);
}
// Returns the DSCAPS record itself, whereas SoundManager_GetDeviceCaps returns an int status for
// the same kind of device record.
inline DSCAPS* SoundManager_GetDeviceCapsRecord(SoundManager* m, const SoundDeviceInfo* device)
{
    return m->GetDeviceCapsRecord(device);
}
// The configuration comes back by value, so there is no separate status.
// SoundManager_GetSpeakerConfig differs: it takes no device, returns a status and writes through a
// pointer.
inline uint32_t SoundManager_GetDeviceSpeakerConfig(SoundManager* m, const SoundDeviceInfo* device)
{
    return m->GetDeviceSpeakerConfig(device);
}
// The pointer fits the listener wrappers below. This function adds no reference, so do not Release
// it on the strength of this call alone.
inline IDirectSound3DListener* SoundManager_GetListenerInterface(SoundManager* m) { return m->GetListenerInterface(); }

// DirectSound call wrappers
inline HRESULT SoundManager_IDirectSound_Compact(SoundManager*, IDirectSound* ds)
{
    // Compacting on-board sound memory needs at least DSSCL_PRIORITY and fails while a buffer is
    // playing.
    return SoundManager::IDirectSound_Compact(ds);
}
// The manager parameter has no name because it is not used: it keeps the calling pattern the same
// as above, and the work goes to a static function. The interface is the argument that has to be
// valid, here and in the wrappers that follow.
inline HRESULT SoundManager_IDirectSound_CreateSoundBuffer(SoundManager*, IDirectSound* ds, const DSBUFFERDESC* desc,
                                                           IDirectSoundBuffer** buffer, IUnknown* outer)
{
    return SoundManager::IDirectSound_CreateSoundBuffer(ds, desc, buffer, outer);
}
// original comes before duplicate, and both are buffers of the same device object ds. Release the
// duplicate separately, as it is an interface in its own right.
inline HRESULT SoundManager_IDirectSound_DuplicateSoundBuffer(SoundManager*, IDirectSound* ds,
                                                              IDirectSoundBuffer* original,
                                                              IDirectSoundBuffer** duplicate)
{
    return SoundManager::IDirectSound_DuplicateSoundBuffer(ds, original, duplicate);
}
inline HRESULT SoundManager_IDirectSound_GetCaps(SoundManager*, IDirectSound* ds, DSCAPS* caps)
{
    return SoundManager::IDirectSound_GetCaps(ds, caps);
}
inline HRESULT SoundManager_IDirectSound_GetSpeakerConfig(SoundManager*, IDirectSound* ds, DWORD* config)
{
    return SoundManager::IDirectSound_GetSpeakerConfig(ds, config);
}
// A null device stands for the default sound device.
inline HRESULT SoundManager_IDirectSound_Initialize(SoundManager*, IDirectSound* ds, const GUID* device)
{
    return SoundManager::IDirectSound_Initialize(ds, device);
}
// Acts directly on the interface given, without telling the manager.
// SoundManager_SetCooperativeLevel is the route that goes through it.
inline HRESULT SoundManager_IDirectSound_SetCooperativeLevel(SoundManager*, IDirectSound* ds, HWND window, DWORD level)
{
    return SoundManager::IDirectSound_SetCooperativeLevel(ds, window, level);
}
inline HRESULT SoundManager_IDirectSound_SetSpeakerConfig(SoundManager*, IDirectSound* ds, DWORD config)
{
    return SoundManager::IDirectSound_SetSpeakerConfig(ds, config);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetAllParameters(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                  DS3DBUFFER* params)
{
    return SoundManager::IDirectSound3DBuffer_GetAllParameters(b3d, params);
}
// Two separate results arrive through the pointers, both in degrees, so one call reads the whole
// cone.
inline HRESULT SoundManager_IDirectSound3DBuffer_GetConeAngles(SoundManager*, IDirectSound3DBuffer* b3d, DWORD* inside,
                                                               DWORD* outside)
{
    return SoundManager::IDirectSound3DBuffer_GetConeAngles(b3d, inside, outside);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetConeOrientation(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                    D3DVECTOR* orientation)
{
    return SoundManager::IDirectSound3DBuffer_GetConeOrientation(b3d, orientation);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetConeOutsideVolume(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                      LONG* volume)
{
    return SoundManager::IDirectSound3DBuffer_GetConeOutsideVolume(b3d, volume);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetMaxDistance(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                float* distance)
{
    return SoundManager::IDirectSound3DBuffer_GetMaxDistance(b3d, distance);
}
// Reads the distance at which attenuation starts; DirectSound's default is 1.0 in the caller's
// distance units.
inline HRESULT SoundManager_IDirectSound3DBuffer_GetMinDistance(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                float* distance)
{
    return SoundManager::IDirectSound3DBuffer_GetMinDistance(b3d, distance);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetMode(SoundManager*, IDirectSound3DBuffer* b3d, DWORD* mode)
{
    return SoundManager::IDirectSound3DBuffer_GetMode(b3d, mode);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetPosition(SoundManager*, IDirectSound3DBuffer* b3d,
                                                             D3DVECTOR* position)
{
    return SoundManager::IDirectSound3DBuffer_GetPosition(b3d, position);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_GetVelocity(SoundManager*, IDirectSound3DBuffer* b3d,
                                                             D3DVECTOR* velocity)
{
    return SoundManager::IDirectSound3DBuffer_GetVelocity(b3d, velocity);
}
// Setting all parameters together costs one call in place of several, but dwSize and each other
// field must be filled in, since the whole record replaces the old settings.
inline HRESULT SoundManager_IDirectSound3DBuffer_SetAllParameters(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                  const DS3DBUFFER* params, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetAllParameters(b3d, params, apply);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_SetConeAngles(SoundManager*, IDirectSound3DBuffer* b3d, DWORD inside,
                                                               DWORD outside, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetConeAngles(b3d, inside, outside, apply);
}
// The direction has no effect on the sound until the cone angles are narrower than the default of
// 360 degrees, which covers every direction.
inline HRESULT SoundManager_IDirectSound3DBuffer_SetConeOrientation(SoundManager*, IDirectSound3DBuffer* b3d, float x,
                                                                    float y, float z, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetConeOrientation(b3d, x, y, z, apply);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_SetConeOutsideVolume(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                      LONG volume, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetConeOutsideVolume(b3d, volume, apply);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_SetMaxDistance(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                float distance, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetMaxDistance(b3d, distance, apply);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_SetMinDistance(SoundManager*, IDirectSound3DBuffer* b3d,
                                                                float distance, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetMinDistance(b3d, distance, apply);
}
// The mode decides what a position means: in DS3DMODE_NORMAL it is in world space, in
// DS3DMODE_HEADRELATIVE it is relative to the listener, and DS3DMODE_DISABLE turns 3D processing
// off for the buffer.
inline HRESULT SoundManager_IDirectSound3DBuffer_SetMode(SoundManager*, IDirectSound3DBuffer* b3d, DWORD mode,
                                                         DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetMode(b3d, mode, apply);
}
// Unlike SoundManager_Set3DPositionV, which fills a record from a vector, this sends three floats
// to a DirectSound buffer.
inline HRESULT SoundManager_IDirectSound3DBuffer_SetPosition(SoundManager*, IDirectSound3DBuffer* b3d, float x, float y,
                                                             float z, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetPosition(b3d, x, y, z, apply);
}
inline HRESULT SoundManager_IDirectSound3DBuffer_SetVelocity(SoundManager*, IDirectSound3DBuffer* b3d, float x, float y,
                                                             float z, DWORD apply)
{
    return SoundManager::IDirectSound3DBuffer_SetVelocity(b3d, x, y, z, apply);
}
// Needed after listener or 3D buffer setters called with DS3D_DEFERRED; until then those values
// have no audible effect.
inline HRESULT SoundManager_IDirectSound3DListener_CommitDeferredSettings(SoundManager*, IDirectSound3DListener* l)
{
    return SoundManager::IDirectSound3DListener_CommitDeferredSettings(l);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetAllParameters(SoundManager*, IDirectSound3DListener* l,
                                                                    DS3DLISTENER* params)
{
    return SoundManager::IDirectSound3DListener_GetAllParameters(l, params);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetDistanceFactor(SoundManager*, IDirectSound3DListener* l,
                                                                     float* factor)
{
    return SoundManager::IDirectSound3DListener_GetDistanceFactor(l, factor);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetDopplerFactor(SoundManager*, IDirectSound3DListener* l,
                                                                    float* factor)
{
    return SoundManager::IDirectSound3DListener_GetDopplerFactor(l, factor);
}
// front and top are filled by one call, so the pair belongs to the same moment.
inline HRESULT SoundManager_IDirectSound3DListener_GetOrientation(SoundManager*, IDirectSound3DListener* l,
                                                                  D3DVECTOR* front, D3DVECTOR* top)
{
    return SoundManager::IDirectSound3DListener_GetOrientation(l, front, top);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetPosition(SoundManager*, IDirectSound3DListener* l,
                                                               D3DVECTOR* position)
{
    return SoundManager::IDirectSound3DListener_GetPosition(l, position);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetRolloffFactor(SoundManager*, IDirectSound3DListener* l,
                                                                    float* factor)
{
    return SoundManager::IDirectSound3DListener_GetRolloffFactor(l, factor);
}
inline HRESULT SoundManager_IDirectSound3DListener_GetVelocity(SoundManager*, IDirectSound3DListener* l,
                                                               D3DVECTOR* velocity)
{
    return SoundManager::IDirectSound3DListener_GetVelocity(l, velocity);
}
inline HRESULT SoundManager_IDirectSound3DListener_SetAllParameters(SoundManager*, IDirectSound3DListener* l,
                                                                    const DS3DLISTENER* params, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetAllParameters(l, params, apply);
}
inline HRESULT SoundManager_IDirectSound3DListener_SetDistanceFactor(SoundManager*, IDirectSound3DListener* l,
                                                                     float factor, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetDistanceFactor(l, factor, apply);
}
// 1.0 is the natural Doppler effect and 0 switches it off; DirectSound accepts values up to 10.
inline HRESULT SoundManager_IDirectSound3DListener_SetDopplerFactor(SoundManager*, IDirectSound3DListener* l,
                                                                    float factor, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetDopplerFactor(l, factor, apply);
}
// The six floats have one type, so the compiler cannot catch a wrong order. An upright listener
// facing along +z is 0, 0, 1 for front and 0, 1, 0 for top.
inline HRESULT SoundManager_IDirectSound3DListener_SetOrientation(SoundManager*, IDirectSound3DListener* l,
                                                                  float frontX, float frontY, float frontZ, float topX,
                                                                  float topY, float topZ, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetOrientation(l, frontX, frontY, frontZ, topX, topY, topZ, apply);
}
inline HRESULT SoundManager_IDirectSound3DListener_SetPosition(SoundManager*, IDirectSound3DListener* l, float x,
                                                               float y, float z, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetPosition(l, x, y, z, apply);
}
// 1.0 is the natural falloff, 0 removes distance attenuation and 10 is the upper limit.
inline HRESULT SoundManager_IDirectSound3DListener_SetRolloffFactor(SoundManager*, IDirectSound3DListener* l,
                                                                    float factor, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetRolloffFactor(l, factor, apply);
}
inline HRESULT SoundManager_IDirectSound3DListener_SetVelocity(SoundManager*, IDirectSound3DListener* l, float x,
                                                               float y, float z, DWORD apply)
{
    return SoundManager::IDirectSound3DListener_SetVelocity(l, x, y, z, apply);
}
inline HRESULT SoundManager_IDirectSoundBuffer_GetCaps(SoundManager*, IDirectSoundBuffer* b, DSBCAPS* caps)
{
    return SoundManager::IDirectSoundBuffer_GetCaps(b, caps);
}
// The write position runs ahead of the play position. The bytes between them are already committed
// to the hardware and should not be overwritten, so streaming code fills from the write position
// onwards.
inline HRESULT SoundManager_IDirectSoundBuffer_GetCurrentPosition(SoundManager*, IDirectSoundBuffer* b, DWORD* play,
                                                                  DWORD* write)
{
    return SoundManager::IDirectSoundBuffer_GetCurrentPosition(b, play, write);
}
inline HRESULT SoundManager_IDirectSoundBuffer_GetFormat(SoundManager*, IDirectSoundBuffer* b, WAVEFORMATEX* format,
                                                         DWORD sizeAllocated, DWORD* sizeWritten)
{
    return SoundManager::IDirectSoundBuffer_GetFormat(b, format, sizeAllocated, sizeWritten);
}
inline HRESULT SoundManager_IDirectSoundBuffer_GetFrequency(SoundManager*, IDirectSoundBuffer* b, DWORD* frequency)
{
    return SoundManager::IDirectSoundBuffer_GetFrequency(b, frequency);
}
inline HRESULT SoundManager_IDirectSoundBuffer_GetPan(SoundManager*, IDirectSoundBuffer* b, LONG* pan)
{
    return SoundManager::IDirectSoundBuffer_GetPan(b, pan);
}
// status is a set of bits, so test DSBSTATUS_PLAYING or DSBSTATUS_BUFFERLOST with a mask and not
// by equality: a looping buffer has more than one bit set.
inline HRESULT SoundManager_IDirectSoundBuffer_GetStatus(SoundManager*, IDirectSoundBuffer* b, DWORD* status)
{
    return SoundManager::IDirectSoundBuffer_GetStatus(b, status);
}
inline HRESULT SoundManager_IDirectSoundBuffer_GetVolume(SoundManager*, IDirectSoundBuffer* b, LONG* volume)
{
    return SoundManager::IDirectSoundBuffer_GetVolume(b, volume);
}
inline HRESULT SoundManager_IDirectSoundBuffer_Initialize(SoundManager*, IDirectSoundBuffer* b,
                                                          IDirectSound* directSound, const DSBUFFERDESC* desc)
{
    return SoundManager::IDirectSoundBuffer_Initialize(b, directSound, desc);
}
// When the result is DSERR_BUFFERLOST, restore the buffer and lock again. Keep the two pointers
// and sizes, since the matching unlock needs them.
inline HRESULT SoundManager_IDirectSoundBuffer_Lock(SoundManager*, IDirectSoundBuffer* b, DWORD offset, DWORD bytes,
                                                    void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                                                    DWORD flags)
{
    return SoundManager::IDirectSoundBuffer_Lock(b, offset, bytes, audio1, bytes1, audio2, bytes2, flags);
}
// Pass DSBPLAY_LOOPING in flags to repeat the buffer; without it playback stops at the end. The
// buffer plays from its current position and not necessarily from the start.
inline HRESULT SoundManager_IDirectSoundBuffer_Play(SoundManager*, IDirectSoundBuffer* b, DWORD reserved,
                                                    DWORD priority, DWORD flags)
{
    return SoundManager::IDirectSoundBuffer_Play(b, reserved, priority, flags);
}
inline HRESULT SoundManager_IDirectSoundBuffer_Restore(SoundManager*, IDirectSoundBuffer* b)
{
    return SoundManager::IDirectSoundBuffer_Restore(b);
}
// The position is an offset in bytes. For 16-bit stereo a frame is 4 bytes, so frame 100 is at
// offset 400.
inline HRESULT SoundManager_IDirectSoundBuffer_SetCurrentPosition(SoundManager*, IDirectSoundBuffer* b, DWORD position)
{
    return SoundManager::IDirectSoundBuffer_SetCurrentPosition(b, position);
}
// For the primary buffer alone: a secondary buffer has its format fixed when it is created.
inline HRESULT SoundManager_IDirectSoundBuffer_SetFormat(SoundManager*, IDirectSoundBuffer* b,
                                                         const WAVEFORMATEX* format)
{
    return SoundManager::IDirectSoundBuffer_SetFormat(b, format);
}
// Changes the playback rate and with it the pitch: a 22050 Hz sound played at 44100 takes half the
// time and is an octave higher. 0 brings back the original rate.
inline HRESULT SoundManager_IDirectSoundBuffer_SetFrequency(SoundManager*, IDirectSoundBuffer* b, DWORD frequency)
{
    return SoundManager::IDirectSoundBuffer_SetFrequency(b, frequency);
}
// Runs from -10000 to 10000 in hundredths of a decibel, with 0 in the centre. A negative value
// quietens the right channel and a positive one the left.
inline HRESULT SoundManager_IDirectSoundBuffer_SetPan(SoundManager*, IDirectSoundBuffer* b, LONG pan)
{
    return SoundManager::IDirectSoundBuffer_SetPan(b, pan);
}
// DirectSound can attenuate but not amplify: 0 is the full level, -600 is 6 dB quieter, or about
// half the amplitude, and -10000 is silence.
inline HRESULT SoundManager_IDirectSoundBuffer_SetVolume(SoundManager*, IDirectSoundBuffer* b, LONG volume)
{
    return SoundManager::IDirectSoundBuffer_SetVolume(b, volume);
}
// Stopping keeps the current position, so a later play goes on from there. Set the position to 0
// first to start from the beginning.
inline HRESULT SoundManager_IDirectSoundBuffer_Stop(SoundManager*, IDirectSoundBuffer* b)
{
    return SoundManager::IDirectSoundBuffer_Stop(b);
}
// Should follow a lock as soon as the data is written. If the lock did not wrap, audio2 is null
// and bytes2 is 0.
inline HRESULT SoundManager_IDirectSoundBuffer_Unlock(SoundManager*, IDirectSoundBuffer* b, void* audio1, DWORD bytes1,
                                                      void* audio2, DWORD bytes2)
{
    return SoundManager::IDirectSoundBuffer_Unlock(b, audio1, bytes1, audio2, bytes2);
}
// The last pointer receives the number of bytes stored, which may be below dataLength, so read no
// further than that into propertyData.
inline HRESULT SoundManager_IKsPropertySet_Get(SoundManager*, IKsPropertySet* p, REFGUID set, ULONG id,
                                               void* instanceData, ULONG instanceLength, void* propertyData,
                                               ULONG dataLength, ULONG* bytesReturned)
{
    return SoundManager::IKsPropertySet_Get(p, set, id, instanceData, instanceLength, propertyData, dataLength,
                                            bytesReturned);
}
inline HRESULT SoundManager_IKsPropertySet_QuerySupport(SoundManager*, IKsPropertySet* p, REFGUID set, ULONG id,
                                                        ULONG* support)
{
    return SoundManager::IKsPropertySet_QuerySupport(p, set, id, support);
}
// Takes no bytesReturned, as nothing is read back. Both lengths are in bytes and must match the
// data behind their pointers.
inline HRESULT SoundManager_IKsPropertySet_Set(SoundManager*, IKsPropertySet* p, REFGUID set, ULONG id,
                                               void* instanceData, ULONG instanceLength, void* propertyData,
                                               ULONG dataLength)
{
    return SoundManager::IKsPropertySet_Set(p, set, id, instanceData, instanceLength, propertyData, dataLength);
}

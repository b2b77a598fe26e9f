/*
 * Gives DirectSound COM methods the form of static functions that take the interface pointer as
 * their first argument. A call passes straight through to the object and its HRESULT comes
 * straight back, so failures are for the caller to test. No state is kept and no pointer is
 * checked: the interface must be live when the call is made. The wrappers add no AddRef or Release
 * of their own, so reference counts change just as the DirectSound method itself changes them.
 */
#pragma once
// One-call wrappers of the DirectSound methods: SoundManager::<Interface>_<Method>
// (the interface, the method's arguments) calls that method and returns its
// result unchanged. SoundManager inherits them; the flat interface offers them
// as SoundManager_<Interface>_<Method>.
#include "dsound/DSound.h"

// There are no data members and no virtual functions, so inheriting this adds names to a class but
// no state.
struct SoundDirectSoundCalls {
    // IDirectSound
    static HRESULT IDirectSound_Compact(IDirectSound* ds) { return ds->Compact(); }
    // On success *buffer carries a reference that the caller must Release. DirectSound buffers
    // cannot be aggregated, so outer has to be null.
    static HRESULT IDirectSound_CreateSoundBuffer(IDirectSound* ds, const DSBUFFERDESC* desc,
                                                  IDirectSoundBuffer** buffer, IUnknown* outer)
    {
        return ds->CreateSoundBuffer(desc, buffer, outer);
    }
    // The duplicate shares the sample memory of the original, so writing through one changes what
    // both play. Volume, pan, frequency and play position are separate for each.
    static HRESULT IDirectSound_DuplicateSoundBuffer(IDirectSound* ds, IDirectSoundBuffer* original,
                                                     IDirectSoundBuffer** duplicate)
    {
        return ds->DuplicateSoundBuffer(original, duplicate);
    }
    // caps->dwSize must be set before the call, since DirectSound uses it to check the record.
    static HRESULT IDirectSound_GetCaps(IDirectSound* ds, DSCAPS* caps) { return ds->GetCaps(caps); }
    // The value is packed: the low part names the speaker setup, and for stereo the third byte
    // holds the angle. Stereo (4) with a 20 degree angle is 4 | (20 << 16) = 0x00140004.
    static HRESULT IDirectSound_GetSpeakerConfig(IDirectSound* ds, DWORD* config)
    {
        return ds->GetSpeakerConfig(config);
    }
    // Meant for an object made with CoCreateInstance. One from DirectSoundCreate is already
    // initialised and refuses a second call.
    static HRESULT IDirectSound_Initialize(IDirectSound* ds, const GUID* device) { return ds->Initialize(device); }
    // Call this before playing buffers. The level also decides whether the primary buffer's format
    // may be changed, which takes DSSCL_PRIORITY or higher.
    static HRESULT IDirectSound_SetCooperativeLevel(IDirectSound* ds, HWND window, DWORD level)
    {
        return ds->SetCooperativeLevel(window, level);
    }
    static HRESULT IDirectSound_SetSpeakerConfig(IDirectSound* ds, DWORD config)
    {
        return ds->SetSpeakerConfig(config);
    }
    // IDirectSound3DBuffer
    static HRESULT IDirectSound3DBuffer_GetAllParameters(IDirectSound3DBuffer* b3d, DS3DBUFFER* params)
    {
        // As with the device caps, dwSize in the record must be filled in first.
        return b3d->GetAllParameters(params);
    }
    static HRESULT IDirectSound3DBuffer_GetConeAngles(IDirectSound3DBuffer* b3d, DWORD* inside, DWORD* outside)
    {
        return b3d->GetConeAngles(inside, outside);
    }
    static HRESULT IDirectSound3DBuffer_GetConeOrientation(IDirectSound3DBuffer* b3d, D3DVECTOR* orientation)
    {
        return b3d->GetConeOrientation(orientation);
    }
    static HRESULT IDirectSound3DBuffer_GetConeOutsideVolume(IDirectSound3DBuffer* b3d, LONG* volume)
    {
        return b3d->GetConeOutsideVolume(volume);
    }
    static HRESULT IDirectSound3DBuffer_GetMaxDistance(IDirectSound3DBuffer* b3d, float* distance)
    {
        return b3d->GetMaxDistance(distance);
    }
    static HRESULT IDirectSound3DBuffer_GetMinDistance(IDirectSound3DBuffer* b3d, float* distance)
    {
        return b3d->GetMinDistance(distance);
    }
    static HRESULT IDirectSound3DBuffer_GetMode(IDirectSound3DBuffer* b3d, DWORD* mode) { return b3d->GetMode(mode); }
    static HRESULT IDirectSound3DBuffer_GetPosition(IDirectSound3DBuffer* b3d, D3DVECTOR* position)
    {
        return b3d->GetPosition(position);
    }
    static HRESULT IDirectSound3DBuffer_GetVelocity(IDirectSound3DBuffer* b3d, D3DVECTOR* velocity)
    {
        return b3d->GetVelocity(velocity);
    }
    // apply chooses the moment of the change, here and in the other 3D setters: DS3D_IMMEDIATE
    // acts at once, while DS3D_DEFERRED waits for CommitDeferredSettings on the listener.
    static HRESULT IDirectSound3DBuffer_SetAllParameters(IDirectSound3DBuffer* b3d, const DS3DBUFFER* params,
                                                         DWORD apply)
    {
        return b3d->SetAllParameters(params, apply);
    }
    // Angles are in degrees across the whole cone, and outside must not be smaller than inside.
    // With 90 and 180, a listener up to 45 degrees off the axis is inside, and one beyond 90
    // degrees is outside.
    static HRESULT IDirectSound3DBuffer_SetConeAngles(IDirectSound3DBuffer* b3d, DWORD inside, DWORD outside,
                                                      DWORD apply)
    {
        return b3d->SetConeAngles(inside, outside, apply);
    }
    static HRESULT IDirectSound3DBuffer_SetConeOrientation(IDirectSound3DBuffer* b3d, float x, float y, float z,
                                                           DWORD apply)
    {
        return b3d->SetConeOrientation(x, y, z, apply);
    }
    // Hundredths of a decibel, from -10000 to 0, added to the buffer's own volume outside the
    // outer cone.
    static HRESULT IDirectSound3DBuffer_SetConeOutsideVolume(IDirectSound3DBuffer* b3d, LONG volume, DWORD apply)
    {
        return b3d->SetConeOutsideVolume(volume, apply);
    }
    // Beyond this distance the sound gets no quieter; it is not cut off unless the buffer was
    // created with DSBCAPS_MUTE3DATMAXDISTANCE.
    static HRESULT IDirectSound3DBuffer_SetMaxDistance(IDirectSound3DBuffer* b3d, float distance, DWORD apply)
    {
        return b3d->SetMaxDistance(distance, apply);
    }
    // Closer than this the sound gets no louder. With the default rolloff, each doubling of the
    // distance past it halves the amplitude.
    static HRESULT IDirectSound3DBuffer_SetMinDistance(IDirectSound3DBuffer* b3d, float distance, DWORD apply)
    {
        return b3d->SetMinDistance(distance, apply);
    }
    static HRESULT IDirectSound3DBuffer_SetMode(IDirectSound3DBuffer* b3d, DWORD mode, DWORD apply)
    {
        return b3d->SetMode(mode, apply);
    }
    static HRESULT IDirectSound3DBuffer_SetPosition(IDirectSound3DBuffer* b3d, float x, float y, float z, DWORD apply)
    {
        return b3d->SetPosition(x, y, z, apply);
    }
    // Velocity feeds the Doppler shift and does not move the source, so SetPosition is still
    // needed as the source travels.
    static HRESULT IDirectSound3DBuffer_SetVelocity(IDirectSound3DBuffer* b3d, float x, float y, float z, DWORD apply)
    {
        return b3d->SetVelocity(x, y, z, apply);
    }
    // IDirectSound3DListener
    static HRESULT IDirectSound3DListener_CommitDeferredSettings(IDirectSound3DListener* l)
    {
        // One commit applies the deferred changes of the listener and of the 3D buffers together,
        // so a moving scene changes in a single step.
        return l->CommitDeferredSettings();
    }
    static HRESULT IDirectSound3DListener_GetAllParameters(IDirectSound3DListener* l, DS3DLISTENER* params)
    {
        return l->GetAllParameters(params);
    }
    static HRESULT IDirectSound3DListener_GetDistanceFactor(IDirectSound3DListener* l, float* factor)
    {
        return l->GetDistanceFactor(factor);
    }
    static HRESULT IDirectSound3DListener_GetDopplerFactor(IDirectSound3DListener* l, float* factor)
    {
        return l->GetDopplerFactor(factor);
    }
    static HRESULT IDirectSound3DListener_GetOrientation(IDirectSound3DListener* l, D3DVECTOR* front, D3DVECTOR* top)
    {
        return l->GetOrientation(front, top);
    }
    static HRESULT IDirectSound3DListener_GetPosition(IDirectSound3DListener* l, D3DVECTOR* position)
    {
        return l->GetPosition(position);
    }
    static HRESULT IDirectSound3DListener_GetRolloffFactor(IDirectSound3DListener* l, float* factor)
    {
        return l->GetRolloffFactor(factor);
    }
    static HRESULT IDirectSound3DListener_GetVelocity(IDirectSound3DListener* l, D3DVECTOR* velocity)
    {
        return l->GetVelocity(velocity);
    }
    static HRESULT IDirectSound3DListener_SetAllParameters(IDirectSound3DListener* l, const DS3DLISTENER* params,
                                                           DWORD apply)
    {
        return l->SetAllParameters(params, apply);
    }
    // The factor is metres per unit of the caller's vectors: a world measured in feet uses 0.3048.
    static HRESULT IDirectSound3DListener_SetDistanceFactor(IDirectSound3DListener* l, float factor, DWORD apply)
    {
        return l->SetDistanceFactor(factor, apply);
    }
    static HRESULT IDirectSound3DListener_SetDopplerFactor(IDirectSound3DListener* l, float factor, DWORD apply)
    {
        return l->SetDopplerFactor(factor, apply);
    }
    // The first three floats are the front vector and the next three the top vector. The two
    // should be at right angles.
    static HRESULT IDirectSound3DListener_SetOrientation(IDirectSound3DListener* l, float frontX, float frontY,
                                                         float frontZ, float topX, float topY, float topZ, DWORD apply)
    {
        return l->SetOrientation(frontX, frontY, frontZ, topX, topY, topZ, apply);
    }
    static HRESULT IDirectSound3DListener_SetPosition(IDirectSound3DListener* l, float x, float y, float z, DWORD apply)
    {
        return l->SetPosition(x, y, z, apply);
    }
    static HRESULT IDirectSound3DListener_SetRolloffFactor(IDirectSound3DListener* l, float factor, DWORD apply)
    {
        return l->SetRolloffFactor(factor, apply);
    }
    static HRESULT IDirectSound3DListener_SetVelocity(IDirectSound3DListener* l, float x, float y, float z, DWORD apply)
    {
        return l->SetVelocity(x, y, z, apply);
    }
    // IDirectSoundBuffer
    static HRESULT IDirectSoundBuffer_GetCaps(IDirectSoundBuffer* b, DSBCAPS* caps) { return b->GetCaps(caps); }
    static HRESULT IDirectSoundBuffer_GetCurrentPosition(IDirectSoundBuffer* b, DWORD* play, DWORD* write)
    {
        return b->GetCurrentPosition(play, write);
    }
    // With a null format and a size of 0, sizeWritten reports the bytes needed, so a caller can
    // allocate and ask again.
    static HRESULT IDirectSoundBuffer_GetFormat(IDirectSoundBuffer* b, WAVEFORMATEX* format, DWORD sizeAllocated,
                                                DWORD* sizeWritten)
    {
        return b->GetFormat(format, sizeAllocated, sizeWritten);
    }
    static HRESULT IDirectSoundBuffer_GetFrequency(IDirectSoundBuffer* b, DWORD* frequency)
    {
        return b->GetFrequency(frequency);
    }
    static HRESULT IDirectSoundBuffer_GetPan(IDirectSoundBuffer* b, LONG* pan) { return b->GetPan(pan); }
    static HRESULT IDirectSoundBuffer_GetStatus(IDirectSoundBuffer* b, DWORD* status) { return b->GetStatus(status); }
    static HRESULT IDirectSoundBuffer_GetVolume(IDirectSoundBuffer* b, LONG* volume) { return b->GetVolume(volume); }
    static HRESULT IDirectSoundBuffer_Initialize(IDirectSoundBuffer* b, IDirectSound* directSound,
                                                 const DSBUFFERDESC* desc)
    {
        return b->Initialize(directSound, desc);
    }
    // The buffer is circular, so a range that passes the end comes back in two pieces. Locking 300
    // bytes at offset 900 of a 1000 byte buffer gives 100 bytes in audio1 and 200 in audio2.
    // Without a wrap audio2 is null.
    static HRESULT IDirectSoundBuffer_Lock(IDirectSoundBuffer* b, DWORD offset, DWORD bytes, void** audio1,
                                           DWORD* bytes1, void** audio2, DWORD* bytes2, DWORD flags)
    {
        return b->Lock(offset, bytes, audio1, bytes1, audio2, bytes2, flags);
    }
    // reserved must be 0, and priority matters just for buffers created with DSBCAPS_LOCDEFER.
    static HRESULT IDirectSoundBuffer_Play(IDirectSoundBuffer* b, DWORD reserved, DWORD priority, DWORD flags)
    {
        return b->Play(reserved, priority, flags);
    }
    // This brings back the memory of a lost buffer but not its contents, so the samples must be
    // written again before playing.
    static HRESULT IDirectSoundBuffer_Restore(IDirectSoundBuffer* b) { return b->Restore(); }
    static HRESULT IDirectSoundBuffer_SetCurrentPosition(IDirectSoundBuffer* b, DWORD position)
    {
        return b->SetCurrentPosition(position);
    }
    static HRESULT IDirectSoundBuffer_SetFormat(IDirectSoundBuffer* b, const WAVEFORMATEX* format)
    {
        return b->SetFormat(format);
    }
    static HRESULT IDirectSoundBuffer_SetFrequency(IDirectSoundBuffer* b, DWORD frequency)
    {
        return b->SetFrequency(frequency);
    }
    static HRESULT IDirectSoundBuffer_SetPan(IDirectSoundBuffer* b, LONG pan) { return b->SetPan(pan); }
    static HRESULT IDirectSoundBuffer_SetVolume(IDirectSoundBuffer* b, LONG volume) { return b->SetVolume(volume); }
    static HRESULT IDirectSoundBuffer_Stop(IDirectSoundBuffer* b) { return b->Stop(); }
    // Takes the pointers that Lock returned, with the bytes really written to each piece, which
    // may be fewer than were locked.
    static HRESULT IDirectSoundBuffer_Unlock(IDirectSoundBuffer* b, void* audio1, DWORD bytes1, void* audio2,
                                             DWORD bytes2)
    {
        return b->Unlock(audio1, bytes1, audio2, bytes2);
    }
    // IKsPropertySet
    static HRESULT IKsPropertySet_Get(IKsPropertySet* p, REFGUID set, ULONG id, void* instanceData,
                                      ULONG instanceLength, void* propertyData, ULONG dataLength, ULONG* bytesReturned)
    {
        return p->Get(set, id, instanceData, instanceLength, propertyData, dataLength, bytesReturned);
    }
    // support receives a bit mask: KSPROPERTY_SUPPORT_GET and KSPROPERTY_SUPPORT_SET tell whether
    // Get and Set will work for this property.
    static HRESULT IKsPropertySet_QuerySupport(IKsPropertySet* p, REFGUID set, ULONG id, ULONG* support)
    {
        return p->QuerySupport(set, id, support);
    }
    static HRESULT IKsPropertySet_Set(IKsPropertySet* p, REFGUID set, ULONG id, void* instanceData,
                                      ULONG instanceLength, void* propertyData, ULONG dataLength)
    {
        return p->Set(set, id, instanceData, instanceLength, propertyData, dataLength);
    }
};

#pragma once
// The layer's calls by name, as tests make them fail (DSoundLoopback.h).
enum class DSoundOp {
    Create,                // DirectSoundCreate
    Enumerate,             // DirectSoundEnumerateA
    SetCooperativeLevel,
    GetCaps,               // of the device
    GetSpeakerConfig,
    SetSpeakerConfig,
    CreateSoundBuffer,
    DuplicateSoundBuffer,
    SetFormat,
    QueryListener,         // QueryInterface for the 3D listener
    Query3DBuffer,         // QueryInterface for the 3D buffer
    QueryPropertySet,      // QueryInterface for the property set
    GetBufferCaps,
    GetFormat,
    GetStatus,
    GetCurrentPosition,
    SetCurrentPosition,
    Lock,
    Unlock,
    Restore,
    Play,
    Stop,
    SetVolume,
    SetPan,
    SetFrequency,
    PropertySet,           // IKsPropertySet::Set
    PropertyQuerySupport,  // IKsPropertySet::QuerySupport
    Count
};

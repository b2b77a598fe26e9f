#pragma once
// The records, call-backs and numbers of the sound library. Every record the
// library exchanges with its caller starts with a 32-bit size field holding
// the record's own size value; a record whose field differs (0 after it was
// freed) is refused.
#include "dsound/DSound.h"
#include "platwin/WinHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SoundManager;

constexpr int32_t SOUND_VERSION = 109028;

// Size field values of the records.
constexpr uint32_t SOUND_DEVICEINFO_SIZE = 24;
constexpr uint32_t SOUND_SAMPLE_SIZE = 96;
constexpr uint32_t SOUND_BUFFER_SIZE = 132;
constexpr uint32_t SOUND_STREAM_SIZE = 84;
constexpr uint32_t SOUND_3DPARAMS_SIZE = 68;
constexpr uint32_t SOUND_LISTENER_SIZE = 88;

// Open flags.
constexpr uint32_t SOUND_OPEN_3D = 0x1;
constexpr uint32_t SOUND_OPEN_2D = 0x2;
constexpr uint32_t SOUND_OPEN_KEEP_INSTANCES = 0x10;  // a stopped instance stays until released
constexpr uint32_t SOUND_OPEN_EMULATE_3D = 0x20;      // 3D sounds on 2D buffers, panned by the library
constexpr uint32_t SOUND_OPEN_NO_WORKER = 0x40;       // no notification thread
constexpr uint32_t SOUND_OPEN_TIMER = 0x80;           // with NO_WORKER: a multimedia timer instead

// Play flags.
constexpr uint32_t SOUND_PLAY_LOOP = 0x1;
constexpr uint32_t SOUND_PLAY_PARAMS = 0x2;  // apply the stored play parameters

// Buffer flags.
constexpr uint32_t SOUND_BUFFER_LOOP = 0x1;
constexpr uint32_t SOUND_BUFFER_CIRCULAR = 0x10;
constexpr uint32_t SOUND_BUFFER_PAUSED = 0x40;
constexpr uint32_t SOUND_BUFFER_HELD_BIT = 0x80;         // held by an instance or a stream
constexpr uint32_t SOUND_BUFFER_HELD_INSTANCE = 0x80000;  // held by an instance
constexpr uint32_t SOUND_BUFFER_HELD = SOUND_BUFFER_HELD_BIT | SOUND_BUFFER_HELD_INSTANCE;
constexpr uint32_t SOUND_BUFFER_NOTIFY = 0x100;
constexpr uint32_t SOUND_BUFFER_EMULATED_3D = 0x100000;

// Buffer kinds: exactly one of 3D and 2D, optionally with NOTIFY, and
// EMULATED_3D with 2D.
constexpr uint32_t SOUND_KIND_3D = 0x1;
constexpr uint32_t SOUND_KIND_2D = 0x2;
constexpr uint32_t SOUND_KIND_NOTIFY = 0x8;
constexpr uint32_t SOUND_KIND_EMULATED_3D = 0x20;

// Sample flags.
constexpr uint32_t SOUND_SAMPLE_ON_DEMAND = 0x200;   // data read again for every new buffer
constexpr uint32_t SOUND_SAMPLE_OWNS_USER = 0x400;   // the user value is the library's (freed with std::free)
constexpr uint32_t SOUND_SAMPLE_DECODED = 0x40000;  // data is undecoded source

// Stream open flags.
constexpr uint32_t SOUND_STREAM_LOOP = 0x1;
constexpr uint32_t SOUND_STREAM_PARAMS = 0x2;      // apply the stored play parameters when starting
constexpr uint32_t SOUND_STREAM_LOOPING = 0x8;     // loop; set on the stream (and its buffer) by LOOP too
constexpr uint32_t SOUND_STREAM_CHUNKING = 0x20;   // chunking from SetStreamChunking
constexpr uint32_t SOUND_STREAM_OWNS_USER = 0x400;  // the user value is the library's (freed with std::free)

// Origins of a stream's seek call-back.
constexpr uint32_t SOUND_SEEK_SET = 1;
constexpr uint32_t SOUND_SEEK_CUR = 2;
constexpr uint32_t SOUND_SEEK_END = 4;

// File names, plain or compound, are at most this long.
constexpr size_t SOUND_MAX_PATH = 260;

// Notification entry flags.
constexpr uint32_t SOUND_NOTIFY_PERCENT = 0x1;
constexpr uint32_t SOUND_NOTIFY_BYTES = 0x2;

// Error codes (lastError).
constexpr int32_t SOUND_ERR_ALREADY_OPENED = -1010;
constexpr int32_t SOUND_ERR_NOT_OPENED_CLOSE = -1020;
constexpr int32_t SOUND_ERR_CREATE_DEVICE = -1030;
constexpr int32_t SOUND_ERR_COOPERATIVE_LEVEL = -1040;
constexpr int32_t SOUND_ERR_PRIMARY_FORMAT = -1050;
constexpr int32_t SOUND_ERR_NOT_OPENED = -1060;
constexpr int32_t SOUND_ERR_NO_PRIMARY = -1070;
constexpr int32_t SOUND_ERR_ENUMERATE = -1080;
constexpr int32_t SOUND_ERR_CREATE_PRIMARY = -1090;
constexpr int32_t SOUND_ERR_OPEN_FILE = -1100;
constexpr int32_t SOUND_ERR_READ_FILE = -1110;
constexpr int32_t SOUND_ERR_MEMORY = -1120;
constexpr int32_t SOUND_ERR_FATAL = -1130;
constexpr int32_t SOUND_ERR_LOCK = -1140;
constexpr int32_t SOUND_ERR_UNLOCK = -1150;
constexpr int32_t SOUND_ERR_STATUS = -1160;
constexpr int32_t SOUND_ERR_BUFFER_LOST = -1170;
constexpr int32_t SOUND_ERR_CREATE_BUFFER = -1180;
constexpr int32_t SOUND_ERR_PLAY = -1190;
constexpr int32_t SOUND_ERR_DIALOG = -1200;
constexpr int32_t SOUND_ERR_STOP = -1210;
constexpr int32_t SOUND_ERR_VOLUME = -1220;
constexpr int32_t SOUND_ERR_PAN = -1230;
constexpr int32_t SOUND_ERR_FREQUENCY = -1240;
constexpr int32_t SOUND_ERR_SET_POSITION = -1250;
constexpr int32_t SOUND_ERR_GET_POSITION = -1260;
constexpr int32_t SOUND_ERR_DEVICE_CAPS = -1270;
constexpr int32_t SOUND_ERR_SPEAKER_CONFIG = -1280;
constexpr int32_t SOUND_ERR_3D_INTERFACE = -1290;
constexpr int32_t SOUND_ERR_PROPERTY_INTERFACE = -1300;
constexpr int32_t SOUND_ERR_PROPERTY_SET = -1310;
constexpr int32_t SOUND_ERR_NOT_3D = -1320;
constexpr int32_t SOUND_ERR_NOTIFY_INTERFACE = -1330;
constexpr int32_t SOUND_ERR_NOTIFY = -1340;
constexpr int32_t SOUND_ERR_NO_DIRECTSOUND = -1350;
constexpr int32_t SOUND_ERR_PARAM = -1360;
constexpr int32_t SOUND_ERR_USER_INFO = -1370;
constexpr int32_t SOUND_ERR_USER_READ = -1380;
constexpr int32_t SOUND_ERR_NO_LISTENER = -1390;
constexpr int32_t SOUND_ERR_COORDINATES = -1400;
constexpr int32_t SOUND_ERR_DSOUND_VERSION = -1410;
constexpr int32_t SOUND_ERR_VERSION_QUERY = -1420;
constexpr int32_t SOUND_ERR_NO_DSOUND = -1430;
constexpr int32_t SOUND_ERR_VERSION_DETAIL = -1440;
constexpr int32_t SOUND_ERR_PERCENT = -1450;
constexpr int32_t SOUND_ERR_LOCK_OBJECT = -1460;
constexpr int32_t SOUND_ERR_CONTINUE = -1470;
constexpr int32_t SOUND_ERR_PAUSE = -1480;
constexpr int32_t SOUND_ERR_BUFFER_FORMAT = -1490;
constexpr int32_t SOUND_ERR_BUFFER_CAPS = -1500;
constexpr int32_t SOUND_ERR_INSTANCE_GONE = -1510;
constexpr int32_t SOUND_ERR_IOPROC = -1520;

// Client call-backs of the sample loaders. Results: nonzero on success.
using SoundInfoCallback = int (*)(const char* name, uint32_t* bytes, uint32_t* frequency, uint32_t* bits,
                                  uint32_t* channels, void* user);
using SoundReadCallback = int (*)(void* destination, uint32_t bytes, void* user);
using SoundCloseCallback = int (*)(void* user);  // the result is ignored
using SoundDecodedInfoCallback = int (*)(const char* name, uint32_t* pcmBytes, uint32_t* sourceBytes,
                                         uint32_t* frequency, uint32_t* bits, uint32_t* channels, void* user);
using SoundDecodeCallback = void (*)(void* destination, const void* source, uint32_t pcmBytes, void* user);
// Moves the source to `offset` from SOUND_SEEK_SET, _CUR or _END; the new
// position from the start, or -1.
using SoundSeekCallback = int32_t (*)(int32_t offset, uint32_t origin, void* user);

struct SoundDeviceInfo {
    uint32_t size;  // SOUND_DEVICEINFO_SIZE
    GUID* guid;     // null for the default device
    char* description;
    char* module;
    DSCAPS* caps;
    uint32_t speakerConfig;
};

struct SoundSample {
    uint32_t size;  // SOUND_SAMPLE_SIZE while loaded
    char* name;
    uint8_t* data;  // with 16 spare bytes after its end; null with data on demand
    DSBUFFERDESC desc;
    int32_t instanceSlots;
    int32_t instanceCount;
    int32_t* instances;  // pool indices of the buffers playing this sample; -1 free
    SoundInfoCallback info;
    SoundReadCallback read;
    SoundCloseCallback close;
    SoundDecodedInfoCallback decodedInfo;
    SoundReadCallback decodedRead;
    SoundCloseCallback decodedClose;
    SoundDecodeCallback decode;
    void* user;
    uint32_t flags;
};

struct Sound3DParams {
    uint32_t size;  // SOUND_3DPARAMS_SIZE
    DS3DBUFFER ds3d;
};

struct SoundListener {
    uint32_t size;  // SOUND_LISTENER_SIZE
    IDirectSound3DListener* listener;
    DS3DLISTENER params;
    EAX_REVERBPROPERTIES eax;
};

struct SoundBuffer;

// Called (manager, buffer, the entry's value) once the play cursor has passed
// the entry's position; on the notification worker, not the caller's thread.
using SoundNotifyCallback = void (*)(SoundManager* manager, SoundBuffer* buffer, int32_t value);

struct SoundNotification {
    uint32_t flags;    // SOUND_NOTIFY_PERCENT or SOUND_NOTIFY_BYTES
    int32_t position;  // in the buffer's copy always bytes
    SoundNotifyCallback callback;
    void* context;
    int32_t value;  // in the buffer's copy: the caller's position
};

// A pool record. Created, filled and freed by the library only.
struct SoundBuffer {
    uint32_t size = SOUND_BUFFER_SIZE;
    IDirectSoundBuffer* buffer = nullptr;
    std::atomic<uint32_t> flags{0};  // a notification worker may clear SOUND_BUFFER_NOTIFY
    SoundSample* sample = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
    IKsPropertySet* propertySet = nullptr;
    uint8_t notifying = 0;
    int32_t nextNotification = 0;
    int32_t notificationCount = 0;
    SoundNotification* notifications = nullptr;
    // A looping table starts over only once the cursor has wrapped round the
    // buffer's end: the last cursor a tick read tells when it has.
    uint32_t lastCursor = 0;
    bool awaitingWrap = false;
    HANDLE thread = nullptr;
    Sound3DParams params3D{};
    uint32_t lastStart = 0;
    HANDLE workerDone = nullptr;
    HANDLE stop = nullptr;
    SoundManager* manager = nullptr;
    UINT timer = 0;
    // What creating this buffer added to the manager's byte count (0 for a duplicate).
    int32_t createdBytes = 0;
    // Set by a call-back that stopped its own buffer's notifications; the
    // worker removes them once the call-back has returned.
    bool stopPending = false;
};

// Filled by the instance and buffer queries: the buffer's format (18 bytes and
// 2 spare) and capabilities.
struct SoundBufferInfo {
    WAVEFORMATEX format;
    DSBCAPS caps;
};

struct SoundStream;

// A stream event: (manager, stream, the stream's user value). Called on the
// notification worker, like the source call-backs.
using SoundStreamCallback = void (*)(SoundManager* manager, SoundStream* stream, void* user);

// A sound played from a circular buffer refilled chunk by chunk from its
// source, or, when shorter than that buffer, loaded whole as a sample.
// Created and freed by the library; the notification worker updates
// readBytes, lapsLeft and lastRefill while it plays.
struct SoundStream {
    uint32_t size = SOUND_STREAM_SIZE;
    SoundBuffer* buffer = nullptr;  // null when loaded whole (or when its device was closed)
    int32_t dataStart = 0;          // where a loop starts again in the source
    int32_t totalBytes = 0;         // PCM bytes of the whole sound
    std::atomic<int32_t> readBytes{0};  // PCM bytes read in the current pass
    int32_t lapsLeft = 0;           // passes of the end position still to come
    int32_t chunkCount = 0;
    int32_t chunkBytes = 0;
    uint8_t* chunkMemory = nullptr;  // one chunk of staging memory
    uint32_t flags = 0;              // SOUND_STREAM_ flags
    SoundSample* sample = nullptr;   // the sound loaded whole
    SoundInfoCallback info = nullptr;
    SoundReadCallback read = nullptr;
    SoundSeekCallback seek = nullptr;
    SoundCloseCallback close = nullptr;
    void* user = nullptr;
    SoundStreamCallback onEnd = nullptr;
    SoundStreamCallback onLoop = nullptr;
    SoundStreamCallback onChunk = nullptr;
    uint32_t bufferMs = 0;    // duration of the circular buffer
    // timeGetTime of the last refill, of the start, or of the last continue
    // after a pause (the time paused is no worker falling behind).
    std::atomic<uint32_t> lastRefill{0};
};

struct SoundStreamEvents {
    SoundStreamCallback onEnd;
    SoundStreamCallback onLoop;
    SoundStreamCallback onChunk;
};

// What SetStreamSource puts in a stream.
struct SoundStreamSource {
    int32_t dataStart;
    int32_t totalBytes;
    int32_t readBytes;
    SoundInfoCallback info;
    SoundReadCallback read;
    SoundSeekCallback seek;
    SoundCloseCallback close;
    SoundStreamCallback onEnd;
    SoundStreamCallback onLoop;
    SoundStreamCallback onChunk;
    void* user;
};

// Converts a caller's 3D vector in place (coordinate mode 4).
using SoundVectorConverter = void (*)(D3DVECTOR* vector);

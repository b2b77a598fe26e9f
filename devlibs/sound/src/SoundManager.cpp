// The manager: construction, version checks, devices, opening and closing.
#include "sound/SoundManager.h"

#include "mmsys/FileVersion.h"
#include "platwin/WinMessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Checks the DirectSound version, lists the sound devices, and opens and closes one of them. Init
// fills m_devices through EnumerateDevices; a caller takes a record from GetDeviceInfo and hands
// it to Open, which creates the device object, the primary buffer and, for 3D, the listener. The
// smaller methods work on the shared m_directSound, m_primary and m_opened, so Open sets these
// before calling them. Methods return 1 for success and 0 for failure, with the reason left in the
// last error.
const char kBanner[] = "Quro Sound Library Version 1.09.2 (DX8 SDK compiled)";

// A null text becomes an empty string, so a null result can only mean that memory ran out. The
// copy comes from malloc and must be released with free, as FreeDeviceRecord does.
char* CopyText(const char* text)
{
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void FreeDeviceRecord(SoundDeviceInfo& d)
{
    delete d.guid;
    std::free(d.description);
    std::free(d.module);
    delete d.caps;
    // Clearing the record leaves no stale pointers, so freeing it a second time does nothing.
    d = SoundDeviceInfo{};
}

// Called by DirectSoundEnumerateA once per device, with context pointing at m_devices. The strings
// and the GUID are copied because they are not promised to outlive the call. A device that runs
// out of memory is dropped, and TRUE still asks for the next one.
BOOL CollectDevice(GUID* guid, const char* description, const char* module, void* context)
{
    auto* devices = static_cast<std::vector<SoundDeviceInfo>*>(context);
    SoundDeviceInfo d{SOUND_DEVICEINFO_SIZE, nullptr, CopyText(description), CopyText(module), nullptr, 0};
    // DirectSound reports its default device with a null GUID. That null is kept, since
    // DirectSoundCreate takes it to mean the same device; the check below therefore treats a null
    // copy as a failure only when there was a GUID to copy.
    if (guid) d.guid = new (std::nothrow) GUID(*guid);
    if (!d.description || !d.module || (guid && !d.guid)) {
        FreeDeviceRecord(d);
        return TRUE;
    }
    try {
        // On success the list entry takes over the pointers, so d is not freed here. The exception
        // is caught because it must not travel through DirectSound's own frames.
        devices->push_back(d);
    } catch (const std::bad_alloc&) {
        FreeDeviceRecord(d);
    }
    return TRUE;
}

}  // namespace

SoundManager::SoundManager()
    : m_banner(nullptr),
      m_dsoundVersionText(nullptr),
      m_dsoundVersion{0, 0, 0, 0},
      m_lock{},
      m_lockCreated(false),
      m_opened(0),
      m_debug(0),
      m_globalVolume(100),
      m_deviceCount(0),
      m_memoryBudget(0x200000)
{
    // Reset reads m_opened, which is why the initialiser list must have set it to 0 by now.
    Reset();
}

SoundManager::~SoundManager()
{
    std::free(m_dsoundVersionText);
    FreeDevices();
    if (m_lockCreated) DeleteCriticalSection(&m_lock);
    if (m_opened) Close();
}

// Returns the per-open state to its defaults, both at construction and at the start of Open. The
// device list, the global volume and the debug setting are not assigned here, so they carry over
// from one opening to the next.
void SoundManager::Reset()
{
    // An opened manager is closed first, so nothing it holds is lost.
    if (m_opened) Close();
    m_opened = 0;
    m_workerPeriod = 20;
    m_window = nullptr;
    m_bufferBytes = 0;
    // These pointers are dropped without a Release. That is right only because Close or a failed
    // Open has already released the objects through ReleaseOpenObjects.
    m_directSound = nullptr;
    m_primary = nullptr;
    m_listener.listener = nullptr;
    ClearError();
    m_pool.clear();
    ResetListener();
    m_listenerChanged = 0;
    m_eaxChanged = 0;
    m_eaxState = 7;
    m_swapStereo = 0;
    m_openFlags = SOUND_OPEN_2D;
    m_spare = 0;
    m_coordinateMode = 1;
    m_converter = nullptr;
    ResetPlayParams();
    m_streamChunkCount = 32;
    m_streamChunkBytes = 8192;
    m_softwareBuffers = 0;
    m_lastInstance = -1;
}

// A version mismatch only warns, and start-up goes on. The method may be called again: the device
// list is then rebuilt, while the critical section is created just once, guarded by m_lockCreated.
int SoundManager::Init(int32_t headerVersion, bool checkDirectSound)
{
    ClearError();
    if (headerVersion != SOUND_VERSION) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "QUROSND.H reports to be at version %d\nand LIBRARY indicates version %d.\n"
                      "Check out for updated library\nat technical direction offices.",
                      SOUND_VERSION, headerVersion);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_banner = kBanner;
    if (checkDirectSound) {
        if (!ReadDirectSoundVersion()) return 0;
        if (m_dsoundVersion[0] < 4) return Fail(SOUND_ERR_DSOUND_VERSION, 0);
        // Major version 4 needs a minor of at least 5: "4.04" parses to 4 and 4 and fails with
        // detail 4, "4.05" passes, and a major of 5 or more passes whatever its minor.
        if (m_dsoundVersion[0] == 4 && m_dsoundVersion[1] < 5)
            return Fail(SOUND_ERR_DSOUND_VERSION, static_cast<uint32_t>(m_dsoundVersion[1]));
    }
    if (!EnumerateDevices()) return 0;
    if (!m_lockCreated) {
        InitializeCriticalSection(&m_lock);
        m_lockCreated = true;
    }
    return 1;
}

int SoundManager::ReadDirectSoundVersion()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA("dsound.dll", &handle);
    if (size == 0) return Fail(SOUND_ERR_NO_DSOUND, 0);
    std::vector<char> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return Fail(SOUND_ERR_MEMORY, 0);
    }
    void* value = nullptr;
    UINT length = 0;
    // The translation entry must hold at least 4 bytes, because two 16-bit words, language and
    // code page, are copied from it.
    if (!GetFileVersionInfoA("dsound.dll", handle, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return Fail(SOUND_ERR_VERSION_QUERY, 0);
    WORD translation[2];
    std::memcpy(translation, value, sizeof translation);
    char key[64];
    // The words become eight hex digits that name the string table: 0x0409 and 0x04b0 give
    // "040904b0".
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", translation[0], translation[1]);
    if (!VerQueryValueA(block.data(), key, &value, &length) || length == 0) return Fail(SOUND_ERR_VERSION_QUERY, 0);
    std::free(m_dsoundVersionText);
    m_dsoundVersionText = static_cast<char*>(std::malloc(length + 1));
    if (!m_dsoundVersionText) return Fail(SOUND_ERR_MEMORY, 0);
    std::memcpy(m_dsoundVersionText, value, length);
    m_dsoundVersionText[length] = '\0';

    int count = 0;
    for (int32_t& n : m_dsoundVersion) n = 0;
    const char* p = m_dsoundVersionText;
    // Each number is read up to the next dot, so "4.09.00.0900" gives 4, 9, 0, 900. Parts beyond
    // the fourth are ignored, and missing ones stay 0.
    while (count < 4 && *p) {
        m_dsoundVersion[count++] = std::atoi(p);
        p = std::strchr(p, '.');
        if (!p) break;
        ++p;
    }
    if (count < 2) return Fail(SOUND_ERR_VERSION_DETAIL, static_cast<uint32_t>(count));
    return 1;
}

void SoundManager::FreeDevices()
{
    for (SoundDeviceInfo& d : m_devices) FreeDeviceRecord(d);
    m_devices.clear();
    m_deviceCount = 0;
}

// Rebuilds the list from nothing, so pointers obtained earlier from GetDeviceInfo are no longer
// valid afterwards.
int SoundManager::EnumerateDevices()
{
    FreeDevices();
    const HRESULT hr = DirectSoundEnumerateA(CollectDevice, &m_devices);
    for (const SoundDeviceInfo& d : m_devices)
        Log("Found device %s, driver %s, lpguid %x", d.description, d.module,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(d.guid)));
    if (FAILED(hr)) {
        // The devices collected so far stay listed, but untested and without caps.
        m_deviceCount = static_cast<int32_t>(m_devices.size());
        return Fail(SOUND_ERR_ENUMERATE, static_cast<uint32_t>(hr));
    }
    // Keep only the devices that can be created, in their order.
    IDirectSound* opened = m_directSound;
    for (size_t i = 0; i < m_devices.size();) {
        IDirectSound* ds = nullptr;
        if (FAILED(DirectSoundCreate(m_devices[i].guid, &ds, nullptr))) {
            Log("Skipping device %d : %s. Can't initializing it...", static_cast<int>(i), m_devices[i].description);
            FreeDeviceRecord(m_devices[i]);
            // After the erase the next device sits at index i, so i must not advance.
            m_devices.erase(m_devices.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        // GetDeviceCaps and GetSpeakerConfig query m_directSound, so the trial device stands in
        // for it until the loop ends and the opened one is put back. Their failures do not drop
        // the device, and the ClearError below wipes them.
        m_directSound = ds;
        GetDeviceCaps(&m_devices[i]);
        GetSpeakerConfig(&m_devices[i].speakerConfig);
        ds->Release();
        ++i;
    }
    m_directSound = opened;
    m_deviceCount = static_cast<int32_t>(m_devices.size());
    ClearError();
    return 1;
}

const char* SoundManager::GetVersionString()
{
    ClearError();
    Log("%s", m_banner ? m_banner : "");
    return m_banner;
}

// The result points into m_devices, which keeps ownership; the caller must not free it.
SoundDeviceInfo* SoundManager::GetDeviceInfo(int32_t index)
{
    ClearError();
    if (index < 0 || index >= m_deviceCount) return nullptr;
    return &m_devices[static_cast<size_t>(index)];
}

int SoundManager::Open(HWND window, SoundDeviceInfo* device, uint32_t flags)
{
    ClearError();
    if (m_opened) return Fail(SOUND_ERR_ALREADY_OPENED);
    if (!device || device->size != SOUND_DEVICEINFO_SIZE || !ValidKind(flags)) return Fail(SOUND_ERR_PARAM, 0);
    Reset();
    Log("Selected device = %s", device->description ? device->description : "");
    IDirectSound* ds = nullptr;
    const HRESULT hr = DirectSoundCreate(device->guid, &ds, nullptr);
    if (FAILED(hr)) return Fail(SOUND_ERR_CREATE_DEVICE, static_cast<uint32_t>(hr));
    m_directSound = ds;
    m_window = window;
    // Set before the set-up steps, because SetCooperativeLevel, CreatePrimaryBuffer and
    // SetPrimaryFormat refuse to run on a manager that is not opened.
    m_opened = 1;
    m_openFlags = flags;

    bool ok = SetCooperativeLevel(window, DSSCL_EXCLUSIVE) && CreatePrimaryBuffer(flags);
    if (ok && (flags & SOUND_OPEN_3D) && !m_listener.listener) {
        const HRESULT query =
            m_primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&m_listener.listener));
        if (SUCCEEDED(query)) {
            CommitListener();
        } else {
            m_listener.listener = nullptr;
            ok = Fail(SOUND_ERR_NO_LISTENER, static_cast<uint32_t>(query));
        }
    }
    if (ok) ok = SetPrimaryFormat(22050, 16, 2);
    if (!ok) {
        // The first failure is saved and raised again after the clean-up, so the caller learns
        // which step went wrong.
        const int32_t code = m_lastError;
        const uint32_t detail = m_lastDetail;
        ReleaseOpenObjects();
        m_opened = 0;
        return Fail(code, detail);
    }
    const DSCAPS* caps = device->caps;
    // The device mixes in hardware but offers no hardware streaming buffers. Null caps, left by a
    // failed query, keep the 0 set by Reset.
    if (caps && caps->dwMaxHwMixingAllBuffers != 0 && caps->dwMaxHwMixingStreamingBuffers == 0)
        m_softwareBuffers = 1;
    ClearError();
    return 1;
}

// The listener and the primary buffer go before the device that made them. Null checks let this
// run after an Open that stopped halfway.
void SoundManager::ReleaseOpenObjects()
{
    if (m_listener.listener) m_listener.listener->Release();
    m_listener.listener = nullptr;
    if (m_primary) m_primary->Release();
    m_primary = nullptr;
    if (m_directSound) m_directSound->Release();
    m_directSound = nullptr;
}

int SoundManager::Close()
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED_CLOSE);
    // Pool records are freed while the device object still exists.
    for (size_t i = 0; i < m_pool.size(); ++i) FreePoolRecord(static_cast<int32_t>(i));
    m_pool.clear();
    ReleaseOpenObjects();
    m_window = nullptr;
    m_opened = 0;
    return 1;
}

void SoundManager::SetDebugMode(uint32_t on)
{
    ClearError();
    m_debug = on;
}

int SoundManager::SetGlobalVolume(int32_t volume)
{
    // A volume out of range returns 0 and leaves the last error as it was.
    if (volume < 0 || volume > 100) return 0;
    ClearError();
    m_globalVolume = volume;
    return 1;
}

int SoundManager::GetSpeakerConfig(uint32_t* config)
{
    ClearError();
    if (!m_directSound) return Fail(SOUND_ERR_NO_DIRECTSOUND);
    if (!config) return Fail(SOUND_ERR_PARAM, 1);
    DWORD value = 0;
    const HRESULT hr = m_directSound->GetSpeakerConfig(&value);
    if (FAILED(hr)) return Fail(SOUND_ERR_SPEAKER_CONFIG, static_cast<uint32_t>(hr));
    *config = value;
    return 1;
}

int SoundManager::SetSpeakerConfig(uint32_t config)
{
    ClearError();
    if (!m_directSound) return Fail(SOUND_ERR_NO_DIRECTSOUND);
    const HRESULT hr = m_directSound->SetSpeakerConfig(config);
    if (FAILED(hr)) return Fail(SOUND_ERR_SPEAKER_CONFIG, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::GetDeviceCaps(SoundDeviceInfo* device)
{
    ClearError();
    if (!device || device->size != SOUND_DEVICEINFO_SIZE) return Fail(SOUND_ERR_PARAM, 1);
    if (!m_directSound) return Fail(SOUND_ERR_NO_DIRECTSOUND);
    if (!device->caps) {
        device->caps = new (std::nothrow) DSCAPS{};
        if (!device->caps) return Fail(SOUND_ERR_MEMORY, 0);
    }
    device->caps->dwSize = DSCAPS_BYTES;
    const HRESULT hr = m_directSound->GetCaps(device->caps);
    if (FAILED(hr)) {
        // A failed query discards the record, so non-null caps always hold an answer from the
        // device.
        delete device->caps;
        device->caps = nullptr;
        return Fail(SOUND_ERR_DEVICE_CAPS, static_cast<uint32_t>(hr));
    }
    return 1;
}

int SoundManager::SetCooperativeLevel(HWND window, uint32_t level)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!window) return Fail(SOUND_ERR_PARAM, 1);
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return Fail(SOUND_ERR_PARAM, 2);
    if (!m_directSound) return Fail(SOUND_ERR_NO_DIRECTSOUND);
    const HRESULT hr = m_directSound->SetCooperativeLevel(window, level);
    if (FAILED(hr)) return Fail(SOUND_ERR_COOPERATIVE_LEVEL, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::CreatePrimaryBuffer(uint32_t flags)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidKind(flags)) return Fail(SOUND_ERR_PARAM, 1);
    if (!m_directSound) return Fail(SOUND_ERR_NO_DIRECTSOUND);
    // An existing primary buffer is kept, and flags then have no effect on it.
    if (!m_primary) {
        DSBUFFERDESC desc{};
        desc.dwSize = DSBUFFERDESC_BYTES;
        // The listener interface that Open asks for is available only on a primary buffer created
        // with 3D control.
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | ((flags & SOUND_OPEN_3D) ? DSBCAPS_CTRL3D : 0);
        const HRESULT hr = m_directSound->CreateSoundBuffer(&desc, &m_primary, nullptr);
        if (FAILED(hr)) {
            m_primary = nullptr;
            return Fail(SOUND_ERR_CREATE_PRIMARY, static_cast<uint32_t>(hr));
        }
    }
    m_primary->Play(0, 0, DSBPLAY_LOOPING);
    return 1;
}

int SoundManager::SetPrimaryFormat(uint16_t frequency, uint16_t bits, uint16_t channels)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!m_primary) return Fail(SOUND_ERR_NO_PRIMARY);
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = frequency;
    // Open's 22050 Hz, 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes per frame and 88200 bytes
    // per second.
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.wBitsPerSample = bits;
    const HRESULT hr = m_primary->SetFormat(&f);
    if (FAILED(hr)) return Fail(SOUND_ERR_PRIMARY_FORMAT, static_cast<uint32_t>(hr));
    return 1;
}

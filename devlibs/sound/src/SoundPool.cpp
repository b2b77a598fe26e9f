// The buffer pool: records, creation, duplication, release, searches and the
// choice of a buffer for a sample.
#include "sound/SoundManager.h"

#include "platwin/WinTime.h"

#include <cstdlib>
#include <new>

namespace {

// Keeps the manager's sound buffers in a table of slots and picks, copies or creates one when a
// sample is to be played. AcquireBuffer drives the rest: it tries an idle buffer of the sample,
// then a duplicate of a busy one, then a recycled or new record that it creates and fills. Two
// links must agree: a record's sample pointer and the sample's list of pool indexes, which
// AttachInstance and DetachInstance maintain. m_bufferBytes counts the memory of created buffers
// and decides when recycling is tried. Each slot has a generation that outlives its record and
// tells successive uses apart.
constexpr int32_t kIndexBits = 20;
// An index must fit below the generation in an instance number, so the pool stops at 1 << 20 =
// 1048576 slots.
constexpr int32_t kMaxPool = 1 << kIndexBits;
// Eleven bits: with the 20 of the index they fill bits 0 to 30, so an instance number never
// becomes negative.
constexpr uint16_t kGenerationMask = 0x7FF;

}  // namespace

// Overwrites the pointers without releasing anything, so whatever the record held must have been
// released before.
void SoundManager::InitBufferRecord(SoundBuffer* b)
{
    b->size = SOUND_BUFFER_SIZE;
    b->buffer = nullptr;
    b->flags = 0;
    b->sample = nullptr;
    b->buffer3D = nullptr;
    b->propertySet = nullptr;
    b->notifying = 0;
    b->nextNotification = 0;
    b->notificationCount = 0;
    b->lastCursor = 0;
    b->awaitingWrap = false;
    b->notifications = nullptr;
    b->thread = nullptr;
    b->params3D = Sound3DParams{};
    b->lastStart = 0;
    b->workerDone = nullptr;
    b->stop = nullptr;
    b->manager = nullptr;
    b->timer = 0;
    b->createdBytes = 0;
    b->stopPending = false;
}

// Packs the slot's generation above its index. Index 5 at generation 3 gives 3 * 1048576 + 5 =
// 3145733; after the next acquisition the same slot gives 4194309, so a number kept from the
// earlier use no longer matches. The index must be a valid slot, as it is not checked here.
int32_t SoundManager::InstanceNumber(int32_t index) const
{
    return index | (int32_t(m_generations[static_cast<size_t>(index)]) << kIndexBits);
}

// Notification ability must agree exactly, in both directions. After that a buffer with a 3D
// interface serves only requests that include 3D, and one without serves only requests that
// include 2D. A request for emulated 3D needs a buffer marked so, but a marked buffer still serves
// a plain 2D request.
bool SoundManager::KindMatches(const SoundBuffer* b, uint32_t kind) const
{
    const uint32_t flags = b->flags;
    if (((flags & SOUND_BUFFER_NOTIFY) != 0) != ((kind & SOUND_KIND_NOTIFY) != 0)) return false;
    if (b->buffer3D) return (kind & SOUND_KIND_3D) != 0;
    return (kind & SOUND_KIND_2D) && (!(kind & SOUND_KIND_EMULATED_3D) || (flags & SOUND_BUFFER_EMULATED_3D));
}

// Puts a record in the first empty slot, or in a new one at the end, and allocates the record when
// none is passed. On success the pool owns the record; on failure a record that was passed still
// belongs to the caller, which is why AcquireBuffer can delete its copy.
SoundBuffer* SoundManager::AddToPool(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    size_t slot = 0;
    while (slot < m_pool.size() && m_pool[slot]) ++slot;
    if (slot == m_pool.size()) {
        if (m_pool.size() >= size_t(kMaxPool)) return Fail(SOUND_ERR_FATAL, 1), nullptr;
        try {
            m_pool.push_back(nullptr);
            // Generations are added only when the pool outgrows them, so a slot that is used again
            // continues its old count instead of starting from 0.
            if (m_generations.size() < m_pool.size()) m_generations.push_back(0);
        } catch (const std::bad_alloc&) {
            // Tells which push failed: if the pool grew but the generations did not, the pool is
            // cut back so that each slot keeps a generation.
            if (m_generations.size() < m_pool.size()) m_pool.pop_back();
            return Fail(SOUND_ERR_FATAL, 1), nullptr;
        }
    }
    if (!buffer) {
        buffer = new (std::nothrow) SoundBuffer();
        if (!buffer) return Fail(SOUND_ERR_FATAL, 2), nullptr;
    }
    m_pool[slot] = buffer;
    return buffer;
}

// A linear search by address; -1 stands for not opened, null or not in the pool.
int32_t SoundManager::GetPoolIndex(const SoundBuffer* buffer) const
{
    if (!m_opened || !buffer) return -1;
    for (size_t i = 0; i < m_pool.size(); ++i)
        if (m_pool[i] == buffer) return static_cast<int32_t>(i);
    return -1;
}

// Records the buffer's pool index in the sample's list, so the buffer must be in the pool already.
// The first entry of -1 is reused, and the list grows by one only when there is none. It does not
// look for an index that is already listed, and it leaves buffer->sample to the caller.
int SoundManager::AttachInstance(SoundBuffer* buffer, SoundSample* sample)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 2);
    const int32_t index = GetPoolIndex(buffer);
    int32_t entry = 0;
    while (entry < sample->instanceSlots && sample->instances[entry] != -1) ++entry;
    if (entry == sample->instanceSlots) {
        auto* grown = static_cast<int32_t*>(
            std::realloc(sample->instances, sizeof(int32_t) * size_t(sample->instanceSlots + 1)));
        // realloc leaves the old block alone when it fails, so the list is still whole here.
        if (!grown) return Fail(SOUND_ERR_FATAL, 2);
        sample->instances = grown;
        ++sample->instanceSlots;
    }
    sample->instances[entry] = index;
    ++sample->instanceCount;
    Log("Adding buffer %d for sound %s (current=%d,max=%d)", index, sample->name, sample->instanceCount,
        sample->instanceSlots);
    return 1;
}

// Turns the buffer's entry into -1 and keeps the list's length, so other entries do not move. A
// buffer that is not listed is no error: the result is still 1.
int SoundManager::DetachInstance(SoundBuffer* buffer, SoundSample* sample)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 2);
    const int32_t index = GetPoolIndex(buffer);
    for (int32_t i = 0; i < sample->instanceSlots; ++i) {
        if (sample->instances[i] == index && index >= 0) {
            --sample->instanceCount;
            Log("Suppressing buffer %d for sound %s (current=%d,max=%d)", index, sample->name,
                sample->instanceCount, sample->instanceSlots);
            sample->instances[i] = -1;
            break;
        }
    }
    return 1;
}

// Returns 0 both for a busy buffer and for a failed query; only the last error tells them apart.
// The searches below rely on this, passing over a buffer whose state is unknown.
int SoundManager::IsBufferIdle(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    DWORD status = 0;
    const HRESULT hr = buffer->buffer->GetStatus(&status);
    if (FAILED(hr)) return Fail(SOUND_ERR_STATUS, static_cast<uint32_t>(hr));
    return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) == 0;
}

int SoundManager::Is3DCapable(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    return buffer->buffer3D != nullptr || (buffer->flags & SOUND_BUFFER_EMULATED_3D) != 0;
}

// Goes through the sample's own list rather than the pool, in list order, and returns the first
// available buffer of the kind. With idle false, a playing buffer will do, which is enough as a
// source for duplication.
SoundBuffer* SoundManager::FindInstance(SoundSample* sample, uint32_t kind, bool idle)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1), nullptr;
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 2), nullptr;
    for (int32_t i = 0; i < sample->instanceSlots; ++i) {
        const int32_t index = sample->instances[i];
        // Skips the -1 of detached entries, which would otherwise index outside the pool.
        if (index < 0 || index >= GetPoolSize()) continue;
        SoundBuffer* b = m_pool[static_cast<size_t>(index)];
        if (!Available(b) || !KindMatches(b, kind)) continue;
        if (!idle || IsBufferIdle(b)) return b;
    }
    ClearError();  // left by a status query that failed
    return nullptr;
}

SoundBuffer* SoundManager::FindInstanceOfKind(SoundSample* sample, uint32_t kind)
{
    return FindInstance(sample, kind, false);
}

SoundBuffer* SoundManager::FindIdleInstanceOfKind(SoundSample* sample, uint32_t kind)
{
    return FindInstance(sample, kind, true);
}

// Finds, among the buffers of all samples, the idle one started longest ago, as the candidate for
// recycling.
SoundBuffer* SoundManager::FindOldestIdleBuffer()
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    const uint32_t now = timeGetTime();
    SoundBuffer* best = nullptr;
    uint32_t bestAge = 0;
    for (SoundBuffer* b : m_pool) {
        if (!Available(b) || !IsBufferIdle(b)) continue;
        // Unsigned subtraction stays right when the millisecond clock wraps: a start at 0xFFFFFFF0
        // seen at 0x10 gives an age of 32.
        const uint32_t age = now - b->lastStart;
        // The strict comparison keeps the lower slot on equal ages and passes over a buffer
        // started in this very millisecond, whose age is 0.
        if (age > bestAge) {
            bestAge = age;
            best = b;
        }
    }
    ClearError();
    return best;
}

// Compares only whether the buffer has a 3D interface; notification, emulation, idleness and
// availability play no part.
SoundBuffer* SoundManager::FindBufferOfKind(uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 1), nullptr;
    for (SoundBuffer* b : m_pool)
        if (b && b->buffer && (b->buffer3D != nullptr) == ((kind & SOUND_KIND_3D) != 0)) return b;
    return nullptr;
}

// The interfaces a 3D buffer needs, once its DirectSound buffer exists.
static HRESULT Query3D(SoundBuffer* b)
{
    HRESULT hr = b->buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b->buffer3D));
    if (FAILED(hr)) {
        b->buffer3D = nullptr;
        return hr;
    }
    // The property set is optional: without it the buffer still works in 3D, so this failure is
    // not passed on.
    if (FAILED(b->buffer3D->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&b->propertySet))))
        b->propertySet = nullptr;
    return hr;
}

// Creates the DirectSound buffer for a record already in the pool, adding to the description the
// flags its kind needs. The record should hold no DirectSound buffer at this point, since the
// pointer is overwritten.
int SoundManager::CreateBuffer(DSBUFFERDESC* desc, SoundBuffer* buffer, uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!desc) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 2);
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 3);
    // The description usually belongs to a sample and serves for later buffers of other kinds, so
    // its flags are put back right after the call, whether it succeeded or not.
    const DWORD flags = desc->dwFlags;
    if (kind & SOUND_KIND_3D) desc->dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    // With software buffers in force, the request for static memory is exchanged for one that
    // places the buffer in system memory and mixes it in software.
    if (m_softwareBuffers && (desc->dwFlags & DSBCAPS_STATIC))
        desc->dwFlags = (desc->dwFlags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE;
    if (kind & SOUND_KIND_NOTIFY) desc->dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
    const HRESULT hr = m_directSound->CreateSoundBuffer(desc, &buffer->buffer, nullptr);
    desc->dwFlags = flags;
    if (FAILED(hr)) {
        buffer->buffer = nullptr;
        return Fail(SOUND_ERR_CREATE_BUFFER, static_cast<uint32_t>(hr));
    }
    if (kind & SOUND_KIND_3D) {
        const HRESULT query = Query3D(buffer);
        if (FAILED(query)) return Fail(SOUND_ERR_3D_INTERFACE, static_cast<uint32_t>(query));
        if (m_eaxState & 1) ProbeEAX(buffer);
    }
    if (kind & SOUND_KIND_NOTIFY) buffer->flags |= SOUND_BUFFER_NOTIFY;
    if (kind & SOUND_KIND_EMULATED_3D) buffer->flags |= SOUND_BUFFER_EMULATED_3D;
    buffer->createdBytes = static_cast<int32_t>(desc->dwBufferBytes);
    // Has its counterpart in ReleaseBuffer, which subtracts the same createdBytes.
    m_bufferBytes += buffer->createdBytes;
    ClearError();
    return 1;
}

int SoundManager::CreateBufferForSample(SoundSample* sample, SoundBuffer* buffer, uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 2);
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 3);
    return CreateBuffer(&sample->desc, buffer, kind);
}

SoundBuffer* SoundManager::CreateRawBuffer(int32_t bytes, uint32_t frequency, uint32_t bits, uint32_t channels,
                                           uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    if (bytes < 1) return Fail(SOUND_ERR_PARAM, 1), nullptr;
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 5), nullptr;
    DSBUFFERDESC desc;
    if (!FillBufferDesc(&desc, static_cast<uint32_t>(bytes), frequency, bits, channels)) return nullptr;
    SoundBuffer* record = AddToPool(nullptr);
    const bool created = record && CreateBuffer(&desc, record, kind);
    // The format block from FillBufferDesc is on the heap and is needed only during creation, so
    // it is freed on success and failure alike.
    std::free(desc.lpwfxFormat);
    return created ? record : nullptr;
}

// Makes a second buffer that plays the source's data with its own cursor and settings, so nothing
// has to be filled. The new record need not be in the pool yet.
int SoundManager::DuplicateBuffer(SoundBuffer* buffer, SoundBuffer* source, uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidBuffer(source) || !source->buffer) return Fail(SOUND_ERR_PARAM, 2);
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 3);
    // Duplication is used only with software buffers. This refusal, like a failed duplication
    // below, returns 0 without setting an error, because AcquireBuffer simply goes on to create a
    // buffer.
    if (!m_softwareBuffers) return 0;
    if (FAILED(m_directSound->DuplicateSoundBuffer(source->buffer, &buffer->buffer))) {
        buffer->buffer = nullptr;
        return 0;
    }
    if (kind & SOUND_KIND_3D) {
        const HRESULT query = Query3D(buffer);
        if (FAILED(query)) return Fail(SOUND_ERR_3D_INTERFACE, static_cast<uint32_t>(query));
        if (m_eaxState & 1) ProbeEAX(buffer);
    }
    if (kind & SOUND_KIND_NOTIFY) buffer->flags |= SOUND_BUFFER_NOTIFY;
    if (kind & SOUND_KIND_EMULATED_3D) buffer->flags |= SOUND_BUFFER_EMULATED_3D;
    buffer->createdBytes = 0;  // the data belongs to the source
    ClearError();
    return 1;
}

// Empties the record but leaves it in its slot, ready for CreateBuffer; FreePoolRecord is what
// removes it. The sample's list is not touched, so callers detach first.
int SoundManager::ReleaseBuffer(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    // A call-back cannot release the buffer it is being called for.
    if (!ValidBuffer(buffer) || InDispatch(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    // The count is cleared after being subtracted, so releasing an empty record again cannot
    // subtract it twice. A duplicate carries 0 and changes nothing.
    if (buffer->buffer) m_bufferBytes -= buffer->createdBytes;
    buffer->createdBytes = 0;
    if (buffer->propertySet) buffer->propertySet->Release();
    buffer->propertySet = nullptr;
    if (buffer->buffer3D) buffer->buffer3D->Release();
    buffer->buffer3D = nullptr;
    StopNotifyWorker(buffer);  // closes the worker's events too
    buffer->flags = 0;
    if (buffer->buffer) buffer->buffer->Release();
    buffer->buffer = nullptr;
    ClearError();
    return 1;
}

void SoundManager::FreePoolRecord(int32_t index)
{
    SoundBuffer* b = m_pool[static_cast<size_t>(index)];
    if (!b) return;
    if (ValidSample(b->sample)) DetachInstance(b, b->sample);
    // A refused release, as from within the buffer's own call-back, leaves the record in its slot.
    if (!ReleaseBuffer(b)) return;
    delete b;
    m_pool[static_cast<size_t>(index)] = nullptr;
    auto& generation = m_generations[static_cast<size_t>(index)];
    // The new generation makes old instance numbers of the slot stale. The mask wraps it: 2047 + 1
    // becomes 0.
    generation = (generation + 1) & kGenerationMask;
}

// Each step costs more than the one before: reuse, duplication, recycling, creation. Whatever the
// path, the buffer returned is in the pool, linked to the sample and has a new generation.
SoundBuffer* SoundManager::AcquireBuffer(SoundSample* sample, uint32_t kind)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1), nullptr;
    if (!ValidKind(kind)) return Fail(SOUND_ERR_PARAM, 2), nullptr;
    // Each acquisition starts a new instance of the buffer.
    auto handOut = [&](SoundBuffer* b) {
        auto& generation = m_generations[static_cast<size_t>(GetPoolIndex(b))];
        generation = (generation + 1) & kGenerationMask;
        return b;
    };

    if (SoundBuffer* idle = FindIdleInstanceOfKind(sample, kind)) return handOut(idle);
    Log("Can't find ready QSM buffer of specified type with that sound");

    if (SoundBuffer* similar = FindInstanceOfKind(sample, kind)) {
        // The copy stays outside the pool until it has been duplicated, so a failure can be undone
        // here without touching a slot.
        if (SoundBuffer* copy = new (std::nothrow) SoundBuffer()) {
            if (DuplicateBuffer(copy, similar, kind)) {
                Log("Duplicating similar buffer.");
                if (AddToPool(copy)) {
                    copy->sample = sample;
                    AttachInstance(copy, sample);
                    ClearError();
                    return handOut(copy);
                }
            }
            // Nothing of the copy is kept.
            if (copy->propertySet) copy->propertySet->Release();
            if (copy->buffer3D) copy->buffer3D->Release();
            if (copy->buffer) copy->buffer->Release();
            delete copy;
        }
    }

    SoundBuffer* record = nullptr;
    // The budget counts as reached on equality. With a budget of 1000000 and 900000 bytes in use,
    // a sample of 100000 tries to recycle, while one of 99999 gets a new record. If no idle buffer
    // is found, the budget does not prevent creation.
    if (m_memoryBudget <= sample->desc.dwBufferBytes + static_cast<uint32_t>(m_bufferBytes)) {
        record = FindOldestIdleBuffer();
        if (record) {
            Log("Founded other QSM 2D/3D buffer no more used %x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)));
            // The record may belong to another sample, whose list would otherwise still name this
            // slot and offer a buffer holding foreign data.
            if (ValidSample(record->sample)) DetachInstance(record, record->sample);
            ReleaseBuffer(record);
        }
    }
    if (!record) {
        Log("cannot find another QSM 2D/3D buffer");
        record = AddToPool(nullptr);
        if (!record) return nullptr;
        Log("Creating new QSM buffer of specified type at %x (%d)",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), GetPoolSize());
    }
    if (!CreateBufferForSample(sample, record, kind)) return nullptr;
    Log("DS Sound buffer of specified type created at %x",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->buffer)));
    if (!FillBufferFromSample(record, sample)) return nullptr;
    record->sample = sample;
    AttachInstance(record, sample);
    ClearError();
    return handOut(record);
}

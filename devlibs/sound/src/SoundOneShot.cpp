// Fire-and-forget sounds: loaded, played once on a buffer of their own and
// freed after they have ended. The end call-back only marks a sound ended: it
// runs inside the notification dispatch, which still uses the buffer, so the
// sound is freed later on the caller's thread (the next one-shot, or Close).
#include "sound/SoundManager.h"

#include <algorithm>
#include <new>

struct SoundOneShot {
    SoundSample sample{};
    std::atomic<bool> ended{false};
};

namespace {

void OneShotEndNotify(SoundManager*, SoundBuffer* buffer, int32_t)
{
    static_cast<SoundOneShot*>(buffer->notifications[buffer->nextNotification].context)->ended = true;
}

}  // namespace

void SoundManager::ReleaseOneShots(bool all)
{
    auto done = [&](SoundOneShot* shot) {
        if (!all && !shot->ended) return false;
        FreeSound(&shot->sample);  // waits for a worker still finishing the dispatch
        delete shot;
        return true;
    };
    m_oneShots.erase(std::remove_if(m_oneShots.begin(), m_oneShots.end(), done), m_oneShots.end());
}

int SoundManager::StartOneShot(SoundOneShot* shot)
{
    SoundBuffer* buffer = AcquireBuffer(&shot->sample, SOUND_KIND_2D | SOUND_KIND_NOTIFY);
    if (buffer) buffer->flags |= SOUND_BUFFER_HELD_BIT;  // the one-shot's until it is freed
    SoundNotification end{SOUND_NOTIFY_PERCENT, 100, OneShotEndNotify, shot, 0};
    if (!buffer || !SetNotifications(buffer, 1, &end) || !StartBuffer(buffer, 0, 0)) {
        const int32_t code = m_lastError;
        const uint32_t detail = m_lastDetail;
        FreeSound(&shot->sample);
        delete shot;
        return Fail(code, detail);
    }
    m_oneShots.push_back(shot);
    ClearError();
    return 1;
}

SoundOneShot* SoundManager::NewOneShot()
{
    ReleaseOneShots(false);
    try {
        m_oneShots.reserve(m_oneShots.size() + 1);
    } catch (const std::bad_alloc&) {
        return Fail(SOUND_ERR_MEMORY, 0), nullptr;
    }
    auto* shot = new (std::nothrow) SoundOneShot();
    if (!shot) Fail(SOUND_ERR_MEMORY, 0);
    return shot;
}

int SoundManager::PlayOneShotUser(const char* name, SoundInfoCallback info, SoundReadCallback read,
                                  SoundCloseCallback close, void* user)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!info) return Fail(SOUND_ERR_PARAM, 2);
    if (!read) return Fail(SOUND_ERR_PARAM, 3);
    if (!close) return Fail(SOUND_ERR_PARAM, 4);
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    SoundOneShot* shot = NewOneShot();
    if (!shot) return 0;
    if (!LoadSoundUser(name, &shot->sample, info, read, close, user, 0)) {
        delete shot;
        return 0;
    }
    return StartOneShot(shot);
}

int SoundManager::PlayOneShotFile(const char* name)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    SoundOneShot* shot = NewOneShot();
    if (!shot) return 0;
    if (!LoadSoundFile(name, &shot->sample, 0)) {
        delete shot;
        return 0;
    }
    return StartOneShot(shot);
}

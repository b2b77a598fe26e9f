// Musics: APC files of MUSIQUES\ streamed by the sound library, with their own
// level, fades in and out, pause, and the looping music remembered across a
// manager's re-creation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SoundHelpers.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The name of the looping music playing when the last manager went; owned.
char* gRememberedMusic = nullptr;

// Of a fade of `length` ms after `elapsed` ms: the part done, times `target`.
int32_t FadeVolume(int32_t target, uint32_t elapsed, uint32_t length)
{
    // A target of 80, 250 ms into 1000, gives 20. The product is taken in 64 bits because 100
    // times 30000000 ms already passes the 32-bit range. Length must not be 0, which callers
    // ensure by coming here only while elapsed is below it.
    return static_cast<int32_t>(int64_t(target) * elapsed / length);
}

}  // namespace

TMusique* TSoundManager::FindMusic(const char* name) const
{
    TKeyListNode* n = name ? musics.Find(NameKey(0, name)) : nullptr;
    return n ? static_cast<TMusique*>(n->value) : nullptr;
}

// Sets the music's own level from its ini file, or from default.ini when that can't be loaded. The
// track's "Volume_" key wins over the plain "Volume", and 100 stands in for a missing or unusable
// value. With neither file it returns 0 and leaves the level untouched.
int TSoundManager::ReadMusicIniFile(TMusique* music)
{
    if (!music) {
        TraceError("SOUND ERROR in TSoundManager::ReadMusicIniFile(): 'music' is NULL !");
        return 0;
    }
    char path[SOUND_MAX_PATH + 1];
    TIniFile ini;
    if (!JoinPath(path, "MUSIQUES\\", music->name, ".ini") || !ini.Load(path)) {
        TraceInfo("SOUND WARNING in TSoundManager::ReadMusicIniFile(): Cannot load the ini file '%s' !", path);
        if (!ini.Load("MUSIQUES\\default.ini")) {
            TraceInfo("SOUND WARNING in TSoundManager::ReadMusicIniFile(): Cannot load the ini file '%s' !",
                      "MUSIQUES\\default.ini");
            return 0;
        }
    }
    float volume = 100.0f;
    const char* text = nullptr;
    bool found = false;
    const char* track = gTrack ? TrackGetName(gTrack) : nullptr;
    if (track) {
        char key[SOUND_MAX_PATH + 1];
        found = JoinPath(key, "Volume_", track, "") && ini.GetValue(key, &volume, &text);
    }
    if (!found) found = ini.GetValue("Volume", &volume, &text);
    // The range test below is written as "not within 0 to 100" so that a NaN, which fails every
    // comparison, is refused too.
    if (!found) {
        volume = 100.0f;
    } else if (!IsNumberText(text) || !(volume >= 0.0f && volume <= 100.0f)) {
        TraceInfo("SOUND WARNING in TSoundManager::ReadMusicIniFile(): Internal volume '%d' (set to default value 100) "
                  "is out of range [0;100] !",
                  WholePart(volume));
        volume = 100.0f;
    }
    music->volume = volume;
    return 1;
}

void TSoundManager::FreeMusic(TMusique* music)
{
    // The stream was opened with the address of the music's reader, so it must be closed before
    // the music is deleted.
    if (music->stream) {
        if (soundManager->IsStreamPlaying(music->stream)) soundManager->StopStream(music->stream);
        if (!soundManager->CloseStream(music->stream))
            TraceError("ERROR in TMusique::~TMusique(): %s", soundManager->GetLastErrorString());
        music->stream = nullptr;
    }
    // The list still has a node for this music; the caller must clear it.
    delete music;
}

// Plays a music by name, at most one stream for each. A playing one is left alone, a paused one is
// continued, and an ended one is closed and opened again from the start. Only a new name creates a
// TMusique and reads its ini file.
int TSoundManager::PlayStreamMusic(const char* name, int fadeInTime, int loop)
{
    if (musicOff) return 1;
    if (!name) {
        TraceError("SOUND ERROR in TSoundManager::PlayStreamMusic(): 'name' is NULL !");
        return 0;
    }
    char path[SOUND_MAX_PATH + 1];
    if (!JoinPath(path, "MUSIQUES\\", name, ".apc")) {
        TraceError("SOUND ERROR in TSoundManager::PlayStreamMusic(%s): The name is too long !", name);
        return 0;
    }
    TMusique* music = FindMusic(name);
    if (music && music->stream) {
        // For a music already playing, the fadeInTime and loop of this call are ignored.
        if (soundManager->IsStreamPlaying(music->stream)) {
            music->paused = 0;
            return 1;
        }
        if (music->paused) return ContinueStreamMusic(name);
        // Ended: its reading state belongs to the old stream until that closes.
        soundManager->CloseStream(music->stream);
        music->stream = nullptr;
    }
    if (!music) {
        music = new (std::nothrow) TMusique(name);
        if (!music || !music->name || !musics.Add(NameKey(0, name), music)) {
            delete music;
            TraceError("SOUND ERROR in TSoundManager::PlayStreamMusic(%s): Cannot allocate memory !", name);
            return 0;
        }
        ReadMusicIniFile(music);
    }

    music->loop = loop;
    // A fade-out left from the last play (stopped at once meanwhile) would end this one.
    music->fadeOutLength = 0;
    music->fadeInLength = 0;
    // Both levels are percentages: 80 for all musics and 50 for this one give 40.
    int32_t volume = WholePart(musicVolume * music->volume * 0.01);
    if (fadeInTime > 0) {
        // Times are given in units of 10 ms, so 200 is a fade of 2000 ms.
        music->fadeInLength = static_cast<uint32_t>(fadeInTime) * 10u;
        music->fadeInClock.Start();
        // Begins silent; UpdateMusics raises the level step by step.
        volume = 0;
    }
    // No separate play call follows OpenStream, so the level has to be set before it.
    soundManager->SetPlayParams(0, volume, 0, 0);
    if (!soundManager->OpenStream(path, loop ? 10 : 2, &music->stream, ReadWavInfo,
                                  ReadWavDatas::Adpcm_InitDecodeStream, ReadWavSeek, ReadWavDatas, &music->reader)) {
        TraceError("SOUND ERROR in TSoundManager::PlayStreamMusic(%s): %s", name, soundManager->GetLastErrorString());
        music->stream = nullptr;
        // Taken off the list before it is deleted, so no node is left pointing to it. The next
        // play of this name starts from nothing and reads the ini file again.
        musics.Remove(NameKey(0, name));
        delete music;
        return 0;
    }
    music->paused = 0;
    return 1;
}

int TSoundManager::StopStreamMusic(const char* name, int fadeOutTime)
{
    if (!name) {
        TraceError("SOUND ERROR in TSoundManager::StopStreamMusic(): 'name' is NULL !");
        return 0;
    }
    TMusique* music = FindMusic(name);
    if (!music) {
        TraceError("SOUND ERROR in TSoundManager::StopStreamMusic(%s): The music must be played !", name);
        return 0;
    }
    if (!music->stream) {
        TraceError("SOUND ERROR in TSoundManager::StopStreamMusic(%s): The streaming-buffer is NULL !", name);
        return 0;
    }
    // A paused stream isn't playing but must still be stopped, hence the second test. An ended one
    // needs nothing.
    if (!soundManager->IsStreamPlaying(music->stream) && !music->paused) return 1;
    // A time below 0 is taken as 0 rather than as a fade of weeks.
    if (fadeOutTime <= 0) {
        if (!soundManager->StopStream(music->stream)) {
            TraceError("SOUND ERROR in TSoundManager::StopStreamMusic(%s): %s", name,
                       soundManager->GetLastErrorString());
            return 0;
        }
        // Left set, it would make the next PlayStreamMusic try to continue the stopped stream
        // instead of opening a new one.
        music->paused = 0;
        return 1;
    }
    // This only arms the fade. UpdateMusics lowers the level and, at the end, calls this method
    // again with a time of 0.
    music->fadeOutLength = static_cast<uint32_t>(fadeOutTime) * 10u;
    music->fadeOutClock.Start();
    return 1;
}

int TSoundManager::PauseStreamMusic(const char* name)
{
    if (musicOff) return 1;
    TMusique* music = FindMusic(name);
    if (!music || !music->stream) {
        TraceError("SOUND ERROR in TSoundManager::PauseStreamMusic(%s): The music must be played !",
                   name ? name : "NULL");
        return 0;
    }
    // Not playing is a success if the music is already paused, and a failure if it has ended.
    if (!soundManager->IsStreamPlaying(music->stream)) return music->paused ? 1 : 0;
    if (!soundManager->PauseStream(music->stream)) {
        TraceError("SOUND ERROR in TSoundManager::PauseStreamMusic(%s): %s", name, soundManager->GetLastErrorString());
        return 0;
    }
    // A running fade stands still with its music; otherwise it would jump ahead when the music
    // continues.
    if (music->fadeInLength != 0) music->fadeInClock.Stop();
    if (music->fadeOutLength != 0) music->fadeOutClock.Stop();
    music->paused = 1;
    return 1;
}

int TSoundManager::ContinueStreamMusic(const char* name)
{
    if (musicOff) return 1;
    TMusique* music = FindMusic(name);
    if (!music || !music->stream) {
        TraceError("SOUND ERROR in TSoundManager::ContinueStreamMusic(%s): The music must be played !",
                   name ? name : "NULL");
        return 0;
    }
    if (soundManager->IsStreamPlaying(music->stream)) return 1;
    // The stream has ended, and only PlayStreamMusic can start it again.
    if (!music->paused) return 0;
    if (!soundManager->ContinueStream(music->stream)) {
        TraceError("SOUND ERROR in TSoundManager::ContinueStreamMusic(%s): %s", name,
                   soundManager->GetLastErrorString());
        return 0;
    }
    if (music->fadeInLength != 0) music->fadeInClock.Resume();
    if (music->fadeOutLength != 0) music->fadeOutClock.Resume();
    music->paused = 0;
    return 1;
}

// Carries out what the other methods only request: stopping the musics once musicOff is set, and
// stepping the fades. A failure is traced and makes the result 0, but the remaining musics are
// still served.
int TSoundManager::UpdateMusics()
{
    int ok = 1;
    for (TKeyListNode* n = musics.head; n; n = n->next) {
        TMusique* music = static_cast<TMusique*>(n->value);
        if (!music->stream) continue;
        if (musicOff) {
            if (!StopStreamMusic(music->name, 0)) {
                TraceError("SOUND ERROR in TSoundManager::Update(): Cannot stop the music '%s' !", music->name);
                ok = 0;
            }
            continue;
        }
        // Whole numbers throughout: a music at 75.5 under a musicVolume of 80 gives 75 * 80 / 100
        // = 60.
        const int32_t target = WholePart(music->volume) * musicVolume / 100;
        if (music->fadeInLength != 0) {
            const uint32_t elapsed = music->fadeInClock.Elapsed();
            int32_t volume = target;
            // The pass that finds the fade over still sets the full target below, so the level
            // doesn't stay at the last partial step.
            if (elapsed < music->fadeInLength)
                volume = FadeVolume(target, elapsed, music->fadeInLength);
            else
                music->fadeInLength = 0;
            if (!soundManager->SetStreamVolume(music->stream, volume)) {
                TraceError("SOUND ERROR in TSoundManager::Update(): %s", soundManager->GetLastErrorString());
                ok = 0;
            }
        }
        // Comes after the fade-in so that its level is the one that stands when both run. For a
        // target of 60, 250 ms into 1000, it sets 60 - 15 = 45.
        if (music->fadeOutLength != 0) {
            const uint32_t elapsed = music->fadeOutClock.Elapsed();
            if (elapsed < music->fadeOutLength) {
                if (!soundManager->SetStreamVolume(music->stream,
                                                   target - FadeVolume(target, elapsed, music->fadeOutLength))) {
                    TraceError("SOUND ERROR in TSoundManager::Update(): %s", soundManager->GetLastErrorString());
                    ok = 0;
                }
            } else {
                // The immediate stop leaves this length alone; uncleared, it would bring each
                // later pass back here.
                music->fadeOutLength = 0;
                if (!StopStreamMusic(music->name, 0)) ok = 0;
            }
        }
    }
    return ok;
}

int TSoundManager::SetMusicOn(int flag)
{
    // Musics already playing stop at the next UpdateMusics. Switching on again doesn't restart
    // them.
    musicOff = !flag;
    return flag ? 1 : 0;
}

int TSoundManager::SetMusicVolume(int volume)
{
    if (volume < 0 || volume > 100) {
        TraceError("SOUND ERROR in TSoundManager::SetMusicVolume(%d): The volume must be between 0 and 100 !", volume);
        return 0;
    }
    musicVolume = volume;
    for (TKeyListNode* n = musics.head; n; n = n->next) {
        TMusique* music = static_cast<TMusique*>(n->value);
        // Set at once on each open stream, since UpdateMusics touches the level only during a
        // fade. A running fade is worked out from the new volume at its next step.
        if (music->stream) soundManager->SetStreamVolume(music->stream, WholePart(music->volume) * volume / 100);
    }
    return 1;
}

int TSoundManager::ClearMusicMap()
{
    int ok = 1;
    for (TKeyListNode* n = musics.head; n; n = n->next) {
        TMusique* music = static_cast<TMusique*>(n->value);
        // A stop that fails is reported in the result, yet the music is still freed.
        if (music->stream && !soundManager->StopStream(music->stream)) {
            TraceError("SOUND ERROR in TSoundManager::ClearMusicMap(): %s", soundManager->GetLastErrorString());
            ok = 0;
        }
        FreeMusic(music);
    }
    musics.Clear();
    return ok;
}

// Keeps a copy of the name of the first music in the list if it loops; the others are not looked
// at. It reads the list, so it must run before ClearMusicMap. An earlier remembered name is
// dropped even when nothing replaces it.
int TSoundManager::RememberLoopingMusic()
{
    std::free(gRememberedMusic);
    gRememberedMusic = nullptr;
    TMusique* first = musics.head ? static_cast<TMusique*>(musics.head->value) : nullptr;
    if (first && first->name && first->loop) {
        const size_t n = std::strlen(first->name) + 1;
        gRememberedMusic = static_cast<char*>(std::malloc(n));
        if (gRememberedMusic) std::memcpy(gRememberedMusic, first->name, n);
    }
    return gRememberedMusic ? 1 : 0;
}

int TSoundManager::ReplayRememberedMusic()
{
    // When the play fails the name is kept, so a later call can try again.
    if (!gRememberedMusic || !PlayStreamMusic(gRememberedMusic, 0, 1)) return 0;
    std::free(gRememberedMusic);
    gRememberedMusic = nullptr;
    return 1;
}

// The host's comments: one line at a time, never over another, and none while
// voices are off.
#include "presentation/sound/TSoundManager.h"

int TSoundManager::PlayZandorComment(const char* soundName)
{
    if (voiceOff || IsZandorSpeaking()) return 0;
    currentComment = Play2DSound(soundName, "Zandor", 0, -1);
    return currentComment != nullptr;
}

int TSoundManager::JoueZandorRandomComment(const char* groupName, int cycles, int pauseTime)
{
    if (voiceOff || IsZandorSpeaking()) return 0;
    currentComment = PlaySoundGroup(groupName, cycles, pauseTime, 1);
    return currentComment != nullptr;
}

int TSoundManager::IsZandorSpeaking() const { return currentComment && currentComment->instances.head; }

// The sound manager as the race start and the pods call it.
#include "game/calls/Presentation.h"
#include "presentation/sound/TSoundManager.h"

// Plain functions over the sound manager for the race code, each passing to one method or one
// field of a manager that must not be null.
void SoundManagerClearAll(TSoundManager* manager) { manager->ClearAll(); }
void SoundManagerSetRaceFlag(TSoundManager* manager, int32_t flag) { manager->raceFlag = flag; }
int SoundManagerLoadInternalSounds(TSoundManager* manager) { return manager->LoadInternalSounds(); }
void SoundManagerPlay3DSound(TSoundManager* manager, const char* sound, const char* instance, TEntity* entity, int loop)
{
    // Whether the sound started is not reported to the caller.
    manager->Play3DSound(sound, instance, entity, nullptr, loop, -1);
}
int SoundManagerNoVoice(const TSoundManager* manager) { return manager->voiceOff; }

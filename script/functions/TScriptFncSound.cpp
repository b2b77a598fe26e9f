/*
 * Turns script calls about samples, music, voices and groups into calls on the one global sound
 * manager. Without a manager every call returns 0 and does nothing. Stop, pause and continue for
 * instances and groups run through two shared helpers and differ only in an action code, and
 * ordered and random group playing share a third. Names pass through Instance where a script may
 * write "CURRENT", while sounds placed on an entity first look that entity up and give up when it
 * is not found. Several setters answer with the state read back from the manager rather than with
 * success.
 */
#include "script/functions/TScriptFncSound.h"

#include <cstring>

#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/core/WholeNumber.h"
#include "script/calls/GameCore.h"
#include "script/calls/Sound.h"
#include "script/functions/EntityLookup.h"

namespace ScriptFnc {

namespace {

// The last argument of SoundLoad: ChargeSon passes the first, ChargeVoice the second.
constexpr int kFromSounds = 0, kFromVoices = 1;
// These codes go unchanged to both SoundInstanceControl and SoundGroupControl, so the two must
// agree on them.
constexpr int kStop = 0, kPause = 1, kContinue = 2;

TSoundManager* Manager() { return gTSoundManager; }

// Only the low byte of a flag counts.
int Flag(int value) { return (value & 0xFF) != 0; }

// "CURRENT" names the current entity's instance when there is one.
const char* Instance(const char* name)
{
    // Null comes back as null, and the comparison is exact, so "current" is an ordinary name.
    if (!name || std::strcmp(name, "CURRENT") != 0) return name;
    TEntity* current = GetEntityByName("CURRENT");
    // With no current entity the word itself serves as the instance name, so the result is null
    // only if the name was null or the entity's own name is.
    return current ? EntityGetName(current) : name;
}

// The race's entity of exactly that name (no special names).
TEntity* RaceEntity(const char* name)
{
    // A missing manager, a null name and a missing list all lead to a null result, so callers need
    // a single test.
    TKeyList* all = gTEntityManager && name ? EntityManagerGetList(gTEntityManager, TEntityList::All) : nullptr;
    TKeyListNode* node = all ? all->Find(NameKey(0, name)) : nullptr;
    return node ? static_cast<TEntity*>(node->value) : nullptr;
}

int InstanceControl(const char* sample, const char* instance, int action)
{
    // The null tests come before Instance is called, and the manager receives the resolved name,
    // the same one that JoueSon2D and JoueSon3DOn start a sound under.
    if (!Manager() || !sample || !instance) return 0;
    return SoundInstanceControl(Manager(), sample, Instance(instance), action) ? 1 : 0;
}

int GroupControl(const char* group, int action)
{
    if (!Manager() || !group) return 0;
    return SoundGroupControl(Manager(), group, action) ? 1 : 0;
}

int PlayGroup(const char* group, int cycles, int pause, int random)
{
    if (!Manager() || !group) return 0;
    // The manager's own number is returned here, not reduced to 0 or 1 as in GroupControl.
    return SoundPlayGroup(Manager(), group, cycles, pause, random);
}

}  // namespace

int Pause() { return Manager() ? SoundPauseAll(Manager()) : 0; }
int Continue() { return Manager() ? SoundContinueAll(Manager()) : 0; }

int muteSound()
{
    if (!Manager()) return 0;
    SoundMute(Manager());
    return 1;
}

int SetMusicOn(int flag)
{
    if (!Manager()) return 0;
    // Flag looks at the low byte, so 1 and 257 both switch the music on while 256 switches it off.
    SoundSetMusicOn(Manager(), Flag(flag));
    // The state is read back, so 0 can mean that the music is now off as well as that there is no
    // manager.
    return SoundIsMusicOn(Manager());
}
int IsMusicOn() { return Manager() ? SoundIsMusicOn(Manager()) : 0; }
int GetVolumeMusique() { return Manager() ? SoundGetMusicVolume(Manager()) : 0; }
int VolumeMusique(int volume)
{
    // 0 and 100 are both accepted. A value outside is refused, not clamped: 101 returns 0 and
    // leaves the volume as it was.
    if (!Manager() || volume < 0 || volume > 100) return 0;
    return SoundSetMusicVolume(Manager(), volume) ? 1 : 0;
}
int SetSoundOn(int flag)
{
    if (!Manager()) return 0;
    SoundSetSoundOn(Manager(), Flag(flag));
    return SoundIsSoundOn(Manager());
}
int IsSoundOn() { return Manager() ? SoundIsSoundOn(Manager()) : 0; }
int GetVolumeSon() { return Manager() ? SoundGetSoundVolume(Manager()) : 0; }
int VolumeSon(int volume)
{
    if (!Manager() || volume < 0 || volume > 100) return 0;
    return SoundSetSoundVolume(Manager(), volume) ? 1 : 0;
}
// The manager holds a voice-off flag, so its zero is reported as 1.
int IsVoiceOn() { return Manager() && SoundGetVoiceOff(Manager()) == 0 ? 1 : 0; }
int SetVoice(int value)
{
    if (!Manager()) return 0;
    // Only exactly 1 turns voices on; 2 turns them off, unlike the music and sound switches, which
    // go through Flag.
    SoundSetVoiceOff(Manager(), value == 1 ? 0 : 1);
    return 1;
}

int JoueFluxMusique(const char* musicName, int fadeIn, int loop)
{
    if (!Manager() || !musicName) return 0;
    // The fade is multiplied by 100 before it is handed on, so 5 becomes 500. StoppeFluxMusique
    // scales its fade the same way.
    SoundPlayMusic(Manager(), musicName, SaturatedProduct(fadeIn, 100), Flag(loop));
    return 1;
}
int StoppeFluxMusique(const char* musicName, int fadeOut)
{
    if (!Manager() || !musicName) return 0;
    return SoundStopMusic(Manager(), musicName, SaturatedProduct(fadeOut, 100)) ? 1 : 0;
}
int PauseFluxMusique(const char* musicName)
{
    if (!Manager() || !musicName) return 0;
    return SoundPauseMusic(Manager(), musicName) ? 1 : 0;
}
int ContinueFluxMusique(const char* musicName)
{
    if (!Manager() || !musicName) return 0;
    return SoundContinueMusic(Manager(), musicName) ? 1 : 0;
}

int ChargeSon(const char* sampleName) { return Manager() && sampleName ? SoundLoad(Manager(), sampleName, kFromSounds) : 0; }
int ChargeVoice(const char* sampleName)
{
    return Manager() && sampleName ? SoundLoad(Manager(), sampleName, kFromVoices) : 0;
}
int StoppeSon(const char* sampleName, const char* instanceName) { return InstanceControl(sampleName, instanceName, kStop); }
int PauseSon(const char* sampleName, const char* instanceName) { return InstanceControl(sampleName, instanceName, kPause); }
int ContinueSon(const char* sampleName, const char* instanceName)
{
    return InstanceControl(sampleName, instanceName, kContinue);
}

int JoueSon2DNoInst(const char* sampleName, int loop, int time)
{
    // The null instance marks a sound without a name of its own. The function returns 0 even when
    // the sample was passed on, so its result tells a script nothing.
    if (Manager() && sampleName) SoundPlay2D(Manager(), sampleName, nullptr, Flag(loop), time);
    return 0;
}
int JoueSon2D(const char* sampleName, const char* instanceName, int loop, int time)
{
    if (!Manager() || !sampleName || !instanceName) return 0;
    return SoundPlay2D(Manager(), sampleName, Instance(instanceName), Flag(loop), time);
}

int CameraEcoute() { return Manager() ? SoundCameraListens(Manager()) : 0; }
int EntiteEcoute(const char* entityName)
{
    if (!Manager() || !entityName) return 0;
    // RaceEntity knows no special names, so "CURRENT" is looked up literally here, whereas the 3D
    // play functions resolve names through GetEntityByName.
    TEntity* entity = RaceEntity(entityName);
    if (!entity) {
        TraceError("SCRIPT ERROR in EntiteEcoute(): no entity '%s'", entityName);
        return 0;
    }
    return SoundEntityListens(Manager(), entity) ? 1 : 0;
}

int JoueSon3DOn(const char* sampleName, const char* instanceName, int loop, int time, const char* entityName)
{
    if (!Manager() || !sampleName || !instanceName || !entityName) return 0;
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    // The instance name and the entity that carries the sound are independent here;
    // JoueSon3DOnAtomic uses the entity's own name for both.
    return SoundPlay3D(Manager(), sampleName, Instance(instanceName), entity, nullptr, Flag(loop), time);
}
int JoueSon3D(const char* sampleName, const char* entityName, int loop, int time)
{
    // A null atomic name means that no particular atomic is chosen; the argument checks happen in
    // the function called.
    return JoueSon3DOnAtomic(sampleName, entityName, nullptr, loop, time);
}
int JoueSon3DOnAtomic(const char* sampleName, const char* entityName, const char* atomicName, int loop, int time)
{
    if (!Manager() || !sampleName || !entityName) return 0;
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    return SoundPlay3D(Manager(), sampleName, EntityGetName(entity), entity, atomicName, Flag(loop), time);
}

int AjouteSon2DAGroupe(const char* groupName, const char* sampleName, const char* instanceName, int playCount)
{
    if (!Manager() || !groupName || !sampleName) return 0;
    // The null entity is what sets this apart from the 3D form. "CURRENT" is resolved now, when
    // the sound is added, not when the group plays.
    return SoundAddToGroup(Manager(), groupName, sampleName, nullptr, Instance(instanceName), playCount) ? 1 : 0;
}
int AjouteSon3DAGroupe(const char* groupName, const char* sampleName, const char* entityName, int playCount)
{
    if (!Manager() || !groupName || !sampleName) return 0;
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    return SoundAddToGroup(Manager(), groupName, sampleName, entity, EntityGetName(entity), playCount) ? 1 : 0;
}
int AjouteBlancAGroupe(const char* groupName, int time)
{
    // A silence has to last longer than 0; zero and negative times are refused.
    if (!Manager() || !groupName || time <= 0) return 0;
    return SoundAddSilenceToGroup(Manager(), groupName, time) ? 1 : 0;
}
int JoueGroupe(const char* groupName, int cycles, int pauseBetweenCycles)
{
    // The final 0 asks for the plain order; JoueRandomGroupe passes 1 and is otherwise the same.
    return PlayGroup(groupName, cycles, pauseBetweenCycles, 0);
}
int JoueRandomGroupe(const char* groupName, int cycles, int pauseBetweenCycles)
{
    return PlayGroup(groupName, cycles, pauseBetweenCycles, 1);
}
int StoppeGroupe(const char* groupName) { return GroupControl(groupName, kStop); }
int PauseGroupe(const char* groupName) { return GroupControl(groupName, kPause); }
int ContinueGroupe(const char* groupName) { return GroupControl(groupName, kContinue); }

int IsZandorSpeaking() { return Manager() ? SoundIsHostSpeaking(Manager()) : 0; }
int PlayZandorComment(const char* sampleName)
{
    return Manager() && sampleName ? SoundPlayHostComment(Manager(), sampleName) : 0;
}
int JoueZandorRandomComment(const char* groupName, int cycles, int pause)
{
    return Manager() && groupName ? SoundPlayHostRandomComment(Manager(), groupName, cycles, pause) : 0;
}

}  // namespace ScriptFnc

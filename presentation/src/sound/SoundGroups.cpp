// Sound groups: sequences of samples and silences played entry after entry or
// one random entry per cycle, advanced by the sound manager's update.
#include <new>

#include "RpRandom.h"
#include "SoundHelpers.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The group of that name, created (cycles 1, clocks started) when missing.
TSoundGroup* FindOrCreateGroup(TKeyList& groups, const char* name)
{
    // Must be built exactly as in FindGroup, or a group stored here would not be found again by
    // its name.
    const uint64_t key = NameKey(0, name);
    if (TKeyListNode* n = groups.Find(key)) return static_cast<TSoundGroup*>(n->value);
    auto* group = new (std::nothrow) TSoundGroup(name);
    // Tested in order: the group, its copy of the name, its place in the list. If one fails the
    // group is deleted (harmless for null), so a group handed out is always in the list, which
    // owns it until ClearSoundGroups.
    if (!group || !group->name || !groups.Add(key, group)) {
        delete group;
        return nullptr;
    }
    return group;
}

}  // namespace

TSoundGroup* TSoundManager::FindGroup(const char* name) const
{
    // A null name counts as not found and never reaches NameKey.
    TKeyListNode* n = name ? soundGroups.Find(NameKey(0, name)) : nullptr;
    return n ? static_cast<TSoundGroup*>(n->value) : nullptr;
}

// Adds one sample to a group, creating the group at its first mention. The sample need not be
// loaded yet, since the entry keeps copies of the names and looks them up when played. A playCount
// of 1 or more is the number of plays per turn; below 1 the sample loops.
int TSoundManager::AddSoundToGroup(const char* groupName, const char* soundName, TEntity* entity,
                                   const char* soundInst, int playCount)
{
    // The three tests run before the return, so each null argument gets its own trace.
    if (!groupName) TraceError("SOUND ERROR in TSoundManager::AddSoundToGroup(): 'groupName' is NULL !");
    if (!soundName) TraceError("SOUND ERROR in TSoundManager::AddSoundToGroup(): 'soundName' is NULL !");
    if (!soundInst) TraceError("SOUND ERROR in TSoundManager::AddSoundToGroup(): 'soundInst' is NULL !");
    if (!groupName || !soundName || !soundInst) return 0;
    TSoundGroup* group = FindOrCreateGroup(soundGroups, groupName);
    TSoundGroupEntry* entry = group ? group->entries.LinkNew() : nullptr;
    if (entry) {
        entry->sampleName = CopySoundText(soundName);
        entry->instanceName = CopySoundText(soundInst);
        entry->entity = entity;
        entry->playCount = playCount;
    }
    if (!entry || !entry->sampleName || !entry->instanceName) {
        // A half-made entry would read as a silence.
        if (entry) group->entries.Unlink(entry);
        TraceError("SOUND ERROR in TSoundManager::AddSoundToGroup(): Can't allocate memory !");
        return 0;
    }
    return 1;
}

int TSoundManager::AddWhiteSoundToGroup(const char* groupName, int time)
{
    if (!groupName) {
        TraceError("SOUND ERROR in TSoundManager::AddWhiteSoundToGroup(): 'groupName' is NULL !");
        return 0;
    }
    if (time <= 0) {
        TraceError("SOUND ERROR in TSoundManager::AddWhiteSoundToGroup(): 'time' must be greater than 0 !");
        return 0;
    }
    TSoundGroup* group = FindOrCreateGroup(soundGroups, groupName);
    TSoundGroupEntry* entry = group ? group->entries.LinkNew() : nullptr;
    if (!entry) {
        TraceError("SOUND ERROR in TSoundManager::AddWhiteSoundToGroup(): Can't allocate memory !");
        return 0;
    }
    // One play, so that UpdateSoundGroup moves on when the silence is over; a count below 1 would
    // repeat it without end.
    entry->playCount = 1;
    // Stored in the clock's milliseconds: a time of 150 gives 1500. WholePart holds a very large
    // time at the 32-bit limit instead of letting it overflow.
    entry->silence = WholePart(double(time) * 10.0);
    return 1;
}

// Draws an entry other than the last one drawn, so a sample is not heard twice running. With two
// entries this makes them alternate. An empty group gives null.
TSoundGroupEntry* TSoundManager::GetRandomSoundFromSoundGroup(TSoundGroup* group)
{
    if (!group) {
        TraceError("SOUND ERROR in TSoundManager::GetRandomSoundFromSoundGroup(): 'group' is NULL !");
        return nullptr;
    }
    const uint32_t count = group->entries.count;
    if (count == 0) return nullptr;
    int32_t index = 0;
    // A single entry must skip the draw: its index is 0 each time, and once lastRandom is 0 the
    // loop would never end.
    if (count > 1) {
        do index = static_cast<int32_t>(RpRandomNext() % count);
        while (index == group->lastRandom);
    }
    group->lastRandom = index;
    TSoundGroupEntry* entry = group->entries.head;
    // The index is below the count, so the walk stops on an entry and not past the tail.
    for (int32_t i = 0; i < index; ++i) entry = entry->next;
    return entry;
}

// Starts the group's current entry, which must not be null. A silence only starts its clock and
// returns null, so callers can't take null as a failure.
TSound* TSoundManager::StartGroupEntry(TSoundGroup* group)
{
    TSoundGroupEntry* e = group->current;
    if (e->IsSilence()) {
        group->silenceClock.Start();
        return nullptr;
    }
    // Looping is for counts below 1 only. A count of 3 is played as three separate starts, the
    // second and third made by UpdateSoundGroup.
    const int loop = e->playCount < 1;
    if (e->entity) return Play3DSound(e->sampleName, e->instanceName, e->entity, nullptr, loop, -1);
    return Play2DSound(e->sampleName, e->instanceName, loop, -1);
}

// Starts a group from its first or a random entry and leaves the rest to UpdateSoundGroup. Cycles
// of 0 repeat until stopped, and pauseTime is the gap between cycles in units of 10 ms.
TSound* TSoundManager::PlaySoundGroup(const char* groupName, int cycles, int pauseTime, int random)
{
    if (!groupName) {
        TraceError("SOUND ERROR in TSoundManager::PlaySoundGroup(): 'groupName' is NULL !");
        return nullptr;
    }
    if (soundOff) return nullptr;
    TSoundGroup* group = FindGroup(groupName);
    if (!group) {
        TraceError("SOUND ERROR in TSoundManager::PlaySoundGroup(): Cannot find the group '%s' !", groupName);
        return nullptr;
    }
    // A group already playing keeps its cycles and position; it has to be stopped before it can be
    // started afresh.
    if (group->playing) return nullptr;
    group->cycles = cycles;
    group->cyclesPlayed = 0;
    group->pause = WholePart(double(pauseTime) * 10.0);
    group->random = random;
    // Null here means an empty group, and it is refused before playing is set.
    group->current = random ? GetRandomSoundFromSoundGroup(group) : group->entries.head;
    if (!group->current) {
        TraceError("SOUND ERROR in TSoundManager::PlaySoundGroup(): The group '%s' is empty !", groupName);
        return nullptr;
    }
    // The result is not tested, as null is also what a silence gives; the group counts as playing
    // either way.
    TSound* started = StartGroupEntry(group);
    // Entries keep their count from an earlier play, so it is cleared whenever one becomes
    // current.
    group->current->timesPlayed = 0;
    group->paused = 0;
    group->waiting = 0;
    group->playing = 1;
    return started;
}

// Finds the loaded instance behind an entry, tracing under the name in `who` which of the two
// lookups failed. The entry must not be a silence, which has no sample name.
TSoundInstance* TSoundManager::GroupEntryInstance(TSoundGroupEntry* entry, const char* who)
{
    TSound* sound = FindSound(entry->sampleName);
    if (!sound) {
        TraceError("SOUND ERROR in TSoundManager::%s(): The sound '%s' must be loaded !", who, entry->sampleName);
        return nullptr;
    }
    TSoundInstance* inst = sound->FindInstance(entry->instanceName);
    if (!inst)
        TraceError("SOUND ERROR in TSoundManager::%s(): Cannot find the instance '%s' of the sound '%s' !", who,
                   entry->instanceName, entry->sampleName);
    return inst;
}

// Tells whether a sample entry has finished. An instance no longer listed has ended, while a
// paused one has not, although it isn't playing either. Silences are timed in UpdateSoundGroup
// instead.
bool TSoundManager::GroupEntryEnded(TSoundGroupEntry* entry)
{
    if (entry->IsSilence()) return false;
    TSound* sound = FindSound(entry->sampleName);
    if (!sound) {
        TraceError("SOUND ERROR in TSoundManager::UpdateSoundGroup(): The sound '%s' must be loaded !",
                   entry->sampleName);
        return false;
    }
    TSoundInstance* inst = sound->FindInstance(entry->instanceName);
    if (!inst) return true;
    if (inst->paused) return false;
    // The order matters: GetLastError is read for the error left by IsInstancePlaying. Not playing
    // for another reason does not count as the end.
    return !soundManager->IsInstancePlaying(inst->index) && soundManager->GetLastError() == SOUND_ERR_INSTANCE_GONE;
}

// Moves each playing, unpaused group on by at most one step per call: wait, repeat the entry, take
// the next one, or begin or end a cycle. For entries A (playCount 2) and B (1) with cycles 1,
// successive endings give A, A, B, then the pause, then the stop.
int TSoundManager::UpdateSoundGroup()
{
    for (TKeyListNode* n = soundGroups.head; n; n = n->next) {
        TSoundGroup* group = static_cast<TSoundGroup*>(n->value);
        if (!group->playing || group->paused) continue;
        TSoundGroupEntry* entry = group->current;
        bool ended = false;
        // There is no current entry while the group waits between two cycles.
        if (entry) {
            ended = entry->IsSilence() ? group->silenceClock.Elapsed() > uint32_t(entry->silence)
                                       : GroupEntryEnded(entry);
            // Looping entries are not counted. If one ends all the same, it is started again
            // below.
            if (ended && entry->playCount >= 1) ++entry->timesPlayed;
            if (!ended && !group->waiting) continue;
        }
        bool chosen = false;
        if (entry && ended && !group->waiting && entry->playCount >= 1 && entry->timesPlayed >= entry->playCount) {
            // A random cycle is one entry long, so null closes it at once; an ordered cycle closes
            // when the last entry has no next.
            group->current = group->random ? nullptr : entry->next;
            chosen = true;
        }
        if (!group->current) {
            if (!group->waiting) {
                group->waiting = 1;
                group->cycleClock.Start();
            }
            // The clock must pass the pause, not just reach it, so even a pause of 0 holds the
            // group until the clock shows 1 or more.
            if (group->cycleClock.Elapsed() <= uint32_t(group->pause)) continue;
            group->waiting = 0;
            if (group->cycles > 0) ++group->cyclesPlayed;
            // With cycles 2, the first cycle leaves 2 <= 1, false, and the group goes on; the
            // second gives 2 <= 2 and stops it. Cycles 0 never stop here, and a negative number
            // stops after one cycle.
            if (group->cycles != 0 && group->cycles <= group->cyclesPlayed) {
                group->playing = 0;
                continue;
            }
            group->current = group->random ? GetRandomSoundFromSoundGroup(group) : group->entries.head;
            chosen = true;
            if (!group->current) continue;
        }
        // Only for a newly chosen entry. On a repeat the count must stand, or it would never reach
        // playCount.
        if (chosen) group->current->timesPlayed = 0;
        StartGroupEntry(group);
    }
    return 1;
}

int TSoundManager::PauseSoundGroup(const char* groupName)
{
    if (!groupName) {
        TraceError("SOUND ERROR in TSoundManager::PauseSoundGroup(): 'groupName' is NULL !");
        return 0;
    }
    if (soundOff) return 1;
    TSoundGroup* group = FindGroup(groupName);
    if (!group) {
        TraceError("SOUND ERROR in TSoundManager::PauseSoundGroup(): Cannot find the group '%s' !", groupName);
        return 0;
    }
    if (!group->playing) return 0;
    if (group->paused) return 1;
    if (!group->current) {
        TraceError("SOUND ERROR in TSoundManager::PauseSoundGroup(): 'currentSoundIt' is NULL !");
        return 0;
    }
    if (group->current->IsSilence()) {
        // A silence has no instance to pause, so its clock is stopped and ContinueSoundGroup
        // resumes it.
        group->silenceClock.Stop();
        group->paused = 1;
        return 1;
    }
    TSoundInstance* inst = GroupEntryInstance(group->current, "PauseSoundGroup");
    // On failure the group is not marked paused, so UpdateSoundGroup still carries it forward.
    if (!inst || !soundManager->IsInstancePlaying(inst->index)) return 0;
    // Marked paused like any paused instance, so that the update keeps it.
    if (!PauseSound(inst)) return 0;
    group->paused = 1;
    return 1;
}

int TSoundManager::ContinueSoundGroup(const char* groupName)
{
    if (!groupName) {
        TraceError("SOUND ERROR in TSoundManager::ContinueSoundGroup(): 'groupName' is NULL !");
        return 0;
    }
    if (soundOff) return 1;
    TSoundGroup* group = FindGroup(groupName);
    if (!group) {
        TraceError("SOUND ERROR in TSoundManager::ContinueSoundGroup(): Cannot find the group '%s' !", groupName);
        return 0;
    }
    if (!group->playing) return 0;
    if (!group->paused) return 1;
    if (!group->current) {
        TraceError("SOUND ERROR in TSoundManager::ContinueSoundGroup(): 'currentSoundIt' is NULL !");
        return 0;
    }
    if (group->current->IsSilence()) {
        group->silenceClock.Resume();
        group->paused = 0;
        return 1;
    }
    TSoundInstance* inst = GroupEntryInstance(group->current, "ContinueSoundGroup");
    if (!inst) return 0;
    // The instance may have been continued on its own; then only the group's flag is left to
    // clear.
    if (soundManager->IsInstancePlaying(inst->index)) {
        group->paused = 0;
        return 1;
    }
    // Neither playing nor paused means there is nothing to resume, and the group stays paused.
    if (!inst->paused) return 0;
    if (!ContinueSound(inst)) return 0;
    group->paused = 0;
    return 1;
}

int TSoundManager::StopSoundGroup(const char* groupName)
{
    if (!groupName) {
        TraceError("SOUND ERROR in TSoundManager::StopSoundGroup(): 'groupName' is NULL !");
        return 0;
    }
    if (soundOff) return 1;
    TSoundGroup* group = FindGroup(groupName);
    if (!group) {
        TraceError("SOUND ERROR in TSoundManager::StopSoundGroup(): Cannot find the group '%s' !", groupName);
        return 0;
    }
    if (!group->playing) return 1;
    // Between two cycles there is no current entry, and nothing to stop but the group.
    if (!group->current && !group->waiting) {
        TraceError("SOUND ERROR in TSoundManager::StopSoundGroup(): 'currentSoundIt' is NULL !");
        return 0;
    }
    if (group->current && !group->current->IsSilence()) {
        TSoundInstance* inst = GroupEntryInstance(group->current, "StopSoundGroup");
        if (!inst) return 0;
        // A paused instance is stopped too, or it would stay paused for good.
        StopSound(inst);
    }
    // Clearing playing lets PlaySoundGroup accept the group again; it sets the cycle count and the
    // entry's count anew.
    group->current = nullptr;
    group->playing = 0;
    group->paused = 0;
    group->waiting = 0;
    return 1;
}

int TSoundManager::ClearSoundGroups()
{
    // The nodes outlive the groups they point to, so n->next can still be read. Until Clear, the
    // list holds dangling pointers and must not be searched.
    for (TKeyListNode* n = soundGroups.head; n; n = n->next) delete static_cast<TSoundGroup*>(n->value);
    soundGroups.Clear();
    return 1;
}

// The samples every race needs, and the fixed sound groups of the jingles and
// the host's shouts and remarks.
#include <iterator>

#include "game/core/Trace.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// Loads a fixed list of samples through LoadSound, one family after another, then files some of
// them by name into fixed sound groups. The groups hold only names, which are matched to loaded
// samples when a group plays, so a name must be spelled alike in the sample tables and in the
// group table. A sample that fails to load or to join its group is traced and passed over, and
// LoadInternalSounds returns 1 in either case.
struct TInternalSound {
    const char* name;
    int voice;  // 1: a voice, read from the voice folder
};

struct TInternalFamily {
    const TInternalSound* sounds;
    int count;
    // Traced once the whole family has been gone through, whether or not each of its samples
    // loaded.
    const char* done;
};

constexpr TInternalSound kVarious[] = {
    {"PodEngine", 0}, {"Glisse", 0},   {"ImpLOW", 0},   {"ImpHIGH", 0},
    {"ModulDEF", 0},  {"ModulVIT", 0}, {"ModulATT", 0}, {"Cancel", 0},
};

constexpr TInternalSound kComments[] = {
    {"V_Fume1", 1},  {"V_Fume2", 1},  {"V_Fume3", 1},  {"V_Mode1", 1},  {"V_Mode2", 1},  {"V_Mode3", 1},
    {"J_Vie", 1},    {"V_Energ", 1},  {"J_Doubl", 1},  {"J_Depas", 1},  {"V_Explo1", 1}, {"V_Explo2", 1},
    {"V_Explo3", 1}, {"E_Explo", 1},  {"J_Tir1", 1},   {"J_Tir2", 1},   {"J_Tir3", 1},   {"E_Tir1", 1},
    {"E_Tir2", 1},   {"D_Miss1", 1},  {"D_Miss2", 1},  {"D_Miss3", 1},  {"A_Gagn1", 1},  {"A_Gagn2", 1},
    {"A_Gagn3", 1},  {"A_Perd1", 1},  {"A_Perd2", 1},  {"A_Perd3", 1},  {"C_Admi1", 1},  {"C_Admi2", 1},
    {"C_Admi3", 1},  {"C_Admi4", 1},  {"C_Admi5", 1},  {"C_Depit1", 1}, {"C_Depit2", 1}, {"C_Depit3", 1},
    {"C_Depit4", 1}, {"C_Depit5", 1}, {"C_Gene1", 1},  {"C_Gene2", 1},  {"C_Gene3", 1},  {"C_Gene4", 1},
    {"C_Gene5", 1},
};

constexpr TInternalSound kStart[] = {{"one", 1}, {"two", 1}, {"three", 1}, {"go", 1}};

constexpr TInternalSound kJingles[] = {
    {"J_Vic01", 0},  {"J_Win01", 0},  {"J_Win02", 0},  {"J_Win03", 0},  {"J_Win04", 0},
    {"J_GO01", 0},   {"J_Tras01", 0}, {"J_Tras02", 0}, {"J_End01", 0},  {"J_End02", 0},
    {"J_Craz01", 0}, {"J_Craz02", 0}, {"J_Badly", 0},
};

constexpr TInternalSound kTimer[] = {{"Timer", 0}};

// The counts come from the tables themselves, so a sample added to a family needs no other change
// here. A whole new family needs its own row.
constexpr TInternalFamily kFamilies[] = {
    {kVarious, int(std::size(kVarious)), "\t - Various sounds: OK"},
    {kComments, int(std::size(kComments)), "\t - Zandor comments: OK"},
    {kStart, int(std::size(kStart)), "\t - Start sounds: OK"},
    {kJingles, int(std::size(kJingles)), "\t - Jingle sounds: OK"},
    {kTimer, int(std::size(kTimer)), "\t - Timer sound: OK"},
};

struct TInternalGroup {
    const char* name;
    // Slots left unfilled are null and skipped by the loader: player_is_shooted_grp has two names
    // and six nulls. JingleLose_grp fills all eight, so a ninth sample there needs a larger array.
    const char* entries[8];
};

constexpr TInternalGroup kGroups[] = {
    {"JingleWin_grp", {"J_Vic01", "J_Win01", "J_Win02", "J_Win03", "J_Win04"}},
    {"JingleLose_grp", {"J_GO01", "J_Tras01", "J_Tras02", "J_End01", "J_End02", "J_Craz01", "J_Craz02", "J_Badly"}},
    {"player_smokes_grp", {"V_Fume1", "V_Fume2", "V_Fume3"}},
    {"player_explodes_grp", {"V_Explo1", "V_Explo2", "V_Explo3"}},
    {"player_good_shoot_grp", {"J_Tir1", "J_Tir2", "J_Tir3"}},
    {"player_is_shooted_grp", {"E_Tir1", "E_Tir2"}},
    {"cheering_shout_grp", {"C_Gene1", "C_Gene2", "C_Gene3", "C_Gene4", "C_Gene5"}},
    {"enthousiastic_shout_grp", {"C_Admi1", "C_Admi2", "C_Admi3", "C_Admi4", "C_Admi5"}},
    {"disappointed_shout_grp", {"C_Depit1", "C_Depit2", "C_Depit3", "C_Depit4", "C_Depit5"}},
};

}  // namespace

int TSoundManager::LoadInternalSounds()
{
    TraceInfo("Load internal sounds ...");
    for (const TInternalFamily& family : kFamilies) {
        for (int i = 0; i < family.count; ++i)
            if (!LoadSound(family.sounds[i].name, family.sounds[i].voice))
                TraceError("SOUND ERROR in TSoundManager::LoadInternalSounds(): Can't load the sound '%s' !",
                           family.sounds[i].name);
        TraceInfo("%s", family.done);
    }
    // Each sample joins with no entity, so it plays in 2D, as instance "a" and once per turn.
    // AddSoundToGroup doesn't look for duplicates: running this again without clearing the groups
    // would enter each sample twice.
    for (const TInternalGroup& group : kGroups)
        for (const char* entry : group.entries)
            if (entry && !AddSoundToGroup(group.name, entry, nullptr, "a", 1))
                TraceError("SOUND ERROR in TSoundManager::LoadInternalSounds(): Can't add '%s' to '%s' !", entry,
                           group.name);
    TraceInfo("\t - Sounds Groups: OK");
    TraceInfo("Internal sounds loaded !");
    return 1;
}

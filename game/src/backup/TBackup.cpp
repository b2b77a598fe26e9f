/*
 * Keeps the player's game, the track bests, the options and the list of saves in memory, while the
 * derived class handles the files. A race result goes through UpdateTrackBest into the track bests
 * and, in mode 3, into the player's own table. Points enter by AddPointToPod, SortCompetitors
 * orders the table, and the rank getters then read it by position. RefreshOptions pulls options in
 * from the links and video switches; ApplyOptions pushes them out. The save list owns its entries,
 * and saveCursor points into it.
 */
#include "game/backup/TBackup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/core/Trace.h"
#include "game/core/VideoSwitches.h"
#include "game/core/WholeNumber.h"

TBackup* gTBackup = nullptr;

namespace {

// Zeroes the rest of the field because names are written to the saves whole: "AB" over "LONGER"
// leaves no old letters behind. Longer names are cut to 63 characters.
void CopyName(char (&field)[kBackupNameBytes], const char* name)
{
    size_t n = strnlen(name, kBackupNameBytes - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, kBackupNameBytes - n);
}

int CountSet(const int32_t (&flags)[4])
{
    return static_cast<int>(std::count_if(std::begin(flags), std::end(flags), [](int32_t f) { return f != 0; }));
}

// Whether a pod's value beats the stored one: times and ranks lower, kills and
// scores higher; ties keep the old holder.
bool Beats(int kind, int32_t candidate, int32_t stored)
{
    switch (kind) {
    case 0:
    // Compared unsigned, so a stored value with the top bit set counts as a very large time: 5000
    // beats a stored -1.
    case 1: return static_cast<uint32_t>(candidate) < static_cast<uint32_t>(stored);
    case 4: return candidate < stored;
    default: return candidate > stored;
    }
}

}  // namespace

TBackup::TBackup(TBackupLinks* links_) : saveCursor(nullptr), links(links_)
{
    std::memset(lastSaveName, 0, sizeof lastSaveName);
    InitOptions();
    ResetTrackBests();
    ClearName();
    ResetPlayerGame(&playerGame);
}

TBackup::~TBackup() { ClearSaveList(); }

void TBackup::InitOptions()
{
    soundVolume = 100;
    musicVolume = 100;
    TSoundOptions sound;
    // The whole && chain is the condition: voices start off only when the links answer and say so.
    // Without links, or if the query fails, they start on.
    voiceOn = links && links->GetSoundOptions(&sound) && sound.voicesOff ? 0 : 1;
    clippingRatio = 0.5f;
    videoTextOn = gVideoTextOff ? 0 : 1;
    videoOn = gNoVideo ? 0 : 1;
}

void TBackup::ResetTrackBests()
{
    std::memset(arcadeBests, 0, sizeof arcadeBests);
    std::memset(catastropheBests, 0, sizeof catastropheBests);
    std::memset(carriereBests, 0, sizeof carriereBests);
}

void TBackup::ClearName()
{
    std::memset(playerName, 0, sizeof playerName);
    playerPodNum = playerAttModNum = playerVitModNum = playerDefModNum = 0;
}

int TBackup::ResetPlayerGame(TPlayerGame* game)
{
    if (!game) return 0;
    // The zeroing comes first, as the steps after it set the values that do not start at zero:
    // trackState, cataPreviousWin and the competitors' old scores.
    std::memset(game, 0, sizeof *game);
    ResetPracticeResult(game);
    std::fill(std::begin(game->trackState), std::end(game->trackState), -1);
    game->cataPreviousWin = 1;
    ResetCompetitorTab(game);
    return 1;
}

void TBackup::ResetPracticeResult(TPlayerGame* game)
{
    std::memset(game->practiceResults, 0, sizeof game->practiceResults);
}

void TBackup::ResetCompetitorTab(TPlayerGame* game)
{
    for (int i = 0; i < kCompetitors; ++i) {
        TCompetitor& c = game->competitors[i];
        std::memset(c.name, 0, sizeof c.name);
        c.score = 0;
        c.oldScore = -1 - i;
    }
}

void TBackup::RefreshOptions()
{
    TSoundOptions sound;
    if (links && links->GetSoundOptions(&sound)) {
        soundVolume = sound.soundVolume;
        musicVolume = sound.musicVolume;
        voiceOn = sound.voicesOff ? 0 : 1;
    }
    videoOn = gNoVideo ? 0 : 1;
    videoTextOn = gVideoTextOff ? 0 : 1;
}

// The video switches are set even when the result is 0, which reports on the sound options alone.
int TBackup::ApplyOptions()
{
    gNoVideo = videoOn ? 0 : 1;
    gVideoTextOff = videoTextOn ? 0 : 1;
    return links && links->SetSoundOptions({soundVolume, musicVolume, voiceOn ? 0 : 1}) ? 1 : 0;
}

// A bonus flag counts once when it is not zero, whatever its value: podBonus {1, 0, 5, 0} gives 8
// + 2 = 10 pods. Pods range from 8 to 12, each kind of module from 3 to 7.
int TBackup::UpdateAvailableCounts()
{
    playerPodNum = 8 + CountSet(playerGame.podBonus);
    playerAttModNum = 3 + CountSet(playerGame.attModuleBonus);
    playerDefModNum = 3 + CountSet(playerGame.defModuleBonus);
    playerVitModNum = 3 + CountSet(playerGame.speedModuleBonus);
    return 1;
}

// Missing race data returns 0 with nothing changed. Later failures only set the result to 0: in
// mode 3 a full shared table still lets the player's own table be updated.
int TBackup::UpdateTrackBest(const TRaceResult& race)
{
    if (!race.gameMode) {
        TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): 'gTGameMode' is NULL !");
        return 0;
    }
    if (!race.trackName) {
        TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): 'gTrack' is NULL !");
        return 0;
    }
    if (!race.player1) {
        TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): Cannot find the pod player 1 to initialize the best "
                   "values for the track '%s' !",
                   race.trackName);
        return 0;
    }
    const int mode = *race.gameMode;
    const TPodRaceValues& pod = *race.player1;
    // The order matters, since the position is both the `kind` that Beats switches on and the
    // index into `achieved`: 0 and 1 are times, 2 and 3 kills and score, 4 the rank.
    const int32_t values[kTrackBestValues] = {static_cast<int32_t>(pod.bestLap), static_cast<int32_t>(pod.raceTime),
                                              pod.kills, pod.score, pod.rank};
    int result = 1;

    TTrackBest* block = nullptr;
    int blockSize = 0;
    switch (mode) {
    case 2: block = arcadeBests, blockSize = kArcadeTracks; break;
    case 3: block = catastropheBests, blockSize = kCatastropheTracks; break;
    case 4: block = carriereBests, blockSize = kCarriereTracks; break;
    default:
        TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): No best values for the mode '%d' !", mode);
        result = 0;
        break;
    }
    if (block) {
        TTrackBest* record = nullptr;
        for (int i = 0; i < blockSize && !record; ++i)
            if (std::strcmp(block[i].trackName, race.trackName) == 0) record = &block[i];
        // A free record is taken only after the whole block was searched by name, so a track gets
        // no second record. `fresh` then bypasses Beats, which would find no time lower than a
        // zeroed one.
        bool fresh = false;
        for (int i = 0; i < blockSize && !record; ++i)
            if (block[i].trackName[0] == '\0') record = &block[i], fresh = true;
        if (!record) {
            TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): Cannot update the best values for the track '%s' "
                       "(bad track number for this mode) !",
                       race.trackName);
            result = 0;
        } else {
            // A time the race did not achieve (no lap run, the race not
            // finished) is no best: a free record marks it as no time.
            const bool achieved[kTrackBestValues] = {pod.ranALap != 0, pod.finished != 0, true, true, true};
            if (fresh) CopyName(record->trackName, race.trackName);
            for (int k = 0; k < kTrackBestValues; ++k) {
                if (!achieved[k]) {
                    if (fresh) record->values[k] = TBestValue{{}, kNoBestTime};
                } else if (fresh || Beats(k, values[k], record->values[k].value)) {
                    // Each value has its own holder. Against a stored score of 50 and rank of 2, a
                    // race with score 70 and rank 3 takes over the score and leaves the rank with
                    // its old holder.
                    record->values[k].value = values[k];
                    CopyName(record->values[k].holder, playerName);
                }
            }
        }
    }

    if (mode == 3) {
        TBestAudimat* entry = nullptr;
        for (TBestAudimat& a : playerGame.cataBestAudimat)
            if (!entry && std::strcmp(a.trackName, race.trackName) == 0) entry = &a;
        if (entry) {
            if (pod.score > entry->bestScore) entry->bestScore = pod.score;
        } else {
            for (TBestAudimat& a : playerGame.cataBestAudimat)
                if (!entry && a.trackName[0] == '\0') entry = &a;
            if (entry) {
                CopyName(entry->trackName, race.trackName);
                entry->bestScore = pod.score;
            } else {
                TraceError("BACKUP ERROR in TBackup::UpdateTrackBest(): Cannot update the player best audimat for the "
                           "track '%s' (TRACK_CATA_NUM=%d) !",
                           race.trackName, kCatastropheTracks);
                result = 0;
            }
        }
    }
    return result;
}

// The name must not be null. An empty one finds the first unused slot, which AddPointToPod relies
// on.
TCompetitor* TBackup::FindCompetitor(const char* podName)
{
    for (TCompetitor& c : playerGame.competitors)
        if (std::strcmp(c.name, podName) == 0) return &c;
    return nullptr;
}

int TBackup::ResetPodScore(const char* podName)
{
    if (!podName) {
        TraceError("BACKUP ERROR in TBackup::ResetPodScore(): 'podName' is NULL !");
        return 0;
    }
    TCompetitor* c = FindCompetitor(podName);
    if (!c) {
        TraceError("BACKUP ERROR in TBackup::ResetPodScore(): The pod '%s' cannot be found !", podName);
        return 0;
    }
    c->score = 0;
    // The same rule as in ResetCompetitorTab, counted from where the pod stands now: the third
    // entry gets -3.
    c->oldScore = -1 - static_cast<int32_t>(c - playerGame.competitors);
    return 1;
}

int TBackup::AddPointToPod(const char* podName, int points)
{
    if (!podName) {
        TraceError("BACKUP ERROR in TBackup::AddPointToPod(): 'podName' is NULL !");
        return 0;
    }
    TCompetitor* c = FindCompetitor(podName);
    if (!c) {
        c = FindCompetitor("");
        if (!c) {
            TraceError("BACKUP ERROR in TBackup::AddPointToPod(): The pod '%s' cannot be found !", podName);
            return 0;
        }
        CopyName(c->name, podName);
    }
    // Saved before the sum: 5 points added to 10 leave oldScore 10 and score 15. Adding zero
    // points still brings oldScore up to score.
    c->oldScore = c->score;
    c->score = SaturatedSum(c->score, points);
    return 1;
}

void TBackup::SortCompetitors()
{
    TCompetitor* table = playerGame.competitors;
    // Each entry carries its position from before the sort along. Equal scores keep their order:
    // 10, 30, 30 end up with index 1, 2, 0.
    for (int i = 0; i < kCompetitors; ++i) table[i].index = i;
    std::stable_sort(table, table + kCompetitors,
                     [](const TCompetitor& a, const TCompetitor& b) { return a.score > b.score; });
}

TCompetitor* TBackup::AtRank(int rank, const char* function)
{
    if (rank < 1 || rank > kCompetitors) {
        TraceError("BACKUP ERROR in TBackup::%s(): Rank (%d) is out of range !", function, rank);
        return nullptr;
    }
    return &playerGame.competitors[rank - 1];
}

const char* TBackup::GetPodNameAtRank(int rank)
{
    TCompetitor* c = AtRank(rank, "GetPodNameAtRank");
    return c ? c->name : nullptr;
}

int TBackup::GetPodScoreAtRank(int rank)
{
    TCompetitor* c = AtRank(rank, "GetPodScoreAtRank");
    return c ? c->score : 0;
}

int TBackup::GetPodOldScoreAtRank(int rank)
{
    TCompetitor* c = AtRank(rank, "GetPodOldScoreAtRank");
    return c ? c->oldScore : 0;
}

// Counts from 0. A refused index leaves the cursor where it was.
int TBackup::GoToPlayerSaveAt(int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= saveList.count) return 0;
    TPtrListNode* n = saveList.head;
    for (int i = 0; i < index; ++i) n = n->next;
    saveCursor = n;
    return 1;
}

int TBackup::CanLoad() const
{
    for (TPtrListNode* n = saveList.head; n; n = n->next)
        if (static_cast<const TPlayerSaveInfo*>(n->value)->flag == 0) return 1;
    return 0;
}

TPlayerSaveInfo* TBackup::FindPlayerSave() const
{
    // Without this, a cleared name would match a save whose stored name is empty.
    if (playerName[0] == '\0') return nullptr;
    for (TPtrListNode* n = saveList.head; n; n = n->next) {
        auto* info = static_cast<TPlayerSaveInfo*>(n->value);
        if (std::strcmp(info->playerName, playerName) == 0) return info;
    }
    return nullptr;
}

// The text lives in one static buffer that the next call overwrites, so a caller that keeps it
// must copy it.
const char* TBackup::GetFreeSave()
{
    static char text[16];
    std::snprintf(text, sizeof text, "%d", GetFreeSaveNumber());
    return text;
}

int TBackup::ApplyPlayerInput()
{
    if (links) links->RestorePlayerInput();
    return 1;
}

// The entries are deleted while the nodes can still lead to them. The cursor is reset because it
// would otherwise point at a node no longer in the list.
void TBackup::ClearSaveList()
{
    for (TPtrListNode* n = saveList.head; n; n = n->next) delete static_cast<TPlayerSaveInfo*>(n->value);
    saveList.Clear();
    saveCursor = nullptr;
}

#include "Driving.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RaceFrames.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "racedriver/ClearRoad.h"

namespace demorun {

namespace {

// The other pods' poses the driver looks at are of the player's moment, give
// or take this (the log samples every pod at once).
constexpr uint64_t kPoseFreshMs = 200;

// A "steady" step waits for the pod under kSteadyKmh, its nose within
// kSteadyNose (radians) of the path's direction and its middle within
// kSteadyAcross metres of the path (as on a place of the grid), with
// kSteadyStraight metres of path ahead that turn less than kSteadyBend; all
// that for kSteadyMs of the race log's time, so that it has settled after
// being put back on the road (a move of more than kPutBack metres beyond its
// speed's between two poses), and its nose turning by less than kSteadyTurn
// (radians a second: one let go still turning 0.04 rad/s went 5 m aside over
// the driving keys). The key steps that
// follow start as from the grid, with the road ahead. The driving keys take
// the pod about kKeysRun metres on along its nose before the steers, which
// need the road's width: the nose must point within kSteadyLanding metres of
// the path there (a nose 0.05 rad off took a pod 2.3 m beside the path on to
// 4.3 m, and the steers into the wall).
constexpr float kSteadyKmh = 40, kSteadyNose = 0.07f, kSteadyAcross = 3, kSteadyStraight = 80, kSteadyBend = 0.1f;
constexpr float kKeysRun = 50, kSteadyLanding = 2;
constexpr uint64_t kSteadyMs = 600;
constexpr double kSteadyTurn = 0.02;
constexpr float kPutBack = 3;
// While such a step waits the driver keeps the pod about kApproachKmh, give
// or take kSpeedMargin, within kApproachReach metres of the next straight
// with room, so that it comes out of the bend before it near the path; where
// it could be steady, between kRoomUnder under kSteadyKmh and that. Farther
// from it the pod races: the pilots lap a pod that dawdles the lap round,
// and would reach the straight with it.
constexpr float kApproachKmh = 55, kSpeedMargin = 5, kRoomUnder = 15, kApproachReach = 60;
// No other pod stands within kRoadReach metres beside the line of a steady
// pod's nose (the whole road), from kClearBehind metres behind it (a pilot
// coming up fast would ram it during the keys) to kClearAhead ahead, and no
// mine or missile from kMineBehind behind (a mine goes off within 3 m).
constexpr float kRoadReach = 10, kClearBehind = 50, kMineBehind = 5, kClearAhead = 70;
// A pod under kParkedKmh stands where it is; so does one that has stood in
// the way of a lined-up pod for kWaitInTheWayMs (pressed against a wall).
constexpr float kParkedKmh = 5;
constexpr uint64_t kWaitInTheWayMs = 8000;
// A bonus step that waits for a pod holding none has the driver hold it back
// to kCrawlKmh while a bonus that was taken, and comes back a few
// seconds later, lies on the road within kBonusHoldAhead metres ahead: a
// pilot passing just before takes every bonus of a row, and the pod would
// often drive through an empty row lap after lap.
constexpr float kBonusHoldAhead = 30, kCrawlKmh = 5;
// The race log numbers the players' pods 1 to 8.
constexpr int kMaxPlayerPod = 8;
// A step the driver brings the pod to says every so long how the pod stands
// (the race log's ms).
constexpr uint64_t kWaitSaidMs = 15000;

// The bytes of a file of the game's data (archive members first), empty when
// it cannot be opened.
std::vector<uint8_t> ReadGameFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    void* f = gFileInterface ? gFileInterface->open(path.c_str(), "rb") : nullptr;
    if (!f) return bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = gFileInterface->read(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    gFileInterface->close(f);
    return bytes;
}

}  // namespace

void Driving::HoldKeys(const racedriver::DriverKeys& keys)
{
    const std::pair<bool racedriver::DriverKeys::*, uint8_t> kKeyOf[] = {{&racedriver::DriverKeys::up, DIK_UP},
                                                                         {&racedriver::DriverKeys::left, DIK_LEFT},
                                                                         {&racedriver::DriverKeys::right, DIK_RIGHT},
                                                                         {&racedriver::DriverKeys::brake, DIK_LCONTROL}};
    for (const auto& [member, code] : kKeyOf)
        if (keys.*member != heldKeys_.*member) dinputtest::PushKey(code, keys.*member);
    heldKeys_ = keys;
}

void Driving::AfterPass(bool keysHavePod, const std::string& waitsFor, double turnRate)
{
    // The driver follows the player's own pod through the lines the race
    // adds to the log; between races and under a popup it holds nothing. A
    // race step of the key script has the pod to itself while it is pressed
    // and once its moment has come; the driver drives on while a step waits
    // for the module to be ready or for a bonus (the path runs through the
    // bonuses), or the pilots would end the race before the player's last lap;
    // and while a step waits for the pod to be steady.
    const bool racing = RacingSeconds() >= 0 && gTInterfaceMenu && !gTInterfaceMenu->popup;
    if (!racing || keysHavePod) {
        HoldKeys({});
        waitsFor_.clear();  // a step pressed: the next one's wait begins anew
        return;
    }
    if (drivenTrack_ != gTrack) {
        drivenTrack_ = gTrack;
        const std::string name = gTrack->name ? gTrack->name : "";
        const std::string pathFile = "CIRCUITS\\" + name + "\\" + name + "che.che";
        auto path = racedriver::ReadTrackPath(ReadGameFile(pathFile));
        if (path.empty()) std::fprintf(stderr, "demorun: no path to drive by in %s\n", pathFile.c_str());
        driver_ = std::make_unique<racedriver::PathDriver>(std::move(path));
        drivenLap_ = 0;
        poses_.clear();
        std::fprintf(stderr, "[demorun] driving on %s\n", name.c_str());
    }
    if (!log_) log_ = std::make_unique<racedriver::LogTail>(logPath_);
    racedriver::PodPose latest, pose;
    bool seen = false;
    for (std::string line; log_->Next(&line);) {
        if (!racedriver::ParsePodPose(line, &pose)) continue;
        // The player's own pod: its station's, numbered by its player (1 in a
        // local race, the station's player number in a network race); the
        // computer pilots of a local race are numbered from 9.
        if (pose.owner == 1 && pose.pod >= 1 && pose.pod <= kMaxPlayerPod) {
            latest = pose;
            seen = true;
        } else {
            // Every pod's latest pose: the driver passes the slow ones.
            const auto same = [&pose](const racedriver::PodPose& p) {
                return p.owner == pose.owner && p.pod == pose.pod;
            };
            if (auto at = std::find_if(poses_.begin(), poses_.end(), same); at != poses_.end())
                *at = pose;
            else
                poses_.push_back(pose);
        }
    }
    if (!seen) return;
    // The log samples every pod at once: older poses are of pods gone.
    std::vector<racedriver::PodPose> others;
    for (const racedriver::PodPose& p : poses_)
        if (p.t + kPoseFreshMs >= latest.t && p.t <= latest.t + kPoseFreshMs) others.push_back(p);
    // While a steady step waits on a straight, the driver aims where the
    // driving keys will take the pod, so that it lines up pointing there.
    const bool steadyWaits = waitsFor == "steady";
    driver_->AimFar(steadyWaits && driver_->Place(latest, kSteadyBend).straight >= kSteadyStraight ? kKeysRun : 0);
    racedriver::DriverKeys keys = driver_->Decide(latest, others);
    waitState_.clear();
    WatchSteady(latest, others, steadyWaits, turnRate, &keys);
    if (waitsFor == "bonus") HoldForBonuses(latest, &keys);
    HoldKeys(keys);
    SayLongWait(waitsFor, latest);
    if (latest.lap != drivenLap_) {
        drivenLap_ = latest.lap;
        std::fprintf(stderr, "[demorun] driven to lap %d at %.1f km/h, rank %d\n", latest.lap, latest.kmh,
                     latest.rank);
    }
}

void Driving::WatchSteady(const racedriver::PodPose& pose, const std::vector<racedriver::PodPose>& others,
                          bool waiting, double turnRate, racedriver::DriverKeys* keys)
{
    const racedriver::PathPlace place = driver_->Place(pose, kSteadyBend);
    const bool room = place.straight >= kSteadyStraight;
    const float toStraight = waiting && !room ? driver_->ToStraight(pose, kSteadyBend, kSteadyStraight) : 0;
    if (waiting && toStraight <= kApproachReach) {
        // Up gains speed fast: on the straight it is held well under the
        // speed asked, lest a long frame overshoot it.
        const float kmh = room ? kSteadyKmh : kApproachKmh;
        keys->up = keys->up && pose.kmh < kmh - (room ? kRoomUnder : kSpeedMargin);
        keys->brake = keys->brake || pose.kmh > kmh + (room ? 0 : kSpeedMargin);
    }
    const float nose = std::hypot(pose.hx, pose.hz);
    const bool lined = waiting && room && nose > 0 && pose.kmh < kSteadyKmh && std::fabs(place.nose) < kSteadyNose &&
                       std::fabs(place.across) < kSteadyAcross &&
                       std::fabs(place.across + kKeysRun * std::sin(place.nose)) < kSteadyLanding;
    // The straight is the road ahead: a pod on it within kClearAhead (pilots
    // held up at the start on a starved machine), or a mine the pilots laid
    // there (it stops a pod it meets), is waited for.
    bool clear = true, goesAway = false;
    if (lined) {
        std::vector<racedriver::Spot> mines;
        if (gTEntityManager)
            gTEntityManager->Walk(gTEntityManager->missiles, [&mines](TEntity* missile) {
                if (missile->visible && !missile->dead)
                    mines.push_back({missile->position[0].x, missile->position[0].z});
            });
        const racedriver::ClearReach reach{kRoadReach, kClearBehind, kMineBehind, kClearAhead};
        clear = racedriver::ClearRoad(pose, others, mines, reach);
        std::vector<racedriver::PodPose> moving;
        for (const racedriver::PodPose& other : others)
            if (other.kmh > kParkedKmh) moving.push_back(other);
        goesAway = !racedriver::ClearRoad(pose, moving, mines, reach);
    }
    // Lined up on a clear road, the pod is let go: it coasts on, or waits
    // where it stands. A pod in the way that moves (a pilot that finished
    // drives on slowly, at the speed of a pod waiting to line up, lap after
    // lap) or a mine (it goes off within seconds) is waited for, the pod
    // brought to a stand; for pods that stand in the way (pilots parked past
    // the line), or stay in it for kWaitInTheWayMs, it drives on.
    if (!lined || clear || !goesAway)
        inTheWaySince_ = 0;
    else if (inTheWaySince_ == 0)
        inTheWaySince_ = std::max<uint64_t>(pose.t, 1);
    if (inTheWaySince_ != 0 && pose.t >= inTheWaySince_ + kWaitInTheWayMs) goesAway = false;
    if (lined && (clear || goesAway)) *keys = {};
    if (lined && !clear && goesAway) keys->brake = pose.kmh > kCrawlKmh;
    const float moved = std::hypot(pose.x - lastPose_.x, pose.z - lastPose_.z);
    const bool putBack = pose.t > lastPose_.t &&
                         moved > kPutBack + 2 * std::max(pose.kmh, lastPose_.kmh) / 3.6f * float(pose.t - lastPose_.t) / 1000;
    lastPose_ = pose;
    if (!lined || !clear || putBack)
        linedSince_ = 0;
    else if (linedSince_ == 0)
        linedSince_ = std::max<uint64_t>(pose.t, 1);
    steady_ = linedSince_ != 0 && pose.t >= linedSince_ + kSteadyMs && std::fabs(turnRate) < kSteadyTurn;
    if (!waiting) return;
    char state[200];
    std::snprintf(state, sizeof state,
                  "lined %d (%.1f m across, nose %.3f rad, %.0f m straight, %.0f m to one), clear %d, in the way %d, "
                  "turning %.3f rad/s",
                  int(lined), double(place.across), double(place.nose), double(place.straight), double(toStraight),
                  int(clear), int(goesAway), turnRate);
    waitState_ = state;
}

void Driving::SayLongWait(const std::string& waitsFor, const racedriver::PodPose& pose)
{
    if (waitsFor != waitsFor_ || waitState_.empty()) {
        waitsFor_ = waitsFor;
        waitSince_ = waitSaid_ = 0;
        if (waitState_.empty()) return;
    }
    if (waitSince_ == 0) waitSince_ = waitSaid_ = std::max<uint64_t>(pose.t, 1);
    if (pose.t < waitSaid_ + kWaitSaidMs) return;
    waitSaid_ = pose.t;
    std::fprintf(stderr, "[demorun] the %s step has waited %.0f s: lap %d, %.1f km/h at (%.1f, %.1f), %s\n",
                 waitsFor.c_str(), double(pose.t - waitSince_) / 1000, pose.lap, double(pose.kmh), double(pose.x),
                 double(pose.z), waitState_.c_str());
}

void Driving::HoldForBonuses(const racedriver::PodPose& pose, racedriver::DriverKeys* keys)
{
    const TEntityPod* pod = PlayerPod();
    if (!pod) return;
    waitState_ = "holding " + std::to_string(pod->bonusTop + 1) + " bonuses";
    if (pod->bonusTop >= 0) {
        keys->up = false;
        keys->brake = pose.kmh > kCrawlKmh;
        return;
    }
    std::vector<racedriver::Spot> out;
    gTEntityManager->Walk(gTEntityManager->bonuses, [&out](TEntity* entity) {
        const auto* bonus = dynamic_cast<const TEntityBonus*>(entity);
        if (bonus && !bonus->visible && bonus->respawnMode != kRespawnNever)
            out.push_back({entity->position[0].x, entity->position[0].z});
    });
    if (racedriver::ClearRoad(pose, {}, out, {kRoadReach, 0, 0, kBonusHoldAhead})) return;
    waitState_ += ", held back short of a bonus taken ahead";
    keys->up = false;
    keys->brake = pose.kmh > kCrawlKmh;
}

}  // namespace demorun

#include "RaceFrames.h"

#include <cmath>

#include "demorun/TraceLines.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "presentation/camera/TCamera.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

namespace {

constexpr double kPi = 3.14159265358979;
// A turn rate is taken over at least the last race frames' time of this (seconds).
constexpr double kTurnSpan = 0.1;

}  // namespace

const TEntityPod* PlayerPod() { return AsPod(gTEntityManager ? gTEntityManager->player1 : nullptr); }

double LoadSeconds()
{
    if (gGameState < 2 || gGameState > 127 || !gTrack || !gTGameMode) return -1;
    // The mode's clock runs from the end of loading.
    return double(gTGameMode->clock.Elapsed()) / 1000.0;
}

double RacingSeconds()
{
    // The countdown takes 3.5 s.
    if (LoadSeconds() < 0 || gTGameMode->countdownActive) return -1;
    return LoadSeconds() - 3.5;
}

void RaceFrames::NewRace()
{
    time_ = 0;
    noses_.clear();
}

void RaceFrames::Count(bool ticked)
{
    // The physics runs each race frame on by the frame's time; a popup's
    // frames stop the race's clocks.
    if (!ticked || RacingSeconds() < 0 || (gTInterfaceMenu && gTInterfaceMenu->popup)) return;
    const TEntity* entity = gTEntityManager ? gTEntityManager->player1 : nullptr;
    if (!AsPod(entity) || !entity->phys) return;
    time_ += double(gFrameTime);
    RwMatrix m{};
    PhyObjectGetMatrix(entity->phys, &m);
    double nose = std::atan2(double(-m.up.z), double(-m.up.x));
    if (!noses_.empty()) {
        const double last = noses_.back().second;
        nose += 2 * kPi * std::round((last - nose) / (2 * kPi));
    }
    noses_.emplace_back(time_, nose);
    while (noses_.size() > 2 && noses_[1].first <= time_ - kTurnSpan) noses_.pop_front();
}

double RaceFrames::TurnRate() const
{
    if (noses_.size() < 2 || noses_.back().first <= noses_.front().first) return 0;
    return (noses_.back().second - noses_.front().second) / (noses_.back().first - noses_.front().first);
}

std::string RaceFrames::State() const
{
    const TEntity* entity = gTEntityManager ? gTEntityManager->player1 : nullptr;
    const TEntityPod* pod = AsPod(entity);
    if (!pod) return "no pod";
    RwMatrix m{};
    demotrace::RaceState state;
    if (entity->phys) {
        PhyObjectGetMatrix(entity->phys, &m);
        // The speed of the pose traced: a pod's own speed is a frame older.
        state.kmh = PhyObjectGetBodySpeedKmh(entity->phys);
    }
    const TCamera* camera = gTEngine ? gTEngine->raceCamera : nullptr;
    state.t = float(RacingSeconds());
    state.frames = float(time_);
    state.x = entity->position[0].x;
    state.z = entity->position[0].z;
    state.hx = -m.up.x;
    state.hz = -m.up.z;
    state.turn = float(TurnRate());
    state.module = int(pod->module);
    state.mstate = int(pod->moduleState);
    state.bonuses = int(pod->bonusTop + 1);
    state.camera = camera ? int(camera->type) : -1;
    if (gTInterfaceMenu && gTInterfaceMenu->popup) state.popup = gTInterfaceMenu->popupName;
    return demotrace::FormatRaceState(state);
}

}  // namespace demorun

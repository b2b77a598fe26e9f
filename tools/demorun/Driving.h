#pragma once
// demorun's --drive: the race driver steers the player's pod by its keys from
// the pod's poses in the race log, and brings it where the key script's race
// steps want it: slow, straight and near the path's middle on a clear
// straight for a "steady" step, through a row of bonuses for a "bonus" one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "racedriver/LogTail.h"
#include "racedriver/PathDriver.h"

namespace demorun {

class Driving {
public:
    explicit Driving(std::string log) : logPath_(std::move(log)) {}
    // After each pass of the loop: holds the driver's keys for the player's
    // latest pose while the race runs, and lets them go otherwise or while
    // `keysHavePod` (a race step of the key script is pressed, or its moment
    // has come). `waitsFor` is the moment the next race step waits for, not
    // yet pressed ("steady", "bonus"...; empty for none); `turnRate` the
    // player's nose's (radians a second).
    void AfterPass(bool keysHavePod, const std::string& waitsFor, double turnRate);
    // The player's pose lets a "steady" step be pressed.
    bool Steady() const { return steady_; }
    // A step was pressed: the pod is steady again only once it shows it.
    void ForgetSteady() { steady_ = false; }
    // The steps are taken again: the pod lines up anew.
    void LineUpAgain() { steady_ = false, linedSince_ = 0; }

private:
    // Whether the player's pose lets a "steady" step be pressed; while one
    // waits, the driver keeps the pod slow.
    void WatchSteady(const racedriver::PodPose& pose, const std::vector<racedriver::PodPose>& others, bool waiting,
                     double turnRate, racedriver::DriverKeys* keys);
    // While a "bonus" step waits for a pod that holds none, holds it back
    // short of the bonuses that were taken ahead until they come back; for
    // one that holds a bonus, slows it down for the key.
    void HoldForBonuses(const racedriver::PodPose& pose, racedriver::DriverKeys* keys);
    void HoldKeys(const racedriver::DriverKeys& keys);
    // "[demorun] the STEP step has waited N s: ..." every kWaitSaidMs of a wait
    // the driver brings the pod to, with how the pod stands.
    void SayLongWait(const std::string& waitsFor, const racedriver::PodPose& pose);

    std::string logPath_;
    std::unique_ptr<racedriver::LogTail> log_;
    std::unique_ptr<racedriver::PathDriver> driver_;
    const void* drivenTrack_ = nullptr;  // the race the driver's path is of
    racedriver::DriverKeys heldKeys_;
    std::vector<racedriver::PodPose> poses_;  // the other pods' latest poses
    int drivenLap_ = 0;
    // Since when (the race log's ms) the player's pod has lain as a "steady"
    // step asks; 0: it does not.
    uint64_t linedSince_ = 0;
    // Since when a moving pod has stood in the way of the lined-up pod; 0: none.
    uint64_t inTheWaySince_ = 0;
    racedriver::PodPose lastPose_;  // the player's pose before
    bool steady_ = false;
    // The step the driver brings the pod to, since when (the race log's ms;
    // 0: not yet) and where the pod stands against what it waits for: a
    // long wait says so every kWaitSaidMs.
    std::string waitsFor_;
    uint64_t waitSince_ = 0, waitSaid_ = 0;
    std::string waitState_;
};

}  // namespace demorun

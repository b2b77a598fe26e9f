#pragma once
// A pod's lines of the race log (KV_RACE_LOG), as the game writes them:
//   POS t= pod= owner= x= y= z= vx= vy= vz= d150= d300= f= g= dead= lap= cp= rank= hx= hz= kmh= name=
//   LAP t= pod= owner= lap= x= z=
#include <cstdint>
#include <string>

namespace racedriver {

struct PodPose {
    uint64_t t = 0;  // ms of the log's clock
    int pod = 0;
    int owner = 0;
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    int dead = 0, lap = 0, rank = 0;
    long long checkpoint = 0;
    float hx = 0, hz = 0;  // the nose's direction on the ground plane
    float kmh = 0;
    std::string name;
};

// False for any other line, and for a POS line without the pose's fields.
bool ParsePodPose(const std::string& line, PodPose* pose);

// A pod's lap count as it changed.
struct PodLap {
    uint64_t t = 0;
    int pod = 0, owner = 0, lap = 0;
};
// False for any other line.
bool ParsePodLap(const std::string& line, PodLap* lap);

}  // namespace racedriver

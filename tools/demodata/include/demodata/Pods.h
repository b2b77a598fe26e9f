#pragma once
// The demo pods, each under PODS\<name>\: its clump <name>.dff (the hull, the
// cockpit, the two engines and the fin as named atomics), its hull texture in
// TEXTURES\, its collision file <name>.COL, its physics file <name>.INI and
// the six track-type files beside it; and in PODS\ the files of every
// computer pod (Pod_IA.INI and its track-type files, Pod_IA.col) and the default TPhyPodParams.ini.
//
// Pod axes: the nose points along -y, the left side along +x, the top along +z.
#include <array>
#include <string>

#include "colwriter/ColWriter.h"
#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"
#include "rwcore.h"

namespace demo {

class DemoEngine;

struct PodSpec {
    const char* name;
    RwRGBA colour;     // of the hull texture
    float mass;        // kg
    float topSpeed;    // km/h
    float thrust;      // coefAccel
    float grip;        // CoeffDeGrip
};
extern const std::array<PodSpec, 3> kPods;

// Half the collision box of every pod, along x, y and z.
constexpr float kPodHalfSize[3] = {1, 2, 0.5f};

// The atomics of a pod clump, in the clump's order.
constexpr std::array<const char*, 5> kPodParts = {"hull", "cockpit", "engine_left", "engine_right", "fin"};
// After them, the markers the effects hang on, each a speck on a frame of its
// own where the effect starts (the game draws no atomic named "emitter..."):
// the exhausts at the engines' nozzles, the sparks at the pod's sides.
struct PodMarker {
    const char* name;
    RwVector3 at;
};
constexpr std::array<PodMarker, 4> kPodMarkers = {{
    {"emitter_exhaust_left", {1.05f, 2.0f, -0.05f}},
    {"emitter_exhaust_right", {-1.05f, 2.0f, -0.05f}},
    {"emitter_spark_left", {1.0f, 0.4f, -0.3f}},
    {"emitter_spark_right", {-1.0f, 0.4f, -0.3f}},
}};

// The pod's physics file (its six track-type files hold the same: the demo
// track has no tubes or loops); the file every computer pod reads first (and
// its track-type files); the default file.
IniEntries PodPhysics(const PodSpec& pod);
IniEntries ComputerPodPhysics();
IniEntries DefaultPodPhysics();
// The computer pilots' movement settings (IA\Deplacement.ini): the firing
// cone, the wall probe's range and the steering controllers' factors.
IniEntries PilotMovement();

// The collision part of a pod, named after it.
col::Part PodCollisionPart(const std::string& name);

void AddPods(DataSet& data, DemoEngine& engine);

}  // namespace demo

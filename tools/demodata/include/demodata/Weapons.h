#pragma once
// What the fights and the pods' effects show. In MISSILES\: the missile the
// attack module fires and the mine the mines bonus lays (<type>.dff, the
// physics file <type>.INI and the collision file <type>.COL; their scripts
// are committed with the other scripts). In BONUS\: the bonuses' models. In
// SFX\: the meshes of the effect descriptions (the blast and the missile's
// glow), the 36-vertex mesh a pod's shadow is laid on (Shadow.dff), and the
// particle descriptions of the exhausts and the sparks
// (exhaust.ini, spark.ini) with their sprites in SFX\TEXTURES\. Beside each
// pod's model: its shadow model <pod>_Shadow.dff, the dark silhouette the
// shadow effect draws seen from above.
#include <array>
#include <string>

#include "demodata/DataSet.h"
#include "demodata/Pods.h"
#include "demodata/TextFiles.h"

namespace demo {

class DemoEngine;

// The missile type the attack module fires, its model's base name, and the
// mine's, which the game's mine laying names.
constexpr const char* kMissileType = "Missile";
constexpr const char* kMineType = "MineMissile";

// The bonuses on the tracks: BONUS\<name>.dff with its script
// BONUS\<name>.lua (committed), and the race interface's icon of it,
// INTERFACES\GAME\TEXTURES\bonus_<name>.png.
struct BonusSpec {
    const char* name;  // the game's model name of the kind
    int kind;
    RwRGBA colour;
};
extern const std::array<BonusSpec, 2> kBonuses;
// The mesh the shadows are laid on, under SFX\.
constexpr const char* kShadowMesh = "Shadow.dff";
// The shadow's mesh: a grid of 6 x 6 vertices, flat under the pod.
constexpr int kShadowGrid = 6;

IniEntries MissilePhysics();
IniEntries MinePhysics();
std::string PodShadowPath(const PodSpec& pod);

void AddWeapons(DataSet& data, DemoEngine& engine);

}  // namespace demo

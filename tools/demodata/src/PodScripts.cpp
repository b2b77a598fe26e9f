// The pods' scripts and the properties they load. A heavier pod takes more
// knocks: a scrape along a wall costs a few points of life, which come back
// within seconds; a pod dies only after a long run of hard knocks.
#include "demodata/PodScripts.h"

#include <utility>

#include "demodata/Weapons.h"

namespace demo {

namespace {

// $POD$ stands for the pod's name, $CLASS$ for the script's class.
constexpr const char* kPodScriptTemplate = R"lua(-- The pod $POD$ in an Arcade race. Its life, energy, regeneration and damage
-- factors come from its property file when the race starts, and it sets off
-- with full life and energy; the properties are kept as the set the module
-- changes put back. Its shadow follows it on the ground, a light from above
-- takes the colour of the ground under it, its engines blow their exhausts
-- and its sides throw sparks where they scrape.
$CLASS$ = {}

function $CLASS$.Init(o)
    LoadPodProperties("CURRENT", "PODS\\$POD$\\$POD$Ppte.ini")
    -- set life, set energy: -1 fills them
    NotifyToEntity("CURRENT", 35, -1)
    NotifyToEntity("CURRENT", 36, -1)
    SavePodProperties("CURRENT")
    local name = GetEntityName()
    o.name = name
    shadow(name, "$SHADOW$")
    podlight(name)
    sparks(name, "sfx_sparks")
    local exhaust = loadSFX(name, name .. "_exhaust", "sfx_exhaust")
    if exhaust then startSFX(exhaust) end
end

function $CLASS$.Update(o)
end

-- Brought back after its death (ResurectEntity): it races on with full life
-- and energy.
function $CLASS$.ReInit(o)
    NotifyToEntity("CURRENT", 35, -1)
    NotifyToEntity("CURRENT", 36, -1)
end

-- 0: a missile or a mine hit it, and blows up next; 1: an animation ended;
-- 2: a knock against the track or another pod.
function $CLASS$.Notify(o, event)
    if event == 0 then
        MissileVictim = o.name
    end
end

-- Put out of the race by KillEntity.
function $CLASS$.Fnc1(o)
end

-- The race camera has started to follow this pod.
function $CLASS$.Fnc2(o)
end

function $CLASS$.End(o)
end
)lua";

}  // namespace

std::string PodPropertiesPath(const PodSpec& pod)
{
    return std::string("PODS\\") + pod.name + "\\" + pod.name + "Ppte.ini";
}

IniEntries PodProperties(const PodSpec& pod)
{
    return {
        {"MaxLife", 10 * pod.mass},
        {"MaxEnergie", 100},
        {"TimeChgtModule", 600},          // ms
        {"RegenerationNrj", 8},           // per second
        {"RegenerationVie", 6},
        {"CollDamage", 150},              // thousandths of a life point per impact unit
        {"MissileDamage", 1000},
        {"LifeDamageLimitRatio", 50},     // per cent of the maximum life
        {"LifeDamageVibrationRatio", 30},
        {"LifeDamageSmokeRatio", 40},
        {"NoMoreLifeRatio", 15},
        {"NoMoreEnergieRatio", 10},
    };
}

void AddPodProperties(DataSet& data)
{
    for (const PodSpec& pod : kPods)
        data.AddText(PodPropertiesPath(pod), IniText(PodProperties(pod), std::string("pod ") + pod.name + " properties"));
}

std::string PodScriptPath(const PodSpec& pod, const std::string& suffix)
{
    return std::string("PODS\\") + pod.name + "\\" + pod.name + suffix + ".lua";
}

std::string PodScript(const PodSpec& pod, const std::string& suffix)
{
    const std::string name = pod.name;
    std::string text = kPodScriptTemplate;
    for (const auto& [marker, value] : {std::pair<std::string, std::string>{"$CLASS$", name + suffix}, {"$POD$", name}, {"$SHADOW$", kShadowMesh}})
        for (size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += value.size())
            text.replace(at, marker.size(), value);
    return text;
}

void AddPodScripts(DataSet& data)
{
    for (const PodSpec& pod : kPods) data.AddText(PodScriptPath(pod, "A"), PodScript(pod, "A"));
}

}  // namespace demo

// The pods' properties: a heavier pod takes more knocks. A scrape along a wall
// costs a few points of life, which come back within seconds; a pod dies only
// after a long run of hard knocks.
#include "demodata/PodScripts.h"

namespace demo {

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

}  // namespace demo

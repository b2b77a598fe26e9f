#pragma once
// What the pod scripts load: each pod's property file PODS\<pod>\<pod>Ppte.ini
// (life, energy, module-change time, regeneration and damage factors), which
// its script PODS\<pod>\<pod>A.lua hands to LoadPodProperties when the race
// starts.
#include <string>

#include "demodata/DataSet.h"
#include "demodata/Pods.h"
#include "demodata/TextFiles.h"

namespace demo {

std::string PodPropertiesPath(const PodSpec& pod);
IniEntries PodProperties(const PodSpec& pod);

void AddPodProperties(DataSet& data);

}  // namespace demo

#pragma once
// The pods' scripts and what they load: each pod's property file
// PODS\<pod>\<pod>Ppte.ini (life, energy, module-change time, regeneration and
// damage factors), which its script hands to LoadPodProperties when the race
// starts. Every pod's script has the same body: they are made from one
// template, under the class name the race asks for.
#include <string>

#include "demodata/DataSet.h"
#include "demodata/Pods.h"
#include "demodata/TextFiles.h"

namespace demo {

std::string PodPropertiesPath(const PodSpec& pod);
IniEntries PodProperties(const PodSpec& pod);

void AddPodProperties(DataSet& data);

// The script PODS\<pod>\<pod><suffix>.lua defining the class <pod><suffix>:
// suffix "A" for an Arcade race, "AD" for a network Arcade solo race.
std::string PodScriptPath(const PodSpec& pod, const std::string& suffix);
std::string PodScript(const PodSpec& pod, const std::string& suffix);

// Each pod's Arcade script.
void AddPodScripts(DataSet& data);

}  // namespace demo

#pragma once
// The computer pilots' behaviours under IA\: the property file script.txt
// (the shapes that judge the pilot's perception and the properties judged by
// them), the tactical network IA_Neutre.txt (which bonus to head for, when
// to set a module off) and the module network Moden.txt (which module to
// run). A computer pod gets them through its player definition: behaviour A
// kBehaviourTactical, behaviour B kBehaviourModule.
#include <string>

#include "demodata/DataSet.h"

namespace demo {

constexpr const char* kBehaviourTactical = "IA_Neutre";
constexpr const char* kBehaviourModule = "Moden";
// The share of its reference speeds a computer pod drives at, in per cent.
constexpr int kComputerMovement = 100;

std::string BehaviourPropertyText();
std::string TacticalNetworkText();
std::string ModuleNetworkText();

void AddBehaviours(DataSet& data);

}  // namespace demo

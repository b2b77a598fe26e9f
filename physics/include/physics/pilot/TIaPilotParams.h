#pragma once
// The computer pilot's movement settings from IA\Deplacement.ini that the pod
// reads to build its steering controllers; the defaults hold until the pilot
// reads the file.

struct TIaPilotParams {
    float FacteurDeCouple = 0.9f;   // torque factor of the steering controllers
    float FacteurDeForce = 0.9f;    // their force factor
    float CoupleMax = 100;          // their maximum torque factor
    float ForceTranslationMax = 6;  // their maximum translation force factor
};

extern TIaPilotParams gIaPilotParams;

#pragma once
// The computer pilot's movement settings, read from IA\Deplacement.ini at every
// race start; the defaults hold until the file is first read, and a file that
// cannot be read leaves the values as they were.

struct TIaPilotParams {
    float ConeVisionTir = 10;       // half-angle in degrees of the attack module's firing cone
    float AngleMax = 25;            // read; nothing uses it
    float CoeffRotation = 1;        // read; nothing uses it
    float AttenuationRotation = 12; // read; nothing uses it
    float Tolerance = 1;            // read; nothing uses it
    float DistanceDetectCol = 8;    // range of the wall probe while driving
    float CoeffAngle = 2;           // read; nothing uses it
    float FacteurDeCouple = 0.9f;   // torque factor of the pod's steering controllers
    float FacteurDeForce = 0.9f;    // their force factor
    float CoupleMax = 100;          // their maximum torque factor
    float ForceTranslationMax = 6;  // their maximum translation force factor
};

extern TIaPilotParams gIaPilotParams;

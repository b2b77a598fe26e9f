// The pod's two regimes (on the ground and in a jump) and the dynamics set of
// the track type under it.
#include <algorithm>
#include <cstdio>

#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/calls/Presentation.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"

namespace {

// The camera event on entering each track type from -1 to 5.
constexpr int32_t kEnterEvents[7] = {10, 4, 11, 4, 3, 9, 3};

// The loop's part number from a body named "part<n>_..."; 0 for any other name.
float LoopPartNumber(const char* name)
{
    int part = 0;
    char rest[256];
    // Both fields must be read: "part3_loop" gives 3, but "part3" and "part3_" give 0. The width
    // 255 leaves room in rest for the terminator.
    if (std::sscanf(name, "part%d_%255s", &part, rest) != 2) part = 0;
    return float(part);
}

}  // namespace

// Types -1 to 5 use sets[0] to sets[6]. Any other type keeps the current set and still returns 1.
uint32_t TPhyPod::SetTrackTypeDynamics(int32_t t)
{
    // sets[7] is the forced set: while it is current, the track type changes nothing.
    if (currentSet == &sets[7]) {
        TraceInfo("On ne change pas la dynamique suivant le type de la track car on a forcé le load d'un .INI");
        return 1;
    }
    if (t < -1 || t > 5) return 1;
    TPhyPodParams& set = sets[t + 1];
    currentSet = &set;
    drive = set.drive;
    ComputeDerived();
    // Pitch and ApplyControls take their coefficients through this pointer, so it has to follow
    // the set.
    coefGroup = &set.coefs;
    ApplyDynamicsSet(set);

    const uint16_t flags = entity ? EntityGetFlags(entity) : 0;
    if (t >= 3) {
        // Types 3 to 5 also pass the camera a part number taken from the name of the body under
        // the pod. Without such a body no event is sent, but the new dynamics are already in
        // place.
        physkit::Body* hit = GetFloatingHitBody();
        if (!hit) return 1;
        const float part = LoopPartNumber(hit->GetName());
        if (flags & kEntityFlagPlayer1) CameraOnEvent(kEnterEvents[t + 1], part);
    } else if (flags & kEntityFlagPlayer1) {
        CameraOnEvent(kEnterEvents[t + 1], 0);
    }
    return 1;
}

// Copies the set's ground values into the controllers; the jump values wait for SetJumpState.
void TPhyPod::ApplyDynamicsSet(const TPhyPodParams& set)
{
    SetParams(set.object);
    propulsion->baseCoefficient = set.coefs.coefAccel;
    propulsion->fixedCoefficient = set.coefs.coefDecel;
    for (TPhyFlotationController* f : flotation) {
        if (!f) continue;
        f->SetHeight(set.flotation.HauteurFlottaison);
        f->values.LongueurRayons = set.flotation.LongueurRayons;
        f->values.MaxForceAdhesive = set.flotation.MaxForceAdhesive;
        f->values.MaxForceRepulsive = set.flotation.MaxForceRepulsive;
        f->values.FacteurAmortissement = set.flotation.FacteurAmortissement;
        f->values.FacteurRaideur = set.flotation.FacteurRaideur;
    }
    grip->gripSpeed = set.VitesseDeDerapage;
    grip->gripCoefficient = set.CoeffDeGrip;
    grip->skidCoefficient = set.CoeffDeDerapage;
    SetSprings(set.RessortRaideur, set.RessortLongueur, set.RessortAmmortissement);
    SetDriveValues(set.drive);
    // The angle is kept as its cosine: 60 degrees is stored as 0.5.
    tubeCosTolerance = CosDeg(set.AngleDeToleranceSurTube);
    tubeSpeedTolerance = set.VitesseDeToleranceSurTube;
}

// Drive values and what ComputeDerived makes of them must change together.
void TPhyPod::SetDriveValues(const TPhyPodDrive& values)
{
    drive = values;
    ComputeDerived();
}

// Applies the settings of a state, with 1 for success. The jump and ground cases do not write
// jumpState, which Command and Strafe read, so it has to be set separately.
uint32_t TPhyPod::SetJumpState(uint32_t state)
{
    const TPhyPodParams& set = *currentSet;
    const uint16_t flags = entity ? EntityGetFlags(entity) : 0;
    TPhyTrack* track = CurrentTrackPhysics();
    switch (state) {
        case kPodInJump: {
            float d[3] = {jumpGravityDir[0], jumpGravityDir[1], jumpGravityDir[2]};
            // Without a set gravity direction the thrust goes against the hull's z axis, fixed at
            // the moment the jump starts.
            if (!jumpGravityOn && GetHullZAxis(d)) d[0] = -d[0], d[1] = -d[1], d[2] = -d[2];
            std::copy(d, d + 3, jumpThrust->direction);
            jumpThrust->force = jumpGravity;
            jumpThrust->on = 1;
            SetDriveValues(set.jumpDrive);
            commandTable = jumpCommands;
            EnableFlotation(0);
            grip->gripCoefficient = set.JumpCoeffDeGrip;
            grip->gripSpeed = set.JumpVitesseDeDerapage;
            hullGrip->enabled = 0;
            coefGroup = &currentSet->jumpCoefs;
            propulsion->baseCoefficient = set.jumpCoefs.coefAccel;
            propulsion->fixedCoefficient = set.jumpCoefs.coefDecel;
            // Drops the ground thrust; it stays 0 until the next accelerate command computes one
            // from the jump values.
            SetValue(kValAccelerate, 0);
            SetMass(set.JumpMasse);
            SetSprings(set.JumpRessortRaideur, set.JumpRessortLongueur, set.JumpRessortAmmortissement);
            if (flags & kEntityFlagPlayer1) {
                CameraOnEvent(5, 0);
                if (track) track->markAllTouched = 1;
            }
            return 1;
        }
        // Puts back what the jump case changed: drive, commands, flotation, grip, coefficients,
        // mass and springs. A setting added to one case needs its counterpart in the other.
        case kPodOnGround:
            hullGrip->enabled = 0;
            jumpThrust->on = 0;
            SetDriveValues(set.drive);
            commandTable = normalCommands;
            EnableFlotation(1);
            grip->gripCoefficient = set.CoeffDeGrip;
            grip->gripSpeed = set.VitesseDeDerapage;
            coefGroup = &currentSet->coefs;
            propulsion->baseCoefficient = set.coefs.coefAccel;
            propulsion->fixedCoefficient = set.coefs.coefDecel;
            SetMass(set.object.Masse);
            SetSprings(set.RessortRaideur, set.RessortLongueur, set.RessortAmmortissement);
            if ((flags & kEntityFlagPlayer1) && track) track->markAllTouched = 0;
            return 1;
        case kPodCrashRequested:
            // A crash request becomes a return to the ground: the state is stored, the ground case
            // is applied by one nested call, and 0 tells the caller that the requested state was
            // not kept.
            jumpState = kPodOnGround;
            SetJumpState(kPodOnGround);
            return 0;
        default:
            return 0;
    }
}

// Only stores the values; jumpThrust receives them at the next SetJumpState(kPodInJump). With on
// at 0 the direction is cleared, yet the force still applies, along the hull's axis.
void TPhyPod::SetJumpGravity(uint32_t on, float force, float x, float y, float z)
{
    jumpGravity = force;
    jumpGravityOn = on;
    jumpGravityDir[0] = on ? x : 0;
    jumpGravityDir[1] = on ? y : 0;
    jumpGravityDir[2] = on ? z : 0;
}

// The defaults come from the current set, so the result depends on the track type last applied.
void TPhyPod::ResetJumpGravity()
{
    const TPhyPodParams& s = *currentSet;
    jumpGravityOn = s.jumpGravityOn;
    jumpGravity = s.JumpGraviteDefaut;
    jumpGravityDir[0] = s.JumpGraviteDirectionDefautX;
    jumpGravityDir[1] = s.JumpGraviteDirectionDefautY;
    jumpGravityDir[2] = s.JumpGraviteDirectionDefautZ;
}

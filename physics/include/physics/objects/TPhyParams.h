#pragma once
// The physical tuning records of objects, pods, missiles and tracks, filled
// from parameter files. Every field is one 4-byte word, in the order the pod,
// flotation and drive code index them; a key a file lacks reads as 0.
#include <cstddef>
#include <cstdint>

// The common record of every physical object (74 words).
struct TPhyObjectParams {
    float Masse;  // kg
    float Friction;
    float Elasticite;
    char name[256];  // set by the caller, never read from a file
    int32_t FlagDImmobilite;
    float AmortissementTranslation;
    float AmortissementRotationX;
    float AmortissementRotationY;
    float AmortissementRotationZ;
    float CoefChocConstant;
    float CoefChocAngle;
};

// What a flotation controller is built from (17 words): the owner writes the
// ray origin it computes into `rayOrigin`.
struct TPhyFlotationParams {
    float RayDirectionX;
    float RayDirectionY;
    float RayDirectionZ;
    float rayOrigin[3];
    int32_t FlagPosOS;
    int32_t FlagDirOS;
    float MaxForceRepulsive;
    float MaxForceAdhesive;
    float HauteurFlottaison;
    float LongueurRayons;
    float FacteurRaideur;
    float FacteurAmortissement;
    float EcartementRayons;
    float HauteurAuDepart;
    float VitesseDeHauteurMax;
};

// The drive block of a pod (17 words); the jump block holds a second one whose
// keys carry the "Jump" prefix.
struct TPhyPodDrive {
    float BasCoef;
    float HautCoef;
    float StrafeTourneCoef;
    float StrafeTranslationCoef;
    float StrafeBasculeCoef;
    float VirageFacteur;
    float VirageTemps;
    float VitesseMax;  // km/h
    float AerofreinCoteCoef;
    float AerofreinCoteFacteur;
    float AerofreinCoteTemps;  // ms
    float AerofreinCoef;
    float FacteurMax;
    float TempsMax;  // ms
    float FacteurDeVitesse;
    float VitesseDAccelerationMax;
    float FacteurInitialDAcceleration;
};

// The six propulsion coefficients of one regime (`coefAccel` ... `coefDecelBas`,
// or their "Jump" twins).
struct TPhyCoefGroup {
    float coefAccel;
    float coefDecel;
    float coefAccelHaut;
    float coefDecelHaut;
    float coefAccelBas;
    float coefDecelBas;
};

// The pod record (175 words): the jump block, the object record, the pod block.
struct TPhyPodParams {
    float JumpTimeMax;  // always 0.7 once read
    float JumpMasse;
    float JumpRessortRaideur;
    float JumpRessortLongueur;
    float JumpRessortAmmortissement;
    TPhyPodDrive jumpDrive;  // JumpBasCoef ... JumpFacteurInitialDAcceleration
    float JumpVitesseDeDerapage;
    float JumpCoeffDeGrip;
    float JumpCoeffDeDerapage;
    uint32_t unread25;
    TPhyCoefGroup jumpCoefs;  // JumpCoefAccel ... JumpCoefDecelBas
    uint32_t jumpGravityOn;   // set to 1 by the reader
    float JumpGraviteDefaut;
    float JumpGraviteDirectionDefautX;
    float JumpGraviteDirectionDefautY;
    float JumpGraviteDirectionDefautZ;
    float JumpRessortRaideurReplace;
    float JumpRessortLongueurReplace;
    float JumpRessortAmmortissementReplace;

    TPhyObjectParams object;

    TPhyFlotationParams flotation;
    float VitesseDeDerapage;  // km/h
    float CoeffDeGrip;
    float CoeffDeDerapage;
    float CoeffDeDerapageReboost;
    TPhyCoefGroup coefs;
    float RessortRaideur;
    float RessortLongueur;
    float RessortAmmortissement;
    float VitesseMaxVerticale;
    float RalentissementMaxVerticale;
    float AngleDeToleranceSurTube;  // degrees
    float VitesseDeToleranceSurTube;
    float VitesseDeBloquageDAccel;
    float LifeDamageVibrationIntensity;
    float LifeDamageVibrationFrequency;
    float LifeDamageVibrationDuration;
    float LifeDamageTurn;
    float ChocDuration;  // ms
    float ChocNewDampCoef;
    float ChocFrottiDuration;  // ms
    float StopTurnMaxSpeed;
    float StopTurnMaxCoef;
    TPhyPodDrive drive;
};

// The missile record (119 words).
struct TPhyMissileParams {
    TPhyObjectParams object;
    TPhyFlotationParams flotation;
    float VitesseDeDerapage;
    float CoeffDeGrip;
    float CoeffDeDerapage;
    float CoeffDeDerapageReboost;
    uint32_t marker;  // set to 1 by the reader
    float JumpGraviteDefaut;
    float JumpGraviteDirectionDefautX;
    float JumpGraviteDirectionDefautY;
    float JumpGraviteDirectionDefautZ;
    float StrafeTourneCoef;
    float VitesseMax;
    float VitesseMaxVerticale;
    float launchDirection[3];  // set by the missile entity for each shot
    float launchSpeed;         // km/h, likewise
    float TempsDAttenteLock;  // ms
    float TempsDeVieMaximum;  // ms
    float Portee;
    float DeflagIntensite;
    float DeflagRayonDAction;
    float DeflagDuree;
    float DeflagRepulsionIntensite;
    float HitRange;
    float FlagSurviveToCollision;  // kept as read, not truncated
    int32_t IsFloat;
    int32_t IsLock;
    int32_t IsMine;
};

// The track's record is the common one; its gravity comes apart.
using TPhyTrackParams = TPhyObjectParams;

static_assert(sizeof(TPhyObjectParams) == 74 * 4);
static_assert(sizeof(TPhyFlotationParams) == 17 * 4);
static_assert(sizeof(TPhyPodDrive) == 17 * 4);
static_assert(offsetof(TPhyPodParams, object) == 40 * 4);
static_assert(offsetof(TPhyPodParams, flotation) == 114 * 4);
static_assert(offsetof(TPhyPodParams, VitesseDeDerapage) == 131 * 4);
static_assert(offsetof(TPhyPodParams, drive) == 158 * 4);
static_assert(sizeof(TPhyPodParams) == 175 * 4);
static_assert(offsetof(TPhyMissileParams, marker) == 95 * 4);
static_assert(sizeof(TPhyMissileParams) == 119 * 4);

// The suffixes of a pod's six track-type files, in the order of dynamics sets 1 to 6.
constexpr const char* kPodTrackTypeSuffixes[6] = {"_TubeInt", "_TubeExt", "_TubeOuv",
                                                  "_LoopInt", "_LoopInv", "_LoopExt"};
// What a pod's `JumpTimeMax` always becomes, in seconds.
constexpr float kPodJumpTimeMax = 0.7f;

// Each reader loads the file with TIniFile (archives first) and reads its keys
// in a fixed order; 0 without touching the record when the file cannot be
// loaded or the record is null, else 1. Whole-number keys are truncated toward
// zero (and held within the 32-bit range).
uint32_t ReadObjectParams(const char* path, TPhyObjectParams* params);
uint32_t ReadPodParams(const char* path, TPhyPodParams* params);
// On a record already filled from the pod's main file: its 15 track-type keys.
uint32_t ReadPodTrackTypeParams(const char* path, TPhyPodParams* params);
uint32_t ReadMissileParams(const char* path, TPhyMissileParams* params);
// The common keys and the gravity (m/s²).
uint32_t ReadTrackParams(const char* path, TPhyTrackParams* params, float gravity[3]);

/*
 * Fills the parameter records from ini files, with one reader for each kind of record and small
 * helpers for the groups of keys they share. Each reader loads the file first and returns 0, with
 * the record untouched, if a pointer is null or the load fails. After that it copies key by key
 * and returns 1. A missing key is no failure: it reads as 0 and overwrites what the field held, so
 * a misspelled key shows up only as a zero.
 */
#include "physics/objects/TPhyParams.h"

#include <cmath>
#include <cstdint>

#include "game/core/TIniFile.h"

namespace {

// The number of a key; 0 when the file lacks it.
float Number(const TIniFile& ini, const char* key)
{
    float v = 0;
    ini.GetValue(key, &v, nullptr);
    return v;
}

// A whole-number key, truncated toward zero. Files are outside input: a value
// past the 32-bit range is held at its end, and one that is not a number reads 0.
int32_t Whole(const TIniFile& ini, const char* key)
{
    // Truncation comes first, so the range tests see the number that will be converted: 2.9 gives
    // 2 and -2.9 gives -2.
    float v = std::trunc(Number(ini, key));
    // Only NaN differs from itself.
    if (!(v == v)) return 0;
    // The limit is 2 to the 31st, which a float holds exactly, while INT32_MAX would be rounded up
    // to it. A value of 1e10 gives 2147483647.
    if (v >= 2147483648.0f) return INT32_MAX;
    // The lowest 32-bit value itself still fits, hence the strict comparison here and not above.
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The eight keys every record shares.
void ReadCommon(const TIniFile& ini, TPhyObjectParams* p)
{
    p->Elasticite = Number(ini, "Elasticite");
    p->Friction = Number(ini, "Friction");
    p->Masse = Number(ini, "Masse");
    p->AmortissementRotationX = Number(ini, "AmortissementRotationX");
    p->AmortissementRotationY = Number(ini, "AmortissementRotationY");
    p->AmortissementRotationZ = Number(ini, "AmortissementRotationZ");
    p->AmortissementTranslation = Number(ini, "AmortissementTranslation");
    // Read as a whole number, so 0.5 counts as 0 and leaves the object movable; a value other than
    // 0 makes it immobile.
    p->FlagDImmobilite = Whole(ini, "FlagDImmobilite");
}

// Kept apart from ReadCommon because ReadObjectParams leaves these two fields as they were, while
// ReadPodTrackTypeParams wants them without the common keys.
void ReadShock(const TIniFile& ini, TPhyObjectParams* p)
{
    p->CoefChocConstant = Number(ini, "CoefChocConstant");
    p->CoefChocAngle = Number(ini, "CoefChocAngle");
}

// The hover keys pods and missiles share, in the order both readers take them.
void ReadFlotation(const TIniFile& ini, TPhyFlotationParams* f)
{
    f->HauteurFlottaison = Number(ini, "HauteurFlottaison");
    f->LongueurRayons = Number(ini, "LongueurRayons");
    f->MaxForceAdhesive = Number(ini, "MaxForceAdhesive");
    f->MaxForceRepulsive = Number(ini, "MaxForceRepulsive");
    f->FacteurAmortissement = Number(ini, "FacteurAmortissement");
    f->FacteurRaideur = Number(ini, "FacteurRaideur");
    // The two flags are cut to whole numbers; the other hover values keep their fractions.
    f->FlagDirOS = Whole(ini, "FlagDirOS");
    f->FlagPosOS = Whole(ini, "FlagPosOS");
    f->RayDirectionX = Number(ini, "RayDirectionX");
    f->RayDirectionY = Number(ini, "RayDirectionY");
    f->RayDirectionZ = Number(ini, "RayDirectionZ");
    f->EcartementRayons = Number(ini, "EcartementRayons");
    f->HauteurAuDepart = Number(ini, "HauteurAuDepart");
    f->VitesseDeHauteurMax = Number(ini, "VitesseDeHauteurMax");
}

// The order matters: the record and the path are tested before the file is touched, so a null path
// never reaches the ini loader. Only a result of exactly 1 counts as loaded.
bool Load(TIniFile& ini, const char* path, const void* record) { return record && path && ini.Load(path) == 1; }

}  // namespace

// The name in the record does not come from the file. No reader here sets it, so the caller has
// to.
uint32_t ReadObjectParams(const char* path, TPhyObjectParams* params)
{
    TIniFile ini;
    if (!Load(ini, path, params)) return 0;
    ReadCommon(ini, params);
    return 1;
}

// Reads a full pod record in two halves: first the values for normal driving, then their
// counterparts for jumps, whose keys begin with "Jump". The halves do not fall back on each other,
// so a jump value missing from the file is 0 and not the normal one.
uint32_t ReadPodParams(const char* path, TPhyPodParams* params)
{
    TIniFile ini;
    if (!Load(ini, path, params)) return 0;
    TPhyPodParams& p = *params;
    ReadCommon(ini, &p.object);
    ReadShock(ini, &p.object);
    p.ChocDuration = Number(ini, "ChocDuration");
    p.ChocNewDampCoef = Number(ini, "ChocNewDampCoef");
    p.ChocFrottiDuration = Number(ini, "ChocFrottiDuration");
    p.StopTurnMaxSpeed = Number(ini, "StopTurnMaxSpeed");
    p.StopTurnMaxCoef = Number(ini, "StopTurnMaxCoef");
    ReadFlotation(ini, &p.flotation);
    p.RessortRaideur = Number(ini, "RessortRaideur");
    // The spring keys are spelled with a double m, unlike AmortissementTranslation. The key text
    // has to match the files, whatever the field is called.
    p.RessortAmmortissement = Number(ini, "RessortAmmortissement");
    p.RessortLongueur = Number(ini, "RessortLongueur");

    // The drive block has the same type as the jump drive further down. A field added to it needs
    // a line in both places.
    TPhyPodDrive& d = p.drive;
    d.VitesseMax = Number(ini, "VitesseMax");
    d.StrafeTourneCoef = Number(ini, "StrafeTourneCoef");
    d.StrafeBasculeCoef = Number(ini, "StrafeBasculeCoef");
    d.StrafeTranslationCoef = Number(ini, "StrafeTranslationCoef");
    d.AerofreinCoef = Number(ini, "AerofreinCoef");
    d.AerofreinCoteCoef = Number(ini, "AerofreinCoteCoef");
    d.AerofreinCoteFacteur = Number(ini, "AerofreinCoteFacteur");
    d.AerofreinCoteTemps = Number(ini, "AerofreinCoteTemps");
    d.HautCoef = Number(ini, "HautCoef");
    d.BasCoef = Number(ini, "BasCoef");
    d.FacteurMax = Number(ini, "FacteurMax");
    d.TempsMax = Number(ini, "TempsMax");
    d.FacteurDeVitesse = Number(ini, "FacteurDeVitesse");
    d.VirageFacteur = Number(ini, "VirageFacteur");
    d.VirageTemps = Number(ini, "VirageTemps");
    d.VitesseDAccelerationMax = Number(ini, "VitesseDAccelerationMax");
    d.FacteurInitialDAcceleration = Number(ini, "FacteurInitialDAcceleration");

    p.CoeffDeGrip = Number(ini, "CoeffDeGrip");
    p.CoeffDeDerapage = Number(ini, "CoeffDeDerapage");
    p.CoeffDeDerapageReboost = Number(ini, "CoeffDeDerapageReboost");
    p.VitesseDeDerapage = Number(ini, "VitesseDeDerapage");
    // The jump versions of these six keys also change their first letter: coefAccel becomes
    // JumpCoefAccel.
    p.coefs.coefAccel = Number(ini, "coefAccel");
    p.coefs.coefDecel = Number(ini, "coefDecel");
    p.coefs.coefAccelHaut = Number(ini, "coefAccelHaut");
    p.coefs.coefDecelHaut = Number(ini, "coefDecelHaut");
    p.coefs.coefAccelBas = Number(ini, "coefAccelBas");
    p.coefs.coefDecelBas = Number(ini, "coefDecelBas");
    p.VitesseMaxVerticale = Number(ini, "VitesseMaxVerticale");
    p.RalentissementMaxVerticale = Number(ini, "RalentissementMaxVerticale");
    p.AngleDeToleranceSurTube = Number(ini, "AngleDeToleranceSurTube");
    p.VitesseDeToleranceSurTube = Number(ini, "VitesseDeToleranceSurTube");
    p.VitesseDeBloquageDAccel = Number(ini, "VitesseDeBloquageDAccel");
    p.LifeDamageVibrationIntensity = Number(ini, "LifeDamageVibrationIntensity");
    p.LifeDamageVibrationFrequency = Number(ini, "LifeDamageVibrationFrequency");
    p.LifeDamageVibrationDuration = Number(ini, "LifeDamageVibrationDuration");
    p.LifeDamageTurn = Number(ini, "LifeDamageTurn");

    // Set in code, not read from the file, so jump gravity starts switched on for each pod.
    p.jumpGravityOn = 1;
    p.JumpGraviteDefaut = Number(ini, "JumpGraviteDefaut");
    p.JumpGraviteDirectionDefautX = Number(ini, "JumpGraviteDirectionDefautX");
    p.JumpGraviteDirectionDefautY = Number(ini, "JumpGraviteDirectionDefautY");
    p.JumpGraviteDirectionDefautZ = Number(ini, "JumpGraviteDirectionDefautZ");
    p.jumpCoefs.coefAccel = Number(ini, "JumpCoefAccel");
    p.jumpCoefs.coefDecel = Number(ini, "JumpCoefDecel");
    p.jumpCoefs.coefAccelHaut = Number(ini, "JumpCoefAccelHaut");
    p.jumpCoefs.coefDecelHaut = Number(ini, "JumpCoefDecelHaut");
    p.jumpCoefs.coefAccelBas = Number(ini, "JumpCoefAccelBas");
    p.jumpCoefs.coefDecelBas = Number(ini, "JumpCoefDecelBas");
    p.JumpCoeffDeGrip = Number(ini, "JumpCoeffDeGrip");
    p.JumpVitesseDeDerapage = Number(ini, "JumpVitesseDeDerapage");
    p.JumpCoeffDeDerapage = Number(ini, "JumpCoeffDeDerapage");

    // The same seventeen fields as the normal drive, in the same order, with "Jump" put before
    // each key: VitesseMax becomes JumpVitesseMax.
    TPhyPodDrive& j = p.jumpDrive;
    j.VitesseMax = Number(ini, "JumpVitesseMax");
    j.StrafeTourneCoef = Number(ini, "JumpStrafeTourneCoef");
    j.StrafeBasculeCoef = Number(ini, "JumpStrafeBasculeCoef");
    j.StrafeTranslationCoef = Number(ini, "JumpStrafeTranslationCoef");
    j.AerofreinCoef = Number(ini, "JumpAerofreinCoef");
    j.AerofreinCoteCoef = Number(ini, "JumpAerofreinCoteCoef");
    j.AerofreinCoteFacteur = Number(ini, "JumpAerofreinCoteFacteur");
    j.AerofreinCoteTemps = Number(ini, "JumpAerofreinCoteTemps");
    j.HautCoef = Number(ini, "JumpHautCoef");
    j.BasCoef = Number(ini, "JumpBasCoef");
    j.FacteurMax = Number(ini, "JumpFacteurMax");
    j.TempsMax = Number(ini, "JumpTempsMax");
    j.FacteurDeVitesse = Number(ini, "JumpFacteurDeVitesse");
    j.VirageFacteur = Number(ini, "JumpVirageFacteur");
    j.VirageTemps = Number(ini, "JumpVirageTemps");
    j.VitesseDAccelerationMax = Number(ini, "JumpVitesseDAccelerationMax");
    j.FacteurInitialDAcceleration = Number(ini, "JumpFacteurInitialDAcceleration");

    p.JumpMasse = Number(ini, "JumpMasse");
    p.JumpRessortRaideur = Number(ini, "JumpRessortRaideur");
    p.JumpRessortAmmortissement = Number(ini, "JumpRessortAmmortissement");
    p.JumpRessortLongueur = Number(ini, "JumpRessortLongueur");
    // Jumps have a second set of the three spring values under names ending in "Replace", stored
    // beside the first set.
    p.JumpRessortRaideurReplace = Number(ini, "JumpRessortRaideurReplace");
    p.JumpRessortAmmortissementReplace = Number(ini, "JumpRessortAmmortissementReplace");
    p.JumpRessortLongueurReplace = Number(ini, "JumpRessortLongueurReplace");
    p.JumpTimeMax = Number(ini, "JumpTimeMax");
    // The constant takes the place of the file's value, so the limit is the same for each pod
    // whatever its file says.
    p.JumpTimeMax = kPodJumpTimeMax;
    return 1;
}

// Lays the values of one track type over a record that already holds a pod. Only the fields below
// are written, and the rest, including the whole jump half, stay as they are, so ReadPodParams has
// to come first. The keys are the same as there.
uint32_t ReadPodTrackTypeParams(const char* path, TPhyPodParams* params)
{
    TIniFile ini;
    if (!Load(ini, path, params)) return 0;
    TPhyPodParams& p = *params;
    // The only one of the common keys taken here; mass, friction and the others stay the pod's
    // own. If the file lacks it, the pod's damping becomes 0 and does not keep its earlier value,
    // and the same holds for the keys below.
    p.object.AmortissementTranslation = Number(ini, "AmortissementTranslation");
    ReadShock(ini, &p.object);
    p.RessortRaideur = Number(ini, "RessortRaideur");
    p.RessortAmmortissement = Number(ini, "RessortAmmortissement");
    p.drive.VitesseMax = Number(ini, "VitesseMax");
    p.drive.StrafeBasculeCoef = Number(ini, "StrafeBasculeCoef");
    p.drive.VitesseDAccelerationMax = Number(ini, "VitesseDAccelerationMax");
    p.drive.FacteurInitialDAcceleration = Number(ini, "FacteurInitialDAcceleration");
    p.coefs.coefAccel = Number(ini, "coefAccel");
    p.coefs.coefDecel = Number(ini, "coefDecel");
    p.LifeDamageVibrationIntensity = Number(ini, "LifeDamageVibrationIntensity");
    p.LifeDamageVibrationFrequency = Number(ini, "LifeDamageVibrationFrequency");
    p.LifeDamageVibrationDuration = Number(ini, "LifeDamageVibrationDuration");
    p.LifeDamageTurn = Number(ini, "LifeDamageTurn");
    return 1;
}

// Shares the common, shock and hover groups with the pods, but keeps its speed and steering values
// directly in the record, without a drive block.
uint32_t ReadMissileParams(const char* path, TPhyMissileParams* params)
{
    TIniFile ini;
    if (!Load(ini, path, params)) return 0;
    TPhyMissileParams& p = *params;
    ReadCommon(ini, &p.object);
    ReadShock(ini, &p.object);
    ReadFlotation(ini, &p.flotation);
    p.CoeffDeGrip = Number(ini, "CoeffDeGrip");
    p.CoeffDeDerapage = Number(ini, "CoeffDeDerapage");
    p.CoeffDeDerapageReboost = Number(ini, "CoeffDeDerapageReboost");
    p.VitesseDeDerapage = Number(ini, "VitesseDeDerapage");
    // Set in code, as no key stands for it.
    p.marker = 1;
    p.JumpGraviteDefaut = Number(ini, "JumpGraviteDefaut");
    p.JumpGraviteDirectionDefautX = Number(ini, "JumpGraviteDirectionDefautX");
    p.JumpGraviteDirectionDefautY = Number(ini, "JumpGraviteDirectionDefautY");
    p.JumpGraviteDirectionDefautZ = Number(ini, "JumpGraviteDirectionDefautZ");
    p.VitesseMaxVerticale = Number(ini, "VitesseMaxVerticale");
    p.VitesseMax = Number(ini, "VitesseMax");
    p.StrafeTourneCoef = Number(ini, "StrafeTourneCoef");
    p.TempsDAttenteLock = Number(ini, "TempsDAttenteLock");
    p.TempsDeVieMaximum = Number(ini, "TempsDeVieMaximum");
    p.Portee = Number(ini, "Portee");
    p.DeflagIntensite = Number(ini, "DeflagIntensite");
    p.DeflagRepulsionIntensite = Number(ini, "DeflagRepulsionIntensite");
    p.DeflagRayonDAction = Number(ini, "DeflagRayonDAction");
    p.DeflagDuree = Number(ini, "DeflagDuree");
    p.HitRange = Number(ini, "HitRange");
    p.FlagSurviveToCollision = Number(ini, "FlagSurviveToCollision");
    // The three flags are cut toward zero, so 0.9 reads as 0.
    p.IsFloat = Whole(ini, "IsFloat");
    p.IsLock = Whole(ini, "IsLock");
    p.IsMine = Whole(ini, "IsMine");
    return 1;
}

// Gravity is returned apart from the record, in the order x, y, z.
uint32_t ReadTrackParams(const char* path, TPhyTrackParams* params, float gravity[3])
{
    TIniFile ini;
    // A null gravity is noticed only after the file has been loaded, but still before the record
    // is written.
    if (!Load(ini, path, params) || !gravity) return 0;
    ReadCommon(ini, params);
    ReadShock(ini, params);
    // An axis missing from the file gets no gravity, so a track that names only GraviteY pulls
    // along y alone.
    gravity[0] = Number(ini, "GraviteX");
    gravity[1] = Number(ini, "GraviteY");
    gravity[2] = Number(ini, "GraviteZ");
    return 1;
}

// The parameter-file readers: every key lands in its word of the record, whole
// keys are truncated, a key the file lacks reads 0, and the fixed words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "PhysicsFixture.h"
#include "physics/objects/TPhyParams.h"

namespace {

using phytest::IniEntries;
using phytest::WriteIni;

// Checks the readers that fill the physics records from ini files, by comparing raw 4-byte words
// of each record with tables of key name and word index. Distinct turns a table into file entries,
// WriteIni stores them in the scratch folder, a reader fills a record, and ExpectWords looks up
// the same table to see where the values landed. The layout is thus stated twice, here and in the
// record types, so moving a field means changing its number here too. Later tests cover missing
// keys, whole-number conversion, failed reads and the variant reader. A file has to be written
// before the read that names it.
struct KeyWord {
    const char* key;
    int word;
};

// The common record's keys.
const KeyWord kObjectKeys[] = {
    {"Masse", 0},
    {"Friction", 1},
    {"Elasticite", 2},
    {"FlagDImmobilite", 67},
    {"AmortissementTranslation", 68},
    {"AmortissementRotationX", 69},
    {"AmortissementRotationY", 70},
    {"AmortissementRotationZ", 71},
};

// The common record starts at word 40 here, so its keys sit 40 above their place in kObjectKeys:
// Masse 0 becomes 40 and FlagDImmobilite 67 becomes 107. Gaps in the numbering, such as 25 and 32,
// are words that no key in this table fills, and ExpectWords does not look at them.
const KeyWord kPodKeys[] = {
    {"JumpMasse", 1},
    {"JumpRessortRaideur", 2},
    {"JumpRessortLongueur", 3},
    {"JumpRessortAmmortissement", 4},
    {"JumpBasCoef", 5},
    {"JumpHautCoef", 6},
    {"JumpStrafeTourneCoef", 7},
    {"JumpStrafeTranslationCoef", 8},
    {"JumpStrafeBasculeCoef", 9},
    {"JumpVirageFacteur", 10},
    {"JumpVirageTemps", 11},
    {"JumpVitesseMax", 12},
    {"JumpAerofreinCoteCoef", 13},
    {"JumpAerofreinCoteFacteur", 14},
    {"JumpAerofreinCoteTemps", 15},
    {"JumpAerofreinCoef", 16},
    {"JumpFacteurMax", 17},
    {"JumpTempsMax", 18},
    {"JumpFacteurDeVitesse", 19},
    {"JumpVitesseDAccelerationMax", 20},
    {"JumpFacteurInitialDAcceleration", 21},
    {"JumpVitesseDeDerapage", 22},
    {"JumpCoeffDeGrip", 23},
    {"JumpCoeffDeDerapage", 24},
    {"JumpCoefAccel", 26},
    {"JumpCoefDecel", 27},
    {"JumpCoefAccelHaut", 28},
    {"JumpCoefDecelHaut", 29},
    {"JumpCoefAccelBas", 30},
    {"JumpCoefDecelBas", 31},
    {"JumpGraviteDefaut", 33},
    {"JumpGraviteDirectionDefautX", 34},
    {"JumpGraviteDirectionDefautY", 35},
    {"JumpGraviteDirectionDefautZ", 36},
    {"JumpRessortRaideurReplace", 37},
    {"JumpRessortLongueurReplace", 38},
    {"JumpRessortAmmortissementReplace", 39},
    {"Masse", 40},
    {"Friction", 41},
    {"Elasticite", 42},
    {"FlagDImmobilite", 107},
    {"AmortissementTranslation", 108},
    {"AmortissementRotationX", 109},
    {"AmortissementRotationY", 110},
    {"AmortissementRotationZ", 111},
    {"CoefChocConstant", 112},
    {"CoefChocAngle", 113},
    {"RayDirectionX", 114},
    {"RayDirectionY", 115},
    {"RayDirectionZ", 116},
    {"FlagPosOS", 120},
    {"FlagDirOS", 121},
    {"MaxForceRepulsive", 122},
    {"MaxForceAdhesive", 123},
    {"HauteurFlottaison", 124},
    {"LongueurRayons", 125},
    {"FacteurRaideur", 126},
    {"FacteurAmortissement", 127},
    {"EcartementRayons", 128},
    {"HauteurAuDepart", 129},
    {"VitesseDeHauteurMax", 130},
    {"VitesseDeDerapage", 131},
    {"CoeffDeGrip", 132},
    {"CoeffDeDerapage", 133},
    {"CoeffDeDerapageReboost", 134},
    {"coefAccel", 135},
    {"coefDecel", 136},
    {"coefAccelHaut", 137},
    {"coefDecelHaut", 138},
    {"coefAccelBas", 139},
    {"coefDecelBas", 140},
    {"RessortRaideur", 141},
    {"RessortLongueur", 142},
    {"RessortAmmortissement", 143},
    {"VitesseMaxVerticale", 144},
    {"RalentissementMaxVerticale", 145},
    {"AngleDeToleranceSurTube", 146},
    {"VitesseDeToleranceSurTube", 147},
    {"VitesseDeBloquageDAccel", 148},
    {"LifeDamageVibrationIntensity", 149},
    {"LifeDamageVibrationFrequency", 150},
    {"LifeDamageVibrationDuration", 151},
    {"LifeDamageTurn", 152},
    {"ChocDuration", 153},
    {"ChocNewDampCoef", 154},
    {"ChocFrottiDuration", 155},
    {"StopTurnMaxSpeed", 156},
    {"StopTurnMaxCoef", 157},
    {"BasCoef", 158},
    {"HautCoef", 159},
    {"StrafeTourneCoef", 160},
    {"StrafeTranslationCoef", 161},
    {"StrafeBasculeCoef", 162},
    {"VirageFacteur", 163},
    {"VirageTemps", 164},
    {"VitesseMax", 165},
    {"AerofreinCoteCoef", 166},
    {"AerofreinCoteFacteur", 167},
    {"AerofreinCoteTemps", 168},
    {"AerofreinCoef", 169},
    {"FacteurMax", 170},
    {"TempsMax", 171},
    {"FacteurDeVitesse", 172},
    {"VitesseDAccelerationMax", 173},
    {"FacteurInitialDAcceleration", 174},
};

// The common record comes first, so its keys keep the numbers of kObjectKeys. A key shared with
// the pod can still have another word: VitesseMax is 101 here and 165 there, which is why each
// record needs its own table.
const KeyWord kMissileKeys[] = {
    {"Masse", 0},
    {"Friction", 1},
    {"Elasticite", 2},
    {"FlagDImmobilite", 67},
    {"AmortissementTranslation", 68},
    {"AmortissementRotationX", 69},
    {"AmortissementRotationY", 70},
    {"AmortissementRotationZ", 71},
    {"CoefChocConstant", 72},
    {"CoefChocAngle", 73},
    {"RayDirectionX", 74},
    {"RayDirectionY", 75},
    {"RayDirectionZ", 76},
    {"FlagPosOS", 80},
    {"FlagDirOS", 81},
    {"MaxForceRepulsive", 82},
    {"MaxForceAdhesive", 83},
    {"HauteurFlottaison", 84},
    {"LongueurRayons", 85},
    {"FacteurRaideur", 86},
    {"FacteurAmortissement", 87},
    {"EcartementRayons", 88},
    {"HauteurAuDepart", 89},
    {"VitesseDeHauteurMax", 90},
    {"VitesseDeDerapage", 91},
    {"CoeffDeGrip", 92},
    {"CoeffDeDerapage", 93},
    {"CoeffDeDerapageReboost", 94},
    {"JumpGraviteDefaut", 96},
    {"JumpGraviteDirectionDefautX", 97},
    {"JumpGraviteDirectionDefautY", 98},
    {"JumpGraviteDirectionDefautZ", 99},
    {"StrafeTourneCoef", 100},
    {"VitesseMax", 101},
    {"VitesseMaxVerticale", 102},
    {"TempsDAttenteLock", 107},
    {"TempsDeVieMaximum", 108},
    {"Portee", 109},
    {"DeflagIntensite", 110},
    {"DeflagRayonDAction", 111},
    {"DeflagDuree", 112},
    {"DeflagRepulsionIntensite", 113},
    {"HitRange", 114},
    {"FlagSurviveToCollision", 115},
    {"IsFloat", 116},
    {"IsLock", 117},
    {"IsMine", 118},
};

// Whole-number words.
bool IsWhole(const char* key)
{
    // These names are compared in full and hold for all the tables. A whole key left out of this
    // list would have its integer bits read as a float, and the comparison with 1000 + word would
    // fail.
    for (const char* k : {"FlagDImmobilite", "FlagPosOS", "FlagDirOS", "IsFloat", "IsLock", "IsMine"})
        if (std::strcmp(k, key) == 0) return true;
    return false;
}

// Every key of the table with a distinct value: 1000 + its word.
template <size_t N>
IniEntries Distinct(const KeyWord (&keys)[N])
{
    // The values differ from word to word and are never 0, so a swapped key and an unread one both
    // show up: CoeffDeGrip at word 132 of the pod must read 1132. Integers of this size are exact
    // in a float, which lets ExpectWords compare without a tolerance.
    IniEntries e;
    for (const KeyWord& k : keys) e.push_back({k.key, float(1000 + k.word)});
    return e;
}

template <class Record, size_t N>
void ExpectWords(const Record& r, const KeyWord (&keys)[N])
{
    // The word index is scaled to a byte offset and the value copied out with memcpy, so the
    // record is read by position and not by field name, without aliasing trouble. The key in the
    // failure message tells which entry is misplaced.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (const KeyWord& k : keys) {
        if (IsWhole(k.key)) {
            int32_t v;
            std::memcpy(&v, bytes + 4 * k.word, 4);
            EXPECT_EQ(v, 1000 + k.word) << k.key;
        } else {
            float v;
            std::memcpy(&v, bytes + 4 * k.word, 4);
            EXPECT_EQ(v, float(1000 + k.word)) << k.key;
        }
    }
}

// Reads any word as a float, whole-number ones included. That suits comparing two records word
// against word, but the result is not the number held in an integer word.
template <class Record>
float Word(const Record& r, int word)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + 4 * word, 4);
    return v;
}

class ParamsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder. Each test gets a new fixture object, and with it its own scratch_.
    void SetUp() override { ASSERT_TRUE(scratch_.Made()); }
    phytest::ScratchFolder scratch_{"kv_params_"};
};

TEST_F(ParamsTest, EveryKeyLandsInItsWord)
{
    WriteIni("pod.ini", Distinct(kPodKeys));
    TPhyPodParams pod;
    // The fill is neither 0 nor an expected value, so JumpTimeMax and jumpGravityOn, which the
    // file does not give, must have been written by the reader itself.
    std::memset(&pod, 0xEE, sizeof pod);
    ASSERT_EQ(ReadPodParams("pod.ini", &pod), 1u);
    ExpectWords(pod, kPodKeys);
    EXPECT_EQ(pod.JumpTimeMax, 0.7f);
    EXPECT_EQ(pod.jumpGravityOn, 1u);

    WriteIni("missile.ini", Distinct(kMissileKeys));
    TPhyMissileParams missile{};
    ASSERT_EQ(ReadMissileParams("missile.ini", &missile), 1u);
    ExpectWords(missile, kMissileKeys);
    EXPECT_EQ(missile.marker, 1u);

    // The track reader takes the common keys plus the two shock coefficients, and returns gravity
    // through a separate array of three floats. The Y value, -9.5, shows that sign and fraction
    // survive.
    IniEntries track = Distinct(kObjectKeys);
    track.insert(
        track.end(),
        {{"CoefChocConstant", 1072}, {"CoefChocAngle", 1073}, {"GraviteX", 1}, {"GraviteY", -9.5f}, {"GraviteZ", 3}});
    WriteIni("track.ini", track);
    TPhyTrackParams t{};
    float g[3] = {};
    ASSERT_EQ(ReadTrackParams("track.ini", &t, g), 1u);
    ExpectWords(t, kObjectKeys);
    EXPECT_EQ(t.CoefChocConstant, 1072);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[1], -9.5f);
    EXPECT_EQ(g[2], 3);
}

TEST_F(ParamsTest, MissingKeysReadZeroAndTheFixedWordsHoldWhateverTheFile)
{
    // The object reader leaves the shock coefficients as the caller had them.
    WriteIni("object.ini", Distinct(kObjectKeys));
    // object.ini has neither shock key. Starting from 7 and 8 rather than 0 tells a reader that
    // leaves these fields alone from one that stores 0 for a missing key.
    TPhyObjectParams o{};
    std::strcpy(o.name, "kept");
    o.CoefChocConstant = 7;
    o.CoefChocAngle = 8;
    ASSERT_EQ(ReadObjectParams("object.ini", &o), 1u);
    ExpectWords(o, kObjectKeys);
    EXPECT_EQ(o.CoefChocConstant, 7);
    EXPECT_EQ(o.CoefChocAngle, 8);
    EXPECT_STREQ(o.name, "kept");

    // A second file without CoeffDeGrip gives 0, not the first file's value;
    // JumpTimeMax is 0.7 with 3 in the file and without it.
    WriteIni("a.ini", {{"CoeffDeGrip", 4}, {"JumpTimeMax", 3}});
    WriteIni("b.ini", {{"VitesseMax", 90}});
    // The same record goes through both reads. After a.ini it holds 4 in CoeffDeGrip, so the 0
    // found after b.ini must come from the second read; a fresh record would prove nothing.
    TPhyPodParams pod{};
    ASSERT_EQ(ReadPodParams("a.ini", &pod), 1u);
    EXPECT_EQ(pod.CoeffDeGrip, 4);
    EXPECT_EQ(pod.JumpTimeMax, 0.7f);
    ASSERT_EQ(ReadPodParams("b.ini", &pod), 1u);
    EXPECT_EQ(pod.CoeffDeGrip, 0);
    EXPECT_EQ(pod.JumpTimeMax, 0.7f);

    // Whole keys are truncated toward zero and held within 32 bits.
    struct Case {
        float value;
        int32_t expected;
    };
    // 1.9 would give 2 if rounded, and -2.7 would give -3 if floored. The values of 1e20 in size
    // do not fit an int32_t, where a plain C++ cast is undefined, so the expected results are the
    // limits of the type. IsMine and FlagDImmobilite check the rule both in the missile's own
    // words and in its common record.
    for (Case c : {Case{1.9f, 1}, {-0.5f, 0}, {-2.7f, -2}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}}) {
        WriteIni("whole.ini", {{"IsMine", c.value}, {"FlagDImmobilite", c.value}});
        TPhyMissileParams m{};
        ASSERT_EQ(ReadMissileParams("whole.ini", &m), 1u);
        EXPECT_EQ(m.IsMine, c.expected) << c.value;
        EXPECT_EQ(m.object.FlagDImmobilite, c.expected) << c.value;
    }
    // Despite its name this key is a float, and so is absent from IsWhole; truncation would turn
    // 0.5 into 0.
    WriteIni("float.ini", {{"FlagSurviveToCollision", 0.5f}});
    TPhyMissileParams m{};
    ASSERT_EQ(ReadMissileParams("float.ini", &m), 1u);
    EXPECT_EQ(m.FlagSurviveToCollision, 0.5f);

    // A file that cannot be loaded, or no record, leaves everything as it was.
    TPhyPodParams untouched;
    // A nonzero pattern makes a failed read that clears the record visible to memcmp.
    std::memset(&untouched, 0x5A, sizeof untouched);
    TPhyPodParams copy = untouched;
    EXPECT_EQ(ReadPodParams("none.ini", &untouched), 0u);
    EXPECT_EQ(ReadPodTrackTypeParams("none.ini", &untouched), 0u);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
    // a.ini and object.ini were written above, so here the 0 result comes from the null record and
    // not from a file that fails to load.
    EXPECT_EQ(ReadPodParams("a.ini", nullptr), 0u);
    EXPECT_EQ(ReadObjectParams("object.ini", nullptr), 0u);
    float g[3];
    EXPECT_EQ(ReadTrackParams("none.ini", &o, g), 0u);
}

TEST_F(ParamsTest, AVariantSetsItsFifteenKeysAndNothingElse)
{
    const char* fifteen[] = {"AmortissementTranslation",
                             "CoefChocConstant",
                             "CoefChocAngle",
                             "RessortRaideur",
                             "RessortAmmortissement",
                             "VitesseMax",
                             "StrafeBasculeCoef",
                             "VitesseDAccelerationMax",
                             "FacteurInitialDAcceleration",
                             "coefAccel",
                             "coefDecel",
                             "LifeDamageVibrationIntensity",
                             "LifeDamageVibrationFrequency",
                             "LifeDamageVibrationDuration",
                             "LifeDamageTurn"};
    WriteIni("pod.ini", Distinct(kPodKeys));
    TPhyPodParams main;
    ASSERT_EQ(ReadPodParams("pod.ini", &main), 1u);
    // Only one of the fifteen keys is in the file. The other fourteen must then become 0, not keep
    // the main file's values: a variant file has to give all the keys it wants nonzero.
    WriteIni("pod_TubeInt.ini", {{"VitesseMax", 140}});
    // Starting from a copy of the main record gives the keys outside the fifteen a known value to
    // keep.
    TPhyPodParams variant = main;
    ASSERT_EQ(ReadPodTrackTypeParams("pod_TubeInt.ini", &variant), 1u);
    for (const KeyWord& k : kPodKeys) {
        const bool overridden = std::any_of(std::begin(fifteen), std::end(fifteen),
                                            [&](const char* f) { return std::strcmp(f, k.key) == 0; });
        // VitesseMax is tested first because it is also among the fifteen and would otherwise be
        // expected as 0. Names match in full, so JumpVitesseMax keeps 1012 while VitesseMax
        // becomes 140 and coefAccel 0.
        const float expected = std::strcmp(k.key, "VitesseMax") == 0 ? 140 : overridden ? 0 : Word(main, k.word);
        EXPECT_EQ(Word(variant, k.word), expected) << k.key;
    }
}

}  // namespace

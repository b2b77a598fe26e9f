// The host's comment table and the timing of the low-energy comment.
#include "presentation/sound/ZandorComments.h"

#include <cstring>

#include "RpRandom.h"
#include "game/calls/Presentation.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"

TZandorComments gZandorComments;

namespace {

struct Key {
    const char* name;
    float TZandorComments::*value;
};
constexpr Key kKeys[] = {
    {"ProbGoodShoot", &TZandorComments::ProbGoodShoot},
    {"ProbShooted", &TZandorComments::ProbShooted},
    {"ProbPodEnemyKilled", &TZandorComments::ProbPodEnemyKilled},
    {"ProbPayerExplosed", &TZandorComments::ProbPayerExplosed},
    {"ProbPlayerLosesPosition", &TZandorComments::ProbPlayerLosesPosition},
    {"ProbPlayerWinsPosition", &TZandorComments::ProbPlayerWinsPosition},
    {"ProbAttakMode", &TZandorComments::ProbAttakMode},
    {"ProbShieldMode", &TZandorComments::ProbShieldMode},
    {"ProbSpeedMode", &TZandorComments::ProbSpeedMode},
    {"ProbNoEnoughNrj", &TZandorComments::ProbNoEnoughNrj},
    {"ProbNoMoreLife", &TZandorComments::ProbNoMoreLife},
    {"ProbSmokeStarts", &TZandorComments::ProbSmokeStarts},
    {"ProbZandorCheering", &TZandorComments::ProbZandorCheering},
};

}  // namespace

// The game core's entities ask by the key's name.
float SoundManagerGetProbability(const TSoundManager*, const char* key)
{
    if (key == nullptr) return 1.0f;
    for (const Key& k : kKeys)
        if (std::strcmp(k.name, key) == 0) return gZandorComments.*k.value;
    return 1.0f;
}

int LoadZandorComments()
{
    gZandorComments = TZandorComments{};
    TIniFile ini;
    if (!ini.Load("Setup.ini")) {
        TraceError("Cannot load the file 'Setup.ini' to set Zandor probabilities !");
        return 0;
    }
    for (const Key& key : kKeys) {
        float value;
        if (ini.GetValue(key.name, &value, nullptr)) gZandorComments.*key.value = value;
    }
    return 1;
}

uint32_t ScheduleNextEnergyComment(uint32_t now)
{
    const TZandorComments& c = gZandorComments;
    const uint32_t span = c.energyWaitMax >= c.energyWaitMin ? c.energyWaitMax - c.energyWaitMin + 1 : 1;
    gZandorComments.nextEnergyCommentMs = now + (c.energyWaitMin + RpRandomNext() % span) * 1000;
    return gZandorComments.nextEnergyCommentMs;
}

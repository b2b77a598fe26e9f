/*
 * Turns DirectInput effect descriptions into SDL haptic effects. MergeEffectParams folds the
 * chosen parts of a DIEFFECT into a kept EffectParams, copying the caller's arrays; ToHapticEffect
 * then picks the SDL kind through HapticTypeOf and fills the matching member of the SDL union.
 * Times go from microseconds to milliseconds, and nominal 0..10000 values to SDL's 16-bit scales.
 * Both leave their output untouched when they refuse the input.
 */
#include "HapticConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dinput {

namespace {

constexpr DWORD kMaxEffectAxes = 6;
constexpr DWORD kMaxTypeSpecificBytes = 1024;

// A signed force (nominal ±10000, times the gain) as SDL's ±32767.
Sint16 force(LONG value, DWORD gain)
{
    // Value 5000 at gain 5000 gives 2500 nominal, which becomes 8192. The product is formed in
    // double, and the clamp below keeps a value beyond 10000 from overflowing Sint16.
    const double scaled = double(value) * std::min<DWORD>(gain, DI_FFNOMINALMAX) / DI_FFNOMINALMAX * 32767.0 / DI_FFNOMINALMAX;
    return Sint16(std::lround(std::clamp(scaled, -32767.0, 32767.0)));
}

// An unsigned level 0..10000 as 0..top.
Uint16 level(DWORD value, double top)
{
    // With top 65535, 5000 gives 32768; anything above 10000 gives top.
    return Uint16(std::lround(std::min<double>(value, DI_FFNOMINALMAX) * top / DI_FFNOMINALMAX));
}

// Drops fractions of a millisecond and stops at the 16-bit limit: 1500 gives 1, and 70000000 gives
// 65535 rather than a wrapped value.
Uint16 milliseconds16(DWORD microseconds)
{
    return Uint16(std::min<DWORD>(microseconds / 1000, 0xFFFF));
}

// Infinity is translated by name, since dividing it would give a long but finite effect.
Uint32 length(DWORD microseconds)
{
    return microseconds == DI_INFINITE ? SDL_HAPTIC_INFINITY : microseconds / 1000;
}

SDL_HapticDirection direction(const EffectParams& p)
{
    SDL_HapticDirection d{};
    const size_t n = p.direction.size();
    if (p.flags & DIEFF_POLAR) {
        d.type = SDL_HAPTIC_POLAR;
        if (n > 0) d.dir[0] = p.direction[0];
    } else if (p.flags & DIEFF_SPHERICAL) {
        d.type = SDL_HAPTIC_SPHERICAL;
        // Spherical directions hold one angle fewer than there are axes, so three axes give two
        // angles and the last element is not read.
        for (size_t k = 0; k + 1 < n && k < 2; ++k) d.dir[k] = p.direction[k];
    } else {
        d.type = SDL_HAPTIC_CARTESIAN;
        for (size_t k = 0; k < n && k < 3; ++k) d.dir[k] = p.direction[k];
    }
    return d;
}

// Reads the index-th T from the raw parameter bytes, or returns false and leaves *out alone when
// they are too short. memcpy is used because the bytes carry no alignment promise for T.
template <typename T>
bool block(const EffectParams& p, size_t index, T* out)
{
    if (p.typeSpecific.size() < (index + 1) * sizeof(T)) return false;
    std::memcpy(out, p.typeSpecific.data() + index * sizeof(T), sizeof(T));
    return true;
}

// The parts every SDL effect kind shares, in the layout they all begin with.
template <typename E>
void common(const EffectParams& p, int trigger, Uint16 type, E* e)
{
    e->type = type;
    e->direction = direction(p);
    e->length = length(p.duration);
    e->delay = milliseconds16(p.startDelay);
    // Shifted by one so that 0 can mean no trigger: button 0 becomes 1, and -1 from TriggerButton
    // becomes 0.
    e->button = Uint16(trigger < 0 ? 0 : trigger + 1);
    e->interval = milliseconds16(p.triggerRepeatInterval);
}

template <typename E>
void envelope(const EffectParams& p, E* e)
{
    // The envelope fields then keep the zeros ToHapticEffect started from.
    if (!p.hasEnvelope) return;
    e->attack_length = milliseconds16(p.envelope.dwAttackTime);
    e->attack_level = level(p.envelope.dwAttackLevel, 32767.0);
    e->fade_length = milliseconds16(p.envelope.dwFadeTime);
    e->fade_level = level(p.envelope.dwFadeLevel, 32767.0);
}

} // namespace

HRESULT MergeEffectParams(EffectParams* params, const DIEFFECT* effect, DWORD which)
{
    if (!effect || effect->dwSize != DIEFFECT_SIZE) return DIERR_INVALIDPARAM;
    // Changes go to a copy that replaces *params only at the end, so an error in a later part does
    // not leave the earlier parts half applied.
    EffectParams p = *params;
    if (which & (DIEP_AXES | DIEP_DIRECTION)) {
        if (effect->cAxes > kMaxEffectAxes) return DIERR_INVALIDPARAM;
        // The flags say how axes and directions are to be read, so they travel with either one.
        p.flags = effect->dwFlags;
    }
    if (which & DIEP_AXES) {
        if (effect->cAxes > 0 && !effect->rgdwAxes) return DIERR_INVALIDPARAM;
        p.axes.assign(effect->rgdwAxes, effect->rgdwAxes + effect->cAxes);
    }
    if (which & DIEP_DIRECTION) {
        if (effect->cAxes > 0 && !effect->rglDirection) return DIERR_INVALIDPARAM;
        if (!(effect->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL))) return DIERR_INVALIDPARAM;
        p.direction.assign(effect->rglDirection, effect->rglDirection + effect->cAxes);
    }
    if (which & DIEP_DURATION) p.duration = effect->dwDuration;
    if (which & DIEP_SAMPLEPERIOD) p.samplePeriod = effect->dwSamplePeriod;
    if (which & DIEP_GAIN) p.gain = effect->dwGain;
    if (which & DIEP_TRIGGERBUTTON) p.triggerButton = effect->dwTriggerButton;
    if (which & DIEP_TRIGGERREPEATINTERVAL) p.triggerRepeatInterval = effect->dwTriggerRepeatInterval;
    if (which & DIEP_STARTDELAY) p.startDelay = effect->dwStartDelay;
    if (which & DIEP_ENVELOPE) {
        // A null envelope with DIEP_ENVELOPE set removes the one kept before; without that flag
        // the kept one stays.
        p.hasEnvelope = effect->lpEnvelope != nullptr;
        if (p.hasEnvelope) {
            if (effect->lpEnvelope->dwSize != DIENVELOPE_SIZE) return DIERR_INVALIDPARAM;
            p.envelope = *effect->lpEnvelope;
        }
    }
    if (which & DIEP_TYPESPECIFICPARAMS) {
        const DWORD size = effect->cbTypeSpecificParams;
        // The size is bounded before anything is copied. Zero bytes with a null pointer is
        // accepted and empties the kept block.
        if (size > kMaxTypeSpecificBytes || (size > 0 && !effect->lpvTypeSpecificParams)) return DIERR_INVALIDPARAM;
        const auto* bytes = static_cast<const BYTE*>(effect->lpvTypeSpecificParams);
        p.typeSpecific.assign(bytes, bytes + size);
    }
    *params = std::move(p);
    return DI_OK;
}

// The full GUID is compared first, because the switch looks at Data1 alone and a foreign GUID
// could share that word. 0 means there is no SDL kind.
Uint16 HapticTypeOf(REFGUID type)
{
    if (!IsEqualGUID(DirectInputEffectGuid(type.Data1), type)) return 0;
    switch (type.Data1) {
    case 0x13541C20: return SDL_HAPTIC_CONSTANT;
    case 0x13541C21: return SDL_HAPTIC_RAMP;
    case 0x13541C23: return SDL_HAPTIC_SINE;
    case 0x13541C24: return SDL_HAPTIC_TRIANGLE;
    case 0x13541C25: return SDL_HAPTIC_SAWTOOTHUP;
    case 0x13541C26: return SDL_HAPTIC_SAWTOOTHDOWN;
    case 0x13541C27: return SDL_HAPTIC_SPRING;
    case 0x13541C28: return SDL_HAPTIC_DAMPER;
    case 0x13541C29: return SDL_HAPTIC_INERTIA;
    case 0x13541C2A: return SDL_HAPTIC_FRICTION;
    default: return 0;  // square waves and custom forces have no SDL kind
    }
}

bool ToHapticEffect(const EffectParams& p, int trigger, SDL_HapticEffect* out)
{
    SDL_HapticEffect e;
    // The type's union member is filled only in part, so whatever is not set must read as zero.
    std::memset(&e, 0, sizeof e);
    const Uint16 type = HapticTypeOf(p.type);
    switch (type) {
    case SDL_HAPTIC_CONSTANT: {
        DICONSTANTFORCE c;
        if (!block(p, 0, &c)) return false;
        common(p, trigger, type, &e.constant);
        e.constant.level = force(c.lMagnitude, p.gain);
        envelope(p, &e.constant);
        break;
    }
    case SDL_HAPTIC_RAMP: {
        DIRAMPFORCE r;
        if (!block(p, 0, &r)) return false;
        common(p, trigger, type, &e.ramp);
        e.ramp.start = force(r.lStart, p.gain);
        e.ramp.end = force(r.lEnd, p.gain);
        envelope(p, &e.ramp);
        break;
    }
    case SDL_HAPTIC_SINE:
    case SDL_HAPTIC_TRIANGLE:
    case SDL_HAPTIC_SAWTOOTHUP:
    case SDL_HAPTIC_SAWTOOTHDOWN: {
        DIPERIODIC w;
        if (!block(p, 0, &w)) return false;
        common(p, trigger, type, &e.periodic);
        e.periodic.period = milliseconds16(w.dwPeriod);
        // Limited while still unsigned; a huge DWORD cast straight to LONG would turn into a
        // negative force.
        e.periodic.magnitude = force(LONG(std::min<DWORD>(w.dwMagnitude, DI_FFNOMINALMAX)), p.gain);
        e.periodic.offset = force(w.lOffset, p.gain);
        // Phase is in hundredths of a degree, so 35999 is the last step before a full turn.
        e.periodic.phase = Uint16(std::min<DWORD>(w.dwPhase, 35999));
        envelope(p, &e.periodic);
        break;
    }
    case SDL_HAPTIC_SPRING:
    case SDL_HAPTIC_DAMPER:
    case SDL_HAPTIC_INERTIA:
    case SDL_HAPTIC_FRICTION: {
        // Counts whole blocks only; trailing bytes short of a block are ignored.
        const size_t blocks = p.typeSpecific.size() / sizeof(DICONDITION);
        if (blocks == 0) return false;
        common(p, trigger, type, &e.condition);
        // One block applies to every axis; otherwise one block per axis.
        for (size_t k = 0; k < 3; ++k) {
            DICONDITION c;
            // With two blocks, axes 0 and 1 get their own and axis 2 repeats the second. The index
            // stays below blocks, so this read cannot fail and c is always filled.
            block(p, std::min(k, blocks - 1), &c);
            e.condition.right_sat[k] = level(c.dwPositiveSaturation, 65535.0);
            e.condition.left_sat[k] = level(c.dwNegativeSaturation, 65535.0);
            e.condition.right_coeff[k] = force(c.lPositiveCoefficient, p.gain);
            e.condition.left_coeff[k] = force(c.lNegativeCoefficient, p.gain);
            // A negative dead band becomes 0 first, as it would otherwise turn into a huge DWORD
            // and read as the full width.
            e.condition.deadband[k] = level(DWORD(std::max<LONG>(c.lDeadBand, 0)), 65535.0);
            // The offset is a position rather than a force, so it is scaled at full gain instead
            // of the effect's.
            e.condition.center[k] = force(c.lOffset, DI_FFNOMINALMAX);
        }
        break;
    }
    default:
        return false;
    }
    *out = e;
    return true;
}

} // namespace dinput

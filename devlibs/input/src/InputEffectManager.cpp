// Effect sets: effect files and the built-in "Centrage" and "Shock".
#include "input/InputEffectFile.h"
#include "input/InputEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Angle bounds as the 32-bit floats the direction table is defined with.
constexpr float kTwoPi = 6.2831855f;
// Upper bounds of the direction sectors, one every pi/4. Sector n ends just before kBounds[n], so
// an angle equal to a bound belongs to the next sector. The order must match kDirections.
constexpr float kBounds[8] = {0.7853982f, 1.5707964f, 2.3561945f, 3.1415927f,
                              3.9269907f, 4.712389f, 5.497787f, kTwoPi};
constexpr LONG kDirections[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// The entry takes over the description pointer without copying it. snprintf cuts a name that is
// too long and still terminates it.
CInputEffectEntry newEntry(const GUID& type, const char* name, DIEFFECT* description)
{
    CInputEffectEntry entry{};
    entry.size = kInputEffectEntrySize;
    entry.effectType = type;
    entry.description = description;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    return entry;
}

// The parts of the built-in effects' descriptions they share.
DIEFFECT* builtInDescription(DWORD flags, DWORD duration, LONG x, LONG y, const void* block, DWORD blockSize)
{
    // Every block hung on the description must come from the form of new that
    // FreeEffectDescription undoes: arrays for axes and direction, a BYTE array for the
    // type-specific block. lpEnvelope stays null.
    DIEFFECT* d = NewEffectDescription();
    d->dwFlags = flags;
    d->dwDuration = duration;
    d->dwSamplePeriod = 0;
    d->dwGain = DI_FFNOMINALMAX;
    d->dwTriggerButton = DIEB_NOTRIGGER;
    d->dwTriggerRepeatInterval = 0;
    d->cAxes = 2;
    d->rgdwAxes = new DWORD[2]{0, 4};  // the X and Y fields of the device data block
    d->rglDirection = new LONG[2]{x, y};
    d->cbTypeSpecificParams = blockSize;
    d->lpvTypeSpecificParams = new BYTE[blockSize];
    // Copied because the callers pass local arrays that end with their own call.
    std::memcpy(d->lpvTypeSpecificParams, block, blockSize);
    d->dwStartDelay = 0;
    return d;
}

// One condition per axis, with the same coefficient on both sides of offset 0 and no dead band, so
// the spring pulls X and Y alike back to the middle.
CInputEffectEntry centrage(LONG strength)
{
    const DICONDITION conditions[2] = {{0, strength, strength, DI_FFNOMINALMAX, DI_FFNOMINALMAX, 0},
                                       {0, strength, strength, DI_FFNOMINALMAX, DI_FFNOMINALMAX, 0}};
    return newEntry(GUID_Spring, "Centrage",
                    builtInDescription(DIEFF_OBJECTOFFSETS | DIEFF_SPHERICAL, DI_INFINITE, 0, 0, conditions,
                                       sizeof conditions));
}

CInputEffectEntry shock(LONG strength, LONG x, LONG y, DWORD duration)
{
    // The magnitude is the negated strength: 5000 becomes -5000. Negating in 64 bits matters for
    // the lowest LONG, where 2147483648 does not fit and is held at 2147483647.
    const DICONSTANTFORCE push{LONG(std::min<int64_t>(-int64_t(strength), INT32_MAX))};
    return newEntry(GUID_ConstantForce, "Shock",
                    builtInDescription(DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN, duration, x, y, &push, sizeof push));
}

} // namespace

DIEFFECT* NewEffectDescription()
{
    DIEFFECT* d = new DIEFFECT{};
    d->dwSize = DIEFFECT_SIZE;
    return d;
}

void FreeEffectDescription(DIEFFECT* d)
{
    if (!d) return;
    delete[] d->rgdwAxes;
    delete[] d->rglDirection;
    delete d->lpEnvelope;
    delete[] static_cast<BYTE*>(d->lpvTypeSpecificParams);
    delete d;
}

bool ShockDirection(float angle, LONG* x, LONG* y)
{
    // An infinite angle would keep the loops below running for good, as subtracting a turn does
    // not change it.
    if (!std::isfinite(angle)) return false;
    // Very large angles are brought near the range in one step rather than turn by turn.
    if (std::fabs(angle) > 64 * kTwoPi) angle = std::fmod(angle, kTwoPi);
    while (angle >= kTwoPi) angle -= kTwoPi;
    while (angle < -kBounds[0]) angle += kTwoPi;
    int sector = 0;
    while (sector < 7 && angle >= kBounds[sector]) ++sector;
    *x = kDirections[sector][0];
    *y = kDirections[sector][1];
    return true;
}

CInputEffectManager::~CInputEffectManager()
{
    for (auto& [id, entries] : m_sets)
        for (CInputEffectEntry& e : entries) FreeEffectDescription(e.description);
}

int CInputEffectManager::NewSet()
{
    // Ids only count up, so the id of an unloaded set is not handed out again.
    const int id = m_nextSetId++;
    m_sets[id];
    return id;
}

int CInputEffectManager::LoadFile(const char* path)
{
    CInputEffectFile file;
    const int count = file.Load(path);
    const int id = NewSet();
    if (count < 1) return -1;
    std::vector<CInputEffectEntry>& set = m_sets[id];
    for (int i = 0; i < count; ++i) {
        const CInputEffectEntry* entry = file.GetEntry(i);
        if (!entry) {
            set.clear();  // the reader still owns every block
            return -1;
        }
        // Copies the description pointer too, so until DisownEntries the reader and the set both
        // refer to the same blocks. That call has to come after the last copy.
        set.push_back(*entry);
    }
    file.DisownEntries();
    return id;
}

// Frees the descriptions, so devices using the set must have dropped it before. An unknown id is
// ignored.
void CInputEffectManager::UnloadSet(int set)
{
    auto it = m_sets.find(set);
    if (it == m_sets.end()) return;
    for (CInputEffectEntry& e : it->second) FreeEffectDescription(e.description);
    m_sets.erase(it);
}

std::vector<CInputEffectEntry>* CInputEffectManager::FindSet(int set)
{
    auto it = m_sets.find(set);
    return it == m_sets.end() ? nullptr : &it->second;
}

// The angle counts for the shock only. The set is made last, so a bad kind or angle uses up no id.
int CInputEffectManager::AddNamedEffect(int kind, LONG strength, float angle)
{
    CInputEffectEntry entry;
    if (kind == kInputEffectCentrage) {
        entry = centrage(strength);
    } else if (kind == kInputEffectShock) {
        LONG x, y;
        if (!ShockDirection(angle, &x, &y)) return -1;
        entry = shock(strength, x, y, DI_INFINITE);
    } else {
        return -1;
    }
    const int id = NewSet();
    m_sets[id].push_back(entry);
    return id;
}

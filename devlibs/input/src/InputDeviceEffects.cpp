// The effect table of one device: the effect objects made on it for each set.
#include "input/InputEffects.h"

#include <algorithm>
#include <cstring>

namespace {

// Sorts an effect type by the first field of its GUID alone. For an unknown type only *known is
// written, so the caller must test it before using the other outputs. The two blocks given for
// conditions match the two records that GetCondition reads.
DWORD kindOf(const GUID& type, BYTE* envelopeCapable, BYTE* blocks, bool* known)
{
    *known = true;
    const DWORD first = type.Data1;
    if (first == 0x13541C20 || first == 0x13541C21) {
        *envelopeCapable = 1;
        *blocks = 1;
        return first == 0x13541C20 ? kInputEffectConstant : kInputEffectRamp;
    }
    if (first >= 0x13541C22 && first <= 0x13541C26) {
        *envelopeCapable = 1;
        *blocks = 1;
        return kInputEffectPeriodic;
    }
    if (first >= 0x13541C27 && first <= 0x13541C2A) {
        *envelopeCapable = 0;
        *blocks = 2;
        return kInputEffectCondition;
    }
    *known = false;
    return 0;
}

void releaseObject(IDirectInputEffect*& effect)
{
    if (!effect) return;
    // Unload takes the effect off the device, which needs the object, so it comes before Release.
    // Nulling the caller's pointer makes a second call harmless and lets CreateEffectObjects build
    // the object again.
    effect->Unload();
    effect->Release();
    effect = nullptr;
}

} // namespace

// The device pointer is kept without adding a reference, so this table has to be deleted before
// the device is released, as ReleaseEntry does.
CInputDeviceEffects::CInputDeviceEffects(IDirectInputDevice7* device, CInputEffectManager* manager)
    : m_manager(manager), m_device(device)
{
}

CInputDeviceEffects::~CInputDeviceEffects()
{
    // Only the effect objects are released. The entries the items point to belong to the manager.
    for (auto& [set, items] : m_items)
        for (Item& item : items) releaseObject(item.effect);
}

// Adds an effect to the manager and records its set here without creating a device object; Start
// fails on it until CreateEffectObjects has run. Returns the set number, or -1 when there is no
// manager, the manager refuses, or the set is already in this table.
int CInputDeviceEffects::AddEffect(int kind, LONG strength, float angle)
{
    if (!m_manager) return -1;
    const int set = m_manager->AddNamedEffect(kind, strength, angle);
    if (set < 0 || m_items.count(set)) return -1;
    std::vector<CInputEffectEntry>* entries = m_manager->FindSet(set);
    if (!entries || entries->empty()) return -1;
    // The item points into the manager's vector, so that vector must not be reallocated while the
    // item is in use.
    m_items[set].push_back(Item{nullptr, &entries->front()});
    return set;
}

// Fills in the device objects a set is missing, first taking its entries from the manager if the
// set is new here. Items that already have an object are skipped, so repeated calls are cheap. If
// the second of three creations fails, the first object stays and a later call resumes at the
// second.
bool CInputDeviceEffects::CreateEffectObjects(int set)
{
    if (set < 0 || !m_device) return false;
    if (!m_items.count(set)) {
        std::vector<CInputEffectEntry>* entries = m_manager ? m_manager->FindSet(set) : nullptr;
        if (!entries || entries->empty()) return false;
        std::vector<Item>& items = m_items[set];
        for (CInputEffectEntry& e : *entries) items.push_back(Item{nullptr, &e});
    }
    for (Item& item : m_items[set]) {
        if (item.effect) continue;
        if (m_device->CreateEffect(item.entry->effectType, item.entry->description, &item.effect, nullptr) < 0) {
            // The null marks the item as not created, both for the skip test above and for Start
            // and Stop.
            item.effect = nullptr;
            return false;
        }
    }
    return true;
}

// Plays each effect of the set once. It gives up at the first item that has no object or fails to
// start, and the ones started before it keep playing.
bool CInputDeviceEffects::Start(int set)
{
    auto it = m_items.find(set);
    if (it == m_items.end()) return false;
    for (Item& item : it->second)
        if (!item.effect || item.effect->Start(1, 0) < 0) return false;
    return true;
}

// Like Start, it ends at the first failure, so later items of the set may not have been told to
// stop.
bool CInputDeviceEffects::Stop(int set)
{
    auto it = m_items.find(set);
    if (it == m_items.end()) return false;
    for (Item& item : it->second)
        if (!item.effect || item.effect->Stop() < 0) return false;
    return true;
}

// Frees the device objects but keeps the items, so CreateEffectObjects can rebuild the set from
// the same entries. Drop also forgets the set.
bool CInputDeviceEffects::Release(int set)
{
    auto it = m_items.find(set);
    if (it == m_items.end()) return false;
    for (Item& item : it->second) releaseObject(item.effect);
    return true;
}

void CInputDeviceEffects::Drop(int set)
{
    if (Release(set)) m_items.erase(set);
}

int CInputDeviceEffects::Count(int set) const
{
    auto it = m_items.find(set);
    return it == m_items.end() ? 0 : int(it->second.size());
}

const CInputDeviceEffects::Item* CInputDeviceEffects::FindItem(int set, int i) const
{
    auto it = m_items.find(set);
    // The negative test must come before the conversion to size_t, which would turn -1 into a huge
    // index.
    if (it == m_items.end() || i < 0 || size_t(i) >= it->second.size()) return nullptr;
    return &it->second[size_t(i)];
}

// Returns the manager's own description, not a copy. The setters below therefore change the
// manager's data, and an existing device object sees nothing of it until Apply.
DIEFFECT* CInputDeviceEffects::Description(int set, int i) const
{
    const Item* item = FindItem(set, i);
    return item ? item->entry->description : nullptr;
}

bool CInputDeviceEffects::GetDescription(int set, int i, InputEffectDescription* out) const
{
    const Item* item = FindItem(set, i);
    if (!item || !out) return false;
    const DIEFFECT* d = item->entry->description;
    out->name = item->entry->name;
    out->axisCount = BYTE(d->cAxes);
    out->hasEnvelope = d->lpEnvelope != nullptr;
    // Name, axis count and envelope flag are already filled in when this returns false.
    if (item->entry->effectType.Data1 == 0x13541C2B) return false;  // custom forces
    bool known;
    BYTE capable, blocks;
    const DWORD kind = kindOf(item->entry->effectType, &capable, &blocks, &known);
    // An unknown type still returns true but leaves these three fields as the caller had them.
    if (known) {
        out->envelopeCapable = capable;
        out->blockCount = blocks;
        out->kind = kind;
    }
    return true;
}

bool CInputDeviceEffects::GetParams(int set, int i, InputEffectParams* out) const
{
    const DIEFFECT* d = Description(set, i);
    if (!d || !out) return false;
    *out = InputEffectParams{d->dwFlags, d->dwDuration, d->dwSamplePeriod, d->dwGain, d->cAxes, d->dwStartDelay};
    return true;
}

// The axis count is compared but never stored, because the axis and direction arrays are sized by
// it. A mismatch returns false even though the other fields have been written.
bool CInputDeviceEffects::SetParams(int set, int i, const InputEffectParams* in)
{
    DIEFFECT* d = Description(set, i);
    if (!d || !in) return false;
    d->dwFlags = in->flags;
    d->dwDuration = in->duration;
    d->dwSamplePeriod = in->samplePeriod;
    d->dwGain = in->gain;
    d->dwStartDelay = in->startDelay;
    return in->axisCount == d->cAxes;
}

bool CInputDeviceEffects::GetAxes(int set, int i, DWORD* out) const
{
    const DIEFFECT* d = Description(set, i);
    if (!d || !out || !d->rgdwAxes) return false;
    // At most two axes are copied out, so a buffer of two values is enough whatever cAxes says.
    if (d->cAxes >= 1) out[0] = d->rgdwAxes[0];
    if (d->cAxes >= 2) out[1] = d->rgdwAxes[1];
    return true;
}

bool CInputDeviceEffects::SetAxes(int set, int i, const DWORD* in)
{
    DIEFFECT* d = Description(set, i);
    if (!d || !in || !d->rgdwAxes) return false;
    // The length comes from the description, so the caller must supply cAxes values, even beyond
    // two.
    std::copy(in, in + d->cAxes, d->rgdwAxes);
    return true;
}

bool CInputDeviceEffects::GetDirection(int set, int i, LONG* out) const
{
    const DIEFFECT* d = Description(set, i);
    if (!d || !out || !d->rglDirection) return false;
    if (d->cAxes >= 1) out[0] = d->rglDirection[0];
    if (d->cAxes >= 2) out[1] = d->rglDirection[1];
    return true;
}

bool CInputDeviceEffects::SetDirection(int set, int i, const LONG* in)
{
    DIEFFECT* d = Description(set, i);
    if (!d || !in || !d->rglDirection) return false;
    std::copy(in, in + d->cAxes, d->rglDirection);
    return true;
}

bool CInputDeviceEffects::GetEnvelope(int set, int i, InputEffectEnvelope* out) const
{
    const DIEFFECT* d = Description(set, i);
    if (!d || !out || !d->lpEnvelope) return false;
    const DIENVELOPE& e = *d->lpEnvelope;
    *out = InputEffectEnvelope{e.dwAttackLevel, e.dwAttackTime, e.dwFadeLevel, e.dwFadeTime};
    return true;
}

bool CInputDeviceEffects::SetEnvelope(int set, int i, const InputEffectEnvelope* in)
{
    DIEFFECT* d = Description(set, i);
    // An envelope can only be changed, not added: an effect without one returns false.
    if (!d || !in || !d->lpEnvelope) return false;
    DIENVELOPE& e = *d->lpEnvelope;
    e.dwAttackLevel = in->attackLevel;
    e.dwAttackTime = in->attackTime;
    e.dwFadeLevel = in->fadeLevel;
    e.dwFadeTime = in->fadeTime;
    return true;
}

// The type-specific block as `count` records of T; false when it is shorter.
template <typename T>
bool CInputDeviceEffects::ReadBlock(int set, int i, T* out, size_t count) const
{
    const DIEFFECT* d = Description(set, i);
    // Demanding the full size keeps the copy inside the block. For two conditions of 24 bytes
    // each, a 24-byte block fails the test against 48.
    if (!d || !out || !d->lpvTypeSpecificParams || d->cbTypeSpecificParams < count * sizeof(T)) return false;
    std::memcpy(out, d->lpvTypeSpecificParams, count * sizeof(T));
    return true;
}

// Overwrites the first record of the block and leaves any bytes after it alone. It can be const
// because the data written belongs to the description, not to this object.
template <typename T>
bool CInputDeviceEffects::WriteBlock(int set, int i, const T* in) const
{
    DIEFFECT* d = Description(set, i);
    if (!d || !in || !d->lpvTypeSpecificParams || d->cbTypeSpecificParams < sizeof(T)) return false;
    std::memcpy(d->lpvTypeSpecificParams, in, sizeof(T));
    return true;
}

bool CInputDeviceEffects::GetCondition(int set, int i, DICONDITION* out) const
{
    // Two records are copied, so out must have room for two.
    return ReadBlock(set, i, out, 2);
}

bool CInputDeviceEffects::SetCondition(int set, int i, const DICONDITION* in)
{
    return WriteBlock(set, i, in);
}

bool CInputDeviceEffects::GetPeriodic(int set, int i, DIPERIODIC* out) const
{
    return ReadBlock(set, i, out, 1);
}

bool CInputDeviceEffects::SetPeriodic(int set, int i, const DIPERIODIC* in)
{
    return WriteBlock(set, i, in);
}

bool CInputDeviceEffects::GetConstantForce(int set, int i, LONG* out) const
{
    DICONSTANTFORCE force;
    // ReadBlock only sees the local's address, so a null out has to be tested here.
    if (!out || !ReadBlock(set, i, &force, 1)) return false;
    *out = force.lMagnitude;
    return true;
}

bool CInputDeviceEffects::GetRamp(int set, int i, DIRAMPFORCE* out) const
{
    return ReadBlock(set, i, out, 1);
}

bool CInputDeviceEffects::SetRamp(int set, int i, const DIRAMPFORCE* in)
{
    return WriteBlock(set, i, in);
}

// Sends only the direction and the type-specific block to an existing object. Edits from
// SetParams, SetAxes and SetEnvelope are not part of this call; they count when an object is
// created from the description.
bool CInputDeviceEffects::Apply(int set, int i)
{
    const Item* item = FindItem(set, i);
    if (!item || !item->effect) return false;
    return item->effect->SetParameters(item->entry->description, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS) >= 0;
}

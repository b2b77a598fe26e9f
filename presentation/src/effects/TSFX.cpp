/*
 * Holds the life cycle common to all effects: naming, starting and stopping, finding a position,
 * and letting go of a lost entity. SetActive tells the stepper about a start before Start runs.
 * ForgetEntity clears valid, after which SetActive refuses to start the effect, and the destructor
 * takes it off the stepper.
 */
#include "presentation/effects/TSFX.h"

#include <cstring>

#include "presentation/effects/TSFXManager.h"

void CopySFXName(char* field, size_t size, const char* text)
{
    if (size == 0) return;
    // Longer text is cut to leave room for the terminator: a size of 4 keeps "smo" of "smoke".
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = '\0';
}

TSFX::TSFX() { SetName("no name"); }

TSFX::~TSFX()
{
    if (stepper) stepper->Forget(this);
    objectSettings.Clear();
}

void TSFX::NoteStarted()
{
    if (active && stepper) stepper->Started(this);
}

void TSFX::SetName(const char* text)
{
    if (text) CopySFXName(name, sizeof name, text);
}

RwVector3* TSFX::GetPosition()
{
    RwFrame* frame = nullptr;
    if (clump)
        frame = static_cast<RwFrame*>(clump->object.parent);
    else if (parent)
        frame = static_cast<RwFrame*>(parent->parent);
    // An effect without a frame reports the shared far point, so callers never get null.
    if (!frame) return &farPoint;
    return &RwFrameGetWorldMatrix(frame)->pos;
}

bool IsOnClump(const RwObject* object, const RpClump* clump)
{
    if (!object || !clump) return false;
    if (object->type == rpCLUMP) return object == &clump->object;
    return object->type == rpATOMIC && reinterpret_cast<const RpAtomic*>(object)->clump == clump;
}

bool TSFX::TiedTo(const TEntity*, const RpClump* entityClump) const { return IsOnClump(parent, entityClump); }

bool TSFX::ForgetEntity(const TEntity* entity, const RpClump* entityClump)
{
    if (!TiedTo(entity, entityClump)) return false;
    // Detach runs while the parent is still set; Untie comes last.
    Detach();
    active = 0;
    valid = 0;
    Untie();
    return true;
}

void TSFX::SetActive(uint32_t flag)
{
    // An effect that lost what it was placed on never starts again.
    if (flag && !valid) return;
    active = flag;
    NoteStarted();
    if (flag) {
        if (!visible) SetVisible(1);
        Start();
    } else {
        Stop();
    }
}

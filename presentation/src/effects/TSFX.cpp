#include "presentation/effects/TSFX.h"

#include <cstring>

TSFX::TSFX() { SetName("no name"); }

TSFX::~TSFX() { objectSettings.Clear(); }

void TSFX::SetName(const char* text)
{
    if (!text) return;
    std::strncpy(name, text, kSFXNameSize - 1);
    name[kSFXNameSize - 1] = '\0';
}

RwVector3* TSFX::GetPosition()
{
    RwFrame* frame = nullptr;
    if (clump)
        frame = static_cast<RwFrame*>(clump->object.parent);
    else if (parent)
        frame = static_cast<RwFrame*>(parent->parent);
    if (!frame) return &farPoint;
    return &RwFrameGetWorldMatrix(frame)->pos;
}

void TSFX::SetActive(uint32_t flag)
{
    active = flag;
    if (flag) {
        if (!visible) SetVisible(1);
        Start();
    } else {
        Stop();
    }
}

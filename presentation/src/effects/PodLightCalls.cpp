// What the frame renderer and the engine wrapper ask of the pod lights: the
// light an atomic's owning effect holds is switched on just for that atomic,
// and the pods' light table starts with the interface's ambient light.
#include "game/calls/Presentation.h"
#include "presentation/effects/TSFX_Effects.h"

namespace {

constexpr int kPodLightSlots = 9;
RpLight* gPodLights[kPodLightSlots] = {};
int gPodLightCount = 1;

}  // namespace

void SFXSetDrawingState(TSFX* effect, uint8_t state)
{
    if (auto* podLight = dynamic_cast<TSFX_PodLight*>(effect); podLight && podLight->light)
        podLight->light->object.object.flags = state;
}

void SFXPodLightSetInterfaceAmbient(RpLight* light) { gPodLights[0] = light; }

void SFXPodLightResetCount() { gPodLightCount = 1; }

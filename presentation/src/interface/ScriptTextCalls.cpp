// The texts and the interface camera as the interface script functions reach them.
#include "presentation/calls/Camera.h"
#include "presentation/calls/GameCore.h"
#include "presentation/interface/TText.h"
#include "script/calls/Presentation.h"

// The text object is used without a null check here and in the functions below, so the caller must
// hold a valid one.
const char* TextGetTextAtIndex(const TText* text, int index) { return text->GetTextAtIndex(index); }

int TextPrintText(TText* text, int index, const char* font, int height, int justification, RwRGBA colourA,
                  RwRGBA colourB, float x, float y, TEntity* entity)
{
    return text->PrintText(index, font, height, justification, colourA, colourB, RwVector2{x, y}, entity);
}

int TextPrintString(TText* text, const char* string, const char* font, int height, int justification,
                    RwRGBA colourA, RwRGBA colourB, float x, float y, TEntity* entity)
{
    return text->PrintString(string, font, height, justification, colourA, colourB, RwVector2{x, y}, entity);
}

int TextLoadAlphabet(TText* text, const char* metric) { return text->LoadAlphabet(metric); }

// Hands out the text's own alphabet pointer, not a copy. With no alphabet loaded the pointer is
// set to null and the count is 0, so a loop over the count does nothing.
int TextGetAlphabet(const TText* text, const char** characters)
{
    *characters = text->alphabet;
    return text->alphabet ? text->alphabetSize : 0;
}

bool InterfaceCameraSetProjection(int projection)
{
    // Either camera may be missing; the result is then false and no projection changes. The number
    // is cast as it is, so it must be a value of RwCameraProjection.
    TCamera* camera = EngineGetInterfaceCamera();
    RwCamera* engineCamera = camera ? CameraGetEngineCamera(camera) : nullptr;
    return engineCamera && RwCameraSetProjection(engineCamera, static_cast<RwCameraProjection>(projection));
}

/*
 * Loads one clump from a model file, moves it to the track or interface origin and owns it until
 * destruction. Failures are not thrown: a missing file or chunk is traced, and the constructor
 * returns early without a clump.
 */
#include "game/engine/TRwObject.h"

#include <cstring>

#include "RpClump.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/Trigonometry.h"
#include "game/core/GameMemory.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"

TRwObject::TRwObject(const char* objectName, const char* path, int useInterfaceOrigin, int)
{
    if (objectName) {
        const size_t length = std::strlen(objectName);
        // The extra byte holds the terminator, which is copied along with the text.
        name = static_cast<char*>(MemAlloc(length + 1));
        if (name) std::memcpy(name, objectName, length + 1);
    }
    RwStream* stream = path ? RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path) : nullptr;
    if (!stream) {
        TraceError("TRwObject(%s) : impossible d'ouvrir ce fichier", path ? path : "");
        return;
    }
    if (!RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr)) {
        TraceError("TRwObject(%s) : impossible de trouver un shunck", path);
        RwStreamClose(stream, nullptr);
        return;
    }
    clump = RpClumpReadFromStream(stream);
    RwStreamClose(stream, nullptr);
    if (!clump) return;
    // Combined after the frame's own transform, so the origin is added unrotated and unscaled.
    // Without an engine the clump stays where the file put it.
    if (gTEngine)
        RwFrameTranslate(RpClumpGetFrame(clump), useInterfaceOrigin ? &gTEngine->interfaceOrigin : &gTEngine->trackOrigin,
                         rwCOMBINEPOSTCONCAT);
    CheckClumpAtomics(clump);
}

TRwObject::~TRwObject()
{
    if (clump) RpClumpDestroy(clump);
    MemFree(name);
}

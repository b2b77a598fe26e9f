// A clump read with the morph, level-of-detail and user-data plugins; then
// morph advances and level choices with times and a camera distance taken
// from the input, and the user data of its frames read as texts. Input: an
// advance (float), a camera distance (float), then the clump chunk.
#include "WorldPluginsFuzz.h"

namespace {

RwCamera *Camera()
{
    static RwCamera *camera = [] {
        RwCamera *c = RwCameraCreate();
        RwObjectSetFrame(&c->object, RwFrameCreate());
        return c;
    }();
    return camera;
}

RpAtomic *Exercise(RpAtomic *atomic, void *data)
{
    const RwReal advance = *(const RwReal *)data;
    for (int i = 0; i < 3; ++i) RpMorphAtomicAdvanceTime(atomic, advance);
    RpMorphAtomicSelectSegment(atomic, 0);
    RpMorphAtomicGetSegmentIndex(atomic);
    RpLODAtomicSelectLOD(atomic);
    for (RwInt32 lod = 0; lod < RPLODATOMICMAXLOD; ++lod) RpLODAtomicGetGeometry(atomic, lod);
    RpLODAtomicSetCurrentLOD(atomic, 1);
    if (RwFrame *frame = RpAtomicGetFrame(atomic)) {
        for (RwInt32 i = 0; i < RpUserDataFrameGetArrayCount(frame); ++i) {
            const RpUserDataArray *a = RpUserDataFrameGetArray(frame, i);
            for (RwInt32 e = 0; e < RpUserDataArrayGetCount(a); ++e) RpUserDataArrayGetElement(a, e);
        }
    }
    return atomic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzplugins::Start();
    if (!started) return 0;
    fuzzplugins::Input input(data, size);
    RwReal advance = input.Real();
    const RwVector3 back{0, 0, -input.Real()};
    RwFrameTranslate(RwCameraGetFrame(Camera()), &back, rwCOMBINEREPLACE);
    RwStream *stream = input.Stream();
    RpClump *clump = RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr) ? RpClumpReadFromStream(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (clump != nullptr) {
        RWSRCGLOBAL(curCamera) = Camera();
        RpClumpForEachAtomic(clump, Exercise, &advance);
        RWSRCGLOBAL(curCamera) = nullptr;
        RpClumpDestroy(clump);
    }
    fuzzplugins::ClearError();
    return 0;
}

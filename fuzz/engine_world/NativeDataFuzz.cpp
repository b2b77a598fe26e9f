// A geometry chunk with Direct3D 8 native data on arbitrary bytes, its
// buffers made on the recording back end; a geometry read is drawn once.
#include "WorldFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzworld::Start();
    if (!started) return 0;
    fuzzworld::Input input(data, size, rwID_GEOMETRY);
    if (input.stream() == nullptr) return 0;
    if (RpGeometry *geometry = RpGeometryReadFromStream(input.stream())) {
        RpClump *clump = RpClumpCreate();
        RwFrame *frame = RwFrameCreate();
        RpClumpSetFrame(clump, frame);
        RpAtomic *atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, geometry, 0);
        RpGeometryDestroy(geometry);
        RpAtomicSetFrame(atomic, frame);
        RpClumpAddAtomic(clump, atomic);
        fuzzworld::Render(clump);
        RpClumpDestroy(clump);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}

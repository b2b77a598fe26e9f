// The spline chunk reader; then evaluation and frames along the curve at a
// parameter taken from the input, for both path types, with and without an
// up vector. Input: the parameter (float), an up vector (three floats), then
// the spline chunk.
#include "WorldPluginsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzplugins::Start();
    if (!started) return 0;
    fuzzplugins::Input input(data, size);
    const RwReal t = input.Real();
    const RwVector3 up{input.Real(), input.Real(), input.Real()};
    RwStream *stream = input.Stream();
    RpSpline *spline = RwStreamFindChunk(stream, rwID_SPLINE, nullptr, nullptr) ? RpSplineStreamRead(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (spline != nullptr) {
        for (RwInt32 path : {rpSPLINEPATHSMOOTH, rpSPLINEPATHNICEENDS}) {
            RwVector3 position, tangent;
            RwMatrix matrix;
            RpSplineEvaluate(spline, path, t, &position, &tangent);
            RpSplineFindMatrix(spline, path, t, nullptr, &matrix);
            RpSplineFindMatrix(spline, path, t, &up, &matrix);
        }
        RpSplineDestroy(spline);
    }
    fuzzplugins::ClearError();
    return 0;
}

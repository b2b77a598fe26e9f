#pragma once
// The visibility, morph, level-of-detail, spline and user-data plugins on
// the null driver for their fuzz targets, and the inputs' layout: a few
// little-endian parameters ahead of the stream bytes.
#include <cstring>
#include <initializer_list>

#include "FuzzEngine.h"
#include "RpCollision.h"
#include "RpLODAtomic.h"
#include "RpMorph.h"
#include "RpPVS.h"
#include "RpRandom.h"
#include "RpSpline.h"
#include "RpUserData.h"
#include "rpworld.h"

namespace fuzzplugins {

inline RwBool Attach()
{
    return RpWorldPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() && RpPVSPluginAttach() &&
           RpMorphPluginAttach() && RpLODAtomicPluginAttach() && RpSplinePluginAttach() && RpUserDataPluginAttach();
}

inline bool Start() { return fuzzengine::Start(RwNullGetDevice, Attach); }

// Takes the parameters off the front of the input, zero where it runs short.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    RwReal Real()
    {
        RwUInt32 bits = Word();
        RwReal r;
        std::memcpy(&r, &bits, 4);
        return r;
    }
    RwUInt32 Word()
    {
        RwUInt32 w = 0;
        for (int i = 0; i < 4 && size_ > 0; ++i, ++data_, --size_) w |= (RwUInt32)*data_ << (8 * i);
        return w;
    }
    // A memory stream over the rest of the input (closed by the caller).
    RwStream *Stream()
    {
        memory_ = RwMemory{const_cast<uint8_t *>(data_), (RwUInt32)size_};
        return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory_);
    }

private:
    const uint8_t *data_;
    size_t size_;
    RwMemory memory_{};
};

// Drops any stored error between inputs.
inline void ClearError()
{
    RwError error;
    RwErrorGet(&error);
}

}  // namespace fuzzplugins

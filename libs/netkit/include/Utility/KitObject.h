#pragma once
// The root of the kit's polymorphic service objects: a virtual destructor and
// no data.

namespace netkit {

class KitObject {
public:
    virtual ~KitObject() = default;
};

}  // namespace netkit

#pragma once
// The cluster subsystem: one per process, made by the kit's start-up before any
// node. It makes the cluster's error texts known and the local clock exist.
#include "Utility/SystemError.h"

namespace netkit {

class DCSubsystem {
public:
    DCSubsystem();
    ~DCSubsystem() = default;
    DCSubsystem(const DCSubsystem&) = delete;
    DCSubsystem& operator=(const DCSubsystem&) = delete;

private:
    ErrorTextRegistration m_oTexts;
};

}  // namespace netkit

/*
 * Compile-time status words of facility 2, numbered in one index sequence that errors and the
 * informational barrier timeout share.
 */
#pragma once
// The cluster facility's error words.
#include "Utility/SystemError.h"

namespace netkit {

// The shift binds before the ors, so KitInformation(2, 0x4) gives 0x60020004; nothing is masked,
// and an index above 0xFFFF would run into the facility bits.
constexpr uint32_t KitInformation(uint32_t facility, uint32_t index) { return 0x60000000 | facility << 16 | index; }

constexpr uint32_t SYSTEMERROR_DC_CLUSTER_REDEFINITION = KitError(2, 0x0);
constexpr uint32_t SYSTEMERROR_DC_JOIN_DENIED = KitError(2, 0x1);
constexpr uint32_t SYSTEMERROR_DC_JOIN_FAILED = KitError(2, 0x2);
// SYSTEMERROR_DC_MISMATCHED_BARRIER_ID, KitError(2, 0x3), is the general header's.
constexpr uint32_t SYSTEMERROR_DC_BARRIER_TIMEOUT = KitInformation(2, 0x4);
constexpr uint32_t SYSTEMERROR_DC_NOT_INITIALIZED = KitError(2, 0x5);
constexpr uint32_t SYSTEMERROR_DC_NOT_GAME_MASTER = KitError(2, 0x6);
constexpr uint32_t SYSTEMERROR_DC_INVALID_STATE_TRANSITION = KitError(2, 0x7);
constexpr uint32_t SYSTEMERROR_DC_ALREADY_INITIALIZED = KitError(2, 0x8);

}  // namespace netkit

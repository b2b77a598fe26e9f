/*
 * Builds the network error words at compile time through KitError, with a first argument of 1
 * throughout and a second that runs from 0x00 to 0x11 without a gap or repeat.
 */
#pragma once
// The network facility's error words.
#include "Utility/SystemError.h"

namespace netkit {

// Being constexpr at namespace scope, these words have internal linkage, so several sources can
// include them without a clash, and they can serve as case labels.
constexpr uint32_t SYSTEMERROR_NET_GENERIC = KitError(1, 0x00);
constexpr uint32_t SYSTEMERROR_NET_SOCKET_CREATION = KitError(1, 0x01);
constexpr uint32_t SYSTEMERROR_NET_WINSOCK_INIT = KitError(1, 0x02);
constexpr uint32_t SYSTEMERROR_NET_IO_ERROR = KitError(1, 0x03);
constexpr uint32_t SYSTEMERROR_NET_COULD_NOT_CONNECT = KitError(1, 0x04);
constexpr uint32_t SYSTEMERROR_NET_SHUTTING_DOWN = KitError(1, 0x05);
constexpr uint32_t SYSTEMERROR_NET_IO_CANCELLED = KitError(1, 0x06);
constexpr uint32_t SYSTEMERROR_NET_IO_PARTIAL = KitError(1, 0x07);
constexpr uint32_t SYSTEMERROR_NET_NOT_CONNECTED = KitError(1, 0x08);
constexpr uint32_t SYSTEMERROR_NET_CONNECTED = KitError(1, 0x09);
constexpr uint32_t SYSTEMERROR_NET_INVALID_HANDLE = KitError(1, 0x0A);
constexpr uint32_t SYSTEMERROR_NET_BUFFER_TOO_LARGE = KitError(1, 0x0B);
constexpr uint32_t SYSTEMERROR_NET_MAX_LISTENING_PORTS = KitError(1, 0x0C);
constexpr uint32_t SYSTEMERROR_NET_CORRUPTED_BUFFER = KitError(1, 0x0D);
constexpr uint32_t SYSTEMERROR_NET_ALREADY_INITIALIZED = KitError(1, 0x0E);
constexpr uint32_t SYSTEMERROR_NET_STRING_TOO_LONG = KitError(1, 0x0F);
// The numbers are hexadecimal: 0x10 is 16 and directly follows 0x0F.
constexpr uint32_t SYSTEMERROR_NET_INVALID_PACKET = KitError(1, 0x10);
constexpr uint32_t SYSTEMERROR_NET_SIGNATURE_NOT_FOUND = KitError(1, 0x11);

}  // namespace netkit

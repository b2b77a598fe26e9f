// Kept apart from the system socket headers, which define these names as macros.
#include <bit>

#include "platsock/WinSockAddress.h"

namespace platsock {

static_assert(std::endian::native == std::endian::little);

uint16_t htons(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }
uint16_t ntohs(uint16_t value) { return htons(value); }
uint32_t htonl(uint32_t value) { return __builtin_bswap32(value); }
uint32_t ntohl(uint32_t value) { return htonl(value); }

}  // namespace platsock

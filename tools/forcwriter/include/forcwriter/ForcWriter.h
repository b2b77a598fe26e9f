#pragma once
// Writes force-feedback effect files: a RIFF form "FORC" with one "LIST" per
// effect, each an "efct" record of 140 bytes followed by the "data" chunks its
// four content words announce (axes, direction, envelope, type-specific
// block), all little-endian. The fields are written as given, so tests can
// also build files whose record and chunks disagree.
#include "dinput/DInputTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace forc {

// Content words of an effect record.
constexpr uint32_t kAxes = 32;
constexpr uint32_t kDirection = 64;
constexpr uint32_t kEnvelope = 128;
constexpr uint32_t kTypeSpecific = 256;

struct DataChunk {
    uint32_t content;  // what the record says the chunk holds
    std::vector<uint8_t> payload;
};

struct Effect {
    std::string name;  // the record keeps 63 characters
    GUID type{};
    uint32_t flags = 0;
    uint32_t duration = 0;
    uint32_t samplePeriod = 0;
    uint32_t gain = 0;
    uint32_t triggerButton = 0;
    uint32_t triggerRepeatInterval = 0;
    uint32_t axisCount = 0;
    uint32_t typeSpecificSize = 0;
    uint32_t startDelay = 0;
    std::vector<DataChunk> chunks;  // at most four, in file order

    // An effect whose record and chunks say what the description holds.
    static Effect FromDescription(const std::string& name, const GUID& type, const DIEFFECT& description);
};

// Little-endian 32-bit words, the unit of every payload.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words);

std::vector<uint8_t> Build(const std::vector<Effect>& effects);
// False when the file cannot be written whole.
bool Save(const std::string& path, const std::vector<Effect>& effects);

} // namespace forc

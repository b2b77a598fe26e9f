/*
 * Turns force-feedback effects into the bytes of one RIFF file and writes them to disk.
 * FromDescription copies a DirectInput description into an Effect, Build serialises a list of
 * Effects into one buffer, and Save writes that buffer. Sizes come before the contents they count,
 * so Build puts zeros in their place and patches them once the contents stand in the buffer.
 */
#include "forcwriter/ForcWriter.h"

#include <cstdio>
#include <cstring>

namespace forc {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Shifting gives the low byte first whatever the host's byte order: 0x01020304 becomes 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

void putGuid(std::vector<uint8_t>& out, const GUID& g)
{
    put32(out, g.Data1);
    out.push_back(uint8_t(g.Data2));
    out.push_back(uint8_t(g.Data2 >> 8));
    out.push_back(uint8_t(g.Data3));
    out.push_back(uint8_t(g.Data3 >> 8));
    out.insert(out.end(), g.Data4, g.Data4 + 8);
}

// Overwrites bytes that are already there and never grows the buffer, so at + 4 must not exceed
// its size.
void patch32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words) put32(out, w);
    return out;
}

Effect Effect::FromDescription(const std::string& name, const GUID& type, const DIEFFECT& d)
{
    Effect e;
    e.name = name;
    e.type = type;
    e.flags = d.dwFlags;
    e.duration = d.dwDuration;
    e.samplePeriod = d.dwSamplePeriod;
    e.gain = d.dwGain;
    e.triggerButton = d.dwTriggerButton;
    e.triggerRepeatInterval = d.dwTriggerRepeatInterval;
    e.axisCount = d.cAxes;
    e.startDelay = d.dwStartDelay;
    // A null pointer leaves out both the chunk and its content word, while axisCount keeps the
    // description's number.
    if (d.rgdwAxes) e.chunks.push_back({kAxes, Words(std::vector<uint32_t>(d.rgdwAxes, d.rgdwAxes + d.cAxes))});
    if (d.rglDirection) {
        std::vector<uint32_t> direction;
        // The signed direction keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
        for (DWORD k = 0; k < d.cAxes; ++k) direction.push_back(uint32_t(d.rglDirection[k]));
        e.chunks.push_back({kDirection, Words(direction)});
    }
    if (d.lpEnvelope) {
        const DIENVELOPE& v = *d.lpEnvelope;
        e.chunks.push_back({kEnvelope, Words({v.dwAttackLevel, v.dwAttackTime, v.dwFadeLevel, v.dwFadeTime})});
    }
    if (d.lpvTypeSpecificParams) {
        // Every type-specific block is made of 32-bit fields.
        std::vector<uint32_t> words(d.cbTypeSpecificParams / 4);
        std::memcpy(words.data(), d.lpvTypeSpecificParams, words.size() * 4);
        e.chunks.push_back({kTypeSpecific, Words(words)});
        // Taken from the whole words copied, not from cbTypeSpecificParams, so it equals the
        // chunk's payload size.
        e.typeSpecificSize = uint32_t(words.size() * 4);
    }
    return e;
}

std::vector<uint8_t> Build(const std::vector<Effect>& effects)
{
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0);
    putTag(out, "FORC");
    for (const Effect& e : effects) {
        putTag(out, "LIST");
        const size_t listSize = out.size();
        put32(out, 0);
        putTag(out, "efct");
        char name[64] = {};
        // Copying at most 63 characters into a zeroed array keeps the name terminated and its
        // padding zero.
        std::strncpy(name, e.name.c_str(), sizeof name - 1);
        out.insert(out.end(), name, name + sizeof name);
        put32(out, 0);  // not read
        for (uint32_t v : {e.flags, e.duration, e.samplePeriod, e.gain, e.triggerButton, e.triggerRepeatInterval,
                           e.axisCount})
            put32(out, v);
        // Content words without a chunk stay 0. The fourth is written apart from the others, after
        // the type-specific size.
        uint32_t content[4] = {};
        for (size_t c = 0; c < e.chunks.size() && c < 4; ++c) content[c] = e.chunks[c].content;
        put32(out, content[0]);
        put32(out, content[1]);
        put32(out, content[2]);
        put32(out, e.typeSpecificSize);
        put32(out, content[3]);
        put32(out, e.startDelay);
        putGuid(out, e.type);
        for (const DataChunk& c : e.chunks) {
            putTag(out, "data");
            put32(out, uint32_t(c.payload.size()));
            out.insert(out.end(), c.payload.begin(), c.payload.end());
        }
        // The size leaves out the LIST tag and the size field itself. An effect without chunks
        // gives 140; one chunk of 8 payload bytes adds 16, giving 156.
        patch32(out, listSize, uint32_t(out.size() - listSize - 4));
    }
    // An empty list of effects still makes a 12-byte file, whose size field holds 4.
    patch32(out, 4, uint32_t(out.size() - 8));
    return out;
}

bool Save(const std::string& path, const std::vector<Effect>& effects)
{
    const std::vector<uint8_t> bytes = Build(effects);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too; buffered bytes may
    // also fail only here.
    return std::fclose(f) == 0 && written;
}

} // namespace forc

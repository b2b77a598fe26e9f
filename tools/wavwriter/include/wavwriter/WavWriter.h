#pragma once
// Writes RIFF WAVE files, little-endian: a "fmt " chunk of 16 bytes (no extra
// size field), 18 bytes or more, and a "data" chunk. Chunks are written in
// the order given and their sizes may be set apart from their bodies, so that
// tests can also build files whose sizes and contents disagree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wav {

struct Format {
    uint16_t tag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t fmtBytes = 16;  // 16, 18, or more: the bytes past 18 are zero
};

struct Chunk {
    std::string id;  // four characters
    std::vector<uint8_t> body;
    std::optional<uint32_t> size;  // written in place of the body's size
};

Chunk FmtChunk(const Format& format);
Chunk DataChunk(std::vector<uint8_t> pcm);

// A RIFF form "WAVE" holding the chunks (odd bodies padded); `riffSize`
// replaces the form's own size.
std::vector<uint8_t> Build(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = {});
// The usual file: "fmt " then "data".
std::vector<uint8_t> Build(const Format& format, const std::vector<uint8_t>& pcm);

// Writes the bytes at a game path (resolved like every data path), making
// its folders; false when the file cannot be written whole.
bool Save(std::string_view path, const std::vector<uint8_t>& bytes);

}  // namespace wav

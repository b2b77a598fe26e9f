/*
 * Assembles RIFF WAVE images in memory and writes them to disk. Helpers make the format and data
 * chunks, Build lays chunks out behind the form header and fills in the form's size last, and Save
 * puts the bytes in a file. Sizes given explicitly are written as they are, without a check
 * against the bodies.
 */
#include "wavwriter/WavWriter.h"

#include "platwin/PathResolver.h"

#include <cstdio>
#include <filesystem>

namespace wav {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}

void PutId(std::vector<uint8_t>& out, std::string_view id)
{
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

}  // namespace

Chunk FmtChunk(const Format& f)
{
    // Bytes per sample frame: 16 bits and 2 channels give 4, so 22050 Hz makes 88200 bytes a
    // second.
    const uint32_t align = f.bits / 8u * f.channels;
    std::vector<uint8_t> body;
    Put16(body, f.tag);
    Put16(body, f.channels);
    Put32(body, f.rate);
    Put32(body, f.rate * align);
    Put16(body, align);
    Put16(body, f.bits);
    body.resize(f.fmtBytes, 0);  // the extra size field (0) and anything past it
    return {"fmt ", std::move(body), {}};
}

Chunk DataChunk(std::vector<uint8_t> pcm) { return {"data", std::move(pcm), {}}; }

std::vector<uint8_t> Build(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize)
{
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, 0);
    PutId(out, "WAVE");
    for (const Chunk& c : chunks) {
        PutId(out, c.id);
        Put32(out, c.size.value_or(uint32_t(c.body.size())));
        out.insert(out.end(), c.body.begin(), c.body.end());
        // The pad byte keeps the next chunk on an even offset; the form's size counts it, the
        // chunk's own does not.
        if (c.body.size() & 1) out.push_back(0);
    }
    const uint32_t size = riffSize.value_or(uint32_t(out.size() - 8));
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(size >> (8 * i));
    return out;
}

std::vector<uint8_t> Build(const Format& format, const std::vector<uint8_t>& pcm)
{
    return Build({FmtChunk(format), DataChunk(pcm)});
}

bool Save(std::string_view path, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path target = plat::ResolvePath(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and an error while
    // flushing counts as failure.
    return std::fclose(f) == 0 && written;
}

}  // namespace wav

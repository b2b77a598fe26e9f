#include "DxtDecode.h"
#include "Formats.h"
#include "GlDevice.h"

#include <cstring>

namespace d3d8 {

namespace {

struct GlFormat {
    GLint internal;
    GLenum format;
    GLenum type;
    GLenum compressed; // non-zero for DXT
};

GlFormat glFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0};
    case D3DFMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 0};
    case D3DFMT_R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
    case D3DFMT_A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0};
    case D3DFMT_X1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0};
    case D3DFMT_A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0};
    case D3DFMT_L8: return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0};
    // Palettised pixels are expanded through the current palette at upload.
    case D3DFMT_P8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    case D3DFMT_DXT1: return {0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT};
    // Premultiplied DXT2 and DXT4 are stored as DXT3 and DXT5.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return {0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT};
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return {0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0};
    }
}

uint16_t word16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Whether every pixel of a level has full alpha. Blocks of DXT1 are
// transparent only where their second colour is not below the first and a
// pixel picks the fourth entry.
bool levelOpaque(D3DFORMAT format, const uint8_t* bytes, size_t size) {
    switch (format) {
    case D3DFMT_A8R8G8B8: // and RGBA bytes: alpha is the fourth of each
        for (size_t p = 3; p < size; p += 4)
            if (bytes[p] != 0xFF) return false;
        return true;
    case D3DFMT_A1R5G5B5:
        for (size_t p = 1; p < size; p += 2)
            if (!(bytes[p] & 0x80)) return false;
        return true;
    case D3DFMT_A4R4G4B4:
        for (size_t p = 1; p < size; p += 2)
            if ((bytes[p] & 0xF0) != 0xF0) return false;
        return true;
    case D3DFMT_DXT1:
        for (size_t b = 0; b + 8 <= size; b += 8) {
            if (word16(bytes + b) > word16(bytes + b + 2)) continue;
            for (size_t i = 4; i < 8; ++i)
                for (int shift = 0; shift < 8; shift += 2)
                    if (((bytes[b + i] >> shift) & 3) == 3) return false;
        }
        return true;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return false;
    default: return true; // no alpha in the format
    }
}

// The one pixel of a level whose pixels are all the same bytes.
std::optional<uint32_t> levelTexel(D3DFORMAT format, const Level& level) {
    const UINT size = bytesPerPixel(format);
    if (size == 0 || size > 4 || isCompressed(format) || format == D3DFMT_P8 || level.bytes.empty())
        return std::nullopt;
    const uint8_t* first = level.bytes.data();
    for (UINT y = 0; y < level.height; ++y) {
        const uint8_t* row = first + size_t(y) * level.pitch;
        for (UINT x = 0; x < level.width; ++x)
            if (std::memcmp(row + size_t(x) * size, first, size) != 0) return std::nullopt;
    }
    uint32_t texel = 0;
    std::memcpy(&texel, first, size);
    return texel;
}

} // namespace

bool GlDevice::opaque(const Texture& texture) const {
    // What GL draws into a render target may carry any alpha.
    if (texture.usage() & D3DUSAGE_RENDERTARGET) return false;
    for (uint8_t o : texture.uploadedOpaque)
        if (!o) return false;
    return true;
}

GLuint GlDevice::upload(Texture& texture) {
    bool created = texture.glName == 0;
    if (created) glGenTextures(1, &texture.glName);
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    if (created) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture.levelCount() - 1));
    const GlFormat f = glFormat(texture.format());
    const bool palettised = texture.format() == D3DFMT_P8;
    const Palette* palette = nullptr;
    if (palettised) {
        auto it = palettes_.find(currentPalette_);
        if (it != palettes_.end()) palette = &it->second;
    }
    bool paletteChanged = palettised && (texture.uploadedPalette != currentPalette_ ||
                                         texture.uploadedPaletteVersion != (palette ? palette->version : 0));
    for (UINT i = 0; i < texture.levelCount(); ++i) {
        Level& level = texture.level(i);
        if (!created && !paletteChanged && texture.uploadedVersion[i] == level.version) continue;
        // A level locked right now (maybe by another thread) is uploaded next time.
        if (!level.guard.try_lock()) continue;
        GLsizei w = GLsizei(level.width), h = GLsizei(level.height);
        std::vector<uint8_t> rgba; // the pixels expanded here, when they are
        if (f.compressed && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) {
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), f.compressed, w, h, 0, GLsizei(level.bytes.size()),
                                   level.bytes.data());
        } else if (f.compressed) {
            // Without S3TC in the context the blocks are decoded here.
            rgba.resize(size_t(w) * h * 4);
            decodeDxt(texture.format(), level.bytes.data(), UINT(w), UINT(h), rgba.data());
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        } else if (palettised) {
            rgba.resize(size_t(w) * h * 4);
            for (size_t p = 0; p < size_t(w) * h; ++p) {
                PALETTEENTRY e = palette ? palette->entries[level.bytes[p]] : PALETTEENTRY{0, 0, 0, 0xFF};
                rgba[p * 4 + 0] = e.peRed;
                rgba[p * 4 + 1] = e.peGreen;
                rgba[p * 4 + 2] = e.peBlue;
                rgba[p * 4 + 3] = e.peFlags;
            }
            glTexImage2D(GL_TEXTURE_2D, GLint(i), f.internal, w, h, 0, f.format, f.type, rgba.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, GLint(i), f.internal, w, h, 0, f.format, f.type, level.bytes.data());
        }
        texture.uploadedOpaque[i] = rgba.empty() ? levelOpaque(texture.format(), level.bytes.data(), level.bytes.size())
                                                 : levelOpaque(D3DFMT_A8R8G8B8, rgba.data(), rgba.size());
        texture.uploadedVersion[i] = level.version;
        texture.uploadedTexel[i] = levelTexel(texture.format(), level);
        level.guard.unlock();
    }
    updateFlat(texture);
    if (palettised) {
        texture.uploadedPalette = currentPalette_;
        texture.uploadedPaletteVersion = palette ? palette->version : 0;
    }
    return texture.glName;
}

// A texture whose every pixel, in every level, is the same samples as that
// pixel whatever the filter, level or coordinates (a border aside): a 1x1 copy
// of it draws the same picture and is far cheaper to sample. What GL draws
// into a render target is not in the memory copy.
void GlDevice::updateFlat(Texture& texture) {
    std::optional<uint32_t> texel = texture.uploadedTexel[0];
    for (const auto& t : texture.uploadedTexel)
        if (t != texel) texel = std::nullopt;
    if (texture.usage() & D3DUSAGE_RENDERTARGET) texel = std::nullopt;
    if (texel && texel != texture.flatTexel) {
        if (!texture.glFlatName) glGenTextures(1, &texture.glFlatName);
        glBindTexture(GL_TEXTURE_2D, texture.glFlatName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        const GlFormat f = glFormat(texture.format());
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, 1, 1, 0, f.format, f.type, &*texel);
        glBindTexture(GL_TEXTURE_2D, texture.glName);
    }
    texture.flatTexel = texel;
}

// A render-target texture drawn into by GL: its pixels come back into memory.
void GlDevice::readTexture(Texture& texture, UINT level) {
    if (!texture.glName || isCompressed(texture.format()) || texture.format() == D3DFMT_P8) return;
    makeCurrent(window_);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.glName, GLint(level));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    Level& l = texture.level(level);
    const GlFormat f = glFormat(texture.format());
    glReadPixels(0, 0, GLsizei(l.width), GLsizei(l.height), f.format, f.type, l.bytes.data());
    if (texture.format() == D3DFMT_X8R8G8B8)
        for (size_t p = 3; p < l.bytes.size(); p += 4) l.bytes[p] = 0xFF;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    texture.uploadedVersion[level] = l.version;
    texture.glNewer = false;
}

} // namespace d3d8

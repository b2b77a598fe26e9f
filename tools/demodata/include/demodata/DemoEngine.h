#pragma once
// The engine the builders write with: started on the null device with the
// plugins whose data the game's files carry (world, atomic and material
// names, collision, user data) and the PNG image format, and a scratch
// folder for the writers that only write to files. One session at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "rpworld.h"

namespace demo {

class DemoEngine {
public:
    DemoEngine();
    ~DemoEngine();
    DemoEngine(const DemoEngine&) = delete;
    DemoEngine& operator=(const DemoEngine&) = delete;

    // False when the engine did not start (nothing can then be built).
    bool Started() const { return started_; }

    // The bytes an engine stream writer puts out.
    template <class Write>
    static std::vector<uint8_t> Written(Write write)
    {
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        if (!stream) return {};
        write(stream);
        return Close(stream);
    }
    // The image as a PNG file, through the engine's PNG writer; empty on failure.
    std::vector<uint8_t> Png(RwImage* image);
    // A folder of the session's own, removed with it (empty when none could be made).
    const std::string& Scratch() const { return scratch_; }

private:
    static std::vector<uint8_t> Close(RwStream* stream);

    bool started_ = false;
    std::string scratch_;
};

// Names an atomic or a material through the game's name plugins.
void NameAtomic(RpAtomic* atomic, const char* name);
void NameMaterial(RpMaterial* material, const char* name);

// A 32-bit image painted pixel by pixel; the caller destroys it.
template <class Paint>
RwImage* PaintImage(int width, int height, Paint paint)
{
    RwImage* image = RwImageCreate(width, height, 32);
    if (!image || !RwImageAllocatePixels(image)) {
        if (image) RwImageDestroy(image);
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
        for (int x = 0; x < width; ++x) row[x] = paint(x, y);
    }
    return image;
}

// A texture that only carries a name: what a material's stream chunk refers to.
RwTexture* NamedTexture(const char* name);

}  // namespace demo

#include "demodata/DemoEngine.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RpCollision.h"
#include "RpUserData.h"
#include "RtPNG.h"
#include "RwNullDriver.h"
#include "game/core/GameMemory.h"
#include "game/engine/NamePlugins.h"

namespace demo {

namespace {

void SetName(void* object, RwInt32 offset, const char* name)
{
    if (offset <= 0) return;
    char*& slot = *reinterpret_cast<char**>(static_cast<RwUInt8*>(object) + offset);
    if (slot) MemFree(slot);
    slot = static_cast<char*>(MemAlloc(std::strlen(name) + 1));
    if (slot) std::strcpy(slot, name);
}

}  // namespace

DemoEngine::DemoEngine()
{
    // The game attaches more plugins; none of the others puts data into what
    // the builders write.
    static int window = 0;
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    RwEngineOpenParams open{&window};
    if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpAtomicNamePluginAttach() &&
          RpMaterialNamePluginAttach() && RpCollisionPluginAttach() && RpUserDataPluginAttach() &&
          RwEngineOpen(&open))) {
        if (RwEngineGetOpenCount() > 0) RwEngineClose();
        RwEngineTerm();
        return;
    }
    if (!RwEngineStart()) {
        RwEngineClose();
        RwEngineTerm();
        return;
    }
    RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
    char folder[] = "/tmp/kv_demodata_XXXXXX";
    if (::mkdtemp(folder)) scratch_ = folder;
    started_ = true;
}

DemoEngine::~DemoEngine()
{
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    if (!started_) return;
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
}

std::vector<uint8_t> DemoEngine::Close(RwStream* stream)
{
    RwMemory memory{};
    RwStreamClose(stream, &memory);
    std::vector<uint8_t> bytes(memory.start, memory.start + memory.length);
    RwFree(memory.start);
    return bytes;
}

std::vector<uint8_t> DemoEngine::Png(RwImage* image)
{
    if (scratch_.empty() || !image) return {};
    const std::string path = scratch_ + "/image.png";
    if (!RtPNGImageWrite(image, path.c_str())) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

void NameAtomic(RpAtomic* atomic, const char* name) { SetName(atomic, gAtomicNameOffset, name); }
void NameMaterial(RpMaterial* material, const char* name) { SetName(material, gMaterialNameOffset, name); }

RwTexture* NamedTexture(const char* name)
{
    // Mipmapped with levels the reader builds itself: the files hold level 0 alone.
    RwTexture* texture = RwTextureCreate(RwRasterCreate(
        4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP));
    if (!texture) return nullptr;
    RwTextureSetName(texture, name);
    texture->filterMode = rwFILTERLINEARMIPLINEAR;
    return texture;
}

}  // namespace demo

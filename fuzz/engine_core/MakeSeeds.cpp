// Writes the seed corpora of the engine core's fuzz targets with the engine's
// own stream writers: engine_core_fuzz_seeds <chunk corpus dir> <extension corpus dir>.
#include <cstdio>
#include <string>

#include "FuzzEngine.h"

namespace {

bool Save(const std::string &path, RwStream *stream)
{
    RwMemory mem{};
    RwStreamClose(stream, &mem);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(mem.start, 1, mem.length, f) == mem.length;
    std::fclose(f);
    RwFree(mem.start);
    return ok;
}

RwStream *NewStream() { return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr); }

// Writes an object's extension chunk; returns its size, header included.
RwUInt32 WriteExtension(RwStream *s, RwInt32 value, std::initializer_list<RwInt32> list)
{
    fuzzengine::ThingObject object;
    *(RwInt32 *)((RwUInt8 *)object.get() + RwPluginRegistryGetPluginOffset(&fuzzengine::gThingRegistry,
                                                                           fuzzengine::kValuePlugin)) = value;
    object.list = list;
    if (s) RwPluginRegistryWriteDataChunks(&fuzzengine::gThingRegistry, s, object.get());
    return rwCHUNKHEADERSIZE + (RwUInt32)RwPluginRegistryGetStreamSize(&fuzzengine::gThingRegistry, object.get());
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <chunk corpus dir> <extension corpus dir>\n", argv[0]);
        return 2;
    }
    fuzzengine::Start();
    const std::string chunks = argv[1], extensions = argv[2];
    const RwInt32 words[3] = {7, 8, 9};
    bool ok = true;

    // A struct chunk alone.
    RwStream *s = NewStream();
    RwStreamWriteChunkHeader(s, rwID_STRUCT, 12, rwLIBRARYVERSION);
    RwStreamWriteInt32(s, words, 12);
    ok &= Save(chunks + "/struct", s);

    // A texture dictionary holding a texture with a string and an extension.
    s = NewStream();
    const RwUInt32 texture = 12 + 8 + WriteExtension(nullptr, 5, {1, 2});
    RwStreamWriteChunkHeader(s, rwID_TEXDICTIONARY, 12 + 4 + 12 + texture, rwLIBRARYVERSION);
    RwStreamWriteChunkHeader(s, rwID_STRUCT, 4, rwLIBRARYVERSION);
    RwStreamWriteInt32(s, words, 4);
    RwStreamWriteChunkHeader(s, rwID_TEXTURE, texture, rwLIBRARYVERSION);
    RwStreamWriteChunkHeader(s, rwID_STRING, 8, rwLIBRARYVERSION);
    RwStreamWrite(s, "wood\0\0\0", 8);
    WriteExtension(s, 5, {1, 2});
    ok &= Save(chunks + "/dictionary", s);

    // A frame list followed by an old-version chunk.
    s = NewStream();
    RwStreamWriteChunkHeader(s, rwID_FRAMELIST, 12 + 8, rwLIBRARYVERSION);
    RwStreamWriteChunkHeader(s, rwID_STRUCT, 8, 0x301);
    RwStreamWriteInt32(s, words, 8);
    RwStreamWriteChunkHeader(s, rwID_STRUCT, 4, 0x300);
    RwStreamWriteInt32(s, words, 4);
    ok &= Save(chunks + "/framelist", s);

    // Extension chunks: both plugins, only the value, and an unknown plugin.
    s = NewStream();
    WriteExtension(s, 42, {3, 4, 5});
    ok &= Save(extensions + "/both", s);
    s = NewStream();
    WriteExtension(s, -1, {});
    ok &= Save(extensions + "/value", s);
    s = NewStream();
    RwStreamWriteChunkHeader(s, rwID_EXTENSION, 12 + 8, rwLIBRARYVERSION);
    RwStreamWriteChunkHeader(s, 0x999, 8, rwLIBRARYVERSION);
    RwStreamWriteInt32(s, words, 8);
    ok &= Save(extensions + "/unknown", s);
    return ok ? 0 : 1;
}

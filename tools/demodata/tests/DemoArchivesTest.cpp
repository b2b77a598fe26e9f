// The archives and loose files as the game finds them, and what its readers
// make of damaged copies of the builders' files.
#include <functional>

#include "DemoFixture.h"
#include "RtPNG.h"
#include "game/core/NameKey.h"
#include "physics/objects/CollisionFile.h"
#include "presentation/sound/ApcReader.h"
#include "rpworld.h"

namespace {

using namespace demotest;

// Reads the demo set back from the scratch folder and compares it byte for byte, then feeds
// shortened copies of its files to the game's own readers. The base fixture has written the set,
// started the engine and mounted both archives before each test body runs. The shortened copies
// are made from the shared in-memory set and go to separate cut.* files where a reader wants a
// file name, so neither the set nor the mounted archives change.
class DemoArchives : public DemoFiles {};

TEST_F(DemoArchives, EveryFileReadsBackWhereTheGameLooksForIt)
{
    for (const demo::DataFile& f : DemoSet().Files()) {
        if (f.archive == demo::Archive::Data || f.archive == demo::Archive::Loc) {
            // A file that cannot be opened comes back as no bytes, so a missing member shows up
            // here as a mismatch.
            EXPECT_EQ(ReadGameFile(f.path), f.bytes) << f.path;
        } else {
            const std::string disk = demo::DiskPath(".", f.path);
            const std::string bytes = TestDir::Read(disk);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), f.bytes) << disk;
        }
    }
    // The localised archive holds the texts and fonts and nothing else.
    TPackArchive loc;
    // The archive is opened a second time, apart from the mounted one, so that its directory can
    // be counted.
    ASSERT_EQ(loc.Open(demo::kLocArchivePath), 1);
    size_t count = 0;
    for (const demo::DataFile& f : DemoSet().Files()) {
        if (f.archive != demo::Archive::Loc) continue;
        ++count;
        std::string upper = f.path;
        // The lookup is made with the upper-case form of the path. The cast matters because
        // toupper is undefined for negative char values.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(loc.Find(upper.c_str()), nullptr) << f.path;
    }
    // Each listed file was found above, so an equal count leaves no room for an extra entry.
    EXPECT_EQ(loc.directory.size(), count);
}

// A reader of the bytes (written to "cut" first where it reads files): true
// when it accepted them.
struct Damage {
    // A path in the demo set, except for kDataArchivePath, which stands for the packed archive
    // itself.
    const char* path;
    std::function<bool(const Bytes&)> read;
};

// True when the chunk is found and its reader returns an object. The object is destroyed at once,
// and its pointer then serves only as a yes or no.
bool ReadsWorld(const Bytes& bytes, RwUInt32 chunk)
{
    // RwMemory wants a mutable pointer, hence the cast; the stream is opened for reading. The
    // bytes must outlive the stream.
    RwMemory memory{const_cast<RwUInt8*>(bytes.data()), RwUInt32(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    bool read = false;
    if (RwStreamFindChunk(stream, chunk, nullptr, nullptr)) {
        if (chunk == rwID_WORLD) {
            RpWorld* world = RpWorldReadFromStream(stream);
            if (world) RpWorldDestroy(world);
            read = world;
        } else {
            RpClump* clump = RpClumpReadFromStream(stream);
            if (clump) RpClumpDestroy(clump);
            read = clump;
        }
    }
    RwStreamClose(stream, nullptr);
    return read;
}

TEST_F(DemoArchives, CutCopiesAreRefusedByTheGamesReaders)
{
    const Damage cases[] = {
        {"CIRCUITS\\DEMO1\\DEMO1col.col",
         [](const Bytes& b) {
             TPhyColFile parts;
             std::string error;
             const int result = ParseCollisionFile(b.data(), b.size(), "DEMO1col.col", &parts, &error);
             if (result != kColRead) {
                 // A refusal must also name the file, since the message is what a user has to go
                 // by.
                 EXPECT_NE(error.find("DEMO1col.col"), std::string::npos) << error;
             }
             return result == kColRead;
         }},
        {"CIRCUITS\\DEMO1\\DEMO1bsp.bsp", [](const Bytes& b) { return ReadsWorld(b, rwID_WORLD); }},
        {"CIRCUITS\\DEMO1\\DEMO1seg.dff", [](const Bytes& b) { return ReadsWorld(b, rwID_CLUMP); }},
        {"PODS\\vul\\vul.dff", [](const Bytes& b) { return ReadsWorld(b, rwID_CLUMP); }},
        {"CIRCUITS\\TEXTURES\\road.png",
         [](const Bytes& b) {
             TestDir::Write("cut.png", std::string(b.begin(), b.end()));
             RwImage* image = RtPNGImageLoad("cut.png");
             if (image) RwImageDestroy(image);
             return image != nullptr;
         }},
        {"SONS\\Timer.apc",
         [](const Bytes& b) {
             TestDir::Write("cut.apc", std::string(b.begin(), b.end()));
             TApcReader reader;
             uint32_t size = 0, rate = 0, bits = 0, channels = 0;
             const int read = ReadWavInfo("cut.apc", &size, &rate, &bits, &channels, &reader);
             ReadWavDatas(&reader);
             // The verdict rests on the header call alone; what ReadWavDatas returns is not looked
             // at.
             return read == 1;
         }},
        {demo::kDataArchivePath,
         [](const Bytes& b) {
             TestDir::Write("cut.bfz", std::string(b.begin(), b.end()));
             TPackArchive archive;
             return archive.Open("cut.bfz") == 1;
         }},
    };
    for (const Damage& c : cases) {
        const bool archive = std::string(c.path) == demo::kDataArchivePath;
        // The archive is not a member of the set, so it is packed afresh here.
        const Bytes whole = archive ? DemoSet().Pack(demo::Archive::Data) : FileOf(c.path);
        ASSERT_FALSE(whole.empty()) << c.path;
        // The whole file has to pass first, otherwise a refusal of the cut copy would prove
        // nothing about the cut.
        EXPECT_TRUE(c.read(whole)) << c.path;
        // Cut in its header, then in its middle: an APC header is 32 bytes.
        for (size_t length : {size_t(20), whole.size() / 2}) {
            // Half an archive still opens, as the next test asserts, so only the 20-byte cut is
            // expected to fail for it.
            if (archive && length > 20) continue;  // a cut member is the next check's
            EXPECT_FALSE(c.read(Bytes(whole.begin(), whole.begin() + long(length)))) << c.path << " cut to " << length;
        }
    }
}

TEST_F(DemoArchives, AnArchiveCutInItsMembersServesOnlyTheWholeOnes)
{
    const Bytes whole = DemoSet().Pack(demo::Archive::Data);
    const size_t cut = whole.size() / 2;
    TestDir::Write("cut.bfz", std::string(whole.begin(), whole.begin() + long(cut)));
    TPackArchive archive;
    ASSERT_EQ(archive.Open("cut.bfz"), 1);
    size_t whole_members = 0, cut_members = 0;
    for (const auto& [key, entry] : archive.directory) {
        // Worked out from the directory alone, as a check on the reader's verdict. With a cut at
        // 1000, a member at 900 with 100 stored bytes fits and one with 101 does not. The 64-bit
        // sum keeps a large offset from wrapping round.
        const bool fits = uint64_t(entry.offset) + entry.storedSize <= cut;
        // The buffer takes the unpacked size, while the test above uses the stored size.
        Bytes out(entry.size);
        // ReadEntry runs only if Fits agrees, so a member running past the end is never read.
        const bool read = archive.Fits(&entry) && archive.ReadEntry(&entry, out.data()) == 1;
        EXPECT_EQ(read, fits) << key;
        (fits ? whole_members : cut_members)++;
    }
    // Both counts must be above zero, or the loop would have tried only one of the two outcomes.
    EXPECT_GT(whole_members, 0u);
    EXPECT_GT(cut_members, 0u);
}

}  // namespace

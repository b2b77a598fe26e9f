// WAV files read by the library: from disk and out of a BigFile archive
// through the "QBFM" procedure, compound names, and files that lie.
#include "StreamSource.h"

#include "TestDir.h"
#include "bigfile/BigFile.h"
#include "bigfile/BigFileWriter.h"
#include "wavwriter/WavWriter.h"

#include <filesystem>
#include <string>

namespace {

using namespace soundtest;

// Fixture for the tests below. It keeps at most one archive, which a test may replace by calling
// SetArchiveOf again, and it takes that archive away from sm before destroying it, so sm is not
// left with a pointer to a dead one.
class SoundWav : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
    }
    void TearDown() override
    {
        // The base fixture shuts down first, while the archive still exists. Only then is the
        // archive detached and destroyed.
        SoundTest::TearDown();
        sm.SetArchive(nullptr);
        if (m_archive) BigFile_Destroy(m_archive);
    }

    // An archive holding `files`, opened and set as the library's.
    BigFileArchive* SetArchiveOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        BigFileWriter writer;
        // These checks are EXPECT because an ASSERT returns without a value, which a function
        // returning a pointer cannot do.
        for (const auto& [path, bytes] : files) EXPECT_TRUE(writer.AddFile(path, bytes));
        EXPECT_TRUE(writer.Write("SOUNDS.BIG"));
        // Detach before destroying, otherwise sm would hold a dangling pointer until the new
        // archive is set.
        sm.SetArchive(nullptr);
        if (m_archive) BigFile_Destroy(m_archive);  // an archive open under that name would be kept
        m_archive = BigFile_Create();
        EXPECT_TRUE(BigFile_Init(m_archive, BIGFILE_VERSION));
        EXPECT_TRUE(BigFile_Open(m_archive, "SOUNDS.BIG"));
        EXPECT_TRUE(sm.SetArchive(m_archive));
        return m_archive;
    }

    // The code LoadSoundFile leaves for `name`, 0 when it loads.
    int32_t LoadCode(const char* name, uint32_t flags = 0)
    {
        SoundSample sample{};
        // The error is read straight after the failed load, before another call on sm can replace
        // it.
        if (!sm.LoadSoundFile(name, &sample, flags)) return sm.GetLastError();
        EXPECT_TRUE(sample.flags & SOUND_SAMPLE_OWNS_USER);
        // Freeing here lets a caller swap the archive as soon as the code is returned.
        EXPECT_TRUE(sm.FreeSound(&sample));
        return 0;
    }

    // Outlives the archive, since TearDown destroys that before the fixture's members go.
    TestDir m_dir;
    BigFileArchive* m_archive = nullptr;
};

TEST_F(SoundWav, PlaysFromDiskAndFromAnArchive)
{
    const struct {
        uint32_t fmtBytes;
        uint16_t channels;
    } formats[] = {{16, 1}, {18, 1}, {16, 2}, {18, 2}};
    for (bool archived : {false, true}) {
        for (const auto& f : formats) {
            SCOPED_TRACE(testing::Message() << (archived ? "archive" : "disk") << ", fmt " << f.fmtBytes << ", "
                                            << f.channels << " channels");
            // The seeds come out as 17, 19, 18 and 20, so the four formats carry different noise
            // and a sound left over from an earlier round would not match.
            const std::vector<int16_t> pcm = Noise(1500u * f.channels, f.fmtBytes + f.channels);
            const wav::Format format{1, f.channels, kRate, 16, f.fmtBytes};
            const std::vector<uint8_t> file = wav::Build(format, Bytes(pcm));
            if (archived)
                SetArchiveOf({{"SONS\\Bip.wav", file}});
            else
                ASSERT_TRUE(wav::Save("SONS\\Bip.wav", file));

            SoundSample sample{};
            ASSERT_TRUE(sm.LoadSoundFile("SONS\\Bip.wav", &sample, 0)) << sm.GetLastErrorString();
            EXPECT_STREQ(sample.name, archived ? "SONS\\Bip.QBFM+wav" : "SONS\\Bip.wav");
            // Two bytes a sample: 3000 bytes for mono, 6000 for stereo.
            EXPECT_EQ(sample.desc.dwBufferBytes, pcm.size() * 2);
            EXPECT_EQ(sample.desc.lpwfxFormat->nChannels, f.channels);
            ASSERT_TRUE(sm.Play2D(&sample, 0));
            // 2000 frames are rendered but the sound has 1500. MaxError expects silence past the
            // end, so the last 500 check that nothing plays on. The tolerance is one 16-bit step.
            EXPECT_LE(MaxError(RenderFrames(2000), pcm, f.channels), 1.0);
            EXPECT_TRUE(sm.FreeSound(&sample));
            sm.SetArchive(nullptr);
            // With the disk copy gone, the archive rounds that follow can only get the sound from
            // the archive.
            std::filesystem::remove_all("SONS");
        }
    }
}

TEST_F(SoundWav, CompoundNamesWhileAnArchiveIsSet)
{
    char out[SOUND_MAX_PATH + 1];
    // With no archive set the name comes back unchanged.
    ASSERT_TRUE(sm.ResolveArchiveName("SONS\\Bip.wav", out));
    EXPECT_STREQ(out, "SONS\\Bip.wav");
    SetArchiveOf({{"SONS\\Bip.wav", wav::Build(wav::Format{}, Bytes(Noise(100)))}});
    // The tag goes in at the last dot of the file name itself: "x.tar.wav" splits before "wav",
    // while the dot in the directory "a.b" is ignored, leaving "Bip" with an empty part after the
    // plus sign.
    const struct {
        const char* name;
        const char* compound;
    } cases[] = {
        {"SONS\\Bip.wav", "SONS\\Bip.QBFM+wav"},
        {"C:\\a.b\\Bip", "C:\\a.b\\Bip.QBFM+"},
        {"x.tar.wav", "x.tar.QBFM+wav"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sm.ResolveArchiveName(c.name, out)) << c.name;
        EXPECT_STREQ(out, c.compound);
    }
    // 260 characters at most, plain or compound; never cut.
    const std::string longest = std::string(SOUND_MAX_PATH - 10, 'a') + ".wav";
    // The compound form is 5 characters longer than a name with an extension: 250 + 4 = 254
    // becomes 259, which fits.
    EXPECT_TRUE(sm.ResolveArchiveName(longest.c_str(), out));
    // Here the plain name is exactly 260 characters and would fit, but its compound form needs
    // 265, so the call fails.
    EXPECT_FALSE(sm.ResolveArchiveName((std::string(SOUND_MAX_PATH - 4, 'a') + ".wav").c_str(), out));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    sm.SetArchive(nullptr);
    // Without an archive nothing is inserted, so the full 260 characters pass and 261 fail.
    EXPECT_TRUE(sm.ResolveArchiveName(std::string(SOUND_MAX_PATH, 'a').c_str(), out));
    EXPECT_FALSE(sm.ResolveArchiveName(std::string(SOUND_MAX_PATH + 1, 'a').c_str(), out));
    SoundSample sample{};
    EXPECT_FALSE(sm.LoadSoundFile(std::string(SOUND_MAX_PATH + 1, 'a').c_str(), &sample, 0));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
}

TEST_F(SoundWav, ProcedureServesTheEntryTheCallerNamed)
{
    const std::vector<uint8_t> file = wav::Build(wav::Format{}, Bytes(Noise(101)));
    BigFileArchive* archive = SetArchiveOf({{"SONS\\Bip.wav", file}});
    // MMIO_FINDPROC only looks the procedure up, so this shows it is already installed under its
    // code.
    EXPECT_EQ(mmioInstallIOProcA(mmioFOURCC('Q', 'B', 'F', 'M'), nullptr, MMIO_FINDPROC), ArchiveIOProc);

    MMIOINFO info{};
    const char compound[] = "SONS\\Bip.QBFM+wav";
    // The procedure is called directly, with the messages mmio would send, so its return values
    // can be checked one at a time.
    ASSERT_EQ(ArchiveIOProc(&info, MMIOM_OPEN, reinterpret_cast<LPARAM>(compound), 0), 0);
    EXPECT_EQ(info.adwInfo[1], reinterpret_cast<DWORD_PTR>(archive));
    char head[4];
    EXPECT_EQ(ArchiveIOProc(&info, MMIOM_READ, reinterpret_cast<LPARAM>(head), 4), 4);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(info.lDiskOffset, 4);
    // A seek returns the new absolute offset, here 6 bytes before the end. The next read asks for
    // 16 and gets those 6, and the one after gets 0.
    EXPECT_EQ(ArchiveIOProc(&info, MMIOM_SEEK, -6, SEEK_END), LRESULT(file.size() - 6));
    char tail[16];
    EXPECT_EQ(ArchiveIOProc(&info, MMIOM_READ, reinterpret_cast<LPARAM>(tail), 16), 6);  // what was there
    EXPECT_EQ(ArchiveIOProc(&info, MMIOM_READ, reinterpret_cast<LPARAM>(tail), 16), 0);
    // The offset is 0 throughout, so the two seeks fail for their origin alone. Writing is refused
    // even for zero bytes.
    for (const auto& [message, origin] : {std::pair{MMIOM_SEEK, 3}, {MMIOM_SEEK, -1}, {MMIOM_WRITE, 0},
                                          {MMIOM_WRITEFLUSH, 0}, {6u, 0}})
        EXPECT_EQ(ArchiveIOProc(&info, message, 0, origin), -1) << message << " " << origin;
    EXPECT_EQ(ArchiveIOProc(&info, MMIOM_CLOSE, 0, 0), 0);

    MMIOINFO missing{};
    const char other[] = "SONS\\Bop.QBFM+wav";
    EXPECT_EQ(ArchiveIOProc(&missing, MMIOM_OPEN, reinterpret_cast<LPARAM>(other), 0), LRESULT(MMIOERR_CANNOTOPEN));

    // The reader's seek takes the stream origins only.
    WavReader reader{};
    // mmio picks the procedure from the extension before the plus sign, so this open reaches
    // ArchiveIOProc without naming it.
    reader.file = mmioOpenA(compound, nullptr, MMIO_READ);
    ASSERT_NE(reader.file, nullptr);
    EXPECT_EQ(WavSeek(8, SOUND_SEEK_SET, &reader), 8);
    EXPECT_EQ(WavSeek(4, SOUND_SEEK_CUR, &reader), 12);
    EXPECT_EQ(WavSeek(0, SOUND_SEEK_END, &reader), int32_t(file.size()));
    EXPECT_EQ(WavSeek(0, 3, &reader), -1);
    EXPECT_TRUE(WavClose(&reader));
}

TEST_F(SoundWav, DataOnDemandReopensFromTheArchiveItCameFrom)
{
    const std::vector<int16_t> pcm = Noise(800, 5);
    SetArchiveOf({{"SONS\\Bip.wav", wav::Build(wav::Format{}, Bytes(pcm))}});
    SoundSample sample{};
    ASSERT_TRUE(sm.LoadSoundFile("SONS\\Bip.wav", &sample, SOUND_SAMPLE_ON_DEMAND)) << sm.GetLastErrorString();
    // Loading on demand leaves the samples unread, so Play2D has to open the file again.
    EXPECT_EQ(sample.data, nullptr);
    sm.SetArchive(nullptr);  // the file is not on disk: only the archive has it
    ASSERT_TRUE(sm.Play2D(&sample, 0)) << sm.GetLastErrorString();
    EXPECT_LE(MaxError(RenderFrames(1000), pcm, 1), 1.0);
    EXPECT_EQ(BigFile_Length(m_archive, 0), -1);  // the entry was closed again
    EXPECT_TRUE(sm.FreeSound(&sample));
}

TEST_F(SoundWav, FilesThatLieFailWithTheirCodes)
{
    const std::vector<uint8_t> pcm = Bytes(Noise(4000));
    const wav::Chunk fmt = wav::FmtChunk(wav::Format{});
    wav::Format wide;
    wide.fmtBytes = 24;
    wav::Chunk shortFmt = fmt;
    // A PCM format needs 16 bytes; at 14 the bits per sample are missing.
    shortFmt.body.resize(14);
    wav::Chunk longData = wav::DataChunk({1, 2, 3, 4});
    // The chunk declares 4000 bytes while its body has four.
    longData.size = 4000;
    wav::Chunk hugeData = wav::DataChunk({1, 2, 3, 4});
    // 16 short of 4 GiB: adding an offset of 16 or more wraps round in 32 bits and would look like
    // a small, valid end.
    hugeData.size = 0xFFFFFFF0;
    std::vector<uint8_t> cut = wav::Build(wav::Format{}, pcm);
    // The RIFF header takes 12 bytes and the chunk header 8, so 10 bytes of the format remain.
    cut.resize(30);  // inside "fmt "
    std::vector<uint8_t> rifx = wav::Build(wav::Format{}, pcm);
    rifx[3] = 'X';

    // Faults before the samples give SOUND_ERR_USER_INFO, and samples that run out give a read
    // error. In the LIST case the 3-byte chunk is followed by a pad byte, which the reader must
    // skip to find "data".
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t load;    // LoadSoundFile's code, 0 when it loads
        int32_t stream;  // OpenStreamFile's
    } cases[] = {
        {"empty", {}, SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"not RIFF", rifx, SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"cut in fmt", cut, SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"no data", wav::Build({fmt}), SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"empty data", wav::Build({fmt, wav::DataChunk({})}), SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"fmt of 14 bytes", wav::Build({shortFmt, wav::DataChunk(pcm)}), SOUND_ERR_USER_INFO, SOUND_ERR_USER_INFO},
        {"fmt of 24 bytes", wav::Build(wide, pcm), 0, 0},
        {"odd chunk before data", wav::Build({fmt, {"LIST", {1, 2, 3}, {}}, wav::DataChunk(pcm)}), 0, 0},
        {"data past the end", wav::Build({fmt, longData}), SOUND_ERR_USER_READ, SOUND_ERR_USER_READ},
        {"data size near 4 GiB", wav::Build({fmt, hugeData}), SOUND_ERR_USER_READ, SOUND_ERR_USER_READ},
        // Streamed, the first buffer's worth is more than there is.
        {"stream data past the end",
         wav::Build({fmt,
                     [&] {
                         // 22070 samples are 44140 bytes, 20 short of a stream buffer of 32 chunks
                         // of 690 mono frames (44160), while the header promises 100000.
                         wav::Chunk c = wav::DataChunk(Bytes(Noise(22070)));
                         c.size = 100000;
                         return c;
                     }()}),
         SOUND_ERR_USER_READ, SOUND_ERR_READ_FILE},
    };
    for (bool archived : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (archived ? " in an archive" : " on disk"));
            // The last disk case leaves its bad.wav behind. That file would give
            // SOUND_ERR_USER_READ, so the differing codes expected here also show that the archive
            // is read first.
            if (archived)
                SetArchiveOf({{"bad.wav", c.bytes}});
            else
                ASSERT_TRUE(wav::Save("bad.wav", c.bytes));
            EXPECT_EQ(LoadCode("bad.wav"), c.load);
            SoundStream* s = nullptr;
            const bool opened = sm.OpenStreamFile("bad.wav", 0, &s);
            EXPECT_EQ(opened ? 0 : sm.GetLastError(), c.stream);
            if (opened) {
                // Closed before the next case, where SetArchiveOf destroys the archive the stream
                // reads from.
                EXPECT_TRUE(sm.CloseStream(s));
            }
        }
        EXPECT_EQ(LoadCode("none.wav"), SOUND_ERR_USER_INFO);
    }
}

// Global because OpenStreamFileWithEvents takes no user pointer through which a test could hand
// over its own counter; atomic because a worker raises it.
std::atomic<int> gRefills{0};
void CountRefill(SoundManager*, SoundStream*, void*) { ++gRefills; }

TEST_F(SoundWav, StreamsAFileOutOfTheArchive)
{
    // 44160 mono samples, two stream buffers' worth.
    const std::vector<int16_t> pcm = Noise(32 * 690 * 2, 9);
    SetArchiveOf({{"MUSIC\\Theme.wav", wav::Build(wav::Format{}, Bytes(pcm))}});
    sm.SetWorkerPeriod(1);
    gRefills = 0;
    // The slots are end, loop and chunk, so only chunk refills are counted.
    const SoundStreamEvents events{nullptr, nullptr, CountRefill};
    SoundStream* s = nullptr;
    ASSERT_TRUE(sm.OpenStreamFileWithEvents(&events, "MUSIC\\Theme.wav", SOUND_STREAM_LOOP, &s))
        << sm.GetLastErrorString();
    EXPECT_TRUE(s->flags & SOUND_STREAM_OWNS_USER);
    std::vector<float> out;
    for (int chunk = 0; chunk < 96; ++chunk) {  // three buffers: round the loop
        const std::vector<float> part = RenderFrames(690);
        out.insert(out.end(), part.begin(), part.end());
        // Rendering outruns real time, so each chunk waits for its refill before the next is
        // rendered; otherwise the mix could reach data not yet replaced.
        ASSERT_TRUE(WaitAtLeast(gRefills, chunk + 1)) << "chunk " << chunk;
    }
    // 96 chunks are 66240 frames, one and a half passes over the file. Two copies cover that, and
    // the seam at frame 44160 is compared like the rest.
    std::vector<int16_t> looped = pcm;
    looped.insert(looped.end(), pcm.begin(), pcm.end());
    EXPECT_LE(MaxError(out, looped, 1), 1.0);
    EXPECT_TRUE(sm.CloseStream(s));
}

}  // namespace

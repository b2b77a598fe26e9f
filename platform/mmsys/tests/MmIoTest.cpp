// mmio: disk files under plain names, compound names routed to installed
// procedures, and RIFF chunk search over sizes taken from the file.
#include "mmsys/MmIo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A procedure serving one byte string, recording the names it is opened with.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    std::vector<std::string> opened;
    int closes = 0;
};
// A procedure is a plain function with no pointer to its test, so it finds the bytes here. Set
// only between SetUp and TearDown.
MemoryFile* gMemory = nullptr;

// The position lives in the handle's info, while the bytes and the counters are shared by all
// handles.
LRESULT MemoryProc(MMIOINFO* info, UINT message, LPARAM p1, LPARAM p2)
{
    MemoryFile& m = *gMemory;
    LONG& at = info->lDiskOffset;
    switch (message) {
    case MMIOM_OPEN:
        m.opened.push_back(reinterpret_cast<const char*>(p1));
        at = 0;
        return 0;
    case MMIOM_READ: {
        // Near the end the count shrinks: with 10 bytes, position 7 and 16 asked for, it is 3.
        // Seeks never pass the end, so it does not go negative.
        const LONG n = std::min<LONG>(LONG(p2), LONG(m.bytes.size()) - at);
        if (n > 0) std::memcpy(reinterpret_cast<void*>(p1), m.bytes.data() + at, size_t(n));
        at += n;
        return n;
    }
    case MMIOM_SEEK: {
        // An unknown origin gives a base of -1, which is refused below.
        const int64_t base = p2 == SEEK_SET ? 0 : p2 == SEEK_CUR ? at : p2 == SEEK_END ? int64_t(m.bytes.size()) : -1;
        const int64_t target = base + p1;
        // The very end is a valid target; ascending from the last chunk of a file needs it.
        if (base < 0 || target < 0 || target > int64_t(m.bytes.size())) return -1;
        return at = LONG(target);
    }
    case MMIOM_CLOSE:
        ++m.closes;
        return 0;
    default:
        return -1;
    }
}

constexpr FOURCC kMem = mmioFOURCC('M', 'E', 'M', 'T');

// Installs the memory procedure before each test and removes it afterwards. The check in TearDown
// also shows that the test left it as the latest one under its code, so a test must remove what it
// installs on top.
class MmIo : public testing::Test {
protected:
    void SetUp() override
    {
        gMemory = &memory;
        ASSERT_EQ(mmioInstallIOProcA(kMem, MemoryProc, MMIO_INSTALLPROC), MemoryProc);
    }
    void TearDown() override
    {
        EXPECT_EQ(mmioInstallIOProcA(kMem, nullptr, MMIO_REMOVEPROC), MemoryProc);
        gMemory = nullptr;
    }
    // The extension MEMT leads the open to MemoryProc; the rest of the name has no effect on the
    // bytes served.
    HMMIO OpenMemory(std::vector<uint8_t> bytes)
    {
        memory.bytes = std::move(bytes);
        return mmioOpenA("mem.MEMT+x", nullptr, MMIO_READ);
    }
    MemoryFile memory;
};

// Little-endian chunk bytes.
struct Riff {
    std::vector<uint8_t> b;
    Riff& Id(const char* id)
    {
        b.insert(b.end(), id, id + std::strlen(id));  // short ids make cut files
        return *this;
    }
    Riff& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // The size field leaves out the pad byte: a body of 3 bytes is written with size 3 but takes
    // 12 bytes in all.
    Riff& Chunk(const char* id, std::vector<uint8_t> body, bool pad = true)
    {
        Id(id).U32(uint32_t(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        if (pad && (body.size() & 1)) b.push_back(0);
        return *this;
    }
};

TEST_F(MmIo, PlainNamesAreDiskFilesFoundWithoutLetterCase)
{
    char tmpl[] = "/tmp/mmio_testXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/sons");
    FILE* f = std::fopen((dir + "/sons/bip.wav").c_str(), "wb");
    std::fputs("0123456789", f);
    std::fclose(f);

    // Both the letter case and the separator differ from the name on disk, so this open works only
    // if the path is resolved.
    HMMIO h = mmioOpenA((dir + "/SONS\\Bip.WAV").c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    char buf[16] = {};
    EXPECT_EQ(mmioRead(h, buf, 4), 4);
    EXPECT_STREQ(buf, "0123");
    // Four bytes were read, so two more give 6. Three back from the end of 10 is 7, which leaves 3
    // for the next read.
    EXPECT_EQ(mmioSeek(h, 2, SEEK_CUR), 6);
    EXPECT_EQ(mmioSeek(h, -3, SEEK_END), 7);
    EXPECT_EQ(mmioRead(h, buf, 16), 3);  // fewer at the end
    EXPECT_EQ(mmioRead(h, buf, 16), 0);
    EXPECT_EQ(mmioSeek(h, 1, SEEK_SET), 1);
    // 3 is none of the three origins.
    EXPECT_EQ(mmioSeek(h, 0, 3), -1);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA((dir + "/sons/none.wav").c_str(), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    // The file exists, so the refusal comes from the write flag.
    EXPECT_EQ(mmioOpenA((dir + "/sons/bip.wav").c_str(), &info, MMIO_WRITE), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(MmIo, CompoundNamesGoWholeToTheirProcedure)
{
    HMMIO h = mmioOpenA("SONS\\Bip.memt+wav", nullptr, MMIO_READ);  // codes match in any case
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    // The procedure gets the name as given, with its element and its letter case.
    EXPECT_EQ(memory.opened, std::vector<std::string>{"SONS\\Bip.memt+wav"});
    EXPECT_EQ(memory.closes, 1);

    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA("SONS\\Bip.NONE+wav", &info, MMIO_READ), nullptr);
    // The two errors show the way taken: a code without a procedure is an invalid file, while a
    // missing plain name is one the disk procedure cannot open.
    EXPECT_EQ(info.wErrorRet, MMIOERR_INVALIDFILE);
    // A '+' that follows no extension leaves the name plain: a disk file.
    EXPECT_EQ(mmioOpenA("/nonexistent/C++/a.wav", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    // Still the first open only: neither failed name reached MemoryProc.
    EXPECT_EQ(memory.opened.size(), 1u);
}

TEST_F(MmIo, LatestInstallationIsFoundAndRemovedFirst)
{
    // Refuses every open, which tells it apart from MemoryProc, whose opens succeed.
    auto other = [](MMIOINFO*, UINT, LPARAM, LPARAM) -> LRESULT { return MMIOERR_CANNOTOPEN; };
    ASSERT_EQ(mmioInstallIOProcA(kMem, other, MMIO_INSTALLPROC), other);
    EXPECT_EQ(mmioInstallIOProcA(kMem, nullptr, MMIO_FINDPROC), other);
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA("a.MEMT+b", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    // Only the later installation goes, and MemoryProc shows again.
    EXPECT_EQ(mmioInstallIOProcA(kMem, nullptr, MMIO_REMOVEPROC), other);
    EXPECT_EQ(mmioInstallIOProcA(kMem, nullptr, MMIO_FINDPROC), MemoryProc);
    EXPECT_EQ(mmioInstallIOProcA(mmioFOURCC('N', 'O', 'N', 'E'), nullptr, MMIO_REMOVEPROC), nullptr);
    // Installing needs a procedure; a null one leaves the table as it was.
    EXPECT_EQ(mmioInstallIOProcA(kMem, nullptr, MMIO_INSTALLPROC), nullptr);
}

TEST_F(MmIo, DescendFindsChunksInsideTheirParentAndAscendSkipsThePad)
{
    // The layout: the form's type at 8, LIST at 12 with size 5 and a pad byte, "fmt " at 26,
    // "data" at 50, and the end of the form at 62. The RIFF size is thus 54, patched in once all
    // chunks are there.
    Riff r;
    r.Id("RIFF").U32(0).Id("WAVE").Chunk("LIST", {'I', 'N', 'F', 'O', 'x'}).Chunk("fmt ", std::vector<uint8_t>(16, 7));
    r.Chunk("data", {1, 2, 3});
    const uint32_t riffSize = uint32_t(r.b.size() - 8);
    std::memcpy(&r.b[4], &riffSize, 4);
    r.Id("junk").U32(0);  // after the form: outside the parent

    HMMIO h = OpenMemory(r.b);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, ck{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, riffSize);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    // The data offset is 8, but the type has been read too, so the file stands at the first inner
    // chunk.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);

    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.cksize, 3u);
    char data[3];
    ASSERT_EQ(mmioRead(h, data, 3), 3);
    EXPECT_EQ(data[2], 3);
    ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
    // The data starts at 58; 3 bytes and the pad lead to 62, the end of the form.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), LONG(8 + riffSize));

    ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
    ck.ckid = mmioFOURCC('j', 'u', 'n', 'k');
    // The chunk exists at 62, but the parent ends there, so the search stops before reading its
    // header.
    EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
    ASSERT_EQ(mmioDescend(h, &ck, nullptr, 0), MMSYSERR_NOERROR);  // the next chunk, whatever it is
    EXPECT_EQ(ck.ckid, FOURCC_LIST);
    EXPECT_EQ(ck.fccType, mmioFOURCC('I', 'N', 'F', 'O'));
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

TEST_F(MmIo, SizesFromTheFileNeverLeadPastIt)
{
    // In the huge case the LIST chunk leads to 12 + 8 + 0xFFFFFFF0 = 4294967300, still inside a
    // parent that ends at 4294967303, so it is the limit on seek positions that stops it. In 32
    // bits the sum would wrap to 4, back into the file.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut header", Riff().Id("RIFF").U32(100).Id("WA").b},
        {"huge chunk before the one sought", Riff().Id("RIFF").U32(0xFFFFFFFF).Id("WAVE").Id("LIST").U32(0xFFFFFFF0).Id("data").b},
        {"chunk cut short", Riff().Id("RIFF").U32(40).Id("WAVE").Id("fmt ").U32(16).U32(1).b},
    };
    char tmpl[] = "/tmp/mmio_testXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // In memory the procedure refuses seeks past the end; a disk file allows them.
    for (int i = 0; i < 2 * int(std::size(cases)); ++i) {
        // Half of i picks the case and its parity the medium, so each case runs in memory and then
        // on disk. The cut chunk shows the difference: the seek to 36 fails in memory, while on
        // disk it succeeds and the next read fails.
        const auto& c = cases[i / 2];
        HMMIO h = nullptr;
        if (i % 2) {
            FILE* f = std::fopen((dir + "/c.wav").c_str(), "wb");
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            std::fclose(f);
            h = mmioOpenA((dir + "/c.wav").c_str(), nullptr, MMIO_READ);
        } else {
            h = OpenMemory(c.bytes);
        }
        ASSERT_NE(h, nullptr);
        MMCKINFO riff{}, ck{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        const MMRESULT r = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF);
        // The cut may show in the first search or only in the second; both must report a chunk not
        // found and no other error.
        if (r == MMSYSERR_NOERROR)
            EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND) << c.name;
        else
            EXPECT_EQ(r, MMIOERR_CHUNKNOTFOUND) << c.name;
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

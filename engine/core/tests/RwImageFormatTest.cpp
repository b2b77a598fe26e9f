/*
 * Drives the image format registry and the image path search against a fake disk. The fixture
 * starts the engine and then swaps its file-exists function for one that logs each name and
 * answers from a set. Tests register the fake reader or writer for an extension, set a path, and
 * compare the logged probes and reads with the expected order. The logs are static, so they are
 * emptied before each test.
 */
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Records what the path search asks for; only the names in `present` exist.
struct FakeDisk {
    static std::vector<std::string> asked;
    // Holds writes as well, marked with a "write " prefix, so one log shows which function ran and
    // with what name.
    static std::vector<std::string> read;
    static std::set<std::string> present;
    static RwBool Exists(const RwChar *name)
    {
        asked.push_back(name);
        return present.count(name) != 0;
    }
    // Hands back a new image with pixels of its own; whoever asked for the read destroys it.
    static RwImage *Reader(const RwChar *name)
    {
        read.push_back(name);
        RwImage *image = RwImageCreate(2, 2, 32);
        RwImageAllocatePixels(image);
        return image;
    }
    static RwImage *Writer(RwImage *image, const RwChar *name)
    {
        read.push_back(std::string("write ") + name);
        return image;
    }
};
std::vector<std::string> FakeDisk::asked;
std::vector<std::string> FakeDisk::read;
std::set<std::string> FakeDisk::present;

class ImageFormatTest : public StartedEngine {
protected:
    void SetUp() override
    {
        // The engine has to run first, because the file function table changed below belongs to
        // it.
        StartedEngine::SetUp();
        FakeDisk::asked.clear();
        FakeDisk::read.clear();
        FakeDisk::present.clear();
        RwEngineGetFileFunctions()->exists = FakeDisk::Exists;
    }
};

TEST_F(ImageFormatTest, ReadTriesEachPathEntryInOrder)
{
    ASSERT_TRUE(RwImageRegisterFormat("png", FakeDisk::Reader, nullptr));
    // Entries are split at semicolons and put straight in front of the name, so each must end in
    // its own backslash: "a\" and "tree.png" give "a\tree.png".
    RwImageSetPath("a\\;b\\");
    FakeDisk::present = {"b\\tree.png"};
    RwImage *image = RwImageRead("tree.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FakeDisk::asked, (std::vector<std::string>{"a\\tree.png", "b\\tree.png"}));
    EXPECT_EQ(FakeDisk::read, (std::vector<std::string>{"b\\tree.png"}));
    RwImageDestroy(image);

    FakeDisk::asked.clear();
    FakeDisk::present = {"c:\\x.png"};
    image = RwImageRead("c:\\x.png");
    ASSERT_NE(image, nullptr);
    // A name with a drive letter is tried once as it stands; no path entry is put in front of it.
    EXPECT_EQ(FakeDisk::asked, (std::vector<std::string>{"c:\\x.png"}));
    RwImageDestroy(image);
}

TEST_F(ImageFormatTest, ExtensionMatchesAllLowerOrAllUpperOnly)
{
    RwImageRegisterFormat("Png", FakeDisk::Reader, nullptr);
    // "t.Png" is on the disk as well, so its failure below comes from the mixed-case extension and
    // not from a missing file. In "dir.png\t" the dot belongs to the directory, so the name has no
    // extension.
    FakeDisk::present = {"t.PNG", "t.png", "t.Png", "dir.png\\t"};
    struct Case {
        const char *name;
        bool found;
    } cases[] = {{"t.PNG", true}, {"t.png", true}, {"t.Png", false}, {"dir.png\\t", false}, {"t", false}};
    for (const Case &c : cases) {
        RwImage *image = RwImageRead(c.name);
        EXPECT_EQ(image != nullptr, c.found) << c.name;
        if (image) RwImageDestroy(image);
    }
    // Not finding a format or a file yields null without raising an error.
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
}

TEST_F(ImageFormatTest, RegisteringAgainReplacesOnlyGivenFunctions)
{
    RwImageRegisterFormat("png", FakeDisk::Reader, nullptr);
    RwImageRegisterFormat("PNG", nullptr, FakeDisk::Writer);
    RwImageRegisterFormat("averyveryverylongextension", FakeDisk::Reader, nullptr);
    // New formats go to the head of the list, so the long one comes first. Its extension is cut to
    // 18 characters behind the dot.
    const RwImageFormat *f = RwImageGetModuleData()->imageFormats;
    EXPECT_STREQ(f->lCaseExtension, ".averyveryverylonge");
    EXPECT_STREQ(f->uCaseExtension, ".AVERYVERYVERYLONGE");
    f = f->nextFormat;
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->uCaseExtension, ".PNG");
    EXPECT_EQ(f->imageRead, FakeDisk::Reader);
    EXPECT_EQ(f->imageWrite, FakeDisk::Writer);
    // "PNG" matched the "png" entry whatever its case, so no second entry was made, and the null
    // reader left the old one in place.
    EXPECT_EQ(f->nextFormat, nullptr);

    RwImage *image = RwImageCreate(1, 1, 32);
    RwImageSetPath("ignored\\");
    EXPECT_EQ(RwImageWrite(image, "out\\x.PNG"), image);
    // Writing uses the name as given: the path set above is for reading only.
    EXPECT_EQ(FakeDisk::read.back(), "write out\\x.PNG");
    EXPECT_EQ(RwImageWrite(image, "x.bmp"), nullptr);
    RwImageDestroy(image);
}

TEST_F(ImageFormatTest, FindFileFormatTriesLowerThenUpperPerCandidate)
{
    RwImageRegisterFormat("bmp", FakeDisk::Reader, nullptr);
    RwImageRegisterFormat("png", FakeDisk::Reader, nullptr);
    RwImageSetPath("a\\;b\\");
    FakeDisk::present = {"b\\tree.BMP"};
    // For each path entry the formats are tried newest first, png before bmp, each in lower and
    // then upper case. Two entries, two formats and two cases make eight probes, and the last one
    // hits.
    const RwChar *ext = RwImageFindFileFormat("tree");
    ASSERT_NE(ext, nullptr);
    EXPECT_STREQ(ext, ".BMP");
    EXPECT_EQ(FakeDisk::asked, (std::vector<std::string>{"a\\tree.png", "a\\tree.PNG", "a\\tree.bmp",
                                                         "a\\tree.BMP", "b\\tree.png", "b\\tree.PNG",
                                                         "b\\tree.bmp", "b\\tree.BMP"}));
    FakeDisk::present.clear();
    EXPECT_EQ(RwImageFindFileFormat("tree"), nullptr);
}

TEST_F(ImageFormatTest, PathGrowsBeyondItsFirstCapacity)
{
    const std::string longPath = std::string(300, 'p') + "\\;q\\";
    ASSERT_NE(RwImageSetPath(longPath.c_str()), nullptr);
    EXPECT_EQ(RwImageGetPath(), longPath);
    RwImageRegisterFormat("png", FakeDisk::Reader, nullptr);
    // The first candidate is 301 characters of path plus 404 of name, 705 in all, so the buffer
    // for joined names has to grow as well as the one for the path.
    const std::string name = std::string(400, 'n') + ".png";
    FakeDisk::present = {"q\\" + name};
    RwImage *image = RwImageRead(name.c_str());
    ASSERT_NE(image, nullptr);
    RwImageDestroy(image);
}

TEST_F(ImageFormatTest, MaskedReadFailsWithoutItsMask)
{
    RwImageRegisterFormat("png", FakeDisk::Reader, nullptr);
    FakeDisk::present = {"t.png", "m.png"};
    // An empty mask name means no mask is wanted, whereas a mask that is named but missing fails
    // the whole read.
    RwImage *image = RwImageReadMasked("t.png", "");
    ASSERT_NE(image, nullptr);
    RwImageDestroy(image);
    EXPECT_EQ(RwImageReadMasked("t.png", "missing.png"), nullptr);
    image = RwImageReadMasked("t.png", "m.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    RwImageDestroy(image);
}

}  // namespace

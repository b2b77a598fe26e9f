// Opening files: what fails, and which filter each stream reaches.
#include "GraphTestSupport.h"
#include "mediawriter/MediaWriter.h"

#include <fstream>
#include <iterator>

using namespace graphtest;

namespace {

std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const char* data, size_t size) {
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // anything opens it. With size 0 it still creates the file.
    std::ofstream(path, std::ios::binary).write(data, std::streamsize(size));
}

TEST(RenderFile, FilesThatAreNotMediaFailAndLeaveNothingInTheGraph) {
    ComScope com;
    ScratchFolder folder;
    const std::string video = folder.File("clip.wmv");
    ASSERT_TRUE(media::WriteVideo(video, {"wmv2", 25, {{64, 48, 5}}, 2},
                                  media::SolidFrames([](int) { return media::Rgb{10, 20, 30}; })));
    std::vector<char> bytes = readAll(video);
    // Makes sure that the 200 bytes kept below are a real truncation, less than a third of the
    // clip.
    ASSERT_GT(bytes.size(), 600u);
    writeAll(folder.File("header.wmv"), bytes.data(), 200);
    writeAll(folder.File("empty.wmv"), bytes.data(), 0);
    const std::string text = "This is not a video, only some text in a file.\r\n";
    writeAll(folder.File("text.wmv"), text.data(), text.size());

    struct Case {
        const char* name;
        // Zero stands for any failure: only the missing file has to give one particular code.
        HRESULT expected;
    } cases[] = {
        {"missing.wmv", VFW_E_FILE_NOT_FOUND},
        {"header.wmv", 0},
        {"empty.wmv", 0},
        {"text.wmv", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IGraphBuilder* graph = NewGraph();
        std::wstring name = Wide(folder.File(c.name));
        HRESULT hr = graph->RenderFile(name.c_str(), nullptr);
        EXPECT_TRUE(FAILED(hr));
        if (c.expected) {
            EXPECT_EQ(hr, c.expected);
        }
        IBaseFilter* left = nullptr;
        // Looks under the full path given to RenderFile, the name by which a source filter left
        // behind would be found.
        EXPECT_EQ(graph->FindFilterByName(name.c_str(), &left), VFW_E_NOT_FOUND);
        graph->Release();
    }
}

TEST(RenderFile, PathsAreResolvedWithoutRegardToCase) {
    ComScope com;
    ScratchFolder folder;
    std::filesystem::create_directories(folder.File("VIDEOS"));
    ASSERT_TRUE(media::WriteWav(folder.File("VIDEOS/Intro.wav"), 8000, 1, media::Tone(8000, 1, 0.1, 440, 8000)));
    IGraphBuilder* graph = NewGraph();
    CaptureRenderer* capture = AddCapture(graph, MEDIATYPE_Audio, L"capture");
    // Directory, file name and extension differ in case from what was written, and the separator
    // is a backslash; all must be resolved together.
    std::wstring name = Wide(folder.File("videos\\INTRO.WAV"));
    EXPECT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
    EXPECT_TRUE(capture->Connected());
    graph->Release();
    capture->Release();
}

TEST(RenderFile, EachStreamGoesToTheFirstFilterThatTakesIt) {
    ComScope com;
    ScratchFolder folder;
    const std::string video = folder.File("clip.wmv");
    ASSERT_TRUE(media::WriteVideo(video, {"wmv2", 25, {{64, 48, 3}}, 2},
                                  media::SolidFrames([](int) { return media::Rgb{200, 0, 0}; })));
    IGraphBuilder* graph = NewGraph();
    CaptureRenderer* sound = AddCapture(graph, MEDIATYPE_Audio, L"sound");
    CaptureRenderer* first = AddCapture(graph, MEDIATYPE_Video, L"first");
    // Asks for a name already in use. AddCapture accepts any success code, so the graph may add
    // the filter under another name, which the lookup of "first 1" checks.
    CaptureRenderer* second = AddCapture(graph, MEDIATYPE_Video, L"first");
    std::wstring name = Wide(video);
    // The video stream skips the sound renderer; the second renderer's name was taken.
    EXPECT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
    // The sound renderer was added first, yet its CheckMediaType refuses video, so the search has
    // to go on to the next filter.
    EXPECT_FALSE(sound->Connected());
    EXPECT_TRUE(first->Connected());
    EXPECT_FALSE(second->Connected());
    EXPECT_EQ(first->Connections(), (std::vector<std::pair<LONG, LONG>>{{64, 48}}));
    IBaseFilter* found = nullptr;
    ASSERT_EQ(graph->FindFilterByName(L"first 1", &found), S_OK);
    // Both sides must be IBaseFilter pointers, since converting to a base class can change the
    // address.
    EXPECT_EQ(found, static_cast<IBaseFilter*>(second));
    found->Release();
    // Rendered again, the same file finds no filter for its picture.
    EXPECT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
    // The first renderer is still connected from the first call, so the second copy of the picture
    // lands here. That uses up the last renderer for video, and a third call has to fail.
    EXPECT_TRUE(second->Connected());
    EXPECT_EQ(graph->RenderFile(name.c_str(), nullptr), VFW_E_CANNOT_RENDER);
    graph->Release();
    // Each capture still has the reference AddCapture took for the test, so all three outlive the
    // graph and are released here.
    for (CaptureRenderer* c : {sound, first, second}) c->Release();
}

} // namespace

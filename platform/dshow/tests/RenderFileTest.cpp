#include "dshow/DShow.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderFile, Placeholder) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    EXPECT_EQ(graph->RenderFile(L"no-such-file.wmv", nullptr), VFW_E_FILE_NOT_FOUND);
    graph->Release();
    CoUninitialize();
}

} // namespace

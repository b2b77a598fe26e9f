#pragma once
// Suites whose tests run the program on a copy of the demo set: the demo
// builder lays the set once for the suite, and each test copies it into its
// own folder. What a player's add-on would bring arrives in
// BIGFILES\DATA1.BFZ, whose members hide the main archive's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "demodata/Settings.h"
#include "demodata/TextFiles.h"

namespace e2e {

template <class Suite>
class DemoSetSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/kv_demo_set_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        set_ = folder;
        const pt::ProgramRun made = pt::RunProgram({DEMODATA_PROGRAM, set_});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(set_, ec);
    }

    static inline std::string set_;
    TestDir dir_;
};

// BIGFILES\DATA1.BFZ holding the members given, and for the unattended set
// its Game.ini.
inline void Override(bool unattended, const std::vector<std::pair<const char*, std::string>>& members)
{
    bfz::BfzWriter writer;
    if (unattended) {
        demo::Options options;
        options.autoplay = true;
        writer.Add("Game.ini", demo::IniText(demo::GameSettings(options)));
    }
    for (const auto& [path, bytes] : members) writer.Add(path, bytes);
    ASSERT_TRUE(writer.WriteFile("BIGFILES/DATA1.BFZ"));
}

}  // namespace e2e

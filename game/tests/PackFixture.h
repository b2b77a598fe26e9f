#pragma once
// A pack file system of its own, installed as the game's file functions, inside
// a temporary directory.
#include <gtest/gtest.h>

#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

class PackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTPackFileSystem = new TPackFileSystem;
        PackInstallFileFunctions(&table_);
        gFileInterface = &table_;
    }
    void TearDown() override
    {
        for (TPackArchive*& a : gTPackFileSystem->baseArchives) delete a;
        for (TPackArchive*& a : gTPackFileSystem->priorityArchives) delete a;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
    }

    // Writes the archive to `path` and adds it to the pack file system.
    void Mount(const bfz::BfzWriter& writer, const std::string& path, int priority = 0)
    {
        ASSERT_TRUE(writer.WriteFile(path));
        ASSERT_EQ(gTPackFileSystem->AddArchive(path.c_str(), priority), 1);
    }

    // The whole content of a file read through the game's file functions.
    static std::string Slurp(const char* path, const char* mode = "rb")
    {
        void* f = gFileInterface->open(path, mode);
        if (!f) return "<none>";
        std::string out;
        char buf[100];
        size_t n;
        while ((n = gFileInterface->read(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        gFileInterface->close(f);
        return out;
    }

    TestDir dir_;
    RwFileFunctions table_{};
};

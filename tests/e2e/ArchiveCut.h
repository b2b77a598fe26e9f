#pragma once
// An archive of the demo set cut short where one of its members begins, as a
// copy broken off: that member and every one stored after it lie outside the
// file. The member's place is read from the archive's directory by the
// game's own reader.
#include <gtest/gtest.h>

#include <string>

#include "TestDir.h"
#include "game/pack/PackNameKey.h"
#include "game/pack/TPackArchive.h"

namespace e2e {

// `member` as the game names it (any case, back slashes).
inline void CutArchiveBefore(const std::string& archive, std::string member)
{
    uint32_t offset = 0;
    {
        TPackArchive pack;
        ASSERT_EQ(pack.Open(archive.c_str()), 1) << archive;
        PackUpperCase(member.data());
        const TPackEntry* entry = pack.Find(member.c_str());
        ASSERT_NE(entry, nullptr) << member << " is not in " << archive;
        offset = entry->offset;
    }
    TestDir::Write(archive, TestDir::Read(archive).substr(0, offset));
}

}  // namespace e2e

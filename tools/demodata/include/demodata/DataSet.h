#pragma once
// The demo data set in memory: every file under the path the game spells
// ("PODS\\vul\\vul.dff"), with the archive it is packed into. Writing it lays
// down BIGFILES\DATA.BFZ and BIGFILES\LOC.BFZ beside the files the game reads
// straight from the disk.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

enum class Archive {
    Data,   // BIGFILES\DATA.BFZ: models, textures, sounds, settings
    Loc,    // BIGFILES\LOC.BFZ: the text table and the fonts
    Loose,  // a disk file of its own (videos)
    Kept,   // a disk file written only where none exists: the player's own (config.ini)
};

constexpr const char* kDataArchivePath = "BIGFILES\\DATA.BFZ";
constexpr const char* kLocArchivePath = "BIGFILES\\LOC.BFZ";

struct DataFile {
    std::string path;
    Archive archive;
    std::vector<uint8_t> bytes;
};

class DataSet {
public:
    // A path added twice keeps its first bytes: the builders never do it, and
    // an archive holds one member per key.
    void Add(std::string path, std::vector<uint8_t> bytes, Archive archive = Archive::Data);
    void AddText(std::string path, std::string_view text, Archive archive = Archive::Data);

    // The file of that path, matched as the game matches it (case and
    // separators aside), or null.
    const DataFile* Find(std::string_view path) const;
    const std::vector<DataFile>& Files() const { return files_; }

    // The archive's bytes: its members in the order they were added.
    std::vector<uint8_t> Pack(Archive archive) const;
    // Writes both archives and the loose files under `folder` (created as
    // needed). False, with a message naming the file, when one cannot be written.
    bool Write(const std::string& folder, std::string* error) const;

private:
    std::vector<DataFile> files_;
};

// The game's path of a file as a disk path under `folder` ('\\' becomes '/').
std::string DiskPath(const std::string& folder, std::string_view gamePath);

}  // namespace demo

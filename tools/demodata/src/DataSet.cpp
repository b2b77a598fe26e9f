#include "demodata/DataSet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "bfzpack/BfzWriter.h"

namespace demo {

namespace {

// The form under which the game finds a path: upper case, backslashes.
std::string GameKey(std::string_view path)
{
    std::string key(path);
    for (char& c : key) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

std::string DiskPath(const std::string& folder, std::string_view gamePath)
{
    std::string path(gamePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return (std::filesystem::path(folder) / path).string();
}

void DataSet::Add(std::string path, std::vector<uint8_t> bytes, Archive archive)
{
    if (Find(path)) return;
    files_.push_back({std::move(path), archive, std::move(bytes)});
}

void DataSet::AddText(std::string path, std::string_view text, Archive archive)
{
    Add(std::move(path), std::vector<uint8_t>(text.begin(), text.end()), archive);
}

const DataFile* DataSet::Find(std::string_view path) const
{
    const std::string key = GameKey(path);
    for (const DataFile& file : files_)
        if (GameKey(file.path) == key) return &file;
    return nullptr;
}

std::vector<uint8_t> DataSet::Pack(Archive archive) const
{
    bfz::BfzWriter writer;
    for (const DataFile& file : files_)
        if (file.archive == archive) writer.Add(file.path, file.bytes);
    return writer.Build();
}

bool DataSet::Write(const std::string& folder, std::string* error) const
{
    auto fail = [&](const std::string& path) {
        if (error) *error = "cannot write " + path;
        return false;
    };
    for (auto [archive, path] : {std::pair{Archive::Data, kDataArchivePath}, std::pair{Archive::Loc, kLocArchivePath}}) {
        const std::string disk = DiskPath(folder, path);
        if (!WriteBytes(disk, Pack(archive))) return fail(disk);
    }
    for (const DataFile& file : files_) {
        if (file.archive != Archive::Loose && file.archive != Archive::Kept) continue;
        const std::string disk = DiskPath(folder, file.path);
        if (file.archive == Archive::Kept && std::filesystem::exists(disk)) continue;
        if (!WriteBytes(disk, file.bytes)) return fail(disk);
    }
    return true;
}

}  // namespace demo

/*
 * Answers version queries from a block built in memory rather than from the resources of a file.
 * The size call and the data call each build the block afresh for the module's base name, so a
 * caller asks for the size, allocates, fetches, and then looks values up in its own copy. A
 * version staged through the test hooks comes first, then the fixed one for dsound.dll; a module
 * with neither fails. The lookup works on the caller's block alone and shares no state with the
 * other calls.
 */
#include "mmsys/FileVersion.h"

#include "TestHooks.h"
#include "platwin/WinError.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// The version the sound layer answers as "dsound.dll": a DirectSound of the
// DirectX 8 generation.
constexpr const char* kSoundLayerVersion = "4.9.0.0";
constexpr WORD kLanguage = 0x0409;  // English (United States)
constexpr WORD kCodePage = 0x04E4;  // Windows-1252
constexpr uint32_t kMagic = 0x4956564Bu;  // "KVVI"

std::string BaseName(const char* path)
{
    // The last separator wins: "C:\WINDOWS\DSOUND.DLL" gives "DSOUND.DLL". A path that ends in a
    // separator gives an empty name.
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    return base;
}

void Append(std::vector<uint8_t>& block, const void* bytes, size_t count)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    block.insert(block.end(), b, b + count);
}

void AppendU32(std::vector<uint8_t>& block, uint32_t value) { Append(block, &value, 4); }

// The block: magic, total size, then entries {key length, value length, key
// with its NUL, value}, the value and the next entry aligned to 4 bytes.
void AppendEntry(std::vector<uint8_t>& block, const std::string& key, const void* value, uint16_t length)
{
    const uint16_t keyLength = static_cast<uint16_t>(key.size() + 1);
    Append(block, &keyLength, 2);
    Append(block, &length, 2);
    Append(block, key.c_str(), keyLength);
    while (block.size() % 4) block.push_back(0);
    Append(block, value, length);
    while (block.size() % 4) block.push_back(0);
}

bool BuildBlock(const char* fileName, std::vector<uint8_t>& block)
{
    if (!fileName) return false;
    const std::string module = BaseName(fileName);
    std::optional<std::string> version;
    // A hook that returns true decides even when it gives no version, so a module taken away by a
    // test does not fall back to the built-in answer.
    if (!(mmsys::gTestHooks && mmsys::gTestHooks->StagedVersion(module, &version)) &&
        strcasecmp(module.c_str(), "dsound.dll") == 0)
        version = kSoundLayerVersion;
    if (!version) return false;
    AppendU32(block, kMagic);
    // Holds the place of the total size, which is known only after the last entry and is then
    // written over at offset 4.
    AppendU32(block, 0);
    const WORD translation[2] = {kLanguage, kCodePage};
    AppendEntry(block, "\\VarFileInfo\\Translation", translation, sizeof translation);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", kLanguage, kCodePage);
    for (const char* name : {"FileVersion", "ProductVersion"})
        AppendEntry(block, std::string(prefix) + name, version->c_str(), static_cast<uint16_t>(version->size() + 1));
    const uint32_t total = static_cast<uint32_t>(block.size());
    std::memcpy(block.data() + 4, &total, 4);
    return true;
}

}  // namespace

namespace mmsys {
constinit TestHooks* gTestHooks = nullptr;
}

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle)
{
    if (handle) *handle = 0;
    std::vector<uint8_t> block;
    if (!BuildBlock(fileName, block)) {
        SetLastError(ENOENT);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD length, void* data)
{
    std::vector<uint8_t> block;
    if (!BuildBlock(fileName, block)) {
        SetLastError(ENOENT);
        return FALSE;
    }
    if (!data || length < block.size()) {
        SetLastError(ENOBUFS);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length)
{
    if (!block || !subBlock || !buffer || !length) return FALSE;
    const uint8_t* base = static_cast<const uint8_t*>(block);
    uint32_t magic, total;
    std::memcpy(&magic, base, 4);
    std::memcpy(&total, base + 4, 4);
    if (magic != kMagic) return FALSE;
    size_t at = 8;
    while (at + 4 <= total) {
        uint16_t keyLength, valueLength;
        std::memcpy(&keyLength, base + at, 2);
        std::memcpy(&valueLength, base + at + 2, 2);
        // This must mirror the padding of AppendEntry. The first entry is at 8: its key of 25
        // bytes starts at 12, the value at 37 rounded up to 40, and its 4 bytes end at 44, where
        // the next entry starts.
        const size_t key = at + 4, value = (key + keyLength + 3) & ~size_t(3), end = value + valueLength;
        // The end is tested first, so the key's last byte is read only when it lies within the
        // total. The NUL found there stops the compare below.
        if (keyLength == 0 || end > total || base[key + keyLength - 1] != 0) return FALSE;
        // The answer points into the caller's block and lives only as long as that block.
        if (strcasecmp(reinterpret_cast<const char*>(base + key), subBlock) == 0) {
            *buffer = const_cast<uint8_t*>(base + value);
            *length = valueLength;
            return TRUE;
        }
        at = (end + 3) & ~size_t(3);
    }
    return FALSE;
}

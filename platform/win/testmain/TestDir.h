#pragma once
// Runs a test inside a fresh temporary directory (the game's and the engine's
// paths are relative to the current directory) and removes it afterwards.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

class TestDir {
public:
    TestDir()
    {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/kv_test_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("no temporary directory");
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~TestDir()
    {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    // Writes `bytes` to a path relative to the directory, creating folders.
    static void Write(const std::string& path, std::string_view bytes)
    {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path old_;
    std::string dir_;
};

#pragma once
// The demo data set written into a scratch folder under /tmp for one
// benchmark program: written once, removed at exit.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "demodata/DemoData.h"

class DemoFolder {
public:
    explicit DemoFolder(const demo::Options& options = {})
    {
        char dir[] = "/tmp/kv_e2e_XXXXXX";
        if (!::mkdtemp(dir)) return;
        dir_ = dir;
        std::string error;
        ready_ = demo::WriteDemoData(dir_, options, &error);
        if (!ready_) std::fprintf(stderr, "demo data: %s\n", error.c_str());
    }
    ~DemoFolder()
    {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Path() const { return dir_; }

private:
    std::string dir_;
    bool ready_ = false;
};

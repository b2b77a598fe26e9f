// The module versions of FileVersionTesting.h, answered through the layer's
// test hooks, which this file installs as the program starts.
#include "TestHooks.h"
#include "mmsys/FileVersionTesting.h"

#include <strings.h>

#include <map>
#include <mutex>

namespace {

// Makes "DSOUND.DLL" and "dsound.dll" the same key, so a module is found however its caller spells
// it.
struct LessNoCase {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

class Staging final : public mmsys::TestHooks {
public:
    // The hook pointer is constant-initialized, so no later start-up step can reset it after this
    // constructor has run.
    Staging() { mmsys::gTestHooks = this; }
    ~Staging() { mmsys::gTestHooks = nullptr; }

    bool StagedVersion(const std::string& module, std::optional<std::string>* version) override
    {
        std::lock_guard hold(lock);
        auto it = versions.find(module);
        if (it == versions.end()) return false;
        *version = it->second;
        return true;
    }

    std::mutex lock;
    std::map<std::string, std::optional<std::string>, LessNoCase> versions;
};

Staging gStaging;

}  // namespace

void MmsysSetFileVersion(const char* module, const char* fileVersion)
{
    if (!module) return;
    std::lock_guard hold(gStaging.lock);
    // A null version is stored as an empty entry, not erased: the lookup then still answers true
    // and the built-in version stays hidden.
    gStaging.versions[module] = fileVersion ? std::optional<std::string>(fileVersion) : std::nullopt;
}

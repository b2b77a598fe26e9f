#pragma once
// The layer's one seam for tests. The test library (plat_mmsys_testing)
// installs its hooks here as its program starts; the programs install none,
// and the system modules then answer the versions of the layers.
#include <optional>
#include <string>

namespace mmsys {

class TestHooks {
public:
    // Whether a test set the version of the module (a file name without its
    // folder): true, with the version or with none for a module taken away.
    virtual bool StagedVersion(const std::string& module, std::optional<std::string>* version) = 0;

protected:
    ~TestHooks() = default;
};

extern constinit TestHooks* gTestHooks;

}  // namespace mmsys

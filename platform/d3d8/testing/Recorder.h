#pragma once
// The recording back end's log, adapters and staged failures (one per process).
#include "d3d8/D3D8Backend.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

namespace d3d8 {

class Recorder {
public:
    static Recorder& instance();

    void reset();
    std::vector<D3D8FakeAdapter> adapters();
    void setAdapters(const std::vector<D3D8FakeAdapter>& adapters);

    // A staged failure of method, consumed; empty when the call should run.
    std::optional<HRESULT> staged(const std::string& method);
    void failNext(const std::string& method, HRESULT hr, int times);
    void log(D3D8Call call);
    std::vector<D3D8Call> calls();
    void clearCalls();
    void injectLoss() { lossPending_ = true; }
    // Whether a loss was injected since the last call; clears it.
    bool takeLoss() { return lossPending_.exchange(false); }
    void setLiveCounter(std::function<int()> counter);
    int liveDefaultPool();

    template <class... A>
    static D3D8Call call(const char* method, const A&... args) {
        return D3D8Call{method, {toArg(args)...}};
    }

private:
    template <class T>
    static uint64_t toArg(const T& v) {
        if constexpr (std::is_pointer_v<T>) {
            using P = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_convertible_v<const P*, const IUnknown8*>)
                return D3D8RecordingId(v);
            else
                return v ? 1 : 0;
        } else if constexpr (std::is_floating_point_v<T>) {
            float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            return bits;
        } else {
            return uint64_t(v);
        }
    }

    std::mutex lock_;
    std::vector<D3D8FakeAdapter> adapters_;
    std::vector<D3D8Call> calls_;
    std::map<std::string, std::vector<HRESULT>> staged_;
    std::atomic<bool> lossPending_{false};
    std::function<int()> liveCounter_;
};

} // namespace d3d8

#pragma once
// A loop-back subnet held for one race. Two races on the same addresses at
// once (a second run of a test, another tree's run, stations left over from
// a killed run) take each other's ports: the second host cannot create its
// game, and joiners may join the other race.
#include <cstddef>
#include <cstdint>

namespace netrace {

class SubnetClaim {
public:
    // The first subnet from `first` on (to 254) that no other claim holds and
    // where no station address 127.0.<subnet>.1 .. .<stations> has `port`
    // taken. The claim lasts as long as this object (or its process).
    SubnetClaim(int first, size_t stations, uint16_t port);
    ~SubnetClaim();
    SubnetClaim(const SubnetClaim&) = delete;
    SubnetClaim& operator=(const SubnetClaim&) = delete;

    // -1 when every subnet was taken.
    int Subnet() const { return subnet_; }

private:
    int subnet_ = -1;
    int lock_ = -1;
};

}  // namespace netrace

#pragma once
// The IDs of one category given out, as runs of consecutive IDs given to one
// node: the primary records every grant it makes, every node the IDs it was
// given. Not locked: its owner's lock covers it.
#include <cstdint>
#include <map>

namespace netkit {

class IDGrants {
public:
    void Record(uint32_t ulFirst, uint32_t ulLast, uint32_t ulNode);
    // The node the ID was given to; 0 when no grant holds it.
    uint32_t Find(uint32_t ulID) const;

private:
    struct Run {
        uint32_t ulLast;
        uint32_t ulNode;
    };
    // By first ID; runs do not overlap.
    using Runs = std::map<uint32_t, Run>;

    // Gives ulFirst..ulLast, which no run holds, to ulNode; itNext is the run
    // after them. Returns the run that holds them.
    Runs::iterator Hold(uint32_t ulFirst, uint32_t ulLast, uint32_t ulNode, Runs::iterator itNext);

    Runs m_mRuns;
};

}  // namespace netkit

#pragma once

// A machine whose divisions are scripted, for the debug context tests and
// benchmark: it divides every behaviour into clones of fixed children, with a
// fixed division type and alignment, and builds the behaviours it is given
// traces for.

#include <memory>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {

// An explicit machine (of a, b and c) that divides every behaviour into clones
// of the given children with the given division type and alignment; with no
// children it does not divide. It may fire a canceller while dividing.
class ScriptedMachine : public MutableEnumeratedMachine {
public:
    ScriptedMachine(unsigned int type, unsigned int alignment, std::vector<std::unique_ptr<Behaviour>> children = {})
        : MutableEnumeratedMachine({{0, a, 0}, {0, b, 0}, {0, c, 0}}), type_(type), alignment_(alignment),
          children_(std::move(children))
    {
        finalise();
    }

    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const&, Task*, Canceller*) const override
    {
        return children();
    }
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const&, Task*, Canceller*) const override
    {
        return children();
    }
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const&, Task*, Canceller*) const override
    {
        return children();
    }
    unsigned int division_type(Behaviour const&) const override { return children_.empty() ? 0 : type_; }
    unsigned int division_alignment(Behaviour const&) const override { return alignment_; }

    mutable unsigned int divisions = 0;
    // Fired during each division; with cut_short the division then yields nothing.
    Canceller* fire = nullptr;
    bool cut_short = false;

private:
    std::unique_ptr<Behaviours> children() const
    {
        ++divisions;
        if (fire != nullptr)
            fire->cancel();
        if (children_.empty() || cut_short)
            return nullptr;
        auto copies = std::make_unique<Behaviours>();
        for (auto const& child : children_)
            copies->push_back(child->clone());
        return copies;
    }

    unsigned int type_;
    unsigned int alignment_;
    std::vector<std::unique_ptr<Behaviour>> children_;
};

using Scripted = boost::intrusive_ptr<ScriptedMachine>;

inline Scripted leaf_machine()
{
    return Scripted(new ScriptedMachine(0, 0));
}

// A behaviour of the machine in state 0 throughout; a loop from loop_start when it is not negative.
inline std::unique_ptr<Behaviour> behaviour(MachinePtr const& machine, std::vector<unsigned int> const& trace,
                                            int loop_start = -1)
{
    std::vector<std::unique_ptr<Node>> path;
    for (std::size_t i = 0; i <= trace.size(); ++i)
        path.push_back(std::make_unique<IntNode>(0));
    if (loop_start >= 0)
        return std::make_unique<LoopBehaviour>(machine, path, trace, static_cast<unsigned int>(loop_start));
    return std::make_unique<TraceBehaviour>(machine, path, trace, INVALID_EVENT);
}

// The behaviours as one list.
template <class... Children>
std::vector<std::unique_ptr<Behaviour>> list(Children... children)
{
    std::vector<std::unique_ptr<Behaviour>> result;
    (result.push_back(std::move(children)), ...);
    return result;
}

} // namespace Corvane::Testing

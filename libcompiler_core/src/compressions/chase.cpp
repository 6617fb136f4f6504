/*
 * Explores a chased process by walking along first taus until it reaches a process without one,
 * then reports that process's transitions with each successor wrapped in the chase again. Each
 * step buffers what it sees, because a tau may come after visible transitions that must then be
 * dropped. With P offering a to Q and tau to R, and R offering only b to S, the visitor sees just
 * b, leading to the chase of S.
 */
#include "compressions/chase.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/machine_constructor_factory.h"
#include "lts/events.h"
#include "processes/compressed_process.h"

namespace Corvane::ProcessCompiler {

namespace {

// What one visit of a process found: its first tau target, or else its other transitions.
struct ChaseStep {
    ProcessPtr target;
    std::vector<std::pair<unsigned int, ProcessPtr>> transitions;
};

} // namespace

bool Chase_::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                               ProcessPtr const& process) const
{
    CompressionPtr const self(const_cast<Chase_*>(this));
    // Compares by structure, since exploring may build a new object for a process already passed;
    // identity alone could miss the cycle and loop forever.
    std::unordered_set<ProcessPtr, ProcessHash, ProcessEqual> chased;
    ProcessPtr current = process;
    ChaseStep step;
    for (;;) {
        bool const finished = current->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
            // Later transitions are ignored by returning true, as false would end the visit and be
            // taken below for a failure.
            if (step.target)
                return true;
            if (event != TAU)
                step.transitions.emplace_back(event, successor);
            else if (successor)
                step.target = successor;
            return true;
        });
        if (!finished)
            return false;
        if (!step.target)
            break;
        chased.insert(current);
        if (chased.count(step.target) != 0)
            return Compression::visit_transitions(source, visitor, step.target);
        current = std::move(step.target);
        step = ChaseStep();
    }
    for (auto const& [event, successor] : step.transitions)
        if (!visitor(event, ProcessPtr(new CompressedProcess(self, successor))))
            return false;
    return true;
}

} // namespace Corvane::ProcessCompiler

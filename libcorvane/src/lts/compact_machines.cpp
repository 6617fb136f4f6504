/*
 * Copies machines by writing them to an in-memory archive and reading them back, after two
 * measurements have shown that each is small enough. Both measurements walk the component graph
 * with an explicit stack and a visited set, and both take a limit at which they may stop early.
 * The copy is all or nothing: one oversized machine or an archive exception gives an empty result.
 */
#include "lts/compact_machines.h"

#include <set>
#include <sstream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/high_level_machine.h"
#include "lts/tabular_enumerated_machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane {

// A tabular machine with 40 transitions counts 50; a high-level one with 2 formats of 3 rules each
// counts 10 + 2 + 6 = 18, plus its components. Once the sum passes stop_above the walk ends, so a
// larger result is only a partial sum.
unsigned long compact_machines_estimate(Machine& machine, unsigned long stop_above)
{
    unsigned long estimate = 0;
    // Machines are marked when pushed, the root included, so one reached along several paths is
    // stacked and counted once.
    std::set<Machine*> visited{&machine};
    std::vector<Machine*> stack{&machine};
    while (!stack.empty()) {
        Machine* current = stack.back();
        stack.pop_back();
        estimate += 10;
        if (auto* tabular = current->view_as_tabular_enumerated_machine()) {
            estimate += tabular->transition_count();
        } else if (auto* high_level = current->view_as_high_level_machine()) {
            estimate += high_level->compiled_formats().size();
            for (auto const& format : high_level->compiled_formats())
                estimate += format.rules.size();
        }
        for (auto const& component : current->component_machines())
            if (visited.insert(component.get()).second)
                stack.push_back(component.get());
        if (estimate > stop_above)
            break;
    }
    return estimate;
}

unsigned long compact_machines_rule_table_words(Machine& machine, unsigned long stop_above)
{
    unsigned long words = 0;
    std::set<Machine*> visited{&machine};
    std::vector<Machine*> stack{&machine};
    // The limit is tested between machines: the tables of the current one are added whole, so the
    // result can overshoot stop_above.
    while (!stack.empty() && words <= stop_above) {
        Machine* current = stack.back();
        stack.pop_back();
        if (auto* high_level = current->view_as_high_level_machine()) {
            for (auto const& format : high_level->compiled_formats()) {
                for (BitSet const& rules : format.active_rules)
                    words += rules.word_count();
                for (auto const& by_state : format.acceptance_rules)
                    for (auto const& by_acceptance : by_state)
                        for (BitSet const& rules : by_acceptance)
                            words += rules.word_count();
            }
        }
        for (auto const& component : current->component_machines())
            if (visited.insert(component.get()).second)
                stack.push_back(component.get());
    }
    return words;
}

std::vector<boost::intrusive_ptr<Machine>> compact_machines(std::vector<boost::intrusive_ptr<Machine>> const& machines)
{
    // The limit doubles as the stopping point, which is enough because only "above or not" matters
    // here. A measure of exactly 999999 is still copied.
    for (auto const& machine : machines)
        if (compact_machines_estimate(*machine, compact_machines_cut_off) > compact_machines_cut_off ||
            compact_machines_rule_table_words(*machine, compact_machines_cut_off) > compact_machines_cut_off)
            return {};
    try {
        std::stringstream stream;
        {
            // The inner scope destroys the output archive, completing its writes to the stream,
            // before the input archive starts reading.
            boost::archive::binary_oarchive out(stream);
            out << machines;
        }
        std::vector<boost::intrusive_ptr<Machine>> copies;
        boost::archive::binary_iarchive in(stream);
        in >> copies;
        return copies;
    } catch (boost::archive::archive_exception const&) {
        return {};
    }
}

} // namespace Corvane

#pragma once

// Node paths of explicit machines written as state numbers, small random
// explicit machines, and a one-worker setting for checks that must stop at the
// same pair each run, for the behaviour, counterexample and reconstruction tests.

#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "runtime/options.h"

namespace Corvane::Testing {

// A negative state stands for an absent entry.
inline std::vector<std::unique_ptr<Node>> nodes(std::initializer_list<int> states)
{
    std::vector<std::unique_ptr<Node>> path;
    for (int state : states)
        path.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(static_cast<unsigned int>(state)));
    return path;
}

inline unsigned int state_of(Node const& node)
{
    return static_cast<IntNode const&>(node).state();
}

// Up to max_states states over the events 2 to 4 and tau, rooted at 0; about
// one move in five is internal.
inline boost::intrusive_ptr<MutableEnumeratedMachine> random_machine(std::mt19937& random, unsigned int max_states)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    unsigned int const states = 1 + static_cast<unsigned int>(random() % max_states);
    for (unsigned int s = 0; s < states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < states; ++s)
        for (unsigned int k = random() % 4; k > 0; --k)
            machine->add_transition(s, random() % 5 == 0 ? TAU : 2 + static_cast<unsigned int>(random() % 3),
                                    static_cast<unsigned int>(random() % states));
    machine->finalise();
    return machine;
}

// Checks run on one worker for the lifetime of the object.
class OneWorker {
public:
    OneWorker() { Options::set_value("refinement.bfs.workers", "1"); }
    ~OneWorker() { Options::reset_value("refinement.bfs.workers"); }
    OneWorker(OneWorker const&) = delete;
    OneWorker& operator=(OneWorker const&) = delete;
};

// The visible events of a trace.
inline std::vector<unsigned int> visible(std::vector<unsigned int> const& trace)
{
    std::vector<unsigned int> events;
    for (unsigned int event : trace)
        if (event > TAU)
            events.push_back(event);
    return events;
}

} // namespace Corvane::Testing

#pragma once

// A behaviour: a path through one machine (the nodes it passes and the events
// between them) and how it ends. The classes tell the ending; a program
// switches on them with dynamic casts. In a trace, TAU is an internal move and
// INVALID_EVENT a step in which this machine took no part while the system
// around it moved.

#include <memory>
#include <vector>

#include "orvel/export.h"
#include "orvel/lts/events.h"

namespace Orvel::LTS {
class Machine;
class Node;
} // namespace Orvel::LTS

namespace Orvel::Assertions {

struct BehaviourAccess;

// Immutable; held through shared pointers, and usable after the assertion,
// session or debug context that made it are gone. Any thread may read it.
class ORVEL_EXPORT Behaviour {
public:
    // A node path entry may be empty where no state is known.
    Behaviour(const std::shared_ptr<LTS::Machine>& machine, const std::vector<std::shared_ptr<LTS::Node>>& node_path,
              const std::vector<LTS::CompiledEvent>& trace);
    virtual ~Behaviour();
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    std::shared_ptr<LTS::Machine> machine() const;
    const std::vector<std::shared_ptr<LTS::Node>>& node_path() const;
    const std::vector<LTS::CompiledEvent>& trace() const;

private:
    friend struct BehaviourAccess;
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace Orvel::Assertions

#pragma once

// The private side of counterexamples and behaviours: the engine copy each
// converted object keeps (debug contexts divide it), what keeps the objects of
// a check usable after the assertion and the session are gone, and the two
// factories that convert the engine's counterexamples and behaviours.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "api/hidden.h"
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/counterexample/counterexample.h"
#include "orvel/lts/machine.h"
#include "orvel/lts/node.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane::ProcessCompiler {
class Session;
}

namespace Orvel::Assertions {

// Where the counterexamples of one check come from. Their machines may lean on
// the engine assertion that explored them and on the compiler session that
// built them, so every counterexample and behaviour of the check holds both:
// not the interface's assertion record, which holds the counterexamples and
// would make a cycle.
struct CheckOrigin {
    boost::intrusive_ptr<Corvane::Assertion> assertion;
    std::shared_ptr<Corvane::ProcessCompiler::Session> session;
};

struct ORVEL_HIDDEN Counterexample::Data {
    // Declared first, so that it goes last.
    std::shared_ptr<CheckOrigin const> origin;
    // Empty for a counterexample a program built.
    std::unique_ptr<Corvane::Counterexample> engine;
};

struct ORVEL_HIDDEN Behaviour::Data {
    std::shared_ptr<CheckOrigin const> origin;
    std::shared_ptr<LTS::Machine> machine;
    std::vector<std::shared_ptr<LTS::Node>> node_path;
    std::vector<LTS::CompiledEvent> trace;
    std::unique_ptr<Corvane::Behaviour> engine;
};

struct CounterexampleAccess {
    static Counterexample::Data& data(Counterexample const& counterexample) { return *counterexample.data_; }
};

struct BehaviourAccess {
    static Behaviour::Data& data(Behaviour const& behaviour) { return *behaviour.data_; }
};

// Converts the counterexamples a check found. Any thread; each call makes new objects.
class CounterexampleFactory {
public:
    // The class by the engine's type code, its behaviours converted, and a
    // clone of the engine counterexample kept. An unknown code is liborvel's
    // own fault: the process stops.
    static std::unique_ptr<Counterexample> construct(Corvane::Counterexample const& counterexample,
                                                     std::shared_ptr<CheckOrigin const> const& origin);
};

class BehaviourFactory {
public:
    // The class by the engine's type code, with its machine (of the origin's
    // session), cloned nodes, trace and a clone of the engine behaviour. An
    // unknown code stops the process.
    static std::unique_ptr<Behaviour> convert(Corvane::Behaviour const& behaviour,
                                              std::shared_ptr<CheckOrigin const> const& origin);
};

} // namespace Orvel::Assertions

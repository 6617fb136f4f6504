#pragma once

#include <memory>

namespace Corvane {

// The result of a failed check: one behaviour of the machine under test, or a
// specification and an implementation behaviour. Front ends switch on type()
// and downcast to the class the code names.
class Counterexample {
public:
    using Type = unsigned int;

    // Rebuilds a full counterexample after the search from what a checker knew
    // at the violating state.
    class Reconstructor {
    public:
        virtual ~Reconstructor() = default;
    };

    virtual ~Counterexample() = default;
    virtual std::unique_ptr<Counterexample> clone() const = 0;
    virtual Type type() const = 0;
};

} // namespace Corvane

#pragma once

// The family of machine constructors a compilation uses. Every machine the
// session registers records the kind of the factory that built it, so that
// machines of different factories are never taken for one another. The
// constructors the factory makes are added with the compiler's constructors.

#include <cstdint>

namespace Corvane::ProcessCompiler {

// Makes the machine constructors of one compilation. Factories are process-wide
// singletons, shared read-only by every thread.
class MachineConstructorFactory {
public:
    // 0 is the standard factory.
    using Kind = std::uint8_t;

    virtual ~MachineConstructorFactory() = default;
    virtual Kind kind() const = 0;
};

} // namespace Corvane::ProcessCompiler

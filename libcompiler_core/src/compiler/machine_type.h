#pragma once

// What kind of machine a constructor or a compression yields.

#include <cstdint>

namespace Corvane::ProcessCompiler {

// 0 an explicit (tabular) machine, 1 a high-level machine, 2 a machine whose
// states are computed on demand from another one.
enum MachineType : std::uint8_t { LowLevelMachine = 0, HighLevelMachineType = 1, LazyMachine = 2 };

} // namespace Corvane::ProcessCompiler

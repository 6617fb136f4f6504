#pragma once

// Event numbers. A session numbers the events of its script; machines,
// traces and acceptances speak of events by these numbers.

#include <cstdint>

namespace Orvel::LTS {

using CompiledEvent = std::uint32_t;

// No event.
constexpr CompiledEvent INVALID_EVENT = 0;
// The internal, invisible event; visible events are numbered from 2.
constexpr CompiledEvent TAU = 1;

} // namespace Orvel::LTS

#pragma once

namespace Corvane {

// Events are unsigned 32-bit numbers shared by every machine of a check.
// Where an operation takes an event, INVALID_EVENT means "any event".
constexpr unsigned int INVALID_EVENT = 0;
// The internal, invisible event; visible events are numbered from 2.
constexpr unsigned int TAU = 1;

} // namespace Corvane

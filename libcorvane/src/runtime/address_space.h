#pragma once

// The address-space limit of the process (RLIMIT_AS, set by `ulimit -v` or a
// batch scheduler) and the sizes of reservations fitted within it. Every
// reservation of address space counts against that limit when it is made, used
// or not: a store's chunks, block caches, thread stacks, the system allocator's
// heaps. Without a limit they keep their full sizes, which cost nothing until
// touched; under one they shrink to a share of it, so that a check that fits in
// the limit is not stopped by room it never uses.

#include <cstdint>
#include <optional>

namespace Corvane {

// The soft limit on the address space, in bytes; nothing when none is set.
std::optional<std::uint64_t> address_space_limit();

// The address space the process has mapped now, in bytes.
std::uint64_t address_space_in_use();

// `wanted` bytes, or under an address-space limit at most the limit divided by
// `share` (but never less than `least`, nor more than `wanted`).
std::uint64_t fit_to_address_space(std::uint64_t wanted, std::uint64_t share, std::uint64_t least);

// The same for a given limit (none: `wanted`).
std::uint64_t fit_to_limit(std::optional<std::uint64_t> limit, std::uint64_t wanted, std::uint64_t share,
                           std::uint64_t least);

// Under an address-space limit, bounds how many heaps the system allocator
// makes for threads (each reserves 64 MiB) to a share of the limit. Called once
// at start-up, before threads allocate.
void fit_allocator_to_address_space();

} // namespace Corvane

#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"

namespace Corvane {

// Machines whose copy would cost more than this (10 per machine reached plus
// their transitions) are not copied.
constexpr unsigned long compact_machines_cut_off = 999999;

// Fresh, densely laid out deep copies of the machines, in order, made through
// a binary archive in memory; machines shared among them stay shared. Empty
// when some machine is too large to copy or cannot be archived.
std::vector<boost::intrusive_ptr<Machine>> compact_machines(std::vector<boost::intrusive_ptr<Machine>> const& machines);

// The copy estimate of one machine and everything below it, each machine counted once.
unsigned long compact_machines_estimate(Machine& machine, unsigned long stop_above);

} // namespace Corvane

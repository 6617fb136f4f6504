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
// when some machine is too large to copy (by its estimate or by its rule
// tables) or cannot be archived.
std::vector<boost::intrusive_ptr<Machine>> compact_machines(std::vector<boost::intrusive_ptr<Machine>> const& machines);

// The copy estimate of one machine and everything below it, each machine counted once.
unsigned long compact_machines_estimate(Machine& machine, unsigned long stop_above);

// The 64-bit words of the per-state rule tables (enabled rules, and rules per
// minimal acceptance) of the high-level machines in one machine and everything
// below it, each machine counted once; counting stops once above stop_above.
// The estimate leaves these tables out, yet they grow with leaf states times
// rules: a leaf of 10,000 states in a format of 20,000 rules holds 3 million
// words, whose copy would cost more than the check it is made for.
unsigned long compact_machines_rule_table_words(Machine& machine, unsigned long stop_above);

} // namespace Corvane

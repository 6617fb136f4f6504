#pragma once

// The prioritise compression: a transition is withheld while one of higher
// priority is possible. In its set form each set has priority over every later
// set; in its pair form the first event of a pair has priority over the second.

#include <utility>
#include <vector>

#include "compressions/compression.h"
#include "lts/bit_set.h"

namespace Corvane::ProcessCompiler {

// Shared and immutable once made.
class Prioritise : public Compression {
public:
    using EventPair = std::pair<unsigned int, unsigned int>;

    // At least one set; tau joins the first.
    explicit Prioritise(std::vector<BitSet> const& sets);
    explicit Prioritise(std::vector<EventPair> const& pairs);

    std::vector<BitSet> const& event_sets() const { return sets_; }
    std::vector<EventPair> const& pairs() const { return pairs_; }

    bool operator==(Compression const& other) const override;
    std::uint64_t hash_code() const override;
    Kind kind() const override { return PrioritiseKind; }
    bool supports_semantic_model(SemanticModel) const override { return true; }
    MachineType machine_type() const override { return LazyMachine; }
    bool is_prioritise_safe() const override { return true; }
    bool is_semantic_model_dependent() const override { return false; }
    bool is_semantics_preserving() const override { return false; }
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override;
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           ProcessPtr const& process) const override;
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const override;

private:
    bool visit_set_form(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                        ProcessPtr const& process) const;
    bool visit_pair_form(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                         ProcessPtr const& process) const;
    void print_parameters(SessionPrinter& printer) const;

    std::vector<BitSet> sets_;
    std::vector<EventPair> pairs_;
};

} // namespace Corvane::ProcessCompiler

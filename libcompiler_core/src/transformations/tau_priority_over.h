#pragma once

// Tau priority: an assertion checked as if tau, and the events of a first set,
// had priority over the events of a second set. Both sides of the assertion
// are put under one prioritise compression, built from the two sets when the
// transformation is first applied; the compiled machines are left as they are.

#include <memory>

#include "compressions/compression.h"
#include "expressions/expression.h"
#include "transformations/process_transformation.h"

namespace Corvane::ProcessCompiler {

// Owned by one assertion; one thread at a time (the compression is built
// without a lock). Once built, the compression is shared with every
// compressed process made from it.
class TauPriorityOver : public ProcessTransformation {
public:
    // Takes both expressions; the callers' owners are left empty.
    TauPriorityOver(Session& session, std::unique_ptr<EventSetExpression>& first,
                    std::unique_ptr<EventSetExpression>& second);

    // The process under the prioritise compression, built on the first call.
    // An evaluation error of either set passes through and leaves both
    // expressions in place, so the next call evaluates them again.
    ProcessPtr transform_implementation(ProcessPtr const& process, Task* task, Canceller* canceller) override;
    // The same as the implementation side.
    ProcessPtr transform_specification(ProcessPtr const& process, Task* task, Canceller* canceller) override;
    // ":[tau priority over]: " and the second set: its expression's text until
    // the compression exists, the compiled set afterwards.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

    // Null until the first transformation.
    CompressionPtr const& compression() const { return compression_; }
    EventSetExpression const* first_set() const { return first_.get(); }
    EventSetExpression const* second_set() const { return second_.get(); }

private:
    void build_compression();

    std::unique_ptr<EventSetExpression> first_;
    std::unique_ptr<EventSetExpression> second_;
    CompressionPtr compression_;
};

} // namespace Corvane::ProcessCompiler

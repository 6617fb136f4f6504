#pragma once
// The evaluator's state: an immutable snapshot of every top-level binding made so far, with the print
// statements and assertions of the last file bound. The stages that make and read snapshots are in
// environment.h; this file only holds the data, so the desugarer can build a snapshot without them.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/ast.h"

namespace ScriptFront {

// A print statement of a loaded file, ready to evaluate.
struct CompiledPrintStatement {
    SourceSpan span;
    std::string text; // the expression as written
    const Core* code = nullptr;
};

// An assertion of a loaded file (or an interactive one) with its expressions desugared, not evaluated.
// The parsed assertion gives its form, model, property, options and spans.
struct CompiledAssertion {
    enum class Kind : uint8_t { Refinement, PropertyCheck, Negation }; // in the order of Assertion::Form

    AssertionPtr source;
    const Core* specification = nullptr; // refinement
    const Core* implementation = nullptr; // refinement
    const Core* process = nullptr; // property check
    std::vector<const Core*> trace; // has trace: the events
    std::vector<const Core*> tauPriority; // per option: a tau priority's event set, else null
    std::shared_ptr<const CompiledAssertion> inner; // negation

    Kind kind() const { return static_cast<Kind>(source->form.index()); }
    const SourceSpan& span() const { return source->span; }
    // Refinements and property checks (Model::None when a property names none).
    Model model() const;
    Property property() const; // property checks
    const std::vector<AssertionOption>& options() const { return source->options; }
};
using CompiledAssertionPtr = std::shared_ptr<const CompiledAssertion>;

class EvaluatorEnvironment {
public:
    EvaluatorOptions options;
    // Top-level values by (qualified) name: M::x for module members.
    std::map<std::string, Value> globals;
    // Channels declared so far, for Events; and the Events set over them.
    const EventUniverse* events = nullptr;
    Value eventsSet;
    // Parameterised modules by name (instances are made from them).
    std::map<std::string, const Decl*> modules;
    // The print statements and assertions of the last file bound, in file order.
    std::vector<CompiledPrintStatement> printStatements;
    std::vector<CompiledAssertionPtr> assertions;

    std::optional<Value> lookup(const std::string& name) const;
};

using EnvironmentPtr = std::shared_ptr<const EvaluatorEnvironment>;

EnvironmentPtr newEvaluatorEnvironment(const EvaluatorOptions& options = {});

} // namespace ScriptFront

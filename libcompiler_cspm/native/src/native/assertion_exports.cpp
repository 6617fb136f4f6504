// Entry points of the bridge: the loaded script's assertions as compiler assertions made by the CSPM
// session's callbacks, and its print statements as texts.
#include <string>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/assertion_conversion.h"
#include "native/callback_imports.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "scriptfront/processes/loaded_script.h"

namespace Corvane::CSPMBridge {
namespace {

using ScriptFront::AssertionOption;
using ScriptFront::CompiledAssertion;

// A made assertion that is freed unless handed on.
class MadeAssertion {
public:
    // A null from the session's callback turns into an error here. The destructor doesn't run when
    // a constructor throws, but with null there is nothing to free.
    explicit MadeAssertion(void* assertion) : assertion_(assertion)
    {
        if (!assertion_)
            throw callbackFailure("The CSPM session could not make an assertion");
    }
    // Copying is barred because two owners of one pointer would both free it.
    MadeAssertion(const MadeAssertion&) = delete;
    MadeAssertion& operator=(const MadeAssertion&) = delete;
    ~MadeAssertion()
    {
        // After release() the pointer is null, so an object that was handed on is not freed here.
        if (assertion_)
            csp_assertion_free(assertion_);
    }
    void* get() const { return assertion_; }
    // Leaves null behind, which makes the caller the only owner; get() merely lends the pointer.
    void* release() { return std::exchange(assertion_, nullptr); }

private:
    void* assertion_;
};

// The options of an assertion, in order, applied to the object just made for it.
void applyOptions(void* context, const CompiledAssertion& assertion, void* object)
{
    const std::vector<AssertionOption>& options = assertion.options();
    // The index matters beyond the loop: the compiled expression of a tau priority option is
    // looked up by the option's position among all options. With a partial order option first and
    // a tau priority option second, the lookup uses 1, not 0.
    for (size_t i = 0; i < options.size(); ++i) {
        const AssertionOption& option = options[i];
        if (option.kind == AssertionOption::Kind::TauPriority) {
            csp_assertion_transformation_add_tau_priority_over(context, object,
                                                               expressionHandle(assertion.tauPriority.at(i)));
        } else if (!option.mode) {
            csp_assetion_set_partial_order_reduction_strategy(context, object, nullptr);
        } else {
            // The text is released with std::free, so it has to come from newText and not from a
            // string's own buffer.
            cspm_char* mode = newText(*option.mode);
            uint32_t accepted = csp_assetion_set_partial_order_reduction_strategy(context, object, mode);
            // Freed before the answer is looked at, so the throw below does not leak the text.
            std::free(mode);
            if (!accepted)
                throw ScriptFront::unknownPartialOrderModeError(option);
        }
    }
}

// Makes the assertion for a check on a single process. The location and text are borrowed:
// convertAssertion owns them and frees them when it returns.
void* makePropertyCheck(void* context, const CompiledAssertion& assertion, const cspm_char* location,
                        const cspm_char* text)
{
    cspm_handle process = expressionHandle(assertion.process);
    CSemanticModel model = semanticModelNumber(assertion.model());
    switch (assertion.property()) {
    case ScriptFront::Property::DeadlockFree:
        return csp_new_deadlock_free_assertion(context, process, model, location, text);
    case ScriptFront::Property::Deterministic:
        return csp_new_deterministic_assertion(context, process, model, location, text);
    case ScriptFront::Property::LivelockFree:
        return csp_new_livelock_free_assertion(context, process, model, location, text);
    case ScriptFront::Property::HasTrace: {
        // The handles are gathered in trace order, and the vector lives until the callback has
        // returned. An empty trace passes a count of 0.
        std::vector<cspm_handle> events;
        for (const ScriptFront::Core* event : assertion.trace)
            events.push_back(expressionHandle(event));
        return csp_new_has_trace_assertion(context, process, events.data(), static_cast<uint32_t>(events.size()), model,
                                           location, text);
    }
    }
    // Each case above returns, so only a property value outside the four gets here.
    throw ScriptFront::FrontEndError::panic("An assertion of an unknown property");
}

} // namespace

// Returns an object the caller must own and free. Until the return a MadeAssertion holds it, so a
// throw at a later step, such as a rejected option, frees what was already made.
void* convertAssertion(void* context, const CompiledAssertion& assertion)
{
    std::string text = ScriptFront::assertionText(assertion);
    std::string location = ScriptFront::locationText(assertion.span());
    if (assertion.kind() == CompiledAssertion::Kind::Negation) {
        // The recursive call makes the inner assertion complete with its own options, and a
        // negation of a negation simply recurses once more.
        MadeAssertion inner(convertAssertion(context, *assertion.inner));
        // Both texts are made while `inner` still owns its object, so a failed allocation here
        // frees the inner assertion too.
        std::unique_ptr<cspm_char, decltype(&std::free)> t(newText(text), &std::free), l(newText(location), &std::free);
        // The negation takes the inner assertion over, also when it fails.
        void* innerObject = inner.release();
        MadeAssertion negation(csp_new_negated_assertion(context, innerObject, l.get(), t.get()));
        return negation.release();
    }
    std::unique_ptr<cspm_char, decltype(&std::free)> t(newText(text), &std::free), l(newText(location), &std::free);
    void* made = nullptr;
    if (assertion.kind() == CompiledAssertion::Kind::Refinement) {
        cspm_handle specification = expressionHandle(assertion.specification);
        cspm_handle implementation = expressionHandle(assertion.implementation);
        made = csp_new_refinement_assertion(context, specification, semanticModelNumber(assertion.model()),
                                            implementation, l.get(), t.get());
    } else {
        made = makePropertyCheck(context, assertion, l.get(), t.get());
    }
    // Ownership starts before the options are applied, since applyOptions throws on an unknown
    // partial order mode.
    MadeAssertion object(made);
    applyOptions(context, assertion, object.get());
    return object.release();
}

} // namespace Corvane::CSPMBridge

using namespace Corvane::CSPMBridge;

extern "C" {

cspm_status cspm_session_file_get_assertions(cspm_handle session, void* csp_session, void*** assertions,
                                             uint32_t* count)
{
    return exported("cspm_session_file_get_assertions", [&] {
        return runSession(session, [&](SessionAction& action) {
            // Without a loaded file the call gives a count of 0 and leaves *assertions as it was,
            // so callers must go by the count.
            const std::optional<ScriptFront::Session>& file = action.record().currentFile;
            if (!file) {
                *count = 0;
                return;
            }
            // MadeAssertion can be neither copied nor moved, hence the unique_ptr that lets the
            // vector grow. If the third conversion throws, the first two objects are freed with
            // the vector.
            std::vector<std::unique_ptr<MadeAssertion>> made;
            for (const ScriptFront::CompiledAssertionPtr& assertion : ScriptFront::allAssertionsInFile(*file))
                made.push_back(std::make_unique<MadeAssertion>(convertAssertion(csp_session, *assertion)));
            // The array is allocated while the vector still owns the objects. Nothing after this
            // line throws, so either the caller gets every object or none.
            void** array = newArray<void*>(made.size());
            for (size_t i = 0; i < made.size(); ++i)
                array[i] = made[i]->release();
            *assertions = array;
            *count = static_cast<uint32_t>(made.size());
        });
    });
}

void cspm_file_get_print_statements(cspm_handle session, cspm_char*** expressions, cspm_char*** locations,
                                    uint32_t* count)
{
    exported("cspm_file_get_print_statements", [&] {
        runSessionNoErrors(session, [&](SessionAction& action) {
            const std::optional<ScriptFront::Session>& file = action.record().currentFile;
            if (!file) {
                *count = 0;
                return;
            }
            // Filled in step, so entry i of both output arrays belongs to the same print
            // statement.
            std::vector<std::string> texts, places;
            for (const ScriptFront::CompiledPrintStatement& statement : ScriptFront::allPrintStatementsInFile(*file)) {
                texts.push_back(statement.text);
                places.push_back(ScriptFront::locationText(statement.span));
            }
            cspm_char** textArray = newTextArray(texts);
            cspm_char** placeArray = nullptr;
            // The first array is plain memory without an owner, so if the second cannot be made,
            // its texts and then the array itself are freed by hand before the error goes on.
            try {
                placeArray = newTextArray(places);
            } catch (...) {
                for (size_t i = 0; i < texts.size(); ++i)
                    std::free(textArray[i]);
                std::free(textArray);
                throw;
            }
            *expressions = textArray;
            *locations = placeArray;
            *count = static_cast<uint32_t>(texts.size());
        });
    });
}

} // extern "C"

/*
 * Answers queries on a loaded session: its assertions and print statements, the texts used to
 * report them, their partial order options, and which names stand for processes. The two list
 * functions return references into the session's evaluator environment, so a caller must keep that
 * environment alive while using them. boundProcessNames joins the renamer's names with the type
 * checker's types and decides by type alone.
 */
#include "scriptfront/processes/loaded_script.h"

#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/process.h"
#include "scriptfront/syntax/doc.h"
#include "scriptfront/syntax/printer.h"
#include "scriptfront/types/type_checker.h"

namespace ScriptFront {

Model CompiledAssertion::model() const
{
    if (auto* r = std::get_if<Assertion::Refinement>(&source->form))
        return r->model;
    if (auto* p = std::get_if<Assertion::PropertyCheck>(&source->form))
        return p->model;
    return Model::None;
}

Property CompiledAssertion::property() const
{
    // Holds only for property checks: for another form std::get throws std::bad_variant_access,
    // whereas model() falls back to Model::None.
    return std::get<Assertion::PropertyCheck>(source->form).property;
}

const std::vector<CompiledAssertionPtr>& allAssertionsInFile(const Session& session)
{
    return session.evaluator->assertions;
}

const std::vector<CompiledPrintStatement>& allPrintStatementsInFile(const Session& session)
{
    return session.evaluator->printStatements;
}

std::string assertionText(const CompiledAssertion& assertion)
{
    // One line however long: reports show it as a heading and as a document's value.
    return prettyAssertion(*assertion.source).renderFlat();
}

std::string locationText(const SourceSpan& span)
{
    return span.toString();
}

bool isKnownPartialOrderMode(std::string_view mode)
{
    return mode == "default" || mode == "precise" || mode == "hybrid" || mode == "fast";
}

FrontEndError unknownPartialOrderModeError(const AssertionOption& option)
{
    Doc text = spaced(Doc(option.mode.value_or("")), Doc("is not a known mode for partial order reduction."));
    return FrontEndError::sourceError(option.span, text.render());
}

void checkPartialOrderModes(const CompiledAssertion& assertion)
{
    if (assertion.inner)
        checkPartialOrderModes(*assertion.inner);
    // An option without a mode passes; only a mode that is given and unknown raises the error.
    for (const AssertionOption& option : assertion.options())
        if (option.kind == AssertionOption::Kind::PartialOrderReduce && option.mode &&
            !isKnownPartialOrderMode(*option.mode))
            throw unknownPartialOrderModeError(option);
}

std::vector<std::string> boundProcessNames(const Session& session, bool withFunctions)
{
    std::vector<std::string> out;
    for (const BoundName& name : getBoundNames(session)) {
        TypePtr type = typeOfBinding(session, name.binding);
        if (!type)
            continue;
        type = resolveType(type);
        bool function = false;
        // Peels one function type at a time, the result being the last of args: a function that
        // returns a function to Proc goes round twice and is listed only with withFunctions.
        while (type && type->kind == Type::Kind::Function) {
            function = true;
            type = resolveType(type->args.back());
        }
        if (type && type->kind == Type::Kind::Proc && (withFunctions || !function))
            out.push_back(name.text);
    }
    return out;
}

std::optional<Value> maybeProcessNameToProcess(const Value& value)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Extension)
        return std::nullopt;
    const auto& object = static_cast<const ExtensionObject&>(*v.heap());
    // Class 2 marks a ProcessName; a process value gives nothing here, even when it is a call.
    if (object.extensionClass() == 2)
        return static_cast<const ProcessName&>(object).body();
    return std::nullopt;
}

} // namespace ScriptFront

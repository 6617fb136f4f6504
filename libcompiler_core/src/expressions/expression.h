#pragma once

// Expressions of a script, evaluated only when needed: the processes, event
// sets and event sequences that assertions and transformations name, print
// statements, and expressions a user types. Each script language implements
// them; this file holds the abstract family and the two pre-evaluated forms the
// compiler itself provides.

#include <memory>
#include <string>
#include <vector>

#include "lts/bit_set.h"
#include "processes/event.h"
#include "processes/event_set.h"

namespace Corvane {
class Canceller;
}

namespace Corvane::ProcessCompiler {

class Session;

// One owner; evaluation is read-only, so any thread may evaluate an expression
// against the session whose ids it holds.
class Expression {
public:
    virtual ~Expression() = default;
    // The value as the script language prints it.
    virtual std::string evaluate_to_string(Session const& session, Canceller* canceller) const = 0;
};

class EventSetExpression : public Expression {
public:
    // The set printed in full through the session.
    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;
    virtual std::unique_ptr<EventSet> evaluate_to_set(Session const& session, Canceller* canceller) const = 0;
};

class EventSequenceExpression : public Expression {
public:
    // "<", the events separated by ", ", then ">", on lines of 80 columns.
    std::string evaluate_to_string(Session const& session, Canceller* canceller) const override;
    virtual std::unique_ptr<std::vector<EventPtr>> evaluate_to_sequence(Session const& session,
                                                                        Canceller* canceller) const = 0;
};

// A set of event ids compiled in advance.
class CompiledEventSetExpression : public EventSetExpression {
public:
    explicit CompiledEventSetExpression(BitSet const& events) : events_(events) {}

    std::unique_ptr<EventSet> evaluate_to_set(Session const& session, Canceller* canceller) const override;

private:
    BitSet events_;
};

// A sequence of event ids known in advance.
class PreEvaluatedEventSequenceExpression : public EventSequenceExpression {
public:
    explicit PreEvaluatedEventSequenceExpression(std::vector<unsigned int> const& events) : events_(events) {}

    std::unique_ptr<std::vector<EventPtr>> evaluate_to_sequence(Session const& session,
                                                                Canceller* canceller) const override;

private:
    std::vector<unsigned int> events_;
};

} // namespace Corvane::ProcessCompiler

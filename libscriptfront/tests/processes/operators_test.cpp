// Process expressions and the operator applications they evaluate to: every operator kind with its form
// and data, the replicated operators, prefixes with communication fields, built-in processes,
// compressions and buffers.
#include <gtest/gtest.h>

#include "process_fixture.h"

using namespace ScriptFront;
using ScriptFront::Testing::describe;
using ScriptFront::Testing::describeError;
using ScriptFront::Testing::processOf;
using ScriptFront::Testing::Script;

namespace {

// Channels a and b carry the same fields, so a <-> b and a <- b pair them value by value: (a.0,
// b.0), (a.1, b.1), (a.2, b.2). The expected texts in the tests spell these sets out, so a change
// to a channel's type here changes many of them.
const char* const operatorsScript = R"(
channel a, b : {0..2}
channel c : {0..2}.Bool
channel d, e
datatype Colour = Red | Mix.{0..1}
channel paint : Colour
P = a.0 -> P
Q = b.0 -> Q
R(x) = a.x -> R(x)
)";

// One row of a table for checkTable. An empty string in data or operands is itself an expectation:
// the application has no data, or no operands.
struct OperatorCase {
    const char* expression;
    ProcessOperatorKind kind;
    ProcessForm form;
    const char* data; // the operator's data, printed
    const char* operands; // the operands, brief
};

// Joins the direct operands with a bar between them. The brief print replaces nested processes by
// an ellipsis, so an operand a.2 -> STOP appears as a.2 -> … while a call such as R(1) appears in
// full.
std::string operandsOf(const Value& v)
{
    std::string out;
    for (const Value& operand : v.as<ProcessValue>().operands())
        out += (out.empty() ? "" : " | ") + asProcess(operand).print(true);
    return out;
}

// Evaluates each expression and compares all four properties with expectations that do not abort,
// so one row can report several differences.
void checkTable(Script& s, const std::vector<OperatorCase>& cases)
{
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // The handler sits inside the loop: an expression that fails to evaluate is a failure of
        // its own row, and the rows after it are still checked.
        try {
            Value v = processOf(s, c.expression);
            const ProcessValue& p = v.as<ProcessValue>();
            // The kinds are compared by name so that a failure shows words. One side is a
            // std::string, which makes this a comparison of text and not of pointers.
            EXPECT_EQ(processOperatorKindName(p.kind()), std::string(processOperatorKindName(c.kind)));
            EXPECT_EQ(p.form(), c.form) << processFormName(p.form());
            EXPECT_EQ(p.printData(), c.data);
            EXPECT_EQ(operandsOf(v), c.operands);
        } catch (const FrontEndError& e) {
            ADD_FAILURE() << e.text();
        }
    }
}

using K = ProcessOperatorKind;
using F = ProcessForm;

// Besides the kinds, the table pins how chains are grouped. P [] Q [] R(1) [] a.2 -> STOP becomes
// one choice with four operands, while (P ; Q) ; R(1) keeps two operands, the first a composition.
// Parallels that synchronise on different sets also stay nested: the outer one has the data {b.0}
// and the {a.0} one is its first operand.
TEST(Operators, EveryKindWithItsFormAndData)
{
    Script s(operatorsScript);
    // Some constructs have no kind of their own: STOP is an external choice without operands, SKIP
    // a prefix of STOP whose event prints as a tick. A guard leaves no trace either: true & a.1 ->
    // P is just the prefix, and false & P has the same shape as STOP.
    checkTable(
        s,
        {
            {"P [{a.0} || {b.0}] Q", K::AlphabetisedParallel, F::NOperand, "<{a.0}, {b.0}>", "P | Q"},
            {"BUFFER(2, {(a.0, b.0)})", K::LazyBuffer, F::NOperand, "2, {(a.0, b.0)}", ""},
            {"CHAOS({d})", K::Chaos, F::NOperand, "{d}", ""},
            {"P [| {a.0} |> Q", K::Exception, F::TwoOperand, "{a.0}", "P | Q"},
            {"P [] Q", K::ExternalChoice, F::NOperand, "", "P | Q"},
            {"P [| {| a |} |] Q", K::GeneralisedParallel, F::NOperand, "{a.0, a.1, a.2}", "P | Q"},
            {"P \\ {a.0}", K::Hiding, F::OneOperand, "{a.0}", "P"},
            {"P |~| Q", K::InternalChoice, F::NOperand, "", "P | Q"},
            {"P /\\ Q", K::Interrupt, F::TwoOperand, "", "P | Q"},
            {"P ||| Q", K::Interleave, F::NOperand, "", "P | Q"},
            {"P [a <-> b] Q", K::LinkedParallel, F::TwoOperand, "{(a.0, b.0), (a.1, b.1), (a.2, b.2)}", "P | Q"},
            {"normal(P)", K::Compression, F::OneOperand, "", "P"},
            {"a.1 -> P", K::Prefix, F::OneOperand, "a.1", "P"},
            {"a?x -> P", K::EventSetPrefix, F::OneOperand, "{a.0, a.1, a.2}", "P"},
            {"P |\\ {a.0}", K::Project, F::OneOperand, "{a.0}", "P"},
            {"P[[a <- b]]", K::Rename, F::OneOperand, "{(a.0, b.0), (a.1, b.1), (a.2, b.2)}", "P"},
            {"RUN({d, e})", K::Run, F::NOperand, "{d, e}", ""},
            {"P ; Q", K::SequentialComposition, F::TwoOperand, "", "P | Q"},
            {"P [> Q", K::SlidingChoice, F::TwoOperand, "", "P | Q"},
            {"P [+ {a.0} +] Q", K::SynchronisingExternalChoice, F::NOperand, "{a.0}", "P | Q"},
            {"P /+ {a.0} +\\ Q", K::SynchronisingInterrupt, F::TwoOperand, "{a.0}", "P | Q"},
            // The built-in processes and the rest of the binary forms.
            {"STOP", K::ExternalChoice, F::NOperand, "", ""},
            {"SKIP", K::Prefix, F::OneOperand, "\xE2\x9C\x93", "STOP"},
            {"P [] Q [] R(1) [] a.2 -> STOP", K::ExternalChoice, F::NOperand, "", "P | Q | R(1) | a.2 -> \xE2\x80\xA6"},
            {"(P ; Q) ; R(1)", K::SequentialComposition, F::TwoOperand, "", "\xE2\x80\xA6 ; \xE2\x80\xA6 | R(1)"},
            {"P [| {a.0} |] Q [| {b.0} |] R(0)", K::GeneralisedParallel, F::NOperand, "{b.0}",
             "\xE2\x80\xA6 [| {a.0} |] \xE2\x80\xA6 | R(0)"},
            {"P[[a.x <- b.x, a.x <- c.x.true | x <- {0, 1}]]", K::Rename, F::OneOperand,
             "{(a.0, b.0), (a.0, c.0.true), (a.1, b.1), (a.1, c.1.true)}", "P"},
            {"P [a.0 <-> b.1, a.x <-> b.x | x <- {2}] Q", K::LinkedParallel, F::TwoOperand, "{(a.0, b.1), (a.2, b.2)}",
             "P | Q"},
            {"true & a.1 -> P", K::Prefix, F::OneOperand, "a.1", "P"},
            {"false & P", K::ExternalChoice, F::NOperand, "", ""},
        });
}

// The replicated forms evaluate to the same kinds as the binary ones, with one operand per
// generated value. Over nothing, the external choice gives STOP, and interleaving, generalised
// parallel and sequence give SKIP. A sequence of one element is that element itself, with no
// composition around it.
TEST(Operators, ReplicatedForms)
{
    Script s(operatorsScript);
    // In the row with two generators the second range depends on the first variable: x and y take
    // (0, 0), (0, 1) and (1, 1). The guard x + y > 0 drops the first, and x == y then gives
    // c.0.false and c.1.true.
    checkTable(
        s, {
               {"[] x : {0, 1} @ a.x -> P", K::ExternalChoice, F::NOperand, "",
                "a.0 -> \xE2\x80\xA6 | a.1 -> \xE2\x80\xA6"},
               {"|~| x : {0, 1} @ R(x)", K::InternalChoice, F::NOperand, "", "R(0) | R(1)"},
               {"||| x : {0, 1} @ R(x)", K::Interleave, F::NOperand, "", "R(0) | R(1)"},
               {"[| {d} |] x : {0, 1} @ R(x)", K::GeneralisedParallel, F::NOperand, "{d}", "R(0) | R(1)"},
               {"|| x : {0, 1} @ [{a.x}] R(x)", K::AlphabetisedParallel, F::NOperand, "<{a.0}, {a.1}>", "R(0) | R(1)"},
               {"; x : <2, 1> @ R(x)", K::SequentialComposition, F::TwoOperand, "", "R(2) | R(1)"},
               {"[a <-> b] x : <0, 1> @ R(x)", K::LinkedParallel, F::TwoOperand, "{(a.0, b.0), (a.1, b.1), (a.2, b.2)}",
                "R(0) | R(1)"},
               {"[+ {d} +] x : {0, 1} @ R(x)", K::SynchronisingExternalChoice, F::NOperand, "{d}", "R(0) | R(1)"},
               // Several generators nest; guards filter.
               {"[] x : {0, 1}, y : {x..1}, x + y > 0 @ c.x.(x == y) -> STOP", K::ExternalChoice, F::NOperand, "",
                "c.0.false -> \xE2\x80\xA6 | c.1.true -> \xE2\x80\xA6"},
               // The empty ones: STOP and SKIP.
               {"[] x : {} @ R(x)", K::ExternalChoice, F::NOperand, "", ""},
               {"||| x : {} @ R(x)", K::Prefix, F::OneOperand, "\xE2\x9C\x93", "STOP"},
               {"[| {d} |] x : {} @ R(x)", K::Prefix, F::OneOperand, "\xE2\x9C\x93", "STOP"},
               {"; x : <> @ R(x)", K::Prefix, F::OneOperand, "\xE2\x9C\x93", "STOP"},
               {"; x : <1> @ a.x -> STOP", K::Prefix, F::OneOperand, "a.1", "STOP"},
           });
    // The internal choice is the exception among the empty forms tried here: it has no process to
    // stand for it and is reported as an error, with the span of the whole expression.
    EXPECT_EQ(describeError(s, "|~| x : {} @ R(x)"),
              "<interactive>:1:1-17: An internal choice over no processes (|~| over an empty set) is not a process");
}

// Three elements give two nested applications, not one with three operands, because these two
// operators take exactly two. Nesting to the right is also what lets the endless sequence at the
// end be described: its first operand is R(0) and its second is the composition of the rest.
TEST(Operators, ReplicatedLinkedParallelAndSequenceNestToTheRight)
{
    Script s(operatorsScript);
    // Over three elements: R(0) [links] (R(1) [links] R(2)).
    Value v = processOf(s, "[a <-> b] x : <0, 1, 2> @ R(x)");
    const ProcessValue& outer = v.as<ProcessValue>();
    ASSERT_EQ(outer.operands().size(), 2u);
    EXPECT_EQ(printValue(outer.operands()[0]), "R(0)");
    const ProcessValue& inner = asProcess(outer.operands()[1]);
    EXPECT_EQ(inner.kind(), K::LinkedParallel);
    // The links are the complete set of pairs again, so each level of the nesting connects its two
    // sides by all of them.
    EXPECT_EQ(inner.print(false), "R(1) [a.0 <-> b.0, a.1 <-> b.1, a.2 <-> b.2] R(2)");
    // An infinite sequence is composed as far as it is looked at.
    EXPECT_EQ(describe(s, "; x : <0..> @ R(x % 3)"),
              "sequential composition (two-operand) of R(0) | \xE2\x80\xA6 ; \xE2\x80\xA6");
}

// The shape of an input depends on whether the body uses the variable. S ignores x and becomes one
// prefix over a set of events; T sends x on, so it needs a separate branch for each value. In Y
// the $ field gives three internal alternatives for x, each an external choice over the two values
// of y.
TEST(Operators, InputsRangeOverTheChannelsFields)
{
    // The literal is wrapped in a std::string because operatorsScript is a plain pointer, and two
    // character pointers cannot be added.
    Script s(operatorsScript + std::string(R"(
channel f : {0..2}
S = f?x -> S
T = f?x -> a!x -> T
U = c?x -> STOP
V = c.1?y:{true} -> STOP
W = c?x.y -> a!x -> STOP
X = paint?Mix.n -> a.n -> STOP
Y = c$x?y -> STOP
Z = f!7 -> STOP
channel g : {0..1}.{0..1}.{0..1}
G = g?x.y!0 -> STOP
)"));
    // A body that does not use the input: one event-set prefix; one that does: a choice of prefixes.
    EXPECT_EQ(describe(s, "S"), "call S");
    // S evaluates to a call, and the only operand of a call is the process its name stands for.
    // Taking operand 0 is how the checks below get from the name to the evaluated body.
    EXPECT_EQ(describeProcess(processOperands(processOf(s, "S"))[0]),
              "event-set prefix (one-operand) {f.0, f.1, f.2} of S");
    EXPECT_EQ(printValue(processOperands(processOf(s, "T"))[0]),
              "f.0 -> a.0 -> T [] f.1 -> a.1 -> T [] f.2 -> a.2 -> T");
    // The last input takes the rest of the event; a dotted pattern splits it; restrictions restrict.
    EXPECT_EQ(printValue(processOperands(processOf(s, "U"))[0]),
              "[] e : {c.0.false, c.0.true, c.1.false, c.1.true, c.2.false, c.2.true} @ e -> STOP");
    // The fixed 1 and the restriction to {true} leave a single event, and a set of one event
    // prints as an ordinary prefix.
    EXPECT_EQ(printValue(processOperands(processOf(s, "V"))[0]), "c.1.true -> STOP");
    // The body uses x but not y, and there is still a branch for each combination of the two:
    // three numbers times two truth values make six.
    EXPECT_EQ(printValue(processOperands(processOf(s, "W"))[0]),
              "c.0.false -> a.0 -> STOP [] c.0.true -> a.0 -> STOP [] c.1.false -> a.1 -> STOP [] "
              "c.1.true -> a.1 -> STOP [] c.2.false -> a.2 -> STOP [] c.2.true -> a.2 -> STOP");
    // A dotted pattern followed by more fields takes one field for each of its parts.
    EXPECT_EQ(printValue(processOperands(processOf(s, "G"))[0]),
              "[] e : {g.0.0.0, g.0.1.0, g.1.0.0, g.1.1.0} @ e -> STOP");
    // A pattern that does not match leaves the value out.
    EXPECT_EQ(printValue(processOperands(processOf(s, "X"))[0]),
              "paint.Mix.0 -> a.0 -> STOP [] paint.Mix.1 -> a.1 -> STOP");
    // $ is chosen by the process: an internal choice outside the external one.
    EXPECT_EQ(printValue(processOperands(processOf(s, "Y"))[0]),
              "([] e : {c.0.false, c.0.true} @ e -> STOP) |~| ([] e : {c.1.false, c.1.true} @ e -> STOP) |~| "
              "([] e : {c.2.false, c.2.true} @ e -> STOP)");
    // A value outside the channel's field set is an error naming the channel and the value.
    EXPECT_EQ(describeError(s, "f.7 -> STOP"),
              "<interactive>:1:1-3: The value 7 is not in the set of values of field 1 of channel f: {0, 1, 2}");
}

// The position of an application in the array is the numeric value its compression kind must have,
// so this list pins the order of the enumeration. It is not alphabetical: normal stands before
// model_compress.
TEST(Operators, CompressionsInTheirOrder)
{
    Script s(operatorsScript);
    const char* const applications[] = {
        "chase(P)",
        "dbisim(P)",
        "deter(P)",
        "diamond(P)",
        "explicate(P)",
        "failure_watchdog(P, {a.0}, d)",
        "normal(P)",
        "model_compress(P)",
        "prioritise(P, <{a.0}, {a.1, b.0}>)",
        "prioritisepo(P, {(b.0, a.0)})",
        "sbisim(P)",
        "tau_loop_factor(P)",
        "trace_watchdog(P, {a.0, a.1, a.2}, e)",
        "wbisim(P)",
    };
    // Runs parallel to applications. The loop is bounded by compressionKindCount and not by either
    // array, so a new kind needs an entry at the same position in both, or the loop reads past
    // their ends.
    const char* const data[] = {
        "", "", "", "", "", "{a.0}, d", "", "", "<{a.0}, {a.1, b.0}>", "{(b.0, a.0)}", "", "", "{a.0, a.1, a.2}, e", "",
    };
    for (size_t k = 0; k < compressionKindCount; ++k) {
        SCOPED_TRACE(applications[k]);
        Value v = processOf(s, applications[k]);
        const ProcessValue& p = v.as<ProcessValue>();
        EXPECT_EQ(p.kind(), K::Compression);
        EXPECT_EQ(static_cast<size_t>(p.compression()), k);
        EXPECT_EQ(p.printData(), data[k]);
        // The application must print back exactly as written, so the entries above have to use the
        // printer's own spacing and element order.
        EXPECT_EQ(p.print(false), applications[k]);
    }
    // The lazy variant is told apart by a flag on the process, not by the text of its data.
    EXPECT_FALSE(processOf(s, "explicate(P)").as<ProcessValue>().explicateLazily());
    EXPECT_TRUE(processOf(s, "lazyenumerate(P)").as<ProcessValue>().explicateLazily());
    // Other spellings lead to the same kinds: chase_nocache has the kind that chase(P) is expected
    // to have at position 0.
    EXPECT_EQ(processOf(s, "normalise(P)").as<ProcessValue>().compression(), CompressionKind::Normalise);
    EXPECT_EQ(processOf(s, "chase_nocache(P)").as<ProcessValue>().compression(), CompressionKind::Chase);
    // The pairs are also available as values, with their order kept: (b.0, a.0) has b.0 first.
    auto pairs = processOf(s, "prioritisepo(P, {(b.0, a.0)})").as<ProcessValue>().priorityPairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(printValue(pairs[0].first), "b.0");
    EXPECT_EQ(describeError(s, "prioritise(P, <>)"),
              "<interactive>:1:1-17: prioritise needs at least one set of events (its second argument is <>)");
}

// The three buffer functions differ in the extra events they take: none for BUFFER, one for
// WEAK_BUFFER and two for SIGNAL_BUFFER, returned in the order of the arguments. A capacity below
// 1 is an error.
TEST(Operators, Buffers)
{
    Script s(operatorsScript);
    struct BufferCase {
        const char* expression;
        int64_t capacity;
        const char* kindEvents;
    } cases[] = {
        {"BUFFER(3, {(a.x, b.x) | x <- {0, 1}})", 3, ""},
        {"WEAK_BUFFER(1, d, {(a.0, b.0)})", 1, "d"},
        {"SIGNAL_BUFFER(2, d, e, {(a.0, b.0)})", 2, "d e"},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.expression);
        Value v = processOf(s, c.expression);
        const ProcessValue& p = v.as<ProcessValue>();
        EXPECT_EQ(p.bufferCapacity(), c.capacity);
        std::string events;
        for (const Value& e : p.bufferKindEvents())
            events += (events.empty() ? "" : " ") + printValue(e);
        EXPECT_EQ(events, c.kindEvents);
        // Only the BUFFER row starts with B. Its set is written as a comprehension and prints as
        // the pairs it evaluates to; the other two rows print as they were written.
        EXPECT_EQ(p.print(false),
                  c.expression[0] == 'B' ? "BUFFER(3, {(a.0, b.0), (a.1, b.1)})" : std::string(c.expression));
    }
    EXPECT_EQ(processOf(s, "BUFFER(3, {(a.x, b.x) | x <- {0, 1}})").as<ProcessValue>().eventPairs().size(), 2u);
    EXPECT_EQ(describeError(s, "BUFFER(0, {(a.0, b.0)})"),
              "<interactive>:1:1-23: The capacity of a buffer must be at least 1, not 0");
}

// DIV and loop(P) are calls whose bodies mention the call again: DIV is an internal choice with
// itself as the only operand, and loop(P) is P followed by loop(P). The recursion goes through the
// name, so looking at one level ends.
TEST(Operators, BuiltInProcesses)
{
    Script s(operatorsScript);
    EXPECT_EQ(describe(s, "DIV"), "call DIV");
    EXPECT_EQ(describeProcess(processOperands(processOf(s, "DIV"))[0]), "internal choice (n-operand) of DIV");
    EXPECT_EQ(describe(s, "loop(P)"), "call loop(P)");
    EXPECT_EQ(describeProcess(processOperands(processOf(s, "loop(P)"))[0]),
              "sequential composition (two-operand) of P | loop(P)");
    EXPECT_EQ(s.print("CHAOS({| a |}) [] RUN({d})"), "CHAOS({a.0, a.1, a.2}) [] RUN({d})");
}

// Brackets depend on how tightly the operators bind, not on how the input was written. The prefix
// binds tighter than [], so (a.0 -> P) [] Q loses its brackets while a.0 -> (P [] Q) needs them.
// In P ; (Q ; P) they stay because a plain chain groups to the left. A choice with one operand has
// no infix form and prints as a replicated choice over a sequence.
TEST(Operators, PrintingBracketsOnlyWhereNeeded)
{
    Script s(operatorsScript);
    struct PrintCase {
        const char* expression;
        const char* printed;
    } cases[] = {
        {"a.0 -> (P [] Q)", "a.0 -> (P [] Q)"},
        {"(a.0 -> P) [] Q ||| P", "a.0 -> P [] Q ||| P"},
        {"P ||| (Q [] P)", "P ||| Q [] P"},
        {"(P ||| Q) [] P", "(P ||| Q) [] P"},
        {"P ; (Q ; P)", "P ; (Q ; P)"},
        {"(P \\ {a.0})[[a <- b]]", "(P \\ {a.0})[[a.0 <- b.0, a.1 <- b.1, a.2 <- b.2]]"},
        {"[] x : {1} @ R(x)", "[] p : <R(1)> @ p"},
        {"SKIP ; a.1 -> STOP", "SKIP ; a.1 -> STOP"},
    };
    for (const PrintCase& c : cases)
        EXPECT_EQ(s.print(c.expression), c.printed) << c.expression;
}

} // namespace

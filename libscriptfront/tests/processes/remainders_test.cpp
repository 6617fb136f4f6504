// What follows a prefix of an event: the values extensions gives, the values an input binds and the
// events it offers, and the pairs a renaming over an incomplete event makes must all cut the event the
// same way, also where fields are constructor values with fields of their own, datatypes nest, or a
// field's declared type is itself dotted.
#include <gtest/gtest.h>

#include "process_fixture.h"
#include "scriptfront/evaluation/value_representation.h"

using namespace ScriptFront;
using ScriptFront::Testing::Script;

namespace {

const char* const remaindersScript = R"(
nametype T = {0,1}.{0,1}
datatype P = A.{0,1} | B
datatype Q = C.P | D
channel c, e : T
channel d : Q.{0,1}
channel k, g : {0,1}.P
channel f : P.{0,1}
nametype NP = {0,1}.P
channel n : NP
Got(v) = STOP
)";

// The (event, bound value) pairs of a prefix whose body is Got(v): the events the process offers, each
// with the value the body was given.
void bindingsInto(const Value& process, std::vector<Value>& out)
{
    Value v = resolveProcNames(process);
    const ProcessValue& p = asProcess(v);
    if (p.kind() == ProcessOperatorKind::ExternalChoice) {
        for (const Value& operand : p.operands())
            bindingsInto(operand, out);
        return;
    }
    ASSERT_EQ(p.kind(), ProcessOperatorKind::Prefix) << p.print(true);
    Value body = p.operands()[0].forced();
    out.push_back(makeTuple({p.event(), asProcess(body).name().argumentGroups().at(0).at(0)}));
}

// What an expression stands for in the table: a value as it is, a prefix as its bindings, a renaming as
// its pairs.
Value tableValue(Script& s, const std::string& expression)
{
    Value v = deepForce(s.value(expression));
    if (!isProcess(v))
        return v;
    const ProcessValue& p = v.as<ProcessValue>();
    std::vector<Value> out;
    if (!p.isCall() && p.kind() == ProcessOperatorKind::Rename) {
        for (const auto& [from, to] : p.eventPairs())
            out.push_back(makeTuple({from, to}));
    } else {
        bindingsInto(v, out);
    }
    return makeSet(std::move(out));
}

TEST(Remainders, ExtensionsInputsAndRenamingCutEventsAlike)
{
    Script s(remaindersScript);
    struct Case {
        const char* expression;
        const char* expected; // printed, and a CSPM expression the value must be == to
    };
    const Case cases[] = {
        // A channel of one field whose type is dotted: the field is two parts, both what is left.
        {"extensions(c)", "{0.0, 0.1, 1.0, 1.1}"},
        {"c?x -> Got(x)", "{(c.0.0, 0.0), (c.0.1, 0.1), (c.1.0, 1.0), (c.1.1, 1.1)}"},
        {"c?x.y -> Got((x, y))", "{(c.0.0, (0, 0)), (c.0.1, (0, 1)), (c.1.0, (1, 0)), (c.1.1, (1, 1))}"},
        // An input followed by another takes one part; the last takes the rest.
        {"c?x?y -> Got((x, y))", "{(c.0.0, (0, 0)), (c.0.1, (0, 1)), (c.1.0, (1, 0)), (c.1.1, (1, 1))}"},
        {"c.1?x -> Got(x)", "{(c.1.0, 0), (c.1.1, 1)}"},
        {"STOP[[c <- e]]", "{(c.0.0, e.0.0), (c.0.1, e.0.1), (c.1.0, e.1.0), (c.1.1, e.1.1)}"},
        // Nested datatypes: a constructor value is one part, with its fields inside it.
        {"extensions(d.C)", "{A.0.0, A.0.1, A.1.0, A.1.1, B.0, B.1}"},
        {"extensions(d.C) == {(A.0).0, (A.0).1, (A.1).0, (A.1).1, B.0, B.1}", "true"},
        {"{| d.C |}", "{d.C.A.0.0, d.C.A.0.1, d.C.A.1.0, d.C.A.1.1, d.C.B.0, d.C.B.1}"},
        {"d?x -> Got(x)", "{(d.C.A.0.0, C.A.0.0), (d.C.A.0.1, C.A.0.1), (d.C.A.1.0, C.A.1.0), (d.C.A.1.1, C.A.1.1), "
                          "(d.C.B.0, C.B.0), (d.C.B.1, C.B.1), (d.D.0, D.0), (d.D.1, D.1)}"},
        {"d?x?y -> Got((x, y))",
         "{(d.C.A.0.0, (C.A.0, 0)), (d.C.A.0.1, (C.A.0, 1)), (d.C.A.1.0, (C.A.1, 0)), (d.C.A.1.1, (C.A.1, 1)), "
         "(d.C.B.0, (C.B, 0)), (d.C.B.1, (C.B, 1)), (d.D.0, (D, 0)), (d.D.1, (D, 1))}"},
        {"d.C?x -> Got(x)", "{(d.C.A.0.0, A.0.0), (d.C.A.0.1, A.0.1), (d.C.A.1.0, A.1.0), (d.C.A.1.1, A.1.1), "
                            "(d.C.B.0, B.0), (d.C.B.1, B.1)}"},
        {"d?C.x?y -> Got((x, y))", "{(d.C.A.0.0, (A.0, 0)), (d.C.A.0.1, (A.0, 1)), (d.C.A.1.0, (A.1, 0)), "
                                   "(d.C.A.1.1, (A.1, 1)), (d.C.B.0, (B, 0)), (d.C.B.1, (B, 1))}"},
        {"STOP[[d.C <- f]]", "{(d.C.A.0.0, f.A.0.0), (d.C.A.0.1, f.A.0.1), (d.C.A.1.0, f.A.1.0), "
                             "(d.C.A.1.1, f.A.1.1), (d.C.B.0, f.B.0), (d.C.B.1, f.B.1)}"},
        // A complete part before a constructor with fields: the constructor keeps its own.
        {"extensions(k)", "{0.A.0, 0.A.1, 0.B, 1.A.0, 1.A.1, 1.B}"},
        {"k?x -> Got(x)", "{(k.0.A.0, 0.A.0), (k.0.A.1, 0.A.1), (k.0.B, 0.B), (k.1.A.0, 1.A.0), (k.1.A.1, 1.A.1), "
                          "(k.1.B, 1.B)}"},
        {"k?x?y -> Got((x, y))", "{(k.0.A.0, (0, A.0)), (k.0.A.1, (0, A.1)), (k.0.B, (0, B)), (k.1.A.0, (1, A.0)), "
                                 "(k.1.A.1, (1, A.1)), (k.1.B, (1, B))}"},
        {"STOP[[k <- g]]", "{(k.0.A.0, g.0.A.0), (k.0.A.1, g.0.A.1), (k.0.B, g.0.B), (k.1.A.0, g.1.A.0), "
                           "(k.1.A.1, g.1.A.1), (k.1.B, g.1.B)}"},
        // The same parts make one field whose type is dotted, given in part up to a constructor's fields.
        {"STOP[[k <- n]]", "{(k.0.A.0, n.0.A.0), (k.0.A.1, n.0.A.1), (k.0.B, n.0.B), (k.1.A.0, n.1.A.0), "
                           "(k.1.A.1, n.1.A.1), (k.1.B, n.1.B)}"},
        {"{| n.0.A |}", "{n.0.A.0, n.0.A.1}"},
        {"extensions(n.0.A)", "{0, 1}"},
        {"n.1.A?x -> Got(x)", "{(n.1.A.0, 0), (n.1.A.1, 1)}"},
        {"STOP[[n.0.A <- k.1.A]]", "{(n.0.A.0, k.1.A.0), (n.0.A.1, k.1.A.1)}"},
        {"n?x?y -> Got((x, y))", "{(n.0.A.0, (0, A.0)), (n.0.A.1, (0, A.1)), (n.0.B, (0, B)), (n.1.A.0, (1, A.0)), "
                                 "(n.1.A.1, (1, A.1)), (n.1.B, (1, B))}"},
    };
    for (const Case& c : cases) {
        try {
            runEvaluation(s.environment(), [&] {
                Value got = tableValue(s, c.expression);
                EXPECT_EQ(printValue(got), c.expected) << c.expression;
                EXPECT_TRUE(valuesEqual(got, deepForce(s.value(c.expected)))) << c.expression << " gave " << printValue(got);
            });
        } catch (const FrontEndError& e) {
            ADD_FAILURE() << c.expression << ": " << e.text();
        }
    }
}

} // namespace

// Scripts whose processes recurse into themselves, compiled with the immediate-recursion check off. A
// recursion with no event before it, through any operator whose operands start at once, is refused as
// the assertion is compiled: the error stands at the definition of the first name of the chain and names
// every name of it. Operators that may not be recursed through at all are refused by the process graph
// as with the check on; recursions that an event or a silent step guards compile and are checked. The
// session goes on: the script's next assertion, which does not use the process, passes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "runtime/options.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

enum class Outcome {
    unguarded, // refused as it is compiled, at `location`, naming `chain`
    not_recursable, // refused by the process graph
    passes,
    fails,
};

struct Shape {
    char const* name;
    // Declarations after "channel a, b", from line 2; the first assertion is about P.
    char const* declarations;
    Outcome outcome;
    char const* location = "";
    std::vector<std::string> chain = {};
};

std::vector<Shape> const shapes{
    {"external_choice", "P = a -> STOP [] P", Outcome::unguarded, "main.csp:2:1-18", {"P"}},
    {"external_choice_first", "P = P [] a -> STOP", Outcome::unguarded, "main.csp:2:1-18", {"P"}},
    {"nested_choices", "P = a -> STOP [] (b -> STOP [] P)", Outcome::unguarded, "main.csp:2:1-33", {"P"}},
    {"replicated_choice", "P = [] x : {a, b} @ x -> STOP [] P", Outcome::unguarded, "main.csp:2:1-34", {"P"}},
    {"interrupt_second", "P = a -> STOP /\\ P", Outcome::unguarded, "main.csp:2:1-18", {"P"}},
    {"sliding_choice_first", "P = P [> a -> STOP", Outcome::unguarded, "main.csp:2:1-18", {"P"}},
    {"synchronising_choice", "P = a -> STOP [+{a}+] P", Outcome::unguarded, "main.csp:2:1-23", {"P"}},
    {"synchronising_interrupt", "P = a -> STOP /+{a}+\\ P", Outcome::unguarded, "main.csp:2:1-23", {"P"}},
    {"termination_offered", "P = SKIP [] P", Outcome::unguarded, "main.csp:2:1-13", {"P"}},
    {"mutual", "P = a -> STOP [] Q\nQ = b -> STOP [] P", Outcome::unguarded, "main.csp:2:1-18", {"P", "Q"}},
    {"parameterised", "P = R(1)\nR(n) = a -> STOP [] R(n)", Outcome::unguarded, "main.csp:3:1-24", {"R(1)"}},
    {"cycle_of_arguments",
     "P = R(0)\nR(n) = a -> STOP [] R((n + 1) % 3)",
     Outcome::unguarded,
     "main.csp:3:1-34",
     {"R(0)", "R(1)", "R(2)"}},
    {"let_bound", "P = let Q = a -> STOP [] Q within Q", Outcome::unguarded, "main.csp:2:9-26", {"Q"}},
    // Reached after an event, where silent steps are followed to their end.
    {"after_an_event", "P = a -> T\nT = (STOP |~| STOP) [] T", Outcome::unguarded, "main.csp:3:1-24", {"T"}},
    {"component_of_interleaving",
     "P = Q ||| b -> STOP\nQ = a -> STOP [] Q",
     Outcome::unguarded,
     "main.csp:3:1-18",
     {"Q"}},
    {"under_a_compression", "P = normal(Q)\nQ = a -> STOP [] Q", Outcome::unguarded, "main.csp:3:1-18", {"Q"}},
    {"interleaving", "P = a -> STOP ||| P", Outcome::not_recursable},
    {"generalised_parallel", "P = a -> STOP [| {a} |] P", Outcome::not_recursable},
    {"alphabetised_parallel", "P = a -> STOP [{a} || {a}] P", Outcome::not_recursable},
    {"linked_parallel", "P = a -> STOP [a <-> b] P", Outcome::not_recursable},
    {"hiding", "P = (a -> STOP [] P) \\ {b}", Outcome::not_recursable},
    {"renaming", "P = (a -> STOP [] P) [[a <- b]]", Outcome::not_recursable},
    {"sequential_composition_first", "P = P ; SKIP", Outcome::not_recursable},
    {"interrupt_first", "P = P /\\ a -> STOP", Outcome::not_recursable},
    {"exception_first", "P = P [| {a} |> a -> STOP", Outcome::not_recursable},
    {"projection", "P = P |\\ {a}", Outcome::not_recursable},
    {"compression", "P = a -> STOP [] normal(P)", Outcome::not_recursable},
    // Guarded by a silent step or an event.
    {"sliding_choice_second", "P = a -> STOP [> P", Outcome::fails},
    {"internal_choice", "P = a -> STOP |~| P", Outcome::fails},
    {"sequential_composition_second", "P = SKIP ; P", Outcome::passes},
    {"exception_second", "P = a -> STOP [| {a} |> P", Outcome::passes},
    {"one_name_twice", "P = Q [] Q\nQ = a -> Q", Outcome::passes},
    {"guarded_beside_unguarded_names", "P = a -> P [] Q\nQ = b -> P", Outcome::passes},
};

void PrintTo(Shape const& shape, std::ostream* out)
{
    *out << shape.name;
}

// The names of the chain in a printed error: the lines indented by 8 that end in ':'.
std::vector<std::string> chain_of(std::string const& text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string const line = text.substr(start, end - start);
        if (line.starts_with("        ") && line[8] != ' ' && line.ends_with(":"))
            names.push_back(line.substr(8, line.size() - 9));
    }
    return names;
}

class UnguardedRecursions : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override { ASSERT_EQ(Options::set_value("compiler.check_for_immediate_recursions", "off"), ""); }
    void TearDown() override { Options::reset_value("compiler.check_for_immediate_recursions"); }
};

TEST_P(UnguardedRecursions, AreRefusedAtTheirDefinitionAndTheRestOfTheScriptIsChecked)
{
    Shape const& shape = GetParam();
    CSPSession session;
    std::string const script =
        "channel a, b\n" + std::string(shape.declarations) + "\nassert P :[deadlock free [F]]\nassert STOP [T= STOP\n";
    session.load_strings_as_file("main.csp", {{"main.csp", script}});
    auto const [first, last] = session.assertions();
    ASSERT_EQ(last - first, 2);

    std::string error;
    bool passed = false;
    try {
        boost::intrusive_ptr<Corvane::Assertion> const assertion = first[0]->compile(nullptr, nullptr);
        assertion->execute(nullptr, nullptr);
        passed = assertion->passed();
    } catch (CompilerError const& e) {
        error = e.to_string(&session, false);
    }
    switch (shape.outcome) {
    case Outcome::unguarded:
        EXPECT_TRUE(
            error.starts_with(std::string(shape.location) +
                              "\n    A diallowed immediate recursion was detected. In particular, the process:\n"))
            << error;
        EXPECT_EQ(chain_of(error), shape.chain) << error;
        break;
    case Outcome::not_recursable:
        EXPECT_TRUE(error.starts_with("An operator that cannot be recursed through was recursed through.")) << error;
        break;
    case Outcome::passes:
    case Outcome::fails:
        EXPECT_EQ(error, "");
        EXPECT_EQ(passed, shape.outcome == Outcome::passes);
        break;
    }

    boost::intrusive_ptr<Corvane::Assertion> const next = first[1]->compile(nullptr, nullptr);
    next->execute(nullptr, nullptr);
    EXPECT_TRUE(next->passed());
}

INSTANTIATE_TEST_SUITE_P(CheckOff, UnguardedRecursions, ::testing::ValuesIn(shapes),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace Corvane::ProcessCompiler::CSP

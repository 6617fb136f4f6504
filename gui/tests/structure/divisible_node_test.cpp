// Divisible nodes of machine states and of processes: their texts, whether they divide, their children,
// and what a failed or cancelled expansion leaves.
#include "cspm/csp_session.h"
#include "expressions/process_expression.h"
#include "gui/divisible_node.h"
#include "runtime/cancellation.h"
#include "structure_fixture.h"

namespace Corvane::GUI::Testing {
namespace {

struct Texts {
    QString short_text;
    QString long_text;
    QString title;
    bool can_divide;
};

void expect_texts(DivisibleNode const& node, Texts const& texts, std::string const& what)
{
    EXPECT_EQ(node.short_text(), texts.short_text) << what;
    EXPECT_EQ(node.long_text(), texts.long_text) << what;
    EXPECT_EQ(node.title(), texts.title) << what;
    EXPECT_EQ(node.can_divide(), texts.can_divide) << what;
}

// The children's short texts after dividing (once more, to see that nothing is added twice).
QStringList divide(DivisibleNode& node)
{
    Canceller canceller;
    EXPECT_TRUE(node.ensure_divided(canceller).isEmpty());
    std::size_t const count = node.child_processes().size();
    EXPECT_TRUE(node.ensure_divided(canceller).isEmpty());
    EXPECT_EQ(node.child_processes().size(), count);
    QStringList texts;
    for (auto const& child : node.child_processes())
        texts << child->short_text();
    return texts;
}

QString const off_text = QStringLiteral("This component is currently turned off (i.e. is inactive).");

class DivisibleNodes : public StructureTest {
protected:
    std::unique_ptr<DivisibleMachineNode> node_after(MachinePtr const& machine, std::vector<std::string> const& trace)
    {
        std::unique_ptr<Node> node = machine->root_node();
        for (std::string const& name : trace)
            node = std::move(machine->afters(*node, event(name)).at(0));
        return std::make_unique<DivisibleMachineNode>(session(), machine, *node);
    }

    std::unique_ptr<DivisibleProcessNode> process_node(std::string const& text)
    {
        LazyProcess const process = lazy_process(text);
        return std::make_unique<DivisibleProcessNode>(session(), process.context, process.process);
    }
};

TEST_F(DivisibleNodes, StatesOfMachines)
{
    QString const generalised = QStringLiteral("Generalised Parallel synchronising:\n    {%1}");
    struct Case {
        std::string process;
        std::vector<std::string> trace;
        Texts texts;
        QStringList children;
    };
    std::vector<Case> const cases{
        // Named states of a low-level machine: the root bears the machine's name.
        {"P", {}, {"P", "P is a node of P", "P", false}, {}},
        {"P", {"a"}, {"Q2", "Q2 is a node of P", "Q2", false}, {}},
        // An unnamed state of a named low-level machine.
        {"P8", {"a"}, {"?", "A node of P8", "Unnamed Node", false}, {}},
        // States of high-level machines: the root operator, then one child per component in order.
        {"H",
         {},
         {"[| {\u2713, b} |]", generalised.arg(QString::fromUtf8("\u2713, b")), "H", true},
         {"[| {\u2713, a} |]", "normal"}},
        {"Seq1", {}, {";", "Sequential Composition", "Seq1", true}, {"|||", "Off"}},
        // A compression divides into nothing.
        {"normal(P8)", {}, {"normal", "Compression using: normal", "normal(P8)", true}, {}},
    };
    for (Case const& c : cases) {
        std::string const what = c.process + " after " + std::to_string(c.trace.size()) + " events";
        auto const node = node_after(machine(c.process), c.trace);
        expect_texts(*node, c.texts, what);
        if (node->can_divide()) {
            EXPECT_EQ(divide(*node), c.children) << what;
        } else {
            EXPECT_TRUE(node->child_processes().empty()) << what;
        }
    }

    // The switched-off component of a sequential composition.
    auto const sequential = node_after(machine("Seq1"), {});
    divide(*sequential);
    expect_texts(*sequential->child_processes().at(1), {"Off", off_text, "Off Node", false}, "off component");
}

TEST_F(DivisibleNodes, MachineTheSessionDoesNotKnow)
{
    // Compiled in a session of its own: this session never registered it.
    ProcessCompiler::CSP::CSPSession other;
    other.load_strings_as_file("other.csp", {{"other.csp", "channel x, y\nA = x -> A\nB = y -> B\n"}});
    MachinePtr const foreign =
        other.parse_process("A ||| B").first->evaluate_to_machine(other, ProcessCompiler::SemanticModel(1), nullptr);
    DivisibleMachineNode node(session(), foreign, *foreign->root_node());
    expect_texts(node, {"?", "Unknown Node", "Unknown Node", true}, "foreign");
    EXPECT_EQ(divide(node), (QStringList{"?", "?"}));
}

TEST_F(DivisibleNodes, Processes)
{
    QString const parallel =
        QStringLiteral("Generalised Parallel synchronising:\n    {%1}").arg(QString::fromUtf8("\u2713, a"));
    struct Case {
        std::string process;
        Texts texts;
        QStringList children;
    };
    std::vector<Case> const cases{
        // A prefix starts its continuation later: nothing to divide.
        {"P", {"P", "P", "P", false}, {}},
        // A parallel composition divides into its components.
        {"Par", {"Par", parallel, "Par", true}, {"P", "Q"}},
        // The second process of a sequential composition is off.
        {"S", {"S", "Sequential Composition", "S", true}, {"->", "Off"}},
        // An operator that is no named process: its operator is the label, the title stays unknown.
        {"P ||| Q", {"|||", "Interleave", "Unknown Node", true}, {"P", "Q"}},
    };
    for (Case const& c : cases) {
        auto const node = process_node(c.process);
        expect_texts(*node, c.texts, c.process);
        if (node->can_divide()) {
            EXPECT_EQ(divide(*node), c.children) << c.process;
        }
    }

    // The tip of an off argument is the argument printed.
    auto const sequential = process_node("S");
    divide(*sequential);
    expect_texts(*sequential->child_processes().at(1), {"Off", "b -> STOP", "Off Node", false}, "off argument");
}

TEST_F(DivisibleNodes, FailedExpansionBecomesANodeWithTheError)
{
    // B's definition fails to evaluate, but only once dividing E expands it.
    auto const node = process_node("E");
    expect_texts(*node, {"E", "Interleave", "E", true}, "E");
    EXPECT_EQ(divide(*node), (QStringList{"->", "?"}));
    DivisibleNode const& failed = *node->child_processes().at(1);
    EXPECT_FALSE(failed.can_divide());
    EXPECT_TRUE(failed.long_text().contains(QStringLiteral("head applied to the empty sequence")))
        << failed.long_text().toStdString();
    EXPECT_TRUE(failed.long_text().contains(QStringLiteral("structure.csp:18"))) << failed.long_text().toStdString();
}

TEST_F(DivisibleNodes, CancelledDivisionIsTriedAgain)
{
    LazyProcess const process = lazy_process("Par ||| S");
    DivisibleProcessNode node(session(), process.context, process.process);
    ASSERT_TRUE(node.can_divide());

    // Expanding the arguments is cancelled: the node stays undivided, without children.
    Canceller expansions;
    expansions.cancel();
    process.context->set_canceller(&expansions);
    Canceller canceller;
    EXPECT_TRUE(node.ensure_divided(canceller).isEmpty());
    EXPECT_FALSE(node.divided());
    EXPECT_TRUE(node.child_processes().empty());

    // Once the expansions may go on, the next attempt divides.
    expansions.reset();
    EXPECT_EQ(divide(node), (QStringList{"Par", "S"}));
    process.context->set_canceller(nullptr);
}

TEST(DivisibleOffNode, TextsAndNoDivision)
{
    DivisibleOffNode plain;
    expect_texts(plain, {"Off", off_text, "Off Node", false}, "plain");
    DivisibleOffNode with_text(QStringLiteral("b -> STOP"));
    expect_texts(with_text, {"Off", "b -> STOP", "Off Node", false}, "with text");
    Canceller canceller;
    EXPECT_TRUE(with_text.ensure_divided(canceller).isEmpty());
    EXPECT_TRUE(with_text.child_processes().empty());
}

} // namespace
} // namespace Corvane::GUI::Testing

/*
 * Gives each test its own script file in a temporary folder, loaded into the console's interactive
 * session, from which the helpers then build machines and lazy processes. Reloading loads the same
 * file again, which turns the session held by open windows into an old one. The option changed by
 * a test is shared by the whole program, so the destructor resets it.
 */
#include "structure_fixture.h"

#include <deque>
#include <fstream>

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

#include "core/solarized_light_theme.h"
#include "expressions/process_expression.h"
#include "lts/high_level_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "lts/inter_machine_node_relation.h"
#include "pictures.h"
#include "runtime/options.h"
#include "sessions/session.h"

namespace Corvane::GUI::Testing {

namespace {

// Count(0) takes 122 steps to reach Count(122), where the guard is false, so the values 0 to 122
// make the 123 states.
char const script_text[] = R"(channel a, b, c, d

-- Eight states in a cycle: normalising leaves one.
P8 = a -> a -> a -> a -> a -> a -> a -> a -> P8
Q = b -> Q
R = a -> R [] b -> STOP
-- Two named states.
P = a -> Q2
Q2 = b -> P
-- A name that prints with markup characters.
Seq(s) = a -> STOP
Par = P [| {a} |] Q
S = a -> SKIP ; b -> STOP
Seq1 = (P8 ||| Q) ; R
H = (P8 [| {a} |] Q) [| {b} |] normal(R)
Deep = ((P8 ||| Q) [| {a} |] (R ||| Q)) [| {b} |] (P ||| normal(R))
-- Evaluating B fails, but only once somebody expands it.
B = if head(<>) == 1 then STOP else a -> STOP
E = a -> STOP ||| B
-- 123 states.
Count(i) = i < 122 & a -> Count(i + 1)
)";

// Registered during static initialisation, but run by RUN_ALL_TESTS, so the theme is activated
// after main has made the QApplication and before the first test. GoogleTest owns and deletes the
// object.
class ThemeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SolarizedLightTheme::activate(); }
};

::testing::Environment* const theme_environment = ::testing::AddGlobalTestEnvironment(new ThemeEnvironment);

} // namespace

StructureTest::StructureTest()
{
    QString const path = folder_.filePath(QStringLiteral("structure.csp"));
    QFile file(path);
    // GoogleTest's fatal assertions return from the function and cannot be used in a constructor,
    // so these checks are non-fatal.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script_text);
    // Closing flushes the buffered text, which must be on disk before the session reads the file.
    file.close();
    EXPECT_TRUE(interactive_session().load_file(path));
}

StructureTest::~StructureTest()
{
    Options::reset_value("gui.close_windows_on_load");
    // Windows closed during the test are deleted by their deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MachinePtr StructureTest::machine(std::string const& text)
{
    return session()->parse_process(text).first->evaluate_to_machine(*session(), ProcessCompiler::SemanticModel(1),
                                                                     nullptr);
}

LazyProcess StructureTest::lazy_process(std::string const& text)
{
    auto [context, process] = session()->parse_process(text).first->evaluate_to_process_lazily(*session(), nullptr);
    return {std::shared_ptr<ProcessCompiler::LazyProcess::Context>(std::move(context)), process};
}

unsigned int StructureTest::event(std::string const& name)
{
    // Event numbers are tried from 1 up to the first that the session cannot turn back into an
    // event, which leaves 0 free as the result for an unknown name.
    for (unsigned int number = 1; session()->uncompile_event(number); ++number)
        if (session()->uncompile_event(number)->to_string(session().get(), false) == name)
            return number;
    ADD_FAILURE() << "no event " << name;
    return 0;
}

MachinePtr StructureTest::compression(MachinePtr const& result, MachinePtr const& original, unsigned int old_states)
{
    std::unique_ptr<InterMachineNodeRelation> no_map;
    // The claimed number of states is passed on as given and is not compared with the original, so
    // tests can choose any size.
    return new WrappedNodeMapMachine(result, original, *original->root_node(), old_states, old_states, no_map, true,
                                     AlteredMachine::AlterationType::Chase);
}

MachinePtr StructureTest::interleaving(std::vector<MachinePtr> const& components, bool compile)
{
    // One format with every component on; each visible event of a component is a rule of its own.
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(1);
    HighLevelMachine::UnCompiledFormat& format = formats->front();
    for (std::uint32_t i = 0; i < components.size(); ++i) {
        format.components.push_back(i);
        BitSet const events = components[i]->alphabet(true);
        for (unsigned int e = 1; session()->uncompile_event(e); ++e)
            if (events.member(e)) {
                HighLevelMachine::UnCompiledRule rule;
                rule.event = e;
                // Each rule moves one component only. If components 0 and 1 both have event a,
                // there are two rules for a, one for each, and the components never synchronise on
                // it.
                rule.component_events.push_back({i, e});
                format.rules.push_back(rule);
            }
    }
    // The counted pointer takes hold before compile() runs, so references taken and dropped during
    // compilation are not the last ones.
    boost::intrusive_ptr<HighLevelMachine> const made(new HighLevelMachine(components, formats, 0));
    if (compile)
        made->compile(nullptr, nullptr);
    return made;
}

// A fatal failure here leaves only this function; the calling test goes on.
void StructureTest::reload()
{
    ASSERT_TRUE(interactive_session().load_file(interactive_session().file_name()));
}

void StructureTest::set_close_windows_on_load(bool on)
{
    ASSERT_EQ(Options::set_value("gui.close_windows_on_load", on ? "on" : "off"), "");
}

void StructureTest::picture(QWidget& window, QString const& name)
{
    // Pending layouts first, so that the picture shows what a user would see: a change of a nested widget's
    // size reaches the window one layout level per round of events.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    save_picture(window, structure_issue, name);
}

} // namespace Corvane::GUI::Testing

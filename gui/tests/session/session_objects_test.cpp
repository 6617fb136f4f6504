// The session objects as the windows see them: the signature texts a window connects by, the types
// queued signals carry, what destroying an assertion releases, and the verdicts of a session's checks, which are the
// checker program's.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QProcess>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "core/console/interactive_console.h"
#include "cspm/csp_session.h"
#include "random_cases.h"
#include "refinement/assertion.h"
#include "session_test_support.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::SessionTest;

TEST(SessionObjects, AWindowConnectsByTheSignatureTextItWrites)
{
    // A window connects by the text it writes.
    EXPECT_EQ(InteractiveSession::staticMetaObject.indexOfSignal(QMetaObject::normalizedSignature(
                  "assertion_added(const QSharedPointer<InteractiveAssertion>&, bool)")),
              InteractiveSession::staticMetaObject.methodOffset());
}

TEST(SessionObjects, TheQueuedTypesAreRegisteredWhenTheObjectsAreMade)
{
    auto const session = std::make_shared<ProcessCompiler::CSP::CSPSession>();
    session->load_strings_as_file("m.csp", {{"m.csp", "assert STOP [T= STOP\nprint 1"}});
    std::unique_ptr<ProcessCompiler::Assertion> none;
    InteractiveAssertion const assertion(session, **session->assertions().first, none);
    InteractivePrintStatement const statement(session, *session->print_statements().first);
    for (char const* name :
         {"InteractiveAssertion::Status", "std::pair<QTime,const Progress*>", "InteractivePrintStatement::Status"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    EXPECT_EQ(assertion.description(), "STOP [T= STOP");
    EXPECT_EQ(statement.description(), "1");
}

// A compiler assertion that, when destroyed, reads its session: the session must still be there.
class TrackedAssertion : public ProcessCompiler::Assertion {
public:
    TrackedAssertion(ProcessCompiler::Session& session, bool& destroyed)
        : ProcessCompiler::Assertion(session, "test", "TRACKED"), destroyed_(destroyed)
    {}
    ~TrackedAssertion() override
    {
        EXPECT_EQ(session().file_extension(), ".csp");
        destroyed_ = true;
    }

    std::uint8_t kind() const override { return 1; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Corvane::Task*, Canceller*) override { return nullptr; }

private:
    bool& destroyed_;
};

TEST(SessionObjects, AnAssertionTypedAtTheConsoleOwnsItsCompilerAssertion)
{
    bool destroyed = false;
    auto session = std::make_shared<ProcessCompiler::CSP::CSPSession>();
    std::unique_ptr<ProcessCompiler::Assertion> owned = std::make_unique<TrackedAssertion>(*session, destroyed);
    ProcessCompiler::Assertion& tracked = *owned;
    auto typed = std::make_unique<InteractiveAssertion>(session, tracked, owned);
    EXPECT_EQ(owned, nullptr);
    // The interactive assertion holds the last reference to the session: its compiler assertion goes
    // first.
    session.reset();
    typed.reset();
    EXPECT_TRUE(destroyed);

    // One of the script's stays with the session.
    session = std::make_shared<ProcessCompiler::CSP::CSPSession>();
    session->load_strings_as_file("m.csp", {{"m.csp", "assert STOP [T= STOP"}});
    ProcessCompiler::Assertion& scripts = **session->assertions().first;
    std::unique_ptr<ProcessCompiler::Assertion> none;
    std::make_unique<InteractiveAssertion>(session, scripts, none).reset();
    EXPECT_EQ(scripts.to_string(PrettyPrinter::NullState(), false), "STOP [T= STOP");
}

// The verdicts that the checker program prints for the script, in order: "Passed", "Failed" or "Error".
QStringList program_verdicts(QString const& script)
{
    QProcess program;
    program.start(QString::fromUtf8(CORVANE_PROGRAM), {"--format", "json", "--brief", "--quiet", script});
    EXPECT_TRUE(program.waitForFinished(300000));
    QJsonObject const document = QJsonDocument::fromJson(program.readAllStandardOutput()).object();
    QStringList verdicts;
    for (QJsonValue const result : document.value("results").toArray()) {
        QJsonObject const entry = result.toObject();
        if (!entry.value("errors").toArray().isEmpty())
            verdicts << "Error";
        else
            verdicts << (entry.value("result").toInt() == 1 ? "Passed" : "Failed");
    }
    return verdicts;
}

using SessionVerdicts = SessionTest;

TEST_F(SessionVerdicts, ChecksInTheSessionGiveTheCheckerProgramsVerdicts)
{
    // Every assertion form, and names in modules; the sanitizer builds, which look for memory errors on
    // the same code paths, check the smaller script only.
    std::vector<char const*> scripts{"corvane/tests/e2e/scripts/modules.csp"};
    if (!Corvane::Testing::fewer_random_cases)
        scripts.push_back("corvane/tests/e2e/scripts/assertions.csp");
    for (char const* script : scripts) {
        SCOPED_TRACE(script);
        QString const path = QString::fromUtf8(CORVANE_SOURCE_DIR) + QStringLiteral("/") + script;
        ASSERT_TRUE(session().load_file(path));
        for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions())
            assertion->start(console());
        EXPECT_TRUE(handle_events_until(Testing::no_run_under_way, 300000));
        QStringList verdicts;
        for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions()) {
            if (assertion->status() == InteractiveAssertion::CompilationFailed)
                verdicts << "Error";
            else if (assertion->status() == InteractiveAssertion::Finished)
                verdicts << (assertion->refinement_assertion()->passed() ? "Passed" : "Failed");
            else
                verdicts << QString("status %1").arg(assertion->status());
        }
        EXPECT_EQ(verdicts, program_verdicts(path));
    }
}

} // namespace
} // namespace Corvane::GUI

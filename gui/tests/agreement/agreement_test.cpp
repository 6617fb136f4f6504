// The main window agrees with the corvane program: each script of corvane's end-to-end scripts, of
// examples/ and of scripts/ here (assertions that end in errors) is loaded into a main window, checked
// with Run All as a user would, and every row must end with the verdict (passed, failed or error) that
// `corvane --format json` gives the same assertion.
// Both check with two workers. A script that corvane takes longer than a few seconds to check is
// skipped, with the reason, to keep the program fast.
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/input/interactive_assertion.h"
#include "core/input/interactive_session.h"
#include "gui/widgets/mini_assertion.h"
#include "runtime/options.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::WindowTest;

// Both ways in check with this many workers.
constexpr char const* worker_count = "2";
// A script that corvane does not check within this time is left out.
constexpr int corvane_budget_ms = 10000;
// The GUI's check of a script that corvane checked within its budget; only bounds a failing test.
constexpr int gui_limit_ms = 120000;

struct Script {
    std::string folder;
    std::string name;
};

// In the names of failed tests.
void PrintTo(Script const& script, std::ostream* out)
{
    *out << script.name;
}

std::vector<Script> scripts()
{
    std::vector<Script> found;
    for (char const* folder : {CORVANE_SCRIPTS_DIR, CORVANE_EXAMPLES_DIR, CORVANE_GUI_AGREEMENT_SCRIPTS}) {
        QStringList names = QDir(QString::fromUtf8(folder)).entryList({QStringLiteral("*.csp")}, QDir::Files);
        names.sort();
        for (QString const& name : names)
            found.push_back({folder, name.toStdString()});
    }
    return found;
}

// One line per assertion: "<assertion>: passed|failed|error".
using Verdicts = QStringList;

QString joined_errors(QJsonValue const& errors)
{
    QStringList texts;
    for (QJsonValue const& error : errors.toArray())
        texts << (error.isString() ? error.toString() : QString::fromUtf8(QJsonDocument(error.toObject()).toJson()));
    return texts.join(QLatin1Char('\n'));
}

// corvane checking a script in the background, while the GUI thread handles events. It is killed
// at the end if still running.
class CorvaneRun {
public:
    explicit CorvaneRun(QString const& path)
    {
        process_.setWorkingDirectory(QFileInfo(path).absolutePath());
        QObject::connect(&process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), [this] {
            milliseconds_ = timer_.elapsed();
            ended_ = true;
        });
        // A program that cannot start fails the case rather than pass for a slow one.
        QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                ADD_FAILURE() << "corvane did not start: " << process_.errorString().toStdString();
                ended_ = true;
            }
        });
        QObject::connect(&budget_, &QTimer::timeout, [this] { over_budget_ = !ended_; });
        budget_.setSingleShot(true);
        budget_.setTimerType(Qt::PreciseTimer);
        timer_.start();
        budget_.start(corvane_budget_ms);
        process_.start(QString::fromUtf8(CORVANE_UNDER_TEST),
                       {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("-q"),
                        QStringLiteral("--refinement-bfs-workers"), QString::fromLatin1(worker_count), path});
    }
    ~CorvaneRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }

    bool ended() const { return ended_; }
    // Still running when its budget ran out.
    bool over_budget() const { return over_budget_; }
    qint64 milliseconds() const { return milliseconds_; }

    // The document's load errors and verdicts, once ended.
    std::pair<QStringList, Verdicts> read_document()
    {
        QJsonParseError parse_error{};
        QJsonObject const document = QJsonDocument::fromJson(process_.readAllStandardOutput(), &parse_error).object();
        EXPECT_EQ(parse_error.error, QJsonParseError::NoError)
            << "corvane's document: " << parse_error.errorString().toStdString() << "\n"
            << process_.readAllStandardError().toStdString();
        QStringList load_errors;
        for (QJsonValue const& error : document.value(QStringLiteral("errors")).toArray())
            load_errors << error.toString();
        Verdicts verdicts;
        for (QJsonValue const& value : document.value(QStringLiteral("results")).toArray()) {
            QJsonObject const result = value.toObject();
            bool const passed = result.value(QStringLiteral("result")).toVariant().toBool();
            QString const verdict = !joined_errors(result.value(QStringLiteral("errors"))).isEmpty() ?
                                        QStringLiteral("error") :
                                    passed ? QStringLiteral("passed") :
                                             QStringLiteral("failed");
            verdicts << result.value(QStringLiteral("assertion_string")).toString() + QStringLiteral(": ") + verdict;
        }
        return {load_errors, verdicts};
    }

private:
    QProcess process_;
    QElapsedTimer timer_;
    QTimer budget_;
    bool ended_ = false;
    bool over_budget_ = false;
    qint64 milliseconds_ = 0;
};

// What the row shows once its assertion's run has ended.
QString row_verdict(MiniAssertion& row)
{
    switch (row.displayed_assertion()->status()) {
    case InteractiveAssertion::CompilationFailed: return QStringLiteral("error");
    case InteractiveAssertion::Finished:
        if (row.statusLabel->text() == QLatin1String("Finished: Passed"))
            return QStringLiteral("passed");
        if (row.statusLabel->text() == QLatin1String("Finished: Failed"))
            return QStringLiteral("failed");
        return QStringLiteral("finished, showing \"%1\"").arg(row.statusLabel->text());
    // A check that failed leaves the assertion compiled, to be run again; the error is in the console.
    case InteractiveAssertion::Compiled: return QStringLiteral("error");
    default: return QStringLiteral("still running (status %1)").arg(int(row.displayed_assertion()->status()));
    }
}

class AgreementTest : public WindowTest, public ::testing::WithParamInterface<Script> {
protected:
    AgreementTest() { Options::set_value("refinement.bfs.workers", worker_count); }
    ~AgreementTest() override { Options::reset_value("refinement.bfs.workers"); }
};

TEST_P(AgreementTest, RunAllGivesEveryRowTheVerdictOfCorvane)
{
    QString const path =
        QDir(QString::fromStdString(GetParam().folder)).filePath(QString::fromStdString(GetParam().name));
    // corvane and the main window check the script side by side.
    CorvaneRun corvane(path);
    auto* const window = new SessionWindow(path);
    adopt(window);
    window->show();
    std::vector<MiniAssertion*> const rows = assertion_rows(*window);

    // Each run ends with one of these signals: a compilation error, or the end of a check (which
    // also ends a check that failed).
    std::map<InteractiveAssertion*, bool> ended;
    QObject const watcher; // goes first, and with it the connections to `ended`
    for (MiniAssertion* const row : rows) {
        InteractiveAssertion* const assertion = row->displayed_assertion().data();
        ended[assertion] = false;
        QObject::connect(assertion, &InteractiveAssertion::compilation_finished, &watcher,
                         [&ended, assertion](bool compiled) {
                             if (!compiled)
                                 ended[assertion] = true;
                         });
        QObject::connect(assertion, &InteractiveAssertion::checking_finished, &watcher,
                         [&ended, assertion] { ended[assertion] = true; });
    }
    window->runAllButton->click();
    auto const gui_ended = [&] {
        return std::all_of(ended.begin(), ended.end(), [](auto const& entry) { return entry.second; });
    };
    bool const all_ended =
        handle_events_until([&] { return corvane.over_budget() || (corvane.ended() && gui_ended()); }, gui_limit_ms);
    // The fixture cancels the window's runs at the end.
    if (corvane.over_budget())
        GTEST_SKIP() << "corvane took more than " << corvane_budget_ms << " ms to check " << GetParam().name;
    ASSERT_TRUE(all_ended) << "the checks did not end within " << gui_limit_ms << " ms";
    RecordProperty("corvane_milliseconds", static_cast<int>(corvane.milliseconds()));
    // The rows update on the queued status signals, which may follow the last end.
    QCoreApplication::sendPostedEvents();

    auto const [load_errors, expected] = corvane.read_document();
    if (!load_errors.isEmpty()) {
        EXPECT_TRUE(rows.empty()) << "corvane could not load the script: " << load_errors.join('\n').toStdString();
        return;
    }
    Verdicts seen;
    for (MiniAssertion* const row : rows)
        seen << row->displayed_assertion()->description() + QStringLiteral(": ") + row_verdict(*row);
    EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());

    if (GetParam().name == "vending_machine.csp")
        save(*window, QStringLiteral("agreement_with_corvane"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, AgreementTest, ::testing::ValuesIn(scripts()), [](auto const& info) {
    std::string name = std::string(info.param.folder == CORVANE_EXAMPLES_DIR ? "examples_" :
                                   info.param.folder == CORVANE_SCRIPTS_DIR  ? "scripts_" :
                                                                               "own_") +
                       info.param.name.substr(0, info.param.name.find('.'));
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
} // namespace Corvane::GUI

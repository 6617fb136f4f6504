// The graphical program as a user starts it, offscreen: the command line, the settings it loads and
// saves, a script it cannot load, a locale the system lacks, and the installed program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "orvel4_run.h"

namespace Corvane::GUI::Testing {
namespace {

QString session_script(char const* name)
{
    return QString::fromUtf8(CORVANE_GUI_SESSION_SCRIPTS) + QStringLiteral("/") + QString::fromLatin1(name);
}

// What the program must never say, even on its way out.
void expect_no_failure_report(Orvel4Run& run)
{
    QString const error = run.standard_error();
    EXPECT_FALSE(error.contains(QLatin1String("panic"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("abort"))) << error.toStdString();
}

// Waits for the console's first prompt, sends SIGTERM and expects a clean end within 10 seconds.
void expect_prompt_then_clean_end_on_sigterm(Orvel4Run& run)
{
    ASSERT_TRUE(run.wait_for_log_line_starting(QStringLiteral("2 ")))
        << run.standard_error().toStdString() << run.log_lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.terminate(10000));
    EXPECT_EQ(run.exit_code(), 0) << run.standard_error().toStdString();
    expect_no_failure_report(run);
}

TEST(Launcher, TwoScriptsAreRefusedBeforeAnythingStarts)
{
    SettingsFolder settings;
    Orvel4Run run(settings, {{session_script("good.csp"), session_script("bad.csp")}, {}, {}});
    ASSERT_TRUE(run.wait_for_exit(30000));
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.standard_error().toStdString(), "Too many arguments specified\nUsage: `orvel4 [csp_file]`\n");
    // No window showed a prompt, and no settings were written.
    EXPECT_TRUE(run.log_lines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settings.settings_file()));
    EXPECT_TRUE(QDir(settings.path()).isEmpty());
}

struct RunCase {
    char const* name;
    QStringList arguments;
    QProcessEnvironment environment;
};

QProcessEnvironment with_variable(char const* name, char const* value)
{
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return environment;
}

// Runs that start normally and end with status 0 on SIGTERM.
TEST(Launcher, RunsUntilSigterm)
{
    RunCase const cases[] = {
        // The toolkit takes its own options out first: one script remains.
        {"toolkit option before a script",
         {QStringLiteral("-style"), QStringLiteral("Fusion"), session_script("good.csp")},
         {}},
        // The signal is read while the first window, not yet shown, adds the script's assertions.
        {"SIGTERM while the script loads",
         {QString::fromUtf8(CORVANE_GUI_LAUNCHER_SCRIPTS) + QStringLiteral("/many_assertions.csp")},
         {}},
        // The streams fall back to the classic locale.
        {"a locale the system lacks", {}, with_variable("LANG", "xx_XX.UTF-8")},
    };
    for (RunCase const& run_case : cases) {
        SCOPED_TRACE(run_case.name);
        SettingsFolder settings;
        Orvel4Run run(settings, {run_case.arguments, run_case.environment, {}});
        expect_prompt_then_clean_end_on_sigterm(run);
        // Nothing went wrong on the way: no error was shown.
        EXPECT_FALSE(run.log_lines().filter(QRegularExpression(QStringLiteral("^0 "))).size() > 0)
            << run.log_lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(Launcher, SettingsKeepChangedValuesAndDropDefaultsAndRefusedValues)
{
    SettingsFolder settings;
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    QString const folder = storage.filePath(QStringLiteral("states with a blank"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QSettings seed(settings.settings_file(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("refinement.bfs.workers"), QStringLiteral("3"));
        seed.setValue(QStringLiteral("refinement.desired_counterexample_count"), QStringLiteral("1"));
        seed.setValue(QStringLiteral("gui.console.history_length"), QStringLiteral("0"));
        seed.setValue(QStringLiteral("refinement.storage.file.path"), folder);
        seed.sync();
        ASSERT_EQ(seed.status(), QSettings::NoError);
    }
    Orvel4Run run(settings, {});
    expect_prompt_then_clean_end_on_sigterm(run);

    QSettings const saved(settings.settings_file(), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("refinement.bfs.workers")).toString(), QStringLiteral("3"));
    // At its default: no saved value.
    EXPECT_FALSE(saved.contains(QStringLiteral("refinement.desired_counterexample_count")));
    // Refused when loaded: the option kept its default, which is not saved.
    EXPECT_FALSE(saved.contains(QStringLiteral("gui.console.history_length")));
    EXPECT_EQ(saved.value(QStringLiteral("refinement.storage.file.path")).toString(), folder);
}

TEST(Launcher, AScriptThatCannotBeLoadedLeavesTheWindowUp)
{
    SettingsFolder settings;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Orvel4Run run(settings, {{folder.filePath(QStringLiteral("missing.csp"))}, {}, {}});
    ASSERT_TRUE(run.wait_for_log_line_starting(QStringLiteral("0 "))) << run.standard_error().toStdString();
    EXPECT_TRUE(run.log_lines().filter(QRegularExpression(QStringLiteral("^0 .*missing\\.csp"))).size() == 1)
        << run.log_lines().join(QLatin1Char('\n')).toStdString();
    // Still up five seconds on.
    EXPECT_FALSE(run.wait_for_exit(5000));
    ASSERT_TRUE(run.terminate(10000));
    EXPECT_EQ(run.exit_code(), 0) << run.standard_error().toStdString();
    expect_no_failure_report(run);
}

// Runs a program to its end (at most two minutes); its standard output, or the test fails.
QString run_tool(QString const& program, QStringList const& arguments)
{
    QProcess process;
    process.start(program, arguments);
    bool const finished = process.waitForStarted(10000) && process.waitForFinished(120000);
    EXPECT_TRUE(finished) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The project's libraries that the running program has mapped.
QStringList mapped_project_libraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    QString const names = QStringLiteral("corvane|corvane_gui|compiler_core|compiler_ops|compiler_cspm|"
                                         "compiler_cspm_native|scriptfront");
    QRegularExpression const library(QStringLiteral("(/\\S*/lib(%1)\\.so)$").arg(names));
    for (QString const& line : QString::fromLocal8Bit(maps.readAll()).split(QLatin1Char('\n'))) {
        QRegularExpressionMatch const match = library.match(line);
        if (match.hasMatch() && !paths.contains(match.captured(1)))
            paths << match.captured(1);
    }
    return paths;
}

TEST(Launcher, InstalledProgramFindsItsLibrariesAndTheSystemsQt)
{
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    QString const prefix = QFileInfo(staging.path()).canonicalFilePath();
    run_tool(QStringLiteral(CORVANE_CMAKE_COMMAND),
             {QStringLiteral("--install"), QString::fromUtf8(CORVANE_BUILD_DIR), QStringLiteral("--component"),
              QStringLiteral("gui"), QStringLiteral("--prefix"), prefix});
    QString const program = prefix + QStringLiteral("/bin/orvel4");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    ASSERT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/lib/libcorvane_gui.so")));
    // Debian's Qt keeps its plug-ins in the system's folder.
    ASSERT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/lib/qt_plugins")));
    QString const dynamic = run_tool(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    EXPECT_TRUE(dynamic.contains(
        QRegularExpression(QStringLiteral("\\(RUNPATH\\)\\s+Library runpath: \\[\\$ORIGIN/\\.\\./lib\\]"))))
        << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains(QLatin1String("(RPATH)"))) << dynamic.toStdString();

    SettingsFolder settings;
    Orvel4Run run(settings, {{}, {}, program});
    ASSERT_TRUE(run.wait_for_log_line_starting(QStringLiteral("2 "))) << run.standard_error().toStdString();
    // Every library of the project comes from the installation.
    QStringList const mapped = mapped_project_libraries(run.process_id());
    EXPECT_EQ(mapped.size(), 7) << mapped.join(QLatin1Char(' ')).toStdString();
    for (QString const& path : mapped)
        EXPECT_TRUE(path.startsWith(prefix + QStringLiteral("/lib/"))) << path.toStdString();
    ASSERT_TRUE(run.terminate(10000));
    EXPECT_EQ(run.exit_code(), 0) << run.standard_error().toStdString();
    expect_no_failure_report(run);
}

} // namespace
} // namespace Corvane::GUI::Testing

// The renderer's parts that do not depend on the graph type: DOT attributes, the layout program's path
// and running the program.
#include "gui/remote_graph_renderer.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "runtime/cancellation.h"

#ifndef CORVANE_DOT_PROGRAM
#define CORVANE_DOT_PROGRAM ""
#endif

namespace Corvane::GUI::detail {
namespace {

// The development tree keeps its own builds of outside programs in this folder beside the folder of
// the application.
char const development_dependencies_folder[] = "dependencies";

// The longest the renderer goes without looking at its canceller while the program runs.
constexpr int layout_poll_interval_ms = 100;
// How long a killed program may take to end.
constexpr int layout_kill_wait_ms = 30000;
// The DOT text goes to the program in slices of this many bytes.
constexpr qint64 layout_input_slice = 64 * 1024;

std::mutex layout_program_mutex;
QString layout_program_for_testing;

QString configured_layout_program()
{
    QString const program = QString::fromUtf8(CORVANE_DOT_PROGRAM);
    return QDir::isAbsolutePath(program) ? program : QString();
}

// Kills the program and throws once the canceller is cancelled.
void stop_layout_if_cancelled(QProcess& process, Canceller& canceller)
{
    if (!canceller.cancelled())
        return;
    process.kill();
    process.waitForFinished(layout_kill_wait_ms);
    canceller.throw_if_cancelled();
}

// Writes the DOT text slice by slice, never waiting longer than the poll interval without looking at
// the canceller; stops early when the program ends or stops reading (it then fails on its own).
void write_layout_input(QProcess& process, QByteArray const& text, Canceller& canceller)
{
    for (qint64 offset = 0; offset < text.size() && process.state() == QProcess::Running;
         offset += layout_input_slice) {
        process.write(text.constData() + offset, std::min(layout_input_slice, text.size() - offset));
        while (process.bytesToWrite() > 0 && process.state() == QProcess::Running) {
            bool const written = process.waitForBytesWritten(layout_poll_interval_ms);
            stop_layout_if_cancelled(process, canceller);
            if (!written && process.error() == QProcess::WriteError)
                return;
        }
    }
}

} // namespace

QString output_attribute(QString const& name, QString const& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (QChar const c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return name + QStringLiteral("=\"") + escaped + QLatin1Char('"');
}

QString output_attribute(QString const& name, double value)
{
    return output_attribute(name, QString::number(value, 'g', 6));
}

QString path_append(QStringList const& parts)
{
    return QDir::cleanPath(parts.join(QDir::separator()));
}

QString layout_program_path(QString const& application_dir)
{
    if (!application_dir.isEmpty() && QDir::isAbsolutePath(application_dir)) {
        QString const up = QStringLiteral("..");
        QString const development = QString::fromLatin1(development_dependencies_folder);
        QString const folder = QDir(path_append({application_dir, up, development})).exists() ?
                                   path_append({application_dir, up, development, QStringLiteral("graphviz-vuvudi"),
                                                QStringLiteral("bin")}) :
                                   path_append({application_dir, up, QStringLiteral("lib")});
        QString const installed = path_append({folder, QStringLiteral("dot_static")});
        QFileInfo const info(installed);
        if (info.isFile() && info.isExecutable())
            return installed;
    }
    return configured_layout_program();
}

QString layout_program()
{
    {
        std::lock_guard const lock(layout_program_mutex);
        if (!layout_program_for_testing.isEmpty())
            return layout_program_for_testing;
    }
    return layout_program_path(QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() :
                                                                         QString());
}

void set_layout_program_for_testing(QString const& path)
{
    std::lock_guard const lock(layout_program_mutex);
    layout_program_for_testing = path;
}

std::optional<QByteArray> run_layout_program(QByteArray const& dot_text, Canceller& canceller)
{
    QString const program = layout_program();
    if (!QDir::isAbsolutePath(program))
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-Txdot")});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted())
        return std::nullopt;
    write_layout_input(process, dot_text, canceller);
    process.closeWriteChannel();
    while (!process.waitForFinished(layout_poll_interval_ms) && process.state() != QProcess::NotRunning)
        stop_layout_if_cancelled(process, canceller);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::string xdot_text(QByteArray const& output)
{
    int const end = output.indexOf('\0');
    return QString::fromUtf8(end < 0 ? output : output.left(end)).toUtf8().toStdString();
}

} // namespace Corvane::GUI::detail

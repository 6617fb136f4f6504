#pragma once

// One print statement of the loaded script as the graphical program sees it:
// on request its expression is evaluated in the background, and the result or
// error text, the warnings and the start and end of the evaluation are kept.
// Evaluations are not queued against each other or against checks.

#include <cstdint>
#include <memory>
#include <mutex>

#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QObject>
#include <QString>
#include <QStringList>

#include "runtime/cancellation.h"
#include "sessions/session.h"

namespace Corvane::GUI {

class InteractiveConsole;

// Held by QSharedPointer (the interactive session's list, the widgets); an
// evaluation holds a reference of its own until it returns, and lets it go on
// the GUI thread, where the object lives. One evaluation at a time: a start
// while one is under way is refused. The mutex guards the status, the texts
// and the times, which the readers copy; signals are emitted after it is
// released, from the evaluating thread of Qt's global pool.
class InteractivePrintStatement : public QObject, public QEnableSharedFromThis<InteractivePrintStatement> {
    Q_OBJECT

public:
    enum Status : std::uint8_t {
        NotEvaluated = 0,
        Evaluating = 2,
        EvaluationFailed = 3,
        Evaluated = 4,
    };
    Q_ENUM(Status)

    // Nothing is evaluated yet.
    InteractivePrintStatement(std::shared_ptr<ProcessCompiler::Session> const& session,
                              ProcessCompiler::Session::PrintStatement const& statement);
    ~InteractivePrintStatement() override;

    // Registers the evaluation with the console's tracker and queues it on Qt's
    // global pool. Does nothing while an evaluation is under way, and when the
    // tracker refuses (a pending file change, a shut-down). Returns at once.
    void start(InteractiveConsole& console);
    // The worker side of start: evaluates, then ends the registration.
    void run();

    Status status() const;
    QString description() const;
    // The error of the last evaluation that failed, or empty.
    QString error() const;
    // The warnings of the last evaluation.
    QStringList warnings() const;
    // The value text of the last evaluation that succeeded.
    QString result() const;
    QDateTime evaluation_start_time() const;
    QDateTime evaluation_end_time() const;
    Canceller& canceller() { return canceller_; }

public Q_SLOTS:
    void request_cancel();

Q_SIGNALS:
    // Just before the expression goes to the session.
    void evaluation_will_start();
    // True after status 4; false after status 3 or 0.
    void evaluation_finished(bool result);
    void status_changed(InteractivePrintStatement::Status new_status);

private:
    void set_status(Status status);
    // Works the value text out; throws what the session throws.
    QString evaluate();
    void fail(QString const& error);
    // Status 0 with every text and both times cleared.
    void cancelled();

    mutable std::mutex mutex_;
    std::shared_ptr<ProcessCompiler::Session> session_;
    ProcessCompiler::Session::PrintStatement const statement_;
    Canceller canceller_;
    Status status_ = NotEvaluated;
    InteractiveConsole* console_ = nullptr;
    QString const description_;
    QString error_;
    QStringList warnings_;
    QString result_;
    QDateTime evaluation_start_time_;
    QDateTime evaluation_end_time_;
    bool evaluation_under_way_ = false;
};

} // namespace Corvane::GUI

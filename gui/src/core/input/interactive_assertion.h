#pragma once

// One assertion of the loaded script, or one typed at the console, as the
// graphical program sees it: on request it is compiled into an engine assertion
// and checked in the background, one check at a time in the whole program
// (assertion_queue.h); it keeps when compilation and checking started and
// ended, a progress sample every second of a check, and the compilation error,
// and it announces every step by its status and by signals.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTime>

#include <boost/intrusive_ptr.hpp>

#include "refinement/progress.h"
#include "runtime/cancellation.h"

class QTimer;

namespace Corvane {
class Assertion;
class Task;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Assertion;
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class InteractiveConsole;
class Task;

// Held by QSharedPointer (the interactive session's list, the widgets); a run
// holds a reference of its own until it returns, and lets it go on the GUI
// thread. Lives on the GUI thread, where its sampling timer fires. start and
// request_cancel may be called on any thread; runs work on the assertion
// queue's pool and emit their signals there, so GUI receivers get queued calls.
// The status is atomic, the times and the compilation error are read under a
// lock, and the samples under the sample lock.
class InteractiveAssertion : public QObject, public QEnableSharedFromThis<InteractiveAssertion> {
    Q_OBJECT
    Q_PROPERTY(QString description READ description)
    Q_PROPERTY(Status status READ status)
    Q_PROPERTY(QDateTime compilation_start_time READ compilation_start_time)
    Q_PROPERTY(QDateTime compilation_end_time READ compilation_end_time)
    Q_PROPERTY(QDateTime checking_start_time READ checking_start_time)
    Q_PROPERTY(QDateTime checking_end_time READ checking_end_time)

public:
    // Whether a finished check passed is read from the engine assertion.
    enum Status : std::uint8_t {
        NotStarted = 0,
        // Waiting for the queue's turn; the run then returns to 0 or 3.
        Queued = 1,
        Compiling = 2,
        Compiled = 3,
        CompilationFailed = 4,
        Checking = 5,
        Finished = 6,
    };
    Q_ENUM(Status)

    // Where the samples take their times from: the time of day each one shows,
    // and a monotonic count of milliseconds, from which every interval is
    // measured (the time of day goes back at midnight); and the date and time
    // of the compilation's and the check's starts and ends.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual QTime time_of_day() const;
        virtual std::int64_t milliseconds() const;
        virtual QDateTime date_time() const;
    };

    // Takes the owned compiler assertion out of `owned` (an assertion typed at the
    // console; null for the script's, which the session owns); `assertion` is that
    // one or one of the session's. Nothing is compiled yet.
    InteractiveAssertion(std::shared_ptr<ProcessCompiler::Session> const& session,
                         ProcessCompiler::Assertion& assertion, std::unique_ptr<ProcessCompiler::Assertion>& owned);
    ~InteractiveAssertion() override;

    // Queues a compilation and check with the console, unless a run is past its
    // turn. Returns at once.
    void start(InteractiveConsole& console);
    // The worker side of start: compiles when not compiled, then checks, after
    // waiting for the turn. Returns without a change or a signal when the status
    // is neither 0 nor 3, or when the console's tracker refuses the check.
    void run(InteractiveConsole* console);

    Status status() const { return status_.load(); }
    QString const& description() const { return description_; }
    QString compilation_error() const;
    QDateTime compilation_start_time() const;
    QDateTime compilation_end_time() const;
    QDateTime checking_start_time() const;
    QDateTime checking_end_time() const;
    std::shared_ptr<ProcessCompiler::Session> const& session() const { return session_; }
    Canceller& canceller() { return canceller_; }
    ProcessCompiler::Assertion& assertion() const { return assertion_; }
    // The engine assertion that the compiler assertion keeps, compiled without a
    // task or canceller on first use.
    boost::intrusive_ptr<Corvane::Assertion> refinement_assertion() const;
    // The GUI task of the current run's engine task; null before a run reaches
    // its turn, after it ended, and without a GUI task monitor.
    QSharedPointer<Task> task() const;

    // The samples of the last check, oldest first: the time of day taken and the
    // progress, valid until the next check starts.
    unsigned progress_sample_count() const;
    std::pair<QTime, Progress const*> progress_sample(unsigned index) const;
    // Milliseconds from the start of the check to the sample, by the monotonic clock.
    std::int64_t progress_sample_milliseconds(unsigned index) const;

    // For tests: the clock of the samples and times of later runs.
    void set_clock(std::shared_ptr<Clock const> clock);

public Q_SLOTS:
    void request_cancel();

Q_SIGNALS:
    void compilation_will_start();
    void compilation_finished(bool result);
    void checking_will_start();
    // Also after a cancellation, which leaves status 3.
    void checking_finished(bool result);
    void new_sample_taken(const std::pair<QTime, const Progress*>& sample);
    void status_changed(InteractiveAssertion::Status new_status);

private Q_SLOTS:
    // On the GUI thread while a check runs, and once more at its end.
    void take_sample();

private:
    struct Sample {
        QTime time_of_day;
        std::int64_t milliseconds;
        std::unique_ptr<Progress> progress;
    };

    void set_status(Status status);
    void set_time(QDateTime& time, QDateTime const& value);
    // The clock's date and time.
    QDateTime now() const;
    // Compiles; status 3 on success, 0 when cancelled, 4 on an error.
    bool compile();
    void fail_compilation(QString const& error);
    // Checks the compiled assertion; status 6, or 3 when cancelled or failed.
    void check();
    // Marks the run's task finished, which hands it to the task monitor.
    void finish_task(bool cancelled);
    // "Whilst <doing> <description>:\n<error>" before the console's prompt.
    void report_error(QString const& message, QString const& error);

    std::shared_ptr<ProcessCompiler::Session> session_;
    ProcessCompiler::Assertion& assertion_;
    // Only between a compilation and the end of a successful check.
    boost::intrusive_ptr<Corvane::Assertion> compiled_;
    std::unique_ptr<ProcessCompiler::Assertion> owned_;
    std::atomic<Corvane::Task*> task_{nullptr};
    Canceller canceller_;
    std::atomic<Status> status_{NotStarted};
    InteractiveConsole* console_ = nullptr;
    QString const description_;
    // Guards the compilation error and the four times.
    mutable std::mutex state_mutex_;
    QString compilation_error_;
    QDateTime compilation_start_time_;
    QDateTime compilation_end_time_;
    QDateTime checking_start_time_;
    QDateTime checking_end_time_;
    // Lives on the GUI thread; deleted there.
    std::unique_ptr<QTimer, void (*)(QTimer*)> sample_timer_;
    std::shared_ptr<Clock const> clock_;
    mutable std::mutex sample_mutex_;
    bool samples_closed_ = true;
    std::int64_t check_start_milliseconds_ = 0;
    std::deque<Sample> samples_;
    std::mutex run_mutex_;
};

} // namespace Corvane::GUI

Q_DECLARE_METATYPE(Corvane::Progress const*)

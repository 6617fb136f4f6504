/*
 * Runs the work of entry points against a session record held in a mutex-guarded cell. A runner
 * copies the record out, lets the action change that copy through a SessionAction, and then
 * decides whether to write it back; capture turns exceptions into values the runners can branch
 * on. allowCancellation nests inside a running action: it makes a second copy and starts a thread
 * that polls the canceller while the work goes on.
 */
#include "native/native_session.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "native/marshalling.h"
#include "scriptfront/evaluation/environment.h"

namespace Corvane::CSPMBridge {

using ScriptFront::FrontEndError;

// The copy is made under the lock, so the caller can use its record for as long as it likes
// without holding the mutex.
NativeSession SessionCell::read() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

void SessionCell::write(NativeSession record) const
{
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

// Copies of a record share the allocator, so whatever this call adds to it is not rolled back when
// a runner discards the copy.
void* SessionAction::cEventForValue(const ScriptFront::Value& event)
{
    return record_.eventAllocator->objectForValue(event);
}

void* SessionAction::cProcNameForValue(const ScriptFront::Value& name)
{
    return record_.nameAllocator->objectForValue(name);
}

cspm_handle newSessionHandle(NativeSession record)
{
    return ScriptFront::makeStableHandle(std::make_shared<const SessionCell>(std::move(record)));
}

std::shared_ptr<const SessionCell> sessionCell(cspm_handle handle)
{
    return ScriptFront::readStableHandle<SessionCell>(asStableHandle(handle));
}

namespace {

// Runs `f`; the front end's error it failed with (any other failure becomes a front-end panic).
std::optional<FrontEndError> capture(const std::function<void()>& f)
{
    try {
        ScriptFront::convertExceptionsToPanics(f);
        return std::nullopt;
    } catch (const FrontEndError& e) {
        return e;
    } catch (const ScriptFront::EvaluationCancelled&) {
        // allowCancellation catches this exception itself; one that gets here came from work run
        // without it, and is reported as a panic.
        return FrontEndError::panic("An evaluation was cancelled outside a call that allows it");
    }
}

// With an unusable handle there is no cell to store an error in, so the failure cannot be reported
// as a status and ends the process.
std::shared_ptr<const SessionCell> cellOrStop(cspm_handle handle)
{
    std::shared_ptr<const SessionCell> cell;
    if (auto error = capture([&] { cell = sessionCell(handle); }))
        fatalStop(error->text());
    return cell;
}

} // namespace

uint32_t runSession(cspm_handle handle, const Action& action)
{
    std::shared_ptr<const SessionCell> cell = cellOrStop(handle);
    NativeSession before = cell->read();
    SessionAction work(before);
    if (auto error = capture([&] { action(work); })) {
        // Changes the action made before failing are dropped with `work`; only the error is added
        // to the old record, replacing one stored earlier.
        before.storedError = std::move(*error);
        cell->write(std::move(before));
        return 1;
    }
    // The copy includes any storedError from an earlier call, so success does not clear it unless
    // the action does.
    cell->write(std::move(work.record()));
    return 0;
}

uint32_t runSessionNoErrors(cspm_handle handle, const Action& action)
{
    std::shared_ptr<const SessionCell> cell = cellOrStop(handle);
    SessionAction work(cell->read());
    if (auto error = capture([&] { action(work); }))
        fatalStop(error->text());
    cell->write(std::move(work.record()));
    return 0;
}

void runSessionNoAlterations(cspm_handle handle, const Action& action)
{
    std::shared_ptr<const SessionCell> cell = cellOrStop(handle);
    SessionAction work(cell->read());
    if (auto error = capture([&] { action(work); }))
        fatalStop(error->text());
}

void noErrors(const std::function<void()>& step)
{
    if (auto error = capture(step))
        fatalStop(error->text());
}

void fatalStop(const std::string& errorText)
{
    std::fprintf(stderr, "panic(noErrors): an unexpected error occurred: \n%s\nTerminating\n", errorText.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

// Polls a canceller until it fires (then raises the flag) or the watcher is stopped.
class CancellationWatcher {
public:
    // A null canceller starts no thread, and the destructor then has nothing to join.
    CancellationWatcher(void* canceller, ScriptFront::CancellationFlag& flag)
    {
        if (canceller)
            thread_ = std::thread([this, canceller, &flag] { watch(canceller, flag); });
    }
    ~CancellationWatcher()
    {
        if (!thread_.joinable())
            return;
        {
            // Set under the mutex so that the watcher cannot test stopped_, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        // Once joined, the thread can no longer touch the flag or the canceller, both of which it
        // uses without owning.
        thread_.join();
    }

private:
    void watch(void* canceller, ScriptFront::CancellationFlag& flag)
    {
        std::unique_lock lock(mutex_);
        while (!stopped_) {
            // The callback runs unlocked so that the destructor can set stopped_ meanwhile; the
            // wait below tests it again under the lock.
            lock.unlock();
            bool cancelled = corvane_canceller_cancelled(canceller) != 0;
            lock.lock();
            if (cancelled) {
                flag.cancel();
                return;
            }
            // The predicate ends the wait at once on a stop, so short actions do not pay the full
            // 100 ms.
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopped_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace

void allowCancellation(SessionAction& session, void* canceller,
                       const std::function<void(SessionAction&, const ScriptFront::CancellationFlag*)>& action)
{
    ScriptFront::CancellationFlag flag;
    SessionAction work(session.record());
    {
        // The inner scope joins the watcher before the record is committed. Only
        // EvaluationCancelled abandons the work: if the canceller fires but the action still
        // finishes normally, its result is kept.
        CancellationWatcher watcher(canceller, flag);
        try {
            action(work, &flag);
        } catch (const ScriptFront::EvaluationCancelled&) {
            return; // abandoned: the record stays as it was
        }
    }
    session.record() = std::move(work.record());
}

} // namespace Corvane::CSPMBridge

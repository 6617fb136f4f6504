/*
 * Stands in for the evaluator behind the C bridge, with answers scripted by the tests. The extern
 * "C" functions at the end reach one shared BridgeStub, which holds the scripts, counts calls and
 * records faults such as a double release. A handle is a pointer to a small kind-and-text value,
 * and results are derived from that text. Evaluation entries first run the scripted hook, then
 * check for cancellation, and only then write their outputs. One mutex guards the bookkeeping and
 * is let go before calls back into the compiler.
 */
#include "bridge_stub.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>

#include "cspm/utf32_text.h"
#include "runtime/cancellation.h"

namespace Corvane::ProcessCompiler::CSP::Testing {

namespace {

BridgeStub& stub()
{
    return BridgeStub::instance();
}

// Asks for room for at least one element, because malloc(0) may return null. No constructors run,
// so T must be a plain type, and the caller must fill the elements before they are read.
template <class T>
T* new_array(std::size_t count)
{
    return static_cast<T*>(std::malloc((count == 0 ? 1 : count) * sizeof(T)));
}

// Each text is an allocation of its own besides the array, so both levels have to be freed.
cspm_char** new_texts(std::vector<std::string> const& texts)
{
    auto** array = new_array<cspm_char*>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        array[i] = new_utf32_text(texts[i]);
    return array;
}

// Records a fault unless every output was preset.
template <class... Outputs>
void expect_preset(char const* entry, Outputs... outputs)
{
    stub().count_call(entry);
    // Each output is compared with the zero value of its type: null for a pointer, 0 for a count.
    // A count left at 3 would record a fault, but the call still goes on.
    if (!((outputs == Outputs{}) && ...))
        stub().fault(std::string(entry) + ": outputs not preset");
}

// The evaluation hook: its failure, or 0.
cspm_status evaluate(cspm_handle thread, void* canceller)
{
    BridgeStub& s = stub();
    if (!s.during_evaluation)
        return 0;
    cspm_status const status = s.during_evaluation(static_cast<Canceller*>(canceller));
    // The error text is stored under this thread's handle, where cspm_session_thread_get_error
    // looks it up. A zero status leaves an earlier text in place.
    if (status != 0)
        set_thread_error(thread, s.error_text);
    return status;
}

// A null canceller means the call cannot be cancelled.
bool cancelled(void* canceller)
{
    return canceller != nullptr && corvane_canceller_cancelled(canceller);
}

// Splits at commas without trimming. "a,b" gives a and b, "" gives no names, "a," gives only a
// because the loop ends once start reaches the size, and "a,,b" keeps an empty name in the middle.
std::vector<std::string> split(std::string const& text)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The hook runs before load_status is read, so it can still decide the outcome of this very load.
cspm_status load(cspm_handle session)
{
    BridgeStub& s = stub();
    if (s.during_load)
        s.during_load(session);
    return s.load_status;
}

} // namespace

// The bridge functions are plain C functions with no object to hang state on, so they share this
// one instance. It is created at first use.
BridgeStub& BridgeStub::instance()
{
    static BridgeStub stub;
    return stub;
}

// Returns the scripts to their defaults and empties the books. Handles from before the reset no
// longer count as live: value() reports them as "released", and releasing one records a fault. The
// default statement_kind of 2 produces neither an expression nor an assertion.
void BridgeStub::reset()
{
    std::lock_guard<std::mutex> const lock(mutex_);
    load_status = 0;
    error_text = "stub error";
    files_read.clear();
    warnings.clear();
    make_assertions = nullptr;
    print_statements.clear();
    statement_kind = 2;
    during_evaluation = nullptr;
    during_load = nullptr;
    construct = nullptr;
    last_strings_loaded.clear();
    live_.clear();
    made_ = 0;
    faults_.clear();
    calls_.clear();
    events_.clear();
    thread_errors_.clear();
    thread_sessions_.clear();
}

// The new handle starts with one entry in live_, which one release() uses up.
cspm_handle BridgeStub::new_handle(std::string kind, std::string text)
{
    auto* value = new StubValue{std::move(kind), std::move(text)};
    std::lock_guard<std::mutex> const lock(mutex_);
    live_.insert(value);
    ++made_;
    return value;
}

// Adds another entry for the same pointer, so it takes one more release() before the value is
// deleted. handles_made() does not change, as no new value exists.
void BridgeStub::share(cspm_handle handle)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    live_.insert(handle);
}

// Looks the handle up before following the pointer, so a released or null handle gives "released"
// and never reads freed memory. The result is a copy, which stays valid if another thread releases
// the handle afterwards.
StubValue BridgeStub::value(cspm_handle handle) const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    if (live_.count(handle) == 0)
        return {"released", ""};
    return *static_cast<StubValue*>(handle);
}

void BridgeStub::release(cspm_handle handle)
{
    // Null is accepted and is not a fault.
    if (handle == nullptr)
        return;
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        auto const found = live_.find(handle);
        if (found == live_.end()) {
            // Appended directly, because fault() would lock mutex_ a second time on this thread.
            faults_.push_back("a handle released twice or never made");
            return;
        }
        // Erasing by iterator removes one entry; erasing by value would drop all shares at once.
        // After new_handle() and share() there are two entries: the first release leaves one and
        // returns below, the second deletes the value, and a third is a fault.
        live_.erase(found);
        if (live_.count(handle) > 0)
            return;
    }
    delete static_cast<StubValue*>(handle);
}

// Counts entries and not distinct values, so a handle shared once counts as two.
long BridgeStub::live_handles() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return static_cast<long>(live_.size());
}

long BridgeStub::handles_made() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return made_;
}

std::vector<std::string> BridgeStub::faults() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return faults_;
}

// Takes mutex_, so it must not be called while that lock is held.
void BridgeStub::fault(std::string text)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    faults_.push_back(std::move(text));
}

void BridgeStub::count_call(std::string const& entry)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    ++calls_[entry];
}

int BridgeStub::calls(std::string const& entry) const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    // Uses find so that asking about an entry that was not called gives 0 without adding it to the
    // map.
    auto const found = calls_.find(entry);
    return found == calls_.end() ? 0 : found->second;
}

// Ties a thread to its session, so that events asked for through the thread are those of the
// session.
void BridgeStub::add_thread(cspm_handle thread, cspm_handle session)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    thread_sessions_[thread] = session;
}

// Gives one event per session and name, so repeated requests return the same pointer. The lookup
// and the insertion are two separate locked steps, with the event created in between.
void* BridgeStub::event(cspm_handle session, std::string const& name)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        // A thread handle is replaced by its session; a session handle is not in this map and is
        // used as it is.
        if (auto const thread = thread_sessions_.find(session); thread != thread_sessions_.end())
            session = thread->second;
        auto const found = events_[session].find(name);
        if (found != events_[session].end())
            return found->second;
    }
    // Made outside the stub's lock, as the callback may take the session's locks.
    void* made = cspm_process_compiler_new_csp_event(new_handle("event", name));
    void* kept = nullptr;
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        // Another thread may have added the same name since the lookup. emplace then leaves the
        // earlier event in place and returns it, so both callers end up with one pointer.
        kept = events_[session].emplace(name, made).first->second;
    }
    // This thread lost that race, so its own event was handed to nobody and is freed here.
    if (kept != made)
        cspm_process_compiler_free_csp_event(made);
    return kept;
}

// Moves the events out under the lock and frees them after it, so a handle release that comes back
// into the stub during the freeing can take mutex_ without a deadlock.
void BridgeStub::free_events(cspm_handle session)
{
    std::map<std::string, void*> events;
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        events = std::move(events_[session]);
        events_.erase(session);
    }
    for (auto const& entry : events)
        cspm_process_compiler_free_csp_event(entry.second);
}

void set_thread_error(cspm_handle thread, std::string text)
{
    std::lock_guard<std::mutex> const lock(stub().mutex_);
    stub().thread_errors_[thread] = std::move(text);
}

// A thread with no recorded error gives an empty text.
std::string thread_error(cspm_handle thread)
{
    std::lock_guard<std::mutex> const lock(stub().mutex_);
    return stub().thread_errors_[thread];
}

} // namespace Corvane::ProcessCompiler::CSP::Testing

using namespace Corvane::ProcessCompiler::CSP;
using namespace Corvane::ProcessCompiler::CSP::Testing;

extern "C" {

cspm_handle cspm_new_session(int record_stack_traces)
{
    stub().count_call("cspm_new_session");
    stub().last_record_stack_traces = static_cast<std::uint32_t>(record_stack_traces);
    return stub().new_handle("session", "");
}

void cspm_free_session(cspm_handle session)
{
    stub().count_call("cspm_free_session");
    // Must come before the release: the events are keyed by the session's address, and once that
    // value is deleted a new handle could get the same address and find the old events.
    stub().free_events(session);
    stub().release(session);
}

// Goes through the event cache, so a session's tau is the same pointer at every call, and the same
// one its threads get for that name.
void* cspm_get_tau(cspm_handle session)
{
    return stub().event(session, "tau");
}
void* cspm_get_tick(cspm_handle session)
{
    return stub().event(session, "tick");
}

cspm_status cspm_session_load_file(cspm_handle session, const cspm_char*, uint32_t* count, cspm_char*** files)
{
    expect_preset("cspm_session_load_file", *count, *files);
    cspm_status const status = load(session);
    // A failed load leaves both outputs at their presets, so the caller has nothing to free.
    if (status != 0)
        return status;
    *files = new_texts(stub().files_read);
    *count = static_cast<uint32_t>(stub().files_read.size());
    return 0;
}

// Reports the same scripted list as a load but runs neither the load hook nor load_status.
void cspm_files_loaded_by_file(const cspm_char*, uint32_t* count, cspm_char*** files)
{
    expect_preset("cspm_files_loaded_by_file", *count, *files);
    *files = new_texts(stub().files_read);
    *count = static_cast<uint32_t>(stub().files_read.size());
}

cspm_status cspm_session_load_file_from_string(cspm_handle session, const cspm_char*, const cspm_char*)
{
    stub().count_call("cspm_session_load_file_from_string");
    return load(session);
}

cspm_status cspm_session_load_file_from_strings(cspm_handle session, const cspm_char* main_file, uint32_t count,
                                                const cspm_char* const* names, const cspm_char* const* contents)
{
    stub().count_call("cspm_session_load_file_from_strings");
    std::vector<std::string> seen{to_utf8(main_file)};
    for (uint32_t i = 0; i < count; ++i)
        seen.push_back(to_utf8(names[i]) + "=" + to_utf8(contents[i]));
    // Stored before the load, so the hook and a failing load can see it too. The main file comes
    // first, then each file as name=contents: main "a" with one file "b" holding "N" gives "a" and
    // "b=N".
    stub().last_strings_loaded = seen;
    return load(session);
}

cspm_status cspm_session_expression_type(cspm_handle, const cspm_char* expression, cspm_char** type)
{
    expect_preset("cspm_session_expression_type", *type);
    // The text "bad" is the scripted failure, here as in the parse and statement entries below.
    if (to_utf8(expression) == "bad")
        return 1;
    *type = new_utf32_text("Int");
    return 0;
}

cspm_status cspm_session_file_get_assertions(cspm_handle, void* csp_session, void*** assertions, uint32_t* count)
{
    expect_preset("cspm_session_file_get_assertions", *assertions, *count);
    // Without a script the load succeeds with no assertions, and the outputs stay null and 0.
    if (!stub().make_assertions)
        return 0;
    std::vector<void*> const made = stub().make_assertions(csp_session);
    *assertions = new_array<void*>(made.size());
    // Only the pointers are copied. The vector goes away on return, while the assertions
    // themselves pass to the caller.
    std::memcpy(*assertions, made.data(), made.size() * sizeof(void*));
    *count = static_cast<uint32_t>(made.size());
    return 0;
}

void cspm_file_get_print_statements(cspm_handle, cspm_char*** expressions, cspm_char*** locations, uint32_t* count)
{
    expect_preset("cspm_file_get_print_statements", *expressions, *locations, *count);
    // The two lists run in parallel and share one count, so entry i of each belongs to the same
    // statement.
    std::vector<std::string> texts, places;
    for (auto const& [text, place] : stub().print_statements) {
        texts.push_back(text);
        places.push_back(place);
    }
    *expressions = new_texts(texts);
    *locations = new_texts(places);
    *count = static_cast<uint32_t>(texts.size());
}

void cspm_session_get_error(cspm_handle, cspm_char** text)
{
    expect_preset("cspm_session_get_error", *text);
    *text = new_utf32_text(stub().error_text);
}

void cspm_session_get_warnings(cspm_handle, cspm_char*** warnings, uint32_t* count)
{
    expect_preset("cspm_session_get_warnings", *warnings, *count);
    std::vector<std::string> pending;
    // The swap empties the scripted list, so each warning is reported once and a second call gives
    // none.
    pending.swap(stub().warnings);
    *warnings = new_texts(pending);
    *count = static_cast<uint32_t>(pending.size());
}

void cspm_session_bound_names(cspm_handle, cspm_char*** names, uint32_t* count)
{
    expect_preset("cspm_session_bound_names", *names, *count);
    *names = new_texts({"N", "P"});
    *count = 2;
}

void cspm_session_bound_process_names(cspm_handle, uint32_t include_functions, cspm_char*** names, uint32_t* count)
{
    expect_preset("cspm_session_bound_process_names", *names, *count);
    std::vector<std::string> bound{"P"};
    if (include_functions)
        bound.push_back("F");
    *names = new_texts(bound);
    *count = static_cast<uint32_t>(bound.size());
}

cspm_status cspm_process_for_name(cspm_handle, cspm_handle name, cspm_handle* process)
{
    // The result is a new handle with the name's text; the name's own handle is only read and is
    // not released here.
    expect_preset("cspm_process_for_name", *process);
    *process = stub().new_handle("process", stub().value(name).text);
    return 0;
}

cspm_status cspm_session_parse_process(cspm_handle session, const cspm_char* expression, cspm_handle* process)
{
    expect_preset("cspm_session_parse_process", *process);
    if (to_utf8(expression) == "bad")
        return 1;
    *process = stub().new_handle("process", to_utf8(expression));
    (void)session;
    return 0;
}

cspm_status cspm_session_process_interactive_statement(void* csp_session, cspm_handle, const cspm_char* statement,
                                                       int32_t* kind, void** assertion, cspm_handle* expression)
{
    stub().count_call("cspm_session_process_interactive_statement");
    // Checked by hand because kind is preset to -1. Its zero value is a real kind, so a zero test
    // could not tell an unset output from a set one.
    if (*kind != -1 || *assertion != nullptr || *expression != nullptr)
        stub().fault("cspm_session_process_interactive_statement: outputs not preset");
    if (to_utf8(statement) == "bad")
        return 1;
    *kind = stub().statement_kind;
    if (*kind == 0)
        *expression = stub().new_handle("expression", to_utf8(statement));
    // This kind needs make_assertions to be set and to give at least one assertion, as at(0)
    // throws on an empty list. Only the first is handed over.
    if (*kind == 1)
        *assertion = stub().make_assertions(csp_session).at(0);
    return 0;
}

cspm_status cspm_session_evaluate_print_statement(cspm_handle, uint32_t index, cspm_handle* value)
{
    stub().count_call("cspm_session_evaluate_print_statement");
    if (*value != nullptr)
        stub().fault("cspm_session_evaluate_print_statement: outputs not preset");
    // Indexes start at 0: with two statements, 0 and 1 succeed and 2 fails.
    if (index >= stub().print_statements.size())
        return 1;
    *value = stub().new_handle("expression", stub().print_statements[index].first);
    return 0;
}

cspm_handle cspm_session_new_threaded(cspm_handle session)
{
    stub().count_call("cspm_session_new_threaded");
    cspm_handle const thread = stub().new_handle("thread", "");
    stub().add_thread(thread, session);
    return thread;
}

void cspm_session_thread_get_error(cspm_handle thread, cspm_char** text)
{
    expect_preset("cspm_session_thread_get_error", *text);
    *text = new_utf32_text(thread_error(thread));
}

void cspm_session_thread_get_warnings(cspm_handle, cspm_char*** warnings, uint32_t* count)
{
    expect_preset("cspm_session_thread_get_warnings", *warnings, *count);
    *warnings = new_texts({"thread warning"});
    *count = 1;
}

cspm_status cspm_session_thread_evaluate_value(cspm_handle thread, cspm_handle expression, void* canceller,
                                               cspm_char** text)
{
    expect_preset("cspm_session_thread_evaluate_value", *text);
    if (cspm_status const status = evaluate(thread, canceller))
        return status;
    // Checked after the hook, because the hook may itself cancel. A cancelled call returns 0 and
    // leaves the output null, so the caller has to tell it from success by the missing output.
    if (cancelled(canceller))
        return 0;
    *text = new_utf32_text("value of " + stub().value(expression).text);
    return 0;
}

cspm_status cspm_session_thread_evaluate_expression_to_process(cspm_handle thread, cspm_handle expression,
                                                               void* canceller, cspm_handle* process)
{
    expect_preset("cspm_session_thread_evaluate_expression_to_process", *process);
    if (cspm_status const status = evaluate(thread, canceller))
        return status;
    if (cancelled(canceller))
        return 0;
    *process = stub().new_handle("process", stub().value(expression).text);
    return 0;
}

cspm_status cspm_session_evaluate_expression_to_event_set(cspm_handle thread, cspm_handle expression, void* canceller,
                                                          void*** events, uint32_t* count)
{
    expect_preset("cspm_session_evaluate_expression_to_event_set", *events, *count);
    if (cspm_status const status = evaluate(thread, canceller))
        return status;
    if (cancelled(canceller))
        return 0;
    // The expression's text is the set: "a,b" gives two events, and an empty text gives count 0
    // with an array that is still not null.
    std::vector<std::string> const names = split(stub().value(expression).text);
    *events = new_array<void*>(names.size());
    // The array is new at each call, but the events in it are the session's cached ones, found
    // through the thread.
    for (std::size_t i = 0; i < names.size(); ++i)
        (*events)[i] = stub().event(thread, names[i]);
    *count = static_cast<uint32_t>(names.size());
    return 0;
}

cspm_status cspm_session_evaluate_expression_to_event(cspm_handle thread, cspm_handle expression, void* canceller,
                                                      void** event)
{
    expect_preset("cspm_session_evaluate_expression_to_event", *event);
    if (cspm_status const status = evaluate(thread, canceller))
        return status;
    if (cancelled(canceller))
        return 0;
    *event = stub().event(thread, stub().value(expression).text);
    // The whole text names one event here; unlike in the set entry, commas are not split.
    return 0;
}

cspm_status cspm_session_thread_recursively_construct_process(cspm_handle thread, void* csp_session, void*, void* task,
                                                              cspm_handle process, void* canceller, void** result)
{
    expect_preset("cspm_session_thread_recursively_construct_process", *result);
    // The process handle is consumed by this call whatever follows. Releasing it first covers the
    // failing and the cancelled path too, so the caller must not release it again.
    stub().release(process);
    if (cspm_status const status = evaluate(thread, canceller))
        return status;
    if (cancelled(canceller))
        return 0;
    // Reached only when the evaluation neither failed nor was cancelled, so the task sees no
    // progress in those cases.
    csp_process_expression_update_task(task, 1, 0);
    *result =
        stub().construct ? stub().construct(csp_session) : cspm_process_compiler_new_external_choice(csp_session, 0);
    return 0;
}

cspm_status cspm_session_thread_construct_process_top_level(cspm_handle, void*, cspm_handle, void*, void** result)
{
    expect_preset("cspm_session_thread_construct_process_top_level", *result);
    // Reaching this entry is recorded as a fault besides the failing status, so a test that checks
    // faults() notices it even if the caller swallows the failure.
    stub().fault("cspm_session_thread_construct_process_top_level is not scripted");
    return 1;
}

cspm_status cspm_session_thread_process_get_arguments(cspm_handle, cspm_handle, void*, cspm_handle** arguments,
                                                      uint32_t* count)
{
    expect_preset("cspm_session_thread_process_get_arguments", *arguments, *count);
    stub().fault("cspm_session_thread_process_get_arguments is not scripted");
    return 1;
}

cspm_char* cspm_pretty_print_event(cspm_handle, cspm_handle event, uint32_t brief, uint32_t)
{
    stub().count_call("cspm_pretty_print_event");
    // The brief form adds an ellipsis, so "a" becomes "a…" and a test can tell which form was
    // asked for.
    return new_utf32_text(stub().value(event).text + (brief ? "…" : ""));
}

cspm_char* cspm_pretty_print_event_set(cspm_handle, const cspm_handle* events, uint32_t count, uint32_t)
{
    stub().count_call("cspm_pretty_print_event_set");
    std::string text = "{";
    // The separator goes before each element but the first: a and b give "{a, b}", and a count of
    // 0 gives "{}".
    for (uint32_t i = 0; i < count; ++i)
        text += (i > 0 ? ", " : "") + stub().value(events[i]).text;
    return new_utf32_text(text + "}");
}

cspm_char* cspm_pretty_print_process_name(cspm_handle, cspm_handle name, uint32_t brief, uint32_t)
{
    stub().count_call("cspm_pretty_print_process_name");
    return new_utf32_text(stub().value(name).text + (brief ? "…" : ""));
}

void cspm_order_events(cspm_handle, const cspm_handle* events, uint32_t count, uint32_t* order)
{
    stub().count_call("cspm_order_events");
    // Fills order with 0, 1, 2 and so on, then sorts these indexes by the events' texts. Being
    // stable, equal texts keep their order: b, a, b gives 1, 0, 2. The caller provides room for
    // count entries.
    std::iota(order, order + count, 0u);
    std::stable_sort(order, order + count,
                     [&](uint32_t a, uint32_t b) { return stub().value(events[a]).text < stub().value(events[b]).text; });
}

// Hashes the text, which is also what cspm_compare_process_names compares, so names that are equal
// have equal hashes.
uint64_t cspm_hash_process_name(cspm_handle name)
{
    return std::hash<std::string>()(stub().value(name).text);
}

cspm_char* cspm_process_name_location(cspm_handle name)
{
    // The end column is the length of the name's text, so the location depends on the name: "P"
    // gives stub.csp:1:1-1.
    return new_utf32_text("stub.csp:1:1-" + std::to_string(stub().value(name).text.size()));
}

// Tests equality only, with 1 for equal texts, even when the handles differ; it gives no order.
uint8_t cspm_compare_process_names(cspm_handle a, cspm_handle b)
{
    return stub().value(a).text == stub().value(b).text ? 1 : 0;
}

// Makes a separate value with its own address, unlike share(), so the copy and the original are
// released independently and the copy counts in handles_made().
cspm_handle cspm_clone_stable_pointer(cspm_handle handle)
{
    stub().count_call("cspm_clone_stable_pointer");
    StubValue const value = stub().value(handle);
    return stub().new_handle(value.kind, value.text);
}

// Null is ignored, and a second release of the same handle is recorded as a fault.
void cspm_free_stable_pointer(cspm_handle handle)
{
    stub().release(handle);
}

void cspm_configure_evaluator(uint32_t, uint64_t, uint64_t)
{}
void cspm_shut_down_evaluator(void)
{}

} // extern "C"

/*
 * Carries text and handles between the compiler's session interface and the evaluator bridge. A
 * call converts its strings to UTF-32, presets its out-parameters, enters the bridge, turns a
 * nonzero status into an exception, and wraps what came back in owning objects. The load functions
 * all end in finish_load, which adds the script's assertions and print statements to the session's
 * lists. Events go the other way: bridge objects are interned to numeric ids under the event lock,
 * and ids are turned back into events for sets and ordering.
 */
#include "cspm/csp_session.h"

#include <algorithm>

#include <boost/ptr_container/exception.hpp>

#include "assertions/assertion.h"
#include "csp/conventions.h"
#include "cspm/csp_event.h"
#include "cspm/csp_event_set.h"
#include "cspm/csp_expression.h"
#include "cspm/csp_process_expression.h"
#include "cspm/csp_process_name.h"
#include "cspm/flat_interface.h"
#include "cspm/library.h"
#include "cspm/owned_handle.h"
#include "cspm/path_text.h"
#include "cspm/utf32_text.h"
#include "errors/compiler_error.h"
#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

// Sorting comes first because std::unique only drops equal neighbours: {b, a, b} becomes {a, b, b}
// and then {a, b}.
void sort_without_repeats(std::vector<std::string>& files)
{
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

// The bridge's error: running out of memory ends the run as any other such failure does.
[[noreturn]] void throw_error_text(std::string text)
{
    // Only the start is compared, so the bridge may add details after the agreed words.
    if (text.starts_with(CSPM_OUT_OF_MEMORY_TEXT))
        throw OutOfMemoryError(std::move(text));
    throw PreFormattedError(std::move(text));
}

} // namespace

// The cast is to a reference, so a session of another kind raises std::bad_cast instead of giving
// null.
CSPSession& csp_session(Session& session)
{
    return dynamic_cast<CSPSession&>(session);
}
CSPSession const& csp_session(Session const& session)
{
    return dynamic_cast<CSPSession const&>(session);
}

CSPSession::ThreadedSession::~ThreadedSession()
{
    cspm_free_stable_pointer(handle_);
}

std::string CSPSession::ThreadedSession::current_error() const
{
    cspm_char* text = nullptr;
    cspm_session_thread_get_error(handle_, &text);
    return take_text(text);
}

Session::Warnings CSPSession::ThreadedSession::get_warnings() const
{
    cspm_char** texts = nullptr;
    std::uint32_t count = 0;
    cspm_session_thread_get_warnings(handle_, &texts, &count);
    return take_texts(texts, count);
}

// Fetching the error uses it up, since the bridge hands a stored error out once; a later
// current_error would not see the same text.
void CSPSession::ThreadedSession::throw_current_error() const
{
    throw_error_text(current_error());
}

CSPSession::CSPSession()
{
    handle_ = cspm_new_session(record_stack_traces_option.value() == Flag::on ? 1 : 0);
    try {
        // Tau must be entered before tick is compiled, because the fixed numbers 1 and 2 depend on
        // this order. The assertion below stops the run if tick did not get the number the rest of
        // the compiler relies on.
        enter_tau(csp_event(cspm_get_tau(handle_)));
        unsigned int const tick = compile_event(csp_event(cspm_get_tick(handle_)));
        CORVANE_ASSERT(tick == TICK);
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the bridge's
        // session has to be freed here before the exception goes on.
        cspm_free_session(handle_);
        throw;
    }
}

CSPSession::~CSPSession()
{
    cspm_free_session(handle_);
    loaded_files_.clear();
    main_file_.clear();
    print_statements_.clear();
    assertions_.clear();
}

std::vector<std::string> CSPSession::files_loaded_by_file(std::string const& path)
{
    std::uint32_t count = 0;
    cspm_char** texts = nullptr;
    // The converted path is a temporary that lives until the end of this statement, which is
    // enough because the bridge reads its arguments only during the call. For a script that cannot
    // be read, the result is just the path itself.
    cspm_files_loaded_by_file(path_to_utf32(path).c_str(), &count, &texts);
    std::vector<std::string> files = take_paths(texts, count);
    sort_without_repeats(files);
    return files;
}

// Callers come here straight after a failed status and still hold the evaluator lock, so no other
// locked call can replace or take the stored error in between.
void CSPSession::get_and_throw_error() const
{
    cspm_char* text = nullptr;
    cspm_session_get_error(handle_, &text);
    throw_error_text(take_text(text));
}

// The bridge clears the warnings as it hands them out, so a second call returns only those raised
// since.
Session::Warnings CSPSession::get_warnings_unlocked() const
{
    cspm_char** texts = nullptr;
    std::uint32_t count = 0;
    cspm_session_get_warnings(handle_, &texts, &count);
    return take_texts(texts, count);
}

// Works in two stages: everything is first fetched into locals, and the session's lists change
// only after the bridge calls and the null check have passed. A failure up to that point leaves
// the lists as they were.
void CSPSession::extract_assertions_print_statements()
{
    void** made = nullptr;
    std::uint32_t count = 0;
    // The bridge builds the assertions through callbacks that receive this session. They may
    // intern events, which takes the event lock while the evaluator lock is held, so no caller may
    // arrive here holding the event lock.
    if (cspm_session_file_get_assertions(handle_, this, &made, &count) != 0)
        get_and_throw_error();
    Assertions loaded;
    {
        // This frees the array alone; ownership of each assertion in it passes to loaded.
        std::unique_ptr<void*, FreeWithSystemAllocator> const array(made);
        for (std::uint32_t i = 0; i < count; ++i)
            loaded.emplace_back(static_cast<Assertion*>(made[i]));
    }
    if (std::any_of(loaded.begin(), loaded.end(), [](auto const& assertion) { return !assertion; }))
        throw boost::bad_pointer("Null pointer in 'push_back()'");

    cspm_char** expressions = nullptr;
    cspm_char** locations = nullptr;
    // The count is reset because the next call reports a different number, and a value left from
    // the assertions would be wrong if it wrote nothing.
    count = 0;
    cspm_file_get_print_statements(handle_, &expressions, &locations, &count);
    std::vector<std::string> const texts = take_texts(expressions, count);
    std::vector<std::string> const places = take_texts(locations, count);

    assertions_.reserve(assertions_.size() + loaded.size());
    std::move(loaded.begin(), loaded.end(), std::back_inserter(assertions_));
    // Must be recorded before the new statements are appended. With 3 statements from earlier
    // loads and 2 new ones it becomes 3, so the statement at position 4 is number 1 of the last
    // file.
    last_file_print_statements_ = print_statements_.size();
    for (std::uint32_t i = 0; i < count; ++i)
        print_statements_.push_back({places[i], texts[i]});
}

// The caller holds the evaluator lock and has just loaded successfully. The main file is set last,
// so it keeps its old value if extracting the assertions throws.
Session::Warnings CSPSession::finish_load(std::string const& main_file)
{
    Warnings warnings = get_warnings_unlocked();
    extract_assertions_print_statements();
    main_file_ = main_file;
    return warnings;
}

Session::Warnings CSPSession::load_file(std::string const& path)
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    std::uint32_t count = 0;
    cspm_char** texts = nullptr;
    if (cspm_session_load_file(handle_, path_to_utf32(path).c_str(), &count, &texts) != 0)
        get_and_throw_error();
    // The returned texts are taken into owned strings before finish_load, which may throw.
    std::vector<std::string> const files = take_paths(texts, count);
    Warnings warnings = finish_load(path);
    loaded_files_.insert(loaded_files_.end(), files.begin(), files.end());
    sort_without_repeats(loaded_files_);
    return warnings;
}

Session::Warnings CSPSession::load_string_as_file(std::string const& file_name, std::string const& contents)
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    if (cspm_session_load_file_from_string(handle_, path_to_utf32(file_name).c_str(), to_utf32(contents).c_str()) != 0)
        get_and_throw_error();
    Warnings warnings = finish_load(file_name);
    // Only the given name is recorded, at the end and without sorting; the next load_file sorts
    // the whole list.
    loaded_files_.push_back(file_name);
    return warnings;
}

Session::Warnings CSPSession::load_strings_as_file(std::string const& main_file_name,
                                                   std::map<std::string, std::string> const& files)
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    std::vector<std::u32string> names, contents;
    std::vector<cspm_char const*> name_texts, content_texts;
    for (auto const& [name, text] : files) {
        names.push_back(path_to_utf32(name));
        contents.push_back(to_utf32(text));
    }
    // The pointers are collected only once both string vectors are complete. A growing vector
    // moves its strings, and a short string keeps its characters inside itself, so pointers taken
    // in the first loop could dangle. Both arrays follow the map's key order, which keeps name i
    // paired with contents i.
    for (std::size_t i = 0; i < names.size(); ++i) {
        name_texts.push_back(names[i].c_str());
        content_texts.push_back(contents[i].c_str());
    }
    if (cspm_session_load_file_from_strings(handle_, path_to_utf32(main_file_name).c_str(),
                                            static_cast<std::uint32_t>(files.size()), name_texts.data(),
                                            content_texts.data()) != 0)
        get_and_throw_error();
    Warnings warnings = finish_load(main_file_name);
    for (auto const& file : files)
        loaded_files_.push_back(file.first);
    return warnings;
}

std::pair<std::string, std::vector<std::string>> CSPSession::loaded_files() const
{
    return {main_file_, loaded_files_};
}

BitSet CSPSession::compile_event_set(std::uint32_t count, void* const* events)
{
    BitSet ids;
    std::lock_guard<std::mutex> const lock(event_mutex_);
    for (std::uint32_t i = 0; i < count; ++i)
        ids.insert(allocate_event_locked(csp_event(events[i])));
    return ids;
}

FixedArray<std::pair<unsigned int, unsigned int>> CSPSession::compile_event_map(void* const* first, void* const* second,
                                                                                std::uint32_t count)
{
    FixedArray<std::pair<unsigned int, unsigned int>> map(count);
    // An empty map returns before the lock and never touches the two arrays, which may be null
    // pointers when the count is 0.
    if (count == 0)
        return map;
    std::lock_guard<std::mutex> const lock(event_mutex_);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A separate statement fixes the order, since the braces below would evaluate left to
        // right and intern first[i] before second[i]. Changing the order can change the ids that
        // new events receive.
        unsigned int const second_id = allocate_event_locked(csp_event(second[i]));
        map[i] = {allocate_event_locked(csp_event(first[i])), second_id};
    }
    return map;
}

std::unique_ptr<EventSet> CSPSession::uncompile_event_set(BitSet const& events) const
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    auto set = std::make_unique<CSPEventSet>(events.size());
    unsigned int i = 0;
    // The ids fill slots 0, 1, 2 and so on, and the set was made with exactly as many slots as
    // there are ids.
    for (unsigned int event : events)
        (*set)[i++] = uncompile_event_locked(event);
    return set;
}

std::vector<unsigned int> CSPSession::events_in_value_order(std::vector<unsigned int> events) const
{
    // Ids with no event of this session's (as a printed event, which prints nothing for them) follow
    // the others in the order given.
    std::vector<unsigned int> known;
    std::vector<unsigned int> unknown;
    // Holds a reference to each event during the bridge call, because the plain handles collected
    // beside it belong to those events.
    std::vector<EventPtr> objects;
    std::vector<cspm_handle> handles;
    objects.reserve(events.size());
    handles.reserve(events.size());
    {
        std::lock_guard<std::mutex> const lock(event_mutex_);
        for (unsigned int event : events) {
            EventPtr object = uncompile_event_locked(event);
            auto const* bridged = dynamic_cast<CSPEvent const*>(object.get());
            if (bridged == nullptr) {
                unknown.push_back(event);
                continue;
            }
            known.push_back(event);
            handles.push_back(bridged->handle());
            objects.push_back(std::move(object));
        }
    }
    std::vector<std::uint32_t> order(known.size());
    // The bridge returns positions in the handle array, not ids. Given ids 7, 9, 4 where 9 has no
    // event, known is {7, 4}; if the event of 4 comes first, order is {1, 0} and the result is 4,
    // 7, 9.
    cspm_order_events(handle_, handles.data(), static_cast<std::uint32_t>(handles.size()), order.data());
    std::vector<unsigned int> ordered;
    ordered.reserve(events.size());
    for (std::uint32_t position : order)
        ordered.push_back(known[position]);
    ordered.insert(ordered.end(), unknown.begin(), unknown.end());
    return ordered;
}

std::pair<std::string, Session::Warnings> CSPSession::type_of_expression(std::string const& expression) const
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_char* type = nullptr;
    if (cspm_session_expression_type(handle_, to_utf32(expression).c_str(), &type) != 0)
        get_and_throw_error();
    std::string text = take_text(type);
    // The warnings are fetched under the same hold of the lock, so another thread's call cannot
    // take them first.
    return {std::move(text), get_warnings_unlocked()};
}

std::vector<std::string> CSPSession::bound_names() const
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_char** names = nullptr;
    std::uint32_t count = 0;
    cspm_session_bound_names(handle_, &names, &count);
    return take_texts(names, count);
}

std::vector<std::string> CSPSession::bound_process_names(bool include_functions) const
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_char** names = nullptr;
    std::uint32_t count = 0;
    cspm_session_bound_process_names(handle_, include_functions ? 1 : 0, &names, &count);
    return take_texts(names, count);
}

Session::InteractiveStatementResult CSPSession::process_interactive_statement(std::string const& statement)
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    std::int32_t kind = -1;
    void* assertion = nullptr;
    cspm_handle expression = nullptr;
    if (cspm_session_process_interactive_statement(this, handle_, to_utf32(statement).c_str(), &kind, &assertion,
                                                   &expression) != 0)
        get_and_throw_error();
    // Both results get an owner at once, so they are released if a later step throws. Whichever
    // one the statement's kind does not use is also released on return.
    std::unique_ptr<Assertion> made_assertion(static_cast<Assertion*>(assertion));
    OwnedHandle made_expression(expression);
    InteractiveStatementResult result;
    result.warnings = get_warnings_unlocked();
    switch (kind) {
    case 0:
        CORVANE_ASSERT(made_expression.get() != nullptr);
        result.kind = InteractiveStatementResult::ExpressionStatement;
        result.expression = std::make_unique<CSPExpression>(made_expression.release());
        break;
    case 1:
        CORVANE_ASSERT(made_assertion != nullptr);
        result.kind = InteractiveStatementResult::AssertionStatement;
        result.assertion = std::move(made_assertion);
        break;
    case 2: result.kind = InteractiveStatementResult::DeclarationStatement; break;
    // This also catches -1, the preset value, which remains when a call reports success without
    // writing its results.
    default: panic("The evaluator bridge gave the unknown statement kind " + std::to_string(kind) + ".");
    }
    return result;
}

// The statement is recognised by its address, so pass a reference to an element of
// print_statements(). A copy with the same text is not found and is evaluated as typed input.
Session::InteractiveStatementResult CSPSession::evaluate_print_statement(PrintStatement const& statement)
{
    std::size_t index = last_file_print_statements_;
    while (index < print_statements_.size() && &print_statements_[index] != &statement)
        ++index;
    // The search runs before the evaluator lock is taken because process_interactive_statement
    // locks the same mutex, which a thread may not lock twice.
    if (index == print_statements_.size())
        return process_interactive_statement(statement.expression);
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_handle value = nullptr;
    // The bridge counts from the start of the last file: with that file beginning at 3, the
    // statement at position 4 is asked for as 1.
    if (cspm_session_evaluate_print_statement(handle_, static_cast<std::uint32_t>(index - last_file_print_statements_),
                                              &value) != 0)
        get_and_throw_error();
    CORVANE_ASSERT(value != nullptr);
    OwnedHandle made_value(value);
    InteractiveStatementResult result;
    result.warnings = get_warnings_unlocked();
    result.kind = InteractiveStatementResult::ExpressionStatement;
    result.expression = std::make_unique<CSPExpression>(made_value.release());
    return result;
}

std::pair<std::unique_ptr<ProcessExpression>, Session::Warnings> CSPSession::parse_process(
    std::string const& expression) const
{
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_handle process = nullptr;
    if (cspm_session_parse_process(handle_, to_utf32(expression).c_str(), &process) != 0)
        get_and_throw_error();
    std::unique_ptr<ProcessExpression> parsed = std::make_unique<CSPEvaluatedProcessExpression>(process);
    return {std::move(parsed), get_warnings_unlocked()};
}

std::unique_ptr<ProcessExpression> CSPSession::process_for_name(unsigned int name) const
{
    // This pointer stays in scope to the end of the function, keeping the name and the handle it
    // owns alive through the bridge call.
    ProcessNamePtr const process_name = uncompile_proc_name(name);
    auto const* csp_name = dynamic_cast<CSPProcessName const*>(process_name.get());
    if (csp_name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    cspm_handle process = nullptr;
    if (cspm_process_for_name(handle_, csp_name->handle(), &process) != 0)
        get_and_throw_error();
    // Success with a null process means that nothing is bound to the name, which callers must tell
    // apart from a thrown evaluation error.
    if (process == nullptr)
        return nullptr;
    return std::make_unique<CSPEvaluatedProcessExpression>(process);
}

unsigned int CSPSession::termination_event() const
{
    return TICK;
}

std::unique_ptr<CSPSession::ThreadedSession> CSPSession::new_threaded_session() const
{
    // The lock keeps the copy from being made while another thread is loading a script or
    // evaluating a statement on the same session. Later loads do not reach the copy.
    std::lock_guard<std::mutex> const lock(evaluator_mutex_);
    return std::make_unique<ThreadedSession>(cspm_session_new_threaded(handle_));
}

std::string CSPSession::internal_pretty_print(PrintingEntry entry, cspm_handle item, bool brief,
                                              std::uint32_t line_width) const
{
    // The entry returns a malloc-made text, and take_text takes it over for release. The item must
    // be of the kind that the chosen entry prints, as the handle's type does not show it.
    return take_text(entry(handle_, item, brief ? 1 : 0, line_width));
}

} // namespace Corvane::ProcessCompiler::CSP

#pragma once
// The session of a CSPM script (".csp"). The outside CSPM front end parses, type-checks and evaluates
// the script, driven by the evaluator bridge through the flat interface; this side owns the bridge's
// session handle, the script's assertions and print statements and the files the script read, and
// numbers the script's events and process names (tau is event 1, tick event 2). Lazily expanded
// processes live elsewhere; this file holds the session and its per-thread evaluation handles.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cspm/flat_interface.h"
#include "lts/fixed_array.h"
#include "sessions/compilable_session.h"

namespace Corvane::ProcessCompiler::CSP {

// Owned by one front end. Every call on the bridge's session handle runs under the evaluator lock;
// event interning runs under the base's session mutex, always taken after the evaluator lock. So any
// thread may call any operation; evaluations run in parallel on thread handles of their own.
class CSPSession : public CompilableSession {
public:
    // A per-thread handle of the bridge's session: a copy of the session as it was when made, used by
    // one evaluation at a time and without the evaluator lock. One owner.
    class ThreadedSession {
    public:
        explicit ThreadedSession(cspm_handle handle) : handle_(handle) {}
        ThreadedSession(ThreadedSession const&) = delete;
        ThreadedSession& operator=(ThreadedSession const&) = delete;
        ~ThreadedSession();

        cspm_handle handle() const { return handle_; }
        // The error the thread handle holds, without throwing.
        std::string current_error() const;
        Warnings get_warnings() const;
        // Throws PreFormattedError with the thread handle's current error.
        [[noreturn]] void throw_current_error() const;

    private:
        cspm_handle handle_;
    };

    // A bridge printing entry: (session, item, brief flag, line width) to a new UTF-32 text.
    using PrintingEntry = cspm_char* (*)(cspm_handle, cspm_handle, std::uint32_t, std::uint32_t);

    CSPSession();
    CSPSession(CSPSession const&) = delete;
    CSPSession& operator=(CSPSession const&) = delete;
    ~CSPSession() override;

    static std::string extension() { return ".csp"; }
    // The files the script at `path` reads, sorted and without repeats; needs no session.
    static std::vector<std::string> files_loaded_by_file(std::string const& path);

    // A failed load throws PreFormattedError with the front end's message and changes nothing here;
    // a later load adds its assertions and print statements to those of earlier ones.
    Warnings load_file(std::string const& path) override;
    Warnings load_string_as_file(std::string const& file_name, std::string const& contents) override;
    Warnings load_strings_as_file(std::string const& main_file_name,
                                  std::map<std::string, std::string> const& files) override;
    std::pair<std::string, std::vector<std::string>> loaded_files() const override;
    std::string file_extension() const override { return extension(); }
    bool profiling_active() const override { return profiling_; }
    std::string profiling_data() const override { return {}; }
    AssertionRange assertions() override { return {assertions_.begin(), assertions_.end()}; }
    PrintStatementRange print_statements() const override
    {
        return {print_statements_.begin(), print_statements_.end()};
    }

    using CompilableSession::compile_event_set;
    // The ids of `count` CSPM events, interned in array order under one hold of the session mutex.
    BitSet compile_event_set(std::uint32_t count, void* const* events);
    // (id of first[i], id of second[i]) for each i; second[i] is interned before first[i].
    FixedArray<std::pair<unsigned int, unsigned int>> compile_event_map(void* const* first, void* const* second,
                                                                        std::uint32_t count);
    // A CSPEventSet of the ids' events in ascending id order.
    std::unique_ptr<EventSet> uncompile_event_set(BitSet const& events) const override;
    // In the script's order of values, as event sets print; ids with no event follow, in the order given.
    std::vector<unsigned int> events_in_value_order(std::vector<unsigned int> events) const override;

    std::pair<std::string, Warnings> type_of_expression(std::string const& expression) const override;
    std::vector<std::string> bound_names() const override;
    std::vector<std::string> bound_process_names(bool include_functions) const override;
    InteractiveStatementResult process_interactive_statement(std::string const& statement) override;
    // One of print_statements() as an expression to evaluate. A statement of the last file loaded is
    // taken as the file holds it, so that its errors name the file's lines; one of an earlier load is
    // typed in as an interactive statement.
    InteractiveStatementResult evaluate_print_statement(PrintStatement const& statement);
    std::pair<std::unique_ptr<ProcessExpression>, Warnings> parse_process(std::string const& expression) const override;
    // Null for a name that is no CSPM process name (a compressed process's name), without a bridge call.
    std::unique_ptr<ProcessExpression> process_for_name(unsigned int name) const override;
    // Tick.
    unsigned int termination_event() const override;

    std::unique_ptr<ThreadedSession> new_threaded_session() const;
    cspm_handle handle() const { return handle_; }
    // Prints an item through one of the bridge's printing entries; takes no lock.
    std::string internal_pretty_print(PrintingEntry entry, cspm_handle item, bool brief,
                                      std::uint32_t line_width) const;

private:
    // Fetches the bridge's stored error and throws it as a PreFormattedError.
    [[noreturn]] void get_and_throw_error() const;
    // The caller holds the evaluator lock.
    Warnings get_warnings_unlocked() const;
    void extract_assertions_print_statements();
    // After a successful load: warnings, assertions and print statements, the main file.
    Warnings finish_load(std::string const& main_file);

    mutable std::mutex evaluator_mutex_;
    bool profiling_ = false;
    cspm_handle handle_ = nullptr;
    Assertions assertions_;
    PrintStatements print_statements_;
    // Where the print statements of the last file loaded begin in print_statements_.
    std::size_t last_file_print_statements_ = 0;
    std::string main_file_;
    std::vector<std::string> loaded_files_;
};

// The CSPM session behind a session that must be one.
CSPSession& csp_session(Session& session);
CSPSession const& csp_session(Session const& session);

} // namespace Corvane::ProcessCompiler::CSP

/*
 * Turns plain lines of text into a session whose events, process names and assertions are just
 * words. A load from disk first gathers the file and its includes into a map; all loads then go
 * through one routine that follows the includes, builds the assertions and replaces the session's
 * script only after the last line is accepted. Events and names are numbered by the base session,
 * whose counters tests can move and whose tables they can compare with those counters under its
 * locks.
 */
#pragma once

// A small script language for the compiler core's tests: events and process
// names are plain words, and a script is lines of "include <file>" and
// "assert <text>". The session counts every file it reads from disk.

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assertions/assertion.h"
#include "errors/compiler_error.h"
#include "expressions/process_expression.h"
#include "lts/events.h"
#include "processes/event_set.h"
#include "processes/mix_hash.h"
#include "sessions/compilable_session.h"

namespace Corvane::ProcessCompiler::Testing {

// An event that is its name.
class WordEvent : public Event {
public:
    explicit WordEvent(std::string word) : word_(std::move(word)) {}

    std::uint8_t kind() const override { return 1; }
    bool operator==(Event const& other) const override
    {
        // The kind is tested first, so the cast is reached only for events answering 1. It relies
        // on no other event class using that number in the same session.
        return other.kind() == 1 && static_cast<WordEvent const&>(other).word_ == word_;
    }
    bool operator!=(Event const& other) const override { return !(*this == other); }
    // Hashes the same word that equality compares, so equal events hash alike.
    std::uint64_t hash_code() const override { return std::hash<std::string>()(word_); }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << word_; }

    std::string const& word() const { return word_; }

private:
    std::string word_;
};

// A process name that is its word, defined where its location says (nowhere when empty).
class WordName : public ProcessName {
public:
    explicit WordName(std::string word, std::string location = {})
        : word_(std::move(word)), location_(std::move(location))
    {}

    std::uint8_t kind() const override { return 0; }
    bool operator==(ProcessName const& other) const override
    {
        // The location takes no part in equality or in the hash: "P" defined at two places is
        // still one name.
        return other.kind() == 0 && static_cast<WordName const&>(other).word_ == word_;
    }
    bool operator!=(ProcessName const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override { return std::hash<std::string>()(word_); }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << word_; }
    std::string definition_location() const override { return location_; }

private:
    std::string word_;
    std::string location_;
};

// Prints as "{a, b}".
class WordEventSet : public EventSet {
public:
    // Makes n slots that the caller must fill through the index operator before printing, since
    // printing dereferences each one.
    explicit WordEventSet(unsigned int n) : EventSet(n) {}

    SessionPrinter& pretty_print(SessionPrinter& printer) const override
    {
        printer << "{";
        for (unsigned long i = 0; i < size(); ++i) {
            // The separator goes before every element but the first, so an empty set prints as
            // "{}" and a line may break only after a comma.
            if (i > 0)
                printer << ", " << PrettyPrinter::break_point;
            (*this)[i]->pretty_print(printer);
        }
        return printer << "}";
    }
};

// Carries its text and location for listing and printing; an attempt to compile it throws.
class WordAssertion : public Assertion {
public:
    WordAssertion(Session& session, std::string const& location, std::string const& text)
        : Assertion(session, location, text)
    {}
    std::uint8_t kind() const override { return 0; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task*, Canceller*) override
    {
        throw PreFormattedError("Word assertions are not compiled.");
    }
};

inline EventPtr word_event(std::string const& word)
{
    return new WordEvent(word);
}
inline ProcessNamePtr word_name(std::string const& word, std::string const& location = {})
{
    return new WordName(word, location);
}

// Tau is entered as "tau"; every load replaces the script.
class TestSession : public CompilableSession {
public:
    // Entered in the constructor, so tau has its id before a script or a test can enter another
    // event.
    TestSession() { enter_tau(word_event("tau")); }

    Warnings load_file(std::string const& path) override
    {
        std::map<std::string, std::string> files;
        // Throws when a file cannot be opened, which happens before load is reached, so the
        // earlier script stays in place.
        read_from_disk(path, files);
        return load(path, files);
    }
    Warnings load_string_as_file(std::string const& name, std::string const& contents) override
    {
        // The map holds this one file, so an include of another name throws, while an include of
        // its own name is skipped as already read.
        return load(name, {{name, contents}});
    }
    Warnings load_strings_as_file(std::string const& main, std::map<std::string, std::string> const& files) override
    {
        // Includes are looked up in the given map only; the disk is not touched and the read count
        // stays as it is.
        return load(main, files);
    }
    std::pair<std::string, std::vector<std::string>> loaded_files() const override
    {
        // The names come from a set, so they are sorted and without duplicates, not in load order,
        // and they include the main file.
        return {main_file_, std::vector<std::string>(files_.begin(), files_.end())};
    }
    std::string file_extension() const override { return ".test"; }
    bool profiling_active() const override { return false; }
    std::string profiling_data() const override { return {}; }
    AssertionRange assertions() override { return {assertions_.begin(), assertions_.end()}; }
    PrintStatementRange print_statements() const override
    {
        return {print_statements_.begin(), print_statements_.end()};
    }
    std::unique_ptr<EventSet> uncompile_event_set(BitSet const& events) const override
    {
        // Held over the whole loop, so the set is translated against one state of the event table.
        std::lock_guard<std::mutex> const lock(event_mutex_);
        auto set = std::make_unique<WordEventSet>(events.size());
        unsigned int i = 0;
        for (unsigned int event : events)
            (*set)[i++] = uncompile_event_locked(event);
        return set;
    }
    std::pair<std::string, Warnings> type_of_expression(std::string const&) const override { return {"Proc", {}}; }
    std::vector<std::string> bound_names() const override { return {}; }
    std::vector<std::string> bound_process_names(bool) const override { return {}; }
    InteractiveStatementResult process_interactive_statement(std::string const& statement) override
    {
        InteractiveStatementResult result;
        // A search from position 0 matches only at the start of the text. The prefix has 7
        // characters, so "assert P" leaves "P".
        if (statement.rfind("assert ", 0) == 0) {
            result.kind = InteractiveStatementResult::AssertionStatement;
            result.assertion = std::make_unique<WordAssertion>(*this, "typed", statement.substr(7));
        } else if (statement.rfind("print ", 0) == 0) {
            // The text after "print " is ignored; the expression is an empty event sequence.
            result.kind = InteractiveStatementResult::ExpressionStatement;
            result.expression = std::make_unique<PreEvaluatedEventSequenceExpression>(std::vector<unsigned int>{});
        }
        // A statement with neither prefix returns the result as it was constructed, without an
        // assertion or expression.
        return result;
    }
    std::pair<std::unique_ptr<ProcessExpression>, Warnings> parse_process(std::string const& text) const override
    {
        // The whole text is taken as one process name, with no syntax check. A new word has to be
        // entered in the session's tables, which this const method can do only through the cast.
        unsigned int const name = const_cast<TestSession*>(this)->compile_proc_name(word_name(text));
        std::unique_ptr<ProcessExpression> process =
            std::make_unique<PreEvaluatedProcessExpression>(named_process_for_proc_name(name));
        return {std::move(process), Warnings()};
    }
    // The name's definition: the name's own process.
    std::unique_ptr<ProcessExpression> process_for_name(unsigned int name) const override
    {
        return std::make_unique<PreEvaluatedProcessExpression>(named_process_for_proc_name(name));
    }

    unsigned int disk_reads() const { return disk_reads_; }
    std::vector<std::string> assertion_texts()
    {
        std::vector<std::string> texts;
        for (auto const& assertion : assertions_)
            texts.push_back(assertion->to_string(PrettyPrinter::NullState{}, false));
        return texts;
    }
    // Starts numbering events or names at the given id, for the tests of the id limit.
    void set_next_event_id(std::uint32_t id) { next_event_id_ = id; }
    // Sets only the counter and leaves the tables alone. It takes no lock, so call it while no
    // other thread is numbering names.
    void set_next_process_name_id(std::uint32_t id) { next_process_name_id_ = id; }
    // Whether the events-by-id table has exactly one slot per id given, read under the event lock.
    bool event_slots_match_next_id() const
    {
        std::lock_guard<std::mutex> const lock(event_mutex_);
        return events_by_id_.size() == next_event_id_;
    }
    // Names have two tables, the names and their processes, and both must have grown in step with
    // the counter.
    bool name_slots_match_next_id() const
    {
        std::lock_guard<std::mutex> const lock(name_mutex_);
        return names_by_id_.size() == next_process_name_id_ && named_processes_by_id_.size() == next_process_name_id_;
    }

private:
    void read_from_disk(std::string const& path, std::map<std::string, std::string>& files)
    {
        // Stops include cycles and repeated reads: if a includes b and b includes a, the second
        // visit to a returns here and the disk is read twice, not endlessly.
        if (files.count(path) != 0)
            return;
        // Binary mode keeps the bytes as they are on disk, without newline translation.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw PreFormattedError("Cannot open " + path);
        // Counted after the file has opened, so failed opens and files already in the map add
        // nothing.
        ++disk_reads_;
        std::ostringstream text;
        text << in.rdbuf();
        // Must be stored before the includes are followed, or a cycle would never find its entry
        // above.
        files[path] = text.str();
        // An included name is used as a path just as written; it is not resolved against the
        // folder of the including file.
        for (std::string const& included : includes(files[path]))
            read_from_disk(included, files);
    }

    static std::vector<std::string> includes(std::string const& text)
    {
        std::vector<std::string> names;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("include ", 0) == 0)
                names.push_back(line.substr(8));
        return names;
    }

    Warnings load(std::string const& main, std::map<std::string, std::string> const& files)
    {
        // Collected locally so that an exception below leaves the session's current assertions
        // untouched.
        Assertions assertions;
        std::set<std::string> read;
        // Used as a stack: a file is read to its end before its includes, and the last include
        // comes first. If main includes a and then b, the assertions are ordered main, b, a.
        std::vector<std::string> pending{main};
        while (!pending.empty()) {
            // A copy, because pop_back destroys the element.
            std::string const name = pending.back();
            pending.pop_back();
            // Insertion fails for a name already read, which skips duplicates and ends cycles.
            if (!read.insert(name).second)
                continue;
            auto const file = files.find(name);
            if (file == files.end())
                throw PreFormattedError("Cannot open " + name);
            std::istringstream lines(file->second);
            unsigned int number = 0;
            for (std::string line; std::getline(lines, line);) {
                // Counts from 1 and includes blank lines, so an assertion on the second line of m
                // is located at "m:2".
                ++number;
                if (line.rfind("include ", 0) == 0)
                    pending.push_back(line.substr(8));
                else if (line.rfind("assert ", 0) == 0)
                    assertions.push_back(
                        std::make_unique<WordAssertion>(*this, name + ":" + std::to_string(number), line.substr(7)));
                else if (!line.empty())
                    throw PreFormattedError(name + ":" + std::to_string(number) + ": unexpected " + line);
            }
        }
        // Nothing from here on reports a script error: the new script takes over only once every
        // reachable file was found and every line accepted.
        assertions_ = std::move(assertions);
        main_file_ = main;
        // Holds only the files reached from main; others in the given map are not listed.
        files_ = read;
        return {};
    }

    // Runs over the session's whole life, as no load resets it. Atomic, so a test may read it
    // while another thread loads.
    std::atomic<unsigned int> disk_reads_{0};
    Assertions assertions_;
    PrintStatements print_statements_;
    std::string main_file_;
    std::set<std::string> files_;
};

} // namespace Corvane::ProcessCompiler::Testing

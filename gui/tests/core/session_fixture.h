#pragma once

// A CSPM session over a small script, loaded once per test program, with the process, event set and
// machine values that the text function tests print.

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "cspm/csp_session.h"
#include "expressions/process_expression.h"
#include "lts/machine.h"
#include "processes/process.h"

namespace Corvane::GUI::Testing {

// An event name longer than a whole line of 80 columns.
inline std::string const long_event_name =
    "a_channel_whose_name_is_long_enough_to_fill_a_whole_line_of_eighty_columns_on_its_own";

class SessionFixture {
public:
    static SessionFixture& instance()
    {
        static SessionFixture fixture;
        return fixture;
    }

    ProcessCompiler::Session const* session() const { return &session_; }

    // The process that the text names, evaluated in the session. The evaluation's context stays alive
    // with the fixture.
    boost::intrusive_ptr<ProcessCompiler::Process> process(std::string const& text)
    {
        auto parsed = session_.parse_process(text);
        auto [context, process] = parsed.first->evaluate_to_process_lazily(session_, nullptr);
        if (context)
            contexts_.push_back(std::move(context));
        return process;
    }

    // The machine of the process that the text names, compiled in the traces model.
    boost::intrusive_ptr<Machine> machine(std::string const& text)
    {
        return session_.parse_process(text).first->evaluate_to_machine(session_, ProcessCompiler::SemanticModel(1),
                                                                       nullptr);
    }

    // A machine compiled in another session: this session never registered it.
    boost::intrusive_ptr<Machine> foreign_machine()
    {
        return other_.parse_process("P").first->evaluate_to_machine(other_, ProcessCompiler::SemanticModel(1), nullptr);
    }

    // The number of the event named `name`; 0 for none.
    unsigned int event(std::string const& name)
    {
        for (unsigned int number = 1; session_.uncompile_event(number); ++number)
            if (session_.uncompile_event(number)->to_string(&session_, false) == name)
                return number;
        return 0;
    }

private:
    SessionFixture()
    {
        std::string const script =
            "channel a, b, c\nchannel " + long_event_name + "\nP = a -> b -> P\nQ = RUN({a, b})\nR = P [| {a} |] Q\n";
        session_.load_strings_as_file("main.csp", {{"main.csp", script}});
        other_.load_strings_as_file("other.csp", {{"other.csp", "channel x\nP = x -> P\n"}});
        // Compiling a process that performs every event interns them all.
        machine("a -> b -> c -> " + long_event_name + " -> STOP");
    }

    ProcessCompiler::CSP::CSPSession session_;
    ProcessCompiler::CSP::CSPSession other_;
    std::vector<std::unique_ptr<ProcessCompiler::LazyProcess::Context>> contexts_;
};

} // namespace Corvane::GUI::Testing

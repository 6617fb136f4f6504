// The machine-readable report: each file's results written as a structured
// document on standard output (one per file, or with framed JSON one per
// assertion and per print statement, each followed by a line end). Print
// statements are evaluated after all assertions. A run that runs out of memory
// records that as the error of what was being done and ends, the open document
// completed as the failure leaves; a cancelled run completes the open document
// with an error that says so.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assertion_result_serialiser.h"
#include "assertions/assertion.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "expressions/expression.h"
#include "out_of_memory_report.h"
#include "program.h"
#include "refinement/assertion.h"
#include "runtime/environment_error.h"
#include "runtime/exception.h"
#include "serialiser.h"
#include "sessions/session_factory.h"

using namespace Corvane;
using ProcessCompiler::Session;
using Mode = AssertionResultSerialiser::CounterexampleMode;

namespace {

std::unique_ptr<Serialiser> make_serialiser(OutputMode format)
{
    switch (format) {
    case xml: return std::make_unique<XMLSerialiser>(std::cout, "file");
    case yaml: return std::make_unique<YAMLSerialiser>(std::cout);
    default: return std::make_unique<JSONSerialiser>(std::cout);
    }
}

// The documents of one file: the back end, the session and the open document,
// with the array of the document that is open. Made per file; one thread.
class FileDocuments {
public:
    enum class Array { none, assertions, print_statements };

    FileDocuments(std::string file_name, OutputMode format, Mode mode)
        : serialiser_(make_serialiser(format)), file_name_(std::move(file_name)), framed_(format == framed_json),
          mode_(mode)
    {
        open();
    }
    // The document is completed before the session and the back end go.
    ~FileDocuments() { close(); }

    AssertionResultSerialiser& document() { return *document_; }
    bool is_open() const { return document_ != nullptr; }
    bool framed() const { return framed_; }
    FileSession& session() { return session_; }

    void open()
    {
        document_ = std::make_unique<AssertionResultSerialiser>(*serialiser_, file_name_, mode_);
        document_->set_session(session_.get());
    }
    void start(Array array)
    {
        if (array == Array::assertions)
            document_->start_assertions();
        else
            document_->start_print_statements();
        array_ = array;
    }
    void end()
    {
        if (array_ == Array::assertions)
            document_->end_assertions();
        else if (array_ == Array::print_statements)
            document_->end_print_statements();
        array_ = Array::none;
    }
    // Completes the open document saying that the run was cancelled.
    void cancel()
    {
        if (document_)
            document_->set_cancelled();
        close();
    }
    // Completes the open document, closing its open array first so that a
    // cancelled document is still well formed; a framed document is followed
    // by a line end.
    void close()
    {
        if (!document_)
            return;
        end();
        document_.reset();
        if (framed_) {
            std::cout << "\n";
            std::cout.flush();
        }
    }

private:
    std::unique_ptr<Serialiser> serialiser_;
    FileSession session_;
    std::string file_name_;
    bool framed_;
    Mode mode_;
    std::unique_ptr<AssertionResultSerialiser> document_;
    Array array_ = Array::none;
};

void throw_if_cancelled()
{
    if (canceller.cancelled())
        throw CancelledException();
}

void check_assertions(FileDocuments& documents, Session& session, Cluster::Master* master)
{
    auto const [first, last] = session.assertions();
    for (auto assertion = first; assertion != last; ++assertion) {
        if (!documents.is_open()) {
            documents.open();
            documents.start(FileDocuments::Array::assertions);
        }
        // What is written so far reaches a reader before a long check.
        flush_standard_output();
        try {
            boost::intrusive_ptr<Corvane::Assertion> const engine_assertion =
                (*assertion)->compile(nullptr, &canceller);
            throw_if_cancelled();
            if (master)
                engine_assertion->execute_using_cluster(*master, nullptr, &canceller);
            else
                engine_assertion->execute(nullptr, &canceller);
            throw_if_cancelled();
            documents.document().serialise(**assertion, *engine_assertion);
        } catch (ProcessCompiler::CompilerError const& error) {
            documents.document().serialise(**assertion, error.to_string(&session, false));
        } catch (EnvironmentError const& error) {
            // A disk or a folder that failed ends the run: recorded here, reported by main.
            documents.document().serialise(**assertion, std::string(error.what()));
            throw;
        } catch (Corvane::Exception const& error) {
            documents.document().serialise(**assertion, std::string(error.what()));
        } catch (std::exception const& error) {
            if (std::optional<std::string> const report = out_of_memory_report(error))
                documents.document().serialise(**assertion, *report);
            throw;
        }
        if (documents.framed())
            documents.close();
    }
}

// A CSPM script's print statement is evaluated as the script holds it, so that its errors name the
// script's lines; any other session's is typed in as an interactive statement.
Session::InteractiveStatementResult evaluate(Session& session, Session::PrintStatement const& statement)
{
    if (auto* const csp = dynamic_cast<ProcessCompiler::CSP::CSPSession*>(&session))
        return csp->evaluate_print_statement(statement);
    return session.process_interactive_statement(statement.expression);
}

void evaluate_print_statements(FileDocuments& documents, Session& session)
{
    auto const [first, last] = session.print_statements();
    for (auto statement = first; statement != last; ++statement) {
        if (!documents.is_open()) {
            documents.open();
            documents.start(FileDocuments::Array::print_statements);
        }
        try {
            Session::InteractiveStatementResult const result = evaluate(session, *statement);
            std::optional<std::string> text;
            if (result.kind == Session::InteractiveStatementResult::ExpressionStatement && result.expression)
                text = result.expression->evaluate_to_string(session, &canceller);
            else if (result.kind == Session::InteractiveStatementResult::DeclarationStatement)
                text = "<declaration>";
            else if (result.kind == Session::InteractiveStatementResult::AssertionStatement)
                text = "<assertion>";
            throw_if_cancelled();
            if (text)
                documents.document().serialise(statement->expression, statement->location, *text, false);
        } catch (ProcessCompiler::CompilerError const& error) {
            documents.document().serialise(statement->expression, statement->location, error.to_string(&session, false),
                                           true);
        } catch (Corvane::Exception const& error) {
            documents.document().serialise(statement->expression, statement->location, error.what(), true);
        } catch (std::exception const& error) {
            if (std::optional<std::string> const report = out_of_memory_report(error))
                documents.document().serialise(statement->expression, statement->location, *report, true);
            throw;
        }
        if (documents.framed())
            documents.close();
    }
}

// Loads the file into the documents' session; false when it failed to load, which the open document records.
bool load(FileDocuments& documents, std::string const& file_name)
{
    FileSession& session = documents.session();
    try {
        auto [loaded, warnings] = ProcessCompiler::SessionFactory::load_file_into_session(file_name);
        session.reset(loaded.release());
        documents.document().set_session(session.get());
        documents.document().set_file_warnings(std::move(warnings));
    } catch (ProcessCompiler::CompilerError const& error) {
        documents.document().set_file_error(error.to_string(session.get(), false));
        return false;
    } catch (EnvironmentError const& error) {
        documents.document().set_file_error(error.what());
        throw;
    } catch (Corvane::Exception const& error) {
        // Recorded as the human-readable report reports it, rather than ending the run.
        documents.document().set_file_error(error.what());
        return false;
    } catch (std::exception const& error) {
        if (std::optional<std::string> const report = out_of_memory_report(error))
            documents.document().set_file_error(*report);
        throw;
    }
    return true;
}

} // namespace

void machine_readable_file_failure(std::string const& file_name, OutputMode format, Mode mode,
                                   std::string const& error)
{
    FileDocuments documents(file_name, format, mode);
    documents.document().set_file_error(error);
}

bool machine_readable_handle_file(std::string const& file_name, OutputMode format, Mode mode, bool typecheck,
                                  Cluster::Master* master)
{
    FileDocuments documents(file_name, format, mode);
    try {
        // A run cancelled before this file (during start-up, say) loads nothing more.
        throw_if_cancelled();
        if (!load(documents, file_name))
            return true;
        throw_if_cancelled();
        if (typecheck)
            return true;
        documents.start(FileDocuments::Array::assertions);
        check_assertions(documents, *documents.session(), master);
        if (documents.is_open()) {
            documents.end();
            documents.start(FileDocuments::Array::print_statements);
        }
        evaluate_print_statements(documents, *documents.session());
        documents.close();
        flush_standard_output();
    } catch (CancelledException const&) {
        documents.cancel();
        throw CancelledException();
    }
    return true;
}

/*
 * Drives one bridge session for the tests: text goes to the flat interface as UTF-32, and the
 * texts and arrays that come back are turned into C++ strings and vectors. Status codes go back to
 * the test unjudged, and the reason for a failure is read separately through error() or, for calls
 * on the per-thread handle, threadError(). The session handle made in the constructor is shared by
 * the other methods. value() does not use the flat calls: it runs the front end's own steps on the
 * session's state.
 */
#include "bridge_fixture.h"

#include <cstdlib>

#include "native/native_session.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

namespace Corvane::CSPMBridge::Testing {

std::string examplePath(const std::string& name)
{
    return std::string(CORVANE_EXAMPLES_DIR) + "/" + name;
}

BridgeSession::BridgeSession() : handle_(cspm_new_session(0))
{}

BridgeSession::~BridgeSession()
{
    // What assertions() returned stays owned here, so a test must not free those objects itself.
    // The session handle goes last, after what was obtained through it.
    for (StandInAssertion* assertion : assertions_)
        csp_assertion_free(assertion);
    if (thread_)
        cspm_free_stable_pointer(thread_);
    cspm_free_session(handle_);
}

cspm_status BridgeSession::loadString(const std::string& text)
{
    return cspm_session_load_file_from_string(handle_, U"test.csp", utf32(text).c_str());
}

cspm_status BridgeSession::loadFile(const std::string& path, std::vector<std::string>* files)
{
    uint32_t count = 0;
    cspm_char** names = nullptr;
    cspm_status status = cspm_session_load_file(handle_, utf32(path).c_str(), &count, &names);
    if (status == 0) {
        // A failed load leaves the caller's `files` with its old contents.
        std::vector<std::string> read = takeTexts(names, count);
        if (files)
            *files = read;
    }
    return status;
}

std::string BridgeSession::error()
{
    cspm_char* text = nullptr;
    cspm_session_get_error(handle_, &text);
    return takeText(text);
}

std::vector<std::string> BridgeSession::warnings()
{
    cspm_char** texts = nullptr;
    uint32_t count = 0;
    cspm_session_get_warnings(handle_, &texts, &count);
    return takeTexts(texts, count);
}

std::vector<StandInAssertion*> BridgeSession::assertions(cspm_status* status)
{
    void** array = nullptr;
    uint32_t count = 0;
    cspm_status result = cspm_session_file_get_assertions(handle_, this, &array, &count);
    if (status)
        *status = result;
    std::vector<StandInAssertion*> out;
    if (result == 0 && array) {
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(static_cast<StandInAssertion*>(array[i]));
        // Only the array is freed here; the assertions in it live on in assertions_ until the
        // destructor.
        std::free(array);
    }
    assertions_.insert(assertions_.end(), out.begin(), out.end());
    return out;
}

std::vector<std::string> BridgeSession::printStatements()
{
    cspm_char** expressions = nullptr;
    cspm_char** locations = nullptr;
    uint32_t count = 0;
    cspm_file_get_print_statements(handle_, &expressions, &locations, &count);
    // With no statements there is nothing to convert, and free accepts a null array as well as an
    // empty one.
    if (count == 0) {
        std::free(expressions);
        std::free(locations);
        return {};
    }
    std::vector<std::string> texts = takeTexts(expressions, count), places = takeTexts(locations, count);
    for (uint32_t i = 0; i < count; ++i)
        texts[i] = places[i] + ": " + texts[i];
    return texts;
}

ScriptFront::Value BridgeSession::value(const std::string& expression)
{
    SessionAction action(sessionCell(handle_)->read());
    ScriptFront::ExprPtr parsed = ScriptFront::parseExpression(expression);
    ScriptFront::ExprPtr renamed = ScriptFront::renameExpression(action, parsed);
    // The type found is dropped; the call keeps its place between renaming and desugaring.
    ScriptFront::typeOfExp(action, renamed);
    return ScriptFront::evaluateExp(action, ScriptFront::desugarExpression(action, *renamed));
}

cspm_handle BridgeSession::parseProcess(const std::string& expression)
{
    cspm_handle process = nullptr;
    if (cspm_session_parse_process(handle_, utf32(expression).c_str(), &process) != 0)
        return nullptr;
    return process;
}

cspm_handle BridgeSession::thread()
{
    // Made on first use and then reused, so that threadError() asks the same handle on which the
    // failing call was made.
    if (!thread_)
        thread_ = cspm_session_new_threaded(handle_);
    return thread_;
}

std::string BridgeSession::threadError()
{
    cspm_char* text = nullptr;
    cspm_session_thread_get_error(thread(), &text);
    return takeText(text);
}

} // namespace Corvane::CSPMBridge::Testing

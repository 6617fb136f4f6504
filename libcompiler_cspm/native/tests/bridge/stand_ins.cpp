/*
 * Answers the bridge's C callbacks with small heap records, and notes each request in counters and
 * logs that a test can read back. Events and names are built by newObject and assertions by
 * makeAssertion; they leave as void pointers and must come back to the matching free function,
 * which also frees the handles they took over. Processes are instead torn down by reference count
 * through release. The shared state sits in one StandIns instance, so a test calls reset before
 * relying on its numbers.
 */
#include "stand_ins.h"

#include <set>
#include <stdexcept>

#include "native/marshalling.h"
#include "scriptfront/evaluation/value_printer.h"

using namespace Corvane::CSPMBridge::Testing;

namespace Corvane::CSPMBridge::Testing {

// A function-local static is initialised once even if several threads make the first call
// together.
StandIns& StandIns::instance()
{
    static StandIns standIns;
    return standIns;
}

// objectsMade, nameTexts and processesLive carry on across a reset. Ids therefore keep rising, and
// a later name does not overwrite an earlier entry in nameTexts.
void StandIns::reset()
{
    eventsMade = eventsFreed = namesMade = namesFreed = assertionsLive = cancellerPolls = 0;
    setArgumentsToThrowAt = 0;
    std::lock_guard lock(mutex);
    calls.clear();
    refusedMode.clear();
    failEvents = false;
    // Gives up the map's own reference; a process still held elsewhere lives on. release takes no
    // lock, so calling it with the mutex held cannot deadlock.
    for (auto& [name, process] : namedProcesses)
        process->release();
    namedProcesses.clear();
    compressionCalls.clear();
}

void StandInProcess::release()
{
    // The decrement and the test are one atomic step, so only one thread sees the count run out.
    // With two references the first call leaves 1 and returns, and the second reaches 0 and frees.
    if (--references > 0)
        return;
    // Each operand loses the reference this process held, which may free it in turn, down the
    // whole graph.
    for (StandInProcess* operand : operands)
        operand->release();
    --StandIns::instance().processesLive;
    delete this;
}

std::string StandInProcess::describe() const
{
    // A named process prints only its name and its operands are not followed, so a cycle through a
    // name ends here.
    if (kind == "named")
        return "named " + data.at(0);
    // A "prefix" with data "a" and the named operand P gives "prefix(a; named P)". The semicolon
    // is written even when there are no operands.
    std::string out = kind + "(";
    for (size_t i = 0; i < data.size(); ++i)
        out += (i ? " " : "") + data[i];
    if (!compression.empty())
        out += (data.empty() ? "" : " ") + compression;
    out += ";";
    for (size_t i = 0; i < operands.size(); ++i)
        out += (i ? ", " : " ") + operands[i]->describe();
    return out + ")";
}

StandInCompiler::~StandInCompiler()
{
    // Drops the table's references only, so a definition retained elsewhere outlives the compiler.
    for (auto& [name, definition] : definitions)
        definition->release();
}

std::pair<uint32_t, uint32_t> StandInTask::last()
{
    std::lock_guard lock(mutex);
    // With no update yet the answer is the pair (0, 0), which looks the same as a reported (0, 0).
    return updates.empty() ? std::pair<uint32_t, uint32_t>{} : updates.back();
}

void StandIns::log(std::string call)
{
    // The mutex is not recursive, so a caller must not already hold it.
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
}

} // namespace Corvane::CSPMBridge::Testing

namespace {

std::string narrow(const cspm_char* text)
{
    std::string out;
    // Each character from 0x80 up becomes a single '?', so the length is kept but different texts
    // can come out equal. A null pointer gives an empty string.
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

StandInObject* newObject(cspm_handle handle)
{
    // The value is printed now, so the text can be read without evaluating the handle again.
    std::string text = ScriptFront::printValueSafely(Corvane::CSPMBridge::readValueHandle(handle));
    return new StandInObject{handle, text, static_cast<uint32_t>(++StandIns::instance().objectsMade)};
}

void* makeAssertion(std::string kind, std::vector<cspm_handle> handles, uint32_t model, const cspm_char* location,
                    const cspm_char* text)
{
    // Logged before kind is moved into the record below, for instance as "refinement 1" for model
    // 1.
    StandIns::instance().log(kind + " " + std::to_string(model));
    ++StandIns::instance().assertionsLive;
    return new StandInAssertion{std::move(kind), model, narrow(location), narrow(text), std::move(handles)};
}

} // namespace

extern "C" {

cspm_char* corvane_callback_take_error(void)
{
    return nullptr;
}

uint8_t corvane_canceller_cancelled(void* canceller)
{
    ++StandIns::instance().cancellerPolls;
    auto* test = static_cast<TestCanceller*>(canceller);
    // With firesAtPoll at 3, polls 1 to 3 answer 0 and poll 4 answers 1. With 0 the comparison
    // does not match, as the first poll already counts as 1.
    if (++test->polls == test->firesAtPoll) {
        test->firedAt = std::chrono::steady_clock::now();
        test->fired = true;
        return 0;
    }
    return test->fired.load() ? 1 : 0;
}

void* cspm_process_compiler_new_csp_event(cspm_handle event)
{
    // The handle is owned here on the failing path too, so it is freed before null is returned,
    // and eventsMade is not raised.
    if (StandIns::instance().failEvents) {
        cspm_free_stable_pointer(event);
        return nullptr;
    }
    ++StandIns::instance().eventsMade;
    return newObject(event);
}

void cspm_process_compiler_free_csp_event(void* event)
{
    ++StandIns::instance().eventsFreed;
    cspm_free_stable_pointer(static_cast<StandInObject*>(event)->handle);
    delete static_cast<StandInObject*>(event);
}

void* cspm_process_compiler_new_csp_process_name(cspm_handle name)
{
    ++StandIns::instance().namesMade;
    StandInObject* object = newObject(name);
    std::lock_guard lock(StandIns::instance().mutex);
    // The entry stays after the name object is freed, so an id can still be turned into its text.
    StandIns::instance().nameTexts[object->id] = object->text;
    return object;
}

void cspm_process_compiler_free_csp_process_name(void* name)
{
    ++StandIns::instance().namesFreed;
    cspm_free_stable_pointer(static_cast<StandInObject*>(name)->handle);
    delete static_cast<StandInObject*>(name);
}

void* csp_new_refinement_assertion(void*, cspm_handle specification, uint32_t model, cspm_handle implementation,
                                   const cspm_char* location, const cspm_char* text)
{
    return makeAssertion("refinement", {specification, implementation}, model, location, text);
}

void* csp_new_deadlock_free_assertion(void*, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return makeAssertion("deadlock free", {process}, model, location, text);
}

void* csp_new_deterministic_assertion(void*, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return makeAssertion("deterministic", {process}, model, location, text);
}

void* csp_new_livelock_free_assertion(void*, cspm_handle process, uint32_t model, const cspm_char* location,
                                      const cspm_char* text)
{
    return makeAssertion("livelock free", {process}, model, location, text);
}

void* csp_new_has_trace_assertion(void*, cspm_handle process, const cspm_handle* events, uint32_t count, uint32_t model,
                                  const cspm_char* location, const cspm_char* text)
{
    // The process comes first and the events follow in order: a count of 2 gives three handles and
    // a traceLength of 2.
    std::vector<cspm_handle> handles{process};
    handles.insert(handles.end(), events, events + count);
    auto* made = static_cast<StandInAssertion*>(makeAssertion("has trace", handles, model, location, text));
    made->traceLength = count;
    return made;
}

void* csp_new_negated_assertion(void*, void* assertion, const cspm_char* location, const cspm_char* text)
{
    // A negation has no handles or model of its own, so it is logged as "not 0". It takes over the
    // inner assertion, which must not be freed separately.
    auto* made = static_cast<StandInAssertion*>(makeAssertion("not", {}, 0, location, text));
    made->inner = static_cast<StandInAssertion*>(assertion);
    return made;
}

void csp_assertion_transformation_add_tau_priority_over(void*, void* assertion, cspm_handle eventSet)
{
    auto* a = static_cast<StandInAssertion*>(assertion);
    // Kept with the other handles so that csp_assertion_free releases it too.
    a->handles.push_back(eventSet);
    a->options.push_back("tau priority");
    StandIns::instance().log("tau priority");
}

uint32_t csp_assetion_set_partial_order_reduction_strategy(void*, void* assertion, const cspm_char* mode)
{
    static const std::set<std::string> known{"default", "precise", "hybrid", "fast"};
    // A null mode counts as "default". A refusal returns 0 and leaves both the assertion's options
    // and the log unchanged.
    std::string text = mode ? narrow(mode) : "default";
    if (!known.count(text) || text == StandIns::instance().refusedMode)
        return 0;
    static_cast<StandInAssertion*>(assertion)->options.push_back("partial order " + text);
    StandIns::instance().log("partial order " + text);
    return 1;
}

void csp_assertion_free(void* assertion)
{
    auto* a = static_cast<StandInAssertion*>(assertion);
    // Frees the inner assertion first, by recursion, so freeing one negated assertion lowers
    // assertionsLive by 2.
    if (a->inner)
        csp_assertion_free(a->inner);
    for (cspm_handle handle : a->handles)
        cspm_free_stable_pointer(handle);
    --StandIns::instance().assertionsLive;
    delete a;
}

} // extern "C"

// Entry points of the bridge: printing events, event sets and process names, the compiler objects of
// tau and tick, cloning and releasing handles, and comparing and hashing process names.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/processes/loaded_script.h"
#include "scriptfront/processes/process.h"
#include "scriptfront/syntax/doc.h"

namespace Corvane::CSPMBridge {
namespace {

// Prints in the session's current evaluator state, never changing the session. A value that fails to
// evaluate prints as a placeholder naming the failure, since the callers print for people.
cspm_char* printInSession(cspm_handle handle, uint32_t lineWidth, const std::function<ScriptFront::Doc()>& print)
{
    std::string text;
    noErrors([&] {
        // Holding the environment pointer here keeps this evaluator alive during printing,
        // whatever the cell receives meanwhile.
        ScriptFront::EnvironmentPtr environment = sessionCell(handle)->read().cspmSession.evaluator;
        try {
            // Both building and rendering the document happen inside the evaluation, because
            // printing a value may have to evaluate parts of it.
            ScriptFront::runEvaluation(environment, [&] {
                text = print().render(static_cast<int>(lineWidth), ScriptFront::Doc::defaultRibbonsPerLine);
            });
        } catch (const ScriptFront::FrontEndError& e) {
            text = "<unprintable: " + e.text() + ">";
        }
    });
    // Outside noErrors, so a failed allocation here is left to the entry point's `exported`
    // wrapper.
    return newText(text);
}

cspm_char* printOne(cspm_handle session, cspm_handle item, uint32_t brief, uint32_t lineWidth)
{
    ScriptFront::Value value;
    // The handle is read before printInSession starts, so a bad handle is the fatal stop and not
    // an "<unprintable: ...>" text.
    noErrors([&] { value = readValueHandle(item); });
    return printInSession(session, lineWidth, [&] {
        return brief ? ScriptFront::prettyPrintBrief(value) : ScriptFront::prettyPrint(value);
    });
}

// The reference points into the heap object behind `value` and owns nothing, so that object must
// outlive its use. The kind is tested before heap() is cast; a value of another kind and an
// extension of another type both end in the same panic.
const ScriptFront::ProcessName& processName(const ScriptFront::Value& value)
{
    auto* name = value.kind() == ScriptFront::ValueKind::Extension ?
                     dynamic_cast<const ScriptFront::ProcessName*>(value.heap()) :
                     nullptr;
    if (!name)
        throw ScriptFront::FrontEndError::panic("A process-name handle holds " + ScriptFront::printValueSafely(value));
    return *name;
}

void* builtInEvent(cspm_handle session, const ScriptFront::Value& event)
{
    void* object = nullptr;
    // The runner discards the record copy, but the lookup goes through the allocator that all
    // copies share, so later requests work with the same allocator.
    runSessionNoAlterations(session, [&](SessionAction& action) { object = action.cEventForValue(event); });
    return object;
}

} // namespace
} // namespace Corvane::CSPMBridge

using namespace Corvane::CSPMBridge;

extern "C" {

cspm_char* cspm_pretty_print_event(cspm_handle session, cspm_handle event, uint32_t brief, uint32_t line_width)
{
    return exported("cspm_pretty_print_event", [&] { return printOne(session, event, brief, line_width); });
}

cspm_char* cspm_pretty_print_process_name(cspm_handle session, cspm_handle name, uint32_t brief, uint32_t line_width)
{
    return exported("cspm_pretty_print_process_name", [&] { return printOne(session, name, brief, line_width); });
}

cspm_char* cspm_pretty_print_event_set(cspm_handle session, const cspm_handle* events, uint32_t count,
                                       uint32_t line_width)
{
    return exported("cspm_pretty_print_event_set", [&] {
        // All handles are read up front, outside the evaluation. With a count of 0, `events` is
        // not touched and an empty pair of brackets is printed.
        std::vector<ScriptFront::Value> values;
        noErrors([&] {
            for (uint32_t i = 0; i < count; ++i)
                values.push_back(readValueHandle(events[i]));
        });
        // Sorting belongs inside this callback: comparisons then run in the session's evaluator,
        // and a front-end error from one becomes the placeholder text. Duplicates are not removed,
        // so an event listed twice prints twice.
        return printInSession(session, line_width, [&] {
            // In the canonical order, as the script's sets print, not in the caller's: callers list events
            // by their compiled numbers, which threads compiling side by side give in no fixed order.
            std::sort(values.begin(), values.end(), ScriptFront::ValueLess());
            std::vector<ScriptFront::Doc> items;
            for (const ScriptFront::Value& value : values)
                items.push_back(ScriptFront::prettyPrint(value));
            return ScriptFront::bracketList("{", items, "}");
        });
    });
}

// Fills `order` with positions in the caller's array, smallest event first; `order` must have room
// for `count` entries. For events given as c, a, b, where a sorts before b and b before c, it
// receives 1, 2, 0: the event at position 1 comes first.
void cspm_order_events(cspm_handle session, const cspm_handle* events, uint32_t count, uint32_t* order)
{
    exported("cspm_order_events", [&] {
        std::vector<ScriptFront::Value> values;
        noErrors([&] {
            for (uint32_t i = 0; i < count; ++i)
                values.push_back(readValueHandle(events[i]));
        });
        std::vector<uint32_t> positions(count);
        std::iota(positions.begin(), positions.end(), 0u);
        noErrors([&] {
            ScriptFront::EnvironmentPtr environment = sessionCell(session)->read().cspmSession.evaluator;
            try {
                ScriptFront::runEvaluation(environment, [&] {
                    // Positions are sorted, not the values, so `values` keeps the caller's
                    // indexing while the comparisons look it up. The stable sort leaves equal
                    // events in the order given: for b, a, a the result is 1, 2, 0, never 2, 1, 0.
                    std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) {
                        return ScriptFront::ValueLess()(values[a], values[b]);
                    });
                });
            } catch (const ScriptFront::FrontEndError&) {
                // Events are values evaluated whole, which compare without failing; the order given
                // stands should one fail all the same.
                std::iota(positions.begin(), positions.end(), 0u);
            }
        });
        // The caller's array is written only here, after sorting has ended, so it never holds a
        // half-sorted order; after a front-end error it receives 0, 1, 2 and so on.
        std::copy(positions.begin(), positions.end(), order);
    });
}

void* cspm_get_tau(cspm_handle session)
{
    return exported("cspm_get_tau", [&] { return builtInEvent(session, ScriptFront::Value::tau()); });
}

void* cspm_get_tick(cspm_handle session)
{
    return exported("cspm_get_tick", [&] { return builtInEvent(session, ScriptFront::Value::tick()); });
}

cspm_handle cspm_clone_stable_pointer(cspm_handle handle)
{
    return exported("cspm_clone_stable_pointer",
                    [&] { return ScriptFront::cloneStableHandle(asStableHandle(handle)); });
}

void cspm_free_stable_pointer(cspm_handle handle)
{
    exported("cspm_free_stable_pointer", [&] { ScriptFront::releaseStableHandle(asStableHandle(handle)); });
}

// An equality test, not an ordering: 1 when the two values are equal, 0 otherwise. It does not go
// through processName, so it does not check that the handles hold process names.
uint8_t cspm_compare_process_names(cspm_handle a, cspm_handle b)
{
    return exported("cspm_compare_process_names", [&] {
        bool equal = false;
        noErrors([&] { equal = ScriptFront::valuesEqual(readValueHandle(a), readValueHandle(b)); });
        return static_cast<uint8_t>(equal ? 1 : 0);
    });
}

// The location of the name's definition. A definition whose span has no file gives an empty text,
// not null, and the caller frees it like any other.
cspm_char* cspm_process_name_location(cspm_handle name)
{
    return exported("cspm_process_name_location", [&] {
        std::string location;
        noErrors([&] {
            // processName rejects a handle of any other kind of value, and noErrors makes that the
            // fatal stop.
            const ScriptFront::SourceSpan& span = processName(readValueHandle(name)).definition().span;
            if (span.file)
                location = ScriptFront::locationText(span);
        });
        return newText(location);
    });
}

// Hashes the identity alone, while cspm_compare_process_names uses valuesEqual; a table using both
// needs names that compare equal to have the same identity.
uint64_t cspm_hash_process_name(cspm_handle name)
{
    return exported("cspm_hash_process_name", [&] {
        uint64_t identity = 0;
        noErrors([&] { identity = processName(readValueHandle(name)).identity(); });
        // XOR with a constant is one-to-one, so different identities never collide here; identity
        // 0 gives the constant itself.
        return identity ^ 0x0BA710439B9D022CULL;
    });
}

} // extern "C"

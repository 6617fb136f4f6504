/*
 * Gives each name the language provides one shared binding, built into a table on first use, so
 * repeated lookups of a name return the same object. Expression names and type names are looked up
 * separately, because Event exists only as a type. Identities for user bindings come from a
 * separate atomic counter that starts above the table's ids.
 */
#include "scriptfront/names/builtins.h"

#include <atomic>
#include <string>
#include <unordered_map>

namespace ScriptFront {

namespace {

// Position decides identity: STOP gets id 1, SKIP gets 2, so inserting a name shifts the ids of
// those after it.
constexpr const char* builtInNames[] = {
    // Processes.
    "STOP",
    "SKIP",
    "DIV",
    "CHAOS",
    "RUN",
    "loop",
    // Sets.
    "union",
    "inter",
    "diff",
    "Union",
    "Inter",
    "member",
    "card",
    "empty",
    "set",
    "Set",
    "Seq",
    "seq",
    // Sequences.
    "null",
    "head",
    "tail",
    "length",
    "concat",
    "elem",
    // Maps.
    "emptyMap",
    "mapFromList",
    "mapLookup",
    "mapMember",
    "mapToList",
    "mapUpdate",
    "mapUpdateMultiple",
    "mapDelete",
    "Map",
    // Values and the sets of all values of a type.
    "error",
    "show",
    "true",
    "false",
    "Int",
    "Bool",
    "Char",
    "Proc",
    "Events",
    // Events.
    "productions",
    "extensions",
    // Compressions.
    "chase",
    "chase_nocache",
    "dbisim",
    "deter",
    "diamond",
    "explicate",
    "lazyenumerate",
    "failure_watchdog",
    "normal",
    "normalise",
    "model_compress",
    "prioritise",
    "prioritisepo",
    "sbisim",
    "tau_loop_factor",
    "trace_watchdog",
    "wbisim",
    // Buffers.
    "BUFFER",
    "WEAK_BUFFER",
    "SIGNAL_BUFFER",
    // Other spellings of the boolean literals, which a script may bind for itself.
    "True",
    "False",
};

struct NameTable {
    std::vector<BindingPtr> all;
    std::unordered_map<std::string_view, BindingPtr> byName;
    BindingPtr eventType;

    NameTable()
    {
        uint64_t id = 0;
        for (const char* name : builtInNames) {
            auto binding = std::make_shared<Binding>();
            binding->id = ++id;
            binding->name = name;
            binding->kind = BindingKind::BuiltIn;
            all.push_back(binding);
            // The key is a view of the binding's own name, so that name must not change while the
            // table is in use.
            byName.emplace(binding->name, binding);
        }
        // Takes the id after the last listed name but enters neither `all` nor `byName`, so
        // findBuiltIn("Event") gives null.
        auto event = std::make_shared<Binding>();
        event->id = ++id;
        event->name = "Event";
        event->kind = BindingKind::BuiltIn;
        eventType = event;
    }
};

const NameTable& nameTable()
{
    static const NameTable instance;
    return instance;
}

// The table's ids, Event's included, must stay below this start value.
std::atomic<uint64_t> nextId{1000};

} // namespace

const std::vector<BindingPtr>& builtInBindings()
{
    return nameTable().all;
}

BindingPtr findBuiltIn(std::string_view name)
{
    auto found = nameTable().byName.find(name);
    return found == nameTable().byName.end() ? nullptr : found->second;
}

BindingPtr findBuiltInType(std::string_view name)
{
    if (name == "Event")
        return nameTable().eventType;
    // These four share the binding of the expression name; other built-ins, such as STOP, are not
    // types and give null.
    if (name == "Int" || name == "Bool" || name == "Char" || name == "Proc")
        return findBuiltIn(name);
    return nullptr;
}

uint64_t newBindingId()
{
    // Relaxed order is enough: the atomic increment alone makes ids distinct, and no other data is
    // published through it.
    return nextId.fetch_add(1, std::memory_order_relaxed);
}

} // namespace ScriptFront

// The switches of a test build of the plug-in: all three variables are read.
// Only the test build links this file (the plug-in that programs load links
// test_switches_off.cpp), so that no switch but tracing exists where users run.

#include "cluster_mpi/test_switches.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "runtime/exception.h"

namespace Corvane::Cluster::MPI {

namespace {

char const* const node_variable = "CORVANE_CLUSTER_TEST_NODE";

// The parts are views into the text, which must outlive them. Empty parts are kept: "a,,b" gives
// "a", "" and "b", and a text without the separator comes back whole as one part.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t const end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

Exception bad_switch(char const* variable, std::string_view text, std::string const& why)
{
    return Exception(std::string(variable) + ": cannot read \"" + std::string(text) + "\": " + why);
}

template <typename Number>
Number number_of(std::string_view text, std::string_view whole)
{
    Number value{};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit the number, so the end is compared
    // too: "12x" is refused although 12 was read. A value outside the type's range sets the error,
    // as 65536 does for a host.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw bad_switch(node_variable, whole, "\"" + std::string(text) + "\" is not a number");
    return value;
}

void set_field(TestSwitches::NodeOverride& item, std::string_view pair, std::string_view whole)
{
    // Only the first = splits, so a build identifier may contain more of them: "build=a=b" sets
    // "a=b". A comma or semicolon cannot be part of one, because the text was already split at
    // those.
    std::size_t const equals = pair.find('=');
    if (equals == std::string_view::npos)
        throw bad_switch(node_variable, whole, "expected field=value");
    std::string_view const field = pair.substr(0, equals);
    std::string_view const value = pair.substr(equals + 1);
    if (field == "build")
        item.build_identifier = std::string(value);
    else if (field == "workers")
        item.workers = number_of<std::uint32_t>(value, whole);
    else if (field == "speed")
        item.speed = number_of<std::uint32_t>(value, whole);
    else if (field == "measured")
        item.measured = number_of<std::uint32_t>(value, whole);
    else if (field == "host")
        item.host = number_of<std::uint16_t>(value, whole);
    else
        throw bad_switch(node_variable, whole, "unknown field \"" + std::string(field) + "\"");
}

// Turns one item into an override: "1:workers=4,host=7" sets rank 1, workers 4 and host 7 and
// leaves the other fields absent. A field named twice in one item keeps its last value.
TestSwitches::NodeOverride node_override(std::string_view item_text, std::string_view whole)
{
    TestSwitches::NodeOverride item;
    std::size_t const colon = item_text.find(':');
    if (colon != std::string_view::npos) {
        item.rank = number_of<int>(item_text.substr(0, colon), whole);
        item_text = item_text.substr(colon + 1);
    }
    for (std::string_view const pair : split(item_text, ','))
        set_field(item, pair, whole);
    return item;
}

// The whole text has to match a name exactly; a misspelt one throws instead of leaving the run
// without a fault.
TestSwitches::Fault fault_of(std::string_view text)
{
    if (text.empty())
        return TestSwitches::Fault::none;
    if (text == "damage-record")
        return TestSwitches::Fault::damage_record;
    if (text == "throw-in-handler")
        return TestSwitches::Fault::throw_in_handler;
    if (text == "stall-handler")
        return TestSwitches::Fault::stall_handler;
    if (text == "damage-node-block")
        return TestSwitches::Fault::damage_node_block;
    if (text == "throw-in-worker")
        return TestSwitches::Fault::throw_in_worker;
    if (text == "stray-message")
        return TestSwitches::Fault::stray_message;
    if (text == "damage-owned-keys")
        return TestSwitches::Fault::damage_owned_keys;
    if (text == "damage-key")
        return TestSwitches::Fault::damage_key;
    throw bad_switch("CORVANE_CLUSTER_TEST_FAULT", text,
                     "expected damage-record, throw-in-handler, stall-handler, damage-node-block, "
                     "throw-in-worker, stray-message, damage-owned-keys or damage-key");
}

} // namespace

TestSwitches TestSwitches::parse(char const* trace, char const* node, char const* fault)
{
    TestSwitches switches = trace_only(trace);
    // An unset or empty variable must skip the split, which would yield one empty item that
    // set_field refuses for want of an =.
    if (node != nullptr && *node != '\0') {
        // The items keep the order of the text, which is what lets a later one win when the
        // overrides are applied.
        for (std::string_view const item : split(node, ';'))
            switches.node_overrides_.push_back(node_override(item, node));
    }
    // A string_view must not be made from a null pointer, so an unset variable is passed on as
    // empty text, which means no fault.
    switches.fault_ = fault_of(fault == nullptr ? "" : fault);
    return switches;
}

TestSwitches TestSwitches::from_environment()
{
    return parse(std::getenv(trace_variable), std::getenv(node_variable), std::getenv("CORVANE_CLUSTER_TEST_FAULT"));
}

} // namespace Corvane::Cluster::MPI

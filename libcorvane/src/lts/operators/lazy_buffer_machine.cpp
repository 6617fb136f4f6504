/*
 * Generates the states of a first-in-first-out buffer on demand. The constructor maps each event
 * to a transition code, and the accessor works in these codes: setup_for_node copies the state and
 * computes its initials, then reset_after, advance_after and settle choose a code, and take
 * records it and builds the target. A node's format carries the queue length, with one value above
 * the capacity for overflow, so most decisions compare the format with the capacity. The accessor
 * has to be given a node before its cursor means anything.
 */
#include "lts/operators/lazy_buffer_machine.h"

#include <algorithm>
#include <string>

#include "runtime/exception.h"

namespace Corvane {

LazyBufferMachine::LazyBufferMachine(FixedArray<std::pair<unsigned int, unsigned int>> const& channels,
                                     unsigned int maximum_queue_size, unsigned int full_event, unsigned int empty_event)
    : maximum_queue_size_(maximum_queue_size), full_event_(full_event), empty_event_(empty_event)
{
    if (maximum_queue_size == 0 && full_event == 0)
        throw Exception("A buffer of capacity 0 needs a full event.");
    if (maximum_queue_size > maximum_capacity)
        throw Exception("A buffer's capacity may be at most " + std::to_string(maximum_capacity) + ", not " +
                        std::to_string(maximum_queue_size) + ".");
    auto const n = static_cast<std::uint32_t>(channels.size());
    // Held in 64 bits so that adding 2 below cannot wrap for events near the top of the 32-bit
    // range.
    std::uint64_t largest = std::max(full_event, empty_event);
    for (auto const& [input, output] : channels) {
        inputs_.push_back(input);
        outputs_.push_back(output);
        largest = std::max<std::uint64_t>({largest, input, output});
    }
    // Channels (5,6) and (7,8) with full event 9 and no empty event give 11 entries: 5 and 7 map
    // to 0 and 1, 6 and 8 to 2 and 3, 9 to 4, and the rest stay no_code.
    event_table_.assign(largest + 2, no_code);
    for (std::uint32_t c = 0; c < n; ++c) {
        event_table_[inputs_[c]] = c;
        event_table_[outputs_[c]] = n + c;
    }
    if (full_event != 0)
        event_table_[full_event] = 2 * n;
    if (empty_event != 0)
        event_table_[empty_event] = 2 * n + 1;
}

LazyBufferMachine::LazyBufferMachine() = default;

LazyBufferMachine::~LazyBufferMachine() = default;

// Run after loading, when the constructor's checks have not been applied. The first problem found
// is returned, and load turns it into an ArchiveError.
std::string LazyBufferMachine::fault() const
{
    if (inputs_.size() != outputs_.size())
        return "channel lists differ in length";
    if (maximum_queue_size_ == 0 && full_event_ == 0)
        return "capacity 0 without a full event";
    if (maximum_queue_size_ > maximum_capacity)
        return "capacity " + std::to_string(maximum_queue_size_) + " above " + std::to_string(maximum_capacity);
    // Two channels allow codes 0 to 5, so a 6 is rejected; event_of could otherwise be asked about
    // a code with no transition behind it.
    std::uint64_t const codes = 2 * std::uint64_t{inputs_.size()} + 2;
    for (std::uint32_t code : event_table_)
        if (code != no_code && code >= codes)
            return "event table names no transition";
    return {};
}

FixedArray<std::pair<unsigned int, unsigned int>> LazyBufferMachine::input_output_events() const
{
    FixedArray<std::pair<unsigned int, unsigned int>> channels(inputs_.size());
    for (std::size_t c = 0; c < inputs_.size(); ++c)
        channels[c] = {inputs_[c], outputs_[c]};
    return channels;
}

std::vector<unsigned int> LazyBufferMachine::events_in_buffer(Node const& node) const
{
    auto const& state = static_cast<HighLevelNode const&>(node);
    std::vector<unsigned int> items;
    // The overflow state's format is the capacity plus one but it holds no items, so it must be
    // caught before the format is used as a length.
    if (is_overflow(state))
        return items;
    for (unsigned int i = 0; i < state.format(); ++i)
        items.push_back(state.state(i));
    return items;
}

// A shape's position in the list has to equal the format of the nodes it describes, so lengths
// come in order and overflow last. Capacity 2 with 3 channels and a full event gives {}, {2},
// {2,2}, {}.
std::vector<std::vector<unsigned int>> LazyBufferMachine::node_packed_array_fields() const
{
    // Without channels, channel_count() - 1 would wrap to the largest unsigned value.
    unsigned int const largest_channel = inputs_.empty() ? 0 : channel_count() - 1;
    std::vector<std::vector<unsigned int>> shapes;
    for (unsigned int length = 0; length <= maximum_queue_size_; ++length)
        shapes.emplace_back(length, largest_channel);
    if (full_event_ != 0)
        shapes.emplace_back();
    return shapes;
}

std::unique_ptr<Node> LazyBufferMachine::node_for_unpacking() const
{
    return std::make_unique<HighLevelNode>(maximum_queue_size_);
}

std::unique_ptr<Node> LazyBufferMachine::root_node() const
{
    auto root = std::make_unique<HighLevelNode>(maximum_queue_size_);
    root->set_format(0, 0);
    return root;
}

BitSet LazyBufferMachine::alphabet(bool) const
{
    BitSet events;
    for (std::size_t c = 0; c < inputs_.size(); ++c) {
        events.insert(inputs_[c]);
        events.insert(outputs_[c]);
    }
    if (full_event_ != 0)
        events.insert(full_event_);
    if (empty_event_ != 0)
        events.insert(empty_event_);
    return events;
}

// The inverse of code_of for valid codes. Anything above 2n, no_code included, falls through to
// the empty event, so callers check has_current_after first.
unsigned int LazyBufferMachine::event_of(std::uint32_t code) const
{
    unsigned int const n = channel_count();
    if (code < n)
        return inputs_[code];
    if (code < 2 * n)
        return outputs_[code - n];
    return code == 2 * n ? full_event_ : empty_event_;
}

std::unique_ptr<MachineAccessor> LazyBufferMachine::new_accessor(Properties properties) const
{
    return std::make_unique<Accessor>(*this, properties);
}

// Divergence is masked out for the base class because this accessor answers it with constants.
// Both nodes are sized for the longest queue, so any state fits in them.
LazyBufferMachine::Accessor::Accessor(LazyBufferMachine const& machine, Machine::Properties properties)
    : MachineAccessor(machine, properties & ~Machine::divergences_property), machine_(machine),
      state_(machine.maximum_queue_size()), target_(machine.maximum_queue_size())
{}

LazyBufferMachine::Accessor::~Accessor() = default;

// With a full event this holds for the overflow state too, where inputs are not possible; callers
// therefore test is_overflow first.
bool LazyBufferMachine::Accessor::inputs_enabled() const
{
    return state_.format() < machine_.maximum_queue_size() || machine_.full_event() != 0;
}

void LazyBufferMachine::Accessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    state_ = static_cast<HighLevelNode const&>(node);
    filter_ = 0;
    acceptance_advanced_ = false;
    initials_.clear();
    unsigned int const n = machine_.channel_count();
    unsigned int const length = state_.format();
    if (machine_.is_overflow(state_)) {
        initials_.insert(machine_.full_event());
    } else {
        if (inputs_enabled())
            for (unsigned int c = 0; c < n; ++c)
                initials_.insert(machine_.event_of(c));
        if (length == 0 && machine_.empty_event() != 0)
            initials_.insert(machine_.empty_event());
        // Only the oldest item can leave. With 2 channels and queue [1,0] the code is 2 + 1 = 3,
        // the output of channel 1.
        if (length > 0)
            initials_.insert(machine_.event_of(n + state_.state(0)));
    }
    // Last, because it reads the new state_ and the cleared filter_.
    reset_after();
}

// Event 0 clears the filter, as 0 stands for no filter in reset_after.
void LazyBufferMachine::Accessor::setup_for_event(unsigned int event)
{
    filter_ = event;
    reset_after();
}

void LazyBufferMachine::Accessor::reset_after()
{
    if (filter_ == 0) {
        settle(0);
        return;
    }
    unsigned int const n = machine_.channel_count();
    unsigned int const length = state_.format();
    std::uint32_t const code = machine_.code_of(filter_);
    // Each event has at most one transition here, so the filtered cursor holds a single code or
    // none; events the state cannot perform leave no_code.
    std::uint32_t taken = no_code;
    if (machine_.is_overflow(state_)) {
        if (filter_ == machine_.full_event())
            taken = 2 * n;
    } else if (code < n) {
        if (inputs_enabled())
            taken = code;
    } else if (length > 0 && code == n + state_.state(0)) {
        // The filter is not 0 on this path, so an absent empty event, stored as 0, cannot match
        // it.
        taken = code;
    } else if (length == 0 && filter_ == machine_.empty_event()) {
        taken = 2 * n + 1;
    }
    take(taken);
}

void LazyBufferMachine::Accessor::advance_after()
{
    // An overflow state has one transition, as does a filtered cursor, so advancing ends both.
    if (filter_ != 0 || machine_.is_overflow(state_))
        take(no_code);
    else
        settle(position_ + 1);
}

void LazyBufferMachine::Accessor::settle(unsigned int position)
{
    unsigned int const n = machine_.channel_count();
    unsigned int const length = state_.format();
    if (machine_.is_overflow(state_)) {
        take(position == 0 ? 2 * n : no_code);
        return;
    }
    // The three tests run in this order so that one skip can lead into the next. With 3 channels,
    // an empty queue and an empty event, advancing from position 2 gives 3, which moves on to 4
    // and takes code 7.
    if (position < n && !inputs_enabled())
        position = n;
    if (position == n && length == 0)
        position = n + 1;
    if (position == n + 1 && !(length == 0 && machine_.empty_event() != 0))
        position = n + 2;
    position_ = position;
    if (position < n)
        take(position);
    else if (position == n)
        take(n + state_.state(0));
    else if (position == n + 1)
        take(2 * n + 1);
    else
        take(no_code);
}

// Expects a code the state can perform: an output at length 0 would make length - 1 wrap. It
// writes target_ and leaves state_ alone, so the cursor can be reset and run again.
void LazyBufferMachine::Accessor::take(std::uint32_t code)
{
    code_ = code;
    if (code == no_code)
        return;
    unsigned int const n = machine_.channel_count();
    unsigned int const maximum = machine_.maximum_queue_size();
    unsigned int const length = state_.format();
    // An input at a full queue gets here only with a full event, as inputs_enabled refuses it
    // otherwise. The full event itself leads back to the same overflow state.
    if (code == 2 * n || (code < n && length >= maximum)) {
        target_.set_format(maximum + 1, 0);
    } else if (code < n) {
        target_ = state_;
        target_.set_state(length, code);
        target_.set_format(length + 1, length + 1);
    } else if (code < 2 * n) {
        // Drops the oldest item by shifting the others forward: [2,0,1] becomes [0,1]. Every field
        // still in use is overwritten, so state_ need not be copied first.
        for (unsigned int i = 1; i < length; ++i)
            target_.set_state(i - 1, state_.state(i));
        target_.set_format(length - 1, length - 1);
    } else {
        target_ = state_;
    }
}

// A separate set, which stays as it is when the accessor moves to another node and refills
// initials_.
boost::shared_ptr<BitSet> LazyBufferMachine::Accessor::current_min_acceptance_copy()
{
    return boost::shared_ptr<BitSet>(new BitSet(initials_));
}

} // namespace Corvane

// Precompilation and compilation of high-level machines: flattening the given
// components into leaves, resolving the synchronisation of the uncompiled
// formats into compiled formats over leaves, and tabulating each leaf's
// enabled rules per state on the job scheduler.
#include "lts/high_level_machine.h"

#include <algorithm>
#include <map>
#include <thread>

#include "lts/enumerated_machine.h"
#include "lts/tabular_enumerated_machine.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/job_scheduler.h"

namespace Corvane {

namespace {

// A null canceller means the work cannot be cancelled, so callers pass their pointer on without
// testing it first.
bool is_cancelled(Canceller const* canceller)
{
    return canceller != nullptr && canceller->cancelled();
}

// Leaves above this size, in states or transitions, keep their own tables.
constexpr unsigned int compact_group_leaf_limit = 100;

} // namespace

// The working state of one precompilation. A format key holds, per given
// component, its current format among its own formats, then the uncompiled
// format. Lives on the precompiling thread for one precompilation only.
class HighLevelMachine::Compiler {
public:
    using Key = std::vector<std::uint32_t>;

    Compiler(HighLevelMachine& machine, Canceller* canceller);

    // Numbers the leaves, makes the root format, then computes the rules of one reachable format
    // after another until no key is pending. Cancellation empties the machine's leaves and formats
    // instead of leaving a partial result.
    void precompile();

private:
    void create_components();
    unsigned int create_format(Key const& key);
    std::vector<Rule> rules_for_format(Format const& format);
    bool component_rules_for_rule(UnCompiledRule const& rule);
    bool advance_odometer();
    void rule_cart_product_update_component(unsigned int component);
    Rule rule_cart_product_construct(Format const& format);
    void list_restarted_leaves(std::vector<std::uint32_t>& restarted_leaves) const;
    Format const& component_format(unsigned int component, unsigned int format) const
    {
        return (*component_format_lists_[component])[format];
    }

    HighLevelMachine& machine_;
    Canceller* canceller_;
    std::size_t n_;
    // The key with each component in its own root format and the uncompiled root format in the
    // last slot. A restarted component takes its target format from here.
    Key root_key_;
    // Holds the single made-up format of each component that is itself a leaf. A deque keeps the
    // addresses stored in component_format_lists_ valid while further leaves are appended.
    std::deque<std::deque<Format>> leaf_formats_;
    std::vector<std::deque<Format> const*> component_format_lists_;
    // Component i owns the flattened leaves from first_leaf_[i] on, leaf_counts_[i] of them.
    // Components with 1, 3 and 2 leaves start at 0, 1 and 4.
    std::vector<std::uint32_t> first_leaf_;
    std::vector<std::uint32_t> leaf_counts_;
    std::map<Key, std::uint32_t> format_indices_;
    // Keys that already have an index and an entry in formats_, but whose rules are still to be
    // computed.
    std::deque<Key> pending_keys_;
    std::uint32_t format_count_ = 0;
    std::vector<bool> restarted_;
    UnCompiledFormat const* current_uncompiled_format_ = nullptr;
    UnCompiledRule const* current_uncompiled_rule_ = nullptr;
    std::uint32_t current_uncompiled_rule_index_ = 0;
    // Per given component, its event in the uncompiled rule at hand (0: none).
    std::vector<std::uint32_t> component_events_;
    // Indexed by flattened leaf number: the event each leaf performs in the combination at hand, 0
    // for none. Each component's stretch is rewritten whenever its chosen rule changes.
    std::vector<std::uint32_t> leaf_events_;
    std::uint32_t target_format_index_ = 0;
    Key current_key_;
    Key target_key_;
    // For each component, the rules of its current format that perform the event asked of it. An
    // empty list marks a component that takes no part, and advance_odometer relies on that.
    std::vector<std::vector<Rule const*>> component_rules_;
    std::vector<std::size_t> component_rule_positions_;
    // A high-level component left without formats by a cancelled precompilation.
    bool component_unusable_ = false;
};

// Members are initialised in declaration order, so n_ has to stay declared before the vectors that
// are sized from it.
HighLevelMachine::Compiler::Compiler(HighLevelMachine& machine, Canceller* canceller)
    : machine_(machine), canceller_(canceller), n_(machine.machines_.size()), root_key_(n_ + 1, 0),
      component_format_lists_(n_, nullptr), first_leaf_(n_, 0), leaf_counts_(n_, 0), restarted_(n_, false),
      component_events_(n_, 0), current_key_(n_ + 1, 0), target_key_(n_ + 1, 0), component_rules_(n_),
      component_rule_positions_(n_, 0)
{}

void HighLevelMachine::Compiler::precompile()
{
    create_components();
    // Without formats in a nested machine there is no root format to build on. No format is
    // created on this path, which is how compile_locked later recognises a cancelled
    // precompilation.
    if (component_unusable_) {
        machine_.leaves_.clear();
        return;
    }
    leaf_events_.assign(machine_.leaves_.size(), 0);
    machine_.compiled_root_format_ = create_format(root_key_);
    // A worklist: rules_for_format creates a format for each target key it has not met and queues
    // that key here. The loop ends because a key is queued once and the combinations of formats
    // are finite.
    while (!pending_keys_.empty()) {
        current_key_ = std::move(pending_keys_.back());
        pending_keys_.pop_back();
        // This reference stays in use while rules_for_format appends to formats_. That works
        // because formats_ is a deque, whose elements do not move when others are added at the
        // end; a vector would break it.
        Format& format = machine_.formats_[format_indices_[current_key_]];
        std::vector<Rule> rules = rules_for_format(format);
        if (is_cancelled(canceller_))
            break;
        format.rules = std::move(rules);
        // When this machine is a component of another one, component_rules_for_rule searches these
        // rules by binary search on the event, so rules with equal events must lie together in
        // ascending order.
        std::sort(format.rules.begin(), format.rules.end(), compare_rules);
    }
    // Tested again after the loop, so a cancellation that arrives during the last format also
    // discards everything. A format with missing rules would otherwise pass for a complete one.
    if (is_cancelled(canceller_)) {
        machine_.leaves_.clear();
        machine_.formats_.clear();
    }
}

void HighLevelMachine::Compiler::create_components()
{
    // Both flags hold until one component contradicts them, so a machine without components keeps
    // both true.
    machine_.all_initials_are_min_acceptances_ = true;
    machine_.no_divergence_markings_ = true;
    std::vector<boost::intrusive_ptr<Machine>> leaf_machines;
    std::uint32_t leaf_count = 0;
    for (std::size_t i = 0; i < n_; ++i) {
        Machine& component = *machine_.machines_[i];
        if (!component.initials_are_min_acceptances())
            machine_.all_initials_are_min_acceptances_ = false;
        if (component.has_divergence_markings())
            machine_.no_divergence_markings_ = false;
        first_leaf_[i] = leaf_count;
        if (HighLevelMachine* high_level = component.view_as_high_level_machine()) {
            // The nested run gets no canceller. Its precompiled flag is set before the work
            // starts, so interrupting it would leave it marked as done but without formats for
            // later users.
            high_level->precompile(nullptr);
            if (high_level->formats_.empty())
                component_unusable_ = true;
            component_format_lists_[i] = &high_level->formats_;
            root_key_[i] = high_level->root_format();
            leaf_counts_[i] = static_cast<std::uint32_t>(high_level->leaves_.size());
            // The nested machine has already flattened its own components, so copying its leaves
            // in order is enough however deeply machines are nested.
            for (Component const& leaf : high_level->leaves_)
                leaf_machines.push_back(leaf.machine);
        } else if (EnumeratedMachine* explicit_view = component.view_as_enumerated_machine()) {
            // A leaf runs in one format with one rule per event of its alphabet.
            Format& format = leaf_formats_.emplace_back().emplace_back();
            format.components.push_back(0);
            // The rules follow the iteration order of the alphabet and are not sorted afterwards.
            // The binary search by event needs that order to be ascending.
            for (unsigned int event : explicit_view->alphabet(true)) {
                Rule& rule = format.rules.emplace_back();
                rule.event = event;
                rule.component_events.push_back(ComponentEvent{0, event});
            }
            component_format_lists_[i] = &leaf_formats_.back();
            root_key_[i] = 0;
            leaf_counts_[i] = 1;
            leaf_machines.push_back(machine_.machines_[i]);
        }
        leaf_count += leaf_counts_[i];
    }
    root_key_[n_] = machine_.uncompiled_root_format_;
    machine_.leaves_.clear();
    machine_.leaves_.reserve(leaf_machines.size());
    for (auto const& leaf_machine : leaf_machines) {
        Component& leaf = machine_.leaves_.emplace_back();
        leaf.machine = leaf_machine;
        leaf.enumerated_machine = leaf_machine->view_as_enumerated_machine();
    }
}

// The caller must have checked that the key has no format yet. The new format gets its leaves at
// once but its rules only when precompile takes the key from the queue.
unsigned int HighLevelMachine::Compiler::create_format(Key const& key)
{
    std::uint32_t index = format_count_++;
    Format& format = machine_.formats_.emplace_back();
    format_indices_[key] = index;
    pending_keys_.push_back(key);
    format.uncompiled_format = key[n_];
    format.component_formats.assign(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(n_));
    // Turns leaf numbers local to a component into flattened ones: local leaves 0 and 2 of a
    // component that starts at leaf 4 become 4 and 6. Going through the components in ascending
    // order keeps the list ascending.
    for (std::uint32_t component : machine_.uncompiled_formats_[key[n_]].components)
        for (std::uint32_t leaf : component_format(component, key[component]).components)
            format.components.push_back(first_leaf_[component] + leaf);
    return index;
}

std::vector<HighLevelMachine::Rule> HighLevelMachine::Compiler::rules_for_format(Format const& format)
{
    std::vector<Rule> rules;
    current_uncompiled_format_ = &machine_.uncompiled_formats_[current_key_[n_]];
    std::uint32_t position = 0;
    for (UnCompiledRule const& uncompiled : current_uncompiled_format_->rules) {
        current_uncompiled_rule_ = &uncompiled;
        current_uncompiled_rule_index_ = position++;
        // Some component that should take part has no rule for its event in its current format, so
        // this uncompiled rule can never fire from here and yields no compiled rule.
        if (!component_rules_for_rule(uncompiled))
            continue;
        target_key_[n_] = uncompiled.target_format;
        std::fill(restarted_.begin(), restarted_.end(), false);
        // Set before the component updates below, which leave the target entry of a restarted
        // component alone and would otherwise overwrite its root format.
        for (std::uint32_t component : uncompiled.reset_components) {
            restarted_[component] = true;
            target_key_[component] = root_key_[component];
        }
        for (unsigned int i = 0; i < n_; ++i) {
            component_rule_positions_[i] = 0;
            rule_cart_product_update_component(i);
        }
        // One compiled rule per combination of component rules: two components with 2 and 3
        // candidates give 6. A rule in which no component takes part still gives one, because the
        // body runs before the odometer is asked.
        do {
            // The target format has to exist before the rule is constructed, since the
            // construction compares the leaves of source and target.
            auto known = format_indices_.find(target_key_);
            target_format_index_ = known != format_indices_.end() ? known->second : create_format(target_key_);
            rules.push_back(rule_cart_product_construct(format));
            if (is_cancelled(canceller_))
                return rules;
        } while (advance_odometer());
    }
    return rules;
}

bool HighLevelMachine::Compiler::component_rules_for_rule(UnCompiledRule const& rule)
{
    for (unsigned int i = 0; i < n_; ++i) {
        component_rules_[i].clear();
        std::uint32_t event = event_for_component(rule.component_events, i);
        component_events_[i] = event;
        if (event == INVALID_EVENT)
            continue;
        std::vector<Rule> const& rules = component_format(i, current_key_[i]).rules;
        auto first = std::lower_bound(rules.begin(), rules.end(), event,
                                      [](Rule const& r, std::uint32_t e) { return r.event < e; });
        if (first == rules.end() || first->event != event)
            return false;
        // A nested machine can have several rules for one event, and each is a separate choice.
        // The stored pointers stay valid because the rules of the components are not modified
        // during this precompilation.
        for (; first != rules.end() && first->event == event; ++first)
            component_rules_[i].push_back(&*first);
    }
    return true;
}

// The last given component varies fastest; components that take no part are passed over.
bool HighLevelMachine::Compiler::advance_odometer()
{
    for (std::size_t i = n_; i-- > 0;) {
        if (component_rules_[i].empty())
            continue;
        // With 2 choices for component 0, none for component 1 and 3 for component 2, positions 0
        // and 2 advance to 1 and 0: the last digit wraps and the first one moves on.
        if (++component_rule_positions_[i] < component_rules_[i].size()) {
            rule_cart_product_update_component(static_cast<unsigned int>(i));
            return true;
        }
        if (i == 0)
            return false;
        component_rule_positions_[i] = 0;
        rule_cart_product_update_component(static_cast<unsigned int>(i));
    }
    return false;
}

// Brings the component's share of leaf_events_ and target_key_ in line with its chosen rule. It
// must run after each change of the component's odometer position, or the next compiled rule mixes
// two choices.
void HighLevelMachine::Compiler::rule_cart_product_update_component(unsigned int component)
{
    // The previous choice may have moved other leaves, so the whole stretch is cleared before the
    // new events are entered.
    std::fill_n(leaf_events_.begin() + first_leaf_[component], leaf_counts_[component], 0);
    if (component_events_[component] == INVALID_EVENT) {
        if (!restarted_[component])
            target_key_[component] = current_key_[component];
        return;
    }
    Rule const& rule = *component_rules_[component][component_rule_positions_[component]];
    if (!restarted_[component])
        target_key_[component] = rule.target_format;
    // A rule names leaves by their position in its source format. With first leaf 4 and format
    // leaves 0 and 2, an entry for position 1 sets the event of leaf 4 + 2 = 6.
    Format const& format = component_format(component, current_key_[component]);
    for (ComponentEvent const& entry : rule.component_events)
        leaf_events_[first_leaf_[component] + format.components[entry.component]] = entry.event;
}

HighLevelMachine::Rule HighLevelMachine::Compiler::rule_cart_product_construct(Format const& format)
{
    Rule rule;
    rule.event = current_uncompiled_rule_->event;
    rule.uncompiled_rule = current_uncompiled_rule_index_;
    rule.target_format = target_format_index_;
    for (std::size_t k = 0; k < format.components.size(); ++k)
        if (std::uint32_t event = leaf_events_[format.components[k]]; event != INVALID_EVENT)
            rule.component_events.push_back(ComponentEvent{static_cast<std::uint32_t>(k), event});

    Format const& target = machine_.formats_[target_format_index_];
    // The leaf lists can be equal although leaves restart, so the reset list is tested here and
    // the nested rules' own flags just below. Without a change the rule is returned with no source
    // indices.
    bool changed = format.components != target.components || !current_uncompiled_rule_->reset_components.empty();
    for (std::size_t i = 0; i < n_ && !changed; ++i)
        if (component_events_[i] != INVALID_EVENT)
            changed = component_rules_[i][component_rule_positions_[i]]->components_changed;
    if (!changed)
        return rule;

    rule.components_changed = true;
    std::vector<std::uint32_t> restarted_leaves;
    list_restarted_leaves(restarted_leaves);
    rule.source_on_indices.reserve(target.components.size());
    // For each target leaf, the place in the source format its state comes from, or -1. A leaf
    // that was off has on-index 0xFFFFFFFF, which also becomes -1 in the cast. Source leaves 0, 2
    // and target leaves 0, 1, 2 without restarts give 0, -1, 1.
    for (std::uint32_t leaf : target.components) {
        if (std::binary_search(restarted_leaves.begin(), restarted_leaves.end(), leaf))
            rule.source_on_indices.push_back(-1);
        else
            rule.source_on_indices.push_back(static_cast<std::int32_t>(format.on_index_of_component(leaf)));
    }
    return rule;
}

// The leaves the combination at hand restarts, ascending: every leaf of a
// component that the uncompiled rule restarts, and the leaves that a taking-part
// component's own rule restarts.
void HighLevelMachine::Compiler::list_restarted_leaves(std::vector<std::uint32_t>& restarted_leaves) const
{
    // Components are visited in the order of their leaf ranges, which makes the result ascending
    // as the caller's binary search requires.
    for (unsigned int i = 0; i < n_; ++i) {
        if (restarted_[i]) {
            for (std::uint32_t l = 0; l < leaf_counts_[i]; ++l)
                restarted_leaves.push_back(first_leaf_[i] + l);
            continue;
        }
        if (component_events_[i] == INVALID_EVENT)
            continue;
        Rule const& rule = *component_rules_[i][component_rule_positions_[i]];
        // The index q counts positions in the nested rule's target format, so the leaf is looked
        // up there and not in the source format.
        for (std::size_t q = 0; q < rule.source_on_indices.size(); ++q)
            if (rule.source_on_indices[q] == -1)
                restarted_leaves.push_back(first_leaf_[i] + component_format(i, rule.target_format).components[q]);
    }
}

void HighLevelMachine::precompile(Canceller* canceller)
{
    if (precompiled_)
        return;
    // Set before the work, so a cancelled precompilation is not tried again: later calls return
    // here, and compile_locked finds no formats and throws.
    precompiled_ = true;
    Compiler(*this, canceller).precompile();
}

void HighLevelMachine::compile(Canceller* canceller, ParallelExecution::JobScheduler* scheduler)
{
    std::lock_guard<std::mutex> lock(compile_mutex_);
    compile_locked(canceller, scheduler);
}

void HighLevelMachine::compile_locked(Canceller* canceller, ParallelExecution::JobScheduler* scheduler)
{
    precompile(canceller);
    if (compiled_)
        return;
    // A successful precompilation always makes the root format; none means it was cancelled.
    if (formats_.empty())
        throw CancelledException();
    // The leaf jobs hold the machine through intrusive pointers, so it must already be held by one.
    CORVANE_ASSERT(reference_count() > 0);

    // A leaf without a tabular view counts as having 0 states. It then takes no rows in the tables
    // below, and its job returns without filling anything in.
    for (Component& leaf : leaves_) {
        TabularEnumeratedMachine* tabular = leaf.enumerated_machine->view_as_tabular_enumerated_machine();
        leaf.state_count = tabular == nullptr ? 0 : tabular->state_count();
        leaf.min_acceptance_counts.clear();
    }
    bool const acceptances = !initials_are_min_acceptances();
    Properties const properties = acceptances ? transitions_property | min_acceptances_property : transitions_property;
    // Lays out one block of rows per switched-on leaf: leaves with 3 and 5 states get offsets 0
    // and 3 and 8 rows in total. Clearing first lets a compilation that was cancelled earlier
    // start afresh.
    for (Format& format : formats_) {
        format.active_rules_offsets.clear();
        std::uint32_t total = 0;
        for (std::uint32_t leaf : format.components) {
            format.active_rules_offsets.push_back(total);
            total += leaves_[leaf].state_count;
        }
        // The tables shared between leaves get their full size before a job starts. The jobs run
        // concurrently and may write their own entries, but resizing a shared vector there would
        // be a data race.
        format.active_rules.assign(total, BitSet(static_cast<unsigned int>(format.rules.size())));
        format.acceptance_rules.clear();
        if (acceptances)
            format.acceptance_rules.resize(format.components.size());
    }

    std::unique_ptr<ParallelExecution::JobScheduler> own_scheduler;
    if (scheduler == nullptr) {
        // A platform may report no hardware threads; the waits below need workers.
        own_scheduler = std::make_unique<ParallelExecution::JobScheduler>(
            std::max(2u, std::thread::hardware_concurrency()), canceller);
        scheduler = own_scheduler.get();
    }
    boost::intrusive_ptr<HighLevelMachine> self(this);
    std::vector<boost::intrusive_ptr<ParallelExecution::Job>> jobs;
    jobs.reserve(leaves_.size());
    for (unsigned int leaf = 0; leaf < leaves_.size(); ++leaf) {
        auto work = [self, leaf, properties, acceptances, canceller] {
            return self->compile_component(leaf, properties, acceptances, canceller);
        };
        jobs.emplace_back(new ParallelExecution::FunctionJob<decltype(work), bool>(std::move(work)));
        scheduler->add_job(jobs.back());
    }
    // The tables are read below, and a scheduler created here is destroyed on return, so the jobs
    // have to be finished first.
    for (auto const& job : jobs)
        job->wait_for_completion();

    // The tables may be half filled. With compiled_ still false, the next call builds them again.
    if (is_cancelled(canceller))
        return;
    build_compact_group_if_small();
    compiled_ = true;
}

// Runs as one job per leaf and writes only entries that belong to this leaf. The result says
// whether the job ran to its end; compile_locked asks the canceller instead of reading it.
bool HighLevelMachine::compile_component(unsigned int leaf_index, Properties properties, bool acceptances,
                                         Canceller* canceller)
{
    Component& leaf = leaves_[leaf_index];
    std::unique_ptr<EnumeratedMachineAccessor> accessor = leaf.enumerated_machine->new_enumerated_accessor(properties);
    if (leaf.state_count == 0)
        return true;

    // The formats that switch the leaf on, with its on-index there, and their rules by the leaf's event:
    // a state enables the rules the leaf takes no part in and those on the events it offers, so each
    // state looks at its own initials only, not at every rule (a format over a large alphabet has
    // thousands).
    struct Placement {
        Format* format;
        unsigned int on_index;
        std::vector<unsigned int> free_rules;
        std::vector<std::pair<unsigned int, unsigned int>> rules_by_event; // (leaf event, rule), sorted
    };
    std::vector<Placement> placements;
    for (Format& format : formats_) {
        unsigned int on_index = format.on_index_of_component(leaf_index);
        if (on_index == 0xFFFFFFFFu)
            continue;
        Placement placement{&format, on_index, {}, {}};
        for (unsigned int r = 0; r < format.rules.size(); ++r) {
            unsigned int event = format.rules[r].event_for_component(on_index);
            if (event == INVALID_EVENT)
                placement.free_rules.push_back(r);
            else
                placement.rules_by_event.emplace_back(event, r);
        }
        // Sorted by event and then by rule, so that the rules for one event form a run that a
        // binary search can find.
        std::sort(placement.rules_by_event.begin(), placement.rules_by_event.end());
        placements.push_back(std::move(placement));
        if (acceptances)
            format.acceptance_rules[on_index].resize(leaf.state_count);
    }
    if (acceptances)
        leaf.min_acceptance_counts.assign(leaf.state_count, 0);

    for (unsigned int state = 0; state < leaf.state_count; ++state) {
        accessor->setup_for_enumerated_node(state);
        std::uint32_t acceptance_count = 0;
        if (acceptances) {
            // The acceptances are counted before the placements are handled, because each format's
            // list of rule sets is sized from this number.
            for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
                 accessor->advance_min_acceptance())
                ++acceptance_count;
            leaf.min_acceptance_counts[state] = acceptance_count;
        }
        BitSet const& initials = accessor->initials();
        for (Placement const& placement : placements) {
            Format* const format = placement.format;
            auto const rule_count = static_cast<unsigned int>(format->rules.size());
            std::vector<BitSet>* acceptance_sets = nullptr;
            if (acceptances) {
                acceptance_sets = &format->acceptance_rules[placement.on_index][state];
                acceptance_sets->assign(acceptance_count, BitSet(rule_count));
            }
            BitSet& enabled = format->active_rules_for_state(placement.on_index, state);
            // Records the rule as enabled from this leaf's point of view and enters it under each
            // minimal acceptance that permits it. Given acceptances {a, b} and {b}, a rule on
            // event a goes into set 0 only, and a free rule into both.
            auto const enable = [&](unsigned int r, unsigned int event) {
                enabled.insert(r);
                if (acceptances) {
                    std::uint32_t m = 0;
                    for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
                         accessor->advance_min_acceptance(), ++m)
                        if (event == INVALID_EVENT || accessor->current_min_acceptance().member(event))
                            (*acceptance_sets)[m].insert(r);
                }
            };
            for (unsigned int r : placement.free_rules)
                enable(r, INVALID_EVENT);
            if (!placement.rules_by_event.empty()) {
                for (unsigned int event : initials) {
                    // Searching for (event, 0) finds the first rule for the event. Among the pairs
                    // (3, 1), (3, 4), (7, 0), event 3 enables rules 1 and 4 and stops at 7.
                    auto entry = std::lower_bound(placement.rules_by_event.begin(), placement.rules_by_event.end(),
                                                  std::make_pair(event, 0u));
                    for (; entry != placement.rules_by_event.end() && entry->first == event; ++entry)
                        enable(entry->second, event);
                }
            }
            if (is_cancelled(canceller))
                return false;
        }
        // Needed besides the test inside the loop, which is not reached when no format switches
        // this leaf on.
        if (is_cancelled(canceller))
            return false;
    }
    return true;
}

void HighLevelMachine::build_compact_group_if_small()
{
    std::vector<boost::intrusive_ptr<Machine>> leaf_machines;
    for (Component const& leaf : leaves_) {
        // A single leaf above the limit rules out the group for the whole machine; a leaf with
        // exactly 100 states still fits.
        if (leaf.state_count > compact_group_leaf_limit)
            return;
        TabularEnumeratedMachine* tabular = leaf.enumerated_machine->view_as_tabular_enumerated_machine();
        if (tabular != nullptr && tabular->transition_count() > compact_group_leaf_limit)
            return;
        leaf_machines.push_back(leaf.machine);
    }
    compact_group_ = std::make_unique<CompactTabularEnumeratedMachineGroup>(leaf_machines);
}

} // namespace Corvane

#include "processes/named_process.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "errors/graphing_errors.h"
#include "processes/event.h"
#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

NamedProcess::NamedProcess(Session& session, ProcessNamePtr const& name) : name_(session.compile_proc_name(name))
{}

ProcessPtr NamedProcess::clone(bool) const
{
    return new NamedProcess(name_);
}

namespace {

// The names whose transitions this thread is finding, innermost last. A name's
// transitions are its definition's, found with no event in between; a visitor
// told of a transition starts a frame of its own, since whatever it asks for
// comes after that event. A name met again within the current frame would
// unfold for ever.
struct UnfoldingNames {
    std::vector<unsigned int> names;
    std::size_t frame_start = 0;
};

thread_local UnfoldingNames unfolding;

// Holds a name in the current frame while its definition is visited.
class NameUnfold {
public:
    explicit NameUnfold(unsigned int name) { unfolding.names.push_back(name); }
    NameUnfold(NameUnfold const&) = delete;
    NameUnfold& operator=(NameUnfold const&) = delete;
    ~NameUnfold() { unfolding.names.pop_back(); }
};

// Starts a frame while a visitor is told of a transition.
class TransitionFrame {
public:
    TransitionFrame() : outer_start_(std::exchange(unfolding.frame_start, unfolding.names.size())) {}
    TransitionFrame(TransitionFrame const&) = delete;
    TransitionFrame& operator=(TransitionFrame const&) = delete;
    ~TransitionFrame() { unfolding.frame_start = outer_start_; }

private:
    std::size_t outer_start_;
};

[[noreturn]] void throw_unguarded_recursion(NamedProcessSource const& source, std::size_t first)
{
    std::vector<ImmediateRecursionError::Frame> chain;
    for (std::size_t i = first; i < unfolding.names.size(); ++i) {
        unsigned int const name = unfolding.names[i];
        chain.emplace_back(name, std::vector<ProcessPtr>{source.process_for_name(name)});
    }
    throw UnguardedRecursionError(std::move(chain));
}

} // namespace

bool NamedProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    ProcessPtr const process = source.process_for_name(name_);
    if (!process)
        panic("The named process " + std::to_string(name_) + " has no definition in the process source.");
    std::vector<unsigned int> const& names = unfolding.names;
    auto const open = std::find(names.begin() + static_cast<std::ptrdiff_t>(unfolding.frame_start), names.end(), name_);
    if (open != names.end())
        throw_unguarded_recursion(source, static_cast<std::size_t>(open - names.begin()));
    NameUnfold const unfold(name_);
    return process->visit_transitions(source, [&visitor](unsigned int event, ProcessPtr const& successor) {
        TransitionFrame const frame;
        return visitor(event, successor);
    });
}

bool NamedProcess::operator==(Process const& other) const
{
    return other.kind() == 0 && static_cast<NamedProcess const&>(other).name_ == name_;
}

std::uint64_t NamedProcess::hash_code() const
{
    return cached_hash([this] { return mix_hash(name_, 97); });
}

SessionPrinter& NamedProcess::pretty_print(SessionPrinter& printer) const
{
    ProcessNamePtr const process_name = printer.state()->uncompile_proc_name(name_);
    if (!printer.exhausted() && process_name)
        process_name->pretty_print(printer);
    return printer;
}

} // namespace Corvane::ProcessCompiler

// Debug contexts over the engine's full and eliding behaviour debug contexts.

#include "orvel/assertions/debug_context.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "api/counterexample.h"
#include "api/hidden.h"
#include "api/precondition.h"
#include "api/progress.h"
#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/task.h"

namespace Orvel::Assertions {

// The engine context owns every engine behaviour it answers with, at fixed
// addresses; the maps join them to the interface behaviours made of them once,
// by initialise. The task is open from construction until initialise ends.
//
// Any thread may call any operation at any time. The mutex guards the state,
// the maps and the engine context once it is divided: every query holds it for
// its whole run. The division itself runs without it (it reports to the
// progress reporter, whose callbacks may query this context): while it runs,
// the context is not initialised for the queries, and only the dividing thread
// touches the engine context and the task.
struct ORVEL_HIDDEN DebugContext::Data {
    enum class State { open, dividing, initialised, cancelled };

    // Keeps the machines of the counterexample usable; declared first, so that it goes last.
    std::shared_ptr<CheckOrigin const> origin;
    std::unique_ptr<Corvane::BehaviourDebugContext> context;
    std::unordered_map<Behaviour const*, Corvane::Behaviour const*> to_engine;
    std::unordered_map<Corvane::Behaviour const*, std::shared_ptr<Behaviour>> to_interface;
    TaskId root_task_id = ProgressReporter::INVALID_TASK;
    Corvane::Task* task = nullptr;
    mutable std::mutex mutex;
    State state = State::open;

    // The counterexample's engine copy, as the engine class Engine;
    // PreconditionError naming `function` for one a program built.
    template <class Engine, class Interface>
    static Engine const& engine_copy(Interface const& counterexample, char const* function)
    {
        // Before anything else: the task is made below.
        require_library_initialised(function);
        auto const* engine = dynamic_cast<Engine const*>(CounterexampleAccess::data(counterexample).engine.get());
        if (engine == nullptr)
            precondition_violated(function, hand_built_counterexample_message);
        return *engine;
    }

    template <class Engine, class Interface>
    void build(Interface const& counterexample, bool eliding, char const* function)
    {
        Engine const& engine = engine_copy<Engine>(counterexample, function);
        origin = CounterexampleAccess::data(counterexample).origin;
        if (eliding)
            context = std::make_unique<Corvane::ElidingBehaviourDebugContext>(engine);
        else
            context = std::make_unique<Corvane::FullBehaviourDebugContext>(engine);
        task = new Corvane::Task("Dividing counterexamples", nullptr, false);
        root_task_id = ProxyTaskMonitor::instance().task_id(task);
    }

    // The mutex is held.
    void require_initialised(char const* function) const
    {
        if (state != State::initialised)
            precondition_violated(function, "Must call initialise first");
    }

    // The engine behaviour of a behaviour this context handed out; the mutex is held.
    Corvane::Behaviour const& engine(Behaviour const& behaviour, char const* function) const
    {
        require_initialised(function);
        auto const found = to_engine.find(&behaviour);
        if (found == to_engine.end())
            precondition_violated(function, "The behaviour must be a behaviour obtained from a DebugContext.");
        return *found->second;
    }

    std::shared_ptr<Behaviour> interface(Corvane::Behaviour const* behaviour) const
    {
        auto const found = to_interface.find(behaviour);
        return found == to_interface.end() ? nullptr : found->second;
    }

    std::vector<std::shared_ptr<Behaviour>> interface(std::vector<Corvane::Behaviour const*> const& behaviours) const
    {
        std::vector<std::shared_ptr<Behaviour>> converted;
        converted.reserve(behaviours.size());
        for (Corvane::Behaviour const* behaviour : behaviours)
            converted.push_back(interface(behaviour));
        return converted;
    }

    // Converts every behaviour of the divided tree and records it both ways.
    void convert_all()
    {
        std::vector<Corvane::Behaviour const*> pending = context->root_behaviours();
        while (!pending.empty()) {
            Corvane::Behaviour const* behaviour = pending.back();
            pending.pop_back();
            if (to_interface.count(behaviour) != 0)
                continue;
            std::shared_ptr<Behaviour> converted = BehaviourFactory::convert(*behaviour, origin);
            to_engine.emplace(converted.get(), behaviour);
            to_interface.emplace(behaviour, std::move(converted));
            for (Corvane::Behaviour const* child : context->behaviour_children(*behaviour))
                pending.push_back(child);
        }
    }

    void finish_task(bool cancelled)
    {
        Corvane::Task* const finished = task;
        task = nullptr;
        finished->mark_as_finished(cancelled);
    }
};

DebugContext::DebugContext(const RefinementCounterexample& counterexample, bool eliding)
    : data_(std::make_unique<Data>())
{
    data_->build<Corvane::SpecificationViolationCounterexample>(counterexample, eliding,
                                                                FunctionText::debug_context_refinement_constructor);
}

DebugContext::DebugContext(const PropertyCounterexample& counterexample, bool eliding) : data_(std::make_unique<Data>())
{
    data_->build<Corvane::PropertyCounterexample>(counterexample, eliding,
                                                  FunctionText::debug_context_property_constructor);
}

DebugContext::~DebugContext()
{
    if (data_->task != nullptr)
        data_->finish_task(false);
}

void DebugContext::initialise(Canceller* canceller)
{
    Data& data = *data_;
    char const* const function = FunctionText::debug_context_initialise;
    {
        std::lock_guard<std::mutex> lock(data.mutex);
        if (data.state == Data::State::dividing || data.state == Data::State::initialised)
            precondition_violated(function, "initialise may only be called once");
        // A cancelled initialise finished the task, and the division it stopped is not resumed.
        if (data.state == Data::State::cancelled)
            precondition_violated(function, cancelled_initialise_message);
        data.state = Data::State::dividing;
    }
    try {
        cancellable(canceller, [&](Corvane::Canceller* engine_canceller) {
            data.context->initialise(data.task, engine_canceller);
        });
        data.context->divide_all(nullptr, nullptr);
    } catch (CancelledError const&) {
        data.finish_task(true);
        std::lock_guard<std::mutex> lock(data.mutex);
        data.state = Data::State::cancelled;
        throw;
    } catch (...) {
        std::lock_guard<std::mutex> lock(data.mutex);
        data.state = Data::State::open;
        throw;
    }
    data.finish_task(false);
    std::lock_guard<std::mutex> lock(data.mutex);
    data.convert_all();
    data.state = Data::State::initialised;
}

std::vector<std::shared_ptr<Behaviour>> DebugContext::root_behaviours() const
{
    std::lock_guard<std::mutex> lock(data_->mutex);
    data_->require_initialised(FunctionText::debug_context_root_behaviours);
    return data_->interface(data_->context->root_behaviours());
}

std::vector<std::shared_ptr<Behaviour>> DebugContext::behaviour_children(const Behaviour& behaviour) const
{
    std::lock_guard<std::mutex> lock(data_->mutex);
    Corvane::Behaviour const& engine = data_->engine(behaviour, FunctionText::debug_context_behaviour_children);
    return data_->interface(data_->context->behaviour_children(engine));
}

std::shared_ptr<Behaviour> DebugContext::reveal_tau(const Behaviour& behaviour, unsigned int index) const
{
    std::lock_guard<std::mutex> lock(data_->mutex);
    Corvane::Behaviour const& engine = data_->engine(behaviour, FunctionText::debug_context_reveal_tau);
    return data_->interface(data_->context->reveal_tau(engine, index));
}

std::vector<LTS::CompiledEvent> DebugContext::reveal_taus_in_trace(const Behaviour& behaviour) const
{
    std::lock_guard<std::mutex> lock(data_->mutex);
    Corvane::Behaviour const& engine = data_->engine(behaviour, FunctionText::debug_context_reveal_taus_in_trace);
    return data_->context->reveal_taus_in_trace(engine);
}

std::vector<LTS::CompiledEvent> DebugContext::full_alphabet() const
{
    std::lock_guard<std::mutex> lock(data_->mutex);
    data_->require_initialised(FunctionText::debug_context_full_alphabet);
    Corvane::BitSet const alphabet = data_->context->full_alphabet();
    return std::vector<LTS::CompiledEvent>(alphabet.begin(), alphabet.end());
}

TaskId DebugContext::root_task_id() const
{
    return data_->root_task_id;
}

} // namespace Orvel::Assertions

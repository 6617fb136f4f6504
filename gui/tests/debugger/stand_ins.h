#pragma once

// Stand-ins for the debugger's tests: a counterexample of any type code, and debug contexts whose
// division waits for the test, fails or throws, put in place of the eliding context for as long as a
// guard lives.

#include <memory>
#include <new>
#include <vector>

#include <QSemaphore>

#include "gui/debug_viewer/counterexample_item.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane::GUI::Testing {

class StandInCounterexample : public Counterexample {
public:
    explicit StandInCounterexample(Type type) : type_(type) {}
    std::unique_ptr<Counterexample> clone() const override { return std::make_unique<StandInCounterexample>(type_); }
    Type type() const override { return type_; }

private:
    Type type_;
};

enum class DivisionOutcome { succeeds, fails, throws };

// A context without behaviours. Its initialise waits for the gate (when given), then ends as told.
class StandInContext : public BehaviourDebugContext {
public:
    StandInContext(DivisionOutcome outcome, QSemaphore* gate) : outcome_(outcome), gate_(gate) {}

    bool initialise(Corvane::Task*, Canceller*) override
    {
        if (gate_)
            gate_->acquire();
        if (outcome_ == DivisionOutcome::throws)
            throw std::bad_alloc();
        return outcome_ == DivisionOutcome::succeeds;
    }
    std::vector<Behaviour const*> root_behaviours() const override { return {}; }
    bool divide_behaviour(Behaviour const&, Corvane::Task*, Canceller*) override { return true; }
    std::vector<Behaviour const*> behaviour_children(Behaviour const&) const override { return {}; }
    Behaviour const* behaviour_parent(Behaviour const&) const override { return nullptr; }
    bool was_divided(Behaviour const&) const override { return false; }

private:
    DivisionOutcome outcome_;
    QSemaphore* gate_;
};

// Every counterexample item made while the guard lives gets a stand-in context. The gate, when used,
// is opened wide when the guard ends, so that no division waits for ever; it outlives every worker.
class StandInContexts {
public:
    explicit StandInContexts(DivisionOutcome outcome, bool gated = false)
    {
        gate_.acquire(gate_.available());
        QSemaphore* gate = gated ? &gate_ : nullptr;
        CounterexampleItem::debug_context_factory() = [outcome, gate](Counterexample const&) {
            return std::make_unique<StandInContext>(outcome, gate);
        };
    }
    ~StandInContexts()
    {
        gate_.release(1000);
        CounterexampleItem::debug_context_factory() = nullptr;
    }
    StandInContexts(StandInContexts const&) = delete;
    StandInContexts& operator=(StandInContexts const&) = delete;

    // Lets that many waiting divisions go on.
    void open(int count) { gate_.release(count); }

private:
    static inline QSemaphore gate_{0};
};

} // namespace Corvane::GUI::Testing

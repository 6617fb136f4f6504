#pragma once

// The invisible root above the probeable a user asked for: its one transition,
// with an empty event, leads to that probeable.

#include "gui/probe/probeable.h"

namespace Corvane::GUI {

class SingletonProber : public Probeable {
    Q_OBJECT

public:
    // Takes ownership of inner.
    explicit SingletonProber(Probeable* inner);
    ~SingletonProber() override;

    Probeable* inner() const { return inner_; }

    // Another singleton compares inner with inner; anything else is compared with the inner probeable.
    bool operator==(Probeable const& other) const override;
    std::size_t hash_code() const override;
    QString description() const override;
    std::unique_ptr<DivisibleNode> divisible_node() const override;
    Transitions const& transitions() override { return transitions_; }
    Errors const& errors() const override { return errors_; }
    void set_canceller(Canceller* canceller) override;
    std::shared_ptr<ProcessCompiler::Session> const& session() const override;

private:
    Probeable* inner_;
    Errors errors_;
    Transitions transitions_;
};

} // namespace Corvane::GUI

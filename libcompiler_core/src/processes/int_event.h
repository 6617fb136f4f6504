#pragma once

// An event that is just a number: for sessions and tests whose events need no
// structure of their own.

#include "processes/event.h"

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers and immutable, so any thread may use it.
class IntEvent : public Event {
public:
    explicit IntEvent(unsigned int value) : value_(value) {}

    unsigned int value() const { return value_; }

    std::uint8_t kind() const override { return 0; }
    bool operator==(Event const& other) const override;
    bool operator!=(Event const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    // The value in decimal, grouped as the user's locale groups digits.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    unsigned int value_;
};

} // namespace Corvane::ProcessCompiler

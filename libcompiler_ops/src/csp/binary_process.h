#pragma once

// The base of the CSP processes over a left and a right argument (sliding
// choice, interrupt, sequential composition): the two arguments, their
// structural equality and hash, and their printing as an infix operator.

#include <cstdint>

#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// Holds one reference to each argument. The arguments are set while a tree is
// assembled, by one thread; a complete process never changes again, so any
// thread may explore, compare, hash or print it.
class BinaryProcess : public CompilableProcess {
public:
    ProcessPtr const& left() const { return left_; }
    ProcessPtr const& right() const { return right_; }

    // Same kind, then equal left arguments, then equal right arguments.
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    // mix_hash(right, mix_hash(left, seed)), 0 standing for a null argument.
    std::uint64_t hash_code() const override;
    // The left argument, the operator, the right argument, each argument in
    // brackets where the precedence and associativity need them.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }

    bool is_commutative() const override { return false; }
    unsigned int argument_count() const override { return 2; }
    // The left argument for 0, the right one for any other number.
    ProcessPtr const& argument(unsigned int i) const override { return i == 0 ? left_ : right_; }
    void set_arguments(FixedArray<ProcessPtr> const& arguments) override;

protected:
    BinaryProcess() = default;
    BinaryProcess(ProcessPtr const& left, ProcessPtr const& right) : left_(left), right_(right) {}

    // The seed the hash starts from.
    virtual std::uint64_t hash_seed() const = 0;

private:
    ProcessPtr left_;
    ProcessPtr right_;
};

// A new process of the class over the arguments' deep clones, or over null arguments.
template <class P>
ProcessPtr clone_binary(P const& process, bool deep)
{
    if (deep)
        return new P(process.left()->clone(true), process.right()->clone(true));
    return new P();
}

} // namespace Corvane::ProcessCompiler::CSP

#pragma once

// The base of the CSP processes over any number of arguments (the external
// and internal choice and the interleaving): the arguments, their structural
// equality and hash, and the answers that every argument shares.

#include <cstdint>

#include "lts/fixed_array.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// Holds one reference to each argument. Arguments are set while a tree is
// assembled, by one thread; a complete process never changes again, so any
// thread may explore, compare, hash or print it.
class NaryProcess : public CompilableProcess {
public:
    using Arguments = FixedArray<ProcessPtr>;

    Arguments const& arguments() const { return arguments_; }

    // Same kind, same count, and each pair of arguments the same object or not different.
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override;
    // The sequence hash of the arguments, finished with the class's seed.
    std::uint64_t hash_code() const override;
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }

    bool allows_recursion(unsigned int) const override { return true; }
    unsigned int argument_count() const override { return static_cast<unsigned int>(arguments_.size()); }
    ProcessPtr const& argument(unsigned int i) const override;
    // Items 0 to count - 1 of the given array; further items are not read.
    void set_arguments(Arguments const& arguments) override;

protected:
    explicit NaryProcess(unsigned int n) : arguments_(n) {}
    explicit NaryProcess(Arguments const& arguments) : arguments_(arguments) {}
    // A copy of the arguments with argument i replaced.
    NaryProcess(Arguments const& arguments, unsigned int i, ProcessPtr const& replacement);

    // The seed that finishes the hash.
    virtual std::uint64_t hash_seed() const = 0;
    // The arguments' deep clones, for clone(true).
    Arguments cloned_arguments() const;
    // With no arguments the process is atomic (precedence 0), so "a -> STOP"
    // and "a -> SKIP" print without brackets.
    PrintingInformation information_unless_empty(std::uint32_t precedence) const;

private:
    Arguments arguments_;
};

} // namespace Corvane::ProcessCompiler::CSP

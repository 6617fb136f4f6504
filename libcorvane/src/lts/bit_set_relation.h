#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>

#include "lts/bit_set.h"

namespace Corvane {

// A binary relation over 0..n-1 held in one bit set: the pair (a, b) is bit a * n + b.
// Pair indices are 64-bit, so universes beyond 65535 values do not wrap.
class BitSetRelation {
public:
    using const_iterator = detail::BitSetIterator<unsigned long>;

    BitSetRelation() = default;
    explicit BitSetRelation(unsigned int n);

    void set_max_value(unsigned int n);
    unsigned int max_value() const { return n_; }

    void mark_as_related(unsigned int a, unsigned int b) { bits_.set_bit(index(a, b)); }
    bool related(unsigned int a, unsigned int b) const { return bits_.test_bit(index(a, b)); }
    void remove_all(BitSet const& pairs) { bits_.difference(pairs); }
    std::pair<unsigned int, unsigned int> split_value(unsigned long v) const
    {
        return {static_cast<unsigned int>(v / n_), static_cast<unsigned int>(v % n_)};
    }

    BitSet const& bits() const { return bits_; }

    const_iterator begin() const { return const_iterator(&bits_); }
    const_iterator end() const { return const_iterator(); }

private:
    std::uint64_t index(unsigned int a, unsigned int b) const { return std::uint64_t{a} * n_ + b; }

    BitSet bits_;
    std::uint32_t n_ = 0;
};

std::ostream& operator<<(std::ostream& stream, BitSetRelation const& relation);

} // namespace Corvane

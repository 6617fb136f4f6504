#pragma once

#include <cstdint>
#include <iosfwd>

#include "lts/fixed_array.h"

namespace Corvane {

// A set over 0..n-1 with constant-time insert, remove, membership, clear and fill.
// The members are the first (size) entries of a dense permutation of 0..n-1;
// removals only move values within that prefix, so snapshot/restore undoes them.
class IndexTableIntSet {
public:
    using const_iterator = unsigned int const*;

    // A new set holds every value 0..n-1.
    explicit IndexTableIntSet(unsigned int n);

    // v must be below n.
    void insert(unsigned int v)
    {
        if (member(v))
            return;
        unsigned int position = positions_[v];
        if (position != member_count_)
            exchange(position, member_count_);
        ++member_count_;
    }
    void remove(unsigned int v)
    {
        if (!member(v))
            return;
        unsigned int last = member_count_ - 1;
        unsigned int position = positions_[v];
        if (position != last)
            exchange(position, last);
        member_count_ = last;
    }
    bool member(unsigned int v) const { return v < positions_.size() && positions_[v] < member_count_; }
    unsigned int size() const { return member_count_; }
    void clear() { member_count_ = 0; }
    void insert_all() { member_count_ = static_cast<std::uint32_t>(dense_.size()); }
    void snapshot() { saved_member_count_ = member_count_; }
    void restore() { member_count_ = saved_member_count_; }

    // The members in dense-list order (not sorted).
    const_iterator begin() const { return dense_.data(); }
    const_iterator end() const { return dense_.data() + member_count_; }

private:
    void exchange(unsigned int p, unsigned int q)
    {
        unsigned int at_p = dense_[p];
        unsigned int at_q = dense_[q];
        dense_[p] = at_q;
        positions_[at_q] = p;
        dense_[q] = at_p;
        positions_[at_p] = q;
    }

    std::uint32_t member_count_;
    std::uint32_t saved_member_count_ = 0;
    FixedArray<unsigned int> positions_;
    FixedArray<unsigned int> dense_;
};

std::ostream& operator<<(std::ostream& stream, IndexTableIntSet const& set);

} // namespace Corvane

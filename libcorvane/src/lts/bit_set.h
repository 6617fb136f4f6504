#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "runtime/archive_input.h"

namespace Corvane {

class BitSet;

namespace detail {

// Walks the set bits of a BitSet in increasing order; Value is the type of the
// positions it yields (32-bit for a set, 64-bit for the pair indices of a relation).
template <typename Value>
class BitSetIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = Value const*;
    using reference = Value const&;

    BitSetIterator() = default;
    explicit BitSetIterator(BitSet const* set);

    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }

    BitSetIterator& operator++()
    {
        advance();
        return *this;
    }
    BitSetIterator operator++(int)
    {
        BitSetIterator before = *this;
        advance();
        return before;
    }

    bool operator==(BitSetIterator const& other) const
    {
        return set_ == other.set_ && word_index_ == other.word_index_ && consumed_ == other.consumed_;
    }
    bool operator!=(BitSetIterator const& other) const { return !(*this == other); }

private:
    inline void advance();

    BitSet const* set_ = nullptr;
    Value current_ = 0;
    std::uint64_t unvisited_ = 0;
    std::uint32_t word_index_ = 0;
    std::uint32_t consumed_ = 0;
};

} // namespace detail

// A set of small unsigned numbers: bit (v mod 64) of word (v div 64). The word
// count is always even and the array 16-byte aligned, so word pairs can be
// processed as aligned 128-bit units. Trailing zero words never change a result.
class BitSet {
public:
    using const_iterator = detail::BitSetIterator<unsigned int>;
    static constexpr std::uint32_t unknown_size = 0xFFFFFFFFu;
    static constexpr unsigned int no_member = 0xFFFFFFFFu;

    BitSet() = default;
    explicit BitSet(unsigned int n);
    BitSet(unsigned long const* words, unsigned int count);
    BitSet(std::initializer_list<unsigned int> values);
    BitSet(BitSet const& other);
    BitSet(BitSet&& other) noexcept
        : word_count_(other.word_count_), cached_size_(other.cached_size_), words_(other.words_)
    {
        other.word_count_ = 0;
        other.cached_size_ = 0;
        other.words_ = nullptr;
    }
    BitSet& operator=(BitSet const& other);
    ~BitSet();

    void ensure_size(unsigned int words, bool round);
    void reserve(unsigned int n) { ensure_size(n / 64 + 1, true); }

    void insert(unsigned int v) { set_bit(v); }
    void insert_up_to(unsigned int n);
    void remove(unsigned int v) { clear_bit(v); }
    void clear();
    void setunion(BitSet const& other);
    void symmetric_difference(BitSet const& other);
    void intersection(BitSet const& other);
    // Becomes the intersection of the `count` sets (at least one), in one
    // pass over the words.
    void assign_intersection(BitSet const* const* sets, std::size_t count);
    bool intersection_and_is_empty(BitSet const& other);
    void difference(BitSet const& other);

    bool member(unsigned int v) const { return test_bit(v); }
    bool empty() const;
    // 64-bit: a set of all 2^32 values has more members than 32 bits can count.
    std::uint64_t size() const
    {
        std::uint32_t known = load_cached_size();
        return known != unknown_size ? known : count_members();
    }
    unsigned int smallest_member() const;
    unsigned int largest_member() const;
    bool intersects(BitSet const& other) const;
    bool subset(BitSet const& other) const;
    bool subseteq(BitSet const& other) const;
    unsigned int setunion_size(BitSet const& other) const;
    unsigned int symmetric_difference_size(BitSet const& other) const;
    double bytes_per_value() const;

    bool operator==(BitSet const& other) const;
    bool operator!=(BitSet const& other) const { return !(*this == other); }
    bool operator<(BitSet const& other) const;
    bool operator>(BitSet const& other) const { return other < *this; }
    bool operator>=(BitSet const& other) const { return !(*this < other); }

    // Exclusive-or of all words: equal sets hash alike whatever their word counts.
    std::uint64_t hash_code() const;

    const_iterator begin() const { return const_iterator(this); }
    const_iterator end() const { return const_iterator(); }

    unsigned int word_count() const { return word_count_; }
    unsigned long const* words() const { return words_; }

    template <class Archive>
    void save(Archive& archive, unsigned int /*version*/) const
    {
        std::uint32_t count = word_count_;
        std::uint32_t cached = load_cached_size();
        archive << count << cached;
        if (count != 0)
            archive << boost::serialization::make_array(words_, count);
    }

    template <class Archive>
    void load(Archive& archive, unsigned int /*version*/)
    {
        std::uint32_t count = 0;
        std::uint32_t cached = 0;
        archive >> count;
        // A valid archive always holds an even count; an odd one would break the
        // word-pair operations, so it is rejected as corrupt input.
        if (count % 2 != 0)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        // Boost loads containers into the elements they already hold: nothing of
        // an earlier value may survive beyond the loaded words.
        clear();
        archive >> cached;
        // The count is taken only once the words are in, so a short read leaves a
        // consistent (unknown) count behind. The array grows as words arrive.
        cached_size_ = unknown_size;
        archive_input::load_values<Archive, unsigned long>(archive, count, [this](std::uint64_t words) {
            grow_to(words, false);
            return words_;
        });
        check_loaded_size(cached);
        cached_size_ = cached;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    friend class BitSetRelation;
    template <typename Value>
    friend class detail::BitSetIterator;

    void set_bit(std::uint64_t position)
    {
        std::uint64_t word = position / 64;
        if (word >= word_count_)
            grow_for_word(word);
        words_[word] |= std::uint64_t{1} << (position % 64);
        cached_size_ = unknown_size;
    }
    void clear_bit(std::uint64_t position)
    {
        std::uint64_t word = position / 64;
        if (word < word_count_) {
            words_[word] &= ~(std::uint64_t{1} << (position % 64));
            cached_size_ = unknown_size;
        }
    }
    bool test_bit(std::uint64_t position) const
    {
        std::uint64_t word = position / 64;
        return word < word_count_ && ((words_[word] >> (position % 64)) & 1) != 0;
    }

    void grow_to(std::uint64_t words, bool round);
    // Refuses a loaded member count that is neither unknown nor the real one.
    void check_loaded_size(std::uint32_t cached) const;
    void grow_for_word(std::uint64_t word);
    std::uint64_t count_members() const;

    // The cached count is the one field that read-only operations store; they
    // reach it atomically so that readers on several threads stay well defined.
    std::uint32_t load_cached_size() const
    {
        return std::atomic_ref<std::uint32_t>(cached_size_).load(std::memory_order_relaxed);
    }
    void store_cached_size(std::uint32_t count) const
    {
        std::atomic_ref<std::uint32_t>(cached_size_).store(count, std::memory_order_relaxed);
    }

    std::uint32_t word_count_ = 0;
    mutable std::uint32_t cached_size_ = 0;
    unsigned long* words_ = nullptr;
};

std::ostream& operator<<(std::ostream& stream, BitSet const& set);

inline std::size_t hash_value(BitSet const& set)
{
    return set.hash_code();
}

namespace detail {

template <typename Value>
BitSetIterator<Value>::BitSetIterator(BitSet const* set)
{
    if (set->word_count_ == 0)
        return;
    set_ = set;
    unvisited_ = set->words_[0];
    advance();
}

template <typename Value>
inline void BitSetIterator<Value>::advance()
{
    while (unvisited_ == 0) {
        if (++word_index_ >= set_->word_count_) {
            *this = BitSetIterator();
            return;
        }
        unvisited_ = set_->words_[word_index_];
        consumed_ = 0;
    }
    unsigned int skip = static_cast<unsigned int>(__builtin_ctzll(unvisited_)) + 1;
    consumed_ += skip;
    current_ = static_cast<Value>(Value{word_index_} * 64 + consumed_ - 1);
    unvisited_ = skip == 64 ? 0 : unvisited_ >> skip;
}

} // namespace detail

} // namespace Corvane

template <>
struct std::hash<Corvane::BitSet> {
    std::size_t operator()(Corvane::BitSet const& set) const noexcept { return set.hash_code(); }
};

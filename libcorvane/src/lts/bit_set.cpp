/*
 * Keeps a set of unsigned integers as one bit per value in 64-bit words, with value v at bit v %
 * 64 of word v / 64. Words beyond an array's end count as zero, so sets with arrays of different
 * lengths can be combined and compared. Operations that may need more words get them through
 * grow_to, and those that change members then record the new size or mark the cached one unknown.
 * count_members fills that cache again, and the member searches use it to finish early.
 */
#include "lts/bit_set.h"

#include "lts/braced_list.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane {

namespace {

constexpr std::size_t word_bytes = sizeof(unsigned long);
constexpr std::uint64_t largest_word_count = 0xFFFFFFFEu;

// Rounds up to an even count: 3 becomes 4, 4 stays 4, and 0 stays 0. The sum is done in 64 bits so
// that a count near the 32-bit limit reaches the check instead of wrapping to a small number.
std::uint32_t even(std::uint64_t words)
{
    std::uint64_t rounded = (words + 1) & ~std::uint64_t{1};
    if (rounded > largest_word_count)
        throw_out_of_memory("allocate", rounded * word_bytes);
    return static_cast<std::uint32_t>(rounded);
}

// Word arrays are 16-byte aligned: the C allocator aligns every block for
// max_align_t, and an even word count keeps the size a multiple of 16. Zeroed
// arrays come from calloc, which skips clearing memory fresh from the system.
static_assert(alignof(std::max_align_t) >= 16, "word arrays need 16-byte alignment");

// Gives null for a count of 0, so callers guard their copies by count. Without `zeroed` the block
// holds garbage until the caller has written every word, spare ones at the end included.
unsigned long* allocate_words(std::uint32_t count, bool zeroed)
{
    if (count == 0)
        return nullptr;
    std::size_t bytes = std::size_t{count} * word_bytes;
    void* memory = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr)
        throw_out_of_memory("allocate", bytes);
    return static_cast<unsigned long*>(memory);
}

// The count is tested because memset must not be given a null pointer, even for a length of zero.
void zero_words(unsigned long* words, std::size_t count)
{
    if (count != 0)
        std::memset(words, 0, count * word_bytes);
}

} // namespace

// Population counts go through the processor's instruction where it has one;
// the loader picks the variant once.
namespace detail {

__attribute__((target_clones("popcnt", "default"))) std::uint64_t count_bits(unsigned long const* words,
                                                                             std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += static_cast<std::uint64_t>(__builtin_popcountl(words[i]));
    return total;
}

__attribute__((target_clones("popcnt", "default"))) std::uint64_t count_union_bits(unsigned long const* a,
                                                                                   unsigned long const* b,
                                                                                   std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += static_cast<std::uint64_t>(__builtin_popcountl(a[i] | b[i]));
    return total;
}

__attribute__((target_clones("popcnt", "default"))) std::uint64_t count_exclusive_bits(unsigned long const* a,
                                                                                       unsigned long const* b,
                                                                                       std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += static_cast<std::uint64_t>(__builtin_popcountl(a[i] ^ b[i]));
    return total;
}

} // namespace detail

// One word more than n / 64 leaves room for n itself: n = 128 lies in word 2, so 3 words are
// needed, which even() makes 4.
BitSet::BitSet(unsigned int n) : word_count_(even(std::uint64_t{n} / 64 + 1))
{
    words_ = allocate_words(word_count_, true);
}

// An odd count leaves one spare word, which must be cleared because the array is allocated
// unzeroed: 3 words given make an array of 4, and word 3 is set to zero.
BitSet::BitSet(unsigned long const* words, unsigned int count) : word_count_(even(count)), cached_size_(unknown_size)
{
    words_ = allocate_words(word_count_, false);
    if (count != 0)
        std::memcpy(words_, words, std::size_t{count} * word_bytes);
    zero_words(words_ + count, word_count_ - count);
}

BitSet::BitSet(std::initializer_list<unsigned int> values)
{
    for (unsigned int v : values)
        insert(v);
}

BitSet::BitSet(BitSet const& other)
    : word_count_(other.word_count_), cached_size_(other.load_cached_size()), words_(allocate_words(word_count_, false))
{
    if (word_count_ != 0)
        std::memcpy(words_, other.words_, std::size_t{word_count_} * word_bytes);
}

// A target of 100 words taking a source of 2 keeps its array, with 98 words to spare; one of 102
// words, with 100 to spare, gets a new array of 2.
BitSet& BitSet::operator=(BitSet const& other)
{
    if (this == &other)
        return *this;
    // Keep the array unless it is too small or much too large for the source.
    if (word_count_ < other.word_count_ || word_count_ - other.word_count_ > 99) {
        // The pointer is reset before the allocation, so that if that fails the destructor frees
        // null and not the old block a second time.
        std::free(words_);
        words_ = nullptr;
        word_count_ = 0;
        words_ = allocate_words(other.word_count_, false);
        word_count_ = other.word_count_;
    }
    if (other.word_count_ != 0)
        std::memcpy(words_, other.words_, std::size_t{other.word_count_} * word_bytes);
    // A kept array may be longer than the source; without this, old members in its tail would
    // survive the assignment.
    zero_words(words_ + other.word_count_, word_count_ - other.word_count_);
    cached_size_ = other.load_cached_size();
    return *this;
}

BitSet::~BitSet()
{
    std::free(words_);
}

void BitSet::ensure_size(unsigned int words, bool round)
{
    grow_to(words, round);
}

// Never shrinks the array. With `round` the count goes up to a power of two, at least 2, so that a
// set growing step by step is seldom copied: 5 words become 8, against 6 without it. The added
// words are zero, so the members and the cached size stay valid.
void BitSet::grow_to(std::uint64_t words, bool round)
{
    if (word_count_ >= words)
        return;
    std::uint32_t count = round ? even(std::max<std::uint64_t>(2, std::bit_ceil(words))) : even(words);
    unsigned long* grown = allocate_words(count, true);
    if (word_count_ != 0)
        std::memcpy(grown, words_, std::size_t{word_count_} * word_bytes);
    // The old array goes only once the new one is filled, so a failed allocation leaves the set as
    // it was.
    std::free(words_);
    words_ = grown;
    word_count_ = count;
}

// A wrong cached count would mislead the code that relies on it: smallest_member, for one, returns
// no_member at a cached 0 without looking at the words. The unknown mark passes, as it claims
// nothing.
void BitSet::check_loaded_size(std::uint32_t cached) const
{
    if (cached != unknown_size && cached != detail::count_bits(words_, word_count_))
        throw ArchiveError("a bit set's member count " + std::to_string(cached) + " does not match its " +
                           std::to_string(detail::count_bits(words_, word_count_)) + " members");
}

// Takes the index of a word, not a count, hence the one more.
void BitSet::grow_for_word(std::uint64_t word)
{
    grow_to(word + 1, true);
}

// Adds the values below n, not n itself. For n = 130, words 0 and 1 are filled with ones and word
// 2 gets the mask (1 << 2) - 1 = 3, which stands for 128 and 129. Members from n up are kept.
void BitSet::insert_up_to(unsigned int n)
{
    grow_to(n / 64 + 1, true);
    unsigned int full = n / 64;
    if (full != 0)
        std::memset(words_, 0xFF, std::size_t{full} * word_bytes);
    if (n % 64 != 0)
        words_[full] |= (std::uint64_t{1} << (n % 64)) - 1;
    cached_size_ = unknown_size;
}

// Keeps the array for reuse. The new size is certain, so it is cached as 0 and not marked unknown.
void BitSet::clear()
{
    zero_words(words_, word_count_);
    cached_size_ = 0;
}

void BitSet::setunion(BitSet const& other)
{
    grow_to(other.word_count_, true);
    for (std::uint32_t i = 0; i < other.word_count_; ++i)
        words_[i] |= other.words_[i];
    cached_size_ = unknown_size;
}

void BitSet::symmetric_difference(BitSet const& other)
{
    grow_to(other.word_count_, true);
    for (std::uint32_t i = 0; i < other.word_count_; ++i)
        words_[i] ^= other.words_[i];
    cached_size_ = unknown_size;
}

void BitSet::intersection(BitSet const& other)
{
    // Growing adds no members here; it lets the loop cover all of `other` without checking for the
    // end of this array.
    grow_to(other.word_count_, true);
    // Both arrays are 16-byte aligned with even word counts: AND them a pair at a time.
    for (std::uint32_t i = 0; i < other.word_count_; i += 2) {
        auto* mine = reinterpret_cast<__m128i*>(words_ + i);
        auto const* theirs = reinterpret_cast<__m128i const*>(other.words_ + i);
        _mm_store_si128(mine, _mm_and_si128(_mm_load_si128(mine), _mm_load_si128(theirs)));
    }
    // Members past the last word of `other` have no match there, so they must go.
    zero_words(words_ + other.word_count_, word_count_ - other.word_count_);
    cached_size_ = unknown_size;
}

// Needs at least one set, as sets[0] is read unconditionally. This set may be among the sources,
// because each of its words is read before it is overwritten; otherwise its old members play no
// part.
void BitSet::assign_intersection(BitSet const* const* sets, std::size_t count)
{
    // The common case of sets of two words (up to 128 members), both words
    // in registers, in one pass that checks each set's size as it goes.
    if (sets[0]->word_count_ == 2) {
        unsigned long low = sets[0]->words_[0];
        unsigned long high = sets[0]->words_[1];
        std::size_t k = 1;
        for (; k < count && sets[k]->word_count_ == 2; ++k) {
            low &= sets[k]->words_[0];
            high &= sets[k]->words_[1];
        }
        // A set of another length ends the loop early; `low` and `high` are then dropped and the
        // general path below starts over.
        if (k == count) {
            grow_to(2, true);
            words_[0] = low;
            words_[1] = high;
            zero_words(words_ + 2, word_count_ - 2);
            cached_size_ = unknown_size;
            return;
        }
    }
    // Words past a set's count are zero: the result has no more words than
    // the shortest set.
    std::uint32_t words = sets[0]->word_count_;
    for (std::size_t k = 1; k < count; ++k)
        words = std::min(words, sets[k]->word_count_);
    // Sources of 4, 2 and 8 words give a result of 2 words; a longer array of this set is kept and
    // its tail cleared below.
    grow_to(words, true);
    for (std::uint32_t i = 0; i < words; ++i) {
        unsigned long word = sets[0]->words_[i];
        for (std::size_t k = 1; k < count; ++k)
            word &= sets[k]->words_[i];
        words_[i] = word;
    }
    zero_words(words_ + words, word_count_ - words);
    cached_size_ = unknown_size;
}

// Does the work of intersection and gathers the surviving bits in `any`, which saves a second pass
// to test for emptiness.
bool BitSet::intersection_and_is_empty(BitSet const& other)
{
    grow_to(other.word_count_, true);
    unsigned long any = 0;
    for (std::uint32_t i = 0; i < other.word_count_; ++i) {
        words_[i] &= other.words_[i];
        any |= words_[i];
    }
    zero_words(words_ + other.word_count_, word_count_ - other.word_count_);
    cached_size_ = unknown_size;
    return any == 0;
}

// Past the end of `other` there is nothing to take away, so this array needs neither growing nor
// clearing there.
void BitSet::difference(BitSet const& other)
{
    std::uint32_t common = std::min(word_count_, other.word_count_);
    for (std::uint32_t i = 0; i < common; ++i)
        words_[i] &= ~other.words_[i];
    cached_size_ = unknown_size;
}

// Reads the words and not the cached size, which may be unknown.
bool BitSet::empty() const
{
    unsigned long any = 0;
    for (std::uint32_t i = 0; i < word_count_; ++i)
        any |= words_[i];
    return any == 0;
}

std::uint64_t BitSet::count_members() const
{
    std::uint64_t count = detail::count_bits(words_, word_count_);
    // Counts from 0xFFFFFFFF on do not fit the cache, whose top value means unknown.
    if (count < unknown_size)
        store_cached_size(static_cast<std::uint32_t>(count));
    return count;
}

// A cached 0 answers at once. An unknown size does not, so the scan may find nothing and then
// records the 0. __builtin_ctzl is undefined for 0, hence the test before it. With word 0 empty
// and word 1 equal to 8, the result is 64 + 3 = 67.
unsigned int BitSet::smallest_member() const
{
    if (load_cached_size() == 0)
        return no_member;
    for (std::uint32_t i = 0; i < word_count_; ++i)
        if (words_[i] != 0)
            return i * 64 + static_cast<unsigned int>(__builtin_ctzl(words_[i]));
    store_cached_size(0);
    return no_member;
}

unsigned int BitSet::largest_member() const
{
    if (load_cached_size() == 0)
        return no_member;
    // The condition tests before it decrements, so the unsigned index still reaches word 0 and an
    // empty array is skipped. Word 1 equal to 8 has 60 leading zeros: 64 + 63 - 60 = 67.
    for (std::uint32_t i = word_count_; i-- > 0;)
        if (words_[i] != 0)
            return i * 64 + 63 - static_cast<unsigned int>(__builtin_clzl(words_[i]));
    store_cached_size(0);
    return no_member;
}

bool BitSet::intersects(BitSet const& other) const
{
    std::uint32_t common = std::min(word_count_, other.word_count_);
    for (std::uint32_t i = 0; i < common; ++i)
        if ((words_[i] & other.words_[i]) != 0)
            return true;
    return false;
}

namespace {

// Every word of `inner` lies within the corresponding word of `outer` (missing words are zero).
bool words_within(unsigned long const* inner, std::uint32_t inner_count, unsigned long const* outer,
                  std::uint32_t outer_count)
{
    std::uint32_t common = std::min(inner_count, outer_count);
    for (std::uint32_t i = 0; i < common; ++i)
        if ((inner[i] & ~outer[i]) != 0)
            return false;
    // Whatever `inner` holds past the end of `outer` has no counterpart, so a single bit there is
    // enough to fail.
    for (std::uint32_t i = common; i < inner_count; ++i)
        if (inner[i] != 0)
            return false;
    return true;
}

} // namespace

// Tests for a proper subset: equal sizes give false even for equal sets, and once this set is
// smaller, containment alone settles it.
bool BitSet::subset(BitSet const& other) const
{
    if (size() >= other.size())
        return false;
    return words_within(words_, word_count_, other.words_, other.word_count_);
}

bool BitSet::subseteq(BitSet const& other) const
{
    if (size() > other.size())
        return false;
    return words_within(words_, word_count_, other.words_, other.word_count_);
}

unsigned int BitSet::setunion_size(BitSet const& other) const
{
    std::uint32_t common = std::min(word_count_, other.word_count_);
    return static_cast<unsigned int>(detail::count_union_bits(words_, other.words_, common) +
                                     detail::count_bits(other.words_ + common, other.word_count_ - common));
}

unsigned int BitSet::symmetric_difference_size(BitSet const& other) const
{
    std::uint32_t common = std::min(word_count_, other.word_count_);
    return static_cast<unsigned int>(detail::count_exclusive_bits(words_, other.words_, common) +
                                     detail::count_bits(other.words_ + common, other.word_count_ - common));
}

double BitSet::bytes_per_value() const
{
    return static_cast<double>(word_count_ * 8.0) / static_cast<double>(size());
}

// Array lengths do not matter: {3} held in 2 words equals {3} held in 8, as the extra words are
// zero.
bool BitSet::operator==(BitSet const& other) const
{
    if (size() != other.size())
        return false;
    std::uint32_t common = std::min(word_count_, other.word_count_);
    if (common != 0 && std::memcmp(words_, other.words_, std::size_t{common} * word_bytes) != 0)
        return false;
    BitSet const& longer = word_count_ > other.word_count_ ? *this : other;
    for (std::uint32_t i = common; i < longer.word_count_; ++i)
        if (longer.words_[i] != 0)
            return false;
    return true;
}

// An order by size, not by inclusion: the set with fewer members comes first, and equal sizes are
// decided by the lowest word that differs, compared as a number. {64} comes before {3}, since word
// 0 is 0 in the one and 8 in the other.
bool BitSet::operator<(BitSet const& other) const
{
    std::uint64_t mine = size();
    std::uint64_t theirs = other.size();
    if (mine != theirs)
        return mine < theirs;
    std::uint32_t longest = std::max(word_count_, other.word_count_);
    for (std::uint32_t i = 0; i < longest; ++i) {
        unsigned long a = i < word_count_ ? words_[i] : 0;
        unsigned long b = i < other.word_count_ ? other.words_[i] : 0;
        if (a != b)
            return a < b;
    }
    return false;
}

// Zero words leave an exclusive-or unchanged, so equal sets with arrays of different lengths hash
// alike. The position of a word is lost: {0} and {64} both give 1.
std::uint64_t BitSet::hash_code() const
{
    std::uint64_t hash = 0;
    for (std::uint32_t i = 0; i < word_count_; ++i)
        hash ^= words_[i];
    return hash;
}

std::ostream& operator<<(std::ostream& stream, BitSet const& set)
{
    return print_braced_list(stream, set);
}

} // namespace Corvane

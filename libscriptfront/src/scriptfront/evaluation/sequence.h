#pragma once
// Sequence values: making them, and walking them (they may be lazy: cons cells with a suspended tail, and
// infinite).
#include <cstddef>
#include <string>
#include <vector>

#include "scriptfront/evaluation/thunk.h"
#include "scriptfront/evaluation/value_representation.h"

namespace ScriptFront {

class SeqCursor {
public:
    explicit SeqCursor(const Value& seq) : seq_(seq.forced()) {}

    bool atEnd() const
    {
        const SeqValue& s = seq_.as<SeqValue>();
        return !s.isCons() && pos_ >= s.vectorSize();
    }
    // The current element (possibly a thunk); the cursor must not be at the end.
    const Value& current() const
    {
        const SeqValue& s = seq_.as<SeqValue>();
        return s.isCons() ? s.head : s.data()[pos_];
    }
    void advance()
    {
        const SeqValue& s = seq_.as<SeqValue>();
        if (s.isCons()) {
            Value tail = s.tail.forced();
            seq_ = std::move(tail);
            pos_ = 0;
        } else {
            ++pos_;
        }
    }
    // The rest of the sequence from the current element on.
    Value rest() const;
    // Whether the cursor stands on a cell of a sequence whose end never comes (<n..> or one made from it).
    bool endless() const
    {
        const SeqValue& s = seq_.as<SeqValue>();
        return s.isCons() && s.endless != SeqValue::Endless::No;
    }
    // advance(), where the walk must reach the end: an evaluation error at `span` on an endless sequence.
    void advanceToEnd(const SourceSpan& span = {});

private:
    Value seq_;
    size_t pos_ = 0;
};

// A sequence of `elements` (one shared vector).
Value makeSeq(std::vector<Value> elements);
// A lazy cell: `head`, then `tail` (a sequence or a thunk of one); `endless` when the sequence goes on for ever.
Value makeCons(Value head, Value tail, SeqValue::Endless endless = SeqValue::Endless::No);
Value emptySeq();
// The characters of UTF-8 text.
Value makeString(const std::string& utf8);

// Every element (not forced); an evaluation error on <n..>, which has no end.
std::vector<Value> sequenceElements(const Value& seq, const SourceSpan& span = {});
// The number of elements (walks a lazy sequence to its end).
size_t sequenceLength(const Value& seq, const SourceSpan& span = {});
bool sequenceIsEmpty(const Value& seq);

} // namespace ScriptFront

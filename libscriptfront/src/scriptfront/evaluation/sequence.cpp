/*
 * Builds sequence values in two shapes, a range of a shared vector or a cons cell with a possibly
 * lazy tail, and walks both through SeqCursor. Functions that need the whole sequence read the
 * vector directly when there is one; otherwise they step cell by cell with advanceToEnd, which
 * raises an evaluation error on cells marked endless instead of looping for ever.
 */
#include "scriptfront/evaluation/sequence.h"

#include <string>
#include <vector>

#include "scriptfront/evaluation/evaluation_context.h"

namespace ScriptFront {

SeqValue::~SeqValue()
{
    // A long lazy sequence is a chain of cells and evaluated tails: release it link by link instead of
    // by recursion, which a million cells would take past the end of the stack.
    Value next = std::move(tail);
    // Goes on only while `next` is the sole reference to the link: a link shared with another
    // holder must keep its tail.
    while (next.kind() == ValueKind::Seq || next.kind() == ValueKind::Thunk) {
        if (!next.heap()->unique())
            break;
        Value after;
        if (next.kind() == ValueKind::Seq) {
            auto& cell = const_cast<SeqValue&>(next.as<SeqValue>());
            if (!cell.isCons())
                break;
            after = std::move(cell.tail);
        } else {
            const auto* thunk = static_cast<const Thunk*>(next.heap());
            if (!thunk->evaluated())
                break;
            after = thunk->takeValue();
        }
        // Drops the old link only after its tail was moved out, so its own destructor has no chain
        // left to descend.
        next = std::move(after);
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction

Value makeSeq(std::vector<Value> elements)
{
    size_t n = elements.size();
    Ref<SeqStorage> storage(new SeqStorage(std::move(elements)));
    return Value::object(new SeqValue(storage, 0, n));
}

Value makeCons(Value head, Value tail, SeqValue::Endless endless)
{
    auto* cell = new SeqValue(std::move(head), std::move(tail));
    cell->endless = endless;
    return Value::object(cell);
}

Value emptySeq()
{
    static const Value empty = makeSeq({});
    return empty;
}

Value makeString(const std::string& utf8)
{
    std::vector<Value> chars;
    chars.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code;
        int extra;
        if (c < 0x80) {
            code = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else {
            code = c & 0x07;
            extra = 3;
        }
        ++i;
        // Each continuation byte adds its low six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        // Text that ends inside a character stops the loop early.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        chars.push_back(Value::character(code));
    }
    return makeSeq(std::move(chars));
}

// ---------------------------------------------------------------------------------------------------
// Sequences

void SeqCursor::advanceToEnd(const SourceSpan& span)
{
    if (endless()) {
        const SeqValue& s = seq_.as<SeqValue>();
        // The number printed is the head of the cell reached, so a cell 1 put before <5..> is
        // passed first and the message says <5..>.
        if (s.endless == SeqValue::Endless::IntegersFrom)
            evaluationError(span, "Cannot walk the infinite sequence <" + std::to_string(s.head.forced().asInt()) +
                                      "..> to its end");
        evaluationError(span, "Cannot walk an infinite sequence (one made from <n..>) to its end");
    }
    advance();
}

Value SeqCursor::rest() const
{
    const SeqValue& s = seq_.as<SeqValue>();
    if (s.isCons() || pos_ == 0)
        return seq_;
    // Shares the storage instead of copying: a view beginning at 2 with the cursor at 3 gives a
    // view beginning at 5.
    return Value::object(new SeqValue(s.storage, s.begin + pos_, s.end));
}

std::vector<Value> sequenceElements(const Value& seq, const SourceSpan& span)
{
    Value v = seq.forced();
    const SeqValue& s = v.as<SeqValue>();
    if (!s.isCons())
        return std::vector<Value>(s.data(), s.data() + s.vectorSize());
    std::vector<Value> out;
    for (SeqCursor c(v); !c.atEnd(); c.advanceToEnd(span))
        out.push_back(c.current());
    return out;
}

size_t sequenceLength(const Value& seq, const SourceSpan& span)
{
    Value v = seq.forced();
    const SeqValue& s = v.as<SeqValue>();
    if (!s.isCons())
        return s.vectorSize();
    size_t n = 0;
    for (SeqCursor c(v); !c.atEnd(); c.advanceToEnd(span))
        ++n;
    return n;
}

bool sequenceIsEmpty(const Value& seq)
{
    // Forces the sequence itself but no element or tail, so it also answers for endless ones.
    return SeqCursor(seq).atEnd();
}

} // namespace ScriptFront

#include "scriptfront/evaluation/frame_holdings.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/thunk.h"

namespace ScriptFront {

void FrameHoldings::heldValue(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Thunk: {
        const auto* thunk = static_cast<const Thunk*>(value.heap());
        uint32_t const count = thunk->referenceCount();
        if (count == 1) {
            walk(thunk);
            return;
        }
        // A value that is no object holds nothing, whoever else holds its thunk.
        if (thunk->evaluated() && !thunk->valueUnchecked().isHeap())
            return;
        Shared* const end = shared_ + sharedCount_;
        Shared* it = std::find_if(shared_, end, [&](const Shared& s) { return s.thunk == thunk; });
        if (it == end) {
            if (sharedCount_ == std::size(shared_)) {
                uncounted();
                return;
            }
            *it = {thunk, 0};
            ++sharedCount_;
        }
        if (++it->met == count)
            walk(thunk);
        return;
    }
    case ValueKind::Function:
        // A closure over the frame, held only here.
        if (value.heap()->unique() && value.as<FunctionValue>().given.empty())
            frameReference(value.as<FunctionValue>().frame.get());
        else
            uncounted();
        return;
    default:
        // Data may hold thunks and closures in turn: not followed.
        if (value.isHeap())
            uncounted();
        return;
    }
}

void FrameHoldings::walk(const Thunk* thunk)
{
    // A thunk being computed is in use on some thread: what it holds is not the bindings' alone.
    if (thunk->evaluating())
        incomplete_ = true;
    else
        thunk->countHoldings(*this);
}

bool FrameHoldings::complete() const
{
    return !incomplete_ && std::all_of(shared_, shared_ + sharedCount_,
                                       [](const Shared& s) { return s.met == s.thunk->referenceCount(); });
}

namespace {

enum class LetFrameState : uint8_t {
    Released, // its cycle was broken, or it has none: nothing more to do
    Held, // held from outside, and its bindings may hold it
};

// The frame of a let block whose body is done with. When nothing but its own bindings refers to it,
// nobody can reach them any more: emptying them breaks the cycle (frame -> binding -> frame).
LetFrameState breakLetFrameCycle(Frame* frame, const LetBlock* let)
{
    FrameHoldings holdings(frame);
    for (const LetBlock::Item& item : let->items)
        holdings.heldValue(frame->slots()[item.slot]);
    uint32_t const own = holdings.references();
    if (frame->referenceCount() == own + 1) {
        if (own != 0)
            for (const LetBlock::Item& item : let->items)
                frame->slots()[item.slot] = Value();
        return LetFrameState::Released;
    }
    return own == 0 && holdings.complete() ? LetFrameState::Released : LetFrameState::Held;
}

// Let frames whose bindings were held from outside when their block ended (see releaseLetFrame).
class HeldLetFrames {
public:
    static HeldLetFrames& instance()
    {
        static HeldLetFrames frames;
        return frames;
    }

    ~HeldLetFrames()
    {
        // What the program still holds at exit is gone by now: free the cycles left.
        for (size_t before = frames_.size() + 1; frames_.size() < before;) {
            before = frames_.size();
            frames_ = lookAgain(std::move(frames_));
        }
    }

    void add(Ref<Frame> frame, const LetBlock* let)
    {
        std::vector<Entry> look;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back({std::move(frame), let});
            if (frames_.size() < lookAt_)
                return;
            look.swap(frames_);
        }
        std::vector<Entry> kept = lookAgain(std::move(look));
        std::lock_guard<std::mutex> lock(mutex_);
        lookAt_ = std::max(minimumLookAt, 2 * (kept.size() + frames_.size()));
        frames_.insert(frames_.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }

private:
    struct Entry {
        Ref<Frame> frame;
        const LetBlock* let;
    };
    static constexpr size_t minimumLookAt = 1024;

    // The frames that are still held from outside, looked at in the order added: a let block inside
    // another one ends first, and its frame holds the outer one.
    static std::vector<Entry> lookAgain(std::vector<Entry> frames)
    {
        std::vector<Entry> kept;
        for (Entry& e : frames) {
            if (breakLetFrameCycle(e.frame.get(), e.let) == LetFrameState::Held)
                kept.push_back(std::move(e));
            e.frame = Ref<Frame>();
        }
        return kept;
    }

    std::mutex mutex_;
    std::vector<Entry> frames_;
    size_t lookAt_ = minimumLookAt;
};

} // namespace

void releaseLetFrame(Ref<Frame> frame, const LetBlock* let)
{
    if (breakLetFrameCycle(frame.get(), let) == LetFrameState::Held)
        HeldLetFrames::instance().add(std::move(frame), let);
}

} // namespace ScriptFront

#include "scriptfront/evaluation/frame_holdings.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/thunk.h"

namespace ScriptFront {

void ExtensionObject::countHoldings(FrameHoldings& holdings) const
{
    holdings.uncounted();
}

void FrameHoldings::frameReference(const Frame* frame)
{
    if (frame == target_)
        ++references_;
}

void FrameHoldings::heldValue(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Thunk: {
        const auto* thunk = static_cast<const Thunk*>(value.heap());
        if (thunk->referenceCount() == 1) {
            follow(thunk);
            return;
        }
        // A value that is no object holds nothing, whoever else holds its thunk.
        if (thunk->evaluated() && !thunk->valueUnchecked().isHeap())
            return;
        heldObject(thunk);
        return;
    }
    case ValueKind::Function:
        // A closure over the frame, held only here.
        if (value.heap()->unique() && value.as<FunctionValue>().given.empty())
            frameReference(value.as<FunctionValue>().frame.get());
        else
            uncounted();
        return;
    case ValueKind::Extension: heldObject(value.heap()); return;
    default:
        // Data may hold thunks and closures in turn: not followed.
        if (value.isHeap())
            uncounted();
        return;
    }
}

void FrameHoldings::heldObject(const HeapObject* object, uint32_t outsideReferences)
{
    if (object == target_) {
        ++references_;
        return;
    }
    uint32_t const count = object->referenceCount();
    if (count != outsideReferences + 1) {
        Shared* const end = shared_ + sharedCount_;
        Shared* it = std::find_if(shared_, end, [&](const Shared& s) { return s.object == object; });
        if (it == end) {
            if (sharedCount_ == std::size(shared_)) {
                uncounted();
                return;
            }
            *it = {object, 0, outsideReferences};
            ++sharedCount_;
        }
        if (++it->met + outsideReferences != count)
            return;
    }
    follow(object);
}

void FrameHoldings::follow(const HeapObject* object)
{
    constexpr uint32_t maximumDepth = 256;
    if (depth_ == maximumDepth || budget_ == 0) {
        uncounted();
        return;
    }
    --budget_;
    ++depth_;
    if (object->kind() != ValueKind::Thunk)
        static_cast<const ExtensionObject*>(object)->countHoldings(*this);
    else if (const auto* thunk = static_cast<const Thunk*>(object); thunk->evaluated() && evaluatedOnly_)
        heldValue(thunk->valueUnchecked());
    else if (thunk->evaluating() || evaluatedOnly_)
        // A thunk being computed is in use on some thread: what it holds is not the bindings' alone.
        uncounted();
    else
        thunk->countHoldings(*this);
    --depth_;
}

bool FrameHoldings::complete() const
{
    return !incomplete_ && std::all_of(shared_, shared_ + sharedCount_,
                                       [](const Shared& s) { return s.met + s.outside == s.object->referenceCount(); });
}

namespace {

// The frame of a let block whose body is done with. When nothing but its own bindings refers to it,
// nobody can reach them any more: emptying them breaks the cycle (frame -> binding -> frame).
HeldObjectState breakLetFrameCycle(Frame* frame, const LetBlock* let)
{
    FrameHoldings holdings(frame);
    for (const LetBlock::Item& item : let->items)
        holdings.heldValue(frame->slots()[item.slot]);
    uint32_t const own = holdings.references();
    if (frame->referenceCount() == own + 1) {
        if (own != 0)
            for (const LetBlock::Item& item : let->items)
                frame->slots()[item.slot] = Value();
        return HeldObjectState::Released;
    }
    return own == 0 && holdings.complete() ? HeldObjectState::Released : HeldObjectState::Held;
}

HeldObjectState lookAtLetFrame(HeapObject* frame, const void* let)
{
    return breakLetFrameCycle(static_cast<Frame*>(frame), static_cast<const LetBlock*>(let));
}

// Objects that may be left in a reference cycle once the program lets go of them (see holdUntilFree).
class HeldObjects {
public:
    static HeldObjects& instance()
    {
        static HeldObjects objects;
        return objects;
    }

    ~HeldObjects()
    {
        // What the program still holds at exit is gone by now: free the cycles left. A look may only
        // find an object free once another is (an inner let block's frame holds the outer one), and
        // may want to see an object found free twice: look until two looks free nothing.
        for (size_t before = objects_.size() + 1; objects_.size() < before;) {
            before = objects_.size();
            objects_ = lookAgain(lookAgain(std::move(objects_)));
        }
    }

    void add(Ref<HeapObject> object, HeldObjectLook look, const void* context)
    {
        std::vector<Entry> looking;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            objects_.push_back({std::move(object), look, context});
            if (objects_.size() < lookAt_ || looking_)
                return;
            looking_ = true;
            looking.swap(objects_);
        }
        std::vector<Entry> kept = lookAgain(std::move(looking));
        std::lock_guard<std::mutex> lock(mutex_);
        looking_ = false;
        lookAt_ = std::max(minimumLookAt, 2 * (kept.size() + objects_.size()));
        objects_.insert(objects_.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }

private:
    struct Entry {
        Ref<HeapObject> object;
        HeldObjectLook look;
        const void* context;
    };
    static constexpr size_t minimumLookAt = 1024;

    // The objects that are still held, looked at in the order added: a let block inside another one
    // ends first, and its frame holds the outer one. Freeing one cycle may leave objects looked at
    // before it held by the list alone: they go too.
    static std::vector<Entry> lookAgain(std::vector<Entry> objects)
    {
        std::vector<Entry> kept;
        bool released = false;
        for (Entry& e : objects) {
            if (e.look(e.object.get(), e.context) == HeldObjectState::Held)
                kept.push_back(std::move(e));
            else
                released = true;
            e.object = Ref<HeapObject>();
        }
        for (int sweeps = 0; released && sweeps < 4; ++sweeps) {
            size_t const before = kept.size();
            std::erase_if(kept, [](const Entry& e) { return e.object->unique(); });
            released = kept.size() < before;
        }
        return kept;
    }

    std::mutex mutex_;
    std::vector<Entry> objects_;
    size_t lookAt_ = minimumLookAt;
    // True while one thread looks at the objects it took: the others only add meanwhile, so that no two
    // looks walk one cycle at once.
    bool looking_ = false;
};

} // namespace

void holdUntilFree(Ref<HeapObject> object, HeldObjectLook look, const void* context)
{
    HeldObjects::instance().add(std::move(object), look, context);
}

void releaseLetFrame(Ref<Frame> frame, const LetBlock* let)
{
    if (breakLetFrameCycle(frame.get(), let) == HeldObjectState::Held)
        holdUntilFree(std::move(frame), lookAtLetFrame, let);
}

} // namespace ScriptFront

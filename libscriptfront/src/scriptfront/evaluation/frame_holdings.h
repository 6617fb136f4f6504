#pragma once
// Counting the references to a let block's frame that its own bindings hold.
//
// A let block's frame holds its bindings, and a binding not evaluated yet (or a process definition, or a
// function value closed over the block) holds the frame: a reference cycle that counting alone never
// frees. FrameHoldings walks from the frame's slots through what those bindings hold, following a thunk
// only when every reference to it was met on the way (so nothing outside can reach it), and counts the
// references to the frame found. When they are all the frame's references but the caller's, nothing
// outside can reach the frame or its bindings, and emptying the slots frees them.
#include <cstdint>

#include "scriptfront/evaluation/value.h"

namespace ScriptFront {

struct Frame;
struct LetBlock;
class Thunk;

// Called when the body of the let block `let` is done with its frame; `frame` is the caller's reference.
// Frees the frame's bindings at once when they are all that keeps it alive. When something outside still
// holds the frame or a binding (a value the block returned), and the bindings may hold the frame, the
// frame is kept on a list of frames to look at again, now and then, once their cycle may be all that is
// left of them; the list is looked at when it has doubled since the last look, so the work stays in
// proportion to the frames added. Any thread may call it.
void releaseLetFrame(Ref<Frame> frame, const LetBlock* let);

// One count over one frame, made and used by one thread. The objects it walks must be ones no other
// thread can reach except through references it would see counted.
class FrameHoldings {
public:
    explicit FrameHoldings(const Frame* frame) : frame_(frame) {}

    // A reference to a frame held by what is being walked.
    void frameReference(const Frame* frame)
    {
        if (frame == frame_)
            ++references_;
    }
    // A value held by what is being walked (a slot of the frame, to begin with).
    void heldValue(const Value& value);

    // Something held that may refer to the frame in ways not counted.
    void uncounted() { incomplete_ = true; }

    // The references to the frame found.
    uint32_t references() const { return references_; }
    // True when everything met was counted: no thunk the bindings hold is also held outside them or in use,
    // and no value they hold may refer to the frame uncounted.
    bool complete() const;

private:
    void walk(const Thunk* thunk);

    const Frame* frame_;
    uint32_t references_ = 0;
    bool incomplete_ = false;
    // Thunks held more than once, with the references to them met so far (a few: more are not followed,
    // so that counting never allocates).
    struct Shared {
        const Thunk* thunk;
        uint32_t met;
    };
    Shared shared_[4];
    uint32_t sharedCount_ = 0;
};

} // namespace ScriptFront

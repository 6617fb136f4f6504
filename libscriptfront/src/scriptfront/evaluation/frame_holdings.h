#pragma once
// Counting the references to an object that the object itself holds, through a reference cycle.
//
// A let block's frame holds its bindings, and a binding not evaluated yet (or a process definition, or a
// function value closed over the block) holds the frame: a reference cycle that counting alone never
// frees. The same goes for a process defined in a let block that refers to itself: its name holds its
// body, and the body holds a call of the name. FrameHoldings walks from what the object holds, following
// an object only when every reference to it was met on the way (so nothing outside can reach it), and
// counts the references to the object found. When they are all its references but the caller's, nothing
// outside can reach the object or what it holds, and emptying it frees them.
#include <cstdint>

#include "scriptfront/evaluation/value.h"

namespace ScriptFront {

struct Frame;
struct LetBlock;
class Thunk;

// Called when the body of the let block `let` is done with its frame; `frame` is the caller's reference.
// Frees the frame's bindings at once when they are all that keeps it alive. When something outside still
// holds the frame or a binding (a value the block returned), and the bindings may hold the frame, the
// frame is kept on a list of objects to look at again, now and then, once their cycle may be all that is
// left of them; the list is looked at when it has doubled since the last look, so the work stays in
// proportion to the objects added. Any thread may call it.
void releaseLetFrame(Ref<Frame> frame, const LetBlock* let);

// What a look at an object on that list found.
enum class HeldObjectState : uint8_t {
    Released, // its cycle was broken, or it has none: the list lets go of it
    Held, // still held from outside, or may become part of a cycle later: looked at again
};
// Looks at `object` (which the list holds, besides whatever else does); `context` as given to holdUntilFree.
using HeldObjectLook = HeldObjectState (*)(HeapObject* object, const void* context);
// Puts `object` on the list; `look` is called on it at each look (one thread at a time, never at
// once with another look) until it says Released, and at exit. Any thread may call it.
void holdUntilFree(Ref<HeapObject> object, HeldObjectLook look, const void* context);

// One count over one object, made and used by one thread. The objects it walks must be ones no other
// thread can reach except through references it would see counted.
class FrameHoldings {
public:
    // With `evaluatedOnly`, thunks not evaluated yet are not looked into: their inputs change when some
    // thread evaluates them, while evaluated values, and the process values they hold, never change.
    explicit FrameHoldings(const HeapObject* target, bool evaluatedOnly = false)
        : target_(target), evaluatedOnly_(evaluatedOnly)
    {}

    // A reference to a frame held by what is being walked.
    void frameReference(const Frame* frame);
    // A value held by what is being walked (a slot of the frame, to begin with).
    void heldValue(const Value& value);
    // An object held by what is being walked that is no thunk (a process value or name): counted when it
    // is the target, else followed once all its references but `outsideReferences` were met (references
    // the caller knows lead nowhere back, such as the list's own).
    void heldObject(const HeapObject* object, uint32_t outsideReferences = 0);

    // Something held that may refer to the target in ways not counted.
    void uncounted() { incomplete_ = true; }

    // The references to the target found.
    uint32_t references() const { return references_; }
    // True when everything met was counted: no thunk the bindings hold is also held outside them or in use,
    // and no value they hold may refer to the target uncounted.
    bool complete() const;

private:
    void follow(const HeapObject* object);

    const HeapObject* target_;
    bool evaluatedOnly_;
    uint32_t references_ = 0;
    bool incomplete_ = false;
    // How deep the walk is, and how many more objects it may follow (what lies beyond is not counted).
    uint32_t depth_ = 0;
    uint32_t budget_ = 4096;
    // Objects held more than once, with the references to them met so far and those that do not count (a
    // few: more are not followed, so that counting never allocates).
    struct Shared {
        const HeapObject* object;
        uint32_t met;
        uint32_t outside;
    };
    Shared shared_[8];
    uint32_t sharedCount_ = 0;
};

} // namespace ScriptFront

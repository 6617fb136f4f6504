#pragma once
// One compiler object per distinct front-end value (an event or a process name) of a session, so that
// the CSPM session compares events and names by object identity. The first request for a value makes
// the object through a conversion callback of the CSPM session; later requests for an equal value get
// the same pointer.
#include <mutex>
#include <unordered_map>

#include "cspm/flat_interface.h"
#include "scriptfront/evaluation/value.h"

namespace Corvane::CSPMBridge {

// Shared by a session's main handle and all its per-thread handles; owned by their records (the last
// record to go frees the table, not the objects: freeing the session releases those). Every lookup
// takes the allocator's lock, so any thread may call it; the conversion runs under the lock, and an
// insertion is never left half done.
class UniqueStablePtrAllocator {
public:
    // Makes the compiler object for a new handle to a value (the object owns the handle); null when the
    // CSPM session could not make one.
    using Conversion = void* (*)(cspm_handle);

    explicit UniqueStablePtrAllocator(Conversion conversion) : conversion_(conversion) {}
    UniqueStablePtrAllocator(const UniqueStablePtrAllocator&) = delete;
    UniqueStablePtrAllocator& operator=(const UniqueStablePtrAllocator&) = delete;

    // The object for `value` (fully evaluated), made on the first request. The pointer carries no
    // reference of its own. Throws a front-end panic when the conversion fails; nothing is kept then.
    void* objectForValue(const ScriptFront::Value& value);
    // Calls `release` on every object made, in the table's order; the allocator is not used afterwards.
    void freeUniqueStablePtrAllocator(void (*release)(void*));

private:
    struct Hash {
        size_t operator()(const ScriptFront::Value& v) const { return ScriptFront::hashValue(v); }
    };
    struct Equal {
        bool operator()(const ScriptFront::Value& a, const ScriptFront::Value& b) const
        {
            return ScriptFront::valuesEqual(a, b);
        }
    };

    std::mutex mutex_;
    std::unordered_map<ScriptFront::Value, void*, Hash, Equal> table_;
    Conversion conversion_;
};

} // namespace Corvane::CSPMBridge

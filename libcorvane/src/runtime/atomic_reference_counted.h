#pragma once

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace Corvane {

// Base of every object shared through boost::intrusive_ptr. The count starts
// at 0; the pointer that drops it back to 0 deletes the most derived object.
class AtomicReferenceCounted {
public:
    AtomicReferenceCounted() = default;
    AtomicReferenceCounted(AtomicReferenceCounted const&) : count_(0) {}
    AtomicReferenceCounted& operator=(AtomicReferenceCounted const&) { return *this; }
    virtual ~AtomicReferenceCounted() = default;

    void retain() const { count_.fetch_add(1, std::memory_order_seq_cst); }
    void release() const
    {
        if (count_.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    std::int32_t reference_count() const { return count_.load(); }

private:
    mutable std::atomic<std::int32_t> count_{0};
};

inline void intrusive_ptr_add_ref(AtomicReferenceCounted const* p)
{
    p->retain();
}
inline void intrusive_ptr_release(AtomicReferenceCounted const* p)
{
    p->release();
}

} // namespace Corvane

#pragma once

// A field setter made on first use. A machine can have thousands of node shapes
// (and a pair of machines the product of theirs), of which a search meets few;
// generating code for every shape up front can take minutes before the first
// state is explored.

#include <atomic>
#include <memory>
#include <mutex>

#include "lts/packed_int_array_description.h"

namespace Corvane {

// Thread-safe: any number of threads may ask for the template; one makes it.
class LazyFieldTemplate {
public:
    // The description must outlive this object.
    LazyFieldTemplate(PackedIntArrayDescription const& description, unsigned int first, unsigned int count)
        : description_(description), first_(first), count_(count)
    {
    }
    LazyFieldTemplate(LazyFieldTemplate const&) = delete;
    LazyFieldTemplate& operator=(LazyFieldTemplate const&) = delete;

    PackedIntArrayDescription::MultiFieldTemplate const& get() const
    {
        if (auto const* made = ready_.load(std::memory_order_acquire))
            return *made;
        return make();
    }

private:
    PackedIntArrayDescription::MultiFieldTemplate const& make() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (made_ == nullptr) {
            made_ = description_.template_for_fields(first_, count_);
            ready_.store(made_.get(), std::memory_order_release);
        }
        return *made_;
    }

    PackedIntArrayDescription const& description_;
    unsigned int first_;
    unsigned int count_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<PackedIntArrayDescription::MultiFieldTemplate> made_;
    mutable std::atomic<PackedIntArrayDescription::MultiFieldTemplate const*> ready_{nullptr};
};

} // namespace Corvane

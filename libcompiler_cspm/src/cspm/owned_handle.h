#pragma once
// One handle of the evaluator bridge held by the object that owns it, released through the bridge
// exactly once: when the holder dies, unless it was handed on first.
#include <utility>

#include "cspm/flat_interface.h"

namespace Corvane::ProcessCompiler::CSP {

// Owned by one object; moves, never copies. Not synchronised: one thread at a time.
class OwnedHandle {
public:
    OwnedHandle() = default;
    // Takes the handle over (null holds nothing).
    explicit OwnedHandle(cspm_handle handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        OwnedHandle(std::move(other)).swap(*this);
        return *this;
    }
    OwnedHandle(OwnedHandle const&) = delete;
    OwnedHandle& operator=(OwnedHandle const&) = delete;
    ~OwnedHandle()
    {
        if (handle_ != nullptr)
            cspm_free_stable_pointer(handle_);
    }

    cspm_handle get() const { return handle_; }
    // Hands the handle on; the holder is empty afterwards.
    cspm_handle release() { return std::exchange(handle_, nullptr); }
    void swap(OwnedHandle& other) noexcept { std::swap(handle_, other.handle_); }

private:
    cspm_handle handle_ = nullptr;
};

} // namespace Corvane::ProcessCompiler::CSP

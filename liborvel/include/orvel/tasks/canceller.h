#pragma once

// The flag with which a program stops a long operation (a compilation, a
// check, a divergence test) from another thread. Operations that take a
// Canceller* accept null for "cannot be cancelled" and report a cancellation
// as CancelledError.

#include <memory>

#include "orvel/export.h"

namespace Orvel {

struct CancellerAccess;

// Owned by the program; must outlive every operation it is given to. cancel()
// and cancelled() may be called from any thread.
class ORVEL_EXPORT Canceller {
public:
    Canceller();
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    // Requests cancellation; the first call also stops whatever the operations
    // given this canceller have subscribed to it.
    void cancel();
    bool cancelled() const;

private:
    friend struct CancellerAccess;
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace Orvel

#include "scriptfront/syntax/large_stack.h"

#include <cerrno>
#include <exception>
#include <pthread.h>

namespace ScriptFront {

namespace {

thread_local bool largeStackThread = false;

struct Job {
    const std::function<void()>* f;
    std::exception_ptr error;
};

void* threadMain(void* argument)
{
    largeStackThread = true;
    auto* job = static_cast<Job*>(argument);
    try {
        (*job->f)();
    } catch (...) {
        job->error = std::current_exception();
    }
    return nullptr;
}

} // namespace

bool onLargeStack()
{
    return largeStackThread;
}

void runOnLargeStack(const std::function<void()>& f, size_t stackSize)
{
    if (largeStackThread) {
        f();
        return;
    }
    Job job{&f, nullptr};
    pthread_t thread;
    int rc = EAGAIN;
    // Under an address-space limit the full stack may not fit: half of it still beats the caller's.
    for (size_t size = stackSize; rc == EAGAIN || rc == ENOMEM; size /= 2) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, size);
        rc = pthread_create(&thread, &attr, threadMain, &job);
        pthread_attr_destroy(&attr);
        if (size / 2 < leastLargeStackSize)
            break;
    }
    if (rc != 0) {
        // No thread with a large stack: run here, within this thread's own stack.
        f();
        return;
    }
    pthread_join(thread, nullptr);
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace ScriptFront

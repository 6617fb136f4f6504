#include "native/unique_stable_ptr_allocator.h"

#include "native/callback_imports.h"
#include "native/marshalling.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/syntax/error.h"

namespace Corvane::CSPMBridge {

void* UniqueStablePtrAllocator::objectForValue(const ScriptFront::Value& value)
{
    // Forcing may evaluate: done before the lock so no evaluation runs while other threads wait.
    ScriptFront::Value key = ScriptFront::deepForce(value);
    std::lock_guard lock(mutex_);
    auto found = table_.find(key);
    if (found != table_.end())
        return found->second;
    // Room for the entry is made first, so the insertion cannot rehash after the object exists; the
    // table grows by doubling, never by one bucket at a time.
    if (table_.size() + 1 > table_.max_load_factor() * table_.bucket_count())
        table_.reserve(2 * (table_.size() + 1));
    void* object = conversion_(valueHandle(key));
    if (!object)
        throw callbackFailure("The CSPM session could not make the object of " + ScriptFront::printValueSafely(key));
    table_.emplace(std::move(key), object);
    return object;
}

void UniqueStablePtrAllocator::freeUniqueStablePtrAllocator(void (*release)(void*))
{
    for (auto& entry : table_)
        release(entry.second);
}

} // namespace Corvane::CSPMBridge

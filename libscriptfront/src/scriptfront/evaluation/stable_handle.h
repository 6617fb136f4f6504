#pragma once
// Stable handles: references to front-end objects (values, expressions, sessions) that C code holds
// across calls, copies and releases explicitly. A handle keeps its object alive until released; a clone
// is an independent handle to the same object.
#include <memory>
#include <typeinfo>

#include "scriptfront/evaluation/value.h"
#include "scriptfront/syntax/error.h"

namespace ScriptFront {

struct StableHandle {
    std::shared_ptr<const void> object;
    const std::type_info* type;
};

template <class T>
StableHandle* makeStableHandle(std::shared_ptr<const T> object)
{
    return new StableHandle{std::move(object), &typeid(T)};
}

inline StableHandle* makeStableHandle(const Value& value)
{
    return makeStableHandle<Value>(std::make_shared<const Value>(value));
}

// The object behind a handle; a handle of another type is a panic.
template <class T>
std::shared_ptr<const T> readStableHandle(const StableHandle* handle)
{
    if (!handle || *handle->type != typeid(T))
        throw FrontEndError::panic(std::string("A stable handle does not hold a ") + typeid(T).name());
    return std::static_pointer_cast<const T>(handle->object);
}

inline StableHandle* cloneStableHandle(const StableHandle* handle)
{
    return new StableHandle(*handle);
}
inline void releaseStableHandle(StableHandle* handle)
{
    delete handle;
}

} // namespace ScriptFront

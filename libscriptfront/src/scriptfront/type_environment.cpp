/*
 * Hands out one shared, immutable empty environment, built on the first call.
 */
#include "scriptfront/type_environment.h"

namespace ScriptFront {

class TypeEnvironment {};

std::shared_ptr<const TypeEnvironment> emptyTypeEnvironment() {
    static const auto empty = std::make_shared<const TypeEnvironment>();
    return empty;
}

} // namespace ScriptFront

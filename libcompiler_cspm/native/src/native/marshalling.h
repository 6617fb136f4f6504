#pragma once
// How the bridge's values cross the flat interface: UTF-32 texts in and out (UTF-8 inside the front
// end, kept whole in both directions), arrays made with the C allocator for the caller to free, and
// the stable handles of sessions, expressions and values. Nothing here touches a session.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"
#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/stable_handle.h"
#include "scriptfront/evaluation/value.h"

namespace Corvane::CSPMBridge {

// The UTF-8 form of a NUL-terminated UTF-32 text (null reads as empty); each code unit that is no code
// point becomes U+FFFD (cspm/unicode_text.h).
std::string readText(const cspm_char* text);
// A new NUL-terminated UTF-32 text made with malloc, for the caller to free; each byte that begins no
// UTF-8 sequence becomes U+FFFD and the bytes after it are kept.
cspm_char* newText(const std::string& utf8);
// A new array of `count` elements made with malloc (the caller frees it); never fails silently.
template <class T>
T* newArray(size_t count)
{
    void* memory = std::malloc(count == 0 ? 1 : count * sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return static_cast<T*>(memory);
}
// A new array of new texts, one per string.
cspm_char** newTextArray(const std::vector<std::string>& texts);
// File paths keep their bytes, UTF-8 or not (cspm/path_text.h): a path the session passed, and a new
// array of paths for the session.
std::string readPath(const cspm_char* path);
cspm_char** newPathArray(const std::vector<std::string>& paths);

// Handles: values (events, process names, processes) and desugared expressions.
cspm_handle valueHandle(const ScriptFront::Value& value);
ScriptFront::Value readValueHandle(cspm_handle handle);
cspm_handle expressionHandle(const ScriptFront::Core* expression);
ScriptFront::StableHandle* asStableHandle(cspm_handle handle);

} // namespace Corvane::CSPMBridge

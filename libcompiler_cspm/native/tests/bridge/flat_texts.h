#pragma once
// Texts across the flat interface, for the bridge's tests and benchmarks: UTF-8 to the interface's
// UTF-32 and back, taking over (and freeing) the texts and arrays the bridge made.
#include <string>
#include <vector>

#include "cspm/flat_interface.h"

namespace Corvane::CSPMBridge::Testing {

std::u32string utf32(const std::string& utf8);
// The UTF-8 form of a text the bridge made; frees it.
std::string takeText(cspm_char* text);
// The UTF-8 forms of `count` texts the bridge made; frees them and the array.
std::vector<std::string> takeTexts(cspm_char** texts, uint32_t count);

} // namespace Corvane::CSPMBridge::Testing

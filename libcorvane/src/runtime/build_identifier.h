#pragma once

// The identifier of the engine build that this process runs: 40 hexadecimal
// characters, the same in every process of one build and different between
// builds. Cluster nodes compare it before they work together. Front ends show
// it after the release number as their version text.

#include <string>

namespace Corvane {

// The GNU build ID that the linker stamped into the engine library, in
// hexadecimal, padded or cut to 40 characters. Computed once; any thread may ask.
std::string const& build_identifier();

// The release number followed by the build identifier in parentheses, as every
// front end reports its version: "4.2.7 (<identifier>)".
std::string version_text();

} // namespace Corvane

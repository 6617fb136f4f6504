#pragma once

// The process compiler's options, registered while the library loads, and the
// text form of the compression that "compiler.leaf_compression" holds.

#include <iosfwd>

#include "compressions/compression.h"
#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::ProcessCompiler {

// "none" for null, then "normal", "sbisim", "wbisim" and "dbisim"; any other
// compression writes nothing.
std::ostream& operator<<(std::ostream& out, CompressionPtr const& compression);
// One word, mapped back through the same table; any other word fails the stream.
std::istream& operator>>(std::istream& in, CompressionPtr& compression);

// The handles of the four options, in the order they are registered.
extern Option<Flag> const reuse_machines_option;
extern Option<Flag> const check_for_immediate_recursions_option;
extern Option<CompressionPtr> const leaf_compression_option;
extern Option<Flag> const recursive_high_level_option;

} // namespace Corvane::ProcessCompiler

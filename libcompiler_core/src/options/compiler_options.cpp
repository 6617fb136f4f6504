/*
 * Maps compressions to words and back through one table, and defines the four option handles as
 * namespace-scope constants whose initialisers register them. Both stream operators treat null
 * apart from the table, so a printed "none" reads back as null. The options follow the table and
 * the shared flag list because their initialisers run in the order written here.
 */
#include "options/compiler_options.h"

#include <istream>
#include <ostream>
#include <string>

namespace Corvane::ProcessCompiler {

namespace {

struct CompressionText {
    CompressionPtr const& (*compression)();
    char const* text;
};

// Holds the accessors rather than their results, so building the table calls none of them; a
// lookup calls each in turn until one matches.
CompressionText const compression_texts[] = {
    {&Normalise, "normal"},
    {&StrongBisimulate, "sbisim"},
    {&WeakBisimulate, "wbisim"},
    {&DelayBisimulate, "dbisim"},
};

// Must stay above the options, whose initialisers read it: definitions within one source file are
// initialised from top to bottom.
std::vector<Flag> const on_off{Flag::off, Flag::on};

} // namespace

std::ostream& operator<<(std::ostream& out, CompressionPtr const& compression)
{
    if (!compression)
        return out << "none";
    for (CompressionText const& entry : compression_texts)
        if (entry.compression() == compression)
            return out << entry.text;
    return out;
}

std::istream& operator>>(std::istream& in, CompressionPtr& compression)
{
    std::string word;
    if (!(in >> word))
        return in;
    if (word == "none") {
        compression = nullptr;
        return in;
    }
    for (CompressionText const& entry : compression_texts) {
        if (word == entry.text) {
            compression = entry.compression();
            return in;
        }
    }
    // The target keeps its previous value here, as it does when no word could be read.
    in.setstate(std::ios::failbit);
    return in;
}

Option<Flag> const reuse_machines_option = Options::add_option<Flag>(
    "compiler.reuse_machines", Flag::on, "If enabled compiled machines will be reused.", on_off, {}, false, false);

Option<Flag> const check_for_immediate_recursions_option = Options::add_option<Flag>(
    "compiler.check_for_immediate_recursions", Flag::on,
    "If set, the compiler checks for invalid recursions of the form P = P [] Q.", on_off, {}, false, false);

Option<CompressionPtr> const leaf_compression_option = Options::add_option<CompressionPtr>(
    "compiler.leaf_compression", StrongBisimulate(), "The compression to use on high-level leaf machines.",
    {nullptr, Normalise(), StrongBisimulate(), WeakBisimulate(), DelayBisimulate()}, {}, false, false);

Option<Flag> const recursive_high_level_option =
    Options::add_option<Flag>("compiler.recursive_high_level", Flag::on,
                              "Allows recursive high-level compilation to be disabled.", on_off, {}, false, false);

} // namespace Corvane::ProcessCompiler

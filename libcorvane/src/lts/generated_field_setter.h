#pragma once

#include "lts/packed_int_array_description.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Corvane {

// Prepares the host code generator that node packing uses; later calls do nothing.
// Stops the process with a panic when the built-in LLVM lacks thread support,
// since templates are generated on many threads at once.
void initialize_code_generator();

// Machine code for one field template: a function that writes the template's
// covered fields into an array of words. The code lives in one process-wide JIT
// and is removed from it when this object goes away.
class GeneratedFieldSetter {
public:
    using EntryPoint = void (*)(std::uint64_t* words, unsigned int const* values);

    // Builds, optimises and compiles the setter of the template as a function of
    // the given name, which must be unique in the process. On any failure of the
    // code generator returns null and puts the generator's text in error.
    static std::unique_ptr<GeneratedFieldSetter> generate(
        PackedIntArrayDescription::MultiFieldTemplate const& field_template, std::string const& function_name,
        std::string& error);
    // A function name that no other setter of this process uses.
    static std::string unique_function_name();

    ~GeneratedFieldSetter();
    GeneratedFieldSetter(GeneratedFieldSetter const&) = delete;
    GeneratedFieldSetter& operator=(GeneratedFieldSetter const&) = delete;

    EntryPoint entry_point() const { return entry_point_; }

private:
    struct Code;
    GeneratedFieldSetter(std::unique_ptr<Code> code, EntryPoint entry_point);

    std::unique_ptr<Code> code_;
    EntryPoint entry_point_;
};

} // namespace Corvane

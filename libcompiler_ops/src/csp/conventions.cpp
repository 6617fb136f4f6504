/*
 * Ends the program through panic, with a message naming the class and the question it was asked.
 */
#include "csp/conventions.h"

#include <string>

#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

void question_never_asked(char const* class_name, char const* question)
{
    panic(std::string(class_name) + " was asked " + question + ", which the compiler never asks of it.");
}

} // namespace Corvane::ProcessCompiler::CSP

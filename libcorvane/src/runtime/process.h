#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Corvane {

// The path of the running executable; aborts when it cannot be read.
std::string current_executable();

// Runs a program directly, without a shell, so nothing in a path or argument is
// interpreted: `arguments` is the program (looked up on PATH when it holds no
// "/") followed by its arguments. Returns the wait status and everything the
// program wrote to standard output and standard error. When the program cannot
// be started the status is -1 and the output says why.
std::pair<int, std::string> output_of_command(std::vector<std::string> const& arguments);

} // namespace Corvane

/*
 * Finds the path of the running program through the proc file system, and runs other programs
 * while collecting what they print.
 */
#include "runtime/process.h"

#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/io.hpp>
#include <boost/process/pipe.hpp>
#include <boost/process/search_path.hpp>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <iterator>

namespace Corvane {

namespace bp = boost::process;

std::string current_executable()
{
    std::vector<char> buffer(2056);
    for (;;) {
        // readlink adds no terminating zero, so the string is built from the returned length.
        ssize_t const length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            std::cerr << "abort: failed to read process name" << std::endl;
            std::abort();
        }
        // A link that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        // The size grows from 2056 to 4112 and so on until the path fits with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

std::pair<int, std::string> output_of_command(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return {-1, "No program given."};
    boost::filesystem::path program = arguments.front();
    if (arguments.front().find('/') == std::string::npos) {
        // The child is started from a path, so a bare name has to be looked up first.
        program = bp::search_path(arguments.front());
        if (program.empty())
            return {-1, arguments.front() + ": not found"};
    }
    try {
        bp::ipstream output;
        std::vector<std::string> const rest(arguments.begin() + 1, arguments.end());
        bp::child child(bp::exe = program, bp::args = rest, (bp::std_out & bp::std_err) > output);
        // Reads until the program closes its output, and only then waits. Waiting first could
        // hang: a program that fills the pipe blocks until someone reads it.
        std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        child.wait();
        // This is the raw wait status: on Linux a program that exits with 1 gives 256.
        return {child.native_exit_code(), std::move(text)};
    } catch (bp::process_error const& error) {
        return {-1, arguments.front() + ": " + error.code().message()};
    }
}

} // namespace Corvane

/*
 * Prepares the process for the engine and releases the cluster plug-in at the end. library_init
 * first fits the allocator, on every call, then runs the shared EngineStartUp, whose mutex and
 * flag let its steps succeed only once.
 */
#include "runtime/library.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cluster/plugin_loader.h"
#include "runtime/address_space.h"
// Start-up is the one place of the run-time that reaches up: the code generator
// of node packing must be ready before any machine is packed.
#include "lts/generated_field_setter.h"

namespace Corvane {

namespace {

EngineStartUp& engine_start_up()
{
    // Built on first use, which the language makes thread-safe, so it does not depend on the order
    // of static initialisation.
    static EngineStartUp start_up(EngineStartUp::engine_steps());
    return start_up;
}

} // namespace

std::pair<bool, std::string> preload_without_last_entry(std::string const& value)
{
    // "a.so:b.so" becomes "a.so"; "a.so" alone has no colon, so the variable goes.
    std::string::size_type const last = value.rfind(':');
    if (last == std::string::npos)
        return {false, {}};
    return {true, value.substr(0, last)};
}

void library_post_dynamic_load()
{
    char const* const value = std::getenv("LD_PRELOAD");
    if (value == nullptr)
        return;
    // `rest` is a copy, so setenv may replace the text that `value` points to.
    auto const [keep, rest] = preload_without_last_entry(value);
    if (keep)
        setenv("LD_PRELOAD", rest.c_str(), 1);
    else
        unsetenv("LD_PRELOAD");
}

std::string out_of_memory_score_path()
{
    return "/proc/" + std::to_string(getpid()) + "/oom_score_adj";
}

bool raise_out_of_memory_score(std::string const& path)
{
    std::ofstream score(path, std::ios::out | std::ios::trunc);
    if (!score)
        return false;
    score << "1000";
    // The text is buffered, so a refused write may show only at the close; the state is tested
    // after it.
    score.close();
    return !score.fail();
}

void EngineStartUp::run(int* argc, char*** argv)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    if (initialised_)
        return;
    steps_.raise_out_of_memory_score();
    steps_.prepare_code_generator();
    steps_.load_cluster_plugin(argc, argv);
    // Set last: if a step throws, the next call starts again from the first step.
    initialised_ = true;
}

bool EngineStartUp::initialised() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return initialised_;
}

EngineStartUp::Steps EngineStartUp::engine_steps()
{
    // The result is dropped, so start-up continues when the score cannot be written.
    return {[] { raise_out_of_memory_score(out_of_memory_score_path()); }, &initialize_code_generator,
            &Cluster::Plugin::load_relevant};
}

void library_init(int* argc, char*** argv)
{
    fit_allocator_to_address_space();
    engine_start_up().run(argc, argv);
}

void library_exit()
{
    Cluster::Plugin::unload();
}

} // namespace Corvane

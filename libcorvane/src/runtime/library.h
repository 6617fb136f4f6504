#pragma once

// The engine library's entry points for its host process: the edit of the
// environment that the command-line and graphical programs make first, the
// one-time start-up of the engine, and its shut-down. The load-time part of the
// engine (its options, the silent shared task monitor, the serialization keys
// and the loader's list of MPI libraries) is registered by static
// initialisation where each of those lives, before any of this runs.

#include <functional>
#include <mutex>
#include <string>

namespace Corvane {

// Drops the last entry of LD_PRELOAD (unsets it when it has one entry). Takes
// no lock; call it at the very start of a program, before other threads exist.
void library_post_dynamic_load();
// The value LD_PRELOAD gets from `value`: the text before its last ":", or
// nothing at all (the variable is removed) when it holds no ":".
std::pair<bool, std::string> preload_without_last_entry(std::string const& value);

// Initialises the engine once per process; later calls, also after
// library_exit, do nothing. Both pointers may be null; they go on unchanged to
// the cluster plug-in loader. Under an address-space limit it first bounds the
// system allocator's heaps to it. Safe to call from several threads at once.
void library_init(int* argc, char*** argv);
// Unloads the cluster plug-in and the MPI libraries loaded for it. The engine
// stays initialised. Called from the main thread at the end of a front end.
void library_exit();

// Writes "1000" to the file (best effort): this process is the one the system's
// out-of-memory killer should pick. Returns whether the write succeeded; says
// nothing either way.
bool raise_out_of_memory_score(std::string const& path);
// "/proc/<pid>/oom_score_adj" of this process.
std::string out_of_memory_score_path();

// The steps of engine start-up, run once under a lock by whichever caller comes
// first. library_init runs the engine's own steps through one process-wide
// instance; tests run counting steps through their own instances. Any thread
// may call run.
class EngineStartUp {
public:
    struct Steps {
        std::function<void()> raise_out_of_memory_score;
        std::function<void()> prepare_code_generator;
        std::function<void(int*, char***)> load_cluster_plugin;
    };

    explicit EngineStartUp(Steps steps) : steps_(std::move(steps)) {}

    void run(int* argc, char*** argv);
    bool initialised() const;

    // What library_init does: the score file, the LLVM checks and target
    // initialisation, the cluster plug-in only under an MPI launcher.
    static Steps engine_steps();

private:
    Steps steps_;
    mutable std::mutex mutex_;
    bool initialised_ = false;
};

} // namespace Corvane

// Stand-ins for the CSPM session's process, compression, compiler and plumbing callbacks: each records
// what the bridge asked for as a StandInProcess (kind, operand count, printed data), reference counted
// as the compiler counts its processes, so tests read back the tree a conversion built and see leaks.
#include <memory>
#include <stdexcept>
#include <thread>

#include "stand_ins.h"

using namespace Corvane::CSPMBridge::Testing;

namespace {

// Holds one reference for each slot that is filled; a slot is null until it is set.
struct StandInArray {
    std::vector<StandInProcess*> slots;
};

struct StandInBitSet {
    std::set<uint32_t> members;
};

std::string text(void* object)
{
    return static_cast<StandInObject*>(object)->text;
}

// Writes the events in the order given, without sorting or removing duplicates, so tests see the
// bridge's own order: a and b give "{a, b}". With count 0 the array is not read and the result is
// "{}".
std::string setText(void* const* events, uint32_t count)
{
    std::string out = "{";
    for (uint32_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + text(events[i]);
    return out + "}";
}

// Pairs the two arrays by index, so both need count entries; a single pair of a and b gives "{a <-
// b}".
std::string mapText(void* const* first, void* const* second, uint32_t count)
{
    std::string out = "{";
    for (uint32_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + text(first[i]) + " <- " + text(second[i]);
    return out + "}";
}

void* made(std::string kind, uint32_t arguments = 0, std::vector<std::string> data = {})
{
    auto* process = new StandInProcess;
    process->kind = std::move(kind);
    process->arguments = arguments;
    process->data = std::move(data);
    ++StandIns::instance().processesLive;
    return process;
}

// Several workers may ask for compressions at once, so the shared list is changed only under the
// mutex. It keeps the order in which the calls arrived.
void logCompression(std::string call)
{
    std::lock_guard lock(StandIns::instance().mutex);
    StandIns::instance().compressionCalls.push_back(std::move(call));
}

// A compression: its kind and data as text (the shared ones are static texts, as the compiler's are
// shared objects).
struct StandInCompression {
    std::string text;
};

void* shared(const char* kind)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<StandInCompression>> compressions;
    // Logged on every request, also when the object already exists, and before the local mutex is
    // taken, so the two locks are never held together.
    logCompression(kind);
    std::lock_guard lock(mutex);
    // The first request for a kind inserts an empty pointer, which is filled below. Later requests
    // find the same object, so equal kinds compare equal by address.
    std::unique_ptr<StandInCompression>& c = compressions[kind];
    if (!c)
        c = std::make_unique<StandInCompression>(StandInCompression{kind});
    return c.get();
}

// A compression with data; kept until the program ends.
void* kept(std::string text)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<StandInCompression>> compressions;
    std::lock_guard lock(mutex);
    compressions.push_back(std::make_unique<StandInCompression>(StandInCompression{std::move(text)}));
    // The vector may move its elements as it grows, but each compression has its own allocation,
    // so the pointers handed out stay valid. Equal texts still give separate objects.
    return compressions.back().get();
}

// Counts calls on the compiler that overlap another one (the bridge must serialise them).
class CompilerCall {
public:
    explicit CompilerCall(void* compiler) : compiler_(static_cast<StandInCompiler*>(compiler))
    {
        // The increment yields the old count: the first call sees 0, and one that enters before it
        // has left sees 1 and is recorded as an overlap.
        if (compiler_->concurrentCalls++ != 0)
            ++compiler_->overlaps;
    }
    // Runs also when the callback throws, as on a name defined twice, so the count of running
    // calls comes back down.
    ~CompilerCall() { --compiler_->concurrentCalls; }
    StandInCompiler* operator->() const { return compiler_; }

private:
    StandInCompiler* compiler_;
};

} // namespace

extern "C" {

void* corvane_bitset_new(void)
{
    return new StandInBitSet;
}
void corvane_bitset_free(void* bitset)
{
    delete static_cast<StandInBitSet*>(bitset);
}
// Answers 1 or 0 as a byte, the form the C interface uses for a truth value.
uint8_t corvane_bitset_member(void* bitset, uint32_t event)
{
    return static_cast<StandInBitSet*>(bitset)->members.count(event) ? 1 : 0;
}
void corvane_bitset_insert(void* bitset, uint32_t event)
{
    static_cast<StandInBitSet*>(bitset)->members.insert(event);
}

// All slots start out null. Each has to be set before the array is passed to
// process_compiler_compilable_process_set_arguments, which uses them without a null check.
void* corvane_fixed_process_array_new(uint32_t count)
{
    return new StandInArray{std::vector<StandInProcess*>(count, nullptr)};
}

void corvane_fixed_process_array_set_index(void* array, uint32_t index, void* process)
{
    // at() throws for an index beyond the count given at creation. The slot is taken by reference
    // so that it can be replaced below.
    StandInProcess*& slot = static_cast<StandInArray*>(array)->slots.at(index);
    // The new process is retained before the old one is released; if both are the same process,
    // the other order could free it in between.
    static_cast<StandInProcess*>(process)->retain();
    if (slot)
        slot->release();
    slot = static_cast<StandInProcess*>(process);
}

void corvane_fixed_process_array_free(void* array)
{
    if (!array)
        return;
    // Gives back only the references of the array. Operands already passed to a process live on,
    // as that process holds references of its own.
    for (StandInProcess* process : static_cast<StandInArray*>(array)->slots)
        if (process)
            process->release();
    delete static_cast<StandInArray*>(array);
}

// Answers 1 when the bridge should explore the name, and 0 when it is already defined or its
// machine can be reused. With "S" among the reusable names, the name printed as S gives 0 from the
// first request on.
uint8_t process_compiler_compiler_should_compile_named_process(void* compiler, uint32_t name)
{
    CompilerCall c(compiler);
    std::string text;
    {
        // Definitions are found by number but reusable machines by printed text, so the text is
        // looked up first. It is copied out, and the lock ends with this block.
        std::lock_guard lock(StandIns::instance().mutex);
        text = StandIns::instance().nameTexts[name];
    }
    return c->definitions.count(name) || c->reusable.count(text) ? 0 : 1;
}

void process_compiler_compiler_add_named_process(void* compiler, uint32_t name, void* process)
{
    CompilerCall c(compiler);
    auto* definition = static_cast<StandInProcess*>(process);
    // This is the reference of the table of definitions. It is taken before the insertion and
    // given back if the name is already there.
    definition->retain();
    auto [entry, added] = c->definitions.emplace(name, definition);
    if (!added) {
        // A second definition of one name: the bridge explored it twice.
        definition->release();
        // The exception makes the whole construction fail, so a test notices a name explored twice
        // without having to count the calls.
        throw std::logic_error("a name was defined twice");
    }
}

void* cspm_process_compiler_new_named_process(void*, void* name)
{
    // The lock covers both the lookup and the creation, so two workers asking for one name get the
    // same process.
    std::lock_guard lock(StandIns::instance().mutex);
    StandInProcess*& process = StandIns::instance().namedProcesses[name];
    if (!process) {
        process = static_cast<StandInProcess*>(made("named"));
        // The number is copied from the name object; it is what
        // process_compiler_named_process_name returns, and the table of definitions uses such
        // numbers as keys.
        process->name = static_cast<StandInObject*>(name)->id;
        process->data = {static_cast<StandInObject*>(name)->text};
        // The table's own reference, which keeps the process alive between uses by different
        // parents.
        process->retain();
    }
    return process;
}

uint32_t process_compiler_named_process_name(void* process)
{
    return static_cast<StandInProcess*>(process)->name;
}

void process_compiler_process_free(void* process)
{
    if (!process)
        return;
    // The pair leaves the count as it was but lets release act on a process that nobody has
    // retained. One still held elsewhere stays alive.
    static_cast<StandInProcess*>(process)->retain();
    static_cast<StandInProcess*>(process)->release();
}

void process_compiler_compilable_process_set_arguments(void* process, void* array)
{
    // Counts down to a failure: with 50, the first 49 calls pass and the 50th reaches 0 and
    // throws. At 0 the first condition is false, so calls go through without counting.
    if (StandIns::instance().setArgumentsToThrowAt > 0 && --StandIns::instance().setArgumentsToThrowAt == 0)
        throw std::runtime_error("set_arguments failed on purpose");
    auto* p = static_cast<StandInProcess*>(process);
    // Each operand gets a reference for its parent, besides the one the array holds, so the array
    // can be freed afterwards without losing the operands.
    for (StandInProcess* operand : static_cast<StandInArray*>(array)->slots) {
        operand->retain();
        p->operands.push_back(operand);
    }
    p->argumentsSet = true;
}

void csp_process_expression_update_task(void* task, uint32_t processes, uint32_t names)
{
    auto* t = static_cast<StandInTask*>(task);
    // Reports are appended and not overwritten, so tests can check how the counts grow. The lock
    // is the task's own.
    std::lock_guard lock(t->mutex);
    t->updates.emplace_back(processes, names);
}

// The sequence is a plain vector of printed sets. The call that consumes it, an alphabetised
// parallel or a prioritise compression, also deletes it.
void* cspm_process_compiler_new_set_sequence(void)
{
    logCompression("new set sequence");
    return new std::vector<std::string>;
}

// Adds one printed set to the end of the sequence, so the order of the calls becomes the order of
// the sets.
void cspm_process_compiler_set_event_seq_set(void*, void* sequence, void* const* events, uint32_t count)
{
    logCompression("set " + setText(events, count));
    static_cast<std::vector<std::string>*>(sequence)->push_back(setText(events, count));
}

void* cspm_process_compiler_new_event_pair_sequence(void)
{
    logCompression("new pair sequence");
    return new std::vector<std::string>;
}

// The pair is kept as text, for example "(a, b)", with the first event in front; swapped arguments
// would therefore show in the result.
void cspm_process_compiler_event_pair_sequence_push(void*, void* sequence, void* first, void* second)
{
    logCompression("pair " + text(first) + " " + text(second));
    static_cast<std::vector<std::string>*>(sequence)->push_back("(" + text(first) + ", " + text(second) + ")");
}

// The number passed to made is how many operands the process takes, here the one after the event.
// The event itself is data and not an operand.
void* cspm_process_compiler_new_prefix(void*, void* event)
{
    return made("prefix", 1, {text(event)});
}
void* cspm_process_compiler_new_event_set_prefix(void*, void* const* events, uint32_t count)
{
    return made("event-set prefix", 1, {setText(events, count)});
}
// Has no operands: the event set is all it records, so a process over the single event a is
// described as "chaos({a};)".
void* cspm_process_compiler_new_chaos(void*, void* const* events, uint32_t count)
{
    return made("chaos", 0, {setText(events, count)});
}
void* cspm_process_compiler_new_run(void*, void* const* events, uint32_t count)
{
    return made("run", 0, {setText(events, count)});
}
// The bridge gives the number of operands for this kind, while kinds with a fixed shape, such as
// the interrupt below, state it themselves.
void* cspm_process_compiler_new_external_choice(void*, uint32_t arguments)
{
    return made("external choice", arguments);
}
void* cspm_process_compiler_new_internal_choice(void*, uint32_t arguments)
{
    return made("internal choice", arguments);
}
void* cspm_process_compiler_new_interleave(void*, uint32_t arguments)
{
    return made("interleave", arguments);
}
void* cspm_process_compiler_new_interrupt(void*)
{
    return made("interrupt", 2);
}
void* cspm_process_compiler_new_sequential_composition(void*)
{
    return made("sequential composition", 2);
}
void* cspm_process_compiler_new_sliding_choice(void*)
{
    return made("sliding choice", 2);
}
void* cspm_process_compiler_new_hiding(void*, void* const* events, uint32_t count)
{
    return made("hiding", 1, {setText(events, count)});
}
void* cspm_process_compiler_new_project(void*, void* const* events, uint32_t count)
{
    return made("project", 1, {setText(events, count)});
}
void* cspm_process_compiler_new_exception(void*, void* const* events, uint32_t count)
{
    return made("exception", 2, {setText(events, count)});
}
void* cspm_process_compiler_new_synchronising_interrupt(void*, void* const* events, uint32_t count)
{
    return made("synchronising interrupt", 2, {setText(events, count)});
}
void* cspm_process_compiler_new_generalised_parallel(void*, uint32_t arguments, void* const* events, uint32_t count)
{
    return made("generalised parallel", arguments, {setText(events, count)});
}
void* cspm_process_compiler_new_synchronising_external_choice(void*, uint32_t arguments, void* const* events,
                                                              uint32_t count)
{
    return made("synchronising external choice", arguments, {setText(events, count)});
}
void* cspm_process_compiler_new_alphabetised_parallel(void*, uint32_t arguments, void* sequence)
{
    auto* sets = static_cast<std::vector<std::string>*>(sequence);
    void* process = made("alphabetised parallel", arguments, *sets);
    // The texts were copied into the process, so the sequence ends here and the caller must not
    // use it again.
    delete sets;
    return process;
}
void* cspm_process_compiler_new_linked_parallel(void*, void* const* first, void* const* second, uint32_t count)
{
    return made("linked parallel", 2, {mapText(first, second, count)});
}
void* cspm_process_compiler_new_rename(void*, void* const* first, void* const* second, uint32_t count)
{
    return made("rename", 1, {mapText(first, second, count)});
}
void* cspm_process_compiler_new_lazy_buffer(void*, uint32_t capacity, void* const* first, void* const* second,
                                            uint32_t count, void* full, void* empty)
{
    // Data in fixed order: capacity, mapping, then the full and empty events. Either event may be
    // null and is then written as "null", so capacity 3 with neither gives "3", the mapping,
    // "null", "null".
    return made("lazy buffer", 0,
                {std::to_string(capacity), mapText(first, second, count), full ? text(full) : "null",
                 empty ? text(empty) : "null"});
}
void* cspm_process_compiler_new_compressed_process(void*, void* compression)
{
    auto* process = static_cast<StandInProcess*>(made("compressed", 1));
    // Copies the text, so the process does not depend on the compression object. The pointer must
    // come from shared or kept, as the cast is unchecked.
    process->compression = static_cast<StandInCompression*>(compression)->text;
    return process;
}

// This and the nine getters after it take no data, so each returns the one object of its kind. The
// label is both the text in the call log and the one a compressed process shows.
void* cspm_process_compiler_chase_compression(void)
{
    return shared("chase");
}
void* cspm_process_compiler_delay_bisimulate_compression(void)
{
    return shared("dbisim");
}
void* cspm_process_compiler_determinise_compression(void)
{
    return shared("determinise");
}
void* cspm_process_compiler_diamond_compression(void)
{
    return shared("diamond");
}
void* cspm_process_compiler_enumerate_compression(void)
{
    return shared("enumerate");
}
void* cspm_process_compiler_lazy_enumerate_compression(void)
{
    return shared("lazy enumerate");
}
void* cspm_process_compiler_normalise_compression(void)
{
    return shared("normalise");
}
void* cspm_process_compiler_strong_bisimulate_compression(void)
{
    return shared("sbisim");
}
void* cspm_process_compiler_tau_loop_factor_compression(void)
{
    return shared("tau loop factor");
}
void* cspm_process_compiler_weak_bisimulate_compression(void)
{
    return shared("wbisim");
}

void* cspm_process_compiler_prioritise_compression(void* sequence)
{
    auto* sets = static_cast<std::vector<std::string>*>(sequence);
    std::string data;
    // Joins the sets with single spaces in their order, so {a} and {b, c} give "prioritise {a} {b,
    // c}".
    for (const std::string& set : *sets)
        data += (data.empty() ? "" : " ") + set;
    // Takes over the sequence, as the alphabetised parallel does; its contents live on only in the
    // joined text.
    delete sets;
    logCompression("prioritise");
    return kept("prioritise " + data);
}
void* cspm_process_compiler_partial_order_prioritise_compression(void* sequence)
{
    // The elements are the printed pairs that cspm_process_compiler_event_pair_sequence_push
    // added, so two of them give "prioritisepo (a, b) (c, d)".
    auto* pairs = static_cast<std::vector<std::string>*>(sequence);
    std::string data;
    for (const std::string& pair : *pairs)
        data += (data.empty() ? "" : " ") + pair;
    delete pairs;
    logCompression("prioritisepo");
    return kept("prioritisepo " + data);
}
void* cspm_process_compiler_failure_watchdog_compression(void*, void* const* events, uint32_t count, void* event)
{
    // The log gets only the bare name, while the event set and the extra event go into the text of
    // the compression, where a test finds them through the compressed process.
    logCompression("failure watchdog");
    return kept("failure watchdog " + setText(events, count) + " " + text(event));
}
void* cspm_process_compiler_trace_watchdog_compression(void*, void* const* events, uint32_t count, void* event)
{
    logCompression("trace watchdog");
    // The set comes first and the single event after it: for the set of a and b with event c the
    // text is "trace watchdog {a, b} c".
    return kept("trace watchdog " + setText(events, count) + " " + text(event));
}

} // extern "C"

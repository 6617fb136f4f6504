/*
 * Hands out storage for everything the core language is built of, from one process-wide store
 * behind a single mutex. Callers get a pointer to a node with only its kind and span set, or to an
 * empty one, and fill in the rest after the lock is released.
 */
#include "scriptfront/evaluation/core.h"

#include <deque>
#include <mutex>

namespace ScriptFront {

namespace {

struct Store {
    std::mutex mutex;
    // Deques, because emplace_back leaves earlier elements where they are; a vector would move
    // them and break pointers already handed out.
    std::deque<Core> cores;
    std::deque<CorePattern> patterns;
    std::deque<FunctionDef> functions;
    std::deque<LetBlock> lets;
    std::vector<std::shared_ptr<const void>> kept;
};

Store& store()
{
    static Store* s = new Store(); // lives as long as the values that point into it
    return *s;
}

} // namespace

Core* CodeStore::newCore(Core::Op op, const SourceSpan& span)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    Core& c = s.cores.emplace_back();
    c.op = op;
    c.span = span;
    return &c;
}

CorePattern* CodeStore::newPattern(CorePattern::Kind kind, const SourceSpan& span)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    CorePattern& p = s.patterns.emplace_back();
    p.kind = kind;
    p.span = span;
    return &p;
}

FunctionDef* CodeStore::newFunction()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return &s.functions.emplace_back();
}

LetBlock* CodeStore::newLetBlock()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return &s.lets.emplace_back();
}

void CodeStore::keep(std::shared_ptr<const void> anything)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.kept.push_back(std::move(anything));
}

} // namespace ScriptFront

/*
 * Represents processes as values: an operator with its operands and data, or a call holding a name
 * whose body is evaluated on demand. A call is identified by its definition, captured variables
 * and arguments and never by its body, so recursive processes can be compared, hashed and printed
 * without unfolding them. callProcessFunction and makeLetProcessThunk create such calls, and
 * resolveProcNames follows those whose body is just another call. A let-bound process can end up
 * holding itself through its own name, so such names are watched and their bodies emptied once
 * nothing outside reaches them.
 */
#include "scriptfront/processes/process.h"

#include <deque>
#include <mutex>
#include <set>

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/frame_holdings.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/structural_order.h"
#include "scriptfront/evaluation/value_printer.h"

namespace ScriptFront {

namespace {

// Lexicographic order: the first differing element decides, and a list that is a prefix of the
// other comes first, so <a> is less than <a, b> by cmp(1, 2).
int compareLists(const std::vector<Value>& a, const std::vector<Value>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (int c = compareValues(a[i], b[i]))
            return c;
    return cmp(a.size(), b.size());
}

const char* const ellipsis = "\xE2\x80\xA6"; // …

// A thunk of a C++ computation that drops what the computation needed once its value is known.
template <class F>
class ReleasingThunk final : public Thunk {
public:
    explicit ReleasingThunk(F f) : f_(std::move(f)) {}

protected:
    Value compute() const override { return (*f_)(); }
    void releaseInputs() const override { f_.reset(); }

private:
    // Optional so that releaseInputs can destroy the callable and all it captured while the thunk
    // lives on with its value; mutable because both overrides are const. After the reset compute
    // must not run again.
    mutable std::optional<F> f_;
};

template <class F>
Value makeReleasingThunk(F f)
{
    return Value::object(new ReleasingThunk<F>(std::move(f)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Names of kinds and forms

const char* processOperatorKindName(ProcessOperatorKind kind)
{
    // Indexed by the enum's numeric value, so the order here must follow the order of
    // ProcessOperatorKind. A missing entry would still compile and leave a null pointer at the
    // end.
    static const char* const names[processOperatorKindCount] = {
        "alphabetised parallel",
        "lazy buffer",
        "chaos",
        "exception",
        "external choice",
        "generalised parallel",
        "hiding",
        "internal choice",
        "interrupt",
        "interleave",
        "linked parallel",
        "compression",
        "prefix",
        "event-set prefix",
        "project",
        "rename",
        "run",
        "sequential composition",
        "sliding choice",
        "synchronising external choice",
        "synchronising interrupt",
    };
    return names[static_cast<size_t>(kind)];
}

const char* processFormName(ProcessForm form)
{
    switch (form) {
    case ProcessForm::OneOperand: return "one-operand";
    case ProcessForm::TwoOperand: return "two-operand";
    case ProcessForm::NOperand: return "n-operand";
    case ProcessForm::Call: return "call";
    }
    return "";
}

const char* compressionKindName(CompressionKind kind)
{
    // Indexed by CompressionKind in the same way: a new kind needs its name at the matching
    // position. The printer uses these texts as the function names of compressions.
    static const char* const names[compressionKindCount] = {
        "chase",          "dbisim",     "deter",        "diamond", "explicate",       "failure_watchdog", "normal",
        "model_compress", "prioritise", "prioritisepo", "sbisim",  "tau_loop_factor", "trace_watchdog",   "wbisim",
    };
    return names[static_cast<size_t>(kind)];
}

// ---------------------------------------------------------------------------------------------------
// Definitions and names

ProcessDefinition* newProcessDefinition(std::string name, const SourceSpan& span)
{
    // Definitions are shared by the whole program, so the lock covers both the list and the id
    // counter.
    static std::mutex mutex;
    // A deque keeps the addresses of its elements when it grows at the end, so the pointers handed
    // out stay valid. It is never deleted, so names that live until program exit can still refer
    // to their definition.
    static std::deque<ProcessDefinition>* definitions = new std::deque<ProcessDefinition>();
    static uint64_t nextId = 1;
    std::lock_guard<std::mutex> lock(mutex);
    ProcessDefinition& d = definitions->emplace_back();
    d.id = nextId++;
    d.name = std::move(name);
    d.span = span;
    return &d;
}

ProcessName::ProcessName(const ProcessDefinition* definition, std::vector<Value> captured,
                         std::vector<std::vector<Value>> argumentGroups, Value body)
    : definition_(definition), captured_(std::move(captured)), groups_(std::move(argumentGroups)),
      body_(std::move(body))
{
    // The hash is computed once here from the parts that compare() looks at. The body is left out:
    // hashing it would force it, and a recursive process would never finish.
    uint64_t h = mix(0x0BA710439B9D022CULL, definition_->id);
    for (const Value& v : captured_)
        h = mix(h, hashValue(v));
    for (const auto& group : groups_) {
        // The size of each group goes in too, so that f(1)(2) and f(1, 2) mix different sequences
        // although their values are the same.
        h = mix(h, group.size());
        for (const Value& v : group)
            h = mix(h, hashValue(v));
    }
    hash_ = h;
}

// Orders names by definition id, then captured values, then argument groups. The body is not
// compared, as it follows from the rest; two separately made calls P(1) of one definition with
// equal captured values are therefore equal. The other object must be a ProcessName too.
int ProcessName::compare(const ExtensionObject& otherObject) const
{
    const auto& other = static_cast<const ProcessName&>(otherObject);
    if (this == &other)
        return 0;
    if (int c = cmp(definition_->id, other.definition_->id))
        return c;
    if (int c = compareLists(captured_, other.captured_))
        return c;
    size_t n = std::min(groups_.size(), other.groups_.size());
    for (size_t i = 0; i < n; ++i)
        if (int c = compareLists(groups_[i], other.groups_[i]))
            return c;
    return cmp(groups_.size(), other.groups_.size());
}

std::string ProcessName::print(bool) const
{
    // Gives for example P[x=1](2, 3)(4): the captured variables by name in square brackets, then
    // one pair of parentheses for each argument group. Values in captured_ are matched by position
    // with the definition's captured list.
    std::string out = definition_->name;
    if (!captured_.empty()) {
        out += "[";
        for (size_t i = 0; i < captured_.size(); ++i) {
            if (i)
                out += ", ";
            out += definition_->captured[i].name + "=" + printValue(captured_[i]);
        }
        out += "]";
    }
    for (const auto& group : groups_) {
        out += "(";
        for (size_t i = 0; i < group.size(); ++i) {
            if (i)
                out += ", ";
            out += printValue(group[i]);
        }
        out += ")";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Process values

ProcessValue::ProcessValue(ProcessOperatorKind kind, ProcessForm form, std::vector<Value> operands,
                           std::vector<Value> data)
    : form_(form), kind_(kind), operands_(std::move(operands)), data_(std::move(data))
{}

ProcessValue::ProcessValue(CompressionKind compression, std::vector<Value> data, Value operand)
    : form_(ProcessForm::OneOperand), kind_(ProcessOperatorKind::Compression),
      compression_(compression), operands_{std::move(operand)}, data_(std::move(data))
{}

ProcessValue::ProcessValue(Ref<ProcessName> name) : form_(ProcessForm::Call), name_(std::move(name))
{}

void ProcessName::countHoldings(FrameHoldings& holdings) const
{
    // The captured and argument values are data (or closures over frames): they may hold anything.
    holdings.heldValue(body_);
}

void ProcessValue::countHoldings(FrameHoldings& holdings) const
{
    // The operator's data are events, event sets and the like: they hold no process.
    if (name_)
        holdings.heldObject(name_.get(), name_->watched() ? 1 : 0);
    for (const Value& operand : operands_)
        holdings.heldValue(operand);
}

namespace {

// Expects a set of tuples with at least two elements, the shape that eventPairData builds; the
// elements are read without a check.
std::vector<std::pair<Value, Value>> pairsOf(const Value& set)
{
    std::vector<std::pair<Value, Value>> out;
    for (const Value& t : set.as<SetValue>().elements) {
        const auto& e = t.as<TupleValue>().elements;
        out.emplace_back(e[0], e[1]);
    }
    return out;
}

} // namespace

std::vector<std::pair<Value, Value>> ProcessValue::eventPairs() const
{
    // A lazy buffer keeps its pairs in the second data slot; the other operators with event pairs
    // keep them in the first.
    return pairsOf(data_[kind_ == ProcessOperatorKind::LazyBuffer ? 1 : 0]);
}

std::vector<Value> ProcessValue::priorities() const
{
    // Here the first data slot is a sequence, while priorityPairs reads the same slot as a set of
    // pairs, so the caller must pick the accessor by the kind of compression.
    return sequenceElements(data_[0]);
}

std::vector<std::pair<Value, Value>> ProcessValue::priorityPairs() const
{
    return pairsOf(data_[0]);
}

// Cheap fields are compared first and operands last, since operands can be whole process trees.
// Every field compared here must agree with what hash() mixes in, or equal processes could hash
// differently.
int ProcessValue::compare(const ExtensionObject& otherObject) const
{
    const auto& other = static_cast<const ProcessValue&>(otherObject);
    if (this == &other)
        return 0;
    if (int c = cmp(form_, other.form_))
        return c;
    // A call is settled by its name alone. Going into the body would not end for a process such as
    // S = a -> S.
    if (form_ == ProcessForm::Call)
        return name_->compare(*other.name_);
    if (int c = cmp(kind_, other.kind_))
        return c;
    if (int c = cmp(compression_, other.compression_))
        return c;
    if (int c = compareLists(data_, other.data_))
        return c;
    return compareLists(operands_, other.operands_);
}

uint64_t ProcessValue::hash() const
{
    // Zero means not computed yet. Threads may race here and compute the hash twice, but they
    // arrive at the same number and nothing else is published through this field, so relaxed
    // ordering is enough.
    uint64_t h = hash_.load(std::memory_order_relaxed);
    if (h)
        return h;
    h = mix(static_cast<uint64_t>(form_) + 1, static_cast<uint64_t>(kind_));
    if (form_ == ProcessForm::Call) {
        h = mix(h, name_->hash());
    } else {
        h = mix(h, static_cast<uint64_t>(compression_));
        for (const Value& v : data_)
            h = mix(h, hashValue(v));
        for (const Value& v : operands_)
            h = mix(h, hashValue(v));
    }
    // A computed hash of 0 would look like an empty cache and be worked out again on each call, so
    // it is stored as 1.
    if (!h)
        h = 1;
    hash_.store(h, std::memory_order_relaxed);
    return h;
}

bool isProcess(const Value& v)
{
    // Class 1 is a ProcessValue, class 2 a ProcessName. The value must already be forced, as
    // callers here do first: the test looks at the kind of the value as it stands.
    return v.kind() == ValueKind::Extension && static_cast<const ExtensionObject&>(*v.heap()).extensionClass() == 1;
}

const ProcessValue& asProcess(const Value& value, const SourceSpan& span)
{
    Value v = value.forced();
    if (!isProcess(v))
        evaluationError(span, "Expected a process, found " + printValueSafely(v));
    // The value's object outlives this reference: `value` holds it (or the thunk it came from does).
    return v.as<ProcessValue>();
}

namespace {

bool isStop(const Value& value)
{
    Value v = value.forced();
    if (!isProcess(v))
        return false;
    const ProcessValue& p = v.as<ProcessValue>();
    // STOP has no kind of its own: it is the external choice of no processes, as stopProcess
    // builds it.
    return !p.isCall() && p.kind() == ProcessOperatorKind::ExternalChoice && p.operands().empty();
}

bool isSkip(const ProcessValue& p)
{
    // SKIP is a tick prefix followed by STOP, as skipProcess builds it. The event is tested first,
    // so the operand is forced only for a tick prefix.
    return !p.isCall() && p.kind() == ProcessOperatorKind::Prefix && p.event().kind() == ValueKind::Tick &&
           isStop(p.operands()[0]);
}

// A smaller number binds more tightly. Kinds left to the default get 0 and never need brackets,
// being written like function calls; the event-set prefix also lands there, but precedence()
// handles it before asking.
int infixPrecedence(ProcessOperatorKind kind)
{
    switch (kind) {
    case ProcessOperatorKind::Rename: return 1;
    case ProcessOperatorKind::Prefix: return 2;
    case ProcessOperatorKind::SequentialComposition: return 3;
    case ProcessOperatorKind::SlidingChoice: return 4;
    case ProcessOperatorKind::Interrupt:
    case ProcessOperatorKind::SynchronisingInterrupt: return 5;
    case ProcessOperatorKind::ExternalChoice:
    case ProcessOperatorKind::SynchronisingExternalChoice: return 6;
    case ProcessOperatorKind::InternalChoice: return 7;
    case ProcessOperatorKind::AlphabetisedParallel:
    case ProcessOperatorKind::Exception:
    case ProcessOperatorKind::GeneralisedParallel:
    case ProcessOperatorKind::LinkedParallel: return 8;
    case ProcessOperatorKind::Interleave: return 9;
    case ProcessOperatorKind::Hiding:
    case ProcessOperatorKind::Project: return 10;
    default: return 0;
    }
}

// Replicated syntax extends as far right as it can: it binds more loosely than every operator.
constexpr int replicatedPrecedence = 11;

// With the arrow " <- " two pairs come out as "a <- b, c <- d"; an empty list gives an empty text.
std::string pairList(const std::vector<std::pair<Value, Value>>& pairs, const char* arrow)
{
    std::string out;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i)
            out += ", ";
        out += printValue(pairs[i].first) + arrow + printValue(pairs[i].second);
    }
    return out;
}

// Writes a process in script syntax, bracketing operands by precedence(). The two must stay in
// step: whatever is printed here in replicated form has to report replicatedPrecedence there, or
// brackets go missing. In brief mode each operand becomes an ellipsis, so only the outermost
// operator is shown and no operand is printed.
class ProcessPrinter {
public:
    explicit ProcessPrinter(bool brief) : brief_(brief) {}

    std::string print(const ProcessValue& p)
    {
        using K = ProcessOperatorKind;
        // Only the name and its arguments are printed, never the body, so printing S = a -> S
        // stops at the inner S.
        if (p.isCall())
            return p.name().print(false);
        const auto& ops = p.operands();
        int prec = p.precedence();
        switch (p.kind()) {
        case K::Prefix:
            if (isSkip(p))
                return "SKIP";
            return printValue(p.event()) + " -> " + operand(ops[0], prec, false);
        // The body is bracketed as that of a prefix (2), since it follows an arrow, though the
        // whole term counts as replicated for whatever encloses it.
        case K::EventSetPrefix: return "[] e : " + printValue(p.eventSet()) + " @ e -> " + operand(ops[0], 2, false);
        case K::ExternalChoice:
            if (ops.empty())
                return "STOP";
            return chain(p, " [] ");
        case K::InternalChoice: return chain(p, " |~| ");
        case K::Interleave: return chain(p, " ||| ");
        case K::GeneralisedParallel: return chain(p, " [| " + printValue(p.eventSet()) + " |] ");
        case K::SynchronisingExternalChoice: return chain(p, " [+ " + printValue(p.eventSet()) + " +] ");
        case K::AlphabetisedParallel:
            // Only two operands have an infix form, with an alphabet for each side; other counts
            // are written as a sequence of (alphabet, process) pairs.
            if (ops.size() == 2)
                return operand(ops[0], prec, false) + " [" + printValue(p.alphabets()[0]) + " || " +
                       printValue(p.alphabets()[1]) + "] " + operand(ops[1], prec, true);
            return replicated(p, "|| (a, p)", "[a] p");
        case K::Chaos: return "CHAOS(" + printValue(p.eventSet()) + ")";
        case K::Run: return "RUN(" + printValue(p.eventSet()) + ")";
        case K::LazyBuffer: {
            // The number of kind events selects the name: none for the plain buffer, one for the
            // weak one, more for the signal one.
            std::vector<Value> kindEvents = p.bufferKindEvents();
            std::string out = kindEvents.empty()     ? "BUFFER(" :
                              kindEvents.size() == 1 ? "WEAK_BUFFER(" :
                                                       "SIGNAL_BUFFER(";
            return out + p.printData() + ")";
        }
        case K::Exception: return binary(p, " [| " + printValue(p.eventSet()) + " |> ");
        case K::Interrupt: return binary(p, " /\\ ");
        case K::SynchronisingInterrupt: return binary(p, " /+ " + printValue(p.eventSet()) + " +\\ ");
        case K::SequentialComposition: return binary(p, " ; ");
        case K::SlidingChoice: return binary(p, " [> ");
        case K::LinkedParallel: return binary(p, " [" + pairList(p.eventPairs(), " <-> ") + "] ");
        case K::Hiding: return operand(ops[0], prec, false) + " \\ " + printValue(p.eventSet());
        case K::Project: return operand(ops[0], prec, false) + " |\\ " + printValue(p.eventSet());
        case K::Rename: return operand(ops[0], prec, false) + "[[" + pairList(p.eventPairs(), " <- ") + "]]";
        case K::Compression: {
            // The lazy form of explicate has its own function name. printData reports that flag as
            // "lazily", which is not an argument, so explicate's data are left out below.
            std::string name = p.compression() == CompressionKind::Explicate && p.explicateLazily() ?
                                   std::string("lazyenumerate") :
                                   std::string(compressionKindName(p.compression()));
            // Inside the parentheses of a call no operand needs brackets, and none can get them,
            // as no precedence exceeds replicatedPrecedence.
            std::string out = name + "(" + operand(ops[0], replicatedPrecedence, false);
            std::string data = p.printData();
            if (p.compression() != CompressionKind::Explicate && !data.empty())
                out += ", " + data;
            return out + ")";
        }
        }
        return "";
    }

private:
    // Brackets an operand that binds more loosely than its parent, or equally when bracketEqual is
    // set. With Interleave (9) inside a hiding (10) there are no brackets; with a hiding inside an
    // interleave there are.
    std::string operand(const Value& v, int parent, bool bracketEqual)
    {
        if (brief_)
            return ellipsis;
        Value forced = v.forced();
        int prec = isProcess(forced) ? forced.as<ProcessValue>().precedence() : 0;
        std::string text = printValue(forced);
        if (prec > parent || (bracketEqual && prec == parent))
            return "(" + text + ")";
        return text;
    }

    std::string binary(const ProcessValue& p, const std::string& op)
    {
        int prec = p.precedence();
        // Equal precedence is bracketed on the right only, so (P ; Q) ; R prints as P ; Q ; R
        // while P ; (Q ; R) keeps its brackets.
        return operand(p.operands()[0], prec, false) + op + operand(p.operands()[1], prec, true);
    }

    std::string chain(const ProcessValue& p, const std::string& op)
    {
        const auto& ops = p.operands();
        // An infix operator cannot be written with fewer than two operands. The head is the
        // operator without its outer spaces: " [] " becomes "[] p", and a choice of P alone prints
        // as [] p : <P> @ p.
        if (ops.size() < 2) {
            std::string head = op.substr(1, op.size() - 2) + " p";
            return replicated(p, head, "p");
        }
        std::string out;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (i)
                out += op;
            // Equal precedence is bracketed on both sides, because an operator over three operands
            // is a different value from two nested ones: P [] Q [] R is the flat one, (P [] Q) []
            // R the nested one.
            out += operand(ops[i], p.precedence(), true);
        }
        return out;
    }

    // Fewer than two operands: the replicated form over the sequence of operands.
    std::string replicated(const ProcessValue& p, const std::string& head, const std::string& body)
    {
        const auto& ops = p.operands();
        bool alphabetised = p.kind() == ProcessOperatorKind::AlphabetisedParallel;
        std::string out = head + " : <";
        for (size_t i = 0; i < ops.size(); ++i) {
            if (i)
                out += ", ";
            std::string text = operand(ops[i], replicatedPrecedence, false);
            // For the alphabetised parallel each item is a pair, giving for example || (a, p) :
            // <(A, P)> @ [a] p; alphabets are matched with operands by position.
            out += alphabetised ? "(" + printValue(p.alphabets()[i]) + ", " + text + ")" : text;
        }
        return out + "> @ " + body;
    }

    bool brief_;
};

} // namespace

// How loosely the printed form of this process binds: 0 for what reads as one word or call, up to
// 11 for replicated forms. It follows the cases of ProcessPrinter::print, including SKIP and STOP,
// which are special shapes of prefix and external choice.
int ProcessValue::precedence() const
{
    if (form_ == ProcessForm::Call)
        return 0;
    switch (kind_) {
    case ProcessOperatorKind::Prefix: return isSkip(*this) ? 0 : 2;
    case ProcessOperatorKind::EventSetPrefix: return replicatedPrecedence;
    case ProcessOperatorKind::ExternalChoice:
        if (operands_.empty())
            return 0;
        [[fallthrough]];
    case ProcessOperatorKind::InternalChoice:
    case ProcessOperatorKind::Interleave:
    case ProcessOperatorKind::GeneralisedParallel:
    case ProcessOperatorKind::SynchronisingExternalChoice:
    case ProcessOperatorKind::AlphabetisedParallel:
        // Two operands are always infix. Three or more are infix too, except for the alphabetised
        // parallel, which print writes in replicated form; one operand, or none, is replicated as
        // well.
        return operands_.size() == 2 || (operands_.size() > 2 && kind_ != ProcessOperatorKind::AlphabetisedParallel) ?
                   infixPrecedence(kind_) :
                   replicatedPrecedence;
    default: return infixPrecedence(kind_);
    }
}

std::string ProcessValue::print(bool brief) const
{
    return ProcessPrinter(brief).print(*this);
}

// The text of the operator's data without its operands, or nothing for a call and for operators
// without data. It serves both describeProcess and the arguments that print writes for buffers and
// compressions.
std::string ProcessValue::printData() const
{
    using K = ProcessOperatorKind;
    if (form_ == ProcessForm::Call)
        return "";
    switch (kind_) {
    case K::Prefix: return printValue(event());
    case K::Chaos:
    case K::Exception:
    case K::GeneralisedParallel:
    case K::Hiding:
    case K::EventSetPrefix:
    case K::Project:
    case K::Run:
    case K::SynchronisingExternalChoice:
    case K::SynchronisingInterrupt: return printValue(eventSet());
    // All the data of this operator are alphabets, one per operand, so they are printed together
    // as a sequence.
    case K::AlphabetisedParallel: return printValue(makeSeq(data_));
    case K::LinkedParallel:
    case K::Rename: return printValue(data_[0]);
    case K::LazyBuffer: {
        std::string out = std::to_string(bufferCapacity());
        for (const Value& e : bufferKindEvents())
            out += ", " + printValue(e);
        return out + ", " + printValue(data_[1]);
    }
    case K::Compression:
        switch (compression_) {
        case CompressionKind::Explicate: return explicateLazily() ? "lazily" : "";
        case CompressionKind::FailureWatchdog:
        case CompressionKind::TraceWatchdog: return printValue(watchdogEvents()) + ", " + printValue(watchdogEvent());
        case CompressionKind::Prioritise:
        case CompressionKind::PartialOrderPrioritise: return printValue(data_[0]);
        default: return "";
        }
    default: return "";
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction

Value makeProcess(ProcessOperatorKind kind, ProcessForm form, std::vector<Value> operands, std::vector<Value> data)
{
    return Value::object(new ProcessValue(kind, form, std::move(operands), std::move(data)));
}

Value makeCompressed(CompressionKind kind, std::vector<Value> data, Value operand)
{
    return Value::object(new ProcessValue(kind, std::move(data), std::move(operand)));
}

Value makeProcessCall(const ProcessDefinition* definition, std::vector<Value> captured,
                      std::vector<std::vector<Value>> argumentGroups, Value body)
{
    Ref<ProcessName> name(new ProcessName(definition, std::move(captured), std::move(argumentGroups), std::move(body)));
    return Value::object(new ProcessValue(std::move(name)));
}

Value stopProcess()
{
    // One shared value, made on first use; initialisation of a local static is thread-safe.
    static const Value stop = makeProcess(ProcessOperatorKind::ExternalChoice, ProcessForm::NOperand, {});
    return stop;
}

Value skipProcess()
{
    // isSkip recognises exactly this shape, so a change here must be made there as well, or SKIP
    // would print as a prefix.
    static const Value skip =
        makeProcess(ProcessOperatorKind::Prefix, ProcessForm::OneOperand, {stopProcess()}, {Value::tick()});
    return skip;
}

// ---------------------------------------------------------------------------------------------------
// Operator data

Value eventSetData(const Value& setValue, const SourceSpan& span)
{
    Value set = setValue.forced();
    // A set already listed element by element is used as it is; any other set is enumerated here,
    // so that operators hold explicit sets.
    if (set.kind() == ValueKind::Set && set.as<SetValue>().isExplicit())
        return set;
    return makeSortedSet(setElements(set, span));
}

namespace {

// How many dotted parts a value stands for once taken apart to the last: a channel or constructor value
// is its symbol and the parts of its fields (C.(A.0) is three), a plain dotted value its parts', anything
// else one. An input's dotted pattern can take a value apart that far.
size_t atomCount(const Value& value)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Dot)
        return 1;
    const DotValue& d = v.as<DotValue>();
    // A symbol counts as one part itself; a dotted value without a symbol counts only what its
    // fields hold.
    size_t n = d.symbol ? 1 : 0;
    for (const Value& f : d.fields)
        n += atomCount(f);
    return n;
}

// Each completion of `prefix` with what follows the prefix in it (never nothing).
template <class F>
void forEachRemainder(const Value& prefix, const SourceSpan& span, F&& f)
{
    Value completions = productions(prefix, span);
    for (const Value& event : setElements(completions, span)) {
        std::vector<Value> rest = remainderParts(event, prefix);
        if (!rest.empty())
            f(event, std::move(rest));
    }
}

} // namespace

// The values an input can take after the given prefix: the prefix is completed in all ways and the
// part of each completion that this input covers is collected. For a channel c with two fields
// over {0, 1}, the first input of c?x?y sees the rests 0.0, 0.1, 1.0 and 1.1, keeps the first part
// of each, and the set leaves {0, 1}. With restOfEvent the whole rest is kept.
Value inputValues(const Value& prefixValue, bool restOfEvent, const SourceSpan& span, size_t components)
{
    Value prefix = deepForce(prefixValue);
    if (!isIncompleteDot(prefix))
        evaluationError(span, "There is no field left of " + printValueSafely(prefix) + " for this input to take");
    std::vector<Value> out;
    forEachRemainder(prefix, span, [&](const Value&, std::vector<Value> rest) {
        if (!restOfEvent) {
            // Whole parts, until there are as many as the pattern has (a constructor value counting
            // as all the parts it holds): the inputs after this one take the rest.
            size_t taken = 0;
            size_t covered = 0;
            // At least one part is taken, even if components is 0, and a part is never split. With
            // two components and the rest C.(A.0), 1 the first part already covers three, so one
            // part is taken and 1 is left for later inputs.
            while (taken < rest.size() && (taken == 0 || covered < components))
                covered += atomCount(rest[taken++]);
            rest.resize(taken);
        }
        out.push_back(joinParts(std::move(rest)));
    });
    return makeSet(std::move(out));
}

// Turns a set or sequence of pairs into a set of pairs of complete events. An incomplete left side
// is expanded: if c and d both carry {0, 1}, the pair (c, d) becomes (c.0, d.0) and (c.1, d.1).
// Duplicates that arise from this collapse in the final set.
Value eventPairData(const Value& pairsValue, const SourceSpan& span)
{
    Value pairs = pairsValue.forced();
    std::vector<Value> list = pairs.kind() == ValueKind::Set ? setElements(pairs, span) : sequenceElements(pairs);
    std::vector<Value> out;
    for (const Value& pairValue : list) {
        Value pair = deepForce(pairValue);
        if (pair.kind() != ValueKind::Tuple || pair.as<TupleValue>().elements.size() != 2)
            evaluationError(span, "Expected a pair of events, found " + printValueSafely(pair));
        const Value& from = pair.as<TupleValue>().elements[0];
        const Value& to = pair.as<TupleValue>().elements[1];
        // The left side is complete whenever this is called, so only the right side can still lack
        // fields, as when it is a channel with more fields than the left one.
        auto check = [&](const Value& a, const Value& b) {
            if (isIncompleteDot(b))
                evaluationError(span, "Cannot pair the event " + printValueSafely(a) + " with " + printValueSafely(b) +
                                          ", which needs more fields");
            out.push_back(makeTuple({a, b}));
        };
        if (!isIncompleteDot(from)) {
            check(from, to);
            continue;
        }
        forEachRemainder(from, span, [&](const Value& event, std::vector<Value> rest) {
            // A left side with fields to fill needs a right side that can take the same fields; a
            // complete event has no room for them.
            if (!isIncompleteDot(to))
                evaluationError(span, "Cannot pair " + printValueSafely(from) +
                                          ", which needs more fields, with the event " + printValueSafely(to));
            // The fields that completed the left side are appended to the right side, and check
            // then refuses a result that is still incomplete.
            check(event, dotValues(to, joinParts(std::move(rest)), span));
        });
    }
    return makeSet(std::move(out));
}

// ---------------------------------------------------------------------------------------------------
// Calls

namespace {

// Reads the captured variables in the order of the definition's list, which ProcessName::print
// relies on. Each is found by going up depth frames and taking the given slot; the values are
// forced fully because they become part of the name's identity.
std::vector<Value> capturedValues(const ProcessDefinition* definition, const Frame* frame)
{
    std::vector<Value> out;
    out.reserve(definition->captured.size());
    for (const CapturedVariable& c : definition->captured) {
        const Frame* f = frame->up(c.depth);
        const Value& v = f->slots()[c.slot];
        // A local function in a slot does not carry its frame, so it is closed over the frame it
        // was found in, not over the one the search began at. The cast is needed because holding a
        // frame changes its reference count.
        if (v.kind() == ValueKind::LocalFunction)
            out.push_back(makeClosure(v.asLocalFunction(), Ref<Frame>(const_cast<Frame*>(f))));
        else
            out.push_back(deepForce(v));
    }
    return out;
}

} // namespace

// Makes the call without running the function: the arguments are forced, as they identify the
// call, but the body waits in a thunk. P(n) = a -> P(n + 1) therefore unfolds only as far as
// someone asks.
Value callProcessFunction(const FunctionDef* function, const Ref<Frame>& frame, std::vector<Value> arguments,
                          const SourceSpan& span)
{
    const ProcessDefinition* definition = function->process;
    std::vector<Value> captured =
        frame && !definition->captured.empty() ? capturedValues(definition, frame.get()) : std::vector<Value>();
    std::vector<std::vector<Value>> groups;
    groups.reserve(function->groupArities.size());
    size_t k = 0;
    // The arguments arrive as one flat list and are cut up by arity: arities 2 and 1 turn x, y, z
    // into (x, y)(z). The arities must not add up to more than the arguments given.
    for (uint32_t arity : function->groupArities) {
        std::vector<Value>& group = groups.emplace_back();
        for (uint32_t i = 0; i < arity; ++i)
            group.push_back(deepForce(arguments[k++]));
    }
    // The arguments are moved only now, after the groups were built from them. Once the body is
    // known the thunk drops the frame and arguments, which could otherwise keep much else alive.
    Value body = makeReleasingThunk([function, frame, arguments = std::move(arguments), span] {
        return callFunction(function, frame, arguments, span);
    });
    return makeProcessCall(definition, std::move(captured), std::move(groups), std::move(body));
}

namespace {

// A process defined in a let block: the call of its definition, made on first use from the block's frame.
// The frame holds the thunk in its slot and the thunk holds the frame (and its body does): the let block
// counts these references through countHoldings to break the cycle once nothing else needs them.
//
// A process that refers to itself (S = a -> S) makes a second cycle once its body is evaluated: the call
// holds its name, the name its body, and the body this thunk, which holds the call; no frame is on it any
// more. The name is watched for that: once the only references to it are found within its own evaluated
// body at two looks in a row, nobody can reach the name or its body, and emptying the body frees them.
class LetProcessThunk final : public Thunk {
public:
    LetProcessThunk(const ProcessDefinition* definition, Ref<Frame> frame, Value body)
        : definition_(definition), frame_(std::move(frame)), body_(std::move(body))
    {}

    void countHoldings(FrameHoldings& holdings) const override
    {
        // Evaluation swaps what the thunk holds: first the frame and body, then only the finished
        // call. Reporting the wrong set would make the cycle counts wrong.
        if (evaluated()) {
            // The call made keeps the body in its name.
            holdings.heldValue(valueUnchecked());
            return;
        }
        holdings.frameReference(frame_.get());
        holdings.heldValue(body_);
    }

protected:
    Value compute() const override
    {
        // A let-bound process without parameters has no argument groups; the captured values alone
        // tell apart the calls made from different frames of the same block.
        Ref<ProcessName> name(new ProcessName(definition_, capturedValues(definition_, frame_.get()), {}, body_));
        name->watchForCycles();
        holdUntilFree(name, lookAgain, nullptr);
        return Value::object(new ProcessValue(std::move(name)));
    }
    void releaseInputs() const override
    {
        // The call now holds the body through its name, so the thunk lets go of its own
        // references, and with them of the let block's frame.
        frame_ = Ref<Frame>();
        body_ = Value();
    }

private:
    static HeldObjectState lookAgain(HeapObject* object, const void*)
    {
        auto* name = static_cast<ProcessName*>(static_cast<ExtensionObject*>(object));
        // Only the list holds it: it goes now.
        if (name->referenceCount() == 1)
            return HeldObjectState::Released;
        // Values are looked into only once evaluated, as they never change then while other threads
        // may be evaluating the rest.
        FrameHoldings holdings(name, true);
        name->countHoldings(holdings);
        // The added one is the reference held by the list that calls this function. If the name
        // has three references and two are found within its body, 2 + 1 accounts for all of them
        // and nobody outside holds it; a single outside reference makes the sum fall short.
        if (!name->unreachableAgain(holdings.references() + 1 == name->referenceCount()))
            return HeldObjectState::Held;
        // Emptying the body cuts the cycle from the name through its body back to the name. It is
        // done only after the second look in a row, as the body cannot be recovered.
        name->releaseBody();
        // If the list is now the only holder the name can go; otherwise it stays listed and the
        // next look decides.
        return name->referenceCount() == 1 ? HeldObjectState::Released : HeldObjectState::Held;
    }

    const ProcessDefinition* definition_;
    mutable Ref<Frame> frame_;
    mutable Value body_;
};

} // namespace

Value makeLetProcessThunk(const ProcessDefinition* definition, Ref<Frame> frame, Value body)
{
    return Value::object(new LetProcessThunk(definition, std::move(frame), std::move(body)));
}

// Follows calls whose body is just another call and returns the last call, not its body: with P =
// Q and Q = a -> STOP, P resolves to the call Q. A value that is no call comes back forced but
// otherwise unchanged.
Value resolveProcNames(const Value& process)
{
    Value v = process.forced();
    if (!isProcess(v) || !v.as<ProcessValue>().isCall())
        return v;
    // In the common case the body is already an operator, and no set of names needs to be built.
    Value body = v.as<ProcessValue>().body().forced();
    if (!isProcess(body) || !body.as<ProcessValue>().isCall())
        return v;
    // Follow the chain, remembering the names met.
    std::set<Value, ValueLess> seen{Value::object(&v.as<ProcessValue>().name())};
    EvaluationThreadState& state = EvaluationThreadState::current();
    for (;;) {
        v = body;
        const ProcessName& name = v.as<ProcessValue>().name();
        // Names are compared by definition, captured values and arguments, so with P = Q and Q = P
        // the second P is caught even when it is a new object. Without this the loop would never
        // end.
        if (!seen.insert(Value::object(&name)).second)
            evaluationError(name.definition().span,
                            "The process " + name.print(false) +
                                " is defined in terms of itself: its definition "
                                "comes back to it through names alone, with no operator in between");
        // Polled on every step because the set catches only repeated names: P(n) = P(n + 1) meets
        // a new name each time and would go on for ever.
        state.poll();
        body = v.as<ProcessValue>().body().forced();
        if (!isProcess(body) || !body.as<ProcessValue>().isCall())
            return v;
    }
}

// A call has a single operand, its body, taken after names that merely stand for other names are
// skipped. With P = Q and Q = a -> STOP, the operands of P are just a -> STOP, and the operands of
// that are just STOP.
std::vector<Value> processOperands(const Value& process)
{
    Value v = resolveProcNames(process);
    const ProcessValue& p = asProcess(v);
    if (p.isCall())
        return {p.body()};
    return p.operands();
}

// One line on the outermost operator, for example "prefix (one-operand) a of b -> …" for a -> b ->
// STOP. Names are not resolved here, so a call is described as a call.
std::string describeProcess(const Value& process)
{
    const ProcessValue& p = asProcess(process);
    if (p.isCall())
        return "call " + p.name().print(false);
    std::string out = std::string(processOperatorKindName(p.kind())) + " (" + processFormName(p.form()) + ")";
    if (p.kind() == ProcessOperatorKind::Compression)
        out += " " + std::string(compressionKindName(p.compression()));
    std::string data = p.printData();
    if (!data.empty())
        out += " " + data;
    out += " of ";
    const auto& ops = p.operands();
    if (ops.empty())
        return out + "nothing";
    for (size_t i = 0; i < ops.size(); ++i) {
        if (i)
            out += " | ";
        Value operand = ops[i].forced();
        // Operands are printed in brief form, which keeps the line short however deep the process
        // is.
        out += isProcess(operand) ? operand.as<ProcessValue>().print(true) : printValue(operand);
    }
    return out;
}

} // namespace ScriptFront

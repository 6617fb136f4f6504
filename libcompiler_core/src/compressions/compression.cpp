/*
 * Holds the behaviour compressions share: default exploration, printing with parameters, and the
 * accessors of the parameterless compressions. Exploration wraps one level at a time, so a
 * successor is compressed as a process object now and explored only when it is visited itself. The
 * accessors all go through one template that keeps an instance per class.
 */
#include "compressions/compression.h"

#include "compressions/chase.h"
#include "compressions/simple_compression.h"
#include "processes/compressed_process.h"

namespace Corvane::ProcessCompiler {

bool Compression::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                    ProcessPtr const& process) const
{
    // The wrapped successors keep the compression alive through this pointer, so the object must
    // already be owned by intrusive pointers; the cast only serves the reference count.
    CompressionPtr const self(const_cast<Compression*>(this));
    return process->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
        // The visitor's answer is passed straight back, so a false stops the underlying visit as
        // well. Taus are wrapped like other events: a transition a to Q becomes a to the
        // compression of Q.
        return visitor(event, ProcessPtr(new CompressedProcess(self, successor)));
    });
}

// The closing bracket is written here only in the abbreviated case; otherwise print_parameters has
// to write it after the parameters.
void Compression::pretty_print_process_with_parameters(SessionPrinter& printer, std::string const& opening,
                                                       ProcessPtr const& process,
                                                       std::function<void()> const& print_parameters) const
{
    printer << opening;
    if (!printer.exhausted())
        process->pretty_print(printer);
    if (printer.abbreviated()) {
        printer << ", " << PrettyPrinter::ellipsis << ")";
        return;
    }
    printer << ", ";
    print_parameters();
}

namespace {

// The shared instance of a compression class: made on first call, safely under
// concurrent first calls, and held until the process exits.
template <class C>
CompressionPtr const& shared_compression()
{
    // One static exists per class C, so two accessors naming the same class would return the same
    // object.
    static CompressionPtr const instance(new C());
    return instance;
}

} // namespace

CompressionPtr const& Chase()
{
    return shared_compression<Chase_>();
}
CompressionPtr const& Determinise()
{
    return shared_compression<Determinism>();
}
CompressionPtr const& DelayBisimulate()
{
    return shared_compression<DelayBisimulateCompression>();
}
CompressionPtr const& Diamond()
{
    return shared_compression<DiamondCompression>();
}
CompressionPtr const& Enumerate()
{
    return shared_compression<EnumerateCompression>();
}
CompressionPtr const& LazyEnumerate()
{
    return shared_compression<LazyEnumerateCompression>();
}
CompressionPtr const& Normalise()
{
    return shared_compression<NormaliseCompression>();
}
CompressionPtr const& StrongBisimulate()
{
    return shared_compression<StrongBisimulateCompression>();
}
CompressionPtr const& TauLoopFactor()
{
    return shared_compression<TauLoopFactorCompression>();
}
CompressionPtr const& WeakBisimulate()
{
    return shared_compression<WeakBisimulateCompression>();
}
CompressionPtr const& TauLoopFactorDiamond()
{
    // A class of its own gives this an instance separate from Diamond()'s although the two compare
    // equal, so code that needs the factoring step must not swap one for the other on equality.
    return shared_compression<TauLoopFactorDiamond_>();
}

} // namespace Corvane::ProcessCompiler

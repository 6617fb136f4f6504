/*
 * Turns a template of packed integer fields into a machine code function that writes them all in
 * one call. The generate method obtains the process-wide JIT, builds the function as LLVM IR,
 * verifies it, optimises it, verifies it again, and then adds it to the JIT and looks up its
 * address. The resulting object holds both the address and the tracker that owns the code, so the
 * function may be called only while that object lives. Failures in these steps come back as a null
 * result with an error text, so the caller can pack in another way.
 */
#include "lts/generated_field_setter.h"

#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

#include <llvm/ExecutionEngine/Orc/CompileUtils.h>
#include <llvm/ExecutionEngine/Orc/ExecutorProcessControl.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/TaskDispatch.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/ErrorHandling.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/Threading.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Transforms/IPO/ConstantMerge.h>
#include <llvm/Transforms/InstCombine/InstCombine.h>
#include <llvm/Transforms/Scalar/ADCE.h>
#include <llvm/Transforms/Scalar/GVN.h>
#include <llvm/Transforms/Scalar/SimplifyCFG.h>
#include <llvm/Transforms/Utils/Mem2Reg.h>

#include <atomic>
#include <mutex>

namespace Corvane {

// Must run before a JIT is created, since the builder needs the native target registered. The once
// flag also matters because LLVM accepts only one bad-alloc handler at a time.
void initialize_code_generator()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!llvm::llvm_is_multithreaded())
            panic("The builtin version of LLVM is not multithreaded.");
        // LLVM's own allocations that fail end the run as the engine's do,
        // rather than LLVM stopping the process.
        llvm::install_bad_alloc_error_handler([](void*, char const* reason, bool) {
            throw OutOfMemoryError(std::string("Out of memory in the code generator: ") + reason);
        });
        // Both return true on failure; the JIT then fails to start and every
        // template falls back to field-by-field packing.
        (void)llvm::InitializeNativeTarget();
        (void)llvm::InitializeNativeTargetAsmPrinter();
    });
}

namespace {

// Compiles on the calling thread with that thread's own target machine, made on
// its first compilation: a target machine must not be shared between threads,
// and making one per template would cost more than compiling the template.
class PerThreadCompiler : public llvm::orc::IRCompileLayer::IRCompiler {
public:
    explicit PerThreadCompiler(llvm::orc::JITTargetMachineBuilder machine_builder)
        : IRCompiler(llvm::orc::irManglingOptionsFromTargetOptions(machine_builder.getOptions())),
          machine_builder_(std::move(machine_builder))
    {}

    llvm::Expected<std::unique_ptr<llvm::MemoryBuffer>> operator()(llvm::Module& module) override
    {
        // Being thread_local in a member function, this is shared by all instances of the class on
        // a thread. That fits because the process has one JIT, so one set of target options.
        thread_local std::unique_ptr<llvm::TargetMachine> machine;
        if (machine == nullptr) {
            // The lock covers only the shared builder; compilation itself runs outside it, so
            // threads can compile in parallel. If creation fails, the pointer stays null and the
            // thread's next compilation tries again.
            std::lock_guard<std::mutex> lock(mutex_);
            auto created = machine_builder_.createTargetMachine();
            if (!created)
                return created.takeError();
            machine = std::move(*created);
        }
        return llvm::orc::SimpleCompiler(*machine)(module);
    }

private:
    std::mutex mutex_;
    llvm::orc::JITTargetMachineBuilder machine_builder_;
};

// Code is compiled on the thread that asks for it, without helper threads: a
// template is a few instructions.
llvm::Expected<std::unique_ptr<llvm::orc::LLJIT>> create_jit()
{
    // The in-place dispatcher runs each JIT task at once on the thread that dispatches it.
    auto process_control =
        llvm::orc::SelfExecutorProcessControl::Create(nullptr, std::make_unique<llvm::orc::InPlaceTaskDispatcher>());
    if (!process_control)
        return process_control.takeError();
    return llvm::orc::LLJITBuilder()
        .setExecutorProcessControl(std::move(*process_control))
        .setCompileFunctionCreator([](llvm::orc::JITTargetMachineBuilder machine_builder)
                                       -> llvm::Expected<std::unique_ptr<llvm::orc::IRCompileLayer::IRCompiler>> {
            return std::make_unique<PerThreadCompiler>(std::move(machine_builder));
        })
        .create();
}

// The one JIT of the process; it is thread safe. Never destroyed, so templates that
// live in static objects can still remove their code at exit.
llvm::orc::LLJIT* process_jit(std::string& error)
{
    // The outcome is kept for the whole run: after a failed creation, later calls do not retry but
    // get the same stored error text.
    static std::once_flag once;
    static llvm::orc::LLJIT* jit = nullptr;
    static std::string creation_error;
    std::call_once(once, [] {
        initialize_code_generator();
        auto created = create_jit();
        if (created)
            jit = created->release();
        else
            creation_error = llvm::toString(created.takeError());
    });
    if (jit == nullptr)
        error = creation_error;
    return jit;
}

// The function "void name(i64* buckets, i32* values)": per bucket the covered
// values are widened, shifted into place and merged by a balanced OR tree, then
// the word is loaded, its covered bits cleared and the merged value stored.
void build_setter_function(llvm::Module& module, std::string const& name,
                           PackedIntArrayDescription::MultiFieldTemplate const& field_template)
{
    llvm::LLVMContext& context = module.getContext();
    llvm::Type* word_type = llvm::Type::getInt64Ty(context);
    llvm::Type* value_type = llvm::Type::getInt32Ty(context);
    llvm::PointerType* pointer_type = llvm::PointerType::get(context, 0);
    auto* function_type = llvm::FunctionType::get(llvm::Type::getVoidTy(context), {pointer_type, pointer_type}, false);
    auto* function = llvm::Function::Create(function_type, llvm::Function::ExternalLinkage, name, module);
    // It cannot throw: no unwind tables to emit, register and look up.
    function->addFnAttr(llvm::Attribute::NoUnwind);
    llvm::Argument* buckets = function->getArg(0);
    llvm::Argument* values = function->getArg(1);
    buckets->setName("buckets");
    values->setName("values");

    llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "", function));
    PackedIntArrayDescription const& description = field_template.field_description();
    std::vector<llvm::Value*> merged;
    for (std::size_t bucket = 0; bucket < field_template.bucket_words().size(); ++bucket) {
        merged.clear();
        for (unsigned int field : field_template.bucket_fields()[bucket]) {
            // The values array starts at the template's first field, not at field 0: with first
            // field 3, field 5 is read from values[2].
            llvm::Value* address =
                builder.CreateConstInBoundsGEP1_64(value_type, values, field - field_template.first_field());
            llvm::Value* value = builder.CreateAlignedLoad(value_type, address, llvm::Align(4));
            // Widening before the shift keeps bits that move past bit 31, and zero extension keeps
            // a high bit from spreading upwards. The value is not masked, so it must fit its
            // field: in a 3-bit field at shift 4, a 9 would also set bit 7, which belongs to a
            // neighbour.
            value = builder.CreateZExt(value, word_type);
            merged.push_back(builder.CreateShl(value, description.shift_of_field(field)));
        }
        // Each round ORs neighbours in pairs and halves the list. Five values a to e become ab,
        // cd, e, then abcd, e, then abcde: three levels instead of the four of a chain, leaving
        // the processor more to do in parallel. Writing in place works because next never passes
        // i.
        while (merged.size() > 1) {
            std::size_t next = 0;
            for (std::size_t i = 0; i + 1 < merged.size(); i += 2)
                merged[next++] = builder.CreateOr(merged[i], merged[i + 1]);
            // An unpaired last value moves on to the next round; without this its field would be
            // lost.
            if (merged.size() % 2 == 1)
                merged[next++] = merged.back();
            merged.resize(next);
        }
        // The loop counter indexes the template's parallel arrays, while bucket_words gives the
        // word's position in the packed array, so the covered words need not be adjacent.
        llvm::Value* address =
            builder.CreateConstInBoundsGEP1_64(word_type, buckets, field_template.bucket_words()[bucket]);
        llvm::Value* word = builder.CreateAlignedLoad(word_type, address, llvm::Align(8));
        // Bits set in the keep mask survive, which preserves fields in the same word that the
        // template does not cover. The load and store are plain, not atomic, so two threads must
        // not pack into the same word at once.
        word = builder.CreateAnd(word, field_template.keep_masks()[bucket]);
        // Taking the front requires at least one field in each bucket.
        word = builder.CreateOr(word, merged.front());
        builder.CreateAlignedStore(word, address, llvm::Align(8));
    }
    builder.CreateRetVoid();
}

// Returns LLVM's complaint when the module is malformed, else the empty text.
std::string verification_errors(llvm::Module const& module)
{
    std::string errors;
    llvm::raw_string_ostream stream(errors);
    // verifyModule returns true for a broken module. The stand-by text keeps an empty result
    // meaning success even if LLVM writes no message.
    if (llvm::verifyModule(module, &stream))
        return errors.empty() ? std::string("the generated module is malformed") : errors;
    return {};
}

void optimise(llvm::Module& module)
{
    // The managers refer to each other once cross-registered, so they are declared from the
    // innermost level outwards, the order LLVM prescribes for their destruction.
    llvm::LoopAnalysisManager loop_analyses;
    llvm::FunctionAnalysisManager function_analyses;
    llvm::CGSCCAnalysisManager cgscc_analyses;
    llvm::ModuleAnalysisManager module_analyses;
    llvm::PassBuilder builder;
    builder.registerModuleAnalyses(module_analyses);
    builder.registerCGSCCAnalyses(cgscc_analyses);
    builder.registerFunctionAnalyses(function_analyses);
    builder.registerLoopAnalyses(loop_analyses);
    builder.crossRegisterProxies(loop_analyses, function_analyses, cgscc_analyses, module_analyses);

    llvm::FunctionPassManager function_passes;
    function_passes.addPass(llvm::PromotePass());
    function_passes.addPass(llvm::InstCombinePass());
    function_passes.addPass(llvm::GVNPass());
    function_passes.addPass(llvm::ADCEPass());
    function_passes.addPass(llvm::SimplifyCFGPass());
    llvm::ModulePassManager module_passes;
    module_passes.addPass(llvm::createModuleToFunctionPassAdaptor(std::move(function_passes)));
    module_passes.addPass(llvm::ConstantMergePass());
    module_passes.run(module, module_analyses);
}

} // namespace

// Ties generated code to an object's lifetime: removing the tracker releases the machine code,
// after which the entry point dangles. The tracker must be set before destruction, as the
// destructor uses it unconditionally.
struct GeneratedFieldSetter::Code {
    llvm::orc::ResourceTrackerSP tracker;

    ~Code()
    {
        // A destructor cannot return the error, and an llvm::Error must be consumed, so it is
        // logged.
        if (llvm::Error error = tracker->remove())
            llvm::logAllUnhandledErrors(std::move(error), llvm::errs(), "Removing generated packing code: ");
    }
};

GeneratedFieldSetter::GeneratedFieldSetter(std::unique_ptr<Code> code, EntryPoint entry_point)
    : code_(std::move(code)), entry_point_(entry_point)
{}

// Defaulted here because destroying the unique_ptr needs the full definition of Code.
GeneratedFieldSetter::~GeneratedFieldSetter() = default;

// Every function goes into the same main JITDylib, where a second definition of a name is an
// error. Relaxed ordering is enough, since only the uniqueness of the number matters.
std::string GeneratedFieldSetter::unique_function_name()
{
    static std::atomic<unsigned long> next{0};
    return "corvane_multi_field_setter_" + std::to_string(next.fetch_add(1, std::memory_order_relaxed));
}

std::unique_ptr<GeneratedFieldSetter> GeneratedFieldSetter::generate(
    PackedIntArrayDescription::MultiFieldTemplate const& field_template, std::string const& function_name,
    std::string& error)
{
    llvm::orc::LLJIT* jit = process_jit(error);
    if (jit == nullptr)
        return nullptr;

    // Each template gets its own context, so threads generating at the same time share no IR
    // state. It is declared before the module because the module must be destroyed first on an
    // early return.
    auto context = std::make_unique<llvm::LLVMContext>();
    auto module = std::make_unique<llvm::Module>("mutli_field_template", *context);
    // Layout and triple must match the JIT's target, and are set before the passes run because
    // those consult the layout.
    module->setDataLayout(jit->getDataLayout());
    module->setTargetTriple(jit->getTargetTriple().str());
    build_setter_function(*module, function_name, field_template);
    error = verification_errors(*module);
    if (!error.empty())
        return nullptr;
    optimise(*module);
    // Checks the passes' output as well, so a module they broke is reported instead of compiled.
    // On success this also leaves error empty.
    error = verification_errors(*module);
    if (!error.empty())
        return nullptr;

    // Created before the module is added, so that an early return below removes whatever the
    // tracker already holds.
    auto code = std::make_unique<Code>();
    code->tracker = jit->getMainJITDylib().createResourceTracker();
    if (llvm::Error added =
            jit->addIRModule(code->tracker, llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
        error = llvm::toString(std::move(added));
        return nullptr;
    }
    // Adding the module only registers it; this lookup is what triggers compilation, so compile
    // errors surface here.
    auto symbol = jit->lookup(function_name);
    if (!symbol) {
        error = llvm::toString(symbol.takeError());
        return nullptr;
    }
    auto entry_point = symbol->toPtr<EntryPoint>();
    return std::unique_ptr<GeneratedFieldSetter>(new GeneratedFieldSetter(std::move(code), entry_point));
}

} // namespace Corvane

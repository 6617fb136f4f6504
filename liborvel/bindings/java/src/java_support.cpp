/*
 * Carries objects, strings and errors between liborvel and Java over JNI. The most_derived
 * overloads try a list of concrete types in turn and give a Java wrapper the address of a
 * heap-allocated shared_ptr as its handle. Errors leave through set_java_exception, which rethrows
 * the exception being handled to find its class and then raises a Java exception. Because JNI
 * forbids most calls while a Java exception is pending, the helpers clear a pending one before
 * they look up classes or fall back to another.
 */
#include "java_support.h"

#include <stdexcept>
#include <typeinfo>

#include "java_strings.h"
#include "orvel/assertions/assertion.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/behaviour/explicit_divergence_behaviour.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/loop_behaviour.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/segmented_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/determinism_counterexample.h"
#include "orvel/assertions/counterexample/divergence_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/assertions/deadlock_free_assertion.h"
#include "orvel/assertions/deterministic_assertion.h"
#include "orvel/assertions/divergence_free_assertion.h"
#include "orvel/assertions/has_trace_assertion.h"
#include "orvel/assertions/negated_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "orvel/error.h"

namespace OrvelJava {

namespace {

// Counts the NativeScope objects alive on this thread. A count, not a flag, lets scopes nest: the
// thread stays inside until the outermost one ends.
thread_local int native_depth = 0;

// The class of the binding's package with the simple name, or null with nothing pending.
jclass find_package_class(JNIEnv* jenv, char const* simple_name)
{
    // The name is put directly after package_path, so that prefix has to end in a slash.
    std::string const path = std::string(package_path) + simple_name;
    jclass found = jenv->FindClass(path.c_str());
    if (!found)
        jenv->ExceptionClear();
    return found;
}

// A Java wrapper object of the class, owning the handle; null with nothing pending when the class
// or its constructor is missing.
jobject new_wrapper(JNIEnv* jenv, char const* simple_name, jlong handle)
{
    jclass found = find_package_class(jenv, simple_name);
    if (!found)
        return nullptr;
    // The constructor takes the handle as a long and a boolean. When it is missing, GetMethodID
    // returns null and leaves an error pending, which is cleared below.
    jmethodID constructor = jenv->GetMethodID(found, "<init>", "(JZ)V");
    jobject made = nullptr;
    if (constructor)
        made = jenv->NewObject(found, constructor, handle, JNI_TRUE);
    // This also discards an exception thrown by the constructor itself, so the caller learns of
    // any failure only through null.
    if (!made && jenv->ExceptionCheck())
        jenv->ExceptionClear();
    jenv->DeleteLocalRef(found);
    return made;
}

// The Java object of the first class of the list (in the order of the family's Java names) that
// the object is, over a new holder; null for no object.
template <typename Base>
jobject first_match(JNIEnv*, std::shared_ptr<Base> const& object, char const* const*, char const* failure)
{
    // Reached when the list of types has run out. A null object fails every cast and ends here
    // with null, while a live object that matched none of the types is an error.
    if (object)
        throw std::runtime_error(failure);
    return nullptr;
}

// Tries one type and recurses with the rest, moving the names on by one each time. The names must
// therefore stand in the same order and number as the types, which nothing checks. The first cast
// that succeeds wins, so a class has to come before its own bases in the list.
template <typename Base, typename Concrete, typename... Rest>
jobject first_match(JNIEnv* jenv, std::shared_ptr<Base> const& object, char const* const* names, char const* failure)
{
    auto concrete = std::dynamic_pointer_cast<Concrete>(object);
    if (!concrete)
        return first_match<Base, Rest...>(jenv, object, names + 1, failure);
    // The holder keeps the native object alive for as long as the holder itself exists. The handle
    // is the address of a shared_ptr to Concrete, not to Base, so it must be cast back to exactly
    // that type.
    auto* holder = new std::shared_ptr<Concrete>(std::move(concrete));
    jobject made = new_wrapper(jenv, names[0], reinterpret_cast<jlong>(holder));
    // No Java object took the holder over, so it is freed here before the throw.
    if (!made) {
        delete holder;
        throw std::runtime_error(std::string("Could not make a Java object of class ") + package_path + names[0]);
    }
    return made;
}

} // namespace

// Raises a Java exception of the given class, or a RuntimeException if that class is missing. An
// exception already pending is dropped first, so the new one replaces it.
void throw_java(JNIEnv* jenv, char const* class_path, std::string const& message)
{
    jenv->ExceptionClear();
    jclass found = jenv->FindClass(class_path);
    if (!found) {
        jenv->ExceptionClear();
        found = jenv->FindClass("java/lang/RuntimeException");
        // Without even the fallback class, the error from FindClass is left pending, so Java still
        // sees an exception.
        if (!found)
            return;
    }
    // ThrowNew reads modified UTF-8: make the exception from a proper Java string instead.
    jmethodID constructor = jenv->GetMethodID(found, "<init>", "(Ljava/lang/String;)V");
    // Each step runs only if the one before gave a result, since a failed step has left an
    // exception pending. That exception is then the one Java sees; ThrowNew is used only when
    // nothing was made and nothing is pending.
    jstring text = constructor ? to_java(jenv, message) : nullptr;
    jobject made = text ? jenv->NewObject(found, constructor, text) : nullptr;
    if (made)
        jenv->Throw(static_cast<jthrowable>(made));
    else if (!jenv->ExceptionCheck())
        jenv->ThrowNew(found, message.c_str());
}

// Returns false, with out untouched and the JVM's exception still pending, when the characters
// cannot be had. The text must not be null.
bool from_java(JNIEnv* jenv, jstring text, std::string& out)
{
    // The length in UTF-16 units is passed on because the characters need not end in a zero and
    // the string may itself contain U+0000.
    jsize const length = jenv->GetStringLength(text);
    jchar const* chars = jenv->GetStringChars(text, nullptr);
    if (!chars)
        return false;
    static_assert(sizeof(jchar) == sizeof(char16_t));
    out = utf16_to_utf8(std::u16string_view(reinterpret_cast<char16_t const*>(chars), static_cast<std::size_t>(length)));
    jenv->ReleaseStringChars(text, chars);
    return true;
}

// Returns a local reference, or null with an exception pending when the JVM cannot make the
// string.
jstring to_java(JNIEnv* jenv, std::string const& text)
{
    std::u16string const wide = utf8_to_utf16(text);
    return jenv->NewString(reinterpret_cast<jchar const*>(wide.data()), static_cast<jsize>(wide.size()));
}

// Returns with no Java exception pending on every path. The default text is the result when
// getMessage cannot be found, throws or returns null, or when its characters cannot be read.
std::string exception_message(JNIEnv* jenv, jthrowable exception)
{
    std::string message = "Could not get exception message in JavaExceptionMessage";
    // The exception passed in may itself still be pending, and the calls below are not allowed
    // until it is cleared; the caller's reference keeps the object reachable.
    jenv->ExceptionClear();
    jclass type = jenv->GetObjectClass(exception);
    jmethodID get_message = jenv->GetMethodID(type, "getMessage", "()Ljava/lang/String;");
    // The method ID stays valid without this reference, since the exception object keeps its class
    // loaded.
    jenv->DeleteLocalRef(type);
    if (!get_message) {
        jenv->ExceptionClear();
        return message;
    }
    auto text = static_cast<jstring>(jenv->CallObjectMethod(exception, get_message));
    if (jenv->ExceptionCheck()) {
        jenv->ExceptionClear();
        return message;
    }
    if (text) {
        if (!from_java(jenv, text, message))
            jenv->ExceptionClear();
        jenv->DeleteLocalRef(text);
    }
    return message;
}

jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Assertion> const& assertion)
{
    using namespace Orvel::Assertions;
    // Goes with the type list below, entry by entry; moving a name alone would wrap an object in
    // the wrong Java class.
    static char const* const names[] = {"DeadlockFreeAssertion", "DeterministicAssertion", "DivergenceFreeAssertion",
                                        "NegatedAssertion", "RefinementAssertion", "HasTraceAssertion"};
    return first_match<Assertion, DeadlockFreeAssertion, DeterministicAssertion, DivergenceFreeAssertion,
                       NegatedAssertion, RefinementAssertion, HasTraceAssertion>(jenv, assertion, names,
                                                                                 "Could not convert assertion.");
}

jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Counterexample> const& counterexample)
{
    using namespace Orvel::Assertions;
    static char const* const names[] = {"DeadlockCounterexample",           "DeterminismCounterexample",
                                        "DivergenceCounterexample",         "RefinementDivergenceCounterexample",
                                        "MinAcceptanceCounterexample",      "TraceCounterexample"};
    return first_match<Counterexample, DeadlockCounterexample, DeterminismCounterexample, DivergenceCounterexample,
                       RefinementDivergenceCounterexample, MinAcceptanceCounterexample, TraceCounterexample>(
        jenv, counterexample, names, "Could not convert counterexample.");
}

jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Behaviour> const& behaviour)
{
    using namespace Orvel::Assertions;
    static char const* const names[] = {"ExplicitDivergenceBehaviour", "IrrelevantBehaviour",   "LoopBehaviour",
                                        "MinAcceptanceBehaviour",      "SegmentedBehaviour",    "TraceBehaviour"};
    return first_match<Behaviour, ExplicitDivergenceBehaviour, IrrelevantBehaviour, LoopBehaviour,
                       MinAcceptanceBehaviour, SegmentedBehaviour, TraceBehaviour>(jenv, behaviour, names,
                                                                                   "Could not convert behaviour.");
}

jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Progress> const& progress)
{
    using namespace Orvel::Assertions;
    // One type is tried, so progress of another kind ends in the runtime_error.
    static char const* const names[] = {"BFSRefinementProgress"};
    return first_match<Progress, BFSRefinementProgress>(jenv, progress, names, "Could not convert progress.");
}

// Construction and destruction must happen on the same thread, because each changes only its own
// thread's count.
NativeScope::NativeScope() { ++native_depth; }
NativeScope::~NativeScope() { --native_depth; }
// A thread with no scope of its own gets false even while another thread is inside one.
bool NativeScope::active() { return native_depth > 0; }

} // namespace OrvelJava

namespace Orvel {

namespace {

// Throws a Java object of the error's own class over a copy of the error; where the class or its
// constructor is missing, a java.lang.RuntimeException with the error's message instead.
template <typename Copy>
void throw_error_object(JNIEnv* jenv, char const* simple_name, Copy* copy)
{
    // Taken before anything can fail, because the fallback needs the message after the copy has
    // been deleted.
    std::string const message = copy->what();
    jenv->ExceptionClear();
    jclass found = jenv->FindClass((std::string(OrvelJava::package_path) + simple_name).c_str());
    jmethodID constructor = nullptr;
    if (found)
        constructor = jenv->GetMethodID(found, "<init>", "(JZ)V");
    jobject made = nullptr;
    // Once the object is made, it has the address of the copy as its handle, so the copy is not
    // deleted here.
    if (constructor)
        made = jenv->NewObject(found, constructor, reinterpret_cast<jlong>(copy), JNI_TRUE);
    // Nothing on the Java side holds the copy, so it is freed here. throw_java clears whatever the
    // failed lookup or constructor left pending.
    if (!made) {
        delete copy;
        OrvelJava::throw_java(jenv, "java/lang/RuntimeException", message);
        return;
    }
    jenv->Throw(static_cast<jthrowable>(made));
}

} // namespace

// Must be called while a C++ exception is being handled: the bare throw raises that exception
// again to sort it by type, and with none it would end the program through std::terminate. The
// first handler that fits is taken, so the specific errors have to stay above std::exception.
void set_java_exception(JNIEnv* jenv)
{
    try {
        throw;
    } catch (CancelledError const&) {
        // A new error is made here instead of a copy, so nothing the caught one carried is passed
        // on.
        throw_error_object(jenv, "CancelledError", new CancelledError());
    } catch (DisallowedOptionValueError const& error) {
        // The copy is needed because the caught object ends with its handling, while the Java
        // object lives on. It has the type named here, so a further derived error is cut down to
        // it.
        throw_error_object(jenv, "DisallowedOptionValueError", new DisallowedOptionValueError(error));
    } catch (FileLoadError const& error) {
        throw_error_object(jenv, "FileLoadError", new FileLoadError(error));
    } catch (InputFileError const& error) {
        throw_error_object(jenv, "InputFileError", new InputFileError(error));
    } catch (UnknownOptionError const& error) {
        throw_error_object(jenv, "UnknownOptionError", new UnknownOptionError(error));
    } catch (std::exception const& error) {
        OrvelJava::throw_java(jenv, "java/lang/RuntimeException", error.what());
    } catch (...) {
        // What does not derive from std::exception offers no message, so a fixed text is sent.
        OrvelJava::throw_java(jenv, "java/lang/UnknownError", "unknown error in liborvel");
    }
}

} // namespace Orvel

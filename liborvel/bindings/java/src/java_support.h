#pragma once
// What the generated natives of liborvel_java use beside SWIG's own run-time: texts in both
// directions, Java exceptions, API errors as Java exceptions, and Java objects of the most-derived
// class of an assertion, counterexample, behaviour or progress record.

#include <jni.h>

#include <memory>
#include <string>

namespace Orvel {
namespace Assertions {
class Assertion;
class Behaviour;
class Counterexample;
class Progress;
} // namespace Assertions

// Makes the exception being handled (called inside a catch block) the pending Java exception of
// the calling thread.
void set_java_exception(JNIEnv* jenv);
} // namespace Orvel

namespace OrvelJava {

// The Java package of the binding in its JNI form, ending in "/".
inline constexpr char package_path[] = "orvel/";

// Clears any pending Java exception and throws a new one of the class at the JNI path. Falls back
// to java.lang.RuntimeException where the class is missing.
void throw_java(JNIEnv* jenv, char const* class_path, std::string const& message);

// The UTF-8 text of a Java string; false (with the JVM's exception pending) if the JVM cannot
// provide its characters. A null string is the caller's to check.
bool from_java(JNIEnv* jenv, jstring text, std::string& out);
// A new Java string of UTF-8 text; null (with an exception pending) if the JVM cannot make one.
jstring to_java(JNIEnv* jenv, std::string const& text);

// The message of a Java exception (its getMessage()), or "Could not get exception message in
// JavaExceptionMessage" when it has none or it cannot be read. Clears any pending exception first.
std::string exception_message(JNIEnv* jenv, jthrowable exception);

// A Java object of the most-derived wrapper class, owning a new holder; null for an empty pointer.
// Throws std::runtime_error for an object of no known class, or when the class or its "(JZ)V"
// constructor cannot be found.
jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Assertion> const& assertion);
jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Counterexample> const& counterexample);
jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Behaviour> const& behaviour);
jobject most_derived(JNIEnv* jenv, std::shared_ptr<Orvel::Assertions::Progress> const& progress);

// Marks the calling thread as running a native for as long as it lives. A progress call-back on
// such a thread reports a failing Java method to the native; on any other thread (an engine
// thread the director attached) it cannot.
class NativeScope {
public:
    NativeScope();
    ~NativeScope();
    NativeScope(NativeScope const&) = delete;
    NativeScope& operator=(NativeScope const&) = delete;
    static bool active();
};

} // namespace OrvelJava

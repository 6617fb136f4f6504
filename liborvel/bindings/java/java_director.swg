/* Progress reporters: every ProgressReporter made from Java is a director, which calls the Java
 * method of an operation that the Java class overrides and otherwise the API's own behaviour.
 *
 * Up-calls come on the thread that reports a task event: the Java thread inside a native, or an
 * engine thread that the director attaches. A Java method that throws on the first
 * fails the native's API operation with its message; on an engine thread nothing could handle
 * it, so it is described on standard error and dropped there. */

/* An engine thread that the director attaches stays attached, as a daemon, until it ends, instead
 * of being detached as each up-call returns: the detaching reads the director, which the Java
 * method may have destroyed by closing its own reporter. */
%begin %{
#define SWIG_JAVA_ATTACH_CURRENT_THREAD_AS_DAEMON
#define SWIG_JAVA_DETACH_ON_THREAD_END
%}

%feature("director") Orvel::ProgressReporter;
%feature("nodirector") Orvel::FileProgressReporter;
%feature("nodirector") Orvel::StreamProgressReporter;

%feature("director:except") %{
    jthrowable $error = jenv->ExceptionOccurred();
    if ($error) {
        if (OrvelJava::NativeScope::active()) {
            std::string const orvel_java_text = OrvelJava::exception_message(jenv, $error);
            jenv->DeleteLocalRef($error);
            throw Swig::DirectorException(orvel_java_text.c_str());
        }
        jenv->ExceptionDescribe();
        jenv->ExceptionClear();
        jenv->DeleteLocalRef($error);
    }
%}

/* Two cases the generated up-calls do not handle. A thread that could not be attached (the virtual
 * machine shutting down) has no environment: the up-call finds no Java object and the event is
 * dropped. A Java object that was collected (its wrapper's cleaner has not yet destroyed the
 * reporter, which takes it out of the task monitor) has nobody to hear the event either: the
 * generated up-call's null-object NullPointerException is not raised, on any thread, and the
 * event is dropped. */
%insert("header") %{
#include <cstring>

#define swig_get_self(env) ((env) ? swig_get_self(env) : static_cast<jobject>(NULL))

inline void orvel_java_throw(JNIEnv* jenv, SWIG_JavaExceptionCodes code, const char* message)
{
    static char const null_upcall[] = "null upcall object in ";
    if (!jenv || std::strncmp(message, null_upcall, sizeof null_upcall - 1) == 0)
        return;
    SWIG_JavaThrowException(jenv, code, message);
}
#define SWIG_JavaThrowException orvel_java_throw
%}

/* delete() releases the reporter outside the wrapper's monitor: the release waits for an up-call
 * under way on another thread, whose Java method may be synchronized on this very object. */
%typemap(javadestruct, methodname="delete", methodmodifiers="public") Orvel::ProgressReporter {
    java.lang.ref.Cleaner.Cleanable cleanable;
    synchronized (this) {
      cleanable = swigCleanable;
      swigCleanable = null;
    }
    if (cleanable != null)
      cleanable.clean();
    swigCPtr = 0;
  }

/* The native side's destructor disconnects the Java object; it then forgets its handle, which
 * its own delete() (or its cleaner) is releasing. */
%typemap(directordisconnect, methodname="swigDirectorDisconnect") Orvel::ProgressReporter %{
  protected void $methodname() {
    swigCPtr = 0;
  }
%}
%typemap(directorowner_release, methodname="swigReleaseOwnership") Orvel::ProgressReporter %{
  public void $methodname() {
    $jnicall;
  }
%}
%typemap(directorowner_take, methodname="swigTakeOwnership") Orvel::ProgressReporter %{
  public void $methodname() {
    $jnicall;
  }
%}

/* The writing reporters offer every operation as natives of their own, those they inherit too. */
%define ORVEL_JAVA_REPORTER_OPERATIONS(TYPE)
%extend TYPE {
    void activate() { $self->activate(); }
    void task_started(std::int64_t id, std::int64_t parent_id, const std::string& name)
    {
        $self->task_started(id, parent_id, name);
    }
    void task_finished(std::int64_t id) { $self->task_finished(id); }
}
%enddef
ORVEL_JAVA_REPORTER_OPERATIONS(Orvel::FileProgressReporter)
ORVEL_JAVA_REPORTER_OPERATIONS(Orvel::StreamProgressReporter)

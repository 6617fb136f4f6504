/* Calling conventions of the Java natives: names, texts, numbers, null checks and the handler
 * that turns every failure of the native side into a pending Java exception. Included before the
 * API's declarations. */

%pragma(java) moduleclassmodifiers="final class"
%pragma(java) jniclasscode=%{
  static {
    NativeLoader.load();
  }
%}

%{
#include "java_support.h"
#include "orvel/error.h"
%}

/* Names: methods in lower camel case; constants in upper case lose their underscores. */
%rename("%(lowercamelcase)s", %$isfunction, %$not %$isconstructor, %$not %$isdestructor) "";
%rename(INVALIDEVENT) INVALID_EVENT;
%rename(INVALIDTASK) Orvel::ProgressReporter::INVALID_TASK;

/* Every native that calls the API does so inside this handler. A container's range error is a
 * java.lang.IndexOutOfBoundsException; everything else goes through Orvel::set_java_exception. */
%define ORVEL_JAVA_CALL_API
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (std::out_of_range const& error) {
        OrvelJava::throw_java(jenv, "java/lang/IndexOutOfBoundsException", error.what());
        return $null;
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
%enddef
%exception {
    ORVEL_JAVA_CALL_API
}

/* A receiver of 0 (an object used after delete()) would reach the API as null. */
%typemap(check) SWIGTYPE *self %{
    if (!$1) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", "$1_basetype const & reference is null");
        return $null;
    }
%}

/* An object the API takes by reference must be there. */
%typemap(in) SWIGTYPE & %{
    $1 = *($&1_ltype)&$input;
    if (!$1) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", "$1_type reference is null");
        return $null;
    }
%}

/* ORVEL_JAVA_REQUIRE(argument, message): a shared pointer that the API needs to hold an object. */
%define ORVEL_JAVA_REQUIRE(ARG, MESSAGE)
    if (!ARG || !*ARG) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", MESSAGE);
        return $null;
    }
%enddef

/* Texts cross as UTF-16 on the Java side and UTF-8 on the API's. */
%include <std_string.i>
%typemap(in) std::string %{
    if (!$input) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", "null string");
        return $null;
    }
    if (!OrvelJava::from_java(jenv, $input, $1))
        return $null;
%}
%typemap(in) const std::string & ($*1_ltype temp) %{
    if (!$input) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", "null string");
        return $null;
    }
    if (!OrvelJava::from_java(jenv, $input, temp))
        return $null;
    $1 = &temp;
%}
%typemap(out) std::string %{ $result = OrvelJava::to_java(jenv, $1); %}
%typemap(out) const std::string & %{ $result = OrvelJava::to_java(jenv, *$1); %}
%typemap(directorin, descriptor="Ljava/lang/String;") std::string, const std::string & %{
    $input = OrvelJava::to_java(jenv, $1);
    Swig::LocalRefGuard $1_refguard(jenv, $input);
%}

/* Event numbers are 32 bits: a long outside 0 to 4294967295 names no event. */
%typemap(in) unsigned int %{
    if ($input < 0 || $input > 0xFFFFFFFFLL) {
        OrvelJava::throw_java(jenv, "java/lang/IllegalArgumentException",
                              "$1_name must be from 0 to 4294967295, not " + std::to_string($input));
        return $null;
    }
    $1 = ($1_ltype)$input;
%}
%typemap(in) const unsigned int & ($*1_ltype temp) %{
    if ($input < 0 || $input > 0xFFFFFFFFLL) {
        OrvelJava::throw_java(jenv, "java/lang/IllegalArgumentException",
                              "$1_name must be from 0 to 4294967295, not " + std::to_string($input));
        return $null;
    }
    temp = ($*1_ltype)$input;
    $1 = &temp;
%}

/* The fixed-width types of the API as SWIG sees them: 32-bit numbers are event numbers and loop
 * indices, 64-bit ones task ids and counts, all reaching Java as long. */
namespace std {
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef long long uint64_t;
}

/* Semantic models: the Java enumeration, crossing as int; a number outside 0 to 7 names no
 * model. */
%include <enums.swg>
%typemap(in) Orvel::LTS::SemanticModel %{
    if ($input < 0 || $input > 7) {
        OrvelJava::throw_java(jenv, "java/lang/IllegalArgumentException",
                              "$1_name must be a semantic model from 0 to 7, not " + std::to_string($input));
        return $null;
    }
    $1 = ($1_ltype)$input;
%}

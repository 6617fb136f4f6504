/* The Java side of the API classes: holders, errors, most-derived results, equality, the progress
 * reporter director and the lists. Included before the API's declarations. */

%include "java_memory.swg"
%include "java_lists.swg"

/* Holder classes (declared with %shared_ptr before this file): SWIG's shared-pointer typemaps
 * with the ownership of java_memory.swg, the base part owning the new holder that the upcast
 * makes. */
ORVEL_JAVA_OWNERSHIP(Orvel::Session, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Option, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Evaluator::Event, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Evaluator::ProcessName, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::LTS::Machine, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::LTS::Node, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::Assertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::PropertyAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::NegatedAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::RefinementAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DeadlockFreeAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DeterministicAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DivergenceFreeAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::HasTraceAssertion, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::Progress, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::BFSRefinementProgress, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::Counterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::PropertyCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::RefinementCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DeadlockCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DivergenceCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::DeterminismCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::MinAcceptanceCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::RefinementDivergenceCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::TraceCounterexample, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::Behaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::ExplicitDivergenceBehaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::IrrelevantBehaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::LoopBehaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::MinAcceptanceBehaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::SegmentedBehaviour, SWIGSmartPtrUpcast, true)
ORVEL_JAVA_OWNERSHIP(Orvel::Assertions::TraceBehaviour, SWIGSmartPtrUpcast, true)

/* Errors: Java exceptions whose message is the error's, read when they are made. */
%warnfilter(401) Orvel::Error;
%typemap(javabase) Orvel::Error "java.lang.RuntimeException"
%typemap(javabody) Orvel::Error %{
  private transient long swigCPtr;
  private transient java.lang.ref.Cleaner.Cleanable swigCleanable;

  protected Error(long cPtr, boolean cMemoryOwn) {
    super(cPtr == 0 ? null : $imclassname.Error_toString(cPtr, null));
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0)
      swigCleanable = NativeCleaner.register(this, () -> $imclassname.delete_Error(cPtr));
  }

  protected static long getCPtr(Error obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  /** Releases the native error, once. */
  @Override
  public void close() {
    delete();
  }
%}
%typemap(javacode) Orvel::Error, Orvel::CancelledError, Orvel::InputFileError, Orvel::FileLoadError,
    Orvel::UnknownOptionError, Orvel::DisallowedOptionValueError %{
  private static final long serialVersionUID = 1L;
%}
%extend Orvel::Error {
    std::string toString() const { return $self->what(); }
}
%ignore Orvel::Error::what;

/* Results that are objects of a family: the most-derived Java class, or null. Only results:
 * arguments of these types stay holders. */
%define ORVEL_JAVA_MOST_DERIVED(JCLASS, SHARED, DEREF, FUNCTION)
%typemap(jni) SHARED FUNCTION "jobject"
%typemap(jtype) SHARED FUNCTION "JCLASS"
%typemap(jstype) SHARED FUNCTION "JCLASS"
%typemap(javaout) SHARED FUNCTION {
    return $jnicall;
  }
%typemap(out) SHARED FUNCTION %{ $result = OrvelJava::most_derived(jenv, DEREF$1); %}
%enddef
ORVEL_JAVA_MOST_DERIVED(Assertion, const std::shared_ptr< Orvel::Assertions::Assertion > &, *, result)
ORVEL_JAVA_MOST_DERIVED(Assertion, const std::shared_ptr< Orvel::Assertions::Assertion > &, *, getitem)
ORVEL_JAVA_MOST_DERIVED(Counterexample, const std::shared_ptr< Orvel::Assertions::Counterexample > &, *, getitem)
ORVEL_JAVA_MOST_DERIVED(Behaviour, const std::shared_ptr< Orvel::Assertions::Behaviour > &, *, getitem)
ORVEL_JAVA_MOST_DERIVED(Behaviour, const std::shared_ptr< Orvel::Assertions::Behaviour > &, *, property_behaviour)
ORVEL_JAVA_MOST_DERIVED(Behaviour, const std::shared_ptr< Orvel::Assertions::Behaviour > &, *,
                        specification_behaviour)
ORVEL_JAVA_MOST_DERIVED(Behaviour, const std::shared_ptr< Orvel::Assertions::Behaviour > &, *,
                        implementation_behaviour)
ORVEL_JAVA_MOST_DERIVED(Progress, std::shared_ptr< Orvel::Assertions::Progress >, , progress)

/* The property counterexample's behaviour, under a name of its own: the constructors' arguments
 * of that name are holders. */
%ignore Orvel::Assertions::PropertyCounterexample::behaviour;
%rename(behaviour) Orvel::Assertions::PropertyCounterexample::property_behaviour;
%extend Orvel::Assertions::PropertyCounterexample {
    const std::shared_ptr< Orvel::Assertions::Behaviour >& property_behaviour() const { return $self->behaviour(); }
}

/* Events, process names and nodes compare and hash by value; nothing equals null. */
%typemap(javaout) bool equals {
    return other != null && $jnicall;
  }
%define ORVEL_JAVA_VALUE(TYPE, JCLASS)
%ignore TYPE::operator==;
%ignore TYPE::operator!=;
%ignore TYPE::hash_code;
%extend TYPE {
    bool equals(TYPE const& other) const { return *$self == other; }
    int hashCode() const { return static_cast<int>(static_cast<std::uint32_t>($self->hash_code())); }
}
%typemap(javacode) TYPE %{
  @Override
  public boolean equals(Object other) {
    return other instanceof JCLASS && equals((JCLASS) other);
  }
%}
%enddef
ORVEL_JAVA_VALUE(Orvel::Evaluator::Event, Event)
ORVEL_JAVA_VALUE(Orvel::Evaluator::ProcessName, ProcessName)
ORVEL_JAVA_VALUE(Orvel::LTS::Node, Node)

%extend Orvel::Option {
    std::string toString() const { return $self->name(); }
}

/* Behaviours are made as one of the concrete kinds. */
%ignore Orvel::Assertions::Behaviour::Behaviour;

/* Objects the API needs where Java may pass 0. */
%exception Orvel::Session::compile_event {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::Evaluator::Event const & reference is null")
    ORVEL_JAVA_CALL_API
}
%exception Orvel::Session::machine_name {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_CALL_API
}
%exception Orvel::Session::machine_node_name {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_REQUIRE(arg3, "Orvel::LTS::Node const & reference is null")
    ORVEL_JAVA_CALL_API
}
%define ORVEL_JAVA_REQUIRE_SESSION_AND_MACHINE(NAME)
%exception NAME {
    ORVEL_JAVA_REQUIRE(arg1, "Orvel::Session const & reference is null")
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_CALL_API
}
%enddef
ORVEL_JAVA_REQUIRE_SESSION_AND_MACHINE(Orvel::Assertions::DeadlockFreeAssertion::DeadlockFreeAssertion)
ORVEL_JAVA_REQUIRE_SESSION_AND_MACHINE(Orvel::Assertions::DivergenceFreeAssertion::DivergenceFreeAssertion)
ORVEL_JAVA_REQUIRE_SESSION_AND_MACHINE(Orvel::Assertions::DeterministicAssertion::DeterministicAssertion)
ORVEL_JAVA_REQUIRE_SESSION_AND_MACHINE(Orvel::Assertions::HasTraceAssertion::HasTraceAssertion)
%exception Orvel::Assertions::RefinementAssertion::RefinementAssertion {
    ORVEL_JAVA_REQUIRE(arg1, "Orvel::Session const & reference is null")
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_REQUIRE(arg4, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_CALL_API
}

%include "java_director.swg"

/* Evaluation results: the warnings first, then the value; also a copy. */
%extend Orvel::Evaluator::EvaluatorResult {
    EvaluatorResult(Orvel::Evaluator::EvaluatorResult< Result > const& other)
    {
        return new Orvel::Evaluator::EvaluatorResult< Result >(other);
    }
}
%typemap(in) std::vector< std::string > (std::vector< std::string > *argp) %{
    argp = *(std::vector< std::string > **)&$input;
    if (!argp) {
        OrvelJava::throw_java(jenv, "java/lang/NullPointerException", "std::vector< std::string > const & reference is null");
        return $null;
    }
    $1 = *argp;
%}

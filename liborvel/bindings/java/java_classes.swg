/* The Java side of the API classes: holders, errors, most-derived results, equality, the progress
 * reporter director and the lists. Included before the API's declarations. */

%include <std_shared_ptr.i>
%include "java_memory.swg"
%include "java_lists.swg"

/* Holder classes. */
ORVEL_JAVA_SHARED(Orvel::Session)
ORVEL_JAVA_SHARED(Orvel::Option)
ORVEL_JAVA_SHARED(Orvel::Evaluator::Event)
ORVEL_JAVA_SHARED(Orvel::Evaluator::ProcessName)
ORVEL_JAVA_SHARED(Orvel::LTS::Machine)
ORVEL_JAVA_SHARED(Orvel::LTS::Node)
ORVEL_JAVA_SHARED(Orvel::Assertions::Assertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::PropertyAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::NegatedAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::RefinementAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::DeadlockFreeAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::DivergenceFreeAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::DeterministicAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::HasTraceAssertion)
ORVEL_JAVA_SHARED(Orvel::Assertions::Progress)
ORVEL_JAVA_SHARED(Orvel::Assertions::BFSRefinementProgress)
ORVEL_JAVA_SHARED(Orvel::Assertions::Counterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::RefinementCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::PropertyCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::DeadlockCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::DivergenceCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::DeterminismCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::MinAcceptanceCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::RefinementDivergenceCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::TraceCounterexample)
ORVEL_JAVA_SHARED(Orvel::Assertions::Behaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::ExplicitDivergenceBehaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::IrrelevantBehaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::LoopBehaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::MinAcceptanceBehaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::SegmentedBehaviour)
ORVEL_JAVA_SHARED(Orvel::Assertions::TraceBehaviour)

/* Errors: Java exceptions whose message is the error's, read when they are made. */
%ignore Orvel::PreconditionError;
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

/* Events, process names and nodes compare and hash by value. */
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

/* Long operations take a canceller, 0 for none: one native each, without the defaulted forms. */
%ignore Orvel::Assertions::Assertion::execute();
%ignore Orvel::Assertions::DebugContext::initialise();
%ignore Orvel::Session::evaluate_expression(const std::string&);
%ignore Orvel::Session::evaluate_process(const std::string&, LTS::SemanticModel);
%ignore Orvel::LTS::Transition::operator=;
%ignore Orvel::Assertions::Behaviour::Behaviour;
%ignore Orvel::Evaluator::EvaluatorResult::operator=;
%ignore Orvel::StreamProgressReporter::StreamProgressReporter(std::ostream&);
%copyctor Orvel::PrintStatement;

/* Objects the API needs where Java may pass 0. */
%exception Orvel::Session::compile_event {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::Evaluator::Event const & reference is null")
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
}
%define ORVEL_JAVA_REQUIRE_MACHINE_ARGS(NAME)
%exception NAME {
    ORVEL_JAVA_REQUIRE(arg1, "Orvel::Session const & reference is null")
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
}
%enddef
ORVEL_JAVA_REQUIRE_MACHINE_ARGS(Orvel::Assertions::DeadlockFreeAssertion::DeadlockFreeAssertion)
ORVEL_JAVA_REQUIRE_MACHINE_ARGS(Orvel::Assertions::DivergenceFreeAssertion::DivergenceFreeAssertion)
ORVEL_JAVA_REQUIRE_MACHINE_ARGS(Orvel::Assertions::DeterministicAssertion::DeterministicAssertion)
ORVEL_JAVA_REQUIRE_MACHINE_ARGS(Orvel::Assertions::HasTraceAssertion::HasTraceAssertion)
%exception Orvel::Assertions::RefinementAssertion::RefinementAssertion {
    ORVEL_JAVA_REQUIRE(arg1, "Orvel::Session const & reference is null")
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_REQUIRE(arg4, "Orvel::LTS::Machine const & reference is null")
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
}
%exception Orvel::Session::machine_name {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
}
%exception Orvel::Session::machine_node_name {
    ORVEL_JAVA_REQUIRE(arg2, "Orvel::LTS::Machine const & reference is null")
    ORVEL_JAVA_REQUIRE(arg3, "Orvel::LTS::Node const & reference is null")
    OrvelJava::NativeScope orvel_java_scope;
    try {
        $action
    } catch (...) {
        Orvel::set_java_exception(jenv);
        return $null;
    }
}

%include "java_director.swg"

/* The lists. Value elements (print statements, transitions) come out as copies that Java owns. */
%typemap(out) const Orvel::PrintStatement & getitem %{ *(Orvel::PrintStatement **)&$result = new Orvel::PrintStatement(*$1); %}
%typemap(javaout) const Orvel::PrintStatement & getitem {
    return new PrintStatement($jnicall, true);
  }
%typemap(out) const Orvel::LTS::Transition & getitem %{ *(Orvel::LTS::Transition **)&$result = new Orvel::LTS::Transition(*$1); %}
%typemap(javaout) const Orvel::LTS::Transition & getitem {
    return new Transition($jnicall, true);
  }

ORVEL_JAVA_LIST_CODE(std::string, String)
ORVEL_JAVA_LIST(StringList, std::string, String)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Assertions::TraceBehaviour >, TraceBehaviour)
ORVEL_JAVA_LIST(TraceBehaviourList, std::shared_ptr< Orvel::Assertions::TraceBehaviour >, TraceBehaviour)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Evaluator::Event >, Event)
ORVEL_JAVA_LIST(EventList, std::shared_ptr< Orvel::Evaluator::Event >, Event)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Option >, Option)
ORVEL_JAVA_LIST(OptionList, std::shared_ptr< Orvel::Option >, Option)
ORVEL_JAVA_LIST_CODE(Orvel::PrintStatement, PrintStatement)
ORVEL_JAVA_LIST(PrintStatementList, Orvel::PrintStatement, PrintStatement)
ORVEL_JAVA_LIST_CODE(Orvel::LTS::Transition, Transition)
ORVEL_JAVA_LIST(TransitionList, Orvel::LTS::Transition, Transition)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Assertions::Assertion >, Assertion)
ORVEL_JAVA_LIST(AssertionList, std::shared_ptr< Orvel::Assertions::Assertion >, Assertion)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Assertions::Counterexample >, Counterexample)
ORVEL_JAVA_LIST(CounterexampleList, std::shared_ptr< Orvel::Assertions::Counterexample >, Counterexample)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::Assertions::Behaviour >, Behaviour)
ORVEL_JAVA_LIST(BehaviourList, std::shared_ptr< Orvel::Assertions::Behaviour >, Behaviour)
ORVEL_JAVA_LIST_CODE(std::shared_ptr< Orvel::LTS::Node >, Node)
ORVEL_JAVA_LIST(NodePath, std::shared_ptr< Orvel::LTS::Node >, Node)

%typemap(javabody) std::vector< unsigned int > %{
  private transient long swigCPtr;
  private transient java.lang.ref.Cleaner.Cleanable swigCleanable;

  protected CompiledEventList(long cPtr, boolean cMemoryOwn) {
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0)
      swigCleanable = NativeCleaner.register(this, () -> $imclassname.delete_CompiledEventList(cPtr));
  }

  protected static long getCPtr(CompiledEventList obj) {
    if (obj == null)
      return 0;
    obj.swigCheckView();
    return obj.swigCPtr;
  }

  /** Releases what this list owns, once; afterwards it must not be used. A view owns nothing. */
  @Override
  public void close() {
    delete();
  }
%}

/* Event lists, which may also be views of an element of an acceptance list: a view keeps its list
 * reachable and fails once that list was resized, cleared or deleted. */
%typemap(javacode) std::vector< unsigned int > %{
  private AcceptanceList swigViewOwner;
  private int swigViewModCount;

  CompiledEventList(long cPtr, AcceptanceList owner) {
    this(cPtr, false);
    swigViewOwner = owner;
    swigViewModCount = owner.swigModCount();
  }

  private void swigCheckView() {
    if (swigViewOwner != null && !swigViewOwner.swigStillHolds(swigViewModCount))
      throw new java.util.ConcurrentModificationException(
          "the acceptance list of this element was resized, cleared or deleted");
  }

  @Override
  protected Long element(int index) {
    return getitem(index);
  }

  @Override
  protected void replace(int index, Long element) {
    setitem(index, element);
  }

  @Override
  protected void append(Long element) {
    pushBack(element);
  }
%}
%typemap(javaout) orvel_list_size list_size { swigCheckView(); return (int)Math.min($jnicall, Integer.MAX_VALUE); }
%typemap(javaout) bool empty { swigCheckView(); return $jnicall; }
%typemap(javaout) void clear, void push_back, void setitem, void removeRange { swigCheckView(); $jnicall; }
%typemap(javaout) const unsigned int & getitem { swigCheckView(); return $jnicall; }
%typemap(javaout) const std::vector< unsigned int > & {
    return new CompiledEventList($jnicall, true);
  }
%typemap(out) const std::vector< unsigned int > & %{ *(std::vector< unsigned int > **)&$result = new std::vector< unsigned int >(*$1); %}
%typemap(javabase) std::vector< unsigned int > "NativeList<Long>"
%template(CompiledEventList) std::vector< unsigned int >;
%typemap(javaout) orvel_list_size list_size { return (int)Math.min($jnicall, Integer.MAX_VALUE); }
%typemap(javaout) bool empty, const unsigned int & getitem { return $jnicall; }
%typemap(javaout) void clear, void push_back, void setitem, void removeRange { $jnicall; }

/* Acceptance lists hand out their elements as views; every change of size counts. */
%typemap(javacode) std::vector< std::vector< unsigned int > > %{
  int swigModCount() {
    return modCount;
  }

  boolean swigStillHolds(int count) {
    return swigCPtr != 0 && modCount == count;
  }

  @Override
  protected CompiledEventList element(int index) {
    return getitem(index);
  }

  @Override
  protected void replace(int index, CompiledEventList element) {
    setitem(index, element);
  }

  @Override
  protected void append(CompiledEventList element) {
    pushBack(element);
  }
%}
%typemap(javaout) void clear, void push_back, void removeRange { $jnicall; ++modCount; }
%typemap(javaout) const std::vector< unsigned int > & getitem {
    return new CompiledEventList($jnicall, this);
  }
%typemap(out) const std::vector< unsigned int > & getitem %{ *(std::vector< unsigned int > **)&$result = const_cast< std::vector< unsigned int > * >($1); %}
%typemap(javadestruct, methodname="delete", methodmodifiers="public synchronized") std::vector< std::vector< unsigned int > > {
    ++modCount;
    if (swigCleanable != null) {
      swigCleanable.clean();
      swigCleanable = null;
    }
    swigCPtr = 0;
  }
ORVEL_JAVA_LIST(AcceptanceList, std::vector< unsigned int >, CompiledEventList)
%typemap(javaout) void clear, void push_back, void removeRange { $jnicall; }

/* The string map. */
%typemap(javainterfaces) std::map< std::string, std::string > "AutoCloseable"
%template(StringStringMap) std::map< std::string, std::string >;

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

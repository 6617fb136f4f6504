/* The Java binding's lists and string map, in place of the shared interface's: twelve list classes
 * over java_lists.swg's template, with what each kind of element needs. */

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

/* Event lists, which may also be views of an element of an acceptance list: a view keeps its list
 * reachable and fails once that list was resized, cleared or deleted. */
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

%typemap(javacode) std::vector< unsigned int > %{
  private AcceptanceList swigViewOwner;
  private int swigViewModCount;

  CompiledEventList(long cPtr, AcceptanceList owner) {
    this(cPtr, false);
    swigViewOwner = owner;
    swigViewModCount = owner.swigModCount();
  }

  /** The monitor of the container: the acceptance list's for a view, whose changes it sees. */
  private Object swigLock() {
    return swigViewOwner != null ? swigViewOwner : this;
  }

  static CompiledEventList swigCopy(CompiledEventList list) {
    if (list == null)
      return null;
    synchronized (list.swigLock()) {
      return new CompiledEventList($imclassname.new_CompiledEventList__SWIG_2(getCPtr(list), list), true);
    }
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
%typemap(javaout) orvel_list_size list_size {
    synchronized (swigLock()) {
      swigCheckView();
      return (int)Math.min($jnicall, Integer.MAX_VALUE);
    }
  }
%typemap(javaout) bool empty, const unsigned int & getitem {
    synchronized (swigLock()) {
      swigCheckView();
      return $jnicall;
    }
  }
%typemap(javaout) void clear, void push_back, void setitem, void removeRange {
    synchronized (swigLock()) {
      swigCheckView();
      $jnicall;
    }
  }
%typemap(javaout) const std::vector< unsigned int > & {
    return new CompiledEventList($jnicall, true);
  }
%typemap(out) const std::vector< unsigned int > & %{ *(std::vector< unsigned int > **)&$result = new std::vector< unsigned int >(*$1); %}
%typemap(javabase) std::vector< unsigned int > "NativeList<Long>"
ORVEL_JAVA_COPIED_ARGUMENT(std::vector< unsigned int >)
%template(CompiledEventList) std::vector< unsigned int >;
%typemap(javaout) orvel_list_size list_size { return (int)Math.min($jnicall, Integer.MAX_VALUE); }
%typemap(javaout) bool empty, const unsigned int & getitem { return $jnicall; }
%typemap(javaout) void clear, void push_back, void setitem, void removeRange { $jnicall; }

/* Acceptance lists hand out their elements as views; every change of size counts. */
%typemap(javacode) std::vector< std::vector< unsigned int > > %{
  static AcceptanceList swigCopy(AcceptanceList list) {
    if (list == null)
      return null;
    synchronized (list) {
      return new AcceptanceList($imclassname.new_AcceptanceList__SWIG_2(getCPtr(list), list), true);
    }
  }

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
/* An element given to pushBack or setitem is copied before the list's monitor is taken, so that
 * a thread never holds two lists' monitors. */
%javamethodmodifiers std::vector< std::vector< unsigned int > >::push_back "public";
%javamethodmodifiers std::vector< std::vector< unsigned int > >::setitem "public";
%typemap(javaout) void clear, void removeRange { $jnicall; ++modCount; }
%typemap(javaout) void push_back {
    synchronized (this) {
      $jnicall;
      ++modCount;
    }
  }
%typemap(javaout) void setitem {
    synchronized (this) {
      $jnicall;
    }
  }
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
%typemap(javaout) void clear, void push_back, void setitem, void removeRange { $jnicall; }

/* The string map. */
%typemap(javacode) std::map< std::string, std::string > %{
  static StringStringMap swigCopy(StringStringMap map) {
    if (map == null)
      return null;
    synchronized (map) {
      return new StringStringMap($imclassname.new_StringStringMap__SWIG_1(getCPtr(map), map), true);
    }
  }
%}
ORVEL_JAVA_COPIED_ARGUMENT(std::map< std::string, std::string >)
%template(StringStringMap) std::map< std::string, std::string >;


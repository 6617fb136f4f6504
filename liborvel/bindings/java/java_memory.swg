/* Ownership of the Java wrappers.
 *
 * Every wrapper is made from a handle and an owner flag (the "(JZ)V" constructor). An owning
 * wrapper releases its handle once: through delete() or close() (AutoCloseable), or, when it is
 * collected first, through a java.lang.ref.Cleaner action that holds the handle but not the
 * wrapper. A derived wrapper keeps a handle of its own for its base part (the same address for a
 * plain object, a new holder for a shared one) and releases both.
 */

%typemap(javafinalize) SWIGTYPE ""
%typemap(javainterfaces) SWIGTYPE "AutoCloseable"

/* ORVEL_JAVA_OWNERSHIP(type pattern, upcast native suffix, base part owned)
 * The bodies and delete() of the wrappers of the types that match. */
%define ORVEL_JAVA_OWNERSHIP(TYPE, UPCAST, BASE_OWNS)
%typemap(javabody) TYPE %{
  private transient long swigCPtr;
  private transient java.lang.ref.Cleaner.Cleanable swigCleanable;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0)
      swigCleanable = NativeCleaner.register(this, () -> $imclassname.delete_$javaclassname(cPtr));
  }

  protected static long getCPtr($javaclassname obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  /** Releases what this object owns, once; afterwards it must not be used. */
  @Override
  public void close() {
    delete();
  }
%}

%typemap(javabody_derived) TYPE %{
  private transient long swigCPtr;
  private transient java.lang.ref.Cleaner.Cleanable swigCleanable;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    super($imclassname.$javaclazzname ## UPCAST(cPtr), BASE_OWNS);
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0)
      swigCleanable = NativeCleaner.register(this, () -> $imclassname.delete_$javaclassname(cPtr));
  }

  protected static long getCPtr($javaclassname obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }
%}

%typemap(javadestruct, methodname="delete", methodmodifiers="public synchronized") TYPE {
    if (swigCleanable != null) {
      swigCleanable.clean();
      swigCleanable = null;
    }
    swigCPtr = 0;
  }

%typemap(javadestruct_derived, methodname="delete", methodmodifiers="public synchronized") TYPE {
    if (swigCleanable != null) {
      swigCleanable.clean();
      swigCleanable = null;
    }
    swigCPtr = 0;
    super.delete();
  }
%enddef

/* Plain objects: the base part shares the address and owns nothing. */
ORVEL_JAVA_OWNERSHIP(SWIGTYPE, SWIGUpcast, false)


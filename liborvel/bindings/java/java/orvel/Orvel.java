package orvel;

/** The library as a whole: start-up, shut-down, version and the event numbers with a meaning. */
public final class Orvel {
  /** The event number that stands for no event. */
  public static final long INVALIDEVENT = orvelJNI.INVALIDEVENT_get();
  /** The event number of the internal event. */
  public static final long TAU = orvelJNI.TAU_get();

  private Orvel() {}

  /** Starts the library; call it once, before anything else of the package. */
  public static void libraryInit() {
    orvelJNI.libraryInit();
  }

  /** Shuts the library down; call it once, when the program has finished with it. */
  public static void libraryExit() {
    orvelJNI.libraryExit();
  }

  /** The library's version text. */
  public static String version() {
    return orvelJNI.version();
  }
}
